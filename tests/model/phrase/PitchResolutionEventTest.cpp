/*
 * Checks how one note's description (a chord tone, scale degree, semitone, bass or absolute pitch,
 * plus offsets) becomes a pitch and a label under a given chord and scale. The larger tests are
 * tables: a row holds the note, its settings and the expected result, a loop resolves it, and the
 * row's label is printed when an expectation fails. CalculatePitch returns the pitch but also
 * writes the extended mark and the classification into the note, so the loops work on copies and
 * read those fields after the call. ClassifyPitch can repeat the classification from the stored
 * pitch, which therefore has to be written to note_rendered first.
 */
#include "model/phrase/PitchResolution.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/model/phrase/PitchResolutionTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace pitch_resolution_event_test
{

using namespace pitch_test;

namespace
{
using Note = PhraseNoteEvent;
constexpr uint32_t kChord = Note::kChordTone;
constexpr uint32_t kScale = Note::kScaleDegree;
constexpr uint32_t kSemi = Note::kSemitone;
constexpr uint32_t kBass = Note::kBass;
constexpr uint32_t kAbs = Note::kAbsolute;
constexpr uint32_t kMissing = Note::kNonExistent;
constexpr uint32_t kTop = Note::kFromTop;
constexpr int kSilent = Note::kSilentPitch;

// The return value alone does not tell whether a missing note was rendered. That shows in the
// kExtended flag left on the note, so the two are carried together.
struct Resolution
{
    int pitch;
    bool extended;
};

// The defaults are the plain case: missing notes stay silent and nothing is transposed. The note
// is taken by value because the call changes its flags, so the rows of a table keep the state they
// were written with. The final false passed on to CalculatePitch means that the chord is not
// recalculated, so it must arrive with its voicedNotes filled.
Resolution Resolve(Note note, BasicChord chord, const Scale& scale, bool renderMissing = false,
                   bool transpose = false, int mode = 0, int amount = 0)
{
    const int pitch = note.CalculatePitch(&chord, &scale, transpose, renderMissing, mode, amount, false);
    // The flag can only be read after the call, which sets or clears it.
    return {pitch, (note.flags & Note::kExtended) != 0};
}
} // namespace

// An index counts through the voiced notes and moves by an octave each time it runs past an end.
// In the triad 60 64 67, index 4 is one whole chord plus 1, so 64 + 12 = 76, and index -4 is the
// top note two octaves down, 67 - 24 = 43. With kFromTop, -1 is the top note itself, so -4 falls
// by one octave only, to 55.
TEST(CalculatePitch, ChordTonesOfATriadASeventhAndAWideVoicing)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major); // 60 64 67
    const BasicChord g7 = G7(major);    // 67 71 74 77
    BasicChord wide = c;                // 48 64 67: spans more than an octave
    // The voicing spans 19 semitones, from 48 to 67, so a plain octave added to its root gives 60,
    // below the chord's own top. A missing note rendered here is therefore expected an octave
    // higher, at 72, while in the close triad index 4 gives 76 with or without the missing mark.
    wide.voicedNotes.Assign(std::vector<int16_t>{48, 64, 67});
    struct Case
    {
        const char* label;
        const BasicChord* chord;
        uint32_t flags;
        int index;
        // Matters for a note marked kNonExistent whose index lies past the chord: false leaves it
        // silent, true gives it a pitch.
        bool renderMissing;
        int expected;
        // Expected only where a missing note past the end was really rendered, not for each note
        // that carries the missing mark.
        bool extended;
    };
    const Case cases[] = {
        {"root", &c, kChord, 0, false, 60, false},
        {"third", &c, kChord, 1, false, 64, false},
        {"fifth", &c, kChord, 2, false, 67, false},
        {"index past the chord wraps an octave up", &c, kChord, 3, false, 72, false},
        {"index 4", &c, kChord, 4, false, 76, false},
        {"flags 0 resolve as a chord tone", &c, 0, 1, false, 64, false},
        {"missing note silent", &c, kChord | kMissing, 4, false, kSilent, false},
        {"missing note rendered", &c, kChord | kMissing, 4, true, 76, true},
        {"a missing note inside the chord is no missing note", &c, kChord | kMissing, 2, false, 67, false},
        {"from the top: -1 is the top", &c, kChord | kTop, -1, false, 67, false},
        {"from the top: -3 is the bottom", &c, kChord | kTop, -3, false, 60, false},
        {"from the top: -4 is the top an octave down", &c, kChord | kTop, -4, false, 55, false},
        {"from the top: -7 is the top two octaves down", &c, kChord | kTop, -7, false, 43, false},
        {"from the top ignores the missing flag here", &c, kChord | kTop | kMissing, -4, false, 55, false},
        {"below the chord: -1 is the top an octave down", &c, kChord, -1, false, 55, false},
        {"below the chord: -3 is the root an octave down", &c, kChord, -3, false, 48, false},
        {"below the chord: -4 two octaves down", &c, kChord, -4, false, 43, false},
        {"seventh chord: the seventh", &g7, kChord, 3, false, 77, false},
        {"seventh chord: index 4 is the root an octave up", &g7, kChord, 4, false, 79, false},
        {"seventh chord: -2 from the top", &g7, kChord | kTop, -2, false, 74, false},
        {"seventh chord: -1 below", &g7, kChord, -1, false, 65, false},
        {"wide voicing: a wrapped note", &wide, kChord, 3, false, 60, false},
        {"wide voicing: a rendered missing note goes one more octave up", &wide, kChord | kMissing, 3, true,
         72, true},
    };
    for (const Case& x : cases)
    {
        const Resolution r = Resolve(MakeNote(x.flags, x.index), *x.chord, major, x.renderMissing);
        EXPECT_EQ(r.pitch, x.expected) << x.label;
        EXPECT_EQ(r.extended, x.extended) << x.label;
    }
}

// Degrees count from 0 at the scale's root and wrap by the number of degrees in the scale, not by
// 12 or 7. Degree 8 of C major is 7 + 1, so D an octave up, 62 + 12 = 74, while degree 5 of the
// five-note scale is already the octave, 72.
TEST(CalculatePitch, ScaleDegreesInSeveralScales)
{
    const Scale major = CMajor();
    const Scale minor = AMinor();
    const Scale pentatonic = CPentatonic();
    const Scale dorian = DDorian();
    // The same chord serves each row, even under A minor and D dorian: the expected pitches follow
    // from the scale alone.
    const BasicChord c = CTriad(major);
    struct Case
    {
        const char* label;
        const Scale* scale;
        uint32_t flags;
        int index;
        bool renderMissing;
        int expected;
        bool extended;
    };
    // A plain -1 is the degree just below the root, 59 in C major. Counted from the top, -1 is the
    // highest degree of the octave that starts on the root, 71, and -8 is the one that comes out
    // at 59.
    const Case cases[] = {
        {"C major degree 0 is middle C", &major, kScale, 0, false, 60, false},
        {"C major degree 4 is G", &major, kScale, 4, false, 67, false},
        {"C major degree 7 is the octave", &major, kScale, 7, false, 72, false},
        {"C major degree 8 is D above", &major, kScale, 8, false, 74, false},
        {"C major degree -1 is B below", &major, kScale, -1, false, 59, false},
        {"C major degree -7 is C below", &major, kScale, -7, false, 48, false},
        {"C major degree -8 is B two octaves down", &major, kScale, -8, false, 47, false},
        {"from the top: -1 is B", &major, kScale | kTop, -1, false, 71, false},
        {"from the top: -8 is B below", &major, kScale | kTop, -8, false, 59, false},
        {"missing degree silent", &major, kScale | kMissing, 9, false, kSilent, false},
        {"missing degree rendered, no extra octave", &major, kScale | kMissing, 9, true, 76, true},
        {"A minor degree 0 is A", &minor, kScale, 0, false, 69, false},
        {"A minor degree 2 is C", &minor, kScale, 2, false, 72, false},
        {"A minor degree -1 is G", &minor, kScale, -1, false, 67, false},
        {"pentatonic degree 3 is G", &pentatonic, kScale, 3, false, 67, false},
        {"pentatonic degree 5 is the octave", &pentatonic, kScale, 5, false, 72, false},
        {"pentatonic degree -1 is A below", &pentatonic, kScale, -1, false, 57, false},
        {"D dorian degree 2 is F", &dorian, kScale, 2, false, 65, false},
        {"D dorian degree 6 is C", &dorian, kScale, 6, false, 72, false},
        {"D dorian degree -2 is B natural", &dorian, kScale, -2, false, 59, false},
    };
    for (const Case& x : cases)
    {
        const Resolution r = Resolve(MakeNote(x.flags, x.index), c, *x.scale, x.renderMissing);
        EXPECT_EQ(r.pitch, x.expected) << x.label;
        EXPECT_EQ(r.extended, x.extended) << x.label;
    }
}

// Offsets apply in a fixed order: scale steps, then semitones, then octaves. Root 60 with one of
// each goes to 62, 63 and 75. From a pitch off the scale, the move onto the scale already uses up
// the first step, so 61 one step up is 62 and not 64.
TEST(CalculatePitch, OtherKindsOffsetsAndSnapping)
{
    const Scale major = CMajor();
    // Has no pitch class 11, so for B (71) the nearest scale note is the C above, across the
    // octave. Snapping looks only within the pitch's own octave and so takes A, 69, even with the
    // upward tie flag.
    const Scale noB = MakeScale("Hexatonic", 0, {0, 2, 4, 5, 7, 9});
    const Scale pentatonic = CPentatonic();
    const BasicChord c = CTriad(major);
    // The last argument puts E in the bass, which moves the bass note to 64 while the intervals
    // stay those of C major.
    const BasicChord cOverE = MakeChord("Major", 0, {0, 4, 7}, major, 4);
    const uint32_t snap = Note::kSnapToScale;
    // Decides only between two scale notes at the same distance, as 60 and 62 are from 61. When
    // one is nearer the flag changes nothing: 65 goes down to 64 in the pentatonic scale, since 67
    // is two semitones away.
    const uint32_t up = Note::kSnapTieBreak;
    struct Case
    {
        const char* label;
        const BasicChord* chord;
        const Scale* scale;
        Note note;
        int expected;
    };
    const Case cases[] = {
        {"semitone", &c, &major, MakeNote(kSemi, 50), 50},
        {"bass of a plain chord is its root", &c, &major, MakeNote(kBass, 0), 60},
        {"bass of a slash chord", &cOverE, &major, MakeNote(kBass, 0), 64},
        {"absolute", &c, &major, MakeNote(kAbs | Note::kSemiOffset, 70), 70},
        {"no kind does not sound", &c, &major, MakeNote(Note::kSemiOffset | Note::kSelected, 3), kSilent},
        {"two steps up from the root", &c, &major, MakeNote(kChord, 0, 2), 64},
        {"a step down from the root", &c, &major, MakeNote(kChord, 0, -1), 59},
        {"pentatonic: a step up from E skips F", &c, &pentatonic, MakeNote(kChord, 1, 1), 67},
        {"off the scale, the first step reaches the nearest note above", &c, &major, MakeNote(kSemi, 61, 1),
         62},
        {"off the scale, the first step down reaches C", &c, &major, MakeNote(kSemi, 61, -1), 60},
        {"semitone offset", &c, &major, MakeNote(kChord, 0, 0, 3), 63},
        {"octave offset", &c, &major, MakeNote(kChord, 1, 0, 0, -1), 52},
        {"steps, then semitones, then octaves", &c, &major, MakeNote(kChord, 0, 1, 1, 1), 75},
        {"snap: a tie goes down", &c, &major, MakeNote(kSemi | snap, 61), 60},
        {"snap: a tie goes up with the tie flag", &c, &major, MakeNote(kSemi | snap | up, 61), 62},
        {"snap: nearer below", &c, &pentatonic, MakeNote(kSemi | snap | up, 65), 64},
        {"snap: nearer above", &c, &pentatonic, MakeNote(kSemi | snap, 66), 67},
        {"snap never wraps round the octave", &c, &noB, MakeNote(kSemi | snap | up, 71), 69},
        {"snap comes before the octave offset", &c, &major, MakeNote(kSemi | snap | up, 61, 0, 0, 1), 74},
        {"a scale note does not snap", &c, &major, MakeNote(kSemi | snap, 62), 62},
    };
    for (const Case& x : cases)
        EXPECT_EQ(Resolve(x.note, *x.chord, *x.scale).pitch, x.expected) << x.label;
}

// A chord tone is transposed by inverting the chord and reading the same index again. At +1 the
// root of 60 64 67 moves up to 72, giving 64 67 72, so index 0 becomes 64 and index 2 becomes 72.
// At -1 the fifth drops to 55, which is then index 0.
TEST(CalculatePitch, TranspositionOfEachKind)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    const int kNotes = PhraseInstance::kTransposeNotes;
    const int kPhrase = PhraseInstance::kTransposePhrase;
    const int kOctave = PhraseInstance::kTransposeOctave;
    struct Case
    {
        const char* label;
        Note note;
        int mode;
        // An unlocked absolute note takes the amount as semitones, while other kinds turn it into
        // moves of their own. A scale degree at phrase +2 climbs one degree, a bass at +13 climbs
        // two octaves, and a chord tone in octave mode moves at 6 but not at 5. In notes mode a
        // degree moves only if the shifted pitch is on the scale: E + 1 is F, but D + 1 is not a
        // note of C major.
        int amount;
        int expected;
    };
    const Case cases[] = {
        // The single-note resolution sorts the inverted chord whatever the mode.
        {"notes +1: index 0 is the third", MakeNote(kChord, 0), kNotes, 1, 64},
        {"phrase +1: index 0 is the third", MakeNote(kChord, 0), kPhrase, 1, 64},
        {"phrase +1: index 2 is the octave", MakeNote(kChord, 2), kPhrase, 1, 72},
        {"phrase -1: index 0 is G below", MakeNote(kChord, 0), kPhrase, -1, 55},
        {"octave +6", MakeNote(kChord, 0), kOctave, 6, 72},
        {"octave +5 does nothing", MakeNote(kChord, 0), kOctave, 5, 60},
        {"disabled", MakeNote(kChord, 0), 0, 7, 60},
        {"bass +13 climbs two octaves", MakeNote(kBass, 0), kNotes, 13, 84},
        {"bass -1 falls an octave", MakeNote(kBass, 0), kPhrase, -1, 48},
        {"absolute moves by the amount", MakeNote(kAbs, 70), kNotes, 5, 75},
        {"absolute moves whatever the mode", MakeNote(kAbs, 70), 0, 5, 75},
        {"locked absolute stays", MakeNote(kAbs | Note::kLocked, 70), kNotes, 5, 70},
        {"semitone stays", MakeNote(kSemi, 50), kPhrase, 5, 50},
        {"scale degree phrase +2 is a degree up", MakeNote(kScale, 0), kPhrase, 2, 62},
        {"scale degree phrase -2 is a degree down", MakeNote(kScale, 0), kPhrase, -2, 59},
        {"scale degree octave -1 is an octave down", MakeNote(kScale, 2), kOctave, -1, 52},
        {"scale degree notes +1 from E reaches F", MakeNote(kScale, 2), kNotes, 1, 65},
        {"scale degree notes +1 from D stays", MakeNote(kScale, 1), kNotes, 1, 62},
    };
    // Resolve takes renderMissing before transpose, the reverse of CalculatePitch. Both are bool,
    // so swapping them would compile without a word.
    for (const Case& x : cases)
        EXPECT_EQ(Resolve(x.note, c, major, false, true, x.mode, x.amount).pitch, x.expected) << x.label;

    // Without applyTranspose the amount is ignored, absolute notes included.
    EXPECT_EQ(Resolve(MakeNote(kAbs, 70), c, major, false, false, kNotes, 5).pitch, 70);
}

// A null chord, a null scale or a chord without notes gives the silent pitch rather than a
// fallback.
TEST(CalculatePitch, RefusesWhatItCannotResolve)
{
    Scale major = CMajor();
    BasicChord c = CTriad(major);
    BasicChord empty;
    Note note = MakeNote(kChord, 0);
    // Planted by hand before the refused calls, so that the last expectation can show it gone
    // after a resolution.
    note.flags |= Note::kExtended;
    EXPECT_EQ(note.CalculatePitch(nullptr, &major, false, false, 0, 0, false), kSilent);
    EXPECT_EQ(note.CalculatePitch(&c, nullptr, false, false, 0, 0, false), kSilent);
    // Recalculation is asked for here, yet a default chord still yields no note to pick from.
    EXPECT_EQ(note.CalculatePitch(&empty, &major, false, false, 0, 0, true), kSilent);

    // A scale without degrees gives scale degrees no pitch and leaves offsets and snapping alone.
    Scale none = MakeScale("Empty", 0, {});
    EXPECT_EQ(MakeNote(kScale, 2).CalculatePitch(&c, &none, false, false, 0, 0, false), kSilent);
    // In C major the three steps would lead from 61 over 62 and 64 to 65. Without degrees there is
    // nothing to step or snap to, so the pitch stays 61.
    Note stepped = MakeNote(kSemi | Note::kSnapToScale, 61, 3);
    EXPECT_EQ(stepped.CalculatePitch(&c, &none, false, false, 0, 0, false), 61);

    // recalcChord resolves the chord itself against the scale first.
    BasicChord raw("Major", 3, std::vector<short>{0, 4, 7}.data());
    // Root 2 is D, so the intervals 0 4 7 give 62 66 69, and index 1 is 66.
    raw.root = 2;
    EXPECT_EQ(MakeNote(kChord, 1).CalculatePitch(&raw, &major, false, false, 0, 0, true), 66);
    // The recalculated notes are written into the caller's own chord, which holds them after the
    // call.
    EXPECT_EQ(raw.voicedNotes.Count(), 3);
    // The extended mark is cleared by every resolution.
    EXPECT_EQ(note.CalculatePitch(&c, &major, false, false, 0, 0, false), 60);
    EXPECT_EQ(note.flags & Note::kExtended, 0u);
}

// An absolute note is compared with the chord first and the scale second: 67 over C is the chord's
// fifth, 62 a scale note. A note given as a scale degree stays a scale note even when the chord
// contains its pitch, as E does here.
TEST(ClassifyPitch, ChordScaleAndOutsideNotes)
{
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    const BasicChord g7 = G7(major);
    // Stands for a label that is looked up in the scale at run time. It is negative so that it
    // cannot be mistaken for a real label number, which starts at 1.
    constexpr int kTable = -99;
    struct Case
    {
        const char* label;
        const BasicChord* chord;
        Note note;
        int noteClass;
        // Its meaning depends on the class: the position within the chord for a chord note (index
        // 5 of a triad wraps to 2), the scale degree for a scale note, and the pitch itself for a
        // note outside the scale.
        int classIndex;
        int labelNumber;
        int accidental;
    };
    const Case cases[] = {
        {"chord root", &c, MakeNote(kChord, 0), Note::kChordNote, 0, 1, 0},
        {"chord third", &c, MakeNote(kChord, 1), Note::kChordNote, 1, 3, 0},
        {"chord tone an octave up", &c, MakeNote(kChord, 5), Note::kChordNote, 2, 5, 0},
        {"dominant seventh is a flat seven", &g7, MakeNote(kChord, 3), Note::kChordNote, 3, 7, -1},
        {"absolute G over C is the fifth", &c, MakeNote(kAbs, 67), Note::kChordNote, 2, 5, 0},
        {"absolute D over C is a scale note", &c, MakeNote(kAbs, 62), Note::kScaleNote, 1, 2, 0},
        {"scale degree E is a scale note even in the chord", &c, MakeNote(kScale, 2), Note::kScaleNote, 2, 3,
         0},
        // Notes outside the scale take their labels from the scale's degree table (checked below).
        {"semitone F# is outside: its own pitch", &c, MakeNote(kSemi, 66), Note::kOutOfScaleNote, 66, kTable,
         0},
        {"semitone Bb is outside", &c, MakeNote(kSemi, 70), Note::kOutOfScaleNote, 70, kTable, 0},
    };
    for (const Case& x : cases)
    {
        Note note = x.note;
        BasicChord chord = *x.chord;
        // CalculatePitch only returns the pitch. It is stored here because the table lookup and
        // the second classification below read it from the note.
        note.note_rendered = note.CalculatePitch(&chord, &major, false, false, 0, 0, false);
        EXPECT_EQ(note.note_class, x.noteClass) << x.label;
        EXPECT_EQ(note.class_index, x.classIndex) << x.label;
        if (x.labelNumber == kTable)
        {
            // The table is indexed by pitch class: 66 % 12 = 6 and 70 % 12 = 10. Its degrees count
            // from 0, labels from 1, hence the + 1 below.
            const ScaleDegree& entry = major.DegreeTable()[static_cast<size_t>(note.note_rendered % 12)];
            EXPECT_EQ(note.label_number, entry.degree + 1) << x.label;
            EXPECT_EQ(note.label_accidental, entry.alteration) << x.label;
            EXPECT_NE(entry.alteration, 0) << x.label;
        }
        else
        {
            EXPECT_EQ(note.label_number, x.labelNumber) << x.label;
            EXPECT_EQ(note.label_accidental, x.accidental) << x.label;
        }
        // Classifying the stored pitch again gives the same bytes.
        Note again = note;
        // No pitch is passed, so the stored note_rendered is what gets classified.
        again.ClassifyPitch(&chord, &major);
        EXPECT_EQ(again.PackedNoteInfo(), note.PackedNoteInfo()) << x.label;
    }
}

TEST(ClassifyPitch, ColouringAllNotesLabelsThemAgainstTheChord)
{
    SettingsForTest settings;
    settings.Set(phrase_settings::kColorChordNotes, phrase_settings::kColorAllNotes);
    const Scale major = CMajor();
    const BasicChord c = CTriad(major);
    // D is a scale note over C under the plain setting. With all notes coloured it counts as a
    // chord note, and its label 2 is counted from the chord's root.
    Note note = MakeNote(kScale, 1);
    note.note_rendered = 62;
    note.ClassifyPitch(&c, &major);
    EXPECT_EQ(note.note_class, Note::kChordNote);
    EXPECT_EQ(note.label_number, 2);
    Note flat = MakeNote(kSemi, 63);
    // The pitch is passed explicitly, so this note needs no stored one. 63 lies three semitones
    // above the root C and reads as a lowered third.
    flat.ClassifyPitch(&c, &major, 63);
    EXPECT_EQ(flat.label_number, 3);
    EXPECT_EQ(flat.label_accidental, -1);
}
} // namespace pitch_resolution_event_test
