#pragma once

#include "editor/timeline/ControllerLabel.h"
#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>

// A length in ticks (256 a quarter note) shown as a count and a unit: "3" and "/8" are three eighth notes.
// The unit is a number of notes per whole note, a power of two from 1 to 1024. Both labels are set with a
// vertical drag or the wheel, within the owner's length range. It never changes the song: the owner sets the
// length and applies the user's in the change callback.
//
// Threads: the window's thread.
class UILengthController : public UIElement
{
public:
    using ChangeCallback = std::function<void(UILengthController*)>;

    // The count label is at least as wide as "999" and the unit label as the finest unit.
    static constexpr int32_t kSteadyWidth = 2;

    explicit UILengthController(int32_t flags);

    // Stores the length and shows it in the coarsest unit that counts it whole, limited by forcedUnit (when
    // not 0: at least that unit) or else by the finest unit; notify calls the change callback.
    void SetLength(int32_t length, bool notify, int32_t forcedUnit);
    // The finest unit the mouse may choose (the coarsest becomes 1); the unit label's width is measured on
    // it.
    void SetFinestUnit(int32_t unit);

    int32_t Length() const { return fLength; }
    int32_t Count() const { return fCount; }
    int32_t Unit() const { return fUnit; }
    const char* CountText() const { return fCountLabel.Text(); }
    const char* UnitText() const { return fUnitLabel.Text(); }
    bool IsCountHovered() const { return fCountLabel.hovered; }
    bool IsUnitHovered() const { return fUnitLabel.hovered; }
    // Where each label lies at the current frame.
    PRect CountFrame()
    {
        PlaceLabels();
        return fCountLabel.frame;
    }
    PRect UnitFrame()
    {
        PlaceLabels();
        return fUnitLabel.frame;
    }

    int32_t minimumLength = 0;
    int32_t maximumLength = 65536;
    // The quantity's name for the help text ("Phrase length"); empty: "Length".
    PString name;
    int32_t gap = 0;
    ChangeCallback onChange;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

private:
    void PlaceLabels();
    void ShowLength();
    bool InRange(int64_t length) const { return length >= minimumLength && length <= maximumLength; }
    // The count of the new unit that covers length, rounded up; false when the length it gives leaves the
    // range.
    bool TryUnit(int32_t unit, int32_t length);
    bool TryCount(int64_t count);

    int32_t fLength = 0;
    int32_t fCount = 4;
    int32_t fUnit = 4;
    int32_t fFinestUnit = 32;
    int32_t fCoarsestUnit = 1;
    int32_t fFlags = 0;
    ControllerLabel fCountLabel;
    ControllerLabel fUnitLabel;
    float fCountMinimumWidth = 0;
    float fUnitMinimumWidth = 0;
};
