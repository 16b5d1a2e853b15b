// Drags over the song view's lanes: the lanes are drawn by the view, not placed in the window, so the view
// hands them the drag's moves. A lane shows a dragged phrase or file where it would land; in the DAW view the
// further tracks of a dragged MIDI file show on the lanes below.
//
// The curve editors of the controller and envelope lanes are drawn by the view as well: it hands them the
// pointer's moves, so that they mark the point a press would take.
//
// The previews only show: the drop itself is placed by the view's drop handlers, which take the previews
// away first, so a drop is one phrase (or one file's phrases) and one undo step however it was hovered.
#include "editor/songview/SongView.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
constexpr uint32_t kLaneDragPhraseCode = FourCC("DRph");

// A file a lane previews: one its name calls MIDI or audio (the lane reads its content to be sure).
bool LaneDragFileNamePreviews(const char* path)
{
    static constexpr std::array<std::string_view, 10> kEndings = {".mid", ".smf",  ".midi", ".wav",  ".wave",
                                                                  ".aif", ".aiff", ".mp3",  ".flac", ".ogg"};
    const std::string_view name(path != nullptr ? path : "");
    for (const std::string_view ending : kEndings)
    {
        if (name.size() < ending.size()) continue;
        const std::string_view tail = name.substr(name.size() - ending.size());
        bool same = true;
        for (size_t i = 0; i < ending.size() && same; ++i)
        {
            char c = tail[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == ending[i];
        }
        if (same) return true;
    }
    return false;
}

// A lane that takes notes: not an audio track's and not a folder's.
bool LaneDragTakesNotes(const segmentinfo& band)
{
    return band.kind == segment_kind::SEG_TRACK && band.piano_roll != nullptr && band.track != nullptr &&
           band.track->type != Track::kTypeAudio && band.track->type != Track::kTypeFolder;
}
} // namespace

void SongView::MouseMoved(PPoint point, UITransitMode mode, PMessage* message)
{
    PhraseEditorElement2* lane = nullptr;
    bool previews = false;
    if (message != nullptr && mode != UI_TRANSIT_EXITED && song != nullptr)
    {
        const char* path = nullptr;
        previews = message->what == kLaneDragPhraseCode ||
                   (message->what == kDropCode && message->FindString("file", &path) == 0 &&
                    LaneDragFileNamePreviews(path));
    }
    const PRect frame = GetFrame();
    if (previews && point.x >= frame.left + static_cast<float>(header_width))
    {
        const PPoint scroll = RoundedScroll();
        const auto vx = static_cast<int>(point.x + scroll.x - frame.left);
        const auto cy = static_cast<int>(point.y + scroll.y - frame.top);
        segmentinfo* row = FindSegmentAt(vx, cy);
        if (row != nullptr && row->kind == segment_kind::SEG_TRACK && row->piano_roll != nullptr &&
            row->track != nullptr && row->track->type != Track::kTypeFolder)
            lane = row->piano_roll;
    }
    if (lane != drag_preview_lane) EndLaneDragPreviews();
    if (lane != nullptr)
    {
        drag_preview_lane = lane;
        lane->DragOver(point, message);
    }
    HoverLaneCurve(point, mode, message);
    UIElement::MouseMoved(point, mode, message);
}

void SongView::HoverLaneCurve(PPoint point, UITransitMode mode, PMessage* message)
{
    if (editing_mode == 5) return;
    segmentinfo* row = nullptr;
    const PRect frame = GetFrame();
    if (mode != UI_TRANSIT_EXITED && point.x >= frame.left + static_cast<float>(header_width))
    {
        const PPoint scroll = RoundedScroll();
        row = FindSegmentAt(static_cast<int>(point.x + scroll.x - frame.left),
                            static_cast<int>(point.y + scroll.y - frame.top));
        const bool curveLane = row != nullptr && (row->kind == segment_kind::SEG_CONTROLLER_LANE ||
                                                  row->kind == segment_kind::SEG_ENVELOPE_LANE);
        if (!curveLane || row->cc_editor == nullptr) row = nullptr;
    }
    UIElementWindow* window = Window();
    const bool locked = window != nullptr && window->TryLockWindow();
    // Leaving a curve lane takes its marks away (the exit goes to the curve editor).
    const bool wasCurveLane =
        hovered_segment != nullptr && (hovered_segment->kind == segment_kind::SEG_CONTROLLER_LANE ||
                                       hovered_segment->kind == segment_kind::SEG_ENVELOPE_LANE);
    bool repaint = false;
    if (row == nullptr)
        repaint = wasCurveLane && SetHoveredSegment(nullptr, point, message);
    else
    {
        const bool changed = SetHoveredSegment(row, point, message);
        auto* lane = dynamic_cast<UIMIDICCEditor*>(row->cc_editor);
        if (UICurveEditor* curves = lane != nullptr ? lane->curveEditor : nullptr)
        {
            const int32_t before = curves->hoveredIndex;
            const bool nearTop = curves->hoveredNearTop;
            curves->MouseMoved(point, changed ? UI_TRANSIT_ENTERED : UI_TRANSIT_INSIDE, message);
            repaint = changed || curves->hoveredIndex != before || curves->hoveredNearTop != nearTop;
        }
    }
    // The curve editors are painted with the view, which their own requests do not reach.
    if (repaint) InvalidateIfShown();
    if (locked) window->UnlockWindow();
}

void SongView::EndLaneDragPreviews()
{
    PhraseEditorElement2* lane = drag_preview_lane;
    drag_preview_lane = nullptr;
    // The lanes are rebuilt with the layout: one that has gone took its preview along.
    if (lane != nullptr && piano_rolls.HasItem(lane)) lane->DragOver(PPoint{0, 0}, nullptr);
    // A spread that outlived its lane (the lane rebuilt under the drag) is ended on every lane.
    for (PhraseEditorElement2* each : piano_rolls)
        if (each != nullptr && each->DragPreviewActive()) each->FinishDragPreview(false);
}

void SongView::SpreadLaneDrag(int code, PPoint point, Song* imported, int keep, PhraseEditorElement2* from)
{
    // The lanes below answer the call themselves (ending a preview tells the owner again): once is enough.
    if (spreading_lane_drag || from == nullptr) return;
    spreading_lane_drag = true;
    std::vector<int> further;
    if (code == 0 && imported != nullptr)
    {
        // The file's tracks with notes after the first, which the lane under the pointer shows.
        bool first = true;
        for (int t = 0; t < imported->GetTrackCount(); ++t)
            if (Track* track = imported->GetTrack(t); track != nullptr && track->GetPhraseCount() > 0)
            {
                if (!first) further.push_back(t);
                first = false;
            }
    }
    bool after = false;
    size_t next = 0;
    for (segmentinfo& band : segments)
    {
        if (band.piano_roll == from)
        {
            after = true;
            continue;
        }
        if (!after || !LaneDragTakesNotes(band)) continue;
        PhraseEditorElement2* lane = band.piano_roll;
        if (code == 1)
            lane->FinishDragPreview(keep != 0);
        else if (imported == nullptr || next >= further.size())
            // A phrase drag, or a file with fewer tracks than lanes: nothing more to show below.
            lane->FinishDragPreview(false);
        else if (lane->DragOverFromImportedTrack(point, imported, further[next]))
            ++next;
    }
    spreading_lane_drag = false;
}
