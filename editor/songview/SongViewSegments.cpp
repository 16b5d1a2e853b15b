#include "editor/TESKEditor.h"
#include "editor/chords/GuitarFingeringUpdate.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/IdeaToolColumn.h"
#include "editor/songview/LaneHeight.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHeaderItems.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace
{
constexpr uint32_t kMarkedMasterColour = 0xFFFF8080;

// The chord fragments below the shown one, in song order: through the parts and lines of the composition,
// the lines of a part, or the slots of a line. Calls lineStart(line) before each line's slots.
template <typename LineFunction, typename ChordFunction>
void WalkChordSlots(SongFragment* shown, LineFunction&& lineStart, ChordFunction&& chord)
{
    if (shown == nullptr) return;
    if (shown->level >= 3)
    {
        lineStart(shown->parent != nullptr ? shown->parent : shown);
        chord(shown);
        return;
    }
    if (shown->level == 2)
    {
        lineStart(shown);
        for (int i = 0; i < shown->CountChildren(); ++i)
            chord(shown->ChildAt(i));
        return;
    }
    for (int i = 0; i < shown->CountChildren(); ++i)
        WalkChordSlots(shown->ChildAt(i), lineStart, chord);
}
} // namespace

// Shared with the layout pass: the same walk visits the cells in the same order.
void ForEachChordSlot(SongFragment* shown, const std::function<void(SongFragment*)>& chord)
{
    WalkChordSlots(
        shown, [](SongFragment*) {}, chord);
}

int32_t SongView::ScaledMinHeight() const
{
    return static_cast<int32_t>(PFontManager::ScaleSize(1.36f));
}

int32_t SongView::VoicingHeight() const
{
    int32_t stored = voicing_track_height;
    if (song != nullptr) stored = song->viewState.Get<int32_t>("voicing_track_height", stored);
    return SanitisedLaneHeight(stored);
}

void SongView::MarkTracks()
{
    composite_mode = 0;
    if (song == nullptr) return;
    const bool composite = song->showCompositeTrack != 0;
    if (composite && song->tracks.CountItems() > 0) composite_mode = 1;
    auto wanted = [composite](const Track* track) -> uint8_t {
        return composite || track->id == Track::kPreviewTrackId || track->id == Track::kPreviewTrackId2 ? 1
                                                                                                        : 0;
    };
    // The marks are saved with the tracks: a change is written under the track lock, which a snapshot of the
    // composition holds while it reads them. Most layouts change none and take no lock.
    bool changes = false;
    for (const Track* track : song->tracks)
        changes = changes || track->hidden != wanted(track);
    if (!changes) return;
    PAutoLock lock(song->trackLock);
    for (Track* track : song->tracks)
        track->hidden = wanted(track);
}

bool SongView::TrackIsShown(const Track* track) const
{
    if (track->hidden != 0) return false;
    if (track->folderId < 0 || track->folderId == track->id) return true;
    // A folder id that names no track leaves the track unfoldered; a folder inside a closed folder hides
    // its own children as well. Folder ids read from a file may form a cycle: the walk is bounded.
    const Track* folder = song->GetTrackByID(track->folderId);
    for (int steps = song->GetTrackCount(); folder != nullptr && steps > 0; --steps)
    {
        if (folder->folderOpen == 0) return false;
        if (folder->folderId < 0 || folder->folderId == folder->id || folder->folderId == track->id) break;
        folder = song->GetTrackByID(folder->folderId);
    }
    return true;
}

int32_t SongView::IdeaToolHeight(int32_t stored)
{
    // The Idea Tool shows the stored height as it is, within what the band arithmetic can hold.
    return std::clamp(stored, 0, kMaxIdeaHeight);
}

uint32_t SongView::ChordCellColor(SongFragment* chord) const
{
    const int32_t scheme = editor != nullptr ? editor->Preferences().master_track_color_option : 5;
    if (scheme == 0) return song_theme::Colour(song_theme::kChordColourNone);
    if (scheme != 1 && scheme != 2 && scheme != 5) return 0;
    const BasicChord* found = chord->GetChord();
    BasicChord copy = found != nullptr ? *found : SongFragment::DefaultChord();
    if (scheme == 1) return copy.GetConsonanceColor();
    if (scheme == 2) return copy.GetTonalityColor();
    return copy.GetFifthsColor(chord->GetScale(0));
}

void SongView::GenerateSegmentListV2(SongFragment* shown)
{
    LeaveHoveredLane();
    composite_mode = 0;
    if (song == nullptr || shown == nullptr) return;

    bool windowLocked = false;
    if (!TakeWindowLock(&windowLocked)) windowLocked = false; // the build goes on without the window lock
    if (!segment_lock.Lock())
    {
        ReleaseWindowLock(windowLocked);
        return;
    }

    // The bands that went away take their lane editors with them; a retired piano roll may still be the one
    // whose event started this rebuild, so it lives until the next one.
    DeleteUnusedPianoRolls(fRetiredPianoRolls);
    fLaneCurves.RetireLaneCurveEditors();
    fLaneCurves.DeleteRetiredLaneCurveEditors(false);
    ClearSegments();
    fGuitarViews.fRetiredGuitarViews.clear();
    fGuitarViews.fRetiredGuitarViews.swap(fGuitarViews.guitar_views);
    if (segments.capacity() < static_cast<size_t>(kSegmentReserve)) segments.reserve(kSegmentReserve);
    if (idea_tool) idea_tool->Retire();
    // The last build's live rows may be handling the event that started this one: they go at its end.
    std::vector<UIElement*> retiredLiveGroups;
    retiredLiveGroups.swap(live_groups);
    for (int i = CountChildren() - 1; i >= 0; --i)
    {
        UIElement* child = ChildAt(i);
        if (std::find(add_track_buttons.begin(), add_track_buttons.end(), child) == add_track_buttons.end())
            DetachChild(child);
    }

    // A folder's note view holds its folder's tracks, but no band takes it over: it goes with the lanes
    // that were not reused.
    std::vector<PhraseEditorElement2*> reusable;
    for (PhraseEditorElement2* roll : piano_rolls)
        if (IsFolderNoteView(roll))
            fRetiredPianoRolls.push_back(roll);
        else
            reusable.push_back(roll);
    folder_note_views.clear();
    piano_rolls.MakeEmpty();
    // The lanes a band may take over; none after a song was put in the view, and all then go.
    std::vector<PhraseEditorElement2*> none;
    std::vector<PhraseEditorElement2*>& offered =
        std::exchange(lanes_of_another_song, false) ? none : reusable;

    song->RenderPhrases2(editing_mode == 1);
    MarkTracks();

    const int32_t laneX = LaneX();
    const int32_t bandWidth = BandWidth(shown->length);
    int32_t y = 0;
    auto append = [&](int32_t kind, int32_t height) -> segmentinfo&
    {
        segmentinfo& band = segments.emplace_back();
        band.kind = kind;
        band.start = shown->start;
        band.length = shown->length;
        band.SetRect(laneX, y, bandWidth, height);
        return band;
    };

    if (DisplaysStructure())
    {
        append(segment_kind::SEG_STRUCTURE_STRIP, timeline_height / 2);
        y += timeline_height / 2;
    }

    segmentinfo& timeline = append(segment_kind::SEG_TIMELINE, timeline_height);
    timeline.min_height = timeline.height;
    timeline_segment_index = CountSegments() - 1;
    header_items_2.MakeEmpty();
    header_items::FillTimelineHeader(*this, header_items_2);
    y += timeline.height;
    const int32_t masterTop = y;

    // In the Idea Tool the master band is as tall as its settings panel.
    int32_t ideaMasterMinimum = 0;
    if (editing_mode == 4)
    {
        if (!idea_tool) idea_tool = std::make_unique<IdeaToolColumn>(*this);
        if (const int32_t needed = idea_tool->PrepareMasterPanel(&ideaMasterMinimum); needed > 0)
            master_track_height = needed;
    }
    {
        segmentinfo& master = append(segment_kind::SEG_MASTER_TRACK, master_track_height);
        master.color = shown->marked ? kMarkedMasterColour : 0xFFFFFFFF;
        header_items_1.MakeEmpty();
        header_items::FillMasterHeader(*this, header_items_1);
        header_items_3.MakeEmpty();
        header_items::FillCompositeHeader(*this, header_items_3);
        master.min_height = 2 * line_height;
        if (editor != nullptr && editor->Preferences().master_track_guitar_chord != 0)
            master.min_height += chord_name_height;
        if (ideaMasterMinimum > 0) master.min_height = ideaMasterMinimum;
        int32_t contentWidth = 0;
        if (master.width > 0)
        {
            contentWidth = master.width;
            shown_length = master.length;
        }
        master_segment_index = CountSegments() - 1;
        const int32_t masterIndex = master_segment_index;
        const int32_t masterY = master.y;
        WalkChordSlots(
            shown,
            [&](SongFragment* line)
            {
                segmentinfo& band = segments[static_cast<size_t>(masterIndex)];
                if (!band.phrases)
                {
                    band.phrases = std::make_unique<std::vector<segmentphrase>>();
                    band.phrases->reserve(static_cast<size_t>(line->CountChildren() + 2));
                }
            },
            [&](SongFragment* chord) { GenerateSegmentList_AddFragment(chord, masterIndex, masterY); });
        segmentinfo& built = segments[static_cast<size_t>(masterIndex)];
        // A stored master height taken over by the first cell resizes the band.
        built.height = master_track_height;
        y += built.height;
        content_width = contentWidth;
    }

    if (show_voicing_track != 0)
    {
        segmentinfo& voicing = append(segment_kind::SEG_VOICING_TRACK, VoicingHeight());
        voicing.min_height = ScaledMinHeight();
        voicing.start = shown->start;
        voicing.length = shown->length;
        fVoicingLane.StartVoicingTrackExplanation(y);
        fVoicingLane.SetUpVoicingLane(voicing, true);
        header_items_4.MakeEmpty();
        header_items::FillVoicingHeader(*this, header_items_4);
        y += voicing.height;
    }

    pinned_rows_height = static_cast<float>(y);

    for (Track* track : song->tracks)
        if (TrackIsShown(track)) AddTrackBand(track, laneX, bandWidth, y, shown, offered);

    if (composite_mode != 0)
    {
        segmentinfo& composite = append(segment_kind::SEG_COMPOSITE_TRACK, composite_track_height);
        composite.color = song_theme::Colour(song_theme::kComposite);
        composite.min_height = ScaledMinHeight();
        SetUpCompositePianoRoll(composite, CountSegments() - 1, offered);
        y += composite.height;
    }

    fLaneDrops.EndDropsOfGoneLanes(reusable);
    fRetiredPianoRolls.insert(fRetiredPianoRolls.end(), reusable.begin(), reusable.end());
    track_area_height = y - masterTop;

    segmentinfo& end = append(segment_kind::SEG_END_ROW, static_cast<int32_t>(PFontManager::ScaleSize(2.0f)));
    end.color = 0;
    end.min_height = ScaledMinHeight();
    end.controls = std::make_unique<TObjectList<mini_element_info*>>();
    y += end.height;

    content_width += 20;
    content_height = y;

    if (!idea_tool && editing_mode == 4) idea_tool = std::make_unique<IdeaToolColumn>(*this);
    if (idea_tool) idea_tool->Rebuild();

    segment_lock.Unlock();
    for (UIElement* group : retiredLiveGroups)
        delete group;
    ReleaseWindowLock(windowLocked);
}

void SongView::ForgetLiveGroups()
{
    for (segmentinfo& band : segments)
    {
        if (band.live_controls == nullptr) continue;
        if (band.controls)
            for (mini_element_info* item : *band.controls)
                if (item->element == band.live_controls)
                {
                    item->element = nullptr;
                    item->available = 0;
                }
        band.live_controls = nullptr;
    }
    live_groups.clear();
}

void SongView::AddTrackBand(Track* track, int32_t laneX, int32_t bandWidth, int32_t& y, SongFragment* shown,
                            std::vector<PhraseEditorElement2*>& reusable)
{
    segmentinfo& band = segments.emplace_back();
    band.kind = segment_kind::SEG_TRACK;
    band.track = track;
    band.start = shown->start;
    band.length = shown->length;
    band.color = track->colour.ToARGB();
    band.SetRect(laneX, y, bandWidth, SanitisedLaneHeight(track->laneHeight));
    band.min_height = ScaledMinHeight();
    band.controls = std::make_unique<TObjectList<mini_element_info*>>();
    header_items::FillTrackHeader(*this, *band.controls, track);
    if (editing_mode == 7 && track->type != Track::kTypeAudio) // LIVE playback
    {
        UIElement* group = GenerateLiveModeTrackUI(track);
        group->SetClipRect(kHiddenChildClip); // until its header is painted
        band.live_controls = group;
        AddChild(group);
        live_groups.push_back(group);
        band.controls->AddItem(new mini_element_info(track, group));
        FitTrackBandToLiveRows(band);
    }
    if (editing_mode == 4)
    {
        band.height = IdeaToolHeight(track->laneHeight);
        // A band never shows its settings panel cut short: the stored height counts from the panel's least.
        if (const int32_t least = idea_tool ? idea_tool->PrepareTrackPanel(*track) : 0; least > 0)
        {
            band.min_height = least;
            band.height = std::max(band.height, least);
        }
    }

    if (track->type != Track::kTypeFolder)
        SetUpTrackPianoRoll(band, track, reusable);
    else if (track->showChordNotes != 0)
    {
        band.piano_roll = BuildFolderNoteView(track, band.start, band.start + band.length);
        if (band.piano_roll != nullptr) PlaceLaneEditor(band.piano_roll, band);
    }
    // The band's reference does not outlive the lanes appended below.
    PhraseEditorElement2* const trackRoll = band.piano_roll;
    y += band.height;

    const bool notesLane = track->type != Track::kTypeAudio && track->type != Track::kTypeFolder;
    if (editing_mode == 1 && notesLane)
    {
        MIDICCCurve* velocity = nullptr;
        if (track->ccCurves)
            for (int i = 0; i < track->ccCurves->CountCurves(); ++i)
                if (MIDICCCurve* curve = track->ccCurves->CurveAt(i);
                    curve->Controller() == kVelocityController)
                    velocity = curve;
        if (velocity == nullptr)
        {
            velocity = track->AddCCCurve(kVelocityController, 0);
            if (velocity != nullptr) velocity->SetFlags(MIDICCCurve::kShown);
        }
        if (velocity != nullptr) track->BuildVelocityCurve(velocity->Channel(), velocity);
    }
    else if (track->HasCCCurve(kVelocityController))
        track->RemoveCCCurve(kVelocityController);

    const int32_t trackColour = static_cast<int32_t>(track->colour.ToARGB());
    for (int i = 0; track->ccCurves && i < track->ccCurves->CountCurves(); ++i)
    {
        MIDICCCurve* curve = track->ccCurves->CurveAt(i);
        if ((curve->Flags() & MIDICCCurve::kShown) == 0 || (curve->Flags() & MIDICCCurve::kSingleValue) != 0)
            continue;
        segmentinfo& lane = segments.emplace_back();
        lane.kind = segment_kind::SEG_CONTROLLER_LANE;
        lane.track = track;
        lane.curve = curve;
        lane.start = shown->start;
        lane.length = shown->length;
        lane.color = static_cast<uint32_t>(trackColour);
        lane.min_height = ScaledMinHeight();
        lane.controls = std::make_unique<TObjectList<mini_element_info*>>();
        header_items::FillControllerHeader(*this, *lane.controls, track, curve);
        lane.SetRect(laneX, y, bandWidth, fRowSizing.ControllerLaneHeight(track, curve));
        fLaneCurves.SetUpControllerLaneEditor(lane, trackRoll);
        y += lane.height;
    }
    fLaneCurves.AddEnvelopeLaneBands(track, trackRoll, laneX, bandWidth, y, shown);
}

void SongView::GenerateSegmentList_AddFragment(SongFragment* chord, int32_t band_index, int32_t y)
{
    // A height stored with a loaded composition is taken over once.
    if (song != nullptr)
        if (const KeyedValue* stored = song->viewState.Find("master_track_height"))
        {
            const auto value = std::visit(
                [](const auto& held) -> int32_t
                {
                    using T = std::decay_t<decltype(held)>;
                    if constexpr (std::is_arithmetic_v<T>)
                        return static_cast<int32_t>(held);
                    else
                        return 0;
                },
                *stored);
            // A height no band can have (from a damaged file) counts as none stored.
            master_track_height =
                value > 0 && value <= kMaxStoredHeight ? value : line_height + chord_cell_height;
            song->viewState.Remove(KeyedValueTable::KeyOf("master_track_height"));
        }
    const bool guitarRow = fGuitarViews.ShowsGuitarChords();
    chord_cell_height = master_track_height - line_height - (guitarRow ? chord_name_height : 0);

    segmentinfo* band = SegmentAt(band_index);
    if (band == nullptr) return;
    if (!band->phrases) band->phrases = std::make_unique<std::vector<segmentphrase>>();
    segmentphrase cell;
    cell.fragment = chord;
    cell.x = TicksToPixels(chord->start - band->start) + band->x + 6;
    cell.y = y;
    cell.width = TicksToPixels(chord->length);
    cell.height = chord_cell_height;
    cell.color = ChordCellColor(chord);
    // The scale in force: a slot rarely sets its own, it inherits the line's or the part's.
    const Scale* scale = chord->GetScale(0);
    const bool fits = chord->HasChord() && scale != nullptr && SongFragment::IsScaleSet(*scale) &&
                      scale->ContainsChord(chord->chord);
    cell.flags = fits ? 0 : segmentphrase::kOutOfScale;
    if (guitarRow && chord->HasChord())
    {
        fGuitarViews.EnsureGuitarFingeringUpdate();
        auto view = std::make_unique<UIGuitarChordView>(chord, false, true);
        view->CalculateLimits();
        view->ResizeTo(view->PreferredWidth(), view->PreferredHeight(), false);
        view->fingeringChanged = [this, chord](UIGuitarChordView*) { fGuitarViews.FingeringChanged(chord); };
        cell.guitar_view = view.get();
        fGuitarViews.guitar_views.push_back(std::move(view));
    }
    band->phrases->push_back(cell);
}

namespace
{
// The worker the chord views call now (window thread only).
GuitarFingeringUpdate* gInstalledGuitarFingeringUpdate = nullptr;
} // namespace

void GuitarChordViews::EnsureGuitarFingeringUpdate()
{
    if (guitar_fingerings != nullptr || fView.editor == nullptr) return;
    UIWindowBase* window = fView.editor->GetWindow();
    if (window == nullptr) return;
    TESKEditor* owner = fView.editor;
    guitar_fingerings = std::make_unique<GuitarFingeringUpdate>(
        [owner]
        {
            auto hold = owner->HoldSongPointer();
            return owner->GetSong();
        },
        &owner->GetBackgroundSongUse(),
        [window, alive = fView.fAlive](std::function<void()> write)
        {
            window->RunOnWindowThread(
                [alive, write = std::move(write)]
                {
                    if (*alive) write();
                });
        });
    guitar_fingerings->SetWrittenHandler(
        [owner]
        {
            // This editor's inspector (another plug-in instance has one of the same name) records the step.
            Context* bus = owner->GetBusContext();
            if (Context* inspector = bus != nullptr ? bus->FindChild("MasterTrack") : nullptr)
            {
                PMessage written(kGuitarFingeringsWrittenCode);
                inspector->MessageReceived(&written);
            }
        });
    GuitarFingeringUpdate* update = guitar_fingerings.get();
    UIGuitarChordView::AllChordsUpdater() = [update] { update->FindNewFingeringForAllChordsAsync(); };
    gInstalledGuitarFingeringUpdate = update;
}

void GuitarChordViews::ReleaseGuitarFingeringUpdate()
{
    if (guitar_fingerings == nullptr) return;
    // Another view may have installed its own since; only this view's goes.
    if (gInstalledGuitarFingeringUpdate == guitar_fingerings.get())
    {
        UIGuitarChordView::AllChordsUpdater() = nullptr;
        gInstalledGuitarFingeringUpdate = nullptr;
    }
    guitar_fingerings.reset();
}

bool GuitarChordViews::ShowsGuitarChords() const
{
    return fView.editor != nullptr && fView.editor->Preferences().master_track_guitar_chord != 0;
}

void GuitarChordViews::FingeringChanged(SongFragment* chord)
{
    if (fView.song == nullptr) return;
    fView.song->InvalidateTracks(0, SongView::kWholeSongEnd, true);
    fView.song->InvalidatePhrasesInFragment(chord);
    fView.UpdateLayout(true);
    if (Context* context = fView.OwningContext()) context->NotifyAsync("FragmentDataChanged", chord, true);
    fView.RecordUndo("Chord fingering changed");
}

void SongView::DeleteUnusedPianoRolls(std::vector<PhraseEditorElement2*>& unused)
{
    for (PhraseEditorElement2* roll : unused)
        delete roll;
    unused.clear();
}
