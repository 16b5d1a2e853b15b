#include "editor/PreviewFontGuess.h"

#include "playback/SF2Roster.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The guess is only worth its load when it names the font the preview step will play: a slot's own font where
// the roster lists it or the data folder holds it, else the General MIDI font its stand-in plays. Slots on
// anything but an SF2 font are not guessed for.
TEST(PreviewFontGuess, EachSlotsOwnFontWhereItIsAndTheGeneralMIDIFontForAStandIn)
{
    const std::string generalMIDI = SF2Roster::kSystemGMFont;
    ASSERT_TRUE(std::filesystem::exists(generalMIDI));
    ScratchFolder scratch;
    const std::string folder = scratch / "Soundfonts";
    const std::string elsewhere = scratch / "elsewhere";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(elsewhere);
    for (const std::string& file :
         {folder + "/Click.sf2", folder + "/Bells.SF2", folder + "/Strings.sf2", elsewhere + "/Strings.sf2"})
        std::ofstream(file) << "RIFF";

    SF2Roster roster(0.5f, false, false, nullptr, 48000);
    roster.AddSoundfont((elsewhere + "/Strings.sf2").c_str(), "Strings", "1 preset");
    roster.AddSoundfont((scratch / "gone/Organ.sf2").c_str(), "Organ", "1 preset");

    struct Case
    {
        const char* what;
        std::vector<std::string> slots;
        std::vector<std::string> guessed;
    };
    const Case cases[] = {
        {"a first start: the click in the data folder, the missing piano and guitar played by stand-ins",
         {"VQPiano.sf2", "VQPiano.sf2", "Click.sf2", "VQPiano.sf2", "VQGuitar.sf2"},
         {folder + "/Click.sf2", generalMIDI}},
        {"every slot's font is there, each once: no stand-in",
         {"Click.sf2", "Bells.SF2", "Click.sf2"},
         {folder + "/Click.sf2", folder + "/Bells.SF2"}},
        {"the listed font wins over the data folder's copy", {"Strings.sf2"}, {elsewhere + "/Strings.sf2"}},
        {"a listed font whose file went is looked for in the data folder, then stood in for",
         {"Organ.sf2"},
         {generalMIDI}},
        {"the General MIDI font named by its own file name, once",
         {"TimGM6mb.sf2", "Gone.sf2"},
         {generalMIDI}},
        {"plug-ins, SFZ instruments, MIDI devices and empty names",
         {"Synth.vst3", "Strings.sfz", "Devices", ""},
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuessPreviewFonts(roster, c.slots, folder), c.guessed) << c.what;
}

} // namespace
