#include "platform/sfz/SfzPlayer.h"

#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace sfz_test;

namespace
{

constexpr int32_t kRate = 48000;
constexpr int32_t kFileRate = 44100;
// A sine of amplitude 0.5 played at full level through both sides.
const double kSineRms = 0.5 / std::sqrt(2.0);

// Sine samples written by the test: plain tones, a looped one, and one whose second half differs.
class SfzPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        WriteWav(folder / "a440.wav", SineFrames({{440, 1.0}}, kFileRate), kFileRate);
        WriteWav(folder / "a220.wav", SineFrames({{220, 1.0}}, kFileRate), kFileRate);
        WriteWav(folder / "a440_22k.wav", SineFrames({{440, 1.0}}, 22050), 22050);
        // 0.1 s of 440 Hz whose "smpl" loop spans 44 whole periods, then 0.1 s of 880 Hz after it.
        const WavLoop loop{0, 4409};
        WriteWav(folder / "looped.wav", SineFrames({{440, 0.1}, {880, 0.1}}, kFileRate), kFileRate, &loop);
        WriteWav(folder / "two_tones.wav", SineFrames({{220, 0.5}, {440, 0.5}}, kFileRate), kFileRate);
        // Stereo: 440 Hz on the left, 220 Hz on the right.
        const std::vector<int16_t> left = SineFrames({{440, 1.0}}, kFileRate);
        const std::vector<int16_t> right = SineFrames({{220, 1.0}}, kFileRate);
        std::vector<int16_t> both;
        for (size_t i = 0; i < left.size(); ++i)
            both.insert(both.end(), {left[i], right[i]});
        WriteWav(folder / "stereo.wav", both, kFileRate, nullptr, 2);
    }

    // Writes the instrument text and loads it into the player.
    void Load(const std::string& text)
    {
        WriteTextFile(folder / "inst.sfz", text);
        ASSERT_TRUE(player.Load(folder / "inst.sfz")) << player.LastError();
    }

    double PitchOf(const Stereo& sound, size_t from) const { return PeakFrequency(sound.left, from, kRate); }

    ScratchFolder folder;
    SfzPlayer player{kRate};
};

TEST_F(SfzPlayerTest, PitchFollowsKeyTuningBendAndTheSampleRate)
{
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t key;
        int32_t bend;
        double frequency;
    } cases[] = {
        {"at the key centre", "sample=a440.wav pitch_keycenter=69", 69, 8192, 440.0},
        {"an octave up", "sample=a440.wav pitch_keycenter=69", 81, 8192, 880.0},
        {"a fifth down", "sample=a440.wav pitch_keycenter=a4", 62, 8192, 440.0 * std::pow(2.0, -7.0 / 12)},
        {"no key tracking", "sample=a440.wav pitch_keycenter=69 pitch_keytrack=0", 81, 8192, 440.0},
        {"transposed", "sample=a440.wav pitch_keycenter=69 transpose=-12", 69, 8192, 220.0},
        {"tuned", "sample=a440.wav pitch_keycenter=69 tune=100", 69, 8192, 440.0 * std::pow(2.0, 1.0 / 12)},
        {"bent up", "sample=a440.wav pitch_keycenter=69 bend_up=1200", 69, 16383, 880.0},
        {"bent down, default range", "sample=a440.wav pitch_keycenter=69", 69, 0,
         440.0 * std::pow(2.0, -2.0 / 12)},
        {"sample at 22050 Hz", "sample=a440_22k.wav key=69", 69, 8192, 440.0},
    };
    for (const auto& c : cases)
    {
        Load(std::string("<region> ") + c.opcodes);
        player.PitchBend(c.bend);
        player.NoteOn(c.key, 100);
        const Stereo sound = Render(player, 12000);
        player.AllSoundOff();
        EXPECT_NEAR(PitchOf(sound, 2000), c.frequency, c.frequency * 0.002) << c.label;
        EXPECT_NEAR(Rms(sound.left, 2000, 10000),
                    kSineRms * (100.0 / 127) * (100.0 / 127) * (100.0 / 127) * (100.0 / 127), 0.01)
            << c.label;
    }
}

TEST_F(SfzPlayerTest, VelocityPicksTheLayerAndSetsTheLevel)
{
    Load("<group> pitch_keycenter=69 <region> sample=a220.wav hivel=63 <region> sample=a440.wav lovel=64");
    player.ControlChange(7, 127);
    const struct
    {
        int32_t velocity;
        double frequency;
    } cases[] = {{20, 220.0}, {63, 220.0}, {64, 440.0}, {127, 440.0}};
    for (const auto& c : cases)
    {
        player.NoteOn(69, c.velocity);
        const Stereo sound = Render(player, 12000);
        player.AllSoundOff();
        EXPECT_NEAR(PitchOf(sound, 2000), c.frequency, 1.0) << c.velocity;
        // The default velocity curve: level grows with the square of the velocity.
        const double expected = kSineRms * (c.velocity / 127.0) * (c.velocity / 127.0);
        EXPECT_NEAR(Rms(sound.left, 2000, 10000), expected, expected * 0.02) << c.velocity;
    }
}

TEST_F(SfzPlayerTest, VelocityCurvesAndKeyTrackingSetTheLevel)
{
    const struct
    {
        const char* curve;
        int32_t velocity;
        double level;
    } cases[] = {
        {"amp_velcurve_1=0.2 amp_velcurve_100=0.5", 1, 0.2},
        {"amp_velcurve_1=0.2 amp_velcurve_100=0.5", 50, 0.2 + 0.3 * 49 / 99.0},
        {"amp_velcurve_1=0.2 amp_velcurve_100=0.5", 100, 0.5},
        {"amp_velcurve_1=0.2 amp_velcurve_100=0.5", 110, 0.5 + 0.5 * 10 / 27.0}, // up to 1 at 127
        {"amp_velcurve_127=0.5", 64, 0.5 * 64 / 127.0},                          // up from 0 at 0
        {"amp_velcurve_127=0.5 amp_veltrack=0", 127, 0.5},                       // the curve wins
        {"amp_velcurve_64=1 amp_velcurve_64=0.25", 64, 0.25},                    // the last one given
        // Key tracking, on key 72: an octave above the default centre.
        {"amp_keytrack=-0.5 amp_velcurve_127=1", 127, std::pow(10.0, -0.5 * 12 / 20)},
        {"amp_keytrack=0.25 amp_keycenter=84 amp_velcurve_127=1", 127, std::pow(10.0, -0.25 * 12 / 20)},
    };
    for (const auto& c : cases)
    {
        const bool keyTracked = std::string(c.curve).starts_with("amp_keytrack");
        Load(std::string("<region> sample=a440.wav pitch_keytrack=0 ") + c.curve);
        player.ControlChange(7, 127);
        player.NoteOn(keyTracked ? 72 : 69, c.velocity);
        const Stereo sound = Render(player, 12000);
        player.AllSoundOff();
        EXPECT_NEAR(Rms(sound.left, 2000, 10000), kSineRms * c.level, kSineRms * 0.01)
            << c.curve << " at " << c.velocity;
    }
}

TEST_F(SfzPlayerTest, LoopModesDecideWhatPlaysWhileHeldAndAfterRelease)
{
    // looped.wav: 4410 frames of 440 Hz looped by its "smpl" chunk, then 4410 frames of 880 Hz.
    const int32_t heldFrames = kRate / 2;  // five times the sample's length
    const int32_t afterFrames = kRate / 4; // released: 1 s release, so still loud
    const struct
    {
        const char* label;
        const char* opcodes;
        double heldPitch; // 0: silent by then
        double afterPitch;
    } cases[] = {
        {"the file's loop by default", "", 440, 440},
        {"no_loop plays the sample once", "loop_mode=no_loop", 0, 0},
        {"one_shot ignores the note-off", "loop_mode=one_shot", 0, 0},
        {"loop_continuous keeps looping when released", "loop_mode=loop_continuous", 440, 440},
        {"loop_sustain runs on into the tail", "loop_mode=loop_sustain", 440, 880},
        {"loop points of the region", "loop_start=4410 loop_end=8819", 880, 880},
        {"a loop end past the sample is cut to it", "loop_start=4410 loop_end=90000", 880, 880},
        {"a loop that ends before it starts is dropped", "loop_start=900 loop_end=10", 0, 0},
    };
    for (const auto& c : cases)
    {
        Load(std::string("<region> sample=looped.wav key=69 ampeg_release=1 ") + c.opcodes);
        player.NoteOn(69, 127);
        Stereo sound = Render(player, heldFrames);
        player.NoteOff(69);
        RenderInto(player, sound, afterFrames);
        player.AllSoundOff();
        const size_t heldAt = size_t(heldFrames) - 8192;
        if (c.heldPitch > 0)
        {
            EXPECT_NEAR(PitchOf(sound, heldAt), c.heldPitch, 2.0) << c.label;
            EXPECT_GT(Rms(sound.left, heldAt, size_t(heldFrames)), 0.5 * kSineRms) << c.label;
        }
        else
            EXPECT_EQ(Rms(sound.left, heldAt, size_t(heldFrames)), 0.0) << c.label;
        if (c.afterPitch > 0)
        {
            // Soon after the note-off, while the tail (for loop_sustain) is still playing.
            EXPECT_NEAR(PitchOf(sound, size_t(heldFrames) + 200), c.afterPitch, 3.0) << c.label;
        }
    }

    // loop_sustain: after the tail the sample has ended, and so has the voice, though its release is long.
    Load("<region> sample=looped.wav key=69 ampeg_release=5 loop_mode=loop_sustain");
    player.NoteOn(69, 127);
    Render(player, heldFrames);
    player.NoteOff(69);
    Render(player, kRate / 5);
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
}

TEST_F(SfzPlayerTest, EnvelopeShapesTheLevelOverTime)
{
    const double full = kSineRms;
    const struct
    {
        const char* label;
        const char* opcodes;
        // RMS over [from, to) ms after the note-on, as a share of a full sine.
        struct Window
        {
            int32_t from, to;
            double share;
        } windows[3];
    } cases[] = {
        {"delay", "ampeg_delay=0.05", {{0, 49, 0.0}, {60, 100, 1.0}, {200, 250, 1.0}}},
        {"the region's own delay adds to it",
         "delay=0.03 ampeg_delay=0.02",
         {{0, 49, 0.0}, {60, 100, 1.0}, {200, 250, 1.0}}},
        {"attack", "ampeg_attack=0.2", {{0, 10, 0.025}, {95, 105, 0.5}, {200, 250, 1.0}}},
        {"decay to sustain",
         "ampeg_decay=0.1 ampeg_sustain=25",
         {{0, 2, 1.0}, {150, 200, 0.25}, {300, 350, 0.25}}},
        {"hold before decay",
         "ampeg_hold=0.1 ampeg_decay=0.05 ampeg_sustain=0",
         {{50, 95, 1.0}, {160, 200, 0.0}, {300, 350, 0.0}}},
        // Played at full velocity: what the vel2 opcodes add is added whole.
        {"velocity lengthens the attack",
         "ampeg_attack=0.05 ampeg_vel2attack=0.15",
         {{0, 10, 0.025}, {95, 105, 0.5}, {200, 250, 1.0}}},
        {"velocity lowers the sustain",
         "ampeg_decay=0.1 ampeg_sustain=75 ampeg_vel2sustain=-50",
         {{0, 2, 1.0}, {150, 200, 0.25}, {300, 350, 0.25}}},
        // Controller 74 stands at 64 for every case.
        {"a controller lengthens the attack",
         "ampeg_attack_oncc74=0.4",
         {{0, 10, 0.025}, {95, 105, 0.5}, {200, 250, 1.0}}},
        {"and lowers the sustain",
         "ampeg_decay=0.1 ampeg_sustain=75 ampeg_sustaincc74=-100",
         {{0, 2, 1.0}, {150, 200, 0.25}, {300, 350, 0.25}}},
        {"velocity cannot make a time negative",
         "ampeg_delay=0.05 ampeg_vel2delay=-1",
         {{0, 40, 1.0}, {60, 100, 1.0}, {200, 250, 1.0}}},
    };
    for (const auto& c : cases)
    {
        Load(std::string("<region> sample=a440.wav key=69 ") + c.opcodes);
        player.ControlChange(7, 127);
        player.ControlChange(74, 64);
        player.NoteOn(69, 127);
        const Stereo sound = Render(player, kRate / 2);
        player.AllSoundOff();
        for (const auto& w : c.windows)
            EXPECT_NEAR(Rms(sound.left, size_t(w.from * kRate / 1000), size_t(w.to * kRate / 1000)),
                        w.share * full, 0.06 * full)
                << c.label << " " << w.from << "-" << w.to << " ms";
    }
}

TEST_F(SfzPlayerTest, ReleaseFadesOverTheReleaseTimeAndFreesTheVoice)
{
    // The second takes its release time from the controller's value at the note-off, not at the note-on.
    for (const char* release : {"ampeg_release=0.1", "ampeg_release=0.5 ampeg_release_oncc1=-0.4"})
    {
        Load(std::string("<region> sample=looped.wav key=69 ") + release);
        player.ControlChange(7, 127);
        player.ControlChange(1, 0);
        player.NoteOn(69, 127);
        Stereo sound = Render(player, kRate / 10);
        player.ControlChange(1, 127);
        player.NoteOff(69);
        RenderInto(player, sound, kRate / 5);
        const size_t off = size_t(kRate / 10);
        const double held = Rms(sound.left, off - 4800, off);
        EXPECT_NEAR(held, kSineRms, 0.01) << release;
        // Exponential: 60 dB over 0.1 s, so 30 dB down half-way.
        EXPECT_NEAR(Rms(sound.left, off + 2350, off + 2450) / held, std::pow(10.0, -1.5), 0.01) << release;
        EXPECT_EQ(Rms(sound.left, off + 4800, sound.left.size()), 0.0) << release;
        EXPECT_EQ(player.ActiveVoiceCount(), 0) << release;
    }
}

TEST_F(SfzPlayerTest, ReleaseRegionsPlayOnTheNoteOffWithTheNoteOnVelocity)
{
    Load("<region> sample=a440.wav key=69 ampeg_release=0.01 "
         "<region> sample=a220.wav key=69 trigger=release amp_veltrack=100");
    player.ControlChange(7, 127);
    player.NoteOn(69, 64);
    Stereo sound = Render(player, 9600);
    EXPECT_NEAR(PitchOf(sound, 0), 440.0, 1.0);
    player.NoteOff(69);
    RenderInto(player, sound, 12000);
    EXPECT_NEAR(PitchOf(sound, 9600 + 1000), 220.0, 1.0);
    const double expected = kSineRms * (64.0 / 127) * (64.0 / 127);
    EXPECT_NEAR(Rms(sound.left, 9600 + 1000, 9600 + 11000), expected, expected * 0.02);
    // A note-off for a key that is not held triggers nothing.
    player.AllSoundOff();
    player.NoteOff(69);
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
}

TEST_F(SfzPlayerTest, RoundRobinAlternatesAndRandomRangesSplitTheNotes)
{
    Load("<group> key=69 seq_length=2 <region> sample=a220.wav seq_position=1 <region> sample=a440.wav "
         "seq_position=2");
    for (double expected : {220.0, 440.0, 220.0, 440.0})
    {
        player.NoteOn(69, 100);
        const Stereo sound = Render(player, 9000);
        player.AllSoundOff();
        EXPECT_NEAR(PitchOf(sound, 0), expected, 1.0);
    }

    Load("<group> key=69 <region> sample=a220.wav hirand=0.5 <region> sample=a440.wav lorand=0.5");
    player.SetRandomSeed(7);
    int32_t low = 0;
    for (int i = 0; i < 200; ++i)
    {
        player.NoteOn(69, 100);
        ASSERT_EQ(player.ActiveVoiceCount(), 1); // exactly one of the two ranges takes each draw
        float left[256], right[256];
        player.Render(left, right, 256);
        player.AllSoundOff();
        // 256 frames hold two zero crossings of 220 Hz and four of 440 Hz.
        int32_t crossings = 0;
        for (int32_t i = 1; i < 256; ++i)
            crossings += (left[i - 1] < 0) != (left[i] < 0);
        if (crossings <= 3) ++low;
    }
    EXPECT_GT(low, 70);
    EXPECT_LT(low, 130);
}

TEST_F(SfzPlayerTest, AGroupTurnsOffTheVoicesOfTheRegionsItIsOffBy)
{
    // An open hi-hat (group 1) is choked by the closed one (group 2); the closed one is not choked by itself.
    Load("<region> sample=a440.wav key=60 group=1 off_by=2 <region> sample=a220.wav key=62 group=2 off_by=3");
    player.NoteOn(60, 100);
    Render(player, 480);
    player.NoteOn(62, 100);
    EXPECT_EQ(player.ActiveVoiceCount(), 2);
    Render(player, 480); // 10 ms: the choked voice's 5 ms fade is over
    EXPECT_EQ(player.ActiveVoiceCount(), 1);
    const Stereo sound = Render(player, 9000);
    EXPECT_NEAR(PitchOf(sound, 0), 220.0, 1.0);

    // Voices that one note starts do not turn each other off.
    Load("<group> key=60 group=5 off_by=5 <region> sample=a440.wav <region> sample=a220.wav");
    player.NoteOn(60, 100);
    Render(player, 960);
    EXPECT_EQ(player.ActiveVoiceCount(), 2);
    player.NoteOn(60, 100); // the next stroke chokes both
    Render(player, 960);
    EXPECT_EQ(player.ActiveVoiceCount(), 2);
}

TEST_F(SfzPlayerTest, SustainPedalHoldsNotesUntilItIsLifted)
{
    Load("<region> sample=looped.wav key=69 ampeg_release=0.01 <region> sample=a220.wav key=69 "
         "trigger=release");
    player.ControlChange(64, 127);
    player.NoteOn(69, 100);
    player.NoteOff(69);
    Render(player, kRate / 10);
    EXPECT_EQ(player.ActiveVoiceCount(), 1); // held by the pedal, no release region yet
    player.ControlChange(64, 0);
    EXPECT_EQ(player.ActiveVoiceCount(), 2); // the release region starts as the pedal lifts
    Render(player, kRate / 20);
    const Stereo sound = Render(player, 9000);
    EXPECT_NEAR(PitchOf(sound, 0), 220.0, 1.0);
}

TEST_F(SfzPlayerTest, ControllersSetVolumePanAndSilence)
{
    Load("<region> sample=looped.wav key=69 ampeg_release=0.5");
    player.NoteOn(69, 127);

    player.ControlChange(7, 127);
    Stereo sound = Render(player, 4800);
    EXPECT_NEAR(Rms(sound.left, 2400, 4800), kSineRms, 0.01);
    EXPECT_NEAR(Rms(sound.right, 2400, 4800), kSineRms, 0.01);
    player.ControlChange(7, 0);
    sound = Render(player, 4800);
    EXPECT_EQ(Rms(sound.left, 64, 4800), 0.0); // after the 64-frame glide
    player.ControlChange(7, 127);
    player.ControlChange(10, 0); // hard left, constant power
    sound = Render(player, 4800);
    EXPECT_NEAR(Rms(sound.left, 2400, 4800), kSineRms * std::sqrt(2.0), 0.01);
    EXPECT_LT(Rms(sound.right, 2400, 4800), 1e-6);
    player.SetGain(0.5f);
    sound = Render(player, 4800);
    EXPECT_NEAR(Rms(sound.left, 2400, 4800), kSineRms * std::sqrt(2.0) / 2, 0.01);
    player.SetGain(1.0f);

    player.ControlChange(123, 0); // all notes off: a release of 0.5 s
    sound = Render(player, 4800);
    EXPECT_GT(Rms(sound.left, 2400, 4800), 0.05);
    player.ControlChange(120, 0); // all sound off: at once
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
    sound = Render(player, 64);
    EXPECT_EQ(Rms(sound.left, 0, 64), 0.0);

    // Reset controllers: the bend goes back to the centre.
    Load("<region> sample=a440.wav key=69");
    player.PitchBend(0);
    player.ControlChange(121, 0);
    player.NoteOn(69, 100);
    EXPECT_NEAR(PitchOf(Render(player, 9000), 0), 440.0, 1.0);
}

TEST_F(SfzPlayerTest, StereoSamplesKeepTheirSidesAndPanActsAsBalance)
{
    Load("<region> sample=stereo.wav key=69 <region> sample=stereo.wav key=70 pitch_keycenter=70 pan=100");
    player.ControlChange(7, 127);
    player.NoteOn(69, 127);
    Stereo sound = Render(player, 12000);
    EXPECT_NEAR(PeakFrequency(sound.left, 2000, kRate), 440.0, 1.0);
    EXPECT_NEAR(PeakFrequency(sound.right, 2000, kRate), 220.0, 1.0);
    EXPECT_NEAR(Rms(sound.right, 2000, 10000), kSineRms, 0.01);
    player.AllSoundOff();
    player.NoteOn(70, 127);
    sound = Render(player, 12000);
    EXPECT_LT(Rms(sound.left, 0, 12000), 1e-6);
    EXPECT_NEAR(Rms(sound.right, 2000, 10000), kSineRms * std::sqrt(2.0), 0.01);
}

TEST_F(SfzPlayerTest, OffsetStartsInsideTheSample)
{
    // two_tones.wav: 22050 frames of 220 Hz, then 440 Hz.
    Load(
        "<region> sample=two_tones.wav key=69 offset=22050 <region> sample=two_tones.wav key=70 offset=44100 "
        "<region> sample=two_tones.wav key=71 offset=4000000000");
    player.NoteOn(69, 100);
    EXPECT_NEAR(PitchOf(Render(player, 9000), 0), 440.0, 1.0);
    player.AllSoundOff();
    player.NoteOn(70, 100); // at the very end: nothing left to play
    player.NoteOn(71, 100);
    EXPECT_EQ(player.ActiveVoiceCount(), 0);

    // An end inside the sample: the first tone, and the voice is over when it is.
    Load("<region> sample=two_tones.wav key=69 end=22049 <region> sample=two_tones.wav key=70 offset=100 "
         "end=50 <region> sample=two_tones.wav key=71 end=9999999");
    player.NoteOn(69, 100);
    const Stereo first = Render(player, 23000); // 22,050 frames at 44.1 kHz are 24,000 at 48 kHz
    EXPECT_NEAR(PitchOf(first, 23000 - 8192), 220.0, 1.0);
    Render(player, 1100);
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
    player.NoteOn(70, 100); // ends before it starts
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
    player.NoteOn(71, 100); // past the sample: the sample's own end
    Render(player, 47000);
    EXPECT_EQ(player.ActiveVoiceCount(), 1);
}

TEST_F(SfzPlayerTest, BlockSizeDoesNotChangeTheSound)
{
    // The second region runs a filter, envelopes and LFOs, whose steps must fall on the same frames however
    // the frames are asked for.
    Load(
        "<region> sample=looped.wav key=69 ampeg_attack=0.01 ampeg_release=0.05 <region> sample=a220.wav "
        "key=72 cutoff=1500 resonance=6 fileg_depth=600 fileg_decay=0.05 fileg_sustain=20 cutoff_oncc74=1200 "
        "amplfo_freq=7 amplfo_depth=3 pitchlfo_freq=5 pitchlfo_depth=30 pitcheg_depth=100 pitcheg_decay=0.1 "
        "pitch_oncc1=50");
    const auto play = [&](int32_t block)
    {
        player.AllSoundOff();
        player.ControlChange(121, 0);
        player.PitchBend(8192);
        player.ControlChange(10, 64);
        player.NoteOn(69, 100);
        player.NoteOn(72, 90);
        Stereo sound = Render(player, 7000, block);
        player.PitchBend(12000);
        player.ControlChange(10, 20);
        player.ControlChange(74, 90);
        player.ControlChange(1, 127);
        player.NoteOff(69);
        RenderInto(player, sound, 5000, block);
        return sound;
    };
    const Stereo whole = play(12000);
    for (int32_t block : {1, 7, 64, 480, 4096})
    {
        const Stereo pieces = play(block);
        ASSERT_EQ(pieces.left.size(), whole.left.size());
        size_t differing = 0;
        for (size_t i = 0; i < whole.left.size(); ++i)
            differing += pieces.left[i] != whole.left[i] || pieces.right[i] != whole.right[i];
        // The 64-frame gain glide after a controller restarts with each block; nothing else may differ.
        EXPECT_LE(differing, 64u) << block;
    }
}

TEST_F(SfzPlayerTest, AFullPoolGivesTheOldestVoiceToTheNewNote)
{
    SfzPlayer small(kRate, 4);
    WriteTextFile(folder / "inst.sfz", "<region> sample=looped.wav");
    ASSERT_TRUE(small.Load(folder / "inst.sfz"));
    for (int32_t key = 60; key < 66; ++key)
        small.NoteOn(key, 100);
    EXPECT_EQ(small.ActiveVoiceCount(), 4);
    // The newest note sounds: releasing it leaves three.
    small.NoteOff(65);
    Render(small, 960);
    EXPECT_EQ(small.ActiveVoiceCount(), 3);
    small.NoteOff(60); // stolen already: nothing changes
    Render(small, 960);
    EXPECT_EQ(small.ActiveVoiceCount(), 3);
}

TEST_F(SfzPlayerTest, AFailedLoadSaysWhyAndKeepsTheInstrumentItHad)
{
    Load("<region> sample=a440.wav key=69");
    WriteTextFile(folder / "not_a.wav", "RIFF? no, just text");
    // A LIST entry of 2^32 - 8 bytes: libsndfile's open would never end on it.
    WriteTextFile(folder / "stalls.wav",
                  std::string("RIFF\x20\0\0\0WAVELIST\x10\0\0\0INFOwxyz\xF8\xFF\xFF\xFFxxxx", 36));
    const std::string inst = folder / "inst.sfz";
    const struct
    {
        const char* label;
        std::string text;
        std::string error;
    } cases[] = {
        {"missing sample", "<region> sample=gone.wav",
         inst + ":1: sample not found: " + (folder / "gone.wav")},
        {"text as a sample", "\n<region> sample=not_a.wav",
         inst + ":2: sample is not a sound file libsndfile reads: " + (folder / "not_a.wav")},
        {"a sample that would hold libsndfile for ever", "<region> sample=stalls.wav",
         inst + ":1: sample is a damaged WAVE file: an entry of its LIST chunk gives a size past 4 GB: " +
             (folder / "stalls.wav")},
        {"a folder as a sample", "<region> sample=.",
         inst + ":1: sample is not a regular file: " + folder.Path()},
        {"unsupported built-in", "<region> sample=*sine",
         inst + ":1: the built-in sample *sine is not supported"},
        {"huge number", "<region> sample=a440.wav\npan=-1e400",
         inst + ":2: value -1e400 of pan is not a number"},
    };
    for (const auto& c : cases)
    {
        WriteTextFile(inst, c.text);
        EXPECT_FALSE(player.Load(inst)) << c.label;
        EXPECT_TRUE(player.LastError().starts_with(c.error)) << c.label << ": " << player.LastError();
        EXPECT_EQ(player.RegionCount(), 1u) << c.label;
    }
    player.NoteOn(69, 100);
    EXPECT_NEAR(PitchOf(Render(player, 9000), 0), 440.0, 1.0);
}

TEST_F(SfzPlayerTest, LoadReportsProgressPerSampleFile)
{
    std::vector<float> reported;
    player.SetLoadProgress([&](float percent) { reported.push_back(percent); });
    Load("<region> sample=a440.wav key=60 <region> sample=a220.wav key=61 <region> sample=a440.wav key=62 "
         "<region> sample=*silence key=63");
    EXPECT_EQ(reported, (std::vector<float>{50.0f, 100.0f}));
    EXPECT_EQ(player.RegionCount(), 4u);
    player.NoteOn(63, 100); // silence starts no voice
    EXPECT_EQ(player.ActiveVoiceCount(), 0);
}

} // namespace
