#pragma once

#include "framework/PString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

// One choice of an option control: its text and the value it stands for.
struct OptionChoice
{
    PString text;
    int32_t value = 0;
};

// The plain description of one option control, from which the settings pages and inspectors build their
// controls. Only data: the controls themselves belong to the user interface.
struct OptionDescriptor
{
    OptionDescriptor() = default;
    // A choice control (kinds 40 and 41 with three choices, 50 with three, 51 with four single-bit choices,
    // 70 with any number of single-bit choices): its label and width, the choices in order, the help text.
    // Texts are copied.
    OptionDescriptor(uint8_t kind_, const char* label_, float width_,
                     std::initializer_list<OptionChoice> choices_, const char* helpText_);
    // A choice control whose label its owner draws (kinds 40 and 41).
    OptionDescriptor(uint8_t kind_, std::initializer_list<OptionChoice> choices_, const char* helpText_);
    // A choice control of texts alone (kind 50): each text stands for its position in the list.
    OptionDescriptor(uint8_t kind_, const char* label_, float width_,
                     std::initializer_list<const char*> texts);

    uint8_t kind = 0;
    int32_t extra = 0;
    PString helpText;
    PString valueFormat;
    PString minimumText;
    PString maximumText;
    PString label;
    // -3 keeps the label inside the control, -2 gives it a caption column of its own.
    float width = -3.0f;
    std::array<float, 6> sizes{-1.0f, -1.0f, -1.0f, -1.0f, -100.0f, -100.0f};
    int32_t style = 0;
    std::array<double, 4> values{};
    std::vector<OptionChoice> choices;
};

// A descriptor that lives for the whole program and that any thread may read or adjust: every access goes
// through the lock, so a record being constructed on a worker thread never races the panel reading it.
class SharedOptionDescriptor
{
public:
    explicit SharedOptionDescriptor(OptionDescriptor descriptor);
    SharedOptionDescriptor(const SharedOptionDescriptor&) = delete;
    SharedOptionDescriptor& operator=(const SharedOptionDescriptor&) = delete;

    // A copy taken under the lock.
    OptionDescriptor Get() const;
    void SetWidth(float width);
    float Width() const;

private:
    mutable std::mutex fMutex;
    OptionDescriptor fDescriptor;
    // The width as last set, readable without the lock: setting the width it has already (as every new
    // groove settings object does) takes no lock.
    std::atomic<float> fWidth;
};
