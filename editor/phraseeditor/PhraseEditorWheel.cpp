// Wheel and trackpad: Ctrl or Alt zooms the rows, Shift (or the trackpad's sideways motion) goes to the
// horizontal scroll bar of the scroll group around the element, and the trackpad scrolls the rows.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace editing_flags;

namespace
{
// Reads the preference on each call, so a change applies to the next event. With no current editor
// the direction is not inverted.
bool InvertedScrolling()
{
    TESKEditor* editor = TESKEditor::Current();
    return editor != nullptr && editor->Preferences().invert_piano_roll_scrolling_direction != 0;
}

// Tested with a mask, so either key alone is enough to zoom.
constexpr uint32_t kZoomModifiers = key_modifier::kControl | key_modifier::kAlt;
} // namespace

// Looks at the element, its parent and its grandparent, nearest first. The first one with its own
// data position ends the search even if its horizontal bar is null, so callers must check the
// result.
UIElement* PhraseEditorElement2::HorizontalScrollBar() const
{
    const UIElement* holders[] = {this, Parent(), Parent() != nullptr ? Parent()->Parent() : nullptr};
    for (const UIElement* holder : holders)
        if (holder != nullptr && holder->OwnDataPosition() != nullptr)
            return holder->OwnDataPosition()->horizontalBar;
    return nullptr;
}

void PhraseEditorElement2::ClearDropMarker()
{
    // A zero edge, or a top that is not above the bottom, means there is no marker to erase.
    if (markerTop == 0 || markerBottom == 0 || !(markerTop < markerBottom)) return;
    if (UIElementWindow* target = GetWindow(); target != nullptr)
    {
        // Grown by one pixel on each side, and computed before the fields below are zeroed, since
        // they hold the area to repaint.
        PRect area{markerLeft - 1, markerTop - 1, markerRight + 1, markerBottom + 1};
        target->Invalidate(area, false);
    }
    markerTop = markerBottom = markerLeft = 0;
    markerTick = 0;
    markerPitch = 0;
    markerDashed = 0;
}

// Shift is tested first and so wins over Ctrl and Alt. The bar receives the raw delta, without the
// inversion; if there is no bar the event is dropped.
void PhraseEditorElement2::MouseWheel(PPoint point, float delta, int modifiers)
{
    if ((flags & EF_NO_WHEEL) != 0) return;
    ClearDropMarker();
    if ((modifiers & key_modifier::kShift) != 0)
    {
        if (UIElement* bar = HorizontalScrollBar(); bar != nullptr) bar->MouseWheel(point, delta, modifiers);
        return;
    }
    const float d = InvertedScrolling() ? -delta : delta;
    if ((modifiers & kZoomModifiers) != 0)
    {
        // Just the sign of the delta counts: one step per event, however large the delta. The note
        // range depends on the rows, so it is recomputed before repainting.
        ZoomRows(d >= 0 ? 1 : -1);
        ComputeNoteRange();
        if (Window() != nullptr) Invalidate();
        return;
    }
    StartScrollingAnimation(d >= 0 ? -ScrollMomentum::kWheelImpulse
                                   : ScrollMomentum::kWheelImpulse); // wheel up shows higher pitches
}

// Adds an impulse to the momentum, stamped in microseconds. A set scrollClock replaces the steady
// clock, so both must use the same unit.
void PhraseEditorElement2::StartScrollingAnimation(float impulse)
{
    const int64_t now = scrollClock ? scrollClock()
                                    : std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count();
    fScrollMomentum.Push(impulse, GetWindow(), now);
}

// Applies one momentum step and reports whether the rows really moved, by comparing the pitch and
// offset saved before the scroll. False means the step had no effect on the position.
bool PhraseEditorElement2::ScrollRowsByMomentum(int pixels)
{
    const int16_t low = fixedLowPitch;
    const int32_t offset = verticalOffset;
    ScrollRows(pixels);
    ComputeNoteRange();
    Invalidate();
    return fixedLowPitch != low || verticalOffset != offset;
}

// Unlike the wheel, this moves the rows at once, without momentum. The bar is also called while
// zooming, and gets dy after the inversion.
void PhraseEditorElement2::Trackpad(PPoint point, float dx, float dy, int modifiers)
{
    if ((flags & EF_NO_WHEEL) != 0) return;
    // Rounded to the nearest pixel with halves going up: 2.5 gives 3 and -2.5 gives -2. The finite
    // test and the clamp keep the conversion to int defined, as NaN or a huge value would not be.
    const float v = InvertedScrolling() ? -dy : dy;
    if ((modifiers & kZoomModifiers) != 0)
        ZoomRows(v >= 0 ? 1 : -1);
    else if (std::isfinite(v))
        ScrollRows(static_cast<int>(std::clamp(std::floor(v + 0.5f), -1e6f, 1e6f)));
    if (UIElement* bar = HorizontalScrollBar(); bar != nullptr) bar->Trackpad(point, dx, v, modifiers);
    ComputeNoteRange();
    if (Window() != nullptr) Invalidate();
}
