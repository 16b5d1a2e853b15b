// Chords dropped on the master track: the chords a dropped MIDI file's import detects, the chord symbols of a
// dropped MusicXML file, and a progression whose chords are to keep the master track's harmonic rhythm.
//
// Held Ctrl (or a progression that asks for it) writes the chords one per chord slot from the slot under the
// drop, each taking that slot's place and length: the master track keeps its rhythm. Otherwise the chords
// come in as new slots of their own lengths from the tick under the drop.
//
// Chords dragged along the master track itself may swap places: with Alt held the chords they replace go to
// the slots the dragged ones came from.
#include "editor/songview/MasterTrackChordDrops.h"
#include "editor/songview/SongView.h"
#include "fileio/DroppedChordFile.h"
#include "framework/FourCC.h"
#include "framework/TList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr const char* kMasterDropUndo = "Chords were dropped on the master track";
constexpr const char* kMasterDropBusyText = "The song is busy: nothing was changed.";
constexpr const char* kMasterDropNoChordsText = "The file holds no chords: nothing was changed.";
constexpr const char* kMasterDropOutsideText = "The chords could not be placed there: nothing was changed.";
// What the song gives a chord without a length of its own when it comes in as a slot.
constexpr int32_t kFreeChordLength = 1024;
} // namespace

MasterTrackChordDrops::MasterTrackChordDrops(SongView& view) : fView(view) {}

MasterTrackChordDrops::~MasterTrackChordDrops() = default;

int32_t MasterTrackChordDrops::MasterTrackTickAt(const segmentinfo& row, float x) const
{
    return std::max(0, row.start + fView.RowOffsetAtX(row, x));
}

bool MasterTrackChordDrops::DropChordFileOnMasterTrack(const segmentinfo& row, PPoint point,
                                                       const dropped_chords& read, PString& error)
{
    const bool keepRhythm = (fView.CurrentModifiers() & SongView::kCtrlKey) != 0;
    return WriteChordsOnMasterTrack(read.chords.chords, MasterTrackTickAt(row, point.x), keepRhythm, false,
                                    error);
}

bool MasterTrackChordDrops::DropProgressionOnMasterTrack(const segmentinfo& row, PPoint point,
                                                         ChordProgression& progression, PString& error)
{
    return WriteChordsOnMasterTrack(progression.chords, MasterTrackTickAt(row, point.x), true, false, error);
}

bool MasterTrackChordDrops::DropChordsOnMasterTrack(bool allowSwap, PString& error)
{
    master_drag_state& drag = midi_drag_state;
    const uint32_t modifiers = fView.CurrentModifiers();
    const bool ctrl = (modifiers & SongView::kCtrlKey) != 0;
    bool written = false;
    if (fView.song == nullptr || drag.drag_progression == nullptr)
        error = kMasterDropNoChordsText;
    else
    {
        // A dragged progression, or the chords of a dragged file.
        const bool swap = allowSwap && (modifiers & SongView::kAltKey) != 0;
        written = WriteChordsOnMasterTrack(drag.drag_progression->chords, drag.drop_tick,
                                           drag.drag_force_keep_rhythm != 0 || ctrl, swap, error);
    }
    EndMasterTrackDrag();
    return written;
}

void MasterTrackChordDrops::SwapOutReplacedChords(const TList<BasicChord*>& chords, int32_t tick,
                                                  bool keepRhythm)
{
    SongFragment* root = fView.song->GetRootFragment();
    if (chord_list_3.IsEmpty() || root == nullptr) return;
    if (keepRhythm)
    {
        // The chords of the slots the drop fills, one for each slot the dragged chords came from, taken
        // before any is written: the two ranges may overlap.
        std::vector<BasicChord> replaced;
        for (SongFragment* source = MasterDragTargetSlot(tick);
             source != nullptr && replaced.size() < static_cast<size_t>(chord_list_3.CountItems());
             source = MasterSlotAfter(source))
            replaced.push_back(source->chord);
        size_t next = 0;
        for (const BasicChord* origin : chord_list_3)
        {
            SongFragment* slot = next < replaced.size() ? MasterDragTargetSlot(origin->start) : nullptr;
            if (slot == nullptr) break;
            slot->chord.Assign(replaced[next++], false);
            slot->chord.start = slot->start;
            slot->chord.length = slot->length;
        }
        return;
    }
    // Free: what the dropped chords will cover comes in where the first of the dragged ones stood.
    int64_t total = 0;
    for (const BasicChord* chord : chords)
        if (chord != nullptr) total += chord->length > 0 ? chord->length : kFreeChordLength;
    ChordProgression replaced;
    fView.song->GetChordsInRange(tick, static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX - tick)),
                                 replaced);
    if (replaced.CountChords() > 0)
        fView.song->InsertChordsAt(chord_list_3.ItemAt(0)->start, replaced.chords, -1.0f, nullptr);
}

bool MasterTrackChordDrops::WriteChordsOnMasterTrack(const TList<BasicChord*>& chords, int32_t tick,
                                                     bool keepRhythm, bool swap, PString& error)
{
    // Slots without a chord (a file whose import found no harmony) bring nothing to write.
    if (!HoldsChords(chords))
    {
        error = kMasterDropNoChordsText;
        return false;
    }
    SongFragment* root = fView.song->GetRootFragment();
    if (root == nullptr || tick < 0 || tick >= root->start + root->length)
    {
        error = kMasterDropOutsideText;
        return false;
    }
    bool windowLocked = false;
    if (!fView.TakeWindowLock(&windowLocked))
    {
        error = kMasterDropBusyText;
        return false;
    }
    if (!fView.song->trackLock.TryLock())
    {
        fView.ReleaseWindowLock(windowLocked);
        error = kMasterDropBusyText;
        return false;
    }
    fView.song->UpdateStructure();
    if (swap) SwapOutReplacedChords(chords, tick, keepRhythm);
    const int32_t end = keepRhythm ? fView.song->SetChordsFrom(tick, chords)
                                   : fView.song->InsertChordsAt(tick, chords, -1.0f, nullptr);
    if (end > 0)
    {
        fView.song->SetStructureChanged(true);
        fView.song->currentFragment = nullptr;
        fView.song->UpdateStructure();
    }
    fView.song->trackLock.Unlock();
    // The layout takes the track lock of its own.
    if (end > 0) fView.RebuildLayout();
    fView.ReleaseWindowLock(windowLocked);
    if (end <= 0)
    {
        error = kMasterDropOutsideText;
        return false;
    }
    fView.SetTimelinePosition(end, false, false);
    // What was dropped is at hand for a paste elsewhere.
    fView.song->CopyStructureRange(tick, end - tick, nullptr);
    fView.SetFocusArea(FourCC("mast"));
    fView.RecordUndo("%s", kMasterDropUndo);
    fView.BroadcastChange("SongStructureChanged", nullptr);
    return true;
}
