// Wheel and trackpad: Ctrl or Alt zooms the rows, Shift (or the trackpad's sideways motion) goes to the
// horizontal scroll bar of the scroll group around the element, and the trackpad scrolls the rows.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "editor/TESKEditor.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <chrono>
#include <cmath>

using namespace editing_flags;

namespace
{
bool InvertedScrolling()
{
    TESKEditor* editor = TESKEditor::Current();
    return editor != nullptr && editor->Preferences().invert_piano_roll_scrolling_direction != 0;
}

constexpr uint32_t kZoomModifiers = key_modifier::kControl | key_modifier::kAlt;
} // namespace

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
    if (markerTop == 0 || markerBottom == 0 || !(markerTop < markerBottom)) return;
    if (UIElementWindow* target = GetWindow(); target != nullptr)
    {
        PRect area{markerLeft - 1, markerTop - 1, markerRight + 1, markerBottom + 1};
        target->Invalidate(area, false);
    }
    markerTop = markerBottom = markerLeft = 0;
    markerTick = 0;
    markerPitch = 0;
    markerDashed = 0;
}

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
        ZoomRows(d >= 0 ? 1 : -1);
        ComputeNoteRange();
        if (Window() != nullptr) Invalidate();
        return;
    }
    StartScrollingAnimation(d >= 0 ? -kWheelImpulse : kWheelImpulse); // wheel up shows higher pitches
}

int64_t PhraseEditorElement2::ScrollClockNow() const
{
    if (scrollClock) return scrollClock();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PhraseEditorElement2::StartScrollingAnimation(float impulse)
{
    UIElementWindow* target = GetWindow();
    if (target == nullptr) return;
    // The frame step runs on the window's tick thread: the record changes only under the window lock.
    if (!target->LockWindow()) return;
    ScrollRecord& record = *fScroll;
    const int64_t now = ScrollClockNow();
    if (now - record.lastImpulse > kImpulseSpacing)
    {
        record.lastImpulse = now;
        const float acceleration = toolkit_options::ScrollingDeltaMousewheel();
        const float maximum = toolkit_options::MaxScrollingDeltaY();
        if (impulse > 0)
            record.velocity = std::max(record.velocity - acceleration, -maximum);
        else
            record.velocity = std::min(record.velocity + acceleration, maximum);
        if (!record.running)
        {
            record.window = target;
            std::shared_ptr<ScrollRecord> shared = fScroll;
            record.running = target->AddTimer(0,
                                              [shared, this](uint64_t)
                                              {
                                                  // An element gone meanwhile has ended its record.
                                                  if (!shared->alive) return false;
                                                  return ScrollStep();
                                              }) != nullptr;
        }
    }
    target->UnlockWindow();
}

bool PhraseEditorElement2::ScrollStep()
{
    ScrollRecord& record = *fScroll;
    UIElementWindow* target = record.window.load();
    const bool locked = target != nullptr && target->LockWindow();
    auto finish = [&](bool goesOn)
    {
        if (!goesOn)
        {
            record.running = false;
            record.velocity = 0;
            record.remainder = 0;
            record.lastImpulse = INT64_MIN / 2;
            record.window = nullptr;
        }
        if (locked) target->UnlockWindow();
        return goesOn;
    };
    const float deceleration = toolkit_options::ScrollingDeltaDecelerate();
    if (record.velocity == 0) return finish(false);
    if (record.velocity < 0)
    {
        record.velocity += deceleration;
        if (record.velocity >= 0) return finish(false);
    }
    else
    {
        record.velocity -= deceleration;
        if (record.velocity <= 0) return finish(false);
    }
    const int16_t low = fixedLowPitch;
    const int32_t offset = verticalOffset;
    const float c = record.remainder + record.velocity;
    const float n = std::floor(c + 0.5f);
    record.remainder = c - n;
    ScrollRows(static_cast<int>(n));
    ComputeNoteRange();
    Invalidate();
    // A scroll that moved nothing has met its limit (or ran out of speed): the momentum ends there.
    return finish(fixedLowPitch != low || verticalOffset != offset);
}

void PhraseEditorElement2::Trackpad(PPoint point, float dx, float dy, int modifiers)
{
    if ((flags & EF_NO_WHEEL) != 0) return;
    const float v = InvertedScrolling() ? -dy : dy;
    if ((modifiers & kZoomModifiers) != 0)
        ZoomRows(v >= 0 ? 1 : -1);
    else if (std::isfinite(v))
        ScrollRows(static_cast<int>(std::clamp(std::floor(v + 0.5f), -1e6f, 1e6f)));
    if (UIElement* bar = HorizontalScrollBar(); bar != nullptr) bar->Trackpad(point, dx, v, modifiers);
    ComputeNoteRange();
    if (Window() != nullptr) Invalidate();
}
