/*
 * Loads a General MIDI sound font into a FluidSynth synthesizer, starts one note and renders a
 * short block to float buffers. The peak over both channels shows that the note sounds and stays
 * within full scale.
 */
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

TEST(FluidsynthDependency, RendersANoteFromTheDefaultSoundFont)
{
    fluid_settings_t* settings = new_fluid_settings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(fluid_settings_setnum(settings, "synth.sample-rate", 44100.0), FLUID_OK);
    fluid_synth_t* synth = new_fluid_synth(settings);
    ASSERT_NE(synth, nullptr);

    // The last argument resets the presets, so the channels take their programs from this font.
    const int font = fluid_synth_sfload(synth, kSoundFont, 1);
    ASSERT_NE(font, FLUID_FAILED) << kSoundFont;
    EXPECT_EQ(fluid_synth_noteon(synth, 0, 60, 100), FLUID_OK);

    // About 46 ms at 44100 Hz.
    constexpr int kFrames = 2048;
    std::vector<float> left(kFrames), right(kFrames);
    ASSERT_EQ(fluid_synth_write_float(synth, kFrames, left.data(), 0, 1, right.data(), 0, 1), FLUID_OK);
    float peak = 0.0f;
    for (int i = 0; i < kFrames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    EXPECT_GT(peak, 0.001f);
    EXPECT_LE(peak, 1.0f);

    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
