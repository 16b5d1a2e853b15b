#pragma once

#include "framework/PString.h"
#include "theory/FixedList.h"
#include "theory/GuitarFingering.h"

#include <array>
#include <cstdint>
#include <span>

class PBuffer;
class Scale;
struct noteinfo;
struct Signature;
template <typename T> class TArray;
template <typename P> class TList;

inline constexpr int kChordMaxIntervals = 32;
inline constexpr int kChordMaxVoicedNotes = 64;
inline constexpr int kVoicingTableSize = 64;
inline constexpr int kNoSavedOctave = -10;
inline constexpr uint8_t kNoChordVelocity = 127;       // a chord's velocity byte without a velocity pattern
inline constexpr uint32_t kChordChunkTag = 0x63687264; // 'chrd', bytes "drhc" in a file

// An encoded voicing: entries of a header byte and its octave offsets, ended by a 0 byte.
using VoicingTable = std::array<uint8_t, kVoicingTableSize>;

// Triad kinds of GetTriadKind.
inline constexpr int kTriadMajor = 0;
inline constexpr int kTriadMinor = 1;
inline constexpr int kTriadDiminished = 2;
inline constexpr int kTriadAugmented = 3;

// One chord, everywhere in the program: a root (or a scale degree) and its intervals, an optional slash
// bass, an octave, a place in time, a voicing and a cached guitar fingering, with the MIDI notes computed
// from them. A plain value, copied freely.
class BasicChord
{
public:
    BasicChord();
    // The interval list (at most 32); with firstIsAbsolute the first value is a MIDI pitch that gives root
    // and octave and is taken off every value. The name "tmp" gives C major.
    BasicChord(const char* name, int count, const short* intervals, bool firstIsAbsolute = false);
    // Reads a chord text (SetFromName); "tmp" gives C major without reading.
    explicit BasicChord(const char* name);
    // Copies the chord but not its valid flag (a copy is valid), its voiced entries, its saved voicing
    // pattern or the notes its fingering was computed for.
    BasicChord(const BasicChord& other);
    // Copies every field.
    BasicChord& operator=(const BasicChord& other);
    // As the copy, but the texts change hands instead of being copied: other receives this chord's old texts.
    // Neither allocates nor frees, so a chord prepared elsewhere can be put in place on the audio thread.
    BasicChord& operator=(BasicChord&& other) noexcept;
    ~BasicChord() = default;

    // Takes other's content but keeps this chord's place in time (and, with keepOwnVoicing, its voicing).
    void Assign(const BasicChord& other, bool keepOwnVoicing);

    // ---- setting the content
    // Empty chord: no names, no intervals, no voicing, root 0, no bass, no octave; the length stays.
    void Clear();
    void SetMajor();
    void SetTriad(int root, bool minor);
    void SetNoChord();
    // A pitch class; 12 … 23 change only the pitch class, above 23 also set the octave.
    void SetRoot(int note);
    void AddInterval(int semitones);
    // Reads a chord text: a letter chord (C#m7/G#), a roman numeral (bVII7, V/iii) or a degree number (b3m).
    // Never fails: an unreadable text gives C major.
    void SetFromName(const char* text);
    // Reads a chord text in one pass, without SetFromName's shortening: false (the chord then empty) when
    // the whole text is no chord name ("Dorian" is not D major).
    bool SetFromNameStrict(const char* text);
    // Whether one of the short names equals the query (letters other than M lower-cased).
    bool MatchesShortName(const char* query) const;

    // ---- voicing
    // Stores the pattern text and keeps one octave offset per tone (further ones go to extraPlacements).
    void SetVoicing(PString text);
    // Stores the pattern text with every octave offset it lists. Takes off the velocity pattern.
    void SetVoicingPattern(PString text);

    // ---- velocity pattern
    // The velocity the chord's notes play with, and the share of it each tone takes, from the lowest tone
    // (127 the whole velocity; tones past the shares given take the whole). A velocity of 127 is no pattern:
    // the notes keep their own velocities.
    void SetVelocityPattern(uint8_t chordVelocity, std::span<const uint8_t> shares);
    bool HasVelocityPattern() const { return velocity != kNoChordVelocity && notes.Count() > 0; }
    // The velocity of tone (0 the lowest, wrapping over the chord's tones as pitch resolution does).
    int ToneVelocity(int tone) const;
    // The pattern text; a voicing table without a text is first given "Custom@" and its text form.
    PString& GetVoicingName();
    // GetVoicingName's text without giving the chord one.
    PString VoicingNameText() const;
    // voicedNotes and voicedEntries from notes and the voicing table.
    void ApplyVoicing();
    // Empties the voicing: pattern texts, tables, voiced entries, saved octave.
    void ClearVoicing();
    // The variant of the pattern with the fewest tones (the first of equals); "" when there is none.
    static PString GetShortestInversion(PString& pattern);
    // Picks the inversion and octave whose voicing lies closest to the previous chord; search false restores
    // what the last search saved.
    void ChooseInversionForVoiceLeading(bool search, const BasicChord* previous, const Scale* scale);
    int GetVoiceLeadingDistance(const BasicChord& previous) const;

    // ---- notes
    // notes and voicedNotes against the scale (degree chords need one).
    void CalculateNotes(const Scale* scale);
    int GetNotePitch(int index, const Scale* scale);
    int GetBassPitch(const Scale* scale) const;
    // Same root and intervals once both are resolved against the scale; bass, octave, names, voicing aside.
    static bool IsSameChord(const BasicChord& a, const BasicChord& b, const Scale* scale);
    bool IsIdentical(const BasicChord& other) const;
    bool ContainsPitch(int pitch, const Scale* scale, int* index = nullptr) const;
    bool ContainsChord(const BasicChord& other, const Scale* scale) const;
    int GetNearestChordPitch(int pitch, const Scale* scale) const;
    // kTriadMajor … kTriadAugmented from the first three intervals; -1 for anything else.
    int GetTriadKind() const;
    bool HasDegree(int degree, int* found = nullptr) const;
    // The pitch-class set of the chord on its root (C = 0x800 … B = 0x001).
    int GetPitchClassSet() const;
    // Root part, a space and the long name ("D Minor 7th", "II Minor 7th"), the bass and the voicing's name;
    // the low four bits of style choose letters (0), numerals (1, 15), numerals cased by the triad (2),
    // functional symbols (3) or no root (4 … 14); 0x400 adds the octave to numerals. Styles 2 and 3 update
    // the status bits of a degree chord.
    PString GetName(uint32_t style, const Scale* scale);
    void CalculateConsonance();
    uint32_t GetConsonanceColor();

    // ---- display names, formula, colours and complexity (ChordDisplayName.cpp, ChordTextColor.cpp)
    // The short chord symbol ("G7", "ii/IV", "vii◦"); rootLength and nameLength (may be null) receive the
    // bytes of the root part and of everything before the voicing annotation.
    PString GetDisplayName(uint32_t style, const Scale* scale, bool showBass, bool withOctave,
                           int* rootLength, bool unicode, bool showVoicing, int* nameLength);
    PString GetDisplayNamePlain(uint32_t style, const Scale* scale, bool showBass, bool withOctave);
    // GetDisplayName with the text-markup styling of the chord style settings; may refresh the scale's
    // degree table, clamps a negative root and names a bare voicing table "Custom@…".
    PString GetFullName(uint32_t style, Scale* scale, bool showBass, bool withOctave, int* rootLength,
                        bool unicode, bool showVoicing, float voicingTextScale);
    PString GetFormulaText() const;
    PString GetNoteNamesText(const Scale* scale) const;
    uint32_t GetTonalityColor() const;
    uint32_t GetFifthsColor(const Scale* scale) const;
    int GetComplexity() const;

    // ---- inversion and octave choice by register (InversionChoice.cpp)
    void PlaceTopNoteNear(int target, const Scale* scale);
    // previous (may be null: nothing qualifies) gets its notes calculated.
    void PlaceBottomNoteNear(BasicChord* previous, const Scale* scale);
    void PlaceTopNoteNearChord(BasicChord* previous, const Scale* scale);
    void PlaceForVoiceLeading(BasicChord* previous, const Scale* scale);
    // Index into voicedNotes of the tone nearest the pitch in any octave, or -1; offset receives the pitch
    // minus that nearest copy, octave how many octaves the copy lies above the tone (outputs may be null).
    int FindNearestChordTone(int pitch, int8_t* offset, int8_t* octave) const;

    // ---- chord detection (ChordDetection.cpp)
    // Appends one new chord per cut of the notes (sorted by start) between start and end (0 or less: the
    // last note end), each with start and length; the caller owns them. Block chords first delete the
    // chords already in out. counts: 12 pitch-class counts of the whole piece, may be null.
    static void DetectChords(const TArray<noteinfo>& notes, int32_t start, int32_t end,
                             TList<BasicChord*>& out, Signature signature, uint32_t options,
                             const int64_t* counts);

    // ---- scale degrees
    // Semitones a degree chord's root lies above the scale note of its numeral: in a minor key whose seventh
    // degree is a whole step below the tonic, a diminished chord on an unaltered vii is the leading-tone
    // chord (vii° in A minor is G# B D), so 1; otherwise 0.
    int LeadingToneRaise(const Scale* scale) const;
    void ResolveScaleDegree(const Scale* scale, bool octaveFromDegree = false);
    bool ConvertToScaleDegree(const Scale* scale);
    void UpdateSlashBassFromVoicing(const Scale* scale);

    // ---- guitar
    const guitar_fingering& GetGuitarFingering(bool recompute);
    void ResetFingering();

    // ---- the "chrd" chunk
    void Flatten(PBuffer* out) const;
    // 0, or -1 (chord unchanged) for a wrong tag or version or data that end before them.
    int Unflatten(PBuffer* in);

    PString name;       // full name as in the library ("Major", "Dominant 7th" …), "-" for no chord
    PString shortNames; // "m7, min7": the names written after a root; an empty element is the plain chord
    int16_t root = 0;   // pitch class, or 0-based scale degree in degree mode
    int16_t bass = -1;  // slash bass (pitch class or degree); -1 none
    int8_t rootAlteration = 0;
    int8_t bassAlteration = 0;
    uint8_t degreeMode = 0;
    uint8_t valid = 1;
    uint8_t kind = 0;    // 0 keyboard (intervals above the root), 1 guitar (absolute pitches)
    int32_t octave = -1; // MIDI pitch of the root = 12 × octave + root; -1 places the root at 60 + root
    int32_t start = 0;
    int32_t length = 0;
    float consonance = 0.0f;
    VoicingTable voicingTable{};
    VoicingTable extraPlacements{};
    std::array<int32_t, kChordMaxVoicedNotes> voicedEntries{};
    PString voicingPattern;
    PString savedVoicingPattern;
    int32_t savedOctave = kNoSavedOctave;
    VoicingTable secondaryVoicingTable{};
    FixedList<int16_t, kChordMaxIntervals> intervals;
    // One pitch per interval; slots 3 … 6 past the count hold the 7th, 9th, 11th and 13th for voicings.
    FixedList<int16_t, kChordMaxIntervals> notes;
    FixedList<int16_t, kChordMaxVoicedNotes> voicedNotes;
    int32_t status = 0; // bit 0: not in the scale
    guitar_fingering fingering;
    FixedList<int16_t, kChordMaxIntervals> fingeringNotes;
    uint8_t velocity = kNoChordVelocity;
    std::array<uint8_t, kChordMaxIntervals> toneVelocities = FullToneVelocities();

private:
    static constexpr std::array<uint8_t, kChordMaxIntervals> FullToneVelocities()
    {
        std::array<uint8_t, kChordMaxIntervals> full{};
        full.fill(kNoChordVelocity);
        return full;
    }

    void CopyContentFrom(const BasicChord& other);
};

// Octave base of a chord's root: 60 without an octave, else 12 × octave.
inline int ChordOctaveBase(int octave)
{
    return octave < 0 ? 60 : 12 * octave;
}
