#include "playback/InstrumentPresetFile.h"
#include "playback/InstrumentCategoryGuess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(GuessInstrumentCategory, FirstKeywordOfTheTableDecides)
{
    struct Case
    {
        const char* name;
        const char* category;
        int32_t function;
        int32_t chord;
    };
    const Case cases[] = {
        {"E.Piano 1", "Piano", 19, 0},
        {"EP Bright", "Piano", 19, 0},         // the "ep" word
        {"Soft EP", "Piano", 19, 0},           // at the end after a space
        {"Deep Pad", "Synth Pad", 2, 0},       // "ep" inside a word is no piano
        {"Steps", "", 0, 0},                   // nor here
        {"French Horn", "Brass", 19, 0},       //
        {"Solo Trumpet", "Brass", 17, 0},      //
        {"Fretless Bass", "Guitar", 4, 0},     //
        {"Bass Drum", "Percussive", 8, 0},     // drums before basses
        {"OVERDRIVE GUITAR", "Guitar", 19, 2}, // without regard to case
        {"Nylon Guitar", "Guitar", 19, 1},     //
        {"Violins", "Strings", 19, 0},         // the plural first
        {"Violin", "Strings", 17, 0},          //
        {"String Ensemble", "Ensemble", 2, 0}, // "ensemble" comes before "string"
        {"Synth Strings", "Ensemble", 2, 0},   //
        {"Tubular Bells", "Chromatic Percussion", 19, 0},
        {"Church Bell", "Percussive", 33, 0}, //
        {"Gunshot", "Sound Effects", 32, 0},  //
        {"FX 3 Crystal", "Synth Pad", 2, 0},  // "crystal" before "fx"
        {"Dream Voice", "Ensemble", 19, 0},   // "voice" before "dream"
        {"Square Lead", "Synth Lead", 17, 0}, //
        {"Sitar", "", 0, 0},                  //
        {"", "", 0, 0},
    };
    for (const Case& c : cases)
    {
        const InstrumentGuess guess = GuessInstrumentCategory(c.name);
        EXPECT_EQ(guess.category, c.category) << c.name;
        EXPECT_EQ(guess.function, c.function) << c.name;
        EXPECT_EQ(guess.chord, c.chord) << c.name;
    }
}

TEST(PresetFile, Sf2TextOneLinePerPreset)
{
    const std::vector<preset_file::FontPreset> presets = {
        {"Piano 1", 0, 0},
        {"  Overdrive Guitar ", 0, 29}, // trimmed, with a chord value
        {"", 128, 5},                   // no name: numbered, nothing guessed
        {"Say \"Hi\"\n", 1, 2},         // nothing that would end the value or the line
    };
    const std::string expected =
        "#Instruments generated from Soundfont \"My GM.sf2\" programs:\r\n"
        "#format: name=<name>; kind=<MIDI|VSTI|SF2>; program=<prg>; category=<cat>; function=<fn>;\r\n"
        "name=\"Piano 1\"; _file=\"/fonts/My GM.sf2\"; kind=SF2; _program=0; _bank=0; category=\"Piano\"; "
        "function=19; \r\n"
        "name=\"Overdrive Guitar\"; _file=\"/fonts/My GM.sf2\"; kind=SF2; _program=29; _bank=0; "
        "category=\"Guitar\"; function=19; _chord=2\r\n"
        "name=\"Preset #5\"; _file=\"/fonts/My GM.sf2\"; kind=SF2; _program=5; _bank=128; category=\"\"; "
        "function=0; \r\n"
        "name=\"Say 'Hi'\"; _file=\"/fonts/My GM.sf2\"; kind=SF2; _program=2; _bank=1; category=\"\"; "
        "function=0; \r\n";
    EXPECT_EQ(preset_file::BuildText("/fonts/My GM.sf2", false, presets), expected);
}

TEST(PresetFile, SfzTextHasOneInstrument)
{
    const std::string expected =
        "#Instruments generated from SFZ \"Grand.Piano.sfz\" programs:\r\n"
        "#format: name=<name>; kind=<MIDI|VSTI|SF2>; program=<prg>; category=<cat>; function=<fn>;\r\n"
        "name=\"Grand.Piano\"; _file=\"/x/Grand.Piano.sfz\"; kind=SF2; _program=0; _bank=0; category=\"\"; "
        "function=0; \r\n";
    EXPECT_EQ(preset_file::BuildText("/x/Grand.Piano.sfz", true, {}), expected);
}

TEST(PresetFile, Locations)
{
    struct Case
    {
        const char* font;
        const char* instruments;
        const char* presetFile;
    };
    const Case cases[] = {
        {"/d/Soundfonts/a.sf2", "/d/Instruments", "/d/Soundfonts/a.sf2.vqINST"},
        {"/d/Soundfonts/sub/a.sf2", "/d/Instruments", "/d/Instruments/a.sf2.vqINST"},
        {"/d/soundfonts/a.sf2", "/d/Instruments", "/d/Instruments/a.sf2.vqINST"},
        {"/home/me/b.sfz", "/d/Instruments", "/d/Instruments/b.sfz.vqINST"},
        {"/home/me/b.sfz", "", ""}, // nowhere to write
    };
    for (const Case& c : cases)
        EXPECT_EQ(preset_file::PathFor(c.font, c.instruments), c.presetFile) << c.font;

    EXPECT_EQ(preset_file::SoundFontFolder("/data/VelquorV6/Instruments"), "/data/VelquorV6/Soundfonts");
    EXPECT_EQ(preset_file::SoundFontFolder("C:\\Data\\Instruments"), "C:\\Data\\Soundfonts");
    EXPECT_EQ(preset_file::SoundFontFolder("Instruments"), "Soundfonts");
    EXPECT_EQ(preset_file::SoundFontFolder(""), "");
}
} // namespace
