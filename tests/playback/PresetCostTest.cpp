// A preset's expected cost is read from the voices one of its notes starts, on a synthesiser that renders
// meanwhile: nothing of the probe may be heard or change what the synthesiser plays afterwards.
#include "playback/PresetCost.h"

#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <fluidsynth.h>

#include <cstring>
#include <vector>

namespace
{
struct ProbeSynth
{
    ProbeSynth()
    {
        settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.reverb.active", 1);
        fluid_settings_setint(settings, "synth.chorus.active", 1);
        synth = new_fluid_synth(settings);
        font = fluid_synth_sfload(synth, kGeneralMidiFont.c_str(), 0);
    }
    ~ProbeSynth()
    {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    ProbeSynth(const ProbeSynth&) = delete;
    ProbeSynth& operator=(const ProbeSynth&) = delete;

    fluid_preset_t* Preset(int bank, int program) const
    {
        return fluid_sfont_get_preset(fluid_synth_get_sfont_by_id(synth, font), bank, program);
    }
    void Render(int frames)
    {
        const size_t at = left.size();
        left.resize(at + static_cast<size_t>(frames));
        right.resize(at + static_cast<size_t>(frames));
        fluid_synth_write_float(synth, frames, left.data() + at, 0, 1, right.data() + at, 0, 1);
    }

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int font = -1;
    std::vector<float> left, right;
};

// General MIDI programs of the system's font whose voices ring for seconds after each note (tubular bells,
// a slow string ensemble, a pad, an effect) against short ones (clavinet, a plucked bass, bassoon).
TEST(PresetCost, RingingPresetsCostSeveralTimesShortOnes)
{
    ProbeSynth s;
    ASSERT_GT(s.font, 0);
    std::vector<float> ringing, shortOnes;
    for (const int program : {14, 49, 91, 98})
        ringing.push_back(preset_cost::Probe(s.synth, 1, s.Preset(0, program), (1u << 30) + program));
    for (const int program : {7, 35, 70})
        shortOnes.push_back(preset_cost::Probe(s.synth, 1, s.Preset(0, program), (1u << 30) + program));
    for (const float dear : ringing)
        for (const float cheap : shortOnes)
            EXPECT_GT(dear, 3.0f * cheap);
    // A drum kit has no voice for middle C in every font: the probe tries further keys before it gives up.
    EXPECT_GT(preset_cost::Probe(s.synth, 1, s.Preset(128, 0), 1u << 29), 1.0f);
    EXPECT_EQ(preset_cost::Probe(s.synth, 1, nullptr, 1u << 29), preset_cost::kPlainChannel);
}

// Two synthesisers play the same notes; one is probed between them, on a channel that then plays with
// portamento (which starts from the channel's last note): every sample of the two stays the same, reverb
// and chorus included.
TEST(PresetCost, AProbeIsNeverHeardAndLeavesTheChannelAsItWas)
{
    ProbeSynth probed, plain;
    ASSERT_GT(probed.font, 0);
    for (ProbeSynth* s : {&probed, &plain})
    {
        fluid_synth_program_select(s->synth, 0, s->font, 0, 49);
        fluid_synth_program_select(s->synth, 1, s->font, 0, 80);
        fluid_synth_noteon(s->synth, 0, 60, 100);
        s->Render(4800);
    }
    uint32_t id = 1u << 30;
    for (int program = 0; program < 128; program += 9)
        EXPECT_GT(preset_cost::Probe(probed.synth, 1, probed.Preset(0, program), id++), 1.0f);
    for (ProbeSynth* s : {&probed, &plain})
    {
        fluid_synth_cc(s->synth, 1, 5, 40);   // portamento time
        fluid_synth_cc(s->synth, 1, 65, 127); // portamento on
        fluid_synth_noteon(s->synth, 1, 67, 100);
        fluid_synth_noteon(s->synth, 0, 64, 90);
        s->Render(24000);
        fluid_synth_noteoff(s->synth, 1, 67);
        fluid_synth_noteon(s->synth, 1, 72, 100);
        s->Render(24000);
    }
    ASSERT_EQ(probed.left.size(), plain.left.size());
    EXPECT_EQ(std::memcmp(probed.left.data(), plain.left.data(), sizeof(float) * plain.left.size()), 0);
    EXPECT_EQ(std::memcmp(probed.right.data(), plain.right.data(), sizeof(float) * plain.right.size()), 0);
    EXPECT_EQ(fluid_synth_get_active_voice_count(probed.synth),
              fluid_synth_get_active_voice_count(plain.synth));
}

// With too few free voices for a note, the probe takes none (a sounding voice taken would be heard cut off).
TEST(PresetCost, ASynthesiserShortOfVoicesIsNotProbed)
{
    ProbeSynth s;
    ASSERT_GT(s.font, 0);
    fluid_synth_set_polyphony(s.synth, 32);
    EXPECT_EQ(preset_cost::Probe(s.synth, 1, s.Preset(0, 49), 1u << 30), preset_cost::kPlainChannel);
    EXPECT_EQ(fluid_synth_get_active_voice_count(s.synth), 0);
}
} // namespace
