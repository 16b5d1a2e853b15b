// The composite lane's header: its listed tracks' mute, solo and lane-state switches, the overwrite mode
// that moves the selection to the track clicked, and the lane's display menu.
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace
{
constexpr uint32_t kSelectedNoteFlag = 0x400;
// A moved selection's new phrase is as long as its notes, in whole sixteenths of a bar of four.
constexpr int32_t kCompositeLengthUnit = 256;
// Used when the moved notes span no time at all; it equals four of the units above.
constexpr int32_t kCompositeFallbackLength = 1024;

// The tracks whose selection the overwrite mode may move: composite members that are not percussion.
bool MovesWithComposite(const Track* track, const Track* target)
{
    // A null target excludes no track, which is how SelectTracksOfSelectedNotes asks for all the
    // members.
    return track != nullptr && track != target && track->type != Track::kTypePercussion &&
           track->IsInComposite();
}
} // namespace

// Finds the control under the pointer and acts on its four-character id. The overwrite switch and
// the display menu belong to the lane as a whole, so they are handled before the check that the
// control has a track.
void SongView::HandleCompositeHeaderClick(segmentinfo*, int x, int y)
{
    last_press_handler = "composite header";
    if (song == nullptr) return;
    mini_element_info* control =
        HeaderControlAt(&header_items_3, PPoint{static_cast<float>(x), static_cast<float>(y)});
    if (control == nullptr) return;
    const uint32_t id = control->id;
    Track* track = control->track;
    if (id == FourCC("over"))
    {
        song->compositeOverwriteMode = song->compositeOverwriteMode != 0 ? 0 : 1;
        InvalidateHeaderColumn();
        return;
    }
    if (id == FourCC("view"))
    {
        const PPoint at = MenuAnchor(*control);
        if (fHeaderMenus.ShowTrackDisplayMenu(static_cast<int>(at.x), static_cast<int>(at.y), nullptr))
            BroadcastChange("TrackPropertiesChanged", nullptr);
        return;
    }
    if (track == nullptr) return;
    if (id == FourCC("trmu"))
    {
        // Only the track's own flag: a track another one's solo silences stays silent.
        {
            // The block ends the lock before the notes are silenced, the undo step recorded and
            // the change announced. If the lock is refused, the click has no effect.
            PAutoLock lock(song->trackLock);
            if (!lock) return;
            track->SetMute(!track->IsEffectivelyMuted());
        }
        // Asked again after the change, since clearing the track's own flag need not make it
        // audible. The undo text below goes by the same answer.
        if (track->IsEffectivelyMuted()) SendTrackNotesOff(track);
        InvalidateHeaderColumn();
        RecordUndo(track->IsEffectivelyMuted() ? "Track '%s' muted" : "Track '%s' unmuted",
                   track->GetDisplayName().String());
        BroadcastChange("TrackPropertiesChanged/MuteSoloChanged", nullptr);
        return;
    }
    if (id == FourCC("trso"))
    {
        // SetSolo reports the tracks it affected; they are copied out so that their notes can be
        // stopped after the lock is released.
        std::vector<Track*> silenced;
        {
            PAutoLock lock(song->trackLock);
            if (!lock) return;
            TList<Track*> changed;
            track->SetSolo(track->solo == 0, &changed);
            for (Track* other : changed)
                silenced.push_back(other);
        }
        for (Track* other : silenced)
            SendTrackNotesOff(other);
        InvalidateHeaderColumn();
        RecordUndo(track->solo != 0 ? "Track '%s' solo set" : "Track '%s' solo unset",
                   track->GetDisplayName().String());
        BroadcastChange("TrackPropertiesChanged/MuteSoloChanged", nullptr);
        return;
    }
    if (id == FourCC("tred"))
    {
        // Steps through the three lane states and starts over: 0, 1, 2, 0.
        track->compositeMode = (track->compositeMode + 1) % 3;
        BroadcastChange("TrackContentsChanged", nullptr);
        return;
    }
    if (id == FourCC("trc1") || id == FourCC("trc2") || id == FourCC("trnm"))
    {
        // A click on a track that is already selected keeps the others selected too; on any other
        // track it makes that one the only selection.
        if (track->selected == 0)
        {
            song->DeselectAllTracks();
            track->SetSelected(true);
        }
        InvalidateHeaderColumn();
        // A successful move has already rebuilt the layout, so the redraw and the contents message
        // are needed only when nothing moved. The selection is announced either way.
        if (!MoveSelectionToTrack(track))
        {
            if (Window() != nullptr) Invalidate();
            BroadcastToOthers("TrackContentsChanged", track);
        }
        BroadcastToOthers("TrackSelectionChanged", track);
    }
}

// Moves whole selected phrases in editing mode 0 and single selected notes in the other modes.
// False means that nothing was moved, be it because overwrite mode is off, the lock was refused or
// nothing was selected.
bool SongView::MoveSelectionToTrack(Track* target)
{
    if (song == nullptr || target == nullptr || song->compositeOverwriteMode == 0) return false;
    // The renderer reads the tracks and their phrases under the track lock: the list is read, and each
    // phrase moved, under it; a step whose lock is refused is skipped.
    std::vector<Track*> sources;
    {
        PAutoLock lock(song->trackLock);
        if (!lock) return false;
        for (Track* track : song->tracks)
            if (MovesWithComposite(track, target)) sources.push_back(track);
    }
    bool moved = false;
    if (editing_mode == 0)
    {
        for (Track* track : sources)
        {
            // Collected first, because RemovePhrase changes the list that would otherwise be
            // walked.
            std::vector<PhraseInstance*> selected;
            for (PhraseInstance* phrase : track->phrases)
                if (phrase->selected != 0) selected.push_back(phrase);
            for (PhraseInstance* phrase : selected)
            {
                PAutoLock lock(song->trackLock);
                if (!lock) continue;
                // Read before the removal, so that the phrase goes to the same tick on the target.
                const int32_t start = phrase->start;
                if (track->RemovePhrase(phrase, false, true) == nullptr) continue;
                // The phrase stood at this tick already, so the target can place it; the track owns it from
                // here on, and a phrase its validation refuses is gone rather than left dangling.
                if (target->AddNewPhrase(std::unique_ptr<PhraseInstance>(phrase), start) == nullptr) continue;
                moved = true;
            }
        }
    }
    else
    {
        // One lock spans the whole move, so the renderer cannot see the notes taken from their old
        // tracks and not yet on the target.
        PAutoLock lock(song->trackLock);
        if (!lock) return false;
        moved = MoveSelectedNotesToTrack(sources, target);
    }
    if (!moved) return false;
    song->InvalidateTracks(0, kWholeSongEnd, true);
    RebuildLayout();
    return true;
}

// Gathers the selected notes of all the sources into one new phrase on the target. The caller must
// hold the track lock. The old phrases keep their unselected notes, and those left with none are
// removed.
bool SongView::MoveSelectedNotesToTrack(const std::vector<Track*>& sources, Track* target)
{
    PhraseNoteList gathered(PhraseNoteList::kEmpty);
    int32_t earliest = INT32_MAX;
    int32_t latest = INT32_MIN;
    bool first = true;
    bool sameShape = true;
    int32_t transpose = 0;
    int32_t inversion = 0;
    std::vector<std::pair<Track*, PhraseInstance*>> emptied;
    for (Track* track : sources)
        for (PhraseInstance* phrase : track->phrases)
        {
            const PhraseNoteList& notes = phrase->edit_notes;
            PhraseNoteList kept(PhraseNoteList::kEmpty);
            // The phrase keeps its length even when the notes that filled its end move away.
            kept.length = notes.length;
            bool any = false;
            for (int i = 0; i < notes.CountEvents(); ++i)
            {
                const PhraseNoteEvent& note = notes.EventAt(i);
                if ((note.flags & kSelectedNoteFlag) == 0)
                {
                    kept.AddEvent(note);
                    continue;
                }
                PhraseNoteEvent copy = note;
                // Note starts count from their phrase, so they are turned into song ticks before
                // notes of different phrases are compared: a note at 128 in a phrase at 1024
                // becomes 1152.
                copy.start += phrase->start;
                earliest = std::min(earliest, copy.start);
                latest = std::max(latest, copy.start + copy.length);
                gathered.AddEvent(copy);
                any = true;
            }
            if (!any) continue;
            // The first phrase to give up a note sets the transposition and inversion; one that
            // differs clears sameShape, and the new phrase then gets 0 and 2 instead.
            if (first)
            {
                transpose = phrase->GetTransposeAmount();
                inversion = phrase->GetTransposeMode();
                first = false;
            }
            else if (phrase->GetTransposeAmount() != transpose || phrase->GetTransposeMode() != inversion)
                sameShape = false;
            // The phrase holds its notes in three places, and all three are replaced so that none
            // still has the moved ones.
            phrase->edit_notes = kept;
            phrase->definition.notes = kept;
            phrase->rendered_notes = kept;
            if (kept.CountEvents() == 0) emptied.emplace_back(track, phrase);
        }
    if (gathered.CountEvents() == 0) return false;
    // Left until the walk is over, since removing a phrase changes the lists the loops above go
    // through.
    for (auto& [track, phrase] : emptied)
        track->RemovePhrase(phrase, true, true);
    // Back to counting from the phrase, which will start at the earliest note: with earliest at
    // 1152, that note becomes 0.
    for (int i = 0; i < gathered.CountEvents(); ++i)
        gathered.EventAt(i).start -= earliest;
    int32_t length = kCompositeFallbackLength;
    // Rounds up to whole units. Notes from 1152 to 1500 span 348; (348 + 255) / 256 is 2 in whole
    // numbers, so the phrase is 512 long.
    if (latest > earliest)
        length = (latest - earliest + kCompositeLengthUnit - 1) / kCompositeLengthUnit * kCompositeLengthUnit;
    gathered.length = length;
    auto* phrase = new PhraseInstance();
    phrase->length = length;
    phrase->definition.length = length;
    phrase->definition.notes = gathered;
    phrase->edit_notes = gathered;
    phrase->rendered_notes = gathered;
    phrase->SetTransposeAndInversion(sameShape ? transpose : 0, sameShape ? inversion : 2, true);
    target->AddNewPhrase(std::unique_ptr<PhraseInstance>(phrase), earliest);
    return true;
}

// Makes the track selection follow the note selection, in editing mode 1 only: a composite track
// ends up selected if at least one of its notes is.
void SongView::SelectTracksOfSelectedNotes()
{
    if (song == nullptr || editing_mode != 1) return;
    song->DeselectAllTracks();
    bool seen = false;
    for (Track* track : song->tracks)
    {
        if (!MovesWithComposite(track, nullptr)) continue;
        seen = true;
        for (PhraseInstance* phrase : track->phrases)
        {
            const PhraseNoteList& notes = phrase->edit_notes;
            bool selected = false;
            // Stops at the first selected note, as one is enough to select the track.
            for (int i = 0; i < notes.CountEvents() && !selected; ++i)
                selected = (notes.EventAt(i).flags & kSelectedNoteFlag) != 0;
            if (selected)
            {
                track->SetSelected(true);
                break;
            }
        }
    }
    if (!seen) return;
    UpdateLayout(true);
    if (Window() != nullptr) Invalidate();
}
