// The wheel over the song view, by the row under the pointer: the time axis zooms over the timeline and the
// master track with Ctrl, a lane's rows and the voicing lane's rows scroll with momentum or zoom as
// "enable_mouse_wheel_over_tracks" allows, a controller lane's curve editor takes it, and everywhere else the
// window scrolls (sideways with Shift).
#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "editor/songview/SongView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
// The wheel's time-axis zoom: ten per cent a step from 12 pixels a quarter on, a pixel a step below, never
// below 4.
constexpr float kWheelZoomStepFrom = 12.0f;
constexpr float kWheelZoomIn = 1.1f;
constexpr float kWheelZoomOut = 0.9090909f;
constexpr float kWheelZoomSmallest = 4.0f;
// The lane's first pixel lies this far into its row.
constexpr float kWheelLaneInset = 6.0f;
// Only the impulse's sign counts.
constexpr float kWheelImpulse = 4.0f;
// A keyboard strip narrower than this takes no wheel.
constexpr float kWheelStripSmallest = 8.0f;
} // namespace

float SongView::WheelDirection(float delta) const
{
    const bool inverted =
        editor != nullptr && editor->Preferences().invert_piano_roll_scrolling_direction != 0;
    return inverted ? -delta : delta;
}

void SongView::LaneRowsMovedByWheel(PhraseEditorElement2* lane)
{
    lane->ComputeNoteRange();
    if (Window() != nullptr) Invalidate();
    // The composition inspector tells once how to get the automatic layout back.
    if (editor != nullptr && editor->GetBusContext() != nullptr)
        if (Context* composition = editor->GetBusContext()->FindChild("Composition"))
            composition->SendMessage(FourCC("msgP"), false, 0);
}

void SongView::RouteWheel(PPoint point, float delta, int modifiers)
{
    if (editing_mode == 5 || song == nullptr) return;
    // The lanes' rows and the momentum's lane are the frame timer's to read as well.
    bool taken = false;
    if (!TakeWindowLock(&taken)) return;
    struct release_at_end
    {
        const SongView* view;
        bool taken;
        ~release_at_end() { view->ReleaseWindowLock(taken); }
    } release{this, taken};
    const auto mask = static_cast<uint32_t>(modifiers);
    const bool shift = (mask & key_modifier::kShift) != 0;
    const bool ctrl = (mask & key_modifier::kControl) != 0;
    const bool ctrlOrAlt = (mask & (key_modifier::kControl | key_modifier::kAlt)) != 0;
    // The scroll group around the view scrolls sideways for Shift, else up and down.
    const auto vertical = [&]
    { UIElement::MouseWheel(point, delta, static_cast<int>(mask & ~key_modifier::kShift)); };
    const auto sideways = [&]
    { UIElement::MouseWheel(point, delta, static_cast<int>(mask | key_modifier::kShift)); };
    const int32_t setting = editor != nullptr ? editor->Preferences().enable_mouse_wheel_over_tracks : 1;
    const float direction = WheelDirection(delta);
    const bool daw = song->dawView != 0;
    // The lane's rows scroll (with Ctrl zoom) and the composition inspector tells once how to get the
    // automatic layout back.
    const auto laneRows = [&](PhraseEditorElement2* lane, bool zoom)
    {
        if (zoom)
            lane->ZoomRows(direction >= 0 ? 1 : -1);
        else
            fWheelMomentum.StartScrollingAnimation(lane, direction < 0 ? kWheelImpulse : -kWheelImpulse);
        LaneRowsMovedByWheel(lane);
    };
    const auto voicingRows = [&](ChordVoicingEditorElement* lane, bool zoom)
    {
        if (zoom)
            lane->ZoomRows(direction >= 0 ? 1 : -1);
        else
            fWheelMomentum.StartScrollingAnimation(lane, direction < 0 ? kWheelImpulse : -kWheelImpulse);
        VoicingRowsMovedByWheel();
    };

    if (point.x < GetFrame().left + static_cast<float>(header_width))
    {
        // The keyboard strip at the right end of a lane's header scrolls or zooms its lane.
        if (segmentinfo* strip = WheelKeyboardStripAt(point))
        {
            laneRows(strip->piano_roll, ctrlOrAlt);
            return;
        }
        if (ChordVoicingEditorElement* keys = WheelVoicingStripAt(point))
        {
            voicingRows(keys, ctrlOrAlt);
            return;
        }
        if (WheelHeaderSlider(point, delta)) return;
        if (shift)
            sideways();
        else
            vertical();
        return;
    }
    segmentinfo* row = WheelRowAt(point);
    if (row == nullptr)
    {
        vertical();
        return;
    }
    switch (row->kind)
    {
    case segment_kind::SEG_TIMELINE:
    case segment_kind::SEG_MASTER_TRACK:
        if (ctrl)
            ZoomTimeAxisByWheel(point, *row, delta);
        else
            sideways();
        return;
    case segment_kind::SEG_TRACK:
    case segment_kind::SEG_COMPOSITE_TRACK:
        if (row->piano_roll == nullptr || setting == 0) return;
        if (setting == 1 && !ctrlOrAlt)
        {
            if (shift)
                sideways();
            else
                vertical();
            return;
        }
        if (shift || daw)
        {
            sideways();
            return;
        }
        laneRows(row->piano_roll, ctrl);
        return;
    case segment_kind::SEG_CONTROLLER_LANE:
    case segment_kind::SEG_ENVELOPE_LANE:
        if (row->cc_editor == nullptr || setting == 0) return;
        if (setting == 1 && !ctrlOrAlt)
        {
            if (shift)
                sideways();
            else
                vertical();
            return;
        }
        row->cc_editor->MouseWheel(point, delta, modifiers);
        return;
    case segment_kind::SEG_VOICING_TRACK:
    {
        auto* lane = dynamic_cast<ChordVoicingEditorElement*>(row->voicing_editor);
        if (lane == nullptr || setting == 0) return;
        if (shift || (setting == 1 && !ctrlOrAlt))
        {
            if (shift)
                sideways();
            else
                vertical();
            return;
        }
        voicingRows(lane, ctrlOrAlt);
        return;
    }
    default:
        return;
    }
}

segmentinfo* SongView::WheelRowAt(PPoint point)
{
    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    const auto vx = static_cast<int>(point.x + scroll.x - frame.left);
    const auto vy = static_cast<int>(point.y - frame.top);
    const auto cy = static_cast<int>(point.y + scroll.y - frame.top);
    // The rows that do not scroll up and down are found where they stand, the others where they scrolled to.
    segmentinfo* row = FindSegmentAt(vx, vy);
    if (row != nullptr &&
        (row->kind == segment_kind::SEG_TIMELINE || row->kind == segment_kind::SEG_MASTER_TRACK ||
         row->kind == segment_kind::SEG_STRUCTURE_STRIP || row->kind == segment_kind::SEG_VOICING_TRACK))
        return row;
    return FindSegmentAt(vx, cy);
}

segmentinfo* SongView::WheelKeyboardStripAt(PPoint point)
{
    if (song == nullptr || song->dawView != 0) return nullptr;
    segmentinfo* row = DropHeaderRow(point);
    const float localX = point.x - GetFrame().left;
    if (row == nullptr || row->piano_roll == nullptr || row->track == nullptr ||
        (row->kind != segment_kind::SEG_TRACK && row->kind != segment_kind::SEG_COMPOSITE_TRACK) ||
        row->track->showKeyboard == 0 || row->piano_roll->keyboardWidth <= kWheelStripSmallest ||
        localX <= static_cast<float>(row->x) - row->piano_roll->keyboardWidth)
        return nullptr;
    return row;
}

bool SongView::WheelHeaderSlider(PPoint point, float delta)
{
    if (editor == nullptr || editor->Preferences().enable_mouse_wheel_on_track_sliders == 0) return false;
    segmentinfo* row = DropHeaderRow(point);
    if (row == nullptr || row->controls == nullptr ||
        (row->kind != segment_kind::SEG_TRACK && row->kind != segment_kind::SEG_COMPOSITE_TRACK))
        return false;
    // The header's controls lie in the view's content: the header column does not scroll sideways.
    const PRect frame = GetFrame();
    const PPoint local{point.x - frame.left, point.y + RoundedScroll().y - frame.top};
    // The first control under the pointer decides: any other than a slider keeps the wheel from them.
    mini_element_info* control = HeaderControlAt(row->controls.get(), local);
    if (control == nullptr || control->id != FourCC("slid") || !control->slider) return false;
    control->slider->MouseWheel(ControlRect(*control), Window(), point, delta);
    if (Window() != nullptr) Invalidate();
    return true;
}

void SongView::Trackpad(PPoint point, float dx, float dy, int modifiers)
{
    if (editing_mode == 5 || song == nullptr) return;
    bool taken = false;
    if (!TakeWindowLock(&taken)) return;
    struct release_at_end
    {
        const SongView* view;
        bool taken;
        ~release_at_end() { view->ReleaseWindowLock(taken); }
    } release{this, taken};
    const auto mask = static_cast<uint32_t>(modifiers);
    const bool shift = (mask & key_modifier::kShift) != 0;
    const bool ctrl = (mask & key_modifier::kControl) != 0;
    const bool ctrlOrAlt = (mask & (key_modifier::kControl | key_modifier::kAlt)) != 0;
    // The scroll bars around the view: both, or one of them.
    const auto bothBars = [&] { UIElement::Trackpad(point, dx, dy, modifiers); };
    const auto sideways = [&] { UIElement::Trackpad(point, dx, 0, modifiers); };
    const auto upAndDown = [&] { UIElement::Trackpad(point, 0, dy, modifiers); };
    const int32_t setting = editor != nullptr ? editor->Preferences().enable_mouse_wheel_over_tracks : 1;
    const float direction = WheelDirection(dy);
    // The lane's rows move with the fingers at once (with Ctrl or Alt they zoom a step).
    const auto laneRows = [&](PhraseEditorElement2* lane, bool zoom)
    {
        if (zoom)
        {
            if (direction == 0) return;
            lane->ZoomRows(direction >= 0 ? 1 : -1);
        }
        else
            lane->ScrollRows(static_cast<int>(std::lround(direction)));
        LaneRowsMovedByWheel(lane);
    };
    const auto voicingRows = [&](ChordVoicingEditorElement* lane, bool zoom)
    {
        if (zoom)
        {
            if (direction == 0) return;
            lane->ZoomRows(direction >= 0 ? 1 : -1);
        }
        else
            lane->ScrollByPixels(static_cast<int>(std::lround(direction)));
        VoicingRowsMovedByWheel();
    };
    if (point.x < GetFrame().left + static_cast<float>(header_width))
    {
        if (segmentinfo* strip = WheelKeyboardStripAt(point))
            laneRows(strip->piano_roll, ctrlOrAlt);
        else if (ChordVoicingEditorElement* keys = WheelVoicingStripAt(point))
            voicingRows(keys, ctrlOrAlt);
        else if (!WheelHeaderSlider(point, dx + dy))
            upAndDown();
        return;
    }
    segmentinfo* row = WheelRowAt(point);
    if (row == nullptr)
    {
        bothBars();
        return;
    }
    switch (row->kind)
    {
    case segment_kind::SEG_TIMELINE:
    case segment_kind::SEG_MASTER_TRACK:
        if (ctrl)
        {
            // The fingers sideways zoom: a quarter pixel a quarter note for each step.
            ZoomTimeAxisTo(point, *row, pixels_per_beat + dx * 0.25f);
        }
        else
            sideways();
        return;
    case segment_kind::SEG_TRACK:
    case segment_kind::SEG_COMPOSITE_TRACK:
        if (row->piano_roll == nullptr || setting == 0) return;
        if (setting == 1 && !ctrlOrAlt)
            bothBars();
        else if (shift || song->dawView != 0)
            sideways();
        else
            laneRows(row->piano_roll, ctrl);
        return;
    case segment_kind::SEG_CONTROLLER_LANE:
    case segment_kind::SEG_ENVELOPE_LANE:
        if (row->cc_editor == nullptr || setting == 0) return;
        if (setting == 1 && !ctrlOrAlt)
            bothBars();
        else
            row->cc_editor->MouseWheel(point, dy, modifiers);
        return;
    case segment_kind::SEG_VOICING_TRACK:
    {
        auto* lane = dynamic_cast<ChordVoicingEditorElement*>(row->voicing_editor);
        if (lane == nullptr || setting == 0) return;
        if (setting == 1 && !ctrlOrAlt)
            bothBars();
        else if (shift)
            sideways();
        else
            voicingRows(lane, ctrlOrAlt);
        return;
    }
    default:
        return;
    }
}

void SongView::ZoomTimeAxisByWheel(PPoint point, const segmentinfo& row, float delta)
{
    const float before = pixels_per_beat;
    ZoomTimeAxisTo(point, row,
                   before >= kWheelZoomStepFrom ? before * (delta >= 0 ? kWheelZoomIn : kWheelZoomOut)
                                                : before + (delta >= 0 ? 1.0f : -1.0f));
}

void SongView::ZoomTimeAxisTo(PPoint point, const segmentinfo& row, float zoom)
{
    const float before = pixels_per_beat;
    const float after = std::max(zoom, kWheelZoomSmallest);
    if (after == before || !(before > 0)) return;
    // The tick under the pointer stays under it.
    const PRect frame = GetFrame();
    const PPoint scroll = RoundedScroll();
    const double offset = std::trunc(static_cast<double>(point.x) + scroll.x - frame.left - kWheelLaneInset -
                                     static_cast<double>(row.x));
    const double tick = std::trunc(std::trunc(offset * 256.0) / before);
    const double scrollX =
        std::max(std::floor(tick * after / 256.0 + 0.5) - (offset - static_cast<double>(scroll.x)), 0.0);
    last_press_handler = "wheel zoom";
    fRowSizing.ChangeZoomKeepingScroll(std::max(after, 1.0f), static_cast<float>(scrollX));
    if (Window() != nullptr) Invalidate();
}

void WheelMomentum::StartScrollingAnimation(PhraseEditorElement2* lane, float direction)
{
    if (lane == nullptr) return;
    if (lane != lane_wheel_target)
    {
        // The momentum of another lane stops there.
        lane_wheel.velocity.store(0);
        lane_wheel.remainder.store(0);
    }
    lane_wheel_target = lane;
    UIElementWindow* window = fView.Window();
    lane_wheel.OnWheel(direction, window,
                       [this, alive = fView.fAlive](uint64_t)
                       {
                           if (!*alive) return false;
                           return ScrollAnimationStep();
                       });
}

bool WheelMomentum::ScrollAnimationStep()
{
    bool taken = false;
    // A frame whose lock is refused waits for the next.
    if (!fView.TakeWindowLock(&taken)) return true;
    PhraseEditorElement2* lane = lane_wheel_target;
    const bool shown = lane != nullptr && fView.piano_rolls.HasItem(lane);
    bool going = shown && lane_wheel.Step();
    if (going)
    {
        const float amount = lane_wheel.remainder.load() + lane_wheel.velocity.load();
        const float step = std::floor(amount + 0.5f);
        lane_wheel.remainder.store(amount - step);
        const int16_t low = lane->fixedLowPitch;
        const int32_t offset = lane->verticalOffset;
        const int16_t bottom = lane->bottomVisiblePitch;
        lane->ScrollRows(static_cast<int>(step));
        lane->ComputeNoteRange();
        if (fView.Window() != nullptr) fView.Invalidate();
        // At an end the rows stop moving, and so does the momentum.
        if (step != 0 && lane->fixedLowPitch == low && lane->verticalOffset == offset &&
            lane->bottomVisiblePitch == bottom)
            going = false;
    }
    if (!going)
    {
        lane_wheel.Clear();
        lane_wheel_target = nullptr;
    }
    fView.ReleaseWindowLock(taken);
    return going;
}

ChordVoicingEditorElement* SongView::WheelVoicingStripAt(PPoint point)
{
    if (song == nullptr || song->dawView != 0 || !fVoicingLane.voicing_lane ||
        fVoicingLane.voicing_keyboard_width <= kWheelStripSmallest)
        return nullptr;
    const PRect frame = GetFrame();
    const float vy = point.y - frame.top;
    const float localX = point.x - frame.left;
    for (const segmentinfo& band : segments)
        if (band.kind == segment_kind::SEG_VOICING_TRACK &&
            band.voicing_editor == fVoicingLane.voicing_lane.get() && vy >= static_cast<float>(band.y) &&
            vy < static_cast<float>(band.y + band.height) &&
            localX > static_cast<float>(band.x) - fVoicingLane.voicing_keyboard_width - 1)
            return fVoicingLane.voicing_lane.get();
    return nullptr;
}

void SongView::VoicingRowsMovedByWheel()
{
    if (Window() != nullptr) Invalidate();
    if (editor != nullptr && editor->GetBusContext() != nullptr)
        if (Context* composition = editor->GetBusContext()->FindChild("Composition"))
            composition->SendMessage(FourCC("msgP"), false, 0);
}

void WheelMomentum::StartScrollingAnimation(ChordVoicingEditorElement* lane, float direction)
{
    if (lane == nullptr) return;
    voicing_wheel_target = lane;
    voicing_wheel.OnWheel(direction, fView.Window(),
                          [this, alive = fView.fAlive](uint64_t)
                          {
                              if (!*alive) return false;
                              return VoicingScrollAnimationStep();
                          });
}

bool WheelMomentum::VoicingScrollAnimationStep()
{
    bool taken = false;
    if (!fView.TakeWindowLock(&taken)) return true;
    ChordVoicingEditorElement* lane = voicing_wheel_target;
    // The lane goes when the voicing track is closed: its momentum with it.
    const bool shown =
        lane != nullptr && lane == fView.fVoicingLane.voicing_lane.get() && fView.show_voicing_track != 0;
    bool going = shown && voicing_wheel.Step();
    if (going)
    {
        const float amount = voicing_wheel.remainder.load() + voicing_wheel.velocity.load();
        const float step = std::floor(amount + 0.5f);
        voicing_wheel.remainder.store(amount - step);
        const int16_t scroll = lane->ManualScrollPitch();
        const float offset = lane->PixelOffset();
        lane->ScrollByPixels(static_cast<int>(step));
        if (fView.Window() != nullptr) fView.Invalidate();
        // At an end the rows stop moving, and so does the momentum.
        if (step != 0 && lane->ManualScrollPitch() == scroll && lane->PixelOffset() == offset) going = false;
    }
    if (!going)
    {
        voicing_wheel.Clear();
        voicing_wheel_target = nullptr;
    }
    fView.ReleaseWindowLock(taken);
    return going;
}
