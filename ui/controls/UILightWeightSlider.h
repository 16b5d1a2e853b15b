#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>

class PDrawSurface;
class PFormattedText;
class UIElementWindow;

// A slider that is not an element: an owner that paints many small controls itself (the track headers)
// keeps it in its own list, tells it its rectangle in every call and forwards the drawing, the presses and
// the wheel. It shows a label at the left and the value at the right over a filled bar, linearly or in
// decibels (the value is then a linear gain), and can follow a variable of the owner's.
class UILightWeightSlider
{
public:
    // (slider, action, value): 0 a drag step or a reset, 1 a press set the value, 2 a drag ended with a
    // changed value, or a wheel step.
    using Callback = std::function<void(UILightWeightSlider*, int, float)>;

    // An empty value format makes the label the format of the whole text.
    UILightWeightSlider(const char* label, const char* valueFormat);
    ~UILightWeightSlider();
    UILightWeightSlider(const UILightWeightSlider&) = delete;
    UILightWeightSlider& operator=(const UILightWeightSlider&) = delete;

    // Every operation first remembers the rectangle as the last one. All return true (the press and the
    // wheel are taken).
    bool Draw(PRect rect, PDrawSurface* renderer);
    bool MouseDown(PRect rect, UIElementWindow* window, PPoint point, int buttons, int clicks);
    bool MouseWheel(PRect rect, UIElementWindow* window, PPoint point, float delta);

    float PositionOf(float value) const;
    float ValueAt(float position) const;

    // Follows the owner's variable: every change is written to it and every draw reads it first.
    void Bind(std::function<float()> read, std::function<void(float)> write);
    void Bind(float& variable);
    bool IsBound() const { return static_cast<bool>(fRead); }

    PRect LastRect() const { return fLastRect; }
    const PString& Label() const { return fLabel; }
    const PString& ValueFormat() const { return fValueFormat; }
    // The text at the right (the label itself when the value format is empty), as the next draw shows it.
    PString ValueText() const;
    bool IsShownEmpty() const;

    // Set directly by owners.
    float decibelFloor = -60;
    float value = 0;
    float minimum = 0;
    float maximum = 1;
    uint32_t barColor = 0x1E0000;  // "Track header slider background"
    uint32_t fillColor = 0x1F0000; // "Track header slider selection"
    uint32_t textColor = 0x370000; // "Track header slider label"
    bool decibelMode = false;
    // While the value lies outside [minimum, maximum] the slider is dimmed, reads "(empty)" and ignores the
    // mouse and the wheel.
    bool emptyWhenOutside = false;
    Callback changeCallback;
    // Takes presses made with another button than the left one, instead of the usual handling.
    Callback otherButtonCallback;

private:
    void SetAndReport(float newValue, int action);
    // The integer rule of presses and drag steps.
    float Whole(float v) const;
    void Repaint(UIElementWindow* window, bool now) const;
    void ReadBound();

    PString fLabel;
    PString fValueFormat;
    std::function<float()> fRead;
    std::function<void(float)> fWrite;
    std::unique_ptr<PFormattedText> fText;
    PRect fLastRect{0, 0, 1, 1};
};
