#include "model/phrase/PhraseNoteEvent.h"

#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace phrase_note_event_label_test
{

namespace
{
using Note = PhraseNoteEvent;

constexpr Note::LabelOptions kNumbers{false, false};       // chord degrees off
constexpr Note::LabelOptions kDegrees{true, false};        // the default
constexpr Note::LabelOptions kNumbersOctaves{false, true}; // octave offsets shown
constexpr Note::LabelOptions kDegreesOctaves{true, true};

struct LabelCase
{
    const char* name;
    uint32_t flags;
    int8_t index;
    int8_t steps;
    int8_t semi;
    int8_t oct;
    Note::LabelOptions options;
    const char* label;
};

Note Make(const LabelCase& c)
{
    Note note;
    note.flags = c.flags;
    note.note_index = c.index;
    note.steps = c.steps;
    note.semi = c.semi;
    note.oct = c.oct;
    return note;
}

// Chords built from intervals, so that no chord library is needed.
BasicChord ChordOnC(std::initializer_list<int> extraIntervals, bool minor = false)
{
    BasicChord chord("tmp");
    if (minor) chord.SetTriad(0, true);
    for (int interval : extraIntervals)
        chord.AddInterval(interval);
    chord.CalculateNotes(nullptr);
    return chord;
}

void ExpectLabels(std::initializer_list<LabelCase> cases, const Scale* scale, const BasicChord* chord)
{
    for (const LabelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(Make(c).GetDescription(scale, chord, c.options).String()), c.label);
    }
}

TEST(PhraseNoteEventLabel, ChordTonesAsNumbers)
{
    ExpectLabels(
        {
            {"lowest", 0x1, 0, 0, 0, 0, kNumbers, "#1"},
            {"twelfth", 0x1, 11, 0, 0, 0, kNumbers, "#12"},
            {"past twelve", 0x1, 12, 0, 0, 0, kNumbers, "#+12"},
            {"negative without the top flag", 0x1, -1, 0, 0, 0, kNumbers, "#-1"},
            {"top", 0x201, -1, 0, 0, 0, kNumbers, "#TOP"},
            {"second from top", 0x201, -2, 0, 0, 0, kNumbers, "#TOP-1"},
            {"third from top", 0x201, -3, 0, 0, 0, kNumbers, "#TOP-2"},
            {"top flag, positive index", 0x201, 2, 0, 0, 0, kNumbers, "#3"},
            {"semitone offset form", 0x11, 1, 0, 0, 0, kNumbers, "#2"},
            // Degrees asked for but no chord given: the numbers stay.
            {"no chord", 0x1, 2, 0, 0, 0, kDegrees, "#3"},
            {"no chord, top", 0x201, -1, 0, 0, 0, kDegrees, "#TOP"},
        },
        nullptr, nullptr);
}

TEST(PhraseNoteEventLabel, ChordTonesAsChordDegrees)
{
    const BasicChord seventh = ChordOnC({10});
    ASSERT_EQ(seventh.notes.Count(), 4);
    ExpectLabels(
        {
            {"root", 0x1, 0, 0, 0, 0, kDegrees, "1"},
            {"third", 0x1, 1, 0, 0, 0, kDegrees, "3"},
            {"fifth", 0x1, 2, 0, 0, 0, kDegrees, "5"},
            {"seventh", 0x1, 3, 0, 0, 0, kDegrees, "\u266D7"},
            {"top names the fourth note", 0x201, -1, 0, 0, 0, kDegrees, "\u266D7"},
            {"second from top", 0x201, -2, 0, 0, 0, kDegrees, "5"},
            {"negative without the top flag wraps", 0x1, -1, 0, 0, 0, kDegrees, "\u266D7"},
            {"far negative wraps", 0x1, -6, 0, 0, 0, kDegrees, "5"},
            {"far negative from top", 0x201, -7, 0, 0, 0, kDegrees, "3"},
            {"numbers when the option is off", 0x1, 3, 0, 0, 0, kNumbers, "#4"},
        },
        nullptr, &seventh);

    const BasicChord minor = ChordOnC({}, true);
    ExpectLabels({{"minor third", 0x1, 1, 0, 0, 0, kDegrees, "\u266D3"}}, nullptr, &minor);

    const BasicChord ninth = ChordOnC({10, 14});
    ASSERT_EQ(ninth.notes.Count(), 5);
    ExpectLabels({{"ninth", 0x1, 4, 0, 0, 0, kDegrees, "9"}}, nullptr, &ninth);
}

TEST(PhraseNoteEventLabel, WideChordDistancesFoldByOctaves)
{
    BasicChord wide = ChordOnC({10});
    wide.notes.Assign(std::initializer_list<int16_t>{48, 52, 61, 73});
    ExpectLabels(
        {
            {"a minor ninth stays", 0x1, 2, 0, 0, 0, kDegrees, "\u266D9"},
            {"above 21 folds into one octave", 0x1, 3, 0, 0, 0, kDegrees, "\u266D2"},
        },
        nullptr, &wide);
}

TEST(PhraseNoteEventLabel, UnusableChordFallsBackToNumbers)
{
    BasicChord unresolved = ChordOnC({10});
    unresolved.notes.Clear();
    BasicChord invalid = ChordOnC({10});
    invalid.valid = 0;
    BasicChord nameless = ChordOnC({10});
    nameless.name = "";
    for (const BasicChord* chord : {&unresolved, &invalid, &nameless})
        ExpectLabels({{"fallback", 0x201, -1, 0, 0, 0, kDegrees, "#TOP"}}, nullptr, chord);
}

TEST(PhraseNoteEventLabel, OtherKinds)
{
    ExpectLabels(
        {
            {"semitone", 0x8, 5, 0, 0, 0, kDegrees, "Semitone(5)"},
            {"negative semitone", 0x8, -3, 0, 0, 0, kDegrees, "Semitone(-3)"},
            {"bass", 0x80, 0, 0, 0, 0, kDegrees, "Bass"},
            {"bass with steps form", 0xC0, 4, 0, 0, 0, kDegrees, "Bass"},
            {"no kind", 0, 0, 0, 0, 0, kDegrees, "Error"},
            {"only the extension bit", 0x2000, 0, 0, 0, 0, kDegrees, "Error"},
            {"state bits only", 0x400400, 0, 0, 0, 0, kDegrees, "Error"},
            {"scale degree without a scale", 0x2, 0, 0, 0, 0, kDegrees, "Error"},
        },
        nullptr, nullptr);
}

TEST(PhraseNoteEventLabel, ScaleDegreesAreSpelledByTheScale)
{
    Scale cMajor;
    cMajor.SetMajor();
    ExpectLabels(
        {
            {"root", 0x2, 0, 0, 0, 0, kDegrees, "C"},
            {"fifth", 0x2, 4, 0, 0, 0, kDegrees, "G"},
            {"next octave", 0x2, 7, 0, 0, 0, kDegrees, "C"},
            {"far above", 0x2, 100, 0, 0, 0, kDegrees, "E"},
            {"below the root", 0x2, -1, 0, 0, 0, kDegrees, "B"},
            {"far below", 0x2, -128, 0, 0, 0, kDegrees, "A"},
        },
        &cMajor, nullptr);

    Scale fMajor;
    fMajor.SetMajorOrMinor(5, false);
    ExpectLabels({{"flat fourth", 0x2, 3, 0, 0, 0, kDegrees, "B\u266D"}}, &fMajor, nullptr);

    Scale empty;
    ExpectLabels({{"empty scale", 0x2, 0, 0, 0, 0, kDegrees, "Error"}}, &empty, nullptr);
}

TEST(PhraseNoteEventLabel, AbsoluteNotesNameTheirRenderedPitch)
{
    Scale cMajor;
    cMajor.SetMajor();
    Scale fMajor;
    fMajor.SetMajorOrMinor(5, false);

    Note note(0, 10, 60, 100);
    EXPECT_STREQ(note.GetDescription(&cMajor, nullptr, kDegrees).String(), "C4");
    note.note_rendered = 69; // the resolved pitch counts, not the index
    EXPECT_STREQ(note.GetDescription(&cMajor, nullptr, kDegrees).String(), "A4");
    note.note_rendered = 70;
    EXPECT_STREQ(note.GetDescription(&fMajor, nullptr, kDegrees).String(), "B\u266D4");
}

TEST(PhraseNoteEventLabel, Suffixes)
{
    ExpectLabels(
        {
            {"one step up", 0x1, 0, 1, 0, 0, kNumbers, "#1+I"},
            {"three steps down", 0x1, 0, -3, 0, 0, kNumbers, "#1-III"},
            {"largest numeral", 0x1, 0, 23, 0, 0, kNumbers, "#1+XXIII"},
            {"largest numeral down", 0x1, 0, -23, 0, 0, kNumbers, "#1-XXIII"},
            {"24 steps", 0x1, 0, 24, 0, 0, kNumbers, "#1+24 Steps"},
            {"-24 steps", 0x1, 0, -24, 0, 0, kNumbers, "#1-24 Steps"},
            {"extreme steps", 0x1, 0, -128, 0, 0, kNumbers, "#1-128 Steps"},
            {"octave hidden", 0x1, 0, 0, 0, 2, kNumbers, "#1"},
            {"octave shown", 0x1, 0, 0, 0, 2, kNumbersOctaves, "#1+2 Oct"},
            {"octave down shown", 0x1, 0, 0, 0, -1, kNumbersOctaves, "#1-1 Oct"},
            {"semitone, numbers", 0x1, 0, 0, 1, 0, kNumbers, "#1+1"},
            {"semitone, degrees", 0x1, 0, 0, 1, 0, kDegrees, "#1+1 semi"},
            {"semitone down, degrees", 0x1, 0, 0, -2, 0, kDegrees, "#1-2 semi"},
            {"all three in order", 0x1, 0, 2, -1, 1, kDegreesOctaves, "#1+II+1 Oct-1 semi"},
            {"suffixes on a bass", 0x80, 0, -1, 3, 0, kNumbers, "Bass-I+3"},
            {"suffixes on an error", 0, 0, 1, 0, 0, kNumbers, "Error+I"},
        },
        nullptr, nullptr);
}

TEST(PhraseNoteEventLabel, OptionsComeFromTheSettings)
{
    // Without settings the options keep their initial values: degrees on, octaves off.
    const Note::LabelOptions options = Note::CurrentLabelOptions();
    EXPECT_TRUE(options.useChordDegree);
    EXPECT_FALSE(options.showOctaveOffset);
    Note note;
    note.flags = Note::kChordTone;
    note.semi = 1;
    note.oct = 1;
    EXPECT_STREQ(note.GetDescription(nullptr, nullptr).String(), "#1+1 semi");
}

// A major triad on the root with the extra intervals, resolved without a scale.
BasicChord HarmonicNameChord(int root, std::initializer_list<int> extraIntervals)
{
    BasicChord chord("tmp");
    chord.SetTriad(root, false);
    for (int interval : extraIntervals)
        chord.AddInterval(interval);
    chord.CalculateNotes(nullptr);
    return chord;
}

// The harmonic name is the sounding pitch's degree in the scale; an altered chord tone is spelt as the
// chord spells it, where the scale alone would spell it the other way (D♯ against E♭ major).
TEST(PhraseNoteEventLabel, HarmonicNamesAreScaleDegreesSpeltByTheChord)
{
    Scale cMajor;
    cMajor.SetMajor();
    Scale fMajor;
    fMajor.SetMajorOrMinor(5, false);
    Scale empty;
    const BasicChord cMajorTriad = HarmonicNameChord(0, {});
    const BasicChord c7 = HarmonicNameChord(0, {10});
    const BasicChord eFlatMajor = HarmonicNameChord(3, {});
    const BasicChord aFlatMajor = HarmonicNameChord(8, {});
    const BasicChord eMajor = HarmonicNameChord(4, {});
    struct harmonic_case
    {
        const char* what;
        int pitch;
        const Scale* scale;
        const BasicChord* chord;
        const char* name;
    };
    // The numerals are the Unicode ones the other labels use.
    const harmonic_case cases[] = {
        {"the scale's root", 60, &cMajor, nullptr, "\u2160"},
        {"a third in another octave", 76, &cMajor, &cMajorTriad, "\u2162"},
        {"the leading tone", 71, &cMajor, nullptr, "\u2166"},
        {"below middle C", 50, &cMajor, nullptr, "\u2161"},
        {"degrees count from the scale's root", 70, &fMajor, nullptr, "\u2163"},
        {"the scale's spelling without a chord", 63, &cMajor, nullptr, "\u266F\u2161"},
        {"the scale's spelling outside the chord", 63, &cMajor, &cMajorTriad, "\u266F\u2161"},
        {"the root of E flat", 63, &cMajor, &eFlatMajor, "\u266D\u2162"},
        {"the fifth of E flat", 70, &cMajor, &eFlatMajor, "\u266D\u2166"},
        {"a scale tone of E flat", 67, &cMajor, &eFlatMajor, "\u2164"},
        {"the root of A flat", 68, &cMajor, &aFlatMajor, "\u266D\u2165"},
        {"the third of E", 68, &cMajor, &eMajor, "\u266F\u2164"},
        {"the seventh of C", 70, &cMajor, &c7, "\u266D\u2166"},
        {"no scale", 60, nullptr, &cMajorTriad, ""},
        {"an empty scale", 60, &empty, nullptr, ""},
    };
    for (const harmonic_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Note note(0, 10, c.pitch, 100);
        note.note_rendered = static_cast<int16_t>(c.pitch);
        EXPECT_STREQ(note.GetHarmonicName(c.scale, c.chord).String(), c.name);
    }
}
} // namespace
} // namespace phrase_note_event_label_test
