#pragma once

#include "framework/BulkStorage.h"
#include "framework/PString.h"
#include "model/curves/MIDICCCurveList.h"

#include <cstdint>
#include <memory>

class BasicChord;
class MIDICCCurve;
class PBuffer;
class Scale;

// Curves are reference counted (a list and an editor may share one): a note's own curve gives back its
// reference instead of deleting a curve someone else may still hold.
struct MIDICCCurveRelease
{
    void operator()(MIDICCCurve* curve) const;
};

// The plain values of a note: all but its curves, in one block that copies and moves as a whole (rendering
// copies every note of a phrase into two lists).
struct PhraseNoteValues
{
    // Accent levels; any other negative level counts as a medium accent.
    static constexpr int8_t kStrongAccent = -1;
    static constexpr int8_t kMediumAccent = -2;
    static constexpr int8_t kWeakAccent = -3;

    // Values of note_class.
    static constexpr int8_t kOutOfScaleNote = 0;
    static constexpr int8_t kScaleNote = 1;
    static constexpr int8_t kChordNote = 2;

    static constexpr int32_t kNoArticulation = -1;
    static constexpr uint32_t kDefaultColour = 0xFFFFFF;

    int32_t start = 0;
    int32_t start_offset = 0;
    int32_t length = 0;
    float expr = 1.0f;
    uint32_t flags = 0;
    int16_t note_rendered = 0;
    int16_t note_fixed = 0;
    int8_t note_index = 0;
    int8_t steps = 0;
    int8_t semi = 0;
    int8_t oct = 0;
    int8_t level = kStrongAccent;
    int8_t note_class = kOutOfScaleNote;
    int8_t class_index = 0;
    int8_t label_number = 0;
    int8_t label_accidental = 0;
    int8_t editor_marks[2] = {0, 0};
    int32_t articulation = kNoArticulation;
    int32_t articulation_hash = 0;
    int32_t articulation2 = kNoArticulation;
    int32_t articulation2_hash = 0;
    int32_t controller_set = 0;
    int32_t articulation_set = 0;
    uint32_t colour = kDefaultColour;
    // On guitar tracks: string, fret and finger as the track's fingering chose them (0xFFFFFF: none). Not
    // stored with the note.
    uint32_t guitar_position = 0xFFFFFF;
    uint64_t editor_cache = 0;
};

// One note of a phrase. The pitch is kept as a description relative to the harmony (a chord tone, a scale
// degree, a semitone, the chord's bass or an absolute pitch, plus offsets); pitch resolution writes the
// sounding pitch into note_rendered and the four derived bytes. Events live by value in note lists, so copies
// are deep.
class PhraseNoteEvent : public PhraseNoteValues
{
public:
    // Note kinds: normally exactly one is set. A flags word of 0 (or just kExtended) resolves like a chord
    // tone; other bits without a kind do not sound.
    static constexpr uint32_t kChordTone = 0x1;
    static constexpr uint32_t kScaleDegree = 0x2;
    static constexpr uint32_t kSemitone = 0x8;
    static constexpr uint32_t kBass = 0x80;
    static constexpr uint32_t kAbsolute = 0x4000;
    static constexpr uint32_t kKindMask = kChordTone | kScaleDegree | kSemitone | kBass | kAbsolute;

    static constexpr uint32_t kSemiOffset = 0x10;   // the offset is given in semitones (semi)
    static constexpr uint32_t kStepOffset = 0x40;   // the offset is given in scale steps (steps)
    static constexpr uint32_t kNonExistent = 0x100; // an index past the chord or scale is not wrapped
    static constexpr uint32_t kFromTop = 0x200;     // chord-tone index counted from the top (-1 highest)
    static constexpr uint32_t kSelected = 0x400;
    static constexpr uint32_t kGenerated = 0x800;      // made by the phrase's generator
    static constexpr uint32_t kExtended = 0x2000;      // a non-existent note pitched by extending the harmony
    static constexpr uint32_t kFixedPitch = 0x8000;    // note_fixed holds the recorded pitch
    static constexpr uint32_t kSnapTieBreak = 0x10000; // which way a tie goes when snapping to the scale
    static constexpr uint32_t kLocked = 0x80000;       // an absolute note that transposition leaves alone
    static constexpr uint32_t kSnapToScale = 0x100000;
    static constexpr uint32_t kOctaveDuplicate = 0x200000; // added by the chord voicing
    static constexpr uint32_t kHidden = 0x400000;          // does not sound; purged by the note list
    static constexpr uint32_t kFrozen = 0x800000;          // left alone by the recaster and the transforms
    // Copied to another track by a forwarding rule of its track: it sounds there, not here (until the next
    // rendering of the track clears the mark).
    static constexpr uint32_t kForwarded = 0x1000000;
    static constexpr uint32_t kVelocityPointSelected = 0x4000000;

    // The encoded note descriptions that pitch resolution writes.
    static constexpr uint32_t kChordToneSemi = kChordTone | kSemiOffset;     // 0x11
    static constexpr uint32_t kScaleDegreeSemi = kScaleDegree | kSemiOffset; // 0x12
    static constexpr uint32_t kBassSemi = kBass | kSemiOffset;               // 0x90
    static constexpr uint32_t kChordToneSteps = kChordTone | kStepOffset;    // 0x41
    static constexpr uint32_t kBassSteps = kBass | kStepOffset;              // 0xC0
    static constexpr uint32_t kAbsoluteNote = kAbsolute | kSemiOffset;       // 0x4010

    // The whole flags word of a deleted slot in a note list, awaiting a purge.
    static constexpr uint32_t kDeletedSlot = 0xFFFFFFFF;

    // Pitches: a failed resolution; the mark of a note that an operation drops in its purge pass.
    static constexpr int16_t kSilentPitch = -1000;
    static constexpr int16_t kDroppedPitch = 129;

    // The accent levels, the values of note_class, kNoArticulation and kDefaultColour: PhraseNoteValues.
    // How loud the editors show a level: the three accents at 1, 0.8 and 0.6, a velocity by its share of 127.
    static float DisplayLevel(int level);

    // The "PhNo" chunk's version.
    static constexpr int32_t kChunkVersion = 1;

    // The plain members are defined here, where every note list's loops can inline them: a phrase's notes
    // are made, moved and let go of by the hundred thousand in an import and a render.
    PhraseNoteEvent() = default;
    // An absolute note of that pitch: flags kAbsoluteNote, note_index, note_rendered and note_fixed the pitch
    // (each saturated to its width), level saturated to a signed byte.
    PhraseNoteEvent(int start, int length, int pitch, int level);
    // Copies take every value field and a deep copy of curves (null when it holds no point); curve is not
    // copied.
    PhraseNoteEvent(const PhraseNoteEvent& other);
    PhraseNoteEvent& operator=(const PhraseNoteEvent& other);
    // Moves take everything, curve included.
    PhraseNoteEvent(PhraseNoteEvent&& other) noexcept = default;
    PhraseNoteEvent& operator=(PhraseNoteEvent&& other) noexcept = default;
    ~PhraseNoteEvent() = default;

    void CopyFrom(const PhraseNoteEvent& other) { *this = other; }

    // Whether both describe the same note (kind, index and offsets); timing and loudness do not count.
    bool IsSameNote(const PhraseNoteEvent& other) const;

    bool IsDeleted() const { return flags == kDeletedSlot; }
    uint32_t Kind() const { return flags & kKindMask; }
    // The grid position the note was moved off by feel and groove. In 64 bits: a file's start and offset
    // may each be any 32-bit value.
    int64_t NominalStart() const { return int64_t{start} - start_offset; }
    // The four derived bytes as they travel with the note's MIDI events (note_class lowest).
    uint32_t PackedNoteInfo() const;
    // Whether curves holds at least one curve with at least one point: only then is it copied or stored.
    bool HasCurvePoints() const;
    // The MIDI velocity expr stands for: expr × 127 cut to an integer, held within 0 … 127.
    int MidiVelocity() const;

    // The short label the editors show on the note, under the two label settings.
    PString GetDescription(const Scale* scale, const BasicChord* chord) const;
    struct LabelOptions
    {
        bool useChordDegree = true;
        bool showOctaveOffset = false;
    };
    static LabelOptions CurrentLabelOptions();
    PString GetDescription(const Scale* scale, const BasicChord* chord, const LabelOptions& options) const;

    // The sounding pitch's degree in the scale as a roman numeral ("I" the scale's root), with "♭" or "♯" for
    // a pitch between the scale's notes. An altered pitch that is a tone of the chord is spelt as the chord
    // spells it (over E♭ major in C, D♯ is "♭III" and B♭ "♭VII"). Empty without a usable scale.
    PString GetHarmonicName(const Scale* scale, const BasicChord* chord) const;

    // The "PhNo" chunk.
    void Flatten(PBuffer* out) const;
    // 0, or -1 on a wrong tag, nothing after the tag or another version than 1. A chunk cut short reads its
    // missing fields as 0. The nested curve list's own result does not matter.
    int32_t Unflatten(PBuffer* in);

    // ---- pitch resolution (PitchResolution*.cpp)
    // The pitch this note sounds at under chord and scale, with the transposition (mode, amount) when
    // applyTranspose; kSilentPitch without chord, scale or voiced notes, and for a missing note
    // (kNonExistent) unless renderMissing. recalcChord resolves chord against scale first. Writes kExtended
    // and the classification bytes, not note_rendered.
    int16_t CalculatePitch(BasicChord* chord, const Scale* scale, bool applyTranspose, bool renderMissing,
                           int mode, int amount, bool recalcChord);
    // note_class, class_index and the two label bytes for note_rendered (or for pitch).
    void ClassifyPitch(const BasicChord* chord, const Scale* scale);
    void ClassifyPitch(const BasicChord* chord, const Scale* scale, int pitch);
    // The note description of pitch for an encoding kind (pitch_encoding::k…): the whole flags word, the
    // index and the offsets; the outputs a kind does not use become 0. Usually given this note's own fields.
    static void EncodePitch(int type, int pitch, const Scale* scale, const BasicChord* chord, uint32_t* flags,
                            int8_t* noteIndex, int8_t* steps, int8_t* semi, int8_t* oct);

    std::unique_ptr<MIDICCCurveList> curves;
    std::unique_ptr<MIDICCCurve, MIDICCCurveRelease> curve;
};

// A long song holds its notes by the hundred megabyte (every phrase's own, rendered and edited lists), which
// the render walks from end to end.
template <> struct TArrayBulkStorage<PhraseNoteEvent> : std::true_type
{
};

// The velocity an authored level stands for without a track's expression settings: 0-127 as it is, the
// accents 127, 100 and 76, any other negative level 100.
int DefaultLevelVelocity(int level);
