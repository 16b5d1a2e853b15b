// Chords dropped on the master track: the chords a dropped MIDI file's import detects, the chord symbols of a
// dropped MusicXML file, and a progression whose chords are to keep the master track's harmonic rhythm.
//
// Held Ctrl (or a progression that asks for it) writes the chords one per chord slot from the slot under the
// drop, each taking that slot's place and length: the master track keeps its rhythm. Otherwise the chords
// come in as new slots of their own lengths from the tick under the drop.
#include "editor/songview/SongView.h"

#include "fileio/MIDIDropContext.h"
#include "fileio/MusicXMLHarmony.h"
#include "framework/FourCC.h"
#include "framework/TList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <algorithm>

namespace
{
constexpr const char* kMasterDropUndo = "Chords were dropped on the master track";
constexpr const char* kMasterDropBusyText = "The song is busy: nothing was changed.";
constexpr const char* kMasterDropNoChordsText = "The file holds no chords: nothing was changed.";
constexpr const char* kMasterDropOutsideText = "The chords could not be placed there: nothing was changed.";
constexpr const char* kMasterDropMusicXMLText = "The MusicXML file could not be read.";
constexpr const char* kMasterDropMIDIText = "The MIDI file could not be read.";
} // namespace

int32_t SongView::MasterTrackTickAt(const segmentinfo& row, float x) const
{
    return std::max(0, row.start + RowOffsetAtX(row, x));
}

bool SongView::DropChordFileOnMasterTrack(const segmentinfo& row, PPoint point, const char* path, bool midi,
                                          PString& error)
{
    const int32_t tick = MasterTrackTickAt(row, point.x);
    const bool keepRhythm = (CurrentModifiers() & kCtrlKey) != 0;
    if (midi)
    {
        // The import is this drop's alone: nothing of the file stays once its chords are in.
        PString importError;
        MIDIDropContext import(
            [&importError](const PString& text, uint32_t colour)
            {
                if (colour == MIDIDropContext::kErrorColour) importError = text;
            });
        Song* imported = import.LoadSong(path, true);
        if (imported == nullptr)
        {
            error = importError.IsEmpty() ? PString(kMasterDropMIDIText) : importError;
            return false;
        }
        TList<BasicChord*> chords;
        imported->CollectChords(chords);
        return WriteChordsOnMasterTrack(chords, tick, keepRhythm, error);
    }
    ChordProgression symbols;
    if (!ReadMusicXMLHarmony(path, &symbols))
    {
        error = kMasterDropMusicXMLText;
        return false;
    }
    return WriteChordsOnMasterTrack(symbols.chords, tick, keepRhythm, error);
}

bool SongView::DropProgressionOnMasterTrack(const segmentinfo& row, PPoint point,
                                            ChordProgression& progression, PString& error)
{
    return WriteChordsOnMasterTrack(progression.chords, MasterTrackTickAt(row, point.x), true, error);
}

bool SongView::WriteChordsOnMasterTrack(const TList<BasicChord*>& chords, int32_t tick, bool keepRhythm,
                                        PString& error)
{
    // Slots without a chord (a file whose import found no harmony) bring nothing to write.
    bool any = false;
    for (const BasicChord* chord : chords)
        any |= chord != nullptr && SongFragment::IsChordSet(*chord);
    if (!any)
    {
        error = kMasterDropNoChordsText;
        return false;
    }
    bool windowLocked = false;
    if (!TakeWindowLock(&windowLocked))
    {
        error = kMasterDropBusyText;
        return false;
    }
    if (!song->trackLock.TryLock())
    {
        ReleaseWindowLock(windowLocked);
        error = kMasterDropBusyText;
        return false;
    }
    const int32_t end =
        keepRhythm ? song->SetChordsFrom(tick, chords) : song->InsertChordsAt(tick, chords, -1.0f, nullptr);
    if (end > 0)
    {
        song->SetStructureChanged(true);
        song->currentFragment = nullptr;
        song->UpdateStructure();
    }
    song->trackLock.Unlock();
    // The layout takes the track lock of its own.
    if (end > 0) RebuildLayout();
    ReleaseWindowLock(windowLocked);
    if (end <= 0)
    {
        error = kMasterDropOutsideText;
        return false;
    }
    SetTimelinePosition(end, false, false);
    // What was dropped is at hand for a paste elsewhere.
    song->CopyStructureRange(tick, end - tick, nullptr);
    SetFocusArea(FourCC("mast"));
    RecordUndo("%s", kMasterDropUndo);
    BroadcastChange("SongStructureChanged", nullptr);
    return true;
}
