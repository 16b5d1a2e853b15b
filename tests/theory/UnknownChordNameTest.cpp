/*
 * Calls NameUnknownChord with fixed pitches and compares the returned text exactly. The mode picks
 * the form (a numbered new name, note names, degree labels or semitone steps), and the optional
 * callback tells mode 0 which names are in use. With no notes, or a null pitch list, the tests
 * expect a dash.
 */
#include "theory/UnknownChordName.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace unknown_chord_name_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.String());
}

TEST(UnknownChordName, NamingModes)
{
    const int16_t pitches[] = {60, 63, 66, 70};
    const std::pair<int, const char*> cases[] = {
        {0, "New Chord"},    {1, "C4Eb4Gb4Bb4"}, {2, "CEbGbBb"},
        {3, "(R-b3-b5-b7)"}, {4, "(+3+6+10)"},   {17, "(R-b3-b5-b7)"},
    };
    for (auto [mode, name] : cases)
        EXPECT_EQ(Str(NameUnknownChord(mode, 4, pitches, nullptr)), name) << "mode " << mode;

    const int16_t major[] = {48, 52, 55};
    EXPECT_EQ(Str(NameUnknownChord(3, 3, major, nullptr)), "(R-3-5)");
    EXPECT_EQ(Str(NameUnknownChord(4, 3, major, nullptr)), "(+4+7)");
    // Above 36 the others lie 22, 24 and 49 semitones up; 24 still reads 8, but 49 gets b9, the
    // label of 13.
    const int16_t wide[] = {36, 58, 60, 85};
    EXPECT_EQ(Str(NameUnknownChord(3, 4, wide, nullptr)), "(R-#13-8-b9)")
        << "past the table a label repeats an octave down";
    EXPECT_EQ(Str(NameUnknownChord(3, 0, major, nullptr)), "-");
    EXPECT_EQ(Str(NameUnknownChord(1, 2, nullptr, nullptr)), "-");
}

TEST(UnknownChordName, NewChordNamesAvoidExistingRecords)
{
    const int16_t pitches[] = {60, 67};
    std::set<std::string> taken = {"New Chord", "New Chord 1"};
    auto isTaken = [&taken](const char* name) { return taken.count(name) > 0; };
    EXPECT_EQ(Str(NameUnknownChord(0, 2, pitches, isTaken)), "New Chord 2");

    // With 2 to 999 taken as well, the count stops at 999, so the returned name can be one already
    // in use.
    for (int i = 2; i <= 999; ++i)
        taken.insert("New Chord " + std::to_string(i));
    EXPECT_EQ(Str(NameUnknownChord(0, 2, pitches, isTaken)), "New Chord 999");
}

TEST(UnknownChordName, NoteNamesFollowTheSettings)
{
    TheorySettingsForTest settings;
    settings.Set(theory_settings::kBaseOctave, 0);
    settings.Set(theory_settings::kChordNotation, 1);
    const int16_t pitches[] = {61, 68};
    EXPECT_EQ(Str(NameUnknownChord(1, 2, pitches, nullptr)), "C#5G#5");
}

} // namespace
} // namespace unknown_chord_name_test
