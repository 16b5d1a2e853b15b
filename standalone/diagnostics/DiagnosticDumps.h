#pragma once

#include "framework/PString.h"
#include "framework/TList.h"

#include <cstdint>
#include <functional>

class BasicChord;
class Database2;
class ChordProgressionRule;
class NoteList;
class PhraseInstance;
class PhraseNoteEvent;
class PhraseNoteList;
class Song;
class SongFragment;
class TagList;
class Track;
struct TimedEvent;
struct file_browser_entry;
struct guitar_decision_tree_node;
struct guitar_fingering;
struct guitar_position;
struct guitar_setup;
struct guitar_tab_state;
template <typename T> class TArray;

// Developer's dumps: each renders the fields of one object as readable text for whoever is diagnosing. No
// menu, key or setting reaches them; they read on the caller's thread and change nothing, so the caller
// holds the object's lock (the song's for songs and tracks). Ticks are 256 to the quarter note; "%.3f"
// beside a tick value shows it in quarter notes.
namespace diagnostics
{
// A chord: its placement, display name, degree mode, root, octave and bass, intervals, rendered notes,
// harmony value and simplicity.
PString DumpChord(const BasicChord& chord);
// The simplicity the chord dump shows: 4 for the bare fifth (0, 7), else the sum of the intervals' weights.
int32_t ChordSimplicity(const BasicChord& chord);
// A short MIDI message packed as status | data1 << 8 | data2 << 16: channel, kind and value, with a line end
// (nothing after the kind for system messages and data bytes).
PString DumpMIDIMessage(uint32_t message);
// One event of a track's rendered list on one line: its beat, kind, channel (the event keeps none: it plays
// on its track's, given here), note and velocity, and the block positions the renderer placed it at and
// ends it at (frames, as the renderer wrote them).
PString DumpNoteOnOffEvent(const TimedEvent& event, int32_t channel);
PString DumpNoteList(const NoteList& list);
PString DumpPhraseNoteList(const PhraseNoteList& list);
// One line per event, appended to text.
void DumpPhraseNoteEvents(const PhraseNoteList& list, PString& text);
PString DumpPhraseInstance(PhraseInstance& instance);
PString DumpTrack(Track& track);
// A pointer list: "%s (%d items):\n" with the title ("TList" when null), then one formatted line per item.
template <typename T>
PString DumpList(const TList<T*>& list, const std::function<PString(T*)>& formatter, const char* title)
{
    PString text = PString::Format("%s (%d items):\n", title != nullptr ? title : "TList", list.CountItems());
    for (int i = 0; i < list.CountItems(); ++i)
        text += PString::Format(" [%d]: %s\n", i, formatter(list.ItemAt(i)).String());
    return text;
}
PString DumpTracks(const Song& song, const char* title);
// The fragment at depth, its chord's full dump, then its children one level deeper.
PString DumpSongFragment(const SongFragment& fragment, int depth);
PString DumpTagList(const TagList& tags);
// Every track's MIDI events, one line each in 96 ticks to the quarter since the previous, into a new file at
// path; applies the song's pending structure changes first. 0, or -1 when the file cannot be created.
int32_t DumpMIDITracks(Song& song, const char* path);
// The song's chords and scales with their places (stale lists are rebuilt first).
PString DumpChordsAndScales(Song& song);
// Guitar fingerings: one string's entry (its MIDI note from the setup's tuning), a whole fingering, the
// tuning and the setup's search limits.
PString DumpGuitarFingeringEntry(const guitar_position& entry, const guitar_setup& setup);
PString DumpGuitarFingering(const guitar_fingering& fingering, const guitar_setup& setup);
PString DumpGuitarTuning(const guitar_setup& setup);
PString DumpGuitarSetup(const guitar_setup& setup);
// One event of the guitar conversion: its kind and pitch, the fingering word its note event caches, and the
// position chosen for it among its candidates (every candidate one line, the chosen one starred).
PString DumpGuitarNoteEvent(const guitar_decision_tree_node& event, const guitar_setup& setup);
// The conversion's sounding strings: each string's current position, by the state's own tuning.
PString DumpGuitarStrings(const guitar_tab_state& state);
// A database: its address, file extension, root folder and record count, then each record's index and name.
// The caller holds the database's lock.
PString DumpDatabase(const Database2& database);
// A file browser entry on one line: name, parent folder, own folder id, the name the list shows (the entry
// keeps no other), flags and size.
PString DumpFileBrowserEntry(const file_browser_entry& entry);
// The rule set as C source that makes it, written into text (replacing it); the number of transition rules.
int32_t ExportRulesAsCode(const ChordProgressionRule& rules, PString& text);
} // namespace diagnostics
