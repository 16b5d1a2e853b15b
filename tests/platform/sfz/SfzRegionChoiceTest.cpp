// Which regions a note starts and which voices make room for it: key switches, controller ranges, groups
// that turn each other off, and polyphony limits.
#include "platform/sfz/SfzPlayer.h"

#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace sfz_test;

namespace
{

constexpr int32_t kChoiceRate = 48000;

class SfzRegionChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        for (int32_t frequency : {220, 330, 440, 550, 660, 880})
            WriteWav(folder / ("t" + std::to_string(frequency) + ".wav"),
                     SineFrames({{double(frequency), 2.0}}, kChoiceRate), kChoiceRate);
    }

    void Load(const std::string& text)
    {
        WriteTextFile(folder / "inst.sfz", text);
        ASSERT_TRUE(player.Load(folder / "inst.sfz")) << player.LastError();
    }

    ScratchFolder folder;
    SfzPlayer player{kChoiceRate};
};

TEST_F(SfzRegionChoiceTest, KeySwitchesHeldKeysThePreviousNoteAndControllersChooseTheRegions)
{
    std::filesystem::copy_file(SfzFixture("articulations.sfz"), folder / "articulations.sfz");
    ASSERT_TRUE(player.Load(folder / "articulations.sfz")) << player.LastError();
    // Played in this order: what one step leaves (the last switch, the previous note) the next finds.
    const struct
    {
        const char* label;
        std::vector<int32_t> tapped; // struck and let go before the note
        int32_t held;                // held down through the note, -1 for none
        int32_t modulation;          // controller 1 before the note, -1 to leave it
        int32_t note;
        double frequency; // 0: the note starts nothing
    } steps[] = {
        {"the default switch before any is pressed", {}, -1, -1, 60, 440},
        {"the first switch", {24}, -1, -1, 60, 220},
        {"the last of several switches", {26, 24, 26}, -1, -1, 72, 880},
        {"a key outside the switches changes nothing", {27, 40}, -1, -1, 60, 880},
        {"a switch key plays no region of its own", {}, -1, -1, 25, 0},
        {"the switch that note made holds", {}, -1, -1, 66, 440},
        {"a layer while a key is held", {}, 30, -1, 48, 330},
        {"the other layer while it is not", {}, -1, -1, 48, 550},
        {"a note after the one it follows", {62}, -1, -1, 50, 660},
        {"the same note after another", {61}, -1, -1, 50, 0},
        {"a low modulation wheel", {}, -1, 30, 52, 220},
        {"the edge of the upper range", {}, -1, 64, 52, 880},
        {"the edge of the lower range", {}, -1, 63, 52, 220},
    };
    for (const auto& step : steps)
    {
        for (int32_t key : step.tapped)
        {
            player.NoteOn(key, 100);
            player.NoteOff(key);
        }
        if (step.modulation >= 0) player.ControlChange(1, step.modulation);
        player.AllSoundOff(); // the tapped keys' own voices, not what they chose
        if (step.held >= 0) player.NoteOn(step.held, 100);
        player.NoteOn(step.note, 100);
        const Stereo sound = Render(player, 9000);
        if (step.frequency == 0)
            EXPECT_EQ(player.ActiveVoiceCount(), 0) << step.label;
        else
        {
            EXPECT_EQ(player.ActiveVoiceCount(), 1) << step.label;
            EXPECT_NEAR(PeakFrequency(sound.left, 0, kChoiceRate), step.frequency, 1.0) << step.label;
        }
        player.NoteOff(step.note);
        if (step.held >= 0) player.NoteOff(step.held);
        player.AllSoundOff();
    }

    // A new load starts from the default switch again.
    player.NoteOn(24, 100);
    ASSERT_TRUE(player.Load(folder / "articulations.sfz"));
    player.NoteOn(60, 100);
    EXPECT_NEAR(PeakFrequency(Render(player, 9000).left, 0, kChoiceRate), 440, 1.0);
}

TEST_F(SfzRegionChoiceTest, FirstAndLegatoRegionsFollowWhetherAnotherKeyIsHeld)
{
    // Key 60 plays nothing of its own: it is only held.
    Load("<group> lokey=61 pitch_keytrack=0 <region> sample=t440.wav trigger=first <region> sample=t220.wav "
         "trigger=legato");
    const auto pitchOf = [&](int32_t key)
    {
        player.NoteOn(key, 100);
        const Stereo sound = Render(player, 9000);
        EXPECT_EQ(player.ActiveVoiceCount(), 1) << key;
        player.AllSoundOff();
        return PeakFrequency(sound.left, 0, kChoiceRate);
    };
    EXPECT_NEAR(pitchOf(61), 440, 1.0); // alone
    EXPECT_NEAR(pitchOf(62), 440, 1.0); // the one before was let go (all sound off)
    player.NoteOn(60, 100);
    EXPECT_NEAR(pitchOf(62), 220, 1.0); // while 60 is held
    // Let go, the next note is a first one again; the pedal holds the sound, not the key.
    player.NoteOff(60);
    EXPECT_NEAR(pitchOf(64), 440, 1.0);
    player.ControlChange(64, 127);
    player.NoteOn(60, 100);
    player.NoteOff(60);
    player.AllSoundOff();
    EXPECT_NEAR(pitchOf(64), 440, 1.0);
    player.ControlChange(64, 0);
}

TEST_F(SfzRegionChoiceTest, AControllerComingIntoItsRangeStartsTheRegionsItTriggers)
{
    // A pedal noise: the pedal going down plays it, at its sample's pitch; no note does.
    Load("<region> sample=t440.wav key=60 <region> sample=t880.wav on_locc64=64 on_hicc64=127 "
         "pitch_keycenter=60 amp_veltrack=100");
    player.NoteOn(62, 100);
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
    player.NoteOn(60, 100);
    EXPECT_EQ(player.ActiveVoiceCount(), 1);
    player.AllSoundOff();
    player.ControlChange(64, 127);
    ASSERT_EQ(player.ActiveVoiceCount(), 1);
    const Stereo sound = Render(player, 9000);
    EXPECT_NEAR(PeakFrequency(sound.left, 0, kChoiceRate), 880, 1.0);
    // The controller's value is the velocity: at 127 the sine's full level, under the channel's volume of
    // 100.
    EXPECT_NEAR(Rms(sound.left, 0, 9000), 0.5 / std::sqrt(2.0) * (100 / 127.0) * (100 / 127.0), 0.01);
    const struct
    {
        int32_t value;
        int32_t voices; // sounding after it
    } moves[] = {{100, 1}, {127, 1}, {20, 1}, {64, 2}, {63, 2}, {70, 3}};
    for (const auto& move : moves)
    {
        player.ControlChange(64, move.value);
        EXPECT_EQ(player.ActiveVoiceCount(), move.voices) << move.value;
    }
}

TEST_F(SfzRegionChoiceTest, PolyphonyLimitsTurnOffTheOldestVoicesOfWhatTheyLimit)
{
    const struct
    {
        const char* label;
        const char* text;
        std::vector<int32_t> notes;
        int32_t voices; // sounding 20 ms after the last note
        int32_t newest; // still sounding: it stops when its key is let go (-1: not checked)
    } cases[] = {
        {"no limit", "<region> sample=t440.wav", {60, 61, 62, 63}, 4, 63},
        {"a region's own limit", "<region> sample=t440.wav polyphony=2", {60, 61, 62, 63}, 2, 63},
        {"a region's limit leaves the other regions",
         "<region> sample=t440.wav key=60 polyphony=1 "
         "<region> sample=t220.wav key=61",
         {60, 61, 60, 61},
         3,
         60},
        {"a group's limit counts all its regions",
         "<group> group=1 polyphony=2 <region> sample=t440.wav key=60 <region> sample=t220.wav key=61",
         {60, 61, 60},
         2,
         60},
        {"a group's limit leaves the other groups",
         "<group> group=1 polyphony=1 <region> sample=t440.wav key=60 <group> group=2 <region> "
         "sample=t220.wav key=61",
         {60, 61, 60, 61},
         3,
         61},
        {"one voice a note", "<region> sample=t440.wav note_polyphony=1", {60, 60, 61, 60}, 2, 60},
        {"two voices a note", "<region> sample=t440.wav note_polyphony=2", {60, 60, 60, 61}, 3, 61},
        {"a note's own layers are spared",
         "<group> group=1 polyphony=1 <region> sample=t440.wav <region> sample=t220.wav",
         {60, 61},
         2,
         61},
    };
    for (const auto& c : cases)
    {
        Load(c.text);
        for (int32_t note : c.notes)
        {
            player.NoteOn(note, 100);
            Render(player, 96);
        }
        Render(player, 960);
        EXPECT_EQ(player.ActiveVoiceCount(), c.voices) << c.label;
        if (c.newest >= 0)
        {
            player.NoteOff(c.newest);
            Render(player, 960);
            EXPECT_LT(player.ActiveVoiceCount(), c.voices) << c.label;
        }
        player.AllSoundOff();
    }
}

TEST_F(SfzRegionChoiceTest, AVoiceTurnedOffEndsAsItsOffModeSays)
{
    const struct
    {
        const char* label;
        const char* opcodes; // of the region turned off
        int32_t stillAt;     // ms after it is turned off: still sounding
        int32_t goneAt;      // and ended
    } cases[] = {
        {"fast by default", "", 1, 10},
        {"fast", "off_mode=fast", 1, 10},
        {"normal: its own release", "off_mode=normal", 400, 520},
        {"after off_time", "off_mode=time off_time=0.05", 40, 60},
    };
    for (const auto& c : cases)
        for (const bool byPolyphony : {false, true})
        {
            const std::string label =
                std::string(c.label) + (byPolyphony ? ", by polyphony" : ", by a group");
            if (byPolyphony)
                Load(std::string("<region> sample=t440.wav ampeg_release=0.5 note_polyphony=1 ") + c.opcodes);
            else
                Load(std::string("<region> sample=t440.wav key=60 group=1 off_by=2 ampeg_release=0.5 ") +
                     c.opcodes + " <region> sample=t220.wav key=62 group=2");
            player.NoteOn(60, 100);
            Render(player, 480);
            player.NoteOn(byPolyphony ? 60 : 62, 100);
            ASSERT_EQ(player.ActiveVoiceCount(), 2) << label;
            Render(player, c.stillAt * kChoiceRate / 1000);
            EXPECT_EQ(player.ActiveVoiceCount(), 2) << label;
            Render(player, (c.goneAt - c.stillAt) * kChoiceRate / 1000);
            EXPECT_EQ(player.ActiveVoiceCount(), 1) << label;
            player.AllSoundOff();
        }
}

} // namespace
