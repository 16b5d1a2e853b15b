/*
 * Checks the transposition functions directly on plain arrays and scale degrees, without a song.
 * Tables of cases pair a mode and a semitone amount with the expected result. Chord notes move by
 * inversion or by whole octaves, a scale degree moves by scale steps, and a scale's intervals move
 * as a set. The chord and interval functions change their array in place, so two helpers pass them
 * a copy and return it for comparison.
 */
#include "model/phrase/PitchResolution.h"

#include "model/phrase/PhraseInstance.h"
#include "tests/model/phrase/PitchResolutionTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace pitch_resolution_transpose_test
{

using namespace pitch_test;

namespace
{
constexpr int kNotes = PhraseInstance::kTransposeNotes;
constexpr int kPhrase = PhraseInstance::kTransposePhrase;
constexpr int kOctave = PhraseInstance::kTransposeOctave;
constexpr int kDisabled = PhraseInstance::kTransposeDisabled;

// Taking the vector by value gives the function its own storage to overwrite, so a case's input
// survives for later use.
std::vector<int16_t> Transposed(int mode, int amount, std::vector<int16_t> notes, bool guitar = false)
{
    TransposeChordNotes(mode, amount, static_cast<int>(notes.size()), notes.data(), guitar);
    return notes;
}

// Intervals are semitones from the scale root, and results may leave the range 0 to 11, as with -1
// or 12 in the cases below.
std::vector<int16_t> ScaleTransposed(int mode, int amount, std::vector<int16_t> intervals)
{
    TransposeScaleNotes(mode, amount, static_cast<int>(intervals.size()), intervals.data());
    return intervals;
}
} // namespace

TEST(TransposeChordNotes, InvertsShiftsOrLeavesTheChord)
{
    using V = std::vector<int16_t>;
    struct Case
    {
        const char* label;
        int mode;
        int amount;
        V notes;
        V expected;
    };
    // In the inverting modes a note jumps by octaves until it passes the far end of the chord.
    // With phrase +5, 60 goes to 72 and 64 to 76, leaving 67, 72, 76. In the wide voicing 48 needs
    // two octaves, because 60 would still lie below the top note 67. Octave mode instead rounds to
    // the nearest octave with halves going away from zero: +18 gives two, so 64 becomes 88, and
    // the order of the notes is kept.
    const Case cases[] = {
        {"notes +1: the root climbs, positions kept", kNotes, 1, {60, 64, 67}, {72, 64, 67}},
        {"phrase +1: the same inversion, sorted", kPhrase, 1, {60, 64, 67}, {64, 67, 72}},
        {"phrase +5: two notes climb", kPhrase, 5, {60, 64, 67}, {67, 72, 76}},
        {"notes -1: the top falls below the bottom", kNotes, -1, {60, 64, 67}, {60, 64, 55}},
        {"phrase -1", kPhrase, -1, {60, 64, 67}, {55, 60, 64}},
        {"phrase -12: a whole octave down", kPhrase, -12, {60, 64, 67}, {48, 52, 55}},
        {"octave +5 rounds to nothing", kOctave, 5, {60, 64, 67}, {60, 64, 67}},
        {"octave +6 rounds up", kOctave, 6, {60, 64, 67}, {72, 76, 79}},
        {"octave -6 rounds down", kOctave, -6, {60, 64, 67}, {48, 52, 55}},
        {"octave +18 is two octaves", kOctave, 18, {64, 60}, {88, 84}},
        {"octave -5 rounds to nothing", kOctave, -5, {60}, {60}},
        {"disabled", kDisabled, 7, {60, 64, 67}, {60, 64, 67}},
        {"amount 0", kNotes, 0, {60, 64, 67}, {60, 64, 67}},
        {"single note +1 climbs an octave", kNotes, 1, {60}, {72}},
        {"single note +12 climbs an octave", kNotes, 12, {60}, {72}},
        {"single note +13 climbs two octaves", kNotes, 13, {60}, {84}},
        {"single note -1 falls an octave", kNotes, -1, {60}, {48}},
        {"equal notes: the first of them moves first", kNotes, 1, {60, 60}, {72, 84}},
        {"a wide voicing: the root climbs past the top", kNotes, 10, {48, 64, 67}, {72, 64, 67}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Transposed(c.mode, c.amount, c.notes), c.expected) << c.label;
}

TEST(TransposeChordNotes, WildAmountsEndAndStayInRange)
{
    // A transposition read from a file may hold any 32-bit value; it must neither hang nor wrap round.
    for (int amount : {2000000000, -2000000000})
        for (int mode : {kNotes, kPhrase, kOctave})
        {
            const std::vector<int16_t> notes = Transposed(mode, amount, {60, 64, 67});
            // Comparing with 60 catches both failures: for a positive amount the 60 itself must
            // have risen, and for a negative one 64 and 67 must have come down. A 16-bit wrap
            // would put notes on the wrong side. Disabled mode is left out because it would not
            // move them at all.
            for (int16_t note : notes)
                EXPECT_EQ(note > 60, amount > 0) << "mode " << mode << " amount " << amount;
        }
}

TEST(TransposeChordNotes, GuitarTracksFollowTheGuitarSetting)
{
    SettingsForTest settings;
    // Runs before the setting is changed, so it pins the default: guitar chords are transposed
    // like others.
    EXPECT_EQ(Transposed(kPhrase, 1, {60, 64, 67}, true), (std::vector<int16_t>{64, 67, 72}));
    settings.Set(phrase_settings::kAllowGuitarTranspose, 0);
    EXPECT_EQ(Transposed(kPhrase, 1, {60, 64, 67}, true), (std::vector<int16_t>{60, 64, 67}));
    // The setting is still 0 here, which shows that it affects only calls made with the guitar
    // flag.
    EXPECT_EQ(Transposed(kPhrase, 1, {60, 64, 67}, false), (std::vector<int16_t>{64, 67, 72}));
}

TEST(TransposeScaleDegree, MovesByTheScaleStepsTheAmountSpans)
{
    // The cases hold pointers to these scales, so both must outlive the table; a null pointer
    // stands for having no scale and leaves the degree as it is.
    const Scale major = CMajor();
    const Scale minor = AMinor();
    struct Case
    {
        const char* label;
        const Scale* scale;
        int index;
        int mode;
        int amount;
        int expected;
    };
    // Phrase mode counts the scale notes passed from the root, whatever the index: -14 from C is
    // an octave (seven steps) plus the step to B, so -8. Notes mode looks at the degree's own
    // pitch and moves only if the target is in the scale: E + 1 is F, but D + 1 is no scale note.
    // Octave mode rounds any nonzero amount away from zero to whole octaves, unlike for chords, so
    // +13 adds 14 degrees and 1 becomes 15.
    const Case cases[] = {
        {"phrase +2: C to D is one step", &major, 0, kPhrase, 2, 1},
        {"phrase +1: C# is no scale note", &major, 0, kPhrase, 1, 0},
        {"phrase -1: down to B", &major, 3, kPhrase, -1, 2},
        {"phrase -2: past B to Bb is still one step", &major, 0, kPhrase, -2, -1},
        {"phrase -5: B A G", &major, 0, kPhrase, -5, -3},
        {"phrase +12: an octave is seven steps", &major, 2, kPhrase, 12, 9},
        {"phrase -14: an octave and a step", &major, 0, kPhrase, -14, -8},
        {"octave +1 rounds up to an octave", &major, 0, kOctave, 1, 7},
        {"octave -1 rounds down to an octave", &major, 0, kOctave, -1, -7},
        {"octave +13 is two octaves", &major, 1, kOctave, 13, 15},
        {"notes +1 from E reaches F", &major, 2, kNotes, 1, 3},
        {"notes +1 from D reaches nothing", &major, 1, kNotes, 1, 1},
        {"notes +1 from B reaches C", &major, 6, kNotes, 1, 7},
        {"notes -1 from C reaches B", &major, 0, kNotes, -1, -1},
        {"notes +1 from degree 8 (D above) reaches nothing", &major, 8, kNotes, 1, 8},
        {"notes -1 from degree -4 (F below) reaches E", &major, -4, kNotes, -1, -5},
        {"A minor phrase +3: B and C", &minor, 0, kPhrase, 3, 2},
        {"disabled", &major, 4, kDisabled, 5, 4},
        {"amount 0", &major, 4, kPhrase, 0, 4},
        {"no scale", nullptr, 4, kPhrase, 5, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransposeScaleDegree(c.index, c.scale, c.mode, c.amount), c.expected) << c.label;
}

TEST(TransposeScaleNotes, RotatesTheIntervalsByTheSteps)
{
    using V = std::vector<int16_t>;
    const V major = {0, 2, 4, 5, 7, 9, 11};
    struct Case
    {
        const char* label;
        int mode;
        int amount;
        V intervals;
        V expected;
    };
    // A phrase step up drops the lowest interval and brings it back an octave higher: 0 leaves the
    // front and returns as 12. A step down takes 11 off the end and puts 11 - 12 = -1 in front.
    // Notes mode moves each interval separately, so 4 becomes 5 beside the existing 5, and the
    // duplicate stays. In the pentatonic case +3 passes only the 2, hence one degree.
    const Case cases[] = {
        {"phrase +2: one degree up", kPhrase, 2, major, {2, 4, 5, 7, 9, 11, 12}},
        {"phrase -1: one degree down", kPhrase, -1, major, {-1, 0, 2, 4, 5, 7, 9}},
        {"phrase -2: still one degree down", kPhrase, -2, major, {-1, 0, 2, 4, 5, 7, 9}},
        {"octave +1: a whole octave", kOctave, 1, major, {12, 14, 16, 17, 19, 21, 23}},
        {"notes +1: only E and B reach a scale note", kNotes, 1, major, {0, 2, 5, 5, 7, 9, 12}},
        {"pentatonic phrase +3: one degree up", kPhrase, 3, {0, 2, 4, 7, 9}, {2, 4, 7, 9, 12}},
        {"disabled", kDisabled, 3, major, major},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleTransposed(c.mode, c.amount, c.intervals), c.expected) << c.label;

    // More than a scale can hold is left alone rather than read past.
    V thirteen(13, 0);
    // The helper worked on a copy, so the vector still holds the input and can serve as the
    // expected value.
    EXPECT_EQ(ScaleTransposed(kPhrase, 2, thirteen), thirteen);
}
} // namespace pitch_resolution_transpose_test
