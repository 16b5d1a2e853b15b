#pragma once

#include "framework/TArray.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <cstdint>
#include <vector>

class NoteList;
struct BasicNote;
class PBuffer;
struct PhraseNoteGroup;
struct PhraseRhythmSection;
template <typename P> class TList;

// The notes of a phrase: a length in ticks (256 per quarter) and the events, kept in ascending start order.
//
// Shared conventions of every note-list operation:
// - nominal start = start - start_offset (feel moves both, so the nominal start stays on the grid); notes
//   start together when their nominal starts are equal;
// - end = start + length;
// - an event whose flags word is PhraseNoteEvent::kDeletedSlot is a deleted slot: bulk deletions mark first
//   and remove in one PurgeDeletedEvents pass; InsertEventSorted reuses marked slots;
// - the plain appends (AddEvent, AddEventCopy) leave restoring the order to the caller (SortEvents).
//
// Time arithmetic inside the list (ends, nominal starts, tolerances) is done wide, so stored values near the
// 32-bit limits compare sensibly instead of wrapping.
//
// Not thread-safe: an owner that shares a list between threads locks around it.
class PhraseNoteList
{
public:
    // The "nlst" chunk: tag, a one-byte version, length, count, the events as "PhNo" chunks, a 16-bit 0.
    static constexpr uint8_t kChunkVersion = 1;
    // A stored count above this is refused: no phrase comes near it, and every declared event is appended
    // even when the data ends early, so an unchecked count would let a few damaged bytes claim gigabytes.
    static constexpr int32_t kMaxStoredEvents = 1'000'000;
    // A cut-short chunk still yields its declared events, but no more than this many beyond what its
    // remaining bytes could hold (a stored event takes at least 8 bytes): a damaged count in a few bytes
    // must not fill memory with empty notes.
    static constexpr int32_t kMaxMissingEvents = 4096;
    static constexpr int32_t kSmallestStoredEvent = 8;
    // The size of the untagged event record of older files: 18 int32 fields and 2 unused bytes.
    static constexpr int32_t kLegacyRecordSize = 74;
    // GetSmallestStartDistance when no two neighbours start apart.
    static constexpr int32_t kNoStartDistance = 10'000'000;
    // GetLastNoteEnd when the list has events but none of them sounds.
    static constexpr int32_t kNoSoundingEnd = -10'000'000;
    // The nominal start GetChordIndices looks for when the asked group does not exist.
    static constexpr int32_t kMissingChordStart = -100;
    // The default bar.
    static constexpr int32_t kDefaultLength = 1024;

    // The records of the group and section operations (PhraseNoteGroups.h, PhraseRhythmSections.h).
    using notes_and_rests_event_info = PhraseNoteGroup;
    using note_start = PhraseRhythmSection;

    // One 4/4 bar of eight absolute eighth notes on middle C, strong accent.
    PhraseNoteList();
    struct EmptyTag
    {
    };
    static constexpr EmptyTag kEmpty{};
    // Length 0 and no events.
    explicit PhraseNoteList(EmptyTag);
    PhraseNoteList(const PhraseNoteList& other) = default;
    PhraseNoteList& operator=(const PhraseNoteList& other) = default;
    PhraseNoteList(PhraseNoteList&& other) noexcept = default;
    PhraseNoteList& operator=(PhraseNoteList&& other) noexcept = default;
    ~PhraseNoteList() = default;

    // ---- storage
    // Drops every event; a newLength of 0 or more becomes the length, a negative one keeps it.
    void Clear(int newLength = -1);
    int CountEvents() const { return events.CountItems(); }
    // Index clamped into the list (as every element access of the list is).
    PhraseNoteEvent& EventAt(int index) { return *events.ItemAt(index); }
    const PhraseNoteEvent& EventAt(int index) const { return *events.ItemAt(index); }

    // Appends the "nlst" chunk.
    void Flatten(PBuffer& out) const;
    // Reads an "nlst" chunk at in's cursor, also one holding the untagged records of older files. -1 (list
    // unchanged) for data ending before the tag or the version, a wrong tag, another version, a count above
    // kMaxStoredEvents or one that outruns the data by more than kMaxMissingEvents; otherwise 0: a chunk cut
    // short still yields its declared events, their missing fields 0.
    int Unflatten(PBuffer& in);

    // The melody engine's flat form (velocity from the level, source = event index).
    NoteList ToNoteList() const;
    // One event in that form, with source as given.
    static BasicNote ToBasicNote(const PhraseNoteEvent& event, int32_t source);

    // ---- adding, ordering, deleting
    // Appends a default event and returns it for filling (valid until the list next grows or shrinks).
    PhraseNoteEvent& AddEvent();
    // Appends a copy; its index.
    int AddEvent(const PhraseNoteEvent& event);
    void AddEventCopy(const PhraseNoteEvent& event);
    // Inserts a copy behind every live event that starts at or before it, reusing a run of deleted slots
    // directly before that place. With replace, a live event just before that starts at the same tick is
    // overwritten instead; otherwise that event is cut to end where the new one starts. The new event's
    // index.
    int InsertEventSorted(const PhraseNoteEvent& event, bool replace);
    // Restores start order (then note_index, steps or else semi, oct) when some start is below its
    // predecessor's; a list already ascending by start is left as it is. Whether it sorted.
    bool SortEvents();
    // What SortEvents orders by, for an event placed at start.
    static uint64_t StartOrderKey(int32_t start, const PhraseNoteEvent& event);
    // The order SortEvents gives events with these keys (in list order): for each new place, the index of the
    // event that goes there. Empty when the starts already ascend, as SortEvents then leaves the list alone.
    static std::vector<int> StartOrder(const std::vector<uint64_t>& keys);
    // Inserts copies of source's events moved by offset, in source order, until one would start at or after
    // limit. source may be this list.
    void InsertCopiesShifted(const PhraseNoteList& source, int offset, int limit);
    // Marks every event with from <= start < to as a deleted slot; the list's event count (slots included).
    int MarkEventsDeleted(int from, int to);
    void PurgeDeletedEvents();
    // Removes the events flagged hidden (a deleted slot has every flag, so goes too).
    void RemoveHiddenEvents();
    // Removes the events whose note_rendered lies outside 0..127.
    void RemoveUnrenderedEvents();
    void MoveEvents(int delta);
    // Multiplies starts and lengths by to/from (single precision, truncated, held within 32 bits). Nothing
    // for from 0.
    void ScaleTimes(int from, int to);
    void ClearSemitoneOffsets();
    // Drops the first articulation and the sets it was chosen from; the second articulation stays.
    void ClearArticulation();

    // ---- queries. The collecting ones append indices in ascending order without emptying `out`.
    // The chord-th group of events starting together (counted from the end for negative chord), wherever in
    // the list its members lie.
    void GetChordIndices(TArray<int>& out, int chord) const;
    void FindEventsWithPitch(TArray<int>& out, int pitch) const;
    void FindEventsStartingNear(TArray<int>& out, int tick, int tolerance) const;
    void FindEventsEndingNear(TArray<int>& out, int tick, int tolerance) const;
    // from <= end <= to.
    void FindEventsEndingIn(TArray<int>& out, int from, int to) const;
    // Nominal start >= from and end <= to.
    void FindEventsWithin(TArray<int>& out, int from, int to) const;
    void FindEventsStartingAt(int tick, TArray<int>& out) const;
    // Nominal start in [from, to); the largest end among them, 0 when none.
    int FindEventsStartingIn(TArray<int>& out, int from, int to) const;
    // Nominal start in [from, to), and the notes begun before from still sounding at it; the largest end of
    // the first kind only, 0 when none.
    int FindEventsSoundingIn(TArray<int>& out, int from, int to) const;
    void FindShortestEvents(TArray<int>& out) const;
    void FindLongestEvents(TArray<int>& out) const;
    // The smallest non-zero start difference of neighbouring events; kNoStartDistance when none.
    int GetSmallestStartDistance() const;
    // Over the sounding pitches (0..127): the highest (0 when none), the lowest (127 when none).
    int16_t GetHighestPitch() const;
    int16_t GetLowestPitch() const;
    // The highest sounding pitch among events with from <= start < from + length; 0 when none.
    int16_t GetHighestPitchIn(int from, int length) const;
    bool IsMonophonic() const;
    // The event with the smallest start at or after tick (lowest index on ties); -1 when none.
    int FindFirstStartAtOrAfter(int tick) const;
    // The largest end of a sounding event; 0 for an empty list, kNoSoundingEnd when none sounds.
    int GetLastNoteEnd() const;
    // The event with the smallest start and the one with the largest end (lowest index on ties); -1 each for
    // an empty list.
    void GetFirstAndLastNote(int* first, int* last) const;

    // ---- helpers shared by the note-list operations, computed wide
    static int64_t NominalStartOf(const PhraseNoteEvent& event)
    {
        return int64_t{event.start} - event.start_offset;
    }
    static int64_t EndOf(const PhraseNoteEvent& event) { return int64_t{event.start} + event.length; }
    static bool IsSounding(const PhraseNoteEvent& event)
    {
        return event.note_rendered >= 0 && event.note_rendered <= 127;
    }

    int32_t length = 0;
    TArray<PhraseNoteEvent> events;
};
