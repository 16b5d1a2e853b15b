// Drags over the song view's lanes: the lanes are drawn by the view, not placed in the window, so the view
// hands them the drag's moves. A lane shows a dragged phrase or file where it would land; in the DAW view the
// further tracks of a dragged MIDI file show on the lanes below.
//
// A phrase or a file dragged over the header column hatches the header of the track it would fill.
//
// The curve editors of the controller and envelope lanes are drawn by the view as well: it hands them the
// pointer's moves, so that they mark the point a press would take.
//
// The previews only show: the drop itself is placed by the view's drop handlers, which take the previews
// away first, so a drop is one phrase (or one file's phrases) and one undo step however it was hovered.
#include "editor/songview/SongView.h"

#include "editor/DragRecord.h"

#include "editor/phraseeditor/DroppedMIDIPhrases.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kLaneDragPhraseCode = FourCC("DRph");
// The picture of a dragged file's tracks that find no lane: on a dark ground, a pale green block for each
// phrase (every second one a shade darker) and its new track's name; seen through and not in the way of the
// pointer.
constexpr uint32_t kSpreadRestBackground = 0xe0303830;
constexpr uint32_t kSpreadRestColour = 0xffc8e8b0;
constexpr uint32_t kSpreadRestShade = 0x00181818;
constexpr uint32_t kSpreadRestText = 0xffe8e8e8;
constexpr float kSpreadRestRowHeight = 1.2f;
constexpr float kSpreadRestGap = 4;
constexpr float kSpreadRestOpacity = 0.9f;
constexpr LayerFlag kSpreadRestFlags =
    layer_flag::kTopClass | layer_flag::kClickThrough | layer_flag::kTransparent;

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
    // A file dragged in from outside: whatever drag the program started is over, and the drag record lets
    // go of its object. The window may report the files' first move as one inside the view (the pointer was
    // over it before the other program took it), so the first move of a file drag counts as its entry too.
    const bool fileDrag = message != nullptr && message->what == kDropCode && mode != UI_TRANSIT_EXITED;
    if (fileDrag && (mode == UI_TRANSIT_ENTERED || !fLaneDrops.file_drag_over) && editing_mode != 5)
        drag_record::Release();
    fLaneDrops.file_drag_over = fileDrag;
    PhraseEditorElement2* lane = nullptr;
    bool previews = false;
    if (message != nullptr && mode != UI_TRANSIT_EXITED && song != nullptr)
    {
        const char* path = nullptr;
        previews = message->what == kLaneDragPhraseCode ||
                   (message->what == kDropCode && message->FindString("file", &path) == 0 &&
                    LaneDragFileNamePreviews(path));
    }
    PPoint hit = point;
    segmentinfo* row = nullptr;
    if (previews && FindLaneSegmentAt(&hit, &row, nullptr, nullptr))
    {
        if (row != nullptr && row->kind == segment_kind::SEG_TRACK && row->piano_roll != nullptr &&
            row->track != nullptr && row->track->type != Track::kTypeFolder)
            lane = row->piano_roll;
    }
    if (lane != fLaneDrops.drag_preview_lane) fLaneDrops.EndLaneDragPreviews();
    if (lane != nullptr)
    {
        fLaneDrops.drag_preview_lane = lane;
        // A dragged phrase shows where the drop will place it, not on the lane's own snap.
        lane->SetPhraseDropPlacement(kPhraseDropXOffset, SnapTicks());
        lane->DragOver(point, message);
    }
    HoverLane(point, mode, message);
    HoverHeaderDrop(point, mode, message);
    fMasterChordDrops.TrackMasterTrackDrag(point, mode, message);
    fVoicingLane.HoverVoicingBoundary(point, mode);
    UpdateHoverCursor(point, mode, message);
    UIElement::MouseMoved(point, mode, message);
}

void SongView::HoverLane(PPoint point, UITransitMode mode, PMessage* message)
{
    if (editing_mode == 5) return;
    segmentinfo* row = nullptr;
    const PRect frame = GetFrame();
    PPoint hit = point;
    if (mode != UI_TRANSIT_EXITED && FindLaneSegmentAt(&hit, &row, nullptr, nullptr))
    {
        const bool curveLane = row != nullptr &&
                               (row->kind == segment_kind::SEG_CONTROLLER_LANE ||
                                row->kind == segment_kind::SEG_ENVELOPE_LANE) &&
                               row->cc_editor != nullptr;
        // A lane of phrases or notes takes the moves beside the Idea Tool column in every mode, and shows
        // what a press there would do (the marked phrase edges, Alt's cut line, in note editing the cell
        // under the pointer); a drag's moves are its previews' (the view feeds them itself), and a folder's
        // lane shows its tracks without editing them.
        const bool noteLane =
            row != nullptr &&
            (row->kind == segment_kind::SEG_TRACK || row->kind == segment_kind::SEG_COMPOSITE_TRACK) &&
            row->piano_roll != nullptr && message == nullptr &&
            !(row->track != nullptr && row->track->type == Track::kTypeFolder) &&
            point.x >= frame.left + static_cast<float>(header_width + idea_column_width);
        if (!curveLane && !noteLane) row = nullptr;
    }
    if (row == nullptr && hovered_segment == nullptr) return;
    UIElementWindow* window = Window();
    const bool locked = window != nullptr && window->TryLockWindow();
    // Leaving a curve lane takes its marks away (the exit goes to the curve editor); a lane of notes clears
    // its own marks on its exit.
    const bool wasCurveLane =
        hovered_segment != nullptr && (hovered_segment->kind == segment_kind::SEG_CONTROLLER_LANE ||
                                       hovered_segment->kind == segment_kind::SEG_ENVELOPE_LANE);
    bool repaint = false;
    if (row == nullptr)
        repaint = SetHoveredSegment(nullptr, point, message) && wasCurveLane;
    else
    {
        const bool changed = SetHoveredSegment(row, point, message);
        auto* lane = dynamic_cast<UIMIDICCEditor*>(row->cc_editor);
        if (row->kind == segment_kind::SEG_TRACK || row->kind == segment_kind::SEG_COMPOSITE_TRACK)
        {
            if (changed) row->piano_roll->MouseMoved(point, UI_TRANSIT_ENTERED, message);
            row->piano_roll->MouseMoved(point, UI_TRANSIT_INSIDE, message);
            repaint = changed && wasCurveLane;
        }
        else if (UICurveEditor* curves = lane != nullptr ? lane->curveEditor : nullptr)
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

void SongView::HoverHeaderDrop(PPoint point, UITransitMode mode, PMessage* message)
{
    Track* under = nullptr;
    const PRect frame = GetFrame();
    // A phrase, or a MIDI or audio file, which a drop on the header puts in place of the track's phrases.
    const char* path = nullptr;
    const bool takes =
        message != nullptr && (message->what == kLaneDragPhraseCode ||
                               (message->what == kDropCode && message->FindString("file", &path) == 0 &&
                                LaneDragFileNamePreviews(path)));
    if (takes && mode != UI_TRANSIT_EXITED && song != nullptr && point.x >= frame.left &&
        point.x < frame.left + static_cast<float>(header_width))
    {
        const segmentinfo* row = DropHeaderRow(point);
        if (row != nullptr && row->kind == segment_kind::SEG_TRACK && row->track != nullptr &&
            row->track->type != Track::kTypeAudio && row->track->type != Track::kTypeFolder)
            under = row->track;
    }
    if (under == hovered_track) return;
    hovered_track = under;
    // The headers are painted with the view.
    InvalidateIfShown();
}

void LaneFileDrops::EndLaneDragPreviews()
{
    PhraseEditorElement2* lane = drag_preview_lane;
    drag_preview_lane = nullptr;
    lane_spread_import = nullptr;
    lane_spread_rest.clear();
    EndLaneSpreadRest();
    if (fView.hovered_track != nullptr)
    {
        fView.hovered_track = nullptr;
        fView.InvalidateIfShown();
    }
    // The lanes are rebuilt with the layout: one that has gone took its preview along.
    if (lane != nullptr && fView.piano_rolls.HasItem(lane)) lane->DragOver(PPoint{0, 0}, nullptr);
    // A spread that outlived its lane (the lane rebuilt under the drag) is ended on every lane.
    for (PhraseEditorElement2* each : fView.piano_rolls)
        if (each != nullptr && each->DragPreviewActive()) each->FinishDragPreview(false);
    // The next preview repaints its track's header whatever that track's notes were.
    drag_preview_kinds.clear();
}

bool LaneFileDrops::RepaintLaneDragPreview(int32_t from, int32_t to, bool wholeLane,
                                           const PhraseEditorElement2* lane)
{
    // A view that is going (its window may be half torn down) shows nothing more.
    if (!*fView.fAlive) return true;
    // The lanes are the view's bands; in the line-by-line view its note displays take the drag themselves.
    const bool lines = fView.editing_mode == 5;
    const segmentinfo* own = nullptr;
    if (!lines)
        for (const segmentinfo& band : fView.segments)
            if (band.piano_roll == lane) own = &band;
    if ((own == nullptr &&
         !(lines && fView.fitted_editors.HasItem(const_cast<PhraseEditorElement2*>(lane)))) ||
        fView.Window() == nullptr || fView.song == nullptr)
        return false;
    const Track* track = own != nullptr ? own->track : nullptr;
    if (track == nullptr && lane->tracks.CountItems() > 0) track = lane->tracks.ItemAt(0);
    // A rhythm track's pattern repeats until its next phrase, and the compact lanes draw the repeats: what
    // the preview changed reaches there (to the lane's end when there is none, or the song is busy).
    if (track != nullptr && track->type == Track::kTypeRhythm && from <= to)
    {
        int32_t reach = INT32_MAX;
        if (fView.song->trackLock.TryLock())
        {
            for (const PhraseInstance* phrase : track->phrases)
                if (phrase->start > to)
                {
                    reach = phrase->start;
                    break;
                }
            fView.song->trackLock.Unlock();
        }
        to = reach;
    }
    // A roll shows the track when it holds it, or a track that mirrors it.
    const auto shows = [track](const PhraseEditorElement2* roll)
    {
        if (track == nullptr) return false;
        for (const Track* each : roll->tracks)
            for (const Track* t = each; t != nullptr;
                 t = t->GetSourceTrack() != t ? t->GetSourceTrack() : nullptr)
                if (t == track) return true;
        return false;
    };
    const PRect frame = fView.GetFrame();
    const PPoint scroll = fView.RoundedScroll();
    // Room around the phrase for its edges, its grips and the buttons over its header.
    constexpr float kMargin = 16;
    // The roll's own frame may be where the last drawing placed it: the ticks are measured from its left
    // edge, which the drawing puts at the band's.
    const auto columns = [&](const PhraseEditorElement2* roll, float left, PRect* out)
    {
        if (from > to) return false;
        const float origin = roll->GetFrame().left;
        out->left = left + roll->XForTick(from) - origin - kMargin;
        out->right = left + roll->XForTick(to) - origin + kMargin;
        return out->right > out->left;
    };
    for (const segmentinfo& band : fView.segments)
    {
        const PhraseEditorElement2* roll = band.piano_roll;
        if (lines || roll == nullptr || (roll != lane && !shows(roll))) continue;
        const float left = frame.left - scroll.x + static_cast<float>(band.x);
        const float top = frame.top - scroll.y + static_cast<float>(band.y);
        PRect area{frame.left, top, frame.right, top + static_cast<float>(band.height)};
        if (!(roll == lane && wholeLane) && !columns(roll, left, &area)) continue;
        fView.InvalidateRect(area & frame, false);
    }
    // The track's header shows which kinds of notes its phrases hold, which the preview may change.
    if (track != nullptr && own != nullptr)
    {
        const std::array<uint8_t, 4> kinds{track->noteKinds, track->noteKindChord, track->noteKindScale,
                                           track->noteKindAbsolute};
        auto known = std::find_if(drag_preview_kinds.begin(), drag_preview_kinds.end(),
                                  [track](const shown_note_kinds& each) { return each.track == track; });
        if (known == drag_preview_kinds.end() || known->kinds != kinds)
        {
            const float top = frame.top - scroll.y + static_cast<float>(own->y);
            fView.InvalidateRect(PRect{frame.left, top, frame.left + static_cast<float>(fView.header_width),
                                       top + static_cast<float>(own->height)} &
                                     frame,
                                 false);
        }
        if (known == drag_preview_kinds.end())
            drag_preview_kinds.push_back({track, kinds});
        else
            known->kinds = kinds;
    }
    // The line-by-line view's note displays are the view's children, each in its own frame.
    for (const PhraseEditorElement2* notes : fView.fitted_editors)
    {
        if (notes == nullptr || (notes != lane && !shows(notes))) continue;
        PRect area = notes->GetFrame();
        if (!(notes == lane && wholeLane) && !columns(notes, area.left, &area)) continue;
        fView.InvalidateRect(area & notes->GetFrame(), false);
    }
    return true;
}

void LaneFileDrops::SpreadLaneDrag(int code, Song* imported, int keep, PhraseEditorElement2* from)
{
    // The lanes below answer the call themselves (ending a preview tells the owner again): once is enough.
    if (spreading_lane_drag || from == nullptr) return;
    spreading_lane_drag = true;
    std::vector<int> further;
    std::vector<int32_t> starts;
    int32_t leadStart = 0;
    if (code == 0 && imported != nullptr)
    {
        // The file's tracks with notes after the first, which the lane under the pointer shows. A phrase
        // may begin later than the file (a drum track's begins at its first hit): each keeps its distance
        // from the first.
        bool first = true;
        for (int t = 0; t < imported->GetTrackCount(); ++t)
            if (Track* track = imported->GetTrack(t); track != nullptr && track->GetPhraseCount() > 0)
            {
                const int32_t start = track->GetPhrase(0)->start;
                if (first)
                    leadStart = start;
                else
                {
                    further.push_back(t);
                    starts.push_back(start);
                }
                first = false;
            }
    }
    // The file's further tracks land on the grid its first one lands on.
    if (code == 0)
        for (PhraseEditorElement2* lane : fView.piano_rolls)
            if (lane != nullptr)
                lane->SetPhraseDropPlacement(SongView::kPhraseDropXOffset, fView.SnapTicks());
    // A further track may begin before the first (drum tracks begin at their first hits): near the song's
    // start the whole drop moves later, as it does where the pointer is left of the start, rather than one
    // track alone being put at the start, out of its place beside the others.
    int32_t leadTick = 0;
    if (code == 0)
    {
        int32_t ahead = 0;
        for (const int32_t start : starts)
            ahead = std::max(ahead, leadStart - start);
        if (const PhraseInstance* shown = from->ShownDragPreview(); shown != nullptr && shown->start < ahead)
            from->MoveFileDragPreview(ahead);
        const PhraseInstance* shown = from->ShownDragPreview();
        leadTick = shown != nullptr ? shown->start : 0;
        lane_spread_lead_start = leadStart;
    }
    // What the lanes below show at the end is a file's tracks (a phrase drag spreads nothing).
    const bool fileSpread = code == 1 && lane_spread_import != nullptr;
    bool after = false;
    size_t next = 0;
    for (segmentinfo& band : fView.segments)
    {
        if (band.piano_roll == from)
        {
            after = true;
            continue;
        }
        if (!after || !LaneDragTakesNotes(band)) continue;
        PhraseEditorElement2* lane = band.piano_roll;
        if (code == 1)
            FinishSpreadLane(*lane, keep != 0 && fileSpread, keep != 0);
        else if (imported == nullptr || next >= further.size())
            // A phrase drag, or a file with fewer tracks than lanes: nothing more to show below.
            lane->FinishDragPreview(false);
        else if (lane->DragOverFromImportedTrack(imported, further[next],
                                                 SpreadTickOf(starts[next], leadTick)))
            ++next;
    }
    if (code == 0)
    {
        // The tracks no lane below shows come on new tracks of their own when the file is kept.
        lane_spread_import = imported;
        lane_spread_silence = 0;
        lane_spread_rest.assign(further.begin() + static_cast<std::ptrdiff_t>(std::min(next, further.size())),
                                further.end());
        lane_spread_tick = leadTick;
        // A drop being handed to the lane shows nothing more: it is about to keep them or ask.
        if (handing_drop_to_lane)
            EndLaneSpreadRest();
        else
            ShowLaneSpreadRest(from);
    }
    else
    {
        EndLaneSpreadRest();
        Song* rest = std::exchange(lane_spread_import, nullptr);
        std::vector<int> indices;
        indices.swap(lane_spread_rest);
        // Only while the import the spread showed is still the drop's (a later file read replaces it).
        if (keep != 0 && rest != nullptr && !indices.empty() &&
            PhraseEditorElement2::DropContext().LoadSong(nullptr, false) == rest &&
            fView.song->trackLock.Lock())
        {
            const int32_t end = AddTracksOfDroppedFile(*rest, indices, lane_spread_tick, false);
            fView.song->trackLock.Unlock();
            lane_spread_added_tracks = true;
            if (fView.song->GetRootFragment() != nullptr && end > fView.song->GetRootFragment()->length)
                dropped_midi::AskToExtendComposition(fView.Window(), end, "MIDI");
        }
    }
    if (code == 1) lane_spread_silence = 0;
    spreading_lane_drag = false;
}

int32_t LaneFileDrops::SpreadTickOf(int32_t start, int32_t tick) const
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{tick} + start - lane_spread_lead_start, 0, INT32_MAX));
}

int32_t LaneFileDrops::SpreadSilenceAt(int32_t tick) const
{
    return std::max(lane_spread_silence - std::max(tick - lane_spread_silence_from, 0), 0);
}

int32_t LaneFileDrops::SharedDropSilence(const PhraseInstance& shown, PhraseEditorElement2* from)
{
    lane_spread_silence = 0;
    if (from == nullptr || lane_spread_import == nullptr || from->GetDropImportSong() != lane_spread_import)
        return -1;
    std::vector<const PhraseInstance*> tracks{&shown};
    bool after = false;
    for (const segmentinfo& band : fView.segments)
    {
        if (band.piano_roll == from) after = true;
        if (band.piano_roll == from || !after || !LaneDragTakesNotes(band)) continue;
        if (const PhraseInstance* below = band.piano_roll->ShownDragPreview();
            below != nullptr && band.piano_roll->DragPreviewActive())
            tracks.push_back(below);
    }
    // The tracks that get new tracks come in at the lanes' tick.
    std::vector<std::unique_ptr<PhraseInstance>> rest;
    for (const int t : lane_spread_rest)
        if (std::unique_ptr<PhraseInstance> phrase = dropped_midi::ImportedPhraseOf(lane_spread_import, t))
        {
            phrase->start = SpreadTickOf(phrase->start, lane_spread_tick);
            rest.push_back(std::move(phrase));
            tracks.push_back(rest.back().get());
        }
    if (tracks.size() < 2) return -1;
    lane_spread_silence = dropped_midi::SharedSilence(tracks, shown.start);
    lane_spread_silence_from = shown.start;
    return lane_spread_silence;
}

void LaneFileDrops::FinishSpreadLane(PhraseEditorElement2& lane, bool file, bool keep)
{
    // Kept, a lane below takes the import options' choices as the lane under the pointer did, and loses the
    // silence the spread's tracks share: each lane's track keeps its place beside the others.
    PhraseInstance* shown = keep && file ? lane.ShownDragPreview() : nullptr;
    if (shown != nullptr)
    {
        dropped_midi::ApplyMIDIImportChoices(*shown, false);
        // A phrase that starts later than the lane's loses the silence by starting earlier, while it can.
        const int32_t cut = SpreadSilenceAt(shown->start);
        dropped_midi::CutSilenceInPlace(*shown, cut, lane_spread_silence - cut);
    }
    PhraseInstance* kept = lane.FinishDragPreview(keep);
    Track* track = lane.tracks.CountItems() > 0 ? lane.tracks.ItemAt(0) : nullptr;
    if (kept != nullptr && kept == shown && track != nullptr &&
        dropped_midi::AddImportedControllerLanes(*track, kept->definition.curves.get()))
        lane_spread_added_tracks = true;
}

UIElement* LaneFileDrops::BuildLaneSpreadRestImage(Song& imported, const std::vector<int>& indices) const
{
    UIElement* image = fView.fMasterChordDrops.NewDragPictureGround(kSpreadRestBackground, VERTICAL);
    PFont* font = PFontManager::Get()->GetSystemFont();
    const auto height = static_cast<float>(std::ceil(PFontManager::ScaleSize(kSpreadRestRowHeight)));
    const int32_t leadIn = SpreadRestLeadIn(imported, indices);
    int shown = 0;
    for (const int t : indices)
    {
        Track* track = t >= 0 && t < imported.GetTrackCount() ? imported.GetTrack(t) : nullptr;
        const PhraseInstance* phrase =
            track != nullptr && track->GetPhraseCount() > 0 ? track->GetPhrase(0) : nullptr;
        if (phrase == nullptr) continue;
        // The phrase as long as it will be and where it will start beside the previews, then what the new
        // track is.
        auto* row = new UIElement(HORIZONTAL, "new track", 0, 0);
        row->SetSpacing(kSpreadRestGap);
        const auto ticksWide = [this](int64_t ticks) {
            return static_cast<float>(
                std::floor(static_cast<double>(ticks) * fView.pixels_per_beat / 256.0 + 0.5));
        };
        // The row's spacing follows the gap: the block starts where the phrase will.
        if (const float gapWidth =
                ticksWide(SpreadTickOf(phrase->start, lane_spread_tick) - lane_spread_tick + leadIn) -
                kSpreadRestGap;
            gapWidth > 0)
        {
            auto* gap = new UIBackground(kSpreadRestBackground, 0);
            gap->SetSizeLimits(gapWidth, gapWidth, height, height, 0, 0);
            row->AddChild(gap);
        }
        auto* block =
            new UIBackground(shown % 2 == 0 ? kSpreadRestColour : kSpreadRestColour - kSpreadRestShade, 0);
        ++shown;
        const float width = ticksWide(std::max(phrase->length, 1));
        block->SetSizeLimits(width, width, height, height, 0, 0);
        row->AddChild(block);
        const PString& name = track->GetDisplayName();
        const PString text =
            PString::Format("%s (%d notes): a new track",
                            name.IsEmpty() ? PString::Format("Track %d", t).String() : name.String(),
                            phrase->definition.notes.CountEvents());
        row->AddChild(new UIString(text.String(), font, kSpreadRestText, false));
        image->AddChild(row);
    }
    if (font != nullptr) font->Release();
    if (shown == 0)
    {
        delete image;
        return nullptr;
    }
    image->CalculateLimits();
    return image;
}

int32_t LaneFileDrops::SpreadRestLeadIn(Song& imported, const std::vector<int>& indices) const
{
    int32_t leadIn = 0;
    for (const int t : indices)
        if (Track* track = t >= 0 && t < imported.GetTrackCount() ? imported.GetTrack(t) : nullptr;
            track != nullptr && track->GetPhraseCount() > 0)
            leadIn = std::max(leadIn,
                              lane_spread_tick - SpreadTickOf(track->GetPhrase(0)->start, lane_spread_tick));
    return leadIn;
}

void LaneFileDrops::ShowLaneSpreadRest(PhraseEditorElement2* from)
{
    auto* window = dynamic_cast<UIWindowBase*>(fView.Window());
    if (window == nullptr || lane_spread_import == nullptr || lane_spread_rest.empty() || from == nullptr)
    {
        EndLaneSpreadRest();
        return;
    }
    // Below the last lane, or at the view's foot when that is out of sight.
    const PRect frame = fView.GetFrame();
    float bottom = frame.top;
    for (const segmentinfo& band : fView.segments)
        if (band.kind == segment_kind::SEG_TRACK)
            bottom = static_cast<float>(band.y + band.height) - fView.RoundedScroll().y + frame.top;
    // A track that begins before the previews starts the picture that much further left.
    const int32_t leadIn = SpreadRestLeadIn(*lane_spread_import, lane_spread_rest);
    if (lane_spread_rest_layer == 0 || !window->HasLayer(lane_spread_rest_layer) ||
        lane_spread_rest_shown != lane_spread_rest)
    {
        EndLaneSpreadRest();
        UIElement* image = BuildLaneSpreadRestImage(*lane_spread_import, lane_spread_rest);
        if (image == nullptr) return;
        PPoint at{from->XForTick(lane_spread_tick - leadIn), bottom};
        lane_spread_rest_layer = window->AddLayer(image, at, kSpreadRestOpacity, kSpreadRestFlags,
                                                  position_hint::kMayPassRight, true);
        lane_spread_rest_shown = lane_spread_rest;
    }
    UIWindowBase::layer_info* layer = window->FindLayer(lane_spread_rest_layer);
    if (layer == nullptr || layer->element == nullptr) return;
    const float tall = layer->element->GetFrame().Height();
    window->MoveLayer(layer, PPoint{std::round(from->XForTick(lane_spread_tick - leadIn)),
                                    std::round(std::min(bottom, frame.bottom - tall))});
}

void LaneFileDrops::EndLaneSpreadRest()
{
    const uint32_t layer = std::exchange(lane_spread_rest_layer, 0);
    lane_spread_rest_shown.clear();
    if (layer == 0) return;
    if (auto* window = dynamic_cast<UIWindowBase*>(fView.Window()); window != nullptr && window->IsValid())
        window->CloseLayer(layer, true, false);
}
