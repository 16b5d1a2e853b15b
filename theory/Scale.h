#pragma once

#include "framework/PString.h"
#include "theory/BasicChord.h"
#include "theory/FixedList.h"

#include <array>
#include <cstdint>

class PBuffer;
template <typename T> class TArray;

inline constexpr int kScaleMaxNotes = 12;
inline constexpr uint32_t kScaleChunkTag = 0x7363616C; // 'scal', bytes "lacs" in a file

// Degree and alteration of one pitch class: degree is an index into the numbering list (-1 when no scale note
// lies within six semitones), alteration the signed distance from that degree's note.
struct ScaleDegree
{
    int8_t degree = -1;
    int8_t alteration = 0;

    friend bool operator==(const ScaleDegree&, const ScaleDegree&) = default;
};

using ScaleNoteList = FixedList<int16_t, kScaleMaxNotes>;

// A key and a scale or mode: the root, the notes as semitones above it and the degree of every pitch class.
// A plain value, copied freely. A scale named "Auto" follows the chords and keeps the chord it came from.
class Scale
{
public:
    // Empty: no name, no notes, root 0.
    Scale();
    // count intervals (at most 12) when given; "Major", "Minor", "Chromatic" and "tmp" bring their own.
    Scale(const char* name, int count, const void* intervals);
    // Mode 0 Major, 1 Dorian, 2 Phrygian, 3 Lydian, 4 Mixolydian, 5 Minor, 6 Locrian from the scale library
    // (C Major when the library lacks it), on C.
    explicit Scale(int mode);
    // Copies everything but the valid flag: a copy is valid.
    Scale(const Scale& other);
    // Copies everything, the valid flag too.
    Scale& operator=(const Scale& other);
    ~Scale() = default;

    void SetMajor();
    void SetMajorOrMinor(int root, bool minor);
    // "Eb Dorian": the key and the library scale of that name.
    void SetFromText(const char* text);
    // The library scale that holds the chord's notes, on the chord's root.
    void SetFromChord(const BasicChord* chord);
    // Recomputes the degree of every pitch class; needed after editing the notes by hand.
    void UpdateDegreeTable();

    bool IsValid() const;
    // "D Dorian", or "Auto (Dm7)" for a scale that follows the chords.
    PString GetName() const;
    // Where the scale sorts in lists of fitting scales, by its name: the plain major and minor first, then
    // the harmonic and melodic ones, the church modes, other major or minor names, names with a mode in
    // them, other seven-note scales, and the rest by their note count.
    int32_t GetKindRank() const;
    bool ContainsNote(int pitch) const;
    bool ContainsChord(const BasicChord& chord) const;
    bool IsSameAs(const Scale* other) const;
    int GetModeIndex() const;
    // 0 major (root, third and fifth in the scale), 1 minor, -1 neither.
    int GetTonality() const;
    // 1 flats, 0 sharps, -1 a scale with no preference.
    int PrefersFlats() const;
    int GetSupersetKind() const;
    int GetDegreeOfNote(int pitch, int8_t* alteration) const;
    int GetPitchClassOfDegree(int degree, int alteration) const;
    int FindNearestDegree(int pitch, int8_t* offset, int8_t* octave) const;
    bool GetStepDistance(int from, int to, int8_t* steps, bool targetMustBeInScale) const;
    int TransposeByDegrees(int pitch, int steps) const;
    PString GetRomanNumeralOfNote(int pitch) const;
    int GetSortRank() const;
    bool MatchesFilter(uint8_t flags) const;

    // ---- chords of the scale
    uint8_t GetTriadFlags(int index) const;
    // out needs room for one entry per interval.
    void GetTriadKinds(char* out) const;
    void GetDiatonicTriads(TArray<BasicChord>& out) const;
    void GetDiatonicChords(TArray<BasicChord>& out) const;
    // The diatonic chords with each triad replaced by the first modal-interchange chord of its degree that
    // the scale lacks (defined with the borrowed-chord list).
    void GetBorrowedDiatonicChords(TArray<BasicChord>& out) const;
    void GetTriadForNote(int pitch, BasicChord* out) const;
    void GetTonicChord(BasicChord* out) const;

    // ---- the "scal" chunk
    int Flatten(PBuffer* out) const;
    // 0, or -1 (scale unchanged) for a wrong tag or version.
    int Unflatten(PBuffer* in);

    // The list degrees are numbered against: the major scale with traditional notation, else the naming notes
    // when there are any, else the intervals.
    std::span<const int16_t> NumberingList() const;
    const std::array<ScaleDegree, 12>& DegreeTable() const { return degreeTable; }

    ScaleNoteList namingNotes; // degrees are numbered and named against these when present
    std::array<ScaleDegree, 12> degreeTable{};
    ScaleNoteList noChordBaseNotes; // no diatonic chord is built on these
    PString name;
    int16_t root = 0;
    ScaleNoteList intervals; // ascending semitones above the root, the first 0
    int32_t start = 0;
    int32_t length = 0;
    BasicChord chord;                // the chord an "Auto" scale came from
    int32_t traditionalNotation = 0; // the setting at the last degree-table computation
    uint8_t valid = 1;

private:
    void CopyFrom(const Scale& other);
};

// Index of the first scale kind ("Major", "Minor", "Harmonic Major" … "Locrian") whose notes hold every
// interval; 0 when none does.
int IdentifyScaleKind(int count, const int16_t* intervals);
