#pragma once

#include "editor/timeline/ControllerLabel.h"
#include "model/song/TimeSignature.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>

// A time signature shown as a numerator ("7") and a denominator ("/8"), each set with a vertical drag or the
// wheel. It never changes the song: the owner sets the signature and applies the user's in the callback.
//
// Threads: the window's thread.
class UISignatureController : public UIElement
{
public:
    using ChangeCallback = std::function<void(UISignatureController*)>;

    UISignatureController();

    // Shows the signature ("-" and "/-" when it is not valid); notify calls the change callback once.
    void SetSignature(TimeSignature signature, bool notify);
    TimeSignature Signature() const { return fSignature; }
    const char* NumeratorText() const { return fNumerator.Text(); }
    const char* DenominatorText() const { return fDenominator.Text(); }
    bool IsNumeratorHovered() const { return fNumerator.hovered; }
    bool IsDenominatorHovered() const { return fDenominator.hovered; }
    // Where each label lies at the current frame.
    PRect NumeratorFrame()
    {
        PlaceLabels();
        return fNumerator.frame;
    }
    PRect DenominatorFrame()
    {
        PlaceLabels();
        return fDenominator.frame;
    }

    bool usesHostSignature = false;
    // Extra pixels between the two labels.
    int32_t gap = 0;
    ChangeCallback onChange;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;
    void UpdateHelpText(PPoint point) override;

private:
    // Lays the two labels out from the frame's top-left corner.
    void PlaceLabels();

    TimeSignature fSignature;
    ControllerLabel fNumerator;
    ControllerLabel fDenominator;
};
