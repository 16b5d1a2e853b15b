// Presses on the timeline row: the play cursor, the loop range, the song's end and the live triggers.
#include "editor/songview/SongView.h"

#include "editor/TESKEditor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/LiveTrigger.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTSongRenderer.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
// What a drag in the upper half changes. It stays undecided until the pointer reaches another grid
// position, and the direction then picks the end or the start.
enum class range_mode
{
    undecided,
    end,
    start,
    move
};
} // namespace

// Hands one range to the renderer, the root fragment's selection and the timeline port, skipping
// whichever is absent. It runs at each effective drag step as well as on release, so the three
// stay in step with the pointer.
void SongView::ApplyLoopRange(int32_t start, int32_t end)
{
    if (editor != nullptr)
        if (RTSongRenderer* renderer = editor->GetMainRenderer()) renderer->SetRange(start, end);
    if (song != nullptr && song->GetRootFragment() != nullptr)
    {
        song->GetRootFragment()->ClearSelection();
        song->GetRootFragment()->SelectRange(start, end);
    }
    if (editor != nullptr) editor->GetTimelinePort().SetSelection(start, end);
}

// An end before the start, {0, -1}, stands for no range.
std::pair<int32_t, int32_t> SongView::HighlightedRange() const
{
    if (editor == nullptr) return {0, -1};
    const TimelinePort& port = editor->GetTimelinePort();
    if (!port.HasValidSelection()) return {0, -1};
    return {port.SelectionStart(), port.SelectionEnd()};
}

// May return null. The result can point into the inspector, so fetch it again for each use instead
// of storing it.
TimelineSettings* SongView::StructureDisplaySettings() const
{
    // The timeline inspector's settings while it exists, else those the Composition page keeps for it.
    if (editor != nullptr)
        if (UITimelineInspector* inspector = FindTimelineInspector(*editor)) return &inspector->settings;
    return chord_context != nullptr ? &chord_context->Timeline() : nullptr;
}

bool SongView::DisplaysStructure() const
{
    const TimelineSettings* settings = StructureDisplaySettings();
    return settings != nullptr && settings->displayStructure != 0;
}

// Clicks the key of the first section that contains the tick; a tick outside the sections does
// nothing. The end is exclusive: start 1000 with length 500 covers 1000 to 1499.
void SongView::PressLiveTrigger(int32_t tick)
{
    if (editor == nullptr || song == nullptr) return;
    // The section's trigger key: the keys count up from the base key, one per section in order.
    const int32_t base = 12 * (static_cast<int8_t>(song->liveTriggerOctave) + 1);
    const TArray<LiveTrigger>& sections = std::as_const(song->liveKeyMap);
    for (int32_t index = 0; index < sections.CountItems(); ++index)
    {
        const LiveTrigger* section = sections.ItemAt(index);
        if (tick < section->start || tick - section->start >= section->length) continue;
        // With liveTriggerOctave at 3 the base is 48, so the third section has key 50.
        const int32_t note = base + index;
        // Checked before the cast to uint8_t, which would wrap 256 round to key 0.
        if (note < 0 || note >= 128) return;
        editor->Live().ClickLiveTrigger(static_cast<uint8_t>(note));
        if (Window() != nullptr) Invalidate();
        return;
    }
}

// Tries the meanings of a press in a fixed order, and the first that fits takes it: another
// button, Ctrl, Alt, live trigger mode, the song's end, then the play cursor in the lower half or
// the loop range in the upper half.
void SongView::HandleTimelinePress(segmentinfo* segment, PPoint point, int buttons, int clicks, int modifiers)
{
    last_press_handler = "timeline";
    SetFocusArea(FourCC("time"));
    const auto vx = static_cast<int32_t>(point.x);
    const auto vy = static_cast<int32_t>(point.y);
    const float laneLeft = static_cast<float>(header_width) + idea_column_width;
    if (segment == nullptr || song == nullptr || static_cast<float>(vx) < laneLeft) return;
    const PRect frame = GetFrame();
    UIElementWindow* window = Window();

    if (buttons != kLeftButton)
    {
        last_press_handler = "timeline menu";
        ContextRef inspector = Context::FindByName("Timeline");
        if (!inspector) return;
        PMessage open(FourCC("open"));
        // The pressed x and the row's lower edge, moved by the frame's origin; max holds the point
        // at the view's top when that edge is scrolled above it.
        open.AddPoint(
            "pos", PPoint{static_cast<float>(vx) + frame.left,
                          std::max(frame.top + static_cast<float>(segment->y + segment->height), frame.top)});
        open.AddPointer("window", window);
        if (PLooper* looper = inspector->OwnLooper())
            looper->PostMessage(&open);
        else
            inspector->MessageReceived(&open);
        return;
    }
    if ((modifiers & kCtrlKey) != 0)
    {
        fRowSizing.ResizeSegment(segment, true, false);
        return;
    }
    // The drags measure from the press, not from where the pointer is once a drag is recognised.
    fRowSizing.layout_drag_press =
        PPoint{static_cast<float>(vx) - RoundedScroll().x + frame.left, point.y + frame.top};
    // Clears the stored press on each return below, so that a later drag cannot measure from this
    // one's point.
    struct forget_press
    {
        PPoint& press;
        ~forget_press() { press = PPoint{-1, -1}; }
    } forget{fRowSizing.layout_drag_press};
    if ((modifiers & kAltKey) != 0)
    {
        DragSegmentHorizontally(segment);
        return;
    }

    // The point already includes the scroll, which is why the stored press above subtracts it and
    // the tracking steps below add it to the pointer.
    const int32_t pixels = static_cast<int32_t>(static_cast<float>(vx) - laneLeft) - kEdgeZone;
    const int32_t rowStart = segment->start;
    const int32_t rowEnd = segment->start + segment->length;
    // t0 is the exact tick, used for hit tests; ts is snapped relative to the row's start and is
    // used for what gets stored. Both are held at rowStart because a press within the edge zone
    // gives a negative pixel count.
    const int32_t t0 = std::max(rowStart, rowStart + PixelsToTicks(pixels));
    const int32_t ts = std::max(rowStart, rowStart + SnapToGrid(PixelsToTicks(pixels)));
    const float s = PFontManager::ScaleSize(0.5f);

    // Uses the unsnapped tick, so that the section under the pointer is chosen even when the
    // nearest grid line lies in its neighbour.
    if (editing_mode == 7)
    {
        last_press_handler = "live trigger";
        PressLiveTrigger(t0);
        return;
    }
    // Dividing by pixels_per_beat keeps the zone equally wide on screen at different zooms: at 32
    // it begins 64 ticks before the row's end. It comes before the cursor and range tests, so
    // neither can start here.
    if (t0 > rowEnd - static_cast<int32_t>(2048.0f / pixels_per_beat) &&
        t0 < rowEnd + static_cast<int32_t>(static_cast<float>(static_cast<int32_t>((s + 3) * 256)) /
                                           pixels_per_beat))
    {
        ResizeTimeline(segment);
        return;
    }
    // The position is noted even without a window, but the message needs one.
    auto seek = [this, window](int32_t position)
    {
        last_seek_position = position;
        if (window == nullptr) return;
        PMessage message(FourCC("sTim"));
        message.AddInt32("position", position);
        window->PostToLooper(message);
    };

    if (vy >= segment->y + segment->height / 2)
    {
        last_press_handler = "play cursor";
        const int32_t grab = PixelsToTicks(static_cast<int32_t>(s));
        if (std::abs(t0 - timeline_position.load()) < grab && window != nullptr)
        {
            SetTimelinePosition(t0, true, false);
            // Held at 0 while the drag scrolls the view itself, and set to 1 after the final seek
            // is posted.
            follow_cursor = 0;
            int32_t final = t0;
            auto step = [&](PPoint p, bool)
            {
                // Scrolls first, so that the tick is worked out from the scroll position this step
                // leaves behind.
                AutoScrollForDrag(p.x);
                const float x = p.x - frame.left + RoundedScroll().x - laneLeft - kEdgeZone;
                final = std::clamp(rowStart + PixelsToTicks(static_cast<int32_t>(x)), rowStart, rowEnd);
                SetTimelinePosition(final, true, false);
                Invalidate();
            };
            if (auto* base = dynamic_cast<UIWindowBase*>(window))
                base->TrackMouseContinuous(step);
            else
                window->TrackMouse([&](PPoint p) { step(p, true); }, false);
            // The steps only move the displayed position; the seek is posted once, here. Since
            // final starts at t0, a press without movement seeks to the pressed tick.
            SetTimelinePosition(final, false, false);
            seek(final);
            follow_cursor = 1;
            return;
        }
        // Away from the cursor, a press that turns into a drag returns before any seek; only a
        // click released in place moves the cursor, to the snapped tick.
        if (window != nullptr && window->WaitForDragOrRelease())
        {
            DragAndResizeSegmentHorizontally(segment);
            return;
        }
        SetTimelinePosition(ts, false, true);
        if (window != nullptr) Invalidate();
        // In a host, relative sync starts from the clicked cursor next, even where the cursor already was.
        if (editor != nullptr) editor->ForgetHostSyncStart();
        seek(ts);
        return;
    }

    // The loop range, in the upper half.
    last_press_handler = "loop range";
    TimelinePort* port = editor != nullptr ? &editor->GetTimelinePort() : nullptr;
    // S, E and A are working copies of the range and its flag. Without an editor they read as no
    // range.
    int32_t S = port != nullptr ? port->SelectionStart() : 0;
    int32_t E = port != nullptr ? port->SelectionEnd() : -1;
    bool A = port != nullptr && port->HasSelectionFlag();
    const int32_t t = PixelsToTicks(static_cast<int32_t>(s));
    range_mode mode = range_mode::undecided;
    bool cursorChanged = false;
    int32_t pressS = S;
    int32_t pressE = E;
    const bool shift = (modifiers & kShiftKey) != 0;
    const int32_t songLength = song->GetRootFragment() != nullptr ? song->GetRootFragment()->length : 0;
    // Captures by reference, so it writes the values as they stand when it is called, after A has
    // been worked out again at the end.
    auto commit = [&]()
    {
        if (port == nullptr) return;
        if (A)
            port->SetSelection(S, E);
        else
            port->ClearSelection();
    };
    if (S < E && A)
    {
        // A double click within the range, ends included, zooms to it; one outside zooms to the
        // whole song.
        if (clicks >= 2)
        {
            if (t0 < S || t0 > E)
                ZoomTimelineToRange(true, 0, songLength);
            else
                ZoomTimelineToRange(true, S, E);
            return;
        }
        // With S 1000, E 2000 and t 50, ticks 951 to 1049 grab the start and 1951 to 2049 the end;
        // 1050 to 1950 count as inside. The start is tested first, so it wins when the range is
        // too short to tell them apart.
        if (S - t < t0 && t0 < S + t)
        {
            S = ts;
            A = true;
            mode = range_mode::start;
            cursorChanged = true;
        }
        else if (E - t < t0 && t0 < E + t)
        {
            E = ts;
            A = true;
            mode = range_mode::end;
            cursorChanged = true;
        }
        else if (t0 < S + t || t0 > E - t)
        {
            if (!shift)
            {
                // An empty range with the mode undecided: a drag opens it either way, while a
                // plain click leaves it empty and so removes the old range on release.
                S = E = ts;
                A = true;
            }
            else
            {
                // Shift stretches the range to the press: 1000 to 2000 with ts 2500 becomes 1000
                // to 2500. It is applied at once, without waiting for a drag step.
                if (ts < S)
                {
                    S = ts;
                    mode = range_mode::start;
                }
                else
                {
                    E = ts;
                    mode = range_mode::end;
                }
                cursorChanged = true;
                ApplyLoopRange(S, E);
            }
        }
        else if (shift)
        {
            A = false;
            S = E = 0;
            // The lanes read the range as the layout configures them: it is cleared first.
            if (port != nullptr) port->ClearSelection();
            UpdateLayout(true);
            if (editor != nullptr)
                if (RTSongRenderer* renderer = editor->GetMainRenderer()) renderer->SetRange(0, -1);
            // Sent here because this branch returns before the common ending.
            BroadcastChange("TimelineRangeChanged", nullptr);
            return;
        }
        else
        {
            // A move adds its offset to these, not to the previous step's result, so the steps do
            // not add up.
            pressS = S;
            pressE = E;
            mode = range_mode::move;
            cursorChanged = true;
            if (window != nullptr) UICursor::SetTo(CURSOR_GRAB, window);
        }
    }
    else if (!(A && S != E))
    {
        if (clicks >= 2)
        {
            ZoomTimelineToRange(true, 0, songLength);
            return;
        }
        S = E = ts;
        A = true;
    }
    if (cursorChanged && mode != range_mode::move && window != nullptr)
        UICursor::SetTo(CURSOR_SIZE_WE, window);

    if (window != nullptr)
    {
        range_drag = 1;
        UpdateLayout(true);
        // Matches no real position, so the first callback is handled. Comparing content x means
        // that scrolling under a still pointer also counts as movement.
        int32_t lastX = INT32_MIN;
        window->TrackMouse(
            [&](PPoint p)
            {
                const int32_t contentX = static_cast<int32_t>(p.x + RoundedScroll().x - frame.left);
                if (contentX == lastX) return;
                const int32_t tick = std::clamp(
                    rowStart +
                        SnapToGrid(PixelsToTicks(
                            static_cast<int32_t>(static_cast<float>(contentX) - laneLeft) - kEdgeZone)),
                    rowStart, rowEnd);
                if (mode == range_mode::undecided)
                {
                    if (ts < tick) mode = range_mode::end;
                    if (tick < ts) mode = range_mode::start;
                    if (mode != range_mode::undecided) A = true;
                }
                else if (mode == range_mode::end && tick < S)
                {
                    // The dragged end crossed the other one, so they trade roles: 1000 to 2000
                    // with the end pulled to 800 first sets E to 1000, then the switch sets S to
                    // 800.
                    E = S;
                    mode = range_mode::start;
                }
                else if (mode == range_mode::start && E < tick)
                {
                    S = E;
                    mode = range_mode::end;
                }
                switch (mode)
                {
                case range_mode::end:
                    E = tick;
                    A = true;
                    ApplyLoopRange(S, E);
                    break;
                case range_mode::start:
                    S = tick;
                    ApplyLoopRange(S, E);
                    break;
                case range_mode::move:
                    // The length is kept: 1000 to 2000 pressed at 1200 and dragged to 1500 becomes
                    // 1300 to 2300.
                    S = pressS + (tick - ts);
                    E = pressE + (tick - ts);
                    ApplyLoopRange(S, E);
                    break;
                case range_mode::undecided:
                    break;
                }
                range_drag = 1;
                UpdateLayout(true);
                Invalidate();
                lastX = contentX;
            },
            false);
        // Reset before the layout runs again, so that the last layout no longer sees a drag.
        range_drag = 0;
        UpdateLayout(true);
        if (cursorChanged) UICursor::SetTo(CURSOR_ARROW, window);
    }
    // Only the pointer's tick is clamped, so a move can push S below zero: 100 to 500 pressed at
    // 300 and dragged to 0 gives -200 to 200, stored as 0 to 200.
    if (S < 0) S = 0;
    if (E < 0) E = 0;
    A = S < E;
    if (A)
        ApplyLoopRange(S, E);
    else
    {
        if (editor != nullptr)
            if (RTSongRenderer* renderer = editor->GetMainRenderer()) renderer->SetRange(0, -1);
    }
    commit();
    // Comes after commit, so that a listener reading the port finds the final range.
    BroadcastChange("TimelineRangeChanged", nullptr);
}
