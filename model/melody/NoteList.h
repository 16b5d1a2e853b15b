#pragma once

#include "framework/TArray.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"
#include "model/melody/BasicNote.h"

#include <cstdint>

class PBuffer;
struct RandomState;

// The melody engine's plain note list: a length in ticks (256 per quarter) and the notes by value. Phrase
// note lists are converted into one, worked on with the operations below and converted back, so the
// operations keep `source` and `flags` of every note they move or cut.
//
// Queries that walk groups of notes sort the list first; the sort is unstable, so notes with equal starts
// end in no particular order among themselves.
class NoteList
{
public:
    // One group of notes that start together within a tolerance (BuildEventInfo). When the group was built
    // over phrase note events, noteIndices index those events.
    struct event_info
    {
        int32_t start = 0;  // start of the group's first note
        int32_t length = 0; // from minStart to the next group's first start (last group: to the list's end)
        int32_t minStart = 0;
        int32_t maxStart = 0;
        int32_t maxEnd = 0;     // never less than start
        int32_t prevLength = 0; // length of the group scanned before, retained or not
        bool hasFrozen = false;
        bool isFirst = false;
        bool isLast = false;
        bool prevHasFrozen = false;
        float avgVelocity = 0.0f;
        TArray<int32_t> noteIndices;
    };

    // Counts read from an "NLst" chunk above this are refused: no melody comes near it.
    static constexpr int32_t kMaxStoredNotes = 1000000;
    static constexpr int32_t kChunkVersion = 2;

    NoteList() = default;
    explicit NoteList(int32_t listLength) : length(listLength) {}

    int CountNotes() const { return notes.CountItems(); }
    void AddNote(const BasicNote& note) { notes.Add(note); }

    // ---- the "NLst" chunk (NoteListChunk.cpp)
    // Always version 2.
    void Flatten(PBuffer* out) const;
    void Flatten(PBuffer& out) const { Flatten(&out); }
    // Replaces length and notes. -1, with the list untouched, for a missing or wrong tag, a version other
    // than 1 or 2, or a note count above kMaxStoredNotes; data cut short reads as zeros.
    int32_t Unflatten(PBuffer* in);
    int32_t Unflatten(PBuffer& in) { return Unflatten(&in); }
    // One note's eight words in file order (semi and oct last).
    static void FlattenNote(PBuffer& out, const BasicNote& note);

    // ---- order and removal (NoteList.cpp)
    // By start only.
    void Sort();
    // Drops every note with a negative length or a rest placeholder, keeping the order of the rest.
    void PurgeRemoved();
    // Every note gets center - range/2 + r * range, clamped to 0..1, r drawn in note order from a copy of rnd
    // (null: of the program-wide state): the caller's state does not advance, so a stored seed repeats.
    void RandomizeVelocities(float center, float range, RandomState* rnd);

    // ---- groups (NoteListGroups.cpp)
    // Sorts, then appends one record per event group (notes whose start lies within tolerance of the group's
    // first start) that is at least minLength long and, unless includeFrozen, holds no frozen note.
    void BuildEventInfo(TObjectList<event_info*>& out, int32_t tolerance, int32_t minLength,
                        bool includeFrozen);
    // One plain note (pitch 60) per event group of tolerance 8, as long as its longest member.
    NoteList ToRhythm();

    // Start groups are runs of notes with exactly the same start, numbered from 0 in start order; a group's
    // duration runs to the next group's start (the last one's to the list's length).
    int CountStartGroups();
    int CountSoundingGroups(int32_t minDuration);

    // ---- time edits (NoteListTime.cpp)
    // Notes that sound across tick are cut there; the second halves are appended, then the list is sorted.
    void SplitAt(int32_t tick);
    // Cuts amount ticks out at from; later notes move earlier, the list's length stays. With keepTails a note
    // that starts inside the range keeps its part behind it.
    void RemoveTime(int32_t from, int32_t amount, bool keepTails);
    // Notes starting within 32 ticks of tick move by delta keeping their ends; notes ending in the 64 ticks
    // up to tick absorb the change.
    void ShiftStartsNear(int32_t tick, int32_t delta);
    // The listed notes move by delta keeping their ends; notes ending in the 63 ticks up to tick absorb the
    // change. Empties indices.
    void DelayNotes(int32_t tick, int32_t delta, TArray<int32_t>& indices);

    // ---- rhythm displacement (NoteListDisplacement.cpp)
    // One random variation: one unfrozen event group (tolerance 8) moves earlier (direction 0) or later on
    // its own (singleGroup), or time is closed or opened after it (the rest of the list moves with it).
    // amount <= 0 chooses the offset from the group's room. The one draw comes from a copy of rnd, so a
    // stored state chooses the same group every time (null: the program-wide state, which advances whenever a
    // candidate group exists). Whether the list changed; opening time also reports true when a group was
    // chosen but its offset did not fit.
    bool DoRhythmDisplacement(int direction, int singleGroup, int amount, RandomState* rnd);

    // ---- rhythm mapping (NoteListRhythmMapping.cpp)
    // How a note's length follows when it is moved onto a rhythm.
    enum class MapOption : int32_t
    {
        ScaleToNewLength = 0,
        PreserveLengthOrShorten = 1,
        PreserveOriginalLength = 2,
        FromRhythm = 3,
    };
    // A copy whose event groups (tolerance, frozen ones too) take, in order, the starts of rhythm's notes in
    // array order; groups beyond the rhythm keep their notes as they were.
    NoteList MapRhythmToNotes2(const NoteList& rhythm, MapOption option, int tolerance) const;
    // This list's start groups refitted into rhythm's onsets (event groups of tolerance 8); with fewer onsets
    // the nearest melody groups are kept, with more the melody is stretched over them and re-struck on each.
    // option: 0 scales lengths, 1 clips them at the target span's end, other values keep them. Sorts this
    // list.
    NoteList FitToRhythm(const NoteList& rhythm, int option);
    // Appends to out the notes of source's start group i fitted into target_groups[i] (start and length), for
    // every target group. mode as FitToRhythm's option. When a source group is missing or lasts no time there
    // is no sensible fit, and out is left as it was.
    static void FitStartGroups(const TArray<BasicNote>& target_groups, NoteList& source, NoteList& out,
                               int mode);

    int32_t length = 0;
    TArray<BasicNote> notes;

private:
    // One past the last member of the event group that begins at first (sorted list).
    int EventGroupEnd(int first, int32_t tolerance) const;
    // One past the last note with the start of note first (sorted list).
    int StartGroupEnd(int first) const;
    int32_t StartGroupDuration(int first, int end) const;
    bool GroupSounds(int first, int end) const;
};

// For each of the ascending starts a, the index of its partner among the ascending starts b: the nearest
// start that keeps the pairs in order, so two entries of a share a partner only when b is too short. -1 where
// no fitting partner exists.
TArray<int32_t> PairOnsets(const TArray<int32_t>& a, const TArray<int32_t>& b);

// True when no event listed by the group has both the note index and the octave of event i. Over the
// groups of a phrase note list's events it tells whether a chord repeats the one before it. Indices are
// clamped into the events.
template <typename Event>
bool IsNoteUnmatchedInGroup(const TArray<Event>& events, int i, const NoteList::event_info& group)
{
    const Event& probe = *events.ItemAt(i);
    for (const int32_t index : group.noteIndices)
    {
        const Event& other = *events.ItemAt(index);
        if (other.note_index == probe.note_index && other.oct == probe.oct) return false;
    }
    return true;
}
