#include "ui/controls/MIDINoteNames.h"

#include "framework/PMessage.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <gtest/gtest.h>

namespace
{

class MIDINoteNames : public ::testing::Test
{
protected:
    void SetUp() override { toolkit_options::Reset(); }
    void TearDown() override { toolkit_options::Reset(); }

    static void Use(int32_t notation, int32_t baseOctave)
    {
        toolkit_options::SetChordNotation(notation);
        toolkit_options::SetBaseOctave(baseOctave);
    }
};

TEST_F(MIDINoteNames, NamesFollowTheNotationAndBaseOctave)
{
    struct Case
    {
        int32_t notation;
        int32_t baseOctave;
        int16_t note;
        bool typographic;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, 0, false, "C0"},       {0, 0, 60, false, "C5"},      {0, -1, 60, false, "C4"},
        {0, 0, 127, false, "G10"},    {2, 0, 61, true, "D\u266D5"}, {2, 0, 61, false, "Db5"},
        {1, 0, 61, true, "C\u266F5"}, {1, -2, 70, false, "A#3"},    {3, -1, 63, false, "Eb4"},
        {0, -1, 11, false, "B-1"},    {-1, -1, 66, false, "F#4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Use(c.notation, c.baseOctave);
        EXPECT_EQ(FormatMIDINote(c.note, c.typographic).View(), c.name);
    }
}

TEST_F(MIDINoteNames, RegisteredDefaultsSpellSharpsWithMiddleCAsC4)
{
    EXPECT_EQ(FormatMIDINote(60, false).View(), "C4");
    EXPECT_EQ(FormatMIDINote(61, true).View(), "C\u266F4");
    EXPECT_TRUE(FormatMIDINote(-1, false).IsEmpty());
    EXPECT_TRUE(FormatMIDINote(-32768, true).IsEmpty());
}

TEST_F(MIDINoteNames, TypedNamesReadBackInAnyCase)
{
    struct Case
    {
        int32_t notation;
        const char* text;
        int16_t note;
    };
    const Case cases[] = {
        {1, "f#5", 78}, {1, "F#5", 78}, {2, "gb5", 78}, {2, "Gb5", 78},  {0, "c4", 60},
        {0, "60", 60},  {0, "xyz", 0},  {0, "", 0},     {0, "200", 200}, {0, "70000", 4464},
        {2, "F#5", 0},  {0, "-5", -5},  {0, "C-1", 0},  {0, "g9", 127},  {0, "99999999999999999999", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Use(c.notation, -1);
        EXPECT_EQ(ParseMIDINote(c.text), c.note);
    }
}

TEST_F(MIDINoteNames, ShownNamesReadBackForEveryNote)
{
    for (int32_t notation : {0, 2})
        for (int32_t baseOctave : {0, -1, -2})
        {
            Use(notation, baseOctave);
            for (int16_t note = 0; note < 128; ++note)
                ASSERT_EQ(ParseMIDINote(FormatMIDINote(note, false)), note) << notation << " " << baseOctave;
        }
}

TEST_F(MIDINoteNames, TheSettingsOfAProgramWithoutEditorNameTheNotes)
{
    PMessage settings;
    settings.AddInt32("base_octave", 0);
    settings.AddInt32("chord_notation", 2);
    ASSERT_TRUE(toolkit_options::RegisterDefaults(&settings));
    EXPECT_EQ(FormatMIDINote(61, false).View(), "Db5");
}

} // namespace
