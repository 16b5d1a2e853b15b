/*
 * Loads ".sfz" text files, written into a scratch folder, through a plain SF2Roster and judges the
 * instrument by the sound it renders. One test follows the whole path from file to load progress,
 * channel program, queued note and rendered audio, then measures onset, level and pitch. The other
 * lets the load fail and checks what the roster reports.
 */
#include "playback/SfzPlayerLoader.h"
#include "playback/SF2Roster.h"

#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

// Rising zero crossings of the left side between two frames, per second.
double CrossingsPerSecond(const SynthOutput& audio, size_t from, size_t to, int32_t rate)
{
    // Example: an 880 Hz tone over 4800 frames at 48000 Hz crosses about 88 times in 0.1 s, so one
    // crossing more or less shifts the result by 10 Hz.
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < audio.left.size(); ++i)
        if (audio.left[i - 1] <= 0.0f && audio.left[i] > 0.0f) ++crossings;
    return crossings * double(rate) / double(to - from);
}

// A roster as the program makes one, with no loader installed by hand: ".sfz" files play on our own player.
TEST(SfzPlayerLoader, ARosterPlaysAnSfzInstrumentThroughItsOwnPlayer)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    sfz_test::WriteWav(folder / "a440.wav", sfz_test::SineFrames({{440.0, 1.0}}, 48000), 48000);
    std::ofstream(folder / "sine.sfz") << "<region> sample=a440.wav pitch_keycenter=69 ampeg_release=0.01\n";

    SF2Roster roster(1.0f, false, false, nullptr, 48000);
    std::vector<float> progress;
    roster.SetLoadProgress([&progress](float fraction) { progress.push_back(fraction); });
    const int32_t id = roster.Load((folder / "sine.sfz").c_str());
    ASSERT_GE(id, sound_font_id::kFirstSfzId) << roster.LastError();
    ASSERT_FALSE(progress.empty());
    for (float fraction : progress)
    {
        EXPECT_GE(fraction, 0.0f);
        EXPECT_LE(fraction, 1.0f);
    }
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);

    roster.SetChannelProgram(id, 0, 0, 3);
    roster.QueueEvent(roster.Frame(), 0x90, 3, 81, 100); // an octave above the sample's key
    const SynthOutput audio = RenderFrames(roster, 9600, 480);
    const int64_t onset = FirstOnset(audio);
    // Checked first because a negative onset would also pass the upper bound below.
    ASSERT_GE(onset, 0);
    EXPECT_LT(onset, 64);
    EXPECT_GT(PeakOf(audio.left), 0.05f);
    // Key 81 is 12 semitones above keycenter 69, which doubles 440 Hz to 880. The 15 Hz tolerance
    // leaves room for one miscounted crossing.
    EXPECT_NEAR(CrossingsPerSecond(audio, 2400, 7200, 48000), 880.0, 15.0);
}

// The region names a sample that is not in the folder. The error has to name both the instrument
// and the sample.
TEST(SfzPlayerLoader, AnInstrumentThatCannotLoadFailsWithThePlayersReason)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::ofstream(folder / "missing.sfz") << "<region> sample=nowhere.wav\n";
    SF2Roster roster(1.0f, false, false, nullptr, 48000);
    EXPECT_EQ(roster.Load((folder / "missing.sfz").c_str()), -1);
    EXPECT_NE(roster.LastError().find("missing.sfz"), std::string::npos) << roster.LastError();
    EXPECT_NE(roster.LastError().find("nowhere.wav"), std::string::npos) << roster.LastError();
    EXPECT_TRUE(roster.HasFailed((folder / "missing.sfz").c_str()));
}

} // namespace
