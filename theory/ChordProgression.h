#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "theory/BasicChord.h"

#include <cstdint>

class PBuffer;
class PDrawSurface;
struct PPoint;
class Scale;

inline constexpr uint32_t kChordProgressionChunkTag = 0x67727063; // bytes "cprg" in file order
inline constexpr int kChordProgressionMaxNameLength = 250;
inline constexpr int kChordProgressionMaxStoredChords = 256;

// A named, ordered list of chords with their lengths in ticks (256 per quarter note). A chord's start is the
// sum of the lengths before it; a length of 0 or less means no length is given.
class ChordProgression
{
public:
    ChordProgression();
    // One chord per space-separated chord name; the name stays empty.
    explicit ChordProgression(PString chordNames);
    ChordProgression(const ChordProgression&) = delete;
    ChordProgression& operator=(const ChordProgression&) = delete;
    ~ChordProgression() = default;

    // Replaces the chords by copies of source's (and the name by source's). keepLengths gives the copies the
    // old lengths in order, the last old length repeating; with no old chords the lengths become 0. A null
    // source only empties the chord list.
    void CopyFrom(const ChordProgression* source, bool keepLengths);
    // Same chords, voicings and lengths; names are not compared.
    bool IsEqual(const ChordProgression& other) const;

    // The "cprg" chunk at the write end, aligned to 4 bytes from the buffer start and padded to 4. 0.
    int Flatten(PBuffer* out) const;
    // 0, or -1 (progression unchanged unless the stored count is out of range: then the name is read and
    // the list is empty).
    int Unflatten(PBuffer* in);

    // Sets every start from the lengths before it; the total length.
    int UpdateChordPositions();
    // Cuts or stretches the end so the progression lasts ticks; chords starting at or past ticks go, except
    // a last remaining chord.
    void SetTotalLength(int ticks);

    BasicChord* GetChord(int index) const;
    int CountChords() const { return chords.CountItems(); }
    // A copy at index; a negative index or one at or past the end appends.
    void InsertChord(const BasicChord& chord, int index);
    // Null is ignored; longer names are cut to 250 characters.
    void SetName(const char* text);

    // The display names of the first 64 chords, joined by the "chord_list_separator" setting.
    PString GetChordListText(const Scale* scale) const;
    // The picture a dragged progression shows: its chord list on a light ground and, when its chords have
    // lengths, "Length: n/4" below; the hot spot a few pixels in. False when the image cannot be made.
    bool CreateDragImage(PDrawSurface* image, PPoint* hotSpot) const;
    void ResolveScaleDegrees(const Scale* scale);
    // Replaces up to count chords (degree mode) on the degrees set in degreeMask by random borrowed chords,
    // drawing from the global random state; the number replaced.
    int AddBorrowedChords(int count, int degreeMask, const Scale* scale);

    PString name;
    TObjectList<BasicChord*> chords{true};
};
