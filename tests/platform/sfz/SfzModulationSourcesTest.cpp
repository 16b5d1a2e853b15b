// What besides controllers moves a region (aftertouch, pitch bend as a source), controller changes that
// glide (the smoothcc opcodes, a numbered LFO's among them) and envelope times read through a curve.
#include "platform/sfz/SfzPlayer.h"

#include "tests/platform/sfz/SfzPlayerFixture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace sfz_test;

namespace
{

class SfzModulationSourcesTest : public SfzPlayerFixture
{
protected:
    void SetUp() override
    {
        SfzPlayerFixture::SetUp();
        WriteTones({400, 440, 4000}, 2.5);
    }
};

TEST_F(SfzModulationSourcesTest, AftertouchAndBendMoveWhatRegionsModulateByThem)
{
    const struct
    {
        const char* label;
        const char* opcodes;
        std::function<void(SfzPlayer&)> move;
        double db, frequency;
    } cases[] = {
        {"cutoff by channel aftertouch", "cutoff=1000 cutoff_chanaft=1200 sample=t4000.wav",
         [](SfzPlayer& p) { p.ChannelAftertouch(127); }, TwoPoleLowPassDb(4000, 2000), 4000},
        {"cutoff by the key's aftertouch", "cutoff=1000 cutoff_polyaft=-1200 sample=t4000.wav",
         [](SfzPlayer& p) { p.PolyAftertouch(60, 127); }, TwoPoleLowPassDb(4000, 500), 4000},
        {"another key's aftertouch leaves it", "cutoff=1000 cutoff_polyaft=-1200 sample=t4000.wav",
         [](SfzPlayer& p) { p.PolyAftertouch(61, 127); }, TwoPoleLowPassDb(4000, 1000), 4000},
        {"amplitude by channel aftertouch as controller 129", "amplitude_oncc129=100",
         [](SfzPlayer& p) { p.ChannelAftertouch(64); }, 20 * std::log10(64 / 127.0), 440},
        {"volume by the key's aftertouch as controller 130", "volume_oncc130=-12",
         [](SfzPlayer& p) { p.PolyAftertouch(60, 127); }, -12, 440},
        {"pitch by the bend as controller 128, the bend's own range at 0", "bend_up=0 pitch_oncc128=1200",
         [](SfzPlayer& p) { p.PitchBend(16383); }, 0, 880},
        {"the bend down is the negative half", "bend_down=0 volume_oncc128=12",
         [](SfzPlayer& p) { p.PitchBend(0); }, -12, 440},
        {"a numbered envelope's depth by aftertouch", "eg01_pitch_oncc129=1200 eg01_level1=1 eg01_sustain=1",
         [](SfzPlayer& p) { p.ChannelAftertouch(127); }, 0, 880},
        {"resetting the controllers takes aftertouch back to 0", "volume_oncc129=-12",
         [](SfzPlayer& p)
         {
             p.ChannelAftertouch(127);
             p.ControlChange(121, 0);
         },
         0, 440},
    };
    for (const auto& c : cases)
        for (const bool beforeNoteOn : {true, false})
        {
            // A key's aftertouch starts anew with each note: it can only move a sounding one.
            const std::string opcodes = c.opcodes;
            if (beforeNoteOn &&
                (opcodes.find("polyaft") != std::string::npos || opcodes.find("cc130") != std::string::npos))
                continue;
            const std::string label = std::string(c.label) + (beforeNoteOn ? "" : ", moved while sounding");
            Load("<region> key=60 pitch_keycenter=60 sample=t440.wav " + opcodes);
            if (beforeNoteOn) c.move(player);
            player.NoteOn(60, 127);
            Stereo sound = Render(player, 4800);
            if (!beforeNoteOn) c.move(player);
            RenderInto(player, sound, kPlayerRate / 2);
            player.AllSoundOff();
            player.ControlChange(121, 0); // the bend and aftertouch are the channel's: they outlast a load
            const double left = Rms(sound.left, 9600, 24000);
            EXPECT_NEAR(20 * std::log10(left / kPlayerFullRms), c.db, 0.5) << label;
            EXPECT_NEAR(PeakFrequency(sound.left, 9600, kPlayerRate), c.frequency, c.frequency * 0.003)
                << label;
        }

    // Aftertouch from the v1 LFO opcodes: the vibrato grows with it.
    Load("<region> key=60 pitch_keycenter=60 sample=t440.wav pitchlfo_freq=4 pitchlfo_depthchanaft=100");
    player.NoteOn(60, 127);
    std::vector<double> still = WindowPitches(Render(player, kPlayerRate).left, 240, kPlayerRate);
    player.ChannelAftertouch(127);
    std::vector<double> pressed = WindowPitches(Render(player, kPlayerRate).left, 240, kPlayerRate);
    const auto [stillLow, stillHigh] = std::minmax_element(still.begin() + 20, still.end());
    const auto [low, high] = std::minmax_element(pressed.begin() + 20, pressed.end());
    EXPECT_NEAR(*stillHigh / *stillLow, 1.0, 0.002);
    EXPECT_NEAR(*high / *low, std::exp2(200 / 1200.0), 0.01);
}

TEST_F(SfzModulationSourcesTest, NotesAreSourcesThatTheirVoicesKeep)
{
    const auto levelOf = [&](int32_t key, int32_t velocity)
    {
        player.NoteOn(key, velocity);
        const Stereo sound = Render(player, 4800);
        player.AllSoundOff();
        return LevelDb(sound.left, 2400, 4800, kPlayerFullRms);
    };
    // Velocity (131) and key (133), each through the straight line.
    Load("<region> sample=t400.wav pitch_keytrack=0 amp_veltrack=0 amplitude_oncc131=100");
    EXPECT_NEAR(levelOf(60, 64), 20 * std::log10(64 / 127.0), 0.1);
    Load("<region> sample=t400.wav pitch_keytrack=0 volume_oncc133=-12.7");
    EXPECT_NEAR(levelOf(60, 127), -6.0, 0.1);

    // A random draw for each note (135): levels spread over the whole range, never past it.
    Load("<region> sample=t400.wav volume_oncc135=-20");
    std::vector<double> levels;
    for (int i = 0; i < 24; ++i)
        levels.push_back(levelOf(60, 127));
    const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_GE(*lowest, -20.1);
    EXPECT_LE(*highest, 0.1);
    EXPECT_GT(*highest - *lowest, 10.0);

    // The bipolar draw (136) goes both ways; every region of one note draws the same.
    Load("<region> sample=t400.wav volume_oncc136=6 pan=-100 <region> sample=t400.wav volume_oncc136=6 "
         "pan=100");
    int louder = 0, quieter = 0;
    for (int i = 0; i < 24; ++i)
    {
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, 4800);
        player.AllSoundOff();
        const double left = LevelDb(sound.left, 2400, 4800, kPlayerFullRms);
        EXPECT_NEAR(left, LevelDb(sound.right, 2400, 4800, kPlayerFullRms), 0.01);
        louder += left > 3 + 0.5; // hard-panned: 3 dB up on its side before the draw
        quieter += left < 3 - 0.5;
    }
    EXPECT_GT(louder, 3);
    EXPECT_GT(quieter, 3);

    // Alternation (137): note after note, and a sounding note keeps its turn when the next one starts.
    Load("<region> sample=t400.wav volume_oncc137=-12");
    player.NoteOn(60, 127);
    player.NoteOn(62, 127);
    const Stereo both = Render(player, 4800);
    player.AllSoundOff();
    // The two together: 0 dB and -12 dB in power, whichever came first.
    const double sum = 10 * std::log10(std::pow(10, -12 / 10.0) + 1);
    EXPECT_NEAR(LevelDb(both.left, 2400, 4800, kPlayerFullRms), sum, 0.5);
    const double first = levelOf(60, 127);
    const double second = levelOf(60, 127);
    EXPECT_NEAR(std::abs(first - second), 12.0, 0.1);
}

TEST_F(SfzModulationSourcesTest, SmoothedControllersGlideWithTheirTimeConstant)
{
    // The controller (and the bend) jumps at 0.1 s; the setting covers 1 - 1/e of its way each time constant.
    const double share = 1 - std::exp(-1.0);
    const struct
    {
        const char* label;
        const char* opcodes;
        int32_t tone;
        double after; // seconds after the jump
        double db, frequency;
    } cases[] = {
        {"volume, at the time constant", "volume_oncc1=-24 volume_smoothcc1=100", 400, 0.1,
         20 * std::log10(1 + (std::pow(10, -24 / 20.0) - 1) * share), 400},
        {"volume, long after", "volume_oncc1=-24 volume_smoothcc1=100", 400, 0.8, -24, 400},
        {"volume unsmoothed is there at once", "volume_oncc1=-24", 400, 0.01, -24, 400},
        // From full to nothing: the level falls to 1/e in the time constant.
        {"amplitude", "amplitude_oncc1=100 amplitude_smoothcc1=50", 400, 0.05, 20 * std::log10(1 - share),
         400},
        {"a smoothing without a depth moves nothing", "amplitude_smoothcc1=50", 400, 0.05, 0, 400},
        {"pitch", "pitch_oncc1=1200 pitch_smoothcc1=50", 440, 0.05, 0, 440 * std::exp2(share)},
        {"pitch bend", "bend_up=1200 bend_smooth=50", 440, 0.05, 0, 440 * std::exp2(share)},
        {"cutoff", "cutoff=1000 cutoff_oncc1=2400 cutoff_smoothcc1=200", 4000, 0.2,
         TwoPoleLowPassDb(4000, 1000 * std::exp2(2 * share)), 4000},
    };
    for (const auto& c : cases)
    {
        Load("<region> key=60 pitch_keycenter=60 sample=t" + std::to_string(c.tone) + ".wav " + c.opcodes);
        const bool amplitude = std::string(c.opcodes).starts_with("amplitude");
        player.ControlChange(1, amplitude ? 127 : 0);
        player.NoteOn(60, 127);
        Stereo sound = Render(player, kPlayerRate / 10);
        player.ControlChange(1, amplitude ? 0 : 127);
        const bool bends = std::string(c.opcodes).starts_with("bend");
        if (bends) player.PitchBend(16383);
        RenderInto(player, sound, kPlayerRate);
        player.AllSoundOff();
        if (bends) player.PitchBend(8192);
        const double at = 0.1 + c.after;
        const auto frame = static_cast<size_t>(at * kPlayerRate);
        if (c.frequency == double(c.tone))
        {
            // 2.5 ms either side: the level moves on meanwhile.
            EXPECT_NEAR(LevelDb(sound.left, frame - 120, frame + 120, kPlayerFullRms), c.db, 0.5) << c.label;
        }
        else
            EXPECT_NEAR(PitchAt(sound.left, at, kPlayerRate), c.frequency, c.frequency * 0.01) << c.label;
    }
}

TEST_F(SfzModulationSourcesTest, ANumberedLfosRateAndDepthGlideWithTheirSmoothing)
{
    // A sine LFO moves the pitch by up to an octave; controller 1 jumps from 0 to full at 0.1 s. A rate
    // gliding to 1 Hz with a time constant T has moved the LFO t - T (1 - e^(-t/T)) of a cycle t after the
    // jump; a depth gliding there has covered 1 - e^(-t/T) of its way.
    const auto pitch = [](double octaves) { return 440 * std::exp2(octaves); };
    const double glidedPhase = 0.2 - 0.2 * (1 - std::exp(-1.0));
    const struct
    {
        const char* label;
        const char* opcodes;
        double at; // seconds after the note's start
        double frequency;
    } cases[] = {
        {"the rate glides", "lfo1_pitch=1200 lfo1_freq_oncc1=1 lfo1_freq_smoothcc1=200", 0.3,
         pitch(std::sin(2 * std::numbers::pi * glidedPhase))},
        {"the rate unsmoothed is there at once", "lfo1_pitch=1200 lfo1_freq_oncc1=1", 0.3,
         pitch(std::sin(2 * std::numbers::pi * 0.2))},
        {"the depth glides", "lfo1_freq=1 lfo1_pitch_oncc1=1200 lfo1_pitch_smoothcc1=100", 0.25,
         pitch(1 - std::exp(-1.5))},
        {"the depth unsmoothed is there at once", "lfo1_freq=1 lfo1_pitch_oncc1=1200", 0.25, 880},
        {"another controller's smoothing leaves it",
         "lfo1_freq=1 lfo1_pitch_oncc1=1200 lfo1_pitch_smoothcc2=100", 0.25, 880},
    };
    for (const auto& c : cases)
    {
        Load(std::string("<region> key=60 pitch_keycenter=60 sample=t440.wav ") + c.opcodes);
        player.ControlChange(1, 0);
        player.NoteOn(60, 127);
        Stereo sound = Render(player, kPlayerRate / 10);
        player.ControlChange(1, 127);
        RenderInto(player, sound, kPlayerRate / 2);
        player.AllSoundOff();
        EXPECT_NEAR(PitchAt(sound.left, c.at, kPlayerRate), c.frequency, c.frequency * 0.01) << c.label;
    }
}

TEST_F(SfzModulationSourcesTest, ControllersMoveEnvelopeTimesThroughTheirCurve)
{
    // Controller 1 at 64 lengthens the linear attack by up to 1 s: read straight, by 64/127 s; through the
    // square (curve 4), by (64/127)² s. The level 0.2 s in tells which.
    const double straight = 64 / 127.0;
    const double squared = straight * straight;
    const struct
    {
        const char* label;
        std::string headers;
        const char* opcodes;
        double attack;
    } cases[] = {
        {"straight", "", "ampeg_attack_oncc1=1", straight},
        {"through the square", "", "ampeg_attack_oncc1=1 ampeg_attack_curvecc1=4", squared},
        {"the curve given before the amount", "", "ampeg_attack_curvecc1=4 ampeg_attackcc1=1", squared},
        {"through a curve of the instrument", "<curve> curve_index=9 v000=0 v064=0.25 v127=1 ",
         "ampeg_attack_oncc1=1 ampeg_attack_curvecc1=9", 0.25},
    };
    for (const auto& c : cases)
    {
        Load(c.headers + "<region> key=60 sample=t400.wav " + c.opcodes);
        player.ControlChange(1, 64);
        player.NoteOn(60, 127);
        const Stereo sound = Render(player, kPlayerRate / 2);
        player.AllSoundOff();
        const auto frame = static_cast<size_t>(0.2 * kPlayerRate);
        const double level = Rms(sound.left, frame - 120, frame + 120) / kPlayerFullRms;
        EXPECT_NEAR(level, std::min(1.0, 0.2 / c.attack), 0.02) << c.label;
    }

    // The release time follows the curve too, read at the note-off.
    Load("<region> key=60 sample=t400.wav ampeg_release_oncc1=2 ampeg_release_curvecc1=4");
    player.ControlChange(1, 64);
    player.NoteOn(60, 127);
    Render(player, 4800);
    player.NoteOff(60);
    const Stereo release = Render(player, kPlayerRate);
    // An exponential release falls 60 dB over its time: at half the time, 30 dB down.
    const auto half = static_cast<size_t>(squared * kPlayerRate); // the release is 2 × squared s
    EXPECT_NEAR(LevelDb(release.left, half - 120, half + 120, kPlayerFullRms), -30, 1.5);
}

} // namespace
