// A composition played by the hub against FluidSynth's own file renderer: the song is exported as a MIDI file
// and rendered by the fluidsynth program with the same font, and played offline through the hub. Both are
// read back with libsndfile; the notes must start within 1 ms of each other and keep the same loudness over
// time.
#include "model/curves/MIDICCCurve.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/MixedComposition.h"
#include "tests/playback/PressureSoundFont.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace rt_song_renderer_against_fluid_synth_test
{

namespace
{
using test_support::RunProgram;
using namespace hub_test;

constexpr int32_t kRate = 48000;
constexpr int32_t kMilli = kRate / 1000;
constexpr int64_t kTotal = 5 * kRate;

bool ReadStereo(const std::string& path, SynthOutput& audio)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    if (info.channels != 2 || info.samplerate != kRate)
    {
        sf_close(file);
        return false;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * 2);
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    audio.left.resize(static_cast<size_t>(read));
    audio.right.resize(static_cast<size_t>(read));
    for (sf_count_t i = 0; i < read; ++i)
    {
        audio.left[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(2 * i)];
        audio.right[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(2 * i + 1)];
    }
    return true;
}

bool WriteStereo(const std::string& path, const SynthOutput& audio)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<float> interleaved(audio.left.size() * 2);
    for (size_t i = 0; i < audio.left.size(); ++i)
    {
        interleaved[2 * i] = audio.left[i];
        interleaved[2 * i + 1] = audio.right[i];
    }
    const sf_count_t frames = static_cast<sf_count_t>(audio.left.size());
    const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

double Rms(const SynthOutput& audio, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length && i < audio.left.size(); ++i)
        sum += audio.left[i] * audio.left[i] + audio.right[i] * audio.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(length)));
}

// The parts (all when part is -1) exported and rendered by the fluidsynth program, and played by the hub.
bool RenderBoth(const ScratchFolder& folder, int part, SynthOutput& ours, SynthOutput& theirs)
{
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    if (font <= 0) return false;
    RTSongRendererHandler hub(&roster, kRate);
    hub.SetInternalClock(true);

    auto song = MakeMixedComposition(roster, font, part);
    const std::string name = "part" + std::to_string(part);
    const std::string midi = folder / (name + ".mid");
    if (song->ExportMIDI(midi.c_str(), 0, 0, false, true) != 0) return false;
    const std::string theirsPath = folder / (name + "-fluidsynth.wav");
    if (RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "48000", "-O",
                    "float", "-T", "wav", "-F", theirsPath, kGeneralMidiFont, midi}) != 0)
        return false;
    if (!ReadStereo(theirsPath, theirs)) return false;

    Song* played = song.get();
    auto* renderer = new RTSongRenderer(song.release(), true, false);
    hub.AddRenderer(renderer, played);
    renderer->Prepare(0, 0, -1, false);
    HostRun run(hub);
    run.Run(kTotal, 512);
    // Through a file as well, so that both sides are read the same way.
    const std::string oursPath = folder / (name + "-hub.wav");
    return WriteStereo(oursPath, SynthOutput{run.left, run.right}) && ReadStereo(oursPath, ours);
}

TEST(RTSongRendererAgainstFluidSynth, ExportedCompositionSoundsTheSame)
{
    if (access("/usr/bin/fluidsynth", X_OK) != 0) GTEST_SKIP() << "the fluidsynth program is not installed";
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    SynthOutput ours, theirs;
    ASSERT_TRUE(RenderBoth(folder, -1, ours, theirs));

    // Onsets of the whole composition: every note starts within 1 ms on both sides, except that FluidSynth's
    // file player hands some events to its synthesiser one 64-frame step late (its own timing: queued
    // straight into the synthesiser, the same notes start on our frames).
    std::vector<int32_t> ticks;
    for (const MixedPart& part : MixedParts())
        for (const NoteSpec& n : part.notes)
            ticks.push_back(n.tick);
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    int onsets = 0;
    for (int32_t tick : ticks)
    {
        if (tick == 0) continue;
        const auto at = static_cast<size_t>(tick * 375 / 4); // 93.75 frames a tick
        const size_t from = at - 2 * kMilli;
        // Only onsets that rise well above what still sounds are told apart from the tails.
        const float level = std::max(PeakOf(ours.left, from, from + 2 * kMilli), 1e-4f) * 4.0f;
        const int64_t heardOurs = FirstOnset(ours, from, level);
        const int64_t heardTheirs = FirstOnset(theirs, from, level);
        if (heardOurs < 0 || heardTheirs < 0) continue;
        ++onsets;
        EXPECT_GE(heardOurs, static_cast<int64_t>(at)) << "tick " << tick;
        const int64_t lag = heardTheirs - heardOurs;
        EXPECT_TRUE(std::llabs(lag) <= kMilli || std::llabs(lag - SF2Roster::kStepFrames) <= kMilli)
            << "tick " << tick << ": ours at " << heardOurs << ", theirs at " << heardTheirs;
    }
    EXPECT_GE(onsets, 5);

    // Loudness in 10 ms windows, part by part (voices summed a step apart would beat against each other),
    // with FluidSynth's output taken at its lag (none, or its player's one late step): where FluidSynth is
    // above -46 dBFS nine windows in ten within 1 dB, and every window within 6 dB (the player starts some
    // notes of a part a step late and others not, and a low note's 10 ms windows weigh its cycle differently
    // then).
    for (int part = 0; part < static_cast<int>(MixedParts().size()); ++part)
    {
        SCOPED_TRACE("part " + std::to_string(part));
        ASSERT_TRUE(RenderBoth(folder, part, ours, theirs));
        struct Comparison
        {
            int compared = 0;
            int close = 0;
            double worst = 0.0;
            size_t worstAt = 0;
        };
        auto compare = [&](int64_t lag)
        {
            Comparison c;
            const size_t window = static_cast<size_t>(10 * kMilli);
            for (size_t at = 0;
                 at + window <= static_cast<size_t>(kTotal) && at + lag + window <= theirs.left.size();
                 at += window)
            {
                const double reference = Rms(theirs, at + static_cast<size_t>(lag), window);
                if (reference < 0.005) continue;
                const double db =
                    std::fabs(20.0 * std::log10(std::max(Rms(ours, at, window), 1e-9) / reference));
                ++c.compared;
                if (db < 1.0) ++c.close;
                if (db > c.worst)
                {
                    c.worst = db;
                    c.worstAt = at;
                }
            }
            return c;
        };
        const Comparison early = compare(0);
        const Comparison late = compare(SF2Roster::kStepFrames);
        const Comparison& best = late.close > early.close ? late : early;
        EXPECT_GT(best.compared, 20);
        EXPECT_LT(best.worst, 6.0) << "window at " << best.worstAt / kMilli << " ms";
        EXPECT_GE(best.close * 10, best.compared * 9)
            << best.close << " of " << best.compared << " windows within 1 dB";
    }
}

// A track's key pressure curve plays on the sound-font channel as FluidSynth plays it from the exported file:
// the curve's events press key 0 (the key the curves send), which the pressure font turns down.
TEST(RTSongRendererAgainstFluidSynth, AKeyPressureCurveIsHeardAsInTheExportedFile)
{
    if (access("/usr/bin/fluidsynth", X_OK) != 0) GTEST_SKIP() << "the fluidsynth program is not installed";
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string font = folder / "pressure.sf2";
    WriteTextFile(font, pressure_font::File());

    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    const int32_t id = roster.Load(font.c_str());
    ASSERT_GT(id, 0) << roster.LastError();
    constexpr int32_t kChannel = 3;
    roster.SetChannelProgram(id, 0, 0, kChannel);
    RTSongRendererHandler hub(&roster, kRate);
    hub.SetInternalClock(true);

    auto song = MakeSong(2); // two bars of two seconds
    Track* track = AddNoteTrack(*song, InstrumentKind::kSoundFont, kChannel, {{0, 1792, 0}});
    track->program = 1;
    MIDICCCurve* pressure = track->AddCCCurve(midicc::kKeyPressure, 0);
    ASSERT_NE(pressure, nullptr);
    pressure->SetDensity(128); // an event at each point
    // Let go through the first bar (a window's resend of the value between two points presses nothing),
    // pressed from the second on.
    pressure->AddPoint(0, 0.0f);
    pressure->AddPoint(1023, 0.0f);
    pressure->AddPoint(1024, 1.0f);
    const std::string midi = folder / "pressure.mid";
    ASSERT_EQ(song->ExportMIDI(midi.c_str(), 0, 0, false, true), 0);
    const std::string theirsPath = folder / "pressure-fluidsynth.wav";
    ASSERT_EQ(RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "48000", "-O",
                          "float", "-T", "wav", "-F", theirsPath, font, midi}),
              0);
    SynthOutput theirs;
    ASSERT_TRUE(ReadStereo(theirsPath, theirs));

    Song* played = song.get();
    auto* renderer = new RTSongRenderer(song.release(), true, false);
    hub.AddRenderer(renderer, played);
    renderer->Prepare(0, 0, -1, false);
    HostRun run(hub);
    run.Run(4 * kRate, 512);
    const SynthOutput ours{run.left, run.right};

    const auto window = static_cast<size_t>(kRate);
    const SynthOutput* sides[] = {&ours, &theirs};
    for (const SynthOutput* side : sides)
    {
        const char* who = side == &ours ? "the hub" : "the fluidsynth program";
        const double open = Rms(*side, window / 2, window);
        const double pressed = Rms(*side, 5 * window / 2, window);
        ASSERT_GT(open, 0.005) << who << ": the note sounds";
        EXPECT_LT(pressed, open * 0.1) << who << ": the pressed key is turned down";
    }
    EXPECT_NEAR(Rms(ours, window / 2, window) / Rms(theirs, window / 2, window), 1.0, 0.1);
}

} // namespace
} // namespace rt_song_renderer_against_fluid_synth_test
