#pragma once

#include "editor/timeline/ControllerLabel.h"
#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <array>
#include <cstdint>
#include <functional>

// A tempo shown as short text ("120.00 BPM") and set with the mouse: a vertical drag, the wheel, a typed
// value (double click) or tapping (any other button). It never changes the song: the owner sets the tempo
// with SetTempo and applies the user's tempo in the change callback.
//
// Threads: the window's thread.
class UITempoController2 : public UIElement
{
public:
    using ChangeCallback = std::function<void(UITempoController2*)>;
    // Microseconds of the system clock; tests drive their own.
    using Clock = std::function<int64_t()>;

    // format: a printf format of one float; null gives "%.2f BPM".
    explicit UITempoController2(const char* format);

    // Clamps into the range (either bound may be the larger) and shows it; no change callback.
    void SetTempo(float tempo);
    float Tempo() const { return fTempo; }
    const char* LabelText() const { return fLabel.Text(); }
    bool IsHovered() const { return fLabel.hovered; }
    // The text the typed entry starts with: the format applied to the tempo, without a " BPM" ending.
    PString EntryText() const;

    int32_t minimum = 10;
    int32_t maximum = 360;
    // The owner's tempo comes from the host; only the help text says so.
    bool usesHostTempo = false;
    ChangeCallback onChange;
    Clock clock;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

private:
    PString Format(float tempo) const;
    void Changed();
    void Drag(PPoint press, bool fine);
    void StartTyping();
    void Tap();

    float fTempo = 120.0f;
    PString fFormat;
    ControllerLabel fLabel;
    std::array<int64_t, 5> fTaps{};
    int32_t fTapCount = 0;
};
