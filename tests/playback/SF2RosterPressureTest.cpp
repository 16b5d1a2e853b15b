// Aftertouch queued for a sound-font channel reaches FluidSynth: a font whose modulators turn a note down
// with its key's pressure and with the channel's shows which notes heard it.
#include "playback/SF2Roster.h"

#include "tests/playback/PressureSoundFont.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sf2_roster_pressure_test
{
namespace
{

constexpr int32_t kRate = 48000;

double RmsOf(const SynthOutput& audio, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(to - from)));
}

TEST(SF2RosterPressure, AKeysPressureTurnsDownOnlyThatKeyAndTheChannelsEveryKey)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder / "pressure.sf2";
    WriteTextFile(path, pressure_font::File());

    struct Case
    {
        const char* what;
        uint8_t status;
        uint8_t data1;
        uint8_t data2;
        bool turnedDown;
    };
    const Case cases[] = {
        {"the key's own pressure", 0xA0, 60, 127, true},
        {"another key's pressure", 0xA0, 61, 127, false},
        {"the key's pressure let go", 0xA0, 60, 0, false},
        {"the channel's pressure", 0xD0, 127, 0, true},
    };
    constexpr uint8_t kChannel = 5;
    constexpr int32_t kPressed = kRate / 5;
    for (const Case& c : cases)
    {
        SF2Roster roster(0.5f, false, false, nullptr, kRate);
        const int32_t font = roster.Load(path.c_str());
        ASSERT_GT(font, 0) << roster.LastError();
        roster.SetChannelProgram(font, 0, 0, kChannel);
        ASSERT_TRUE(roster.QueueEvent(0, 0x90, kChannel, 60, 127));
        ASSERT_TRUE(roster.QueueEvent(kPressed, c.status, kChannel, c.data1, c.data2));
        const SynthOutput audio = RenderFrames(roster, 2 * kPressed, 480);

        const double before = RmsOf(audio, kPressed / 2, kPressed);
        const double after = RmsOf(audio, kPressed + kPressed / 2, 2 * kPressed);
        ASSERT_GT(before, 1e-3) << c.what << ": the note sounds";
        if (c.turnedDown)
            EXPECT_LT(after, before * 0.1) << c.what;
        else
            EXPECT_NEAR(after / before, 1.0, 0.05) << c.what;
    }
}

} // namespace
} // namespace sf2_roster_pressure_test
