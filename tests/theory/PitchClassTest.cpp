#include "theory/PitchClass.h"
#include "theory/IntervalLabel.h"
#include "theory/ScaleNameLists.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace pitch_class_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.String());
}

TEST(PitchClass, MasksAndRotation)
{
    EXPECT_EQ(PitchClassMask(0) | PitchClassMask(4) | PitchClassMask(7), 0x890);
    EXPECT_EQ(RotatePitchClassMask(0x890), 0x448);
    EXPECT_EQ(PitchClassMask(11), 0x001);
    EXPECT_EQ(PitchClassOf(-1), 11);
    EXPECT_EQ(PitchClassOf(-13), 11);

    int mask = 0x890;
    std::vector<int> seen;
    for (int i = 0; i < 12; ++i)
    {
        seen.push_back(mask);
        mask = RotatePitchClassMask(mask);
    }
    EXPECT_EQ(mask, 0x890);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "twelve different roots";
}

struct NoteNameCase
{
    const char* label;
    int notation;
    int unicode;
    const char* scaleName; // null: no scale
    int scaleRoot;
    int pitch;
    bool symbols;
    const char* name;       // GetNoteName without octave
    const char* withOctave; // GetNoteNameWithOctave
};

// Every notation setting, with and without typographic signs, with and without a scale.
const NoteNameCase kNoteNames[] = {
    {"automatic, no scale: sharps", 0, 1, nullptr, 0, 70, true, "A\u266F", "B\u266D4"},
    {"automatic, no scale, plain", 0, 1, nullptr, 0, 61, false, "C#", "Db4"},
    {"automatic, signs off", 0, 0, nullptr, 0, 70, true, "A#", "Bb4"},
    {"flats only", 2, 1, nullptr, 0, 70, true, "B\u266D", "B\u266D4"},
    {"flats only, plain", 2, 1, nullptr, 0, 63, false, "Eb", "Eb4"},
    {"sharps only", 1, 1, nullptr, 0, 63, true, "D\u266F", "D\u266F4"},
    {"sharps only beats an F major scale", 1, 0, "Major", 5, 70, true, "A#", "A#4"},
    {"automatic, F major spells flats", 0, 0, "Major", 5, 70, true, "Bb", "Bb4"},
    {"automatic, G major spells sharps", 0, 0, "Major", 7, 66, true, "F#", "F#4"},
    {"automatic, C Dorian spells flats", 0, 1, "Dorian", 0, 63, true, "E\u266D", "E\u266D4"},
    {"automatic, E minor spells sharps", 0, 0, "Minor", 4, 66, false, "F#", "F#4"},
    {"automatic, unknown scale name: sharps", 0, 0, "Blues", 5, 70, false, "A#", "A#4"},
    {"natural notes have one name", 2, 1, nullptr, 0, 64, true, "E", "E4"},
    {"negative pitch", 0, 0, nullptr, 0, -1, false, "B", "B-1"},
};

TEST(PitchClass, NoteNamesInEveryNotation)
{
    for (const NoteNameCase& c : kNoteNames)
    {
        SCOPED_TRACE(c.label);
        TheorySettingsForTest settings;
        settings.Set(theory_settings::kChordNotation, c.notation);
        settings.Set(theory_settings::kUseUnicodeAccidentals, c.unicode);
        Scale scale =
            c.scaleName != nullptr ? ScaleOn(c.scaleName, c.scaleRoot, {0, 2, 3, 5, 7, 9, 10}) : Scale();
        if (c.scaleName != nullptr && std::string(c.scaleName) == "Major")
            scale.SetMajorOrMinor(c.scaleRoot, false);
        if (c.scaleName != nullptr && std::string(c.scaleName) == "Minor")
            scale.SetMajorOrMinor(c.scaleRoot, true);
        const Scale* used = c.scaleName != nullptr ? &scale : nullptr;

        EXPECT_EQ(Str(GetNoteName(c.pitch, false, used, c.symbols)), c.name);
        char buffer[kNoteNameBufferSize];
        EXPECT_STREQ(GetNoteNameWithOctave(c.pitch, buffer, used, c.symbols), c.withOctave);
        EXPECT_EQ(
            GetNoteNameText(c.pitch, buffer, used, c.symbols),
            std::string(c.withOctave).substr(0, std::string(c.withOctave).find_first_of("-0123456789")));
    }
}

TEST(PitchClass, DisplayedOctaveFollowsTheBaseOctave)
{
    for (auto [base, expected] : {std::pair{0, "C5"}, {-1, "C4"}, {-2, "C3"}})
    {
        TheorySettingsForTest settings;
        settings.Set(theory_settings::kBaseOctave, base);
        EXPECT_EQ(Str(GetNoteName(60, true, nullptr, false)), expected) << "base " << base;
    }
    // Without any application the initial value -1 holds.
    EXPECT_EQ(Str(GetNoteName(60, true, nullptr, false)), "C4");
    EXPECT_EQ(Str(GetNoteName(9, true, nullptr, false)), "A-1");
}

TEST(PitchClass, ParseRomanNumeral)
{
    const std::pair<const char*, int> cases[] = {
        {"I", 1},    {"iv", 4}, {"VII7", 7}, {"xxiv", 24},   {"XXV", 0},
        {"IIII", 0}, {"m7", 0}, {"", 0},     {"viim7b5", 7},
    };
    for (auto [text, number] : cases)
        EXPECT_EQ(ParseRomanNumeral(text), number) << text;
    EXPECT_EQ(ParseRomanNumeral("XXXXXXXXXXXXXXXX"), 0);
    EXPECT_EQ(ParseRomanNumeral(nullptr), 0);
}

TEST(IntervalLabel, DegreesOfIntervals)
{
    struct Case
    {
        int semitones;
        int degree;
        int alteration;
    };
    const Case cases[] = {
        {0, 1, 0},  {1, 2, -1},   {3, 3, -1},  {4, 3, 0},    {6, 5, -1},
        {8, 5, 1},  {10, 7, -1},  {11, 7, 0},  {12, 8, 0},   {13, 9, -1},
        {15, 9, 1}, {16, 11, -1}, {18, 11, 1}, {19, 13, -1}, {21, 13, 1},
        {-1, 7, 0}, {-12, 1, 0},  {25, 9, -1}, {22, 7, -1},  {2147483647, 13, -1},
    };
    for (const Case& c : cases)
    {
        char alteration = 99;
        EXPECT_EQ(IntervalToDegree(c.semitones, &alteration), c.degree) << c.semitones;
        EXPECT_EQ(alteration, c.alteration) << c.semitones;
    }
    EXPECT_EQ(IntervalToDegree(-2147483647 - 1, nullptr), 3);
}

TEST(IntervalLabel, LabelsInBothStyles)
{
    struct Case
    {
        int degree;
        int alteration;
        const char* signs;
        const char* letters;
    };
    const Case cases[] = {
        {1, 0, "R", "R"},    {3, -1, "\u266D3", "m3"}, {11, 1, "\u266F11", "A11"}, {5, -1, "\u266D5", "d5"},
        {13, 0, "13", "13"}, {14, 0, "", ""},          {9, -2, "9", "9"},
    };
    for (int style : {0, 1})
    {
        TheorySettingsForTest settings;
        settings.Set(theory_settings::kIntervalLabelStyle, style);
        for (const Case& c : cases)
            EXPECT_EQ(Str(GetIntervalLabel(c.degree, c.alteration)), style == 0 ? c.signs : c.letters)
                << c.degree << " " << c.alteration << " style " << style;
    }
}

TEST(ScaleNameLists, ListsAndUnicodeNumerals)
{
    EXPECT_EQ(GetRomanNumerals().CountItems(), 24);
    EXPECT_STREQ(GetRomanNumerals().ItemAt(23), "XXIV");
    EXPECT_EQ(&GetRomanNumerals(), &GetRomanNumerals()) << "built once";

    EXPECT_EQ(Str(GetRomanNumeralText(4, -1)), "\u266D\u2164");
    EXPECT_EQ(Str(GetRomanNumeralText(0, 2)), "\u266F\u266F\u2160");
    EXPECT_EQ(Str(GetRomanNumeralText(12, 0)), "XIII");
    EXPECT_EQ(Str(GetRomanNumeralText(40, 0)), "XXIV") << "clamped to the last entry";
    EXPECT_EQ(Str(GetRomanNumeralText(0x80, 0)), "\u2160") << "sign bit of the low byte counts as 0";
    EXPECT_EQ(Str(GetRomanNumeralText(-1, 3)), "\u2160");
}

} // namespace
} // namespace pitch_class_test
