// The voicing track under the master track: its lane element set up for the shown segment and refilled from
// the chord slots, its presses, and its header's keyboard strip.
#include "editor/TESKEditor.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keeps a single chord lane element for the voicing band, made on first use and filled with copies
// of the chord slots' times. Setup gives it the band's range, zoom and height and then places it;
// presses and hovering place it again first, because their hit tests use its frame. A press on the
// lane splits or glues, drags a chord boundary or goes on to the lane itself, and edits that
// change slots are followed by a refill. The header strip scrolls and zooms the same element, and
// an explanation bubble is queued once.
constexpr uint64_t kVoicingLaneFlags =
    ChordVoicingEditorElement::kLeftMargin | ChordVoicingEditorElement::kGrid |
    ChordVoicingEditorElement::kShadeBlackKeys | ChordVoicingEditorElement::kShadeScale |
    ChordVoicingEditorElement::kCentreRows;
} // namespace

// The lane belongs to voicing_lane; the band and the caller only borrow it. Without refill the
// entries stay as they are while range, zoom, size and position are still brought up to date, but
// a lane just made is filled in any case.
ChordVoicingEditorElement* VoicingTrackLane::SetUpVoicingLane(segmentinfo& band, bool refill)
{
    bool made = false;
    if (!voicing_lane)
    {
        voicing_lane = std::make_unique<ChordVoicingEditorElement>(kVoicingLaneFlags);
        made = true;
    }
    ChordVoicingEditorElement* lane = voicing_lane.get();
    band.voicing_editor = lane;
    lane->SetOwnerView(&fView);
    // With no editor the lane falls back to shading choice 0, note names not all shown and a row
    // height of at most 32.
    const EditorPreferences* preferences = fView.editor != nullptr ? &fView.editor->Preferences() : nullptr;
    lane->ApplyNoteShadingChoice(preferences != nullptr ? preferences->voicing_track_note_shading : 0);
    lane->SetShowAllNoteNames(preferences != nullptr && preferences->voicing_track_show_all_note_names != 0);
    lane->SetTimeRange(band.start, band.start + band.length);
    lane->SetZoom(fView.pixels_per_beat);
    // One pixel less than the band, matching PlaceVoicingLane, which starts the lane a pixel below
    // the band's top. The floor of 1 keeps a very flat band from giving a zero or negative height.
    lane->SetFixedHeight(static_cast<float>(std::max(band.height - 1, 1)));
    lane->SetMinimumRows(12);
    lane->SetMaximumRowHeight(fView.editor != nullptr ? fView.editor->Options().noteHeight : 32);
    lane->SetRowMargin(4);
    lane->SetGridResolution(-1);
    if (refill || made)
    {
        // Entries are only ever added below, so without clearing them a refill would show each
        // slot twice.
        lane->ClearEntries();
        bool first = true;
        ForEachChordSlot(fView.ActiveViewFragment(),
                         [&](SongFragment* slot)
                         {
                             const Scale* scale = slot->GetScale();
                             lane->AddScaleEntry(slot->start, slot->length, scale);
                             // The entry keeps the slot next to its times, which is how
                             // VoicingBoundaryAt gets from a line on screen back to the fragment
                             // to resize.
                             lane->AddChordEntry(slot->start, slot->length, slot->GetChord(), scale, slot);
                             // Only the first slot can set the naming scale. If it has none, a
                             // later slot's scale is not taken in its place, since first is
                             // cleared either way.
                             if (first && scale != nullptr) lane->SetNamingScale(*scale);
                             first = false;
                         });
    }
    // Comes after the refill because the range has to take in the entries just added.
    lane->UpdatePitchRange();
    PlaceVoicingLane(band);
    return lane;
}

// Does nothing until the lane exists. It changes the frame only, so it is cheap enough for each
// press and hover.
void VoicingTrackLane::PlaceVoicingLane(const segmentinfo& band)
{
    if (!voicing_lane) return;
    // The band is pinned: it scrolls sideways only.
    const PRect frame = fView.GetFrame();
    const ui_data_position* position = fView.DataPosition();
    // Rounds to whole pixels with an exact half going down: 10.5 gives 10 and 10.6 gives 11. The
    // press handler must use the same rounding, or a click would land beside what is drawn.
    const float scrollX = position != nullptr ? std::floor(position->scroll.x + 0.499f) : 0;
    const float left = frame.left - scrollX + static_cast<float>(band.x);
    const float top = frame.top + static_cast<float>(band.y) + 1;
    voicing_lane->SetFrame(PRect{left, top, left + static_cast<float>(band.width + 6),
                                 top + static_cast<float>(std::max(band.height - 1, 1))});
}

// The handler name and the focus area are set even when there is no band. After that Alt with the
// left button comes first, then a boundary under the pointer, and only what is left reaches the
// lane.
void VoicingTrackLane::HandleVoicingLanePress(segmentinfo* band, PPoint point, int buttons, int clicks,
                                              int modifiers)
{
    fView.last_press_handler = "voicing lane";
    fView.SetFocusArea(FourCC("mast"));
    if (band == nullptr) return;
    if (buttons == SongView::kLeftButton && (modifiers & SongView::kAltKey) != 0)
    {
        // Alt splits and glues the chord sections as on the master track.
        const PRect frame = fView.GetFrame();
        const ui_data_position* position = fView.DataPosition();
        const float scrollX = position != nullptr ? std::floor(position->scroll.x + 0.499f) : 0;
        // From window to content coordinates: a point at 350 in a view starting at 200 and
        // scrolled by 400 lies at 550.
        const auto contentX = static_cast<int32_t>(point.x - frame.left + scrollX);
        // A click just outside the band's time range counts as its nearest end.
        const int32_t tick =
            std::clamp(fView.TickAtLaneX(*band, contentX), band->start, band->start + band->length);
        int split = 0;
        fView.SplitOrGlueChordSection(tick, &split);
        return;
    }
    ChordVoicingEditorElement* lane = voicing_lane.get();
    // The one lane serves the band it was last set up for; a press on another band is ignored.
    if (lane == nullptr || band->voicing_editor != lane) return;
    // The view may have scrolled since the last placement, and both the boundary test and
    // MouseDown go by the lane's frame.
    PlaceVoicingLane(*band);
    int32_t boundary = -1;
    // Other buttons skip the boundary test, so they reach the lane even right on a boundary.
    if (SongFragment* slot = buttons == SongView::kLeftButton ? VoicingBoundaryAt(point, &boundary) : nullptr)
    {
        // A boundary drag moves the end of the slot and the start of the next, as on the master track.
        fView.ResizeFragment(slot, lane);
        // The line marked the boundary where it was; the next hover shows it again where it is.
        lane->SetBoundaryLine(-1);
        // The entries hold the start and length from before the drag, so they must be read again
        // from the slots.
        SetUpVoicingLane(*band, true);
        if (fView.Window() != nullptr) fView.Invalidate();
        return;
    }
    lane->MouseDown(point, buttons, clicks, modifiers);
    // The flag tells that the press left something to redraw. It is cleared here because this
    // handler does the refill and the repaint itself; a refusal changes no entries and gets the
    // repaint alone.
    if (lane->needsRedraw)
    {
        lane->needsRedraw = false;
        // The lane shows the slot's new voicing at once; the view's refill after the broadcast does the rest.
        SetUpVoicingLane(*band, true);
        if (fView.Window() != nullptr) fView.Invalidate();
    }
    else if (fView.Window() != nullptr && !lane->lastRefusal.IsEmpty())
        fView.Invalidate();
}

// Returns the slot to the left of the boundary, or null. The tick is written only on a hit, so a
// caller that starts with -1 still has -1 after a miss.
SongFragment* VoicingTrackLane::VoicingBoundaryAt(PPoint point, int32_t* tick) const
{
    const ChordVoicingEditorElement* lane = voicing_lane.get();
    if (lane == nullptr) return nullptr;
    const PRect frame = lane->GetFrame();
    if (point.y < frame.top || point.y >= frame.bottom) return nullptr;
    const auto& entries = lane->ChordEntries();
    // The last slot's end is the segment's end, no boundary to drag.
    for (size_t i = 0; i + 1 < entries.size(); ++i)
    {
        const int32_t end = entries[i]->start + entries[i]->length;
        // Ends on or beyond the lane's own edges are passed over, so only boundaries strictly
        // inside the shown range can be dragged.
        if (end <= lane->StartTick() || end >= lane->EndTick()) continue;
        // Three pixels count on either side: a boundary at 300 is hit from 297 to 303. Where two
        // lie that close, the earlier entry wins.
        if (std::fabs(lane->TickToX(end) - point.x) > 3) continue;
        if (tick != nullptr) *tick = end;
        return entries[i]->slot;
    }
    return nullptr;
}

// The tick stays -1 when the pointer leaves, the track is hidden or the pointer is left of the
// lane area, and that same value takes the line away.
void VoicingTrackLane::HoverVoicingBoundary(PPoint point, UITransitMode mode)
{
    ChordVoicingEditorElement* lane = voicing_lane.get();
    if (lane == nullptr) return;
    int32_t tick = -1;
    const float laneLeft =
        fView.GetFrame().left + static_cast<float>(fView.header_width) + fView.idea_column_width;
    if (mode != UI_TRANSIT_EXITED && fView.show_voicing_track != 0 && point.x >= laneLeft)
        for (const segmentinfo& band : fView.segments)
            if (band.kind == segment_kind::SEG_VOICING_TRACK && band.voicing_editor == lane)
            {
                PlaceVoicingLane(band);
                VoicingBoundaryAt(point, &tick);
            }
    // Repaints only when the marked boundary changes, not for each mouse move.
    if (tick != lane->BoundaryLine())
    {
        lane->SetBoundaryLine(tick);
        if (fView.Window() != nullptr) fView.Invalidate();
    }
}

// A second click resets the rows' view; a single one may start a drag. The point goes unused
// because the drag starts from the press that fRowSizing hands over.
void VoicingTrackLane::HandleVoicingKeyboardPress(PPoint /*point*/, int clicks)
{
    fView.last_press_handler = "voicing keyboard";
    ChordVoicingEditorElement* lane = voicing_lane.get();
    if (lane == nullptr) return;
    if (clicks > 1)
    {
        lane->ResetVerticalView();
        if (fView.Window() != nullptr) fView.Invalidate();
        return;
    }
    PPoint press{0, 0};
    // The window is tested first, so without one the press is not asked for at all.
    if (fView.Window() == nullptr || !fView.fRowSizing.TakeLayoutDragPress(&press)) return;
    // The callback holds the plain lane pointer, so voicing_lane must not be replaced while the
    // drag runs.
    fView.TrackKeyboardStripDrag(press,
                                 [lane](float step, bool zoom)
                                 {
                                     // Zooming uses only the step's direction. Scrolling negates
                                     // the step and drops the fraction, so 5.7 scrolls by -5.
                                     if (zoom)
                                         lane->ZoomRows(step > 0 ? -1 : 1);
                                     else
                                         // The rows follow the pointer: dragged down, higher notes come into
                                         // view.
                                         lane->ScrollByPixels(static_cast<int>(-step));
                                 });
}

PString VoicingTrackLane::VoicingTrackExplanationText()
{
    PString text("[*1.2]['info'] [b]Chord voicing editor track[/b][/*]\n\n");
    text += "Highlight chord notes to voice. Move chord boundaries,\npreview, split and glue chords with a "
            "single "
            "click.\n\n";
    text += "[b]Preview Chord[/b]:                        [d1]Click on background\n[t1]Set preview options: "
            "click "
            "on ['volu']\n";
    text += "[b]Split/Glue Chords[/b]:[t1]Alt-click on background\n";
    text += "[b]Add/Remove Chord Note[/b]:[t1]Ctrl-click on background or note\n";
    return text;
}

// May be called for each band laid out: the preference lets only the first call with an editor and
// a window through.
void VoicingTrackLane::StartVoicingTrackExplanation(int32_t bandY)
{
    if (fView.editor == nullptr || fView.editor->Preferences().voicing_track_explanation_displayed != 0)
        return;
    // Without a window nobody would see it: it waits for the first band a window shows.
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (window == nullptr) return;
    // Set when the bubble is queued, not when it opens, so further calls within the same event do
    // not queue a second one.
    fView.editor->Preferences().voicing_track_explanation_displayed = 1;
    fView.AfterThisEvent(window, [this, bandY] { ShowVoicingTrackExplanation(bandY); });
}

// Runs after the event that asked for it, so the window is looked up afresh and may be gone by
// then.
void VoicingTrackLane::ShowVoicingTrackExplanation(int32_t y)
{
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (window == nullptr) return;
    const PRect frame = fView.GetFrame();
    // The anchor is the left edge of the lane area at half the track's height. With a view at 0, a
    // header of 200 and an idea column of 40, x is 240; a band at 60 with a height of 81 gives y
    // 100.
    voicing_explanation_anchor = PPoint(
        static_cast<float>(fView.header_width) + frame.left + fView.idea_column_width,
        static_cast<float>(y) + frame.top + std::floor(0.5f * static_cast<float>(fView.VoicingHeight())));
    voicing_explanation_layer =
        window->OpenBubbleLayer(voicing_explanation_anchor, 0, VoicingTrackExplanationText(), nullptr, 0);
}
