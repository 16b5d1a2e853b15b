// Live MIDI through a real JACK server (dummy backend started by the test, at 48 kHz with 256-frame periods,
// 44.1 kHz with 128-frame ones and 96 kHz with 1,024-frame ones): a JACK client of the test plays notes into
// the program's MIDI input at chosen frames of its periods, and a capture client of the test records the
// program's audio output. Each note is heard a constant delay after the frame it was played at: one period
// for its delivery and the whole blocks the output renders ahead of the device. So every note is heard at its
// own frame of a period, an SFZ instrument's to the frame, a sound font's to FluidSynth's 64-frame step, a
// hosted VST3 or VST2 instrument's to the frame too (the test instruments play a level from their note's
// frame in the block on). Not in the ThreadSanitizer build (libjack's threads are out of its sight, as for
// the other JACK tests).
#include "JackCapture.h"

#include "framework/PApplication.h"
#include "framework/PString.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/midi/JackMidiBackend.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/ASIODispatch.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace live_midi_jack_timing_test
{
namespace
{

constexpr const char* kPlayerName = "vqlive";

// A server's rate and period, which the program's output takes on as it opens.
struct ServerSetting
{
    int32_t rate;
    int32_t period;
};
constexpr ServerSetting kSettings[] = {{48000, 256}, {44100, 128}, {96000, 1024}};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The test's VST3 and VST2 instruments loaded as the standalone hosts them, with what that takes: the
// application whose main thread makes and starts them, and a data folder of the test's own.
struct HostedPlugins
{
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    HostedInstruments* instruments = HostedInstruments::Get();
    instrument_id vst3 = 0;
    instrument_id vst2 = 0;

    HostedPlugins()
    {
        app.Run();
        vst3 = instruments->LoadInstance(hosting_test::SynthBundle().c_str(), 77, 0);
        vst2 = instruments->LoadInstance(VQ_TEST_VST2, 77, 0);
    }
    ~HostedPlugins()
    {
        for (const instrument_id id : {vst3, vst2})
            while (id != 0 && instruments->GetReferenceCount(id) > 0)
                instruments->ReleaseInstance(id);
        app.Quit();
    }
};

// The standalone's output on the JACK dispatcher, and its live input through JACK MIDI, on one roster and,
// given them, the hosted instruments.
struct LiveRig
{
    SF2Roster roster;
    RTSongRendererHandler hub;
    std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch(kPlayerName);
    std::unique_ptr<AudioRenderer> renderer = std::make_unique<AudioRenderer>();
    AudioDeviceEngine* engine = nullptr;
    RTMidiEventHandler live{nullptr, renderer.get(), &roster};
    std::unique_ptr<MIDIDeviceManager> manager;

    LiveRig(HostedInstrumentSink* hosted, int32_t rate)
        : roster(0.5f, false, false, nullptr, rate), hub(&roster, rate)
    {
        hub.SetInternalClock(true);
        hub.AttachHostedInstruments(hosted);
        AudioBackends backends;
        backends.asio = ASIODispatch::AsFunction(dispatch);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        auto devices =
            std::make_unique<AudioDeviceEngine>(*renderer, std::move(backends), std::move(options));
        engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        renderer->LinkToHub(&hub);
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &live;
        manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                      std::move(environment));
    }
    ~LiveRig()
    {
        manager.reset();
        renderer.reset();
        hub.AttachHostedInstruments(nullptr);
    }
};

struct Instrumented
{
    const char* what;
    Track* track;
    uint8_t note;
    // How far from the constant delay an onset may lie: an SFZ or hosted instrument's level rises at its
    // note's frame (the SFZ player's a frame either way).
    int64_t earliest;
    int64_t latest;
    // A sound font's: FluidSynth starts a voice only at its 64-frame steps (the first at or after the note's
    // frame, the blocks being whole steps), and its sound then rises as the font's attack and its volume
    // envelope's delay have it, the same time after the step for every note. That delay is counted in whole
    // steps too, so the claves rise 8 to 13 frames after their step at 48 kHz and 80 to 83 at 96 kHz.
    bool steps = false;
};

// One run on a server of its own, on the SFZ and sound-font instruments or, hosted, on the SFZ one and the
// hosted ones: what it finds wrong about the onsets goes into problems (the set-up's failures are the test's
// at once). The first note, an SFZ one, sets the delay the others are judged by.
void PlayAndMeasure(std::vector<std::string>& problems, bool hosted, ServerSetting setting)
{
    const int32_t rate = setting.rate;
    const int32_t period = setting.period;
    jack_test::JackServer server;
    if (!server.Start(period, true, rate)) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    std::unique_ptr<HostedPlugins> plugins;
    if (hosted)
    {
        plugins = std::make_unique<HostedPlugins>();
        ASSERT_NE(plugins->vst3, 0u);
        ASSERT_NE(plugins->vst2, 0u);
    }
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    // An SFZ instrument that sounds at half level from the first frame of a note.
    sfz_test::WriteWav(folder / "level.wav", std::vector<int16_t>(rate, 16384), rate);
    std::ofstream(folder / "level.sfz")
        << "<region> sample=level.wav pitch_keycenter=60 ampeg_release=0.005\n";

    LiveRig rig(plugins != nullptr ? plugins->instruments : nullptr, rate);
    const int32_t font = rig.roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << rig.roster.LastError();
    const int32_t sfz = rig.roster.Load((folder / "level.sfz").c_str());
    ASSERT_GE(sfz, sound_font_id::kFirstSfzId) << rig.roster.LastError();
    auto song = hub_test::MakeSong(1);
    Track* drums = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 9, {});
    rig.roster.SetChannelProgram(font, 0, 128, 9);
    Track* level = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 4, {});
    rig.roster.SetChannelProgram(sfz, 0, 0, 4);
    Track* vst3 = hub_test::AddNoteTrack(*song, InstrumentKind::kVST3Instrument, 2, {});
    Track* vst2 = hub_test::AddNoteTrack(*song, InstrumentKind::kVSTInstrument, 3, {});
    if (plugins != nullptr)
    {
        vst3->instrument.pluginInstance = plugins->vst3;
        vst2->instrument.pluginInstance = plugins->vst2;
    }

    JackCapture capture(int64_t{rate} * 20);
    ASSERT_TRUE(capture.Open());
    ASSERT_EQ(rig.renderer->AttachASIO(nullptr), 1);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    ASSERT_EQ(rig.engine->BlockFrames(), period);
    ASSERT_TRUE(capture.ConnectFrom(kPlayerName));
    jack_test::JackMidiPeer keys;
    ASSERT_TRUE(keys.Open("vqkeys"));
    ASSERT_EQ(rig.manager->SetMIDIInput(keys.OutputName().c_str()), 0);
    ASSERT_TRUE(keys.WaitForOutputConnected());
    ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > rate / 4; }, std::chrono::seconds(5)));

    std::vector<Instrumented> instruments{{"SFZ", level, 60, -1, 1}};
    if (hosted)
    {
        instruments.push_back({"hosted VST3", vst3, 60, 0, 0});
        instruments.push_back({"hosted VST2", vst2, 60, 0, 0});
    }
    else
        instruments.push_back({"sound font (claves)", drums, 75, 0, 3 * SF2Roster::kStepFrames, true});
    // Frames of the periods the notes are played at: the start, the end and between.
    const auto last = static_cast<uint32_t>(period - 1);
    const uint32_t offsets[] = {0, 37, last / 2 + 1, last - 54, last};
    struct Sent
    {
        const Instrumented* instrument;
        uint32_t offset;
        uint32_t frame; // the server's frame time it was played at
    };
    std::vector<Sent> sent;
    const int32_t xrunsBefore = capture.Xruns();
    const int32_t underrunsBefore = rig.engine->UnderrunCount();
    const int32_t droppedBefore = rig.engine->DroppedBlocks();
    for (const Instrumented& instrument : instruments)
    {
        rig.live.SetLiveTarget(instrument.track, nullptr);
        for (const uint32_t offset : offsets)
        {
            const uint64_t before = keys.LastPlayedPeriodStart();
            keys.PlayAt(offset, {0x90, instrument.note, 110});
            ASSERT_TRUE(
                WaitUntil([&] { return keys.LastPlayedPeriodStart() != before; }, std::chrono::seconds(2)));
            sent.push_back(
                {&instrument, offset, static_cast<uint32_t>(keys.LastPlayedPeriodStart()) + offset});
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            keys.Play({0x80, instrument.note, 0});
            // Each note dies away before the next, so that every onset rises from silence alike.
            std::this_thread::sleep_for(std::chrono::milliseconds(240));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the last note's blocks
    capture.Close();
    const int32_t hiccups = capture.Xruns() - xrunsBefore + rig.engine->UnderrunCount() - underrunsBefore +
                            rig.engine->DroppedBlocks() - droppedBefore;

    SynthOutput heard{capture.Left(), capture.Right()};
    heard.left.resize(static_cast<size_t>(capture.Frames()));
    heard.right.resize(static_cast<size_t>(capture.Frames()));
    // The delay from the frame a note was played at to the first frame of its sound, measured on the first
    // note judged (an SFZ one, heard from its first frame on). The recording's frames are read as the
    // server's: a capture the server went on without (it came late for periods) left those periods out.
    int64_t delay = -1;
    int judged = 0;
    // For a sound font's notes, how long after its step each rose: the earliest and the latest.
    int64_t afterStepLeast = INT64_MAX, afterStepMost = -1;
    const std::string where = std::to_string(rate) + " Hz, " + std::to_string(period) + "-frame periods: ";
    const auto problem = [&](const Sent& note, const std::string& what, int64_t after)
    {
        problems.push_back(where + note.instrument->what + ", played at frame " +
                           std::to_string(note.offset) + " of its period: " + what + " (heard " +
                           std::to_string(after) + " frames after it was played)");
    };
    for (const Sent& note : sent)
    {
        const int64_t from = capture.IndexOfFrameTime(note.frame);
        ASSERT_GE(from, 0);
        ASSERT_LT(from + 6 * period, capture.Frames())
            << "the capture's recording ends before the note's sound: the server stopped calling it "
            << capture.Xruns() << " xruns in";
        const int64_t onsetIndex = FirstOnset(heard, static_cast<size_t>(from), 1e-3f);
        if (onsetIndex < 0)
        {
            problem(note, "not heard", -1);
            continue;
        }
        // A sound first recorded next to a mark of the capture may have begun in periods it missed, or lie
        // in a period placed a period on.
        if (capture.NearAJump(onsetIndex, period))
        {
            std::printf("%s, played at frame %u of its period: not judged, its onset lies next to a "
                        "mark of the capture\n",
                        note.instrument->what, note.offset);
            continue;
        }
        ++judged;
        // The onset's frames after the played one, on the server's clock.
        const int64_t after = static_cast<int32_t>(capture.FrameTimeAt(onsetIndex) - note.frame);
        if (delay < 0)
        {
            delay = after;
            std::printf("%sheard %lld frames after it was played\n", where.c_str(),
                        static_cast<long long>(delay));
            if (hiccups != 0) continue;
            // A period for the delivery and whole blocks of the output's own lead (one to three).
            if (delay % period != 0 || delay < 2 * period || delay > 4 * period)
                problem(note, "the delay is not two to four whole periods", delay);
        }
        const int64_t off = after - delay;
        std::printf("%s, played at frame %u of its period: %+lld frames off the delay\n",
                    note.instrument->what, note.offset, static_cast<long long>(off));
        if (hiccups == 0)
        {
            if (off < note.instrument->earliest || off > note.instrument->latest)
                problem(note, "off the constant delay by " + std::to_string(off) + " frames", after);
            if (note.instrument->steps)
            {
                const int64_t step = SF2Roster::kStepFrames;
                const int64_t afterStep = off - (step - note.offset % step) % step;
                afterStepLeast = std::min(afterStepLeast, afterStep);
                afterStepMost = std::max(afterStepMost, afterStep);
                if (afterStep < 0) problem(note, "heard before the step it starts on", after);
            }
        }
        // A missed period or a late render moves the device's clock against the server's by whole periods:
        // only that the note was heard near its time is judged then.
        else if (std::llabs(off) > (hiccups + 1) * int64_t{period})
            problem(note, "far from its time", after);
    }
    // The same time after the step for each (the first note from a fresh synthesiser rises a few frames
    // later than the rest).
    if (afterStepMost >= 0 && afterStepMost - afterStepLeast > 8)
        problems.push_back(where + "the sound font's notes rose " + std::to_string(afterStepLeast) + " to " +
                           std::to_string(afterStepMost) + " frames after the steps they start on");
    if (judged * 4 < static_cast<int>(sent.size()) * 3)
        problems.push_back(where + "only " + std::to_string(judged) + " of " + std::to_string(sent.size()) +
                           " onsets judged: the others lay next to marks of the capture");
    if (!capture.JumpsAllKept()) problems.push_back(where + "the capture missed periods too often to place");
    if (hiccups != 0)
        std::printf("%d hiccups (xruns, underruns, dropped blocks): onsets not judged exactly\n", hiccups);
}

// A note the (non-real-time) MIDI delivery thread reaches more than a period late plays at once, which a
// machine busy with other tests can cause now and then: the run is tried again on a fresh server before its
// findings count.
void MeasureWithRetries(bool hosted)
{
    for (const ServerSetting setting : kSettings)
    {
        std::vector<std::string> problems;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            problems.clear();
            PlayAndMeasure(problems, hosted, setting);
            if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped() || problems.empty()) break;
            std::printf("attempt %d: %zu notes off their time, trying again\n", attempt + 1, problems.size());
        }
        for (const std::string& found : problems)
            ADD_FAILURE() << found;
        if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    }
}

TEST(LiveMIDIJackTiming, NotesAreHeardAConstantDelayAfterTheFrameTheyWerePlayedAt)
{
    MeasureWithRetries(false);
}

// The standalone's hosted plug-in instruments get live input at its frame's offset in the block they render:
// heard at the SFZ instrument's delay, to the frame.
TEST(LiveMIDIJackTiming, NotesOnHostedInstrumentsAreHeardAtTheSFZInstrumentsDelayToTheFrame)
{
    MeasureWithRetries(true);
}

} // namespace
} // namespace live_midi_jack_timing_test
