/*
 * Checks how GuessGMProgram turns a preset into a General MIDI program number, with 255 as the
 * answer for drums. A plug-in preset is judged by keywords in its name and an extra text, a MIDI
 * preset by its stored program and channel, and a SoundFont preset by its stored program or by
 * keywords, depending on its set. The first two tests run tables through PluginPreset; the
 * SoundFont test writes list files to a scratch folder and loads them into an InstrumentDB.
 */
#include "library/Instrument.h"

#include "library/InstrumentDB.h"
#include "tests/library/InstrumentTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

// One row of the name table: the preset name and the number the guess must return for it.
struct ProgramCase
{
    const char* name;
    // Expected guess, counted from 0, or 255 for drums. It can differ from the row's position:
    // "Electric Grand Piano" is at index 2 but expects 4.
    int program;
};

// Each program name of our General MIDI instrument file, given as the name of a plug-in preset. Where the
// guess differs from the name's own program, an earlier keyword wins ("electric" inside a piano, "drum",
// "accordion" before "tango").
constexpr ProgramCase kGeneralMIDINames[] = {
    {"Acoustic Piano", 0},
    {"Bright Piano", 1},
    {"Electric Grand Piano", 4},
    {"Honky-tonk Piano", 3},
    {"Electric Piano 1", 4},
    {"Electric Piano 2", 4},
    {"Harpsichord", 6},
    {"Clavi", 7},
    {"Celesta", 8},
    {"Glockenspiel", 9},
    {"Music Box", 10},
    {"Vibraphone", 11},
    {"Marimba", 12},
    {"Xylophone", 13},
    {"Tubular Bell", 14},
    {"Dulcimer", 15},
    {"Drawbar Organ", 16},
    {"Percussive Organ", 17},
    {"Rock Organ", 18},
    {"Church organ", 19},
    {"Reed organ", 20},
    {"Accordion", 21},
    {"Harmonica", 22},
    {"Tango Accordion", 21},
    {"Nylon Guitar", 24},
    {"Steel Guitar", 25},
    {"Jazz Guitar", 26},
    {"Clean Guitar", 27},
    {"Muted Guitar", 28},
    {"Overdriven Guitar", 29},
    {"Distortion Guitar", 30},
    {"Guitar harmonics", 31},
    {"Acoustic Bass", 32},
    {"Electric Bass (finger)", 33},
    {"Electric Bass (pick)", 33},
    {"Fretless Bass", 35},
    {"Slap Bass 1", 36},
    {"Slap Bass 2", 36},
    {"Synth Bass 1", 38},
    {"Synth Bass 2", 38},
    {"Violin", 40},
    {"Viola", 41},
    {"Cello", 42},
    {"Double bass", 43},
    {"Tremolo Strings", 44},
    {"Pizzicato Strings", 45},
    {"Orchestral Harp", 46},
    {"Timpani", 47},
    {"String Ensemble 1", 48},
    {"String Ensemble 2", 48},
    {"Synth Strings 1", 50},
    {"Synth Strings 2", 50},
    {"Voice Aahs", 52},
    {"Voice Oohs", 53},
    {"Synth Voice", 54},
    {"Orchestra Hit", 55},
    {"Trumpet", 56},
    {"Trombone", 57},
    {"Tuba", 58},
    {"Muted Trumpet", 59},
    {"French horn", 60},
    {"Brass Section", 61},
    {"Synth Brass 1", 61},
    {"Synth Brass 2", 61},
    {"Soprano Sax", 64},
    {"Alto Sax", 65},
    {"Tenor Sax", 66},
    {"Baritone Sax", 67},
    {"Oboe", 68},
    {"English Horn", 69},
    {"Bassoon", 70},
    {"Clarinet", 71},
    {"Piccolo", 72},
    {"Flute", 73},
    {"Recorder", 74},
    {"Pan Flute", 75},
    {"Blown Bottle", 76},
    {"Shakuhachi", 77},
    {"Whistle", 78},
    {"Ocarina", 79},
    {"Lead 1 (square)", 80},
    {"Lead 2 (sawtooth)", 81},
    {"Lead 3 (calliope)", 82},
    {"Lead 4 (chiff)", 83},
    {"Lead 5 (charang)", 84},
    {"Lead 6 (voice)", 85},
    {"Lead 7 (fifths)", 86},
    {"Lead 8 (bass + lead)", 87},
    {"Pad 1 (new age)", 88},
    {"Pad 2 (warm)", 89},
    {"Pad 3 (polysynth)", 90},
    {"Pad 4 (choir)", 91},
    {"Pad 5 (bowed)", 92},
    {"Pad 6 (metallic)", 93},
    {"Pad 7 (halo)", 94},
    {"Pad 8 (sweep)", 95},
    {"FX 1 (rain)", 96},
    {"FX 2 (soundtrack)", 97},
    {"FX 3 (crystal)", 98},
    {"FX 4 (atmosphere)", 99},
    {"FX 5 (brightness)", 100},
    {"FX 6 (goblins)", 101},
    {"FX 7 (echoes)", 102},
    {"FX 8 (sci-fi)", 103},
    {"Sitar", 104},
    {"Banjo", 105},
    {"Shamisen", 106},
    {"Koto", 107},
    {"Kalimba", 108},
    {"Bagpipe", 109},
    {"Fiddle", 110},
    {"Shanai", 111},
    {"Tinkle Bell", 112},
    {"Agogo Bells", 113},
    {"Steel Drums", 114},
    {"Woodblock", 115},
    {"Taiko Drum", 255},
    {"Melodic Tom", 117},
    {"Synth Drum", 255},
    {"Reverse Cymbal", 119},
    {"Guitar Fret Noise", 25},
    {"Breath Noise", 121},
    {"Seashore", 122},
    {"Bird Tweet", 123},
    {"Telephone Ring", 124},
    {"Helicopter", 125},
    {"Applause", 126},
    {"Gunshot", 127},
};

Instrument PluginPreset(const char* name)
{
    Instrument preset;
    preset.kind = InstrumentKind::kVST3Instrument;
    preset.name.SetTo(name);
    // A stored program that the guess has to ignore. If it leaked into the result, each row that
    // expects another number would fail; only names such as "Clavi", which expect 7 themselves,
    // could not show it.
    preset.program = 7;
    return preset;
}

} // namespace

TEST(GuessGMProgram, EveryGeneralMIDINameAsAPluginPreset)
{
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists all the wrong names; the
    // streamed name tells which row failed.
    for (const ProgramCase& c : kGeneralMIDINames)
        EXPECT_EQ(PluginPreset(c.name).GuessGMProgram(""), c.program) << c.name;
}

// Shows that name and extra text are searched together and without regard to case. "Big Synth"
// alone gives 81, but "Bass" with the extra "Synth" gives 38. A null extra text counts as an empty
// one, and text without a known keyword gives 0.
TEST(GuessGMProgram, KeywordsOfNameAndExtraText)
{
    const struct
    {
        const char* name;
        const char* extra;
        int program;
    } kCases[] = {
        {"Grand PIANO", "", 0},
        {"Grand Piano", "Bright lead-in", 1},
        {"Piano", nullptr, 0},
        {"Bass", "Synth", 38},           // the bass group comes before the single "synth"
        {"Warm Strings", "pad", 48},     // the string group comes before the pad group
        {"Kick", "drum bus piano", 255}, // "drum" anywhere means drums
        {"Nothing known", "at all", 0},
        {"Stomp", "", 117},       // plain substrings: "tom" inside a longer word
        {"Harpsichord", "", 6},   // longer names first: not a harp
        {"Bassoon solo", "", 70}, // not a bass
        {"Contrabass", "", 43},
        {"Steel Drums", "", 114}, // a melodic instrument, not a kit
        {"Lead 8", "bass + lead", 87},
        {"Glass", "sweep", 95}, // a pad word without "pad"
        {"Ethereal", "Atmosphere", 99},
        {"Big Synth", "", 81},
        {"Tenor", "Sax", 66},
        {"Effect rack", "", 96},
    };
    // The null extra of the "Piano" row may be streamed here, since gtest prints a null pointer as
    // "(null)".
    for (const auto& c : kCases)
        EXPECT_EQ(PluginPreset(c.name).GuessGMProgram(c.extra), c.program) << c.name << " + " << c.extra;
}

TEST(GuessGMProgram, MIDIPresetsKeepTheirProgram)
{
    Instrument midi;
    midi.kind = InstrumentKind::kMIDI;
    midi.name.SetTo("Piano");
    midi.program = 42;
    // Neither text can explain a 42: "Piano" would be guessed as 0 and "Drums" as 255.
    EXPECT_EQ(midi.GuessGMProgram("Drums"), 42) << "a MIDI preset is not guessed";
    midi.program = 300;
    // Only the low byte of the stored program is returned: 300 is 0x12C, which leaves 0x2C, or 44.
    EXPECT_EQ(midi.GuessGMProgram(""), 300 & 0xFF);
    midi.program = -1;
    // The low byte of -1 is 255, the same number that stands for drums.
    EXPECT_EQ(midi.GuessGMProgram(""), 255);

    // Channels count from 0, so 9 is the General MIDI percussion channel 10. Being bound to it
    // outranks the valid stored program 42.
    const int32_t drumChannel = 9;
    midi.program = 42;
    midi.BindChannel(&drumChannel);
    EXPECT_EQ(midi.GuessGMProgram(""), 255);
}

// A SoundFont preset keeps its program when its file supplies a whole set, here 128 entries, and
// is guessed from text when the file supplies only a few, here two.
TEST(GuessGMProgram, SoundFontPresetsOfAWholeSetKeepTheirProgram)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    InstrumentDB database(folder.c_str());

    // Each entry name is unique across both files, so that a lookup by name can hit only one
    // entry. In the full set the number in the name is also the program: "F70" has program 70.
    std::string full, small;
    for (int i = 0; i < 128; ++i)
        full += "name=\"F" + std::to_string(i) +
                "\"; kind=\"SF2\"; _file=\"Full.sf2\"; _program=" + std::to_string(i) + "; \r\n";
    for (int i = 0; i < 2; ++i)
        small += "name=\"S" + std::to_string(i) + "\"; kind=\"SF2\"; _file=\"Small.sf2\"; _program=9; \r\n";
    WriteTextFile(folder + "/Full.sf2.vqINST", full);
    WriteTextFile(folder + "/Small.sf2.vqINST", small);
    // Both sets go into the same database of 130 entries. The small one must still count as small,
    // so the decision has to be made per set and not from the size of the database.
    database.LoadListFile(folder.c_str(), (folder + "/Full.sf2.vqINST").c_str(), 0);
    database.LoadListFile(folder.c_str(), (folder + "/Small.sf2.vqINST").c_str(), 0);

    Instrument* whole = database.FindInstrument(nullptr, "F70");
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->kind, InstrumentKind::kSoundFont);
    // The extra text "piano" would be guessed as 0, so 70 can only be the stored program.
    EXPECT_EQ(whole->GuessGMProgram("piano"), 70);

    Instrument* partial = database.FindInstrument(nullptr, "S1");
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->GuessGMProgram("Flute"), 73) << "a small set's program is guessed";

    // A copy, so that changing the bank leaves the entry in the database as it was loaded.
    Instrument kit = *partial;
    // Bank 128 marks a drum kit and outranks the keyword "Flute". Bank 119 below does not, so
    // there the text decides again and gives 73.
    kit.bankMSB = 128;
    EXPECT_EQ(kit.GuessGMProgram("Flute"), 255);
    kit.bankMSB = 119;
    EXPECT_EQ(kit.GuessGMProgram("Flute"), 73);
}
