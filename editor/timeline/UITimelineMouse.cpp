// The ruler's mouse: position clicks and scrubbing, the selected range's Ctrl-drag, zoom gestures and the
// wheel. The gestures are local loops on the window's thread that last until the button is released.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimeline.h"
#include "framework/PTimer.h"
#include "model/phrase/GridQuantisation.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
// It is also the wait returned to RepeatWhilePressed by the drag callbacks. The wheel glide takes
// 25 of these steps, so at least a quarter of a second.
constexpr int64_t kGesturePoll = 10000; // µs
// Counted in polls, so the hold time is this number times kGesturePoll (150 × 10 ms). Changing
// either constant changes the hold.
constexpr int kHoldPolls = 150;         // 1.5 s of stillness starts horizontal zooming

// Bounding box of the given frames, compared as they stand, so they must share one coordinate
// space. Null elements and invalid frames are skipped. With nothing usable the result is a default
// PRect.
PRect JoinFrames(std::initializer_list<const UIElement*> elements)
{
    PRect out;
    for (const UIElement* element : elements)
    {
        if (element == nullptr) continue;
        const PRect frame = element->GetFrame();
        if (!frame.IsValid()) continue;
        out = !out.IsValid() ? frame
                             : PRect(std::min(out.left, frame.left), std::min(out.top, frame.top),
                                     std::max(out.right, frame.right), std::max(out.bottom, frame.bottom));
    }
    return out;
}

// Rounds halves upwards for negative values too: -2.5 becomes -2, where std::round would give -3.
float GestureNearest(double value)
{
    return static_cast<float>(std::floor(value + 0.5));
}

void GestureSleep(UIWindowBase* window, int64_t micros)
{
    if (window != nullptr)
        window->LoopClock()->Sleep(micros);
    else
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

// What the pointer is holding during a range drag. It can change mid-gesture: fresh becomes an
// edge once the pointer leaves the starting tick, and the two edges swap when one is dragged
// across the other.
enum class range_drag
{
    fresh,
    start_edge,
    end_edge,
    move
};
} // namespace

// Falls back to 64 ticks without a current editor. HandlePositionClick takes zero or less as no
// snapping.
int32_t UITimeline::PositionSnap()
{
    TESKEditor* main = TESKEditor::Current();
    return main != nullptr ? main->Options().phraseEditorSnap : 64;
}

// The scroll parent is dereferenced here, so the ruler must already sit inside one. The editor and
// the outer parent may be null, as JoinFrames skips them.
PRect UITimeline::GestureRepaintArea()
{
    UIElement* parent = ScrollParent();
    return JoinFrames({this, editor, parent, parent->Parent()});
}

int32_t UITimeline::TickUnderMouse(float x) const
{
    return XToTick(x);
}

// The upper half of the ruler, without the strip of leftOffset pixels at the scroll parent's left.
// The middle row belongs to the lower half: with top 100 and bottom 131 the split is at 115, so y
// 114 is inside and 115 is not.
bool UITimeline::InZoomArea(PPoint point)
{
    const float middle = std::floor((fFrame.top + fFrame.bottom) / 2);
    return point.x >= fFrame.left && point.x < fFrame.right && point.y >= fFrame.top && point.y < middle &&
           point.x > ScrollParent()->GetFrame().left + leftOffset;
}

// Scrolls by half the distance the pointer has gone into a 32-pixel margin, so going further
// scrolls faster: 20 pixels past the right edge gives a step of 10, and 1 pixel rounds down to
// none. True means the pointer asks for scrolling, even when the content is already at its end and
// nothing moved.
bool UITimeline::ScrollAtEdges(float x)
{
    UIElement* parent = ScrollParent();
    const PRect visible = parent->GetFrame();
    const float leftEdge = visible.left + leftOffset + 32;
    const float rightEdge = visible.right - 32;
    float step = 0;
    if (x < leftEdge)
        step = -std::floor((leftEdge - x) / 2);
    else if (x > rightEdge)
        step = std::floor((x - rightEdge) / 2);
    if (step == 0) return false;
    const float before = DataX(parent);
    SetScrollX(parent, std::max(0.0f, before + step), true);
    // The content rectangle holds the scroll within the content.
    if (ui_data_position* record = parent->DataPosition()) parent->SetDataRect(record->dataRect, false);
    // Compared after the content rectangle has had its say, so pushing against the end of the
    // content leaves fFitted as it was.
    if (DataX(parent) != before) fFitted = false;
    return true;
}

void UITimeline::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    if (!InZoomArea(point) || (modeFlags & kNoZoomArea) != 0)
    {
        HandlePositionClick(point);
        return;
    }
    if ((modeFlags & kRangeEditable) != 0)
    {
        // Ctrl is tested before the click count, so a Ctrl double click still edits the range.
        // Without Ctrl, a single click of any button zooms here, whereas a timeline without an
        // editable range needs button 1 for that and zooms out on the others.
        if (buttons == 1 && (modifiers & key_modifier::kControl) != 0)
            DragLoopRange(point, buttons, clicks, modifiers);
        else if (clicks <= 1)
            ZoomAndDrag(point);
        else
            ZoomOutAll();
        return;
    }
    if (clicks <= 1 && buttons == 1)
        ZoomAndDrag(point);
    else
        ZoomOutAll();
}

// Shows in advance what a press would do, so its zones have to stay in step with MouseDown and
// DragLoopRange.
void UITimeline::MouseMoved(PPoint point, UITransitMode, PMessage* dragged)
{
    UIElementWindow* window = HostWindow();
    if (!InZoomArea(point))
    {
        if (dragged == nullptr) UICursor::SetTo(CURSOR_ARROW, window);
        return;
    }
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    const uint32_t held = platform != nullptr ? platform->GetModifiers() : GetModifiers();
    if ((modeFlags & kRangeEditable) != 0 && (held & key_modifier::kControl) != 0)
    {
        if (dragged == nullptr && rangeOn != nullptr && *rangeOn && rangeStart != nullptr &&
            rangeEnd != nullptr && *rangeStart < *rangeEnd)
        {
            const float start = TickToX(*rangeStart);
            const float end = TickToX(*rangeEnd);
            // The same 8 pixels as the tolerance in DragLoopRange, but measured here from the raw
            // pointer, while the drag compares the snapped tick.
            if (std::fabs(point.x - start) <= 8 || std::fabs(point.x - end) <= 8)
                UICursor::SetTo(CURSOR_SIZE_WE, window);
            else if (point.x < start || point.x > end)
                UICursor::SetTo(CURSOR_PENCIL, window);
            else
                UICursor::SetTo(CURSOR_GRAB, window);
        }
        else
            UICursor::SetTo(CURSOR_PENCIL, window);
        return;
    }
    if (dragged == nullptr) UICursor::SetTo(CURSOR_SIZE_ALL, window);
}

// Each wheel event moves 128 pixels in the direction of delta, whatever its size. The glide runs
// inside this handler, which returns after the last step.
void UITimeline::MouseWheel(PPoint, float delta, int)
{
    UIElement* parent = ScrollParent();
    const float current = DataX(parent);
    const ui_data_position* record = parent->DataPosition();
    const float contentWidth = record != nullptr && record->dataRect.IsValid() ? record->dataRect.Width() : 0;
    const float target = std::min(std::max(current + (delta >= 0 ? 128.0f : -128.0f), 0.0f),
                                  contentWidth - parent->GetFrame().Width());
    if (target != current) fFitted = false;
    auto* window = dynamic_cast<UIWindowBase*>(HostWindow());
    // Smooth: each step covers a fifth of what is left.
    float remaining = target - current;
    // After 25 steps 0.8^25, about 0.4 %, is left: under half a pixel of 128. The first step still
    // draws the starting position, because remaining is reduced after the sleep.
    for (int step = 0; step < 25; ++step)
    {
        SetScrollX(parent, target - std::floor(remaining), true);
        Repaint(GestureRepaintArea(), true);
        GestureSleep(window, kGesturePoll);
        remaining *= 0.8f;
    }
    // Needed for leftward glides: remaining is then a small negative number that floors to -1,
    // which leaves the last step one pixel short of the target.
    SetScrollX(parent, std::floor(target), true);
}

// A press near the cursor scrubs it without snapping. A press elsewhere moves the position to the
// grid at once and then waits to see whether the button is held still.
void UITimeline::HandlePositionClick(PPoint point)
{
    const PRect area = GestureRepaintArea();
    const int32_t tick = editor != nullptr ? XToTick(point.x) : 0;
    // A quarter is 256 ticks, so 12 pixels are 12 × 256 / scale ticks: 48 at a scale of 64. The
    // comparison below is strict, so 47 ticks away grabs the cursor and 48 does not.
    const float scale = editor != nullptr ? editor->pixelsPerQuarter : 64.0f;
    // 12 pixels either side of the cursor grab it.
    const auto tolerance = static_cast<int32_t>(3072.0f / scale);
    auto* window = dynamic_cast<UIWindowBase*>(HostWindow());
    if (std::abs(tick - GetPosition()) < tolerance)
    {
        SetPosition(tick, true, false);
        // Off while the hand moves the cursor. It is set to 1 after the release, whatever it was
        // before the press.
        follow = 0;
        int32_t last = tick;
        // The scrub sounds the notes the cursor passes over, from a silent start.
        if (editor != nullptr) editor->StopNotePreview();
        if (window != nullptr && editor != nullptr)
            window->RepeatWhilePressed(
                [&](PPoint where)
                {
                    // Scrolling comes first, so that the tick below is read from the view as it
                    // now stands.
                    ScrollAtEdges(where.x);
                    const int32_t previous = last;
                    // The upper bound is raised to at least the lower one because std::clamp is
                    // undefined when its bounds are reversed.
                    last = std::clamp(TickUnderMouse(where.x), editor->viewStartTick,
                                      std::max(editor->viewStartTick, editor->viewEndTick));
                    if (last != previous) editor->PreviewNotesInRange(previous, last);
                    SetPosition(last, true, false);
                    Repaint(area, true);
                    return kGesturePoll;
                });
        SetPosition(last, false, false);
        follow = 1;
        return;
    }

    const int32_t grid = PositionSnap();
    SetPosition(grid > 0 ? QuantizeTicksNearest(tick, grid) : tick, true, false);
    if (window == nullptr) return;
    // A click held still for 1.5 s zooms horizontally from where it began.
    PPoint start;
    uint32_t buttons = 0;
    // The reference point comes from GetMouse itself, so the polls below compare like with like
    // instead of using the event's point.
    window->GetMouse(&start, &buttons);
    for (int poll = 0; poll < kHoldPolls; ++poll)
    {
        if (buttons == 0 || !window->IsValid()) return;
        GestureSleep(window, kGesturePoll);
        // This loop occupies the window's thread, so waiting messages have to be handled here for
        // the window to keep responding during the hold.
        window->PumpPendingWindowMessages();
        PPoint now;
        window->GetMouse(&now, &buttons);
        // A release or the slightest movement ends the wait, and the click stays a plain position
        // change.
        if (buttons == 0 || now != start) return;
    }
    ZoomHorizontally(point);
}

// Works directly on the owner's range through the three pointers, so the owner's values change
// during the drag and rangeChanged tells it so. Does nothing when one of the pointers or the
// editor is missing.
void UITimeline::DragLoopRange(PPoint point, int, int, int modifiers)
{
    if (rangeOn == nullptr || rangeStart == nullptr || rangeEnd == nullptr || editor == nullptr) return;
    bool& on = *rangeOn;
    int32_t& start = *rangeStart;
    int32_t& end = *rangeEnd;
    UIWindowBase* window = dynamic_cast<UIWindowBase*>(HostWindow());
    const int32_t grid = snapGrid != nullptr ? *snapGrid : 0;
    auto snap = [grid](int32_t tick) { return grid > 0 ? QuantizeTicksNearest(tick, grid) : tick; };
    auto report = [this]
    {
        if (rangeChanged) rangeChanged();
    };
    // The pressed tick after snapping. All the zone tests below use it, and a move is measured
    // from it.
    const int32_t d = snap(XToTick(point.x));
    const auto tolerance = static_cast<int32_t>(2048.0f / editor->pixelsPerQuarter); // 8 pixels
    range_drag mode = range_drag::fresh;
    bool cursorSet = true;
    // Copied before an edge can change, so that a move is computed from the original range at each
    // step and no error builds up.
    int32_t grabbedStart = start;
    int32_t grabbedEnd = end;
    if (on && start < end)
    {
        // With a range of 256 to 1024 and a tolerance of 32, a press at 240 takes the start, 1000
        // the end, and 288 to 992 the whole range. On a range so short that both zones overlap,
        // the start wins.
        if (start - tolerance < d && d < start + tolerance)
        {
            start = d;
            mode = range_drag::start_edge;
            UICursor::SetTo(CURSOR_SIZE_WE, window);
        }
        else if (end - tolerance < d && d < end + tolerance)
        {
            end = d;
            mode = range_drag::end_edge;
            UICursor::SetTo(CURSOR_SIZE_WE, window);
        }
        else if (start + tolerance <= d && d <= end - tolerance)
        {
            mode = range_drag::move;
            UICursor::SetTo(CURSOR_GRAB, window);
        }
        else if ((modifiers & key_modifier::kShift) != 0)
        {
            // The press is outside the range here, so Shift extends the range on the side that was
            // pressed and keeps the opposite edge.
            if (d < start)
            {
                start = d;
                mode = range_drag::start_edge;
            }
            else
            {
                end = d;
                mode = range_drag::end_edge;
            }
            UICursor::SetTo(CURSOR_SIZE_WE, window);
            report();
        }
        else
        {
            // Collapses the range but leaves it on for now. If the pointer never leaves this tick,
            // the last lines find it empty and switch it off, so a plain Ctrl click outside clears
            // the range.
            start = end = d;
            UICursor::SetTo(CURSOR_PENCIL, window);
        }
    }
    else if (!on || start == end)
    {
        start = end = d;
        on = true;
        UICursor::SetTo(CURSOR_PENCIL, window);
    }
    else
        cursorSet = false; // on, but backwards: a new range without touching it yet
    Repaint(fFrame, true);

    if (window != nullptr)
    {
        float lastX = std::trunc(point.x);
        bool scrolled = false;
        window->RepeatWhilePressed(
            [&](PPoint where)
            {
                // Polls within the same pixel are skipped, except after a scroll: a pointer
                // resting in the margin must keep scrolling and extending the range.
                if (std::trunc(where.x) == lastX && !scrolled) return kGesturePoll;
                lastX = std::trunc(where.x);
                scrolled = ScrollAtEdges(where.x);
                const int32_t o = std::clamp(snap(TickUnderMouse(where.x)), editor->viewStartTick,
                                             std::max(editor->viewStartTick, editor->viewEndTick));
                if (mode == range_drag::fresh)
                {
                    if (o > d)
                        mode = range_drag::end_edge;
                    else if (o < d)
                        mode = range_drag::start_edge;
                    on = true;
                }
                switch (mode)
                {
                case range_drag::end_edge:
                    // Crossing the other edge hands the drag over to it, so start stays at or
                    // below end while the pointer goes back and forth.
                    if (o < start)
                    {
                        start = o;
                        mode = range_drag::start_edge;
                    }
                    else
                    {
                        end = o;
                        on = true;
                    }
                    report();
                    break;
                case range_drag::start_edge:
                    if (o > end)
                    {
                        end = o;
                        on = true;
                        mode = range_drag::end_edge;
                    }
                    else
                        start = o;
                    report();
                    break;
                case range_drag::move:
                    // Both ends shift by the distance from the press, which keeps the length: 256
                    // to 512 pressed at 300 and dragged to 400 becomes 356 to 612.
                    start = o + (grabbedStart - d);
                    end = o + (grabbedEnd - d);
                    report();
                    break;
                case range_drag::fresh:
                    break;
                }
                Repaint(fFrame, true);
                return kGesturePoll;
            });
    }
    if (cursorSet) UICursor::SetTo(CURSOR_ARROW, window);
    // A move can carry the start below zero during the drag. The cut comes after the release, so
    // -64 to 192 ends as 0 to 192.
    start = std::max(start, 0);
    end = std::max(end, 0);
    // Same rule as for a range set elsewhere: on exactly when it is not empty. The report follows
    // so that the owner sees the settled values.
    on = start < end;
    report();
}

// One drag does two things: vertical movement scales and horizontal movement scrolls, both
// measured from the press, so returning to the starting point restores the starting scale.
void UITimeline::ZoomAndDrag(PPoint point)
{
    auto* window = dynamic_cast<UIWindowBase*>(HostWindow());
    if (window == nullptr || editor == nullptr) return;
    UICursor::SetTo(CURSOR_SIZE_ALL, window);
    UIElement* parent = ScrollParent();
    const float s0 = editor->pixelsPerQuarter;
    const float anchor = std::trunc(point.x - parent->GetFrame().left - leftOffset);
    // Tick under the press: at scale 64, 100 pixels in with a scroll of 300, it is 400 × 256 / 64
    // = 1600. Dragging 200 pixels down gives scale 128, where that tick lies at 800, so the scroll
    // becomes 700.
    const float anchorTick = std::trunc(std::trunc((anchor + DataX(parent)) * 256) / s0);
    float lastDx = 0, lastDy = 0;
    window->TrackMouse(
        [&](PPoint where)
        {
            const float dx = where.x - point.x;
            const float dy = where.y - point.y;
            if (dx == lastDx && dy == lastDy) return;
            lastDx = dx;
            lastDy = dy;
            // 200 pixels down double the scale; the anchor tick stays under the start, moved by dx.
            const float scale = std::min(std::max(16.0f, (dy * 0.005f + 1) * s0),
                                         static_cast<float>(editor->maxPixelsPerQuarter));
            fFitted = false;
            // Scroll and scale change together while drawing is suspended, so no frame shows one
            // without the other. The lock result is kept so that the window is unlocked only if it
            // was locked here.
            window->SuspendDrawing();
            const bool locked = window->IsValid() && window->LockWindow();
            parent->UpdateMousePosition(
                PPoint(std::max(0.0f, GestureNearest(anchorTick * scale / 256.0) - anchor - dx),
                       parent->GetDataPosition().y),
                false);
            SetEditorScale(scale);
            if (locked) window->UnlockWindow();
            window->ResumeDrawing();
        },
        false);
    UICursor::SetTo(CURSOR_ARROW, window);
}

// Entered from HandlePositionClick with the button still down. Unlike ZoomAndDrag it does not
// scroll with the pointer: the pressed tick stays where it was pressed, unless the scroll would
// fall below zero.
void UITimeline::ZoomHorizontally(PPoint point)
{
    auto* window = dynamic_cast<UIWindowBase*>(HostWindow());
    if (window == nullptr || editor == nullptr) return;
    UICursor::SetTo(CURSOR_SIZE_WE, window);
    UIElement* parent = ScrollParent();
    const PRect area = parent->GetFrame();
    const float s0 = editor->pixelsPerQuarter;
    const float anchor = std::trunc(point.x - area.left - leftOffset);
    const float anchorTick = std::trunc(std::trunc((anchor + DataX(parent)) * 256) / s0);
    float lastDx = 0;
    window->TrackMouse(
        [&](PPoint where)
        {
            const float dx = where.x - point.x;
            if (dx == lastDx) return;
            lastDx = dx;
            // Each pixel to the right adds 1 % of the starting scale.
            const float scale = std::min(std::max(16.0f, (dx + 100) * s0 * 0.01f),
                                         static_cast<float>(editor->maxPixelsPerQuarter));
            // At either limit further movement gives the same scale, so there is nothing to scroll
            // or repaint. From 64, 50 pixels right gives 96, and 75 left already reaches the
            // minimum of 16.
            if (scale == editor->pixelsPerQuarter) return;
            fFitted = false;
            SetScrollX(parent, std::max(0.0f, GestureNearest(anchorTick * scale / 256.0) - anchor), true);
            SetEditorScale(scale);
            Repaint(area, true);
        },
        false);
    UICursor::Restore(window);
}
