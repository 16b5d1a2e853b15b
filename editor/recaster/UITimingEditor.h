#pragma once

#include "model/phrase/TimingMap.h"
#include "ui/toolkit/UIElement.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class GenericPresetDB;

// One bar of the time signature with a handle for every beat but the first: dragging a handle moves that
// beat off the metric grid, a right click (or Ctrl) puts it back, and the button in the bottom right corner
// saves and loads timing presets. The editor only edits its own copy of the timing and reports each change
// sequence to its handlers (begin once, change for every step, end once).
class UITimingEditor : public UIElement
{
public:
    UITimingEditor();
    ~UITimingEditor() override;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

    // The beat whose handle is at point, or -1.
    int32_t BeatAt(PPoint point) const;
    // Where a position (ticks from the bar start) is drawn.
    float XOf(int32_t position) const;
    // The middle of beat's handle (tests and the tour).
    PPoint HandleCentre(int32_t beat) const;
    int32_t TicksPerBeat() const;
    // The text beside a moved beat's handle, empty on the grid.
    std::string DeviationLabel(int32_t beat) const;

    TimingMap timing;
    float tempo = 0.0f; // quarter notes per minute; 0 or less: no millisecond texts
    GenericPresetDB* presets = nullptr;
    std::function<void(const TimingMap&)> onChange;
    std::function<void(const TimingMap&)> onBeginChange;
    std::function<void(const TimingMap&)> onEndChange;
    float presetButtonSize = 16.0f;
    uint32_t backgroundToken = 0xF00218;
    uint32_t gridToken = 0xF0013C;
    uint32_t movedToken = 0xF10000;
    uint32_t handleToken = 0xA00000;
    uint32_t hoveredToken = 0xF10000;

    static constexpr const char* kPresetLoadFailedText = "Saved timing preset could not be loaded.";
    // A preset's data read into the timing: begin, change and end, or the error with the timing kept.
    bool LoadPresetData(const class PBuffer& data);

private:
    float Scale() const;
    PRect PresetButtonRect() const;
    float HalfWidth() const;
    void ClearHover();
    void OpenPresets();
    void Report(const std::function<void(const TimingMap&)>& handler) const;

    std::array<uint8_t, 17> fHovered{};
    bool fPresetHovered = false;
    bool fPresetPressed = false;
    int32_t fDragged = -1;
    float fRowHeight = 12.0f;
};
