// The standalone's audio path through a real JACK server (dummy backend, 48 kHz, 256-frame periods, started
// by the test) and a capture client of the test's own: a composition on FluidSynth arrives with its notes
// in place, without xruns, and a server killed in the middle of play leaves a device-lost state, a message,
// and nothing that hangs. Not in the ThreadSanitizer build: libjack orders its threads with futexes of its
// own, out of the sanitizer's sight, so every buffer handed between JACK clients looks like a race there; the
// dispatcher's threading is checked on the fake driver instead.
#include "CaptureAnalysis.h"
#include "FakeAsioDriver.h"
#include "JackCapture.h"

#include "fileio/AudioSamplePool.h"
#include "framework/PString.h"
#include "library/Instrument.h"
#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/ASIODispatch.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

namespace jack_playback_test
{

namespace
{
using capture_analysis::KeepCapture;
using capture_analysis::OnsetsOf;
using capture_analysis::PitchStrength;
using capture_analysis::RandomSongLocker;
using capture_analysis::Silence;

constexpr const char* kPlayerName = "vqplay";
constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = jack_test::JackServer::kPeriod;

// Runs work and answers whether it ended within the limit. A call that hangs cannot be taken back: the test
// program ends there, with the reason, rather than hang the test run.
bool EndsWithin(std::chrono::seconds limit, const char* what, std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread worker(
        [done, work = std::move(work)]
        {
            work();
            done->set_value();
        });
    if (finished.wait_for(limit) != std::future_status::ready)
    {
        std::fprintf(stderr, "watchdog: %s did not end within %lld s\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    }
    worker.join();
    return true;
}

// The standalone's output with the JACK dispatcher as its callback driver, on the hub.
struct JackRig
{
    SF2Roster roster{0.5f, false, false, nullptr, kRate};
    int32_t font = 0;
    RTSongRendererHandler hub{&roster, kRate};
    std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch(kPlayerName);
    std::unique_ptr<AudioRenderer> renderer = std::make_unique<AudioRenderer>();
    AudioDeviceEngine* engine = nullptr;

    JackRig()
    {
        font = roster.Load(kGeneralMidiFont.c_str());
        hub.SetInternalClock(true);
        AudioBackends backends;
        backends.asio = ASIODispatch::AsFunction(dispatch);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {}; // the switch waits are the engine's tests' concern
        auto devices =
            std::make_unique<AudioDeviceEngine>(*renderer, std::move(backends), std::move(options));
        engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        renderer->LinkToHub(&hub);
    }
    ~JackRig()
    {
        if (renderer != nullptr)
            EndsWithin(std::chrono::seconds(10), "closing the audio output", [this] { renderer.reset(); });
    }
};

// For a failure: the onsets after the song's start, where the capture's calls did not follow on from the one
// before (its marks), and the server's xruns.
std::string HeardText(const std::vector<int64_t>& onsets, int64_t startedAt, const JackCapture& capture)
{
    std::string heard = "onsets after the song's start (frames):";
    for (const int64_t onset : onsets)
        heard += " " + std::to_string(onset - startedAt);
    heard += "; the capture's marks (frames):";
    for (const int64_t jump : capture.FrameJumps())
        heard += " " + std::to_string(jump - startedAt);
    return heard + "; the server counted " + std::to_string(capture.Xruns()) + " xruns";
}

// The frames of the server's periods that the rig's output has missed so far (its callback not called for
// them, as a loaded server's xruns leave a client out), by its log: the song stood still through them, so
// what it plays after them is heard that much later.
int64_t OutputMissedFrames(JackRig& rig)
{
    std::vector<output_gap> gaps;
    rig.renderer->Values().gaps.CopyEndingAfter(-1, gaps);
    int64_t micros = 0;
    for (const output_gap& gap : gaps)
        micros += gap.toMicros - gap.fromMicros;
    return micros * kRate / 1'000'000;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The rig playing the General MIDI piano on channel 0 through the test's JACK server.
::testing::AssertionResult PianoOnJack(JackRig& rig)
{
    if (rig.font <= 0) return ::testing::AssertionFailure() << rig.roster.LastError();
    rig.roster.SetChannelProgram(rig.font, 0, 0, 0);
    if (rig.renderer->AttachASIO(nullptr) != 1) return ::testing::AssertionFailure() << "no JACK driver";
    if (rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr) != 0)
        return ::testing::AssertionFailure() << "the JACK server does not open";
    return ::testing::AssertionSuccess();
}

// Both channels of a capture, mixed.
std::vector<float> MonoOf(const JackCapture& capture)
{
    std::vector<float> mono(static_cast<size_t>(capture.Frames()));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (capture.Left()[i] + capture.Right()[i]);
    return mono;
}

} // namespace

TEST(JackPlayback, ACompositionOnFluidSynthArrivesWithItsNotesOnTime)
{
    jack_test::JackServer server;
    if (!server.Start(jack_test::JackServer::kPeriod, true)) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    JackRig rig;
    ASSERT_GT(rig.font, 0) << rig.roster.LastError();
    // A loaded machine makes the server miss periods whoever plays: only a server that runs clean before our
    // client joins can tell whether our client costs it any. It runs in the FIFO class where the system
    // allows it, as a user's server does.
    JackCapture capture(int64_t{kRate} * 8);
    ASSERT_TRUE(capture.Open());
    ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > kRate / 10; }, std::chrono::seconds(5)));
    const int32_t idleXruns = capture.Xruns();
    std::this_thread::sleep_for(std::chrono::seconds(2)); // as long as the play below
    const bool serverRunsClean = capture.Xruns() == idleXruns;

    ASSERT_EQ(rig.renderer->AttachASIO(nullptr), 1);
    PString chosen;
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, &chosen), 0);
    EXPECT_STREQ(chosen.String(), "JACK Server");
    EXPECT_EQ(rig.engine->DeviceCode(), device_code::kJack);
    EXPECT_EQ(rig.engine->SampleRate(), kRate);
    EXPECT_EQ(rig.engine->BlockFrames(), kBlock);
    ASSERT_TRUE(capture.ConnectFrom(kPlayerName));
    const int64_t connectedAt = capture.Frames();
    ASSERT_TRUE(
        WaitUntil([&] { return capture.Frames() > connectedAt + kRate / 4; }, std::chrono::seconds(5)));

    // Claves at uneven distances, so that a block lost or played twice moves every later one; each has died
    // away before the next, so that every onset rises from silence alike.
    const std::vector<hub_test::NoteSpec> notes = {
        {0, 32, 75}, {192, 32, 75}, {448, 32, 75}, {640, 32, 75}, {960, 32, 75}};
    auto song = hub_test::MakeSong(1);
    Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 9, notes);
    track->type = Track::kTypePercussion;
    rig.roster.SetChannelProgram(rig.font, 0, 128, 9);
    Song* played = song.get();
    const int32_t xrunsBefore = capture.Xruns();
    const int32_t underrunsBefore = rig.engine->UnderrunCount();
    const int64_t startedAt = capture.Frames();
    auto* songRenderer = new RTSongRenderer(song.release(), true, false);
    rig.hub.AddRenderer(songRenderer, played);
    songRenderer->Prepare(0, 0, -1, false);
    // One bar at 120 is two seconds; a little more for the last note and the ring.
    ASSERT_TRUE(
        WaitUntil([&] { return capture.Frames() > startedAt + kRate * 5 / 2; }, std::chrono::seconds(10)));
    const int32_t xruns = capture.Xruns() - xrunsBefore;
    const int32_t underruns = rig.engine->UnderrunCount() - underrunsBefore;
    capture.Close();

    // At a normal priority any busy neighbour delays the periods, whoever plays: only a server in a real-time
    // class, as a user's runs, and clean before our client joined, can tell whether our client costs any.
    if (serverRunsClean && capture.ProcessRunsRealTime())
    {
        EXPECT_EQ(xruns, 0);
        EXPECT_EQ(underruns, 0);
    }
    else if (!serverRunsClean)
        std::printf(
            "the server missed periods before our client joined (a loaded machine): xruns not judged\n");
    else
        std::printf("the system gave the server no real-time class: xruns (%d) not judged\n", xruns);
    SynthOutput heard{capture.Left(), capture.Right()};
    heard.left.resize(static_cast<size_t>(capture.Frames()));
    heard.right.resize(static_cast<size_t>(capture.Frames()));
    EXPECT_EQ(PeakOf(heard.left, static_cast<size_t>(connectedAt), static_cast<size_t>(startedAt)),
              0.0f); // silence before the song
    const int64_t first = FirstOnset(heard, static_cast<size_t>(startedAt), 1e-3f);
    ASSERT_GE(first, startedAt) << "nothing was heard";
    EXPECT_GT(PeakOf(heard.left, static_cast<size_t>(first), heard.left.size()), 0.05f);
    // The song starts at the block the render thread renders next: within a few blocks of the start.
    EXPECT_LT(first - startedAt, 8 * kBlock);

    // Each later note where its tick puts it after the first (93.75 frames a tick), to the synthesiser's
    // 64-frame step. A hiccup of the machine (a missed period, a render that came too late) may move the rest
    // of the song by one whole block each, never by a part of one.
    const int32_t hiccups = xruns + underruns + rig.engine->DroppedBlocks();
    // The recording's frames as the server's: a capture that the server went on without (it came late) left
    // those periods out.
    const uint32_t firstFrame = capture.FrameTimeAt(first);
    for (size_t n = 1; n < notes.size(); ++n)
    {
        const int64_t expected =
            capture.IndexOfFrameTime(firstFrame + static_cast<uint32_t>(notes[n].tick * 375 / 4));
        // A hiccup may also bring a note earlier by whole blocks (the ring shedding its surplus): look that
        // much further back, which still lies well after the previous note has died away.
        const auto from = static_cast<size_t>(expected - (2 + std::min(hiccups, 40)) * kBlock);
        EXPECT_LT(PeakOf(heard.left, from - 96, from), 1e-3f) << "note " << n - 1 << " still sounds";
        const int64_t onset = FirstOnset(heard, from, 1e-3f);
        const int64_t off =
            onset < 0 ? onset - expected
                      : static_cast<int32_t>(capture.FrameTimeAt(onset) - capture.FrameTimeAt(expected));
        if (hiccups == 0)
        {
            EXPECT_LT(std::llabs(off), SF2Roster::kStepFrames)
                << "note " << n << ": expected at " << expected << ", heard at " << onset;
            continue;
        }
        // On a machine too busy to keep up, a lost period can also cut a block short: only how far the notes
        // moved in all is judged then.
        EXPECT_LE(std::llabs(off), (hiccups + 1) * kBlock)
            << "note " << n << ": expected at " << expected << ", heard at " << onset << " after " << hiccups
            << " hiccups";
    }
}

TEST(JackPlayback, AServerKilledInPlayLeavesTheDeviceLostAndNothingHangs)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    vq::os::ScopedAlertCapture alerts;
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        JackRig rig;
        // Something to play: a quiet tone from the block source.
        rig.engine->SetBlockSource(
            [](int64_t position, int32_t frames, float* interleaved)
            {
                for (int32_t i = 0; i < frames; ++i)
                    interleaved[2 * i] = interleaved[2 * i + 1] =
                        0.1f * std::sin(static_cast<float>(position + i) * 0.05f);
            });
        ASSERT_EQ(rig.renderer->AttachASIO(looper), 1);
        ASSERT_EQ(rig.renderer->SetDevice("JACK", "JACK Server", 0, 0, 0, true, nullptr), 0);
        ASSERT_TRUE(
            WaitUntil([&] { return rig.dispatch->SamplePosition() > kRate / 4; }, std::chrono::seconds(5)));

        server.Kill();
        ASSERT_TRUE(record.WaitFor(ASIODispatch::kResetRequestMessage, std::chrono::seconds(10)))
            << "the loss was not reported";
        // The application's answer to the reset request: reopen. The server is gone, so the reopen fails,
        // and it does so at once.
        EndsWithin(std::chrono::seconds(10), "the reopen after the loss",
                   [&] { rig.renderer->ReopenASIO(0, 0); });
        EXPECT_FALSE(rig.engine->IsRunning());
        EXPECT_EQ(rig.engine->DeviceCode(), device_code::kJack);
        EXPECT_TRUE(rig.dispatch->IsDeviceLost());
        EXPECT_FALSE(rig.dispatch->IsOpened());
        ASSERT_EQ(alerts.Alerts().size(), 1u);
        EXPECT_EQ(alerts.Alerts()[0].caption, "Audio Error");
        EXPECT_EQ(alerts.Alerts()[0].text, "Error when setting audio device:\nJACK Server\n");
        // The server comes back (under the same name, as a user restarts it): the next reopen plays again.
        ASSERT_TRUE(server.Start());
        EndsWithin(std::chrono::seconds(10), "the reopen on the new server",
                   [&] { rig.renderer->ReopenASIO(0, 0); });
        EXPECT_TRUE(rig.engine->IsRunning());
        EXPECT_FALSE(rig.dispatch->IsDeviceLost());
        const int64_t restartedAt = rig.dispatch->SamplePosition();
        EXPECT_TRUE(WaitUntil([&] { return rig.dispatch->SamplePosition() > restartedAt + kRate / 4; },
                              std::chrono::seconds(5)));
        EXPECT_EQ(alerts.Alerts().size(), 1u);
        // Choosing another host API works, and the render thread ends with the output (the rig's watchdog).
        EndsWithin(std::chrono::seconds(10), "disabling audio",
                   [&] { rig.renderer->SetDevice("None", "", 0, 0, 0, true, nullptr); });
        EXPECT_EQ(rig.engine->DeviceCode(), device_code::kDisabled);
    }
    looper->Quit();
}

TEST(JackPlayback, APeriodChangeOfTheServerIsPostedAndTheReopenPlaysAtTheNewPeriod)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        JackRig rig;
        rig.engine->SetBlockSource(
            [](int64_t, int32_t frames, float* interleaved)
            {
                for (int32_t i = 0; i < 2 * frames; ++i)
                    interleaved[i] = 0.25f;
            });
        ASSERT_EQ(rig.renderer->AttachASIO(looper), 1);
        ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
        ASSERT_EQ(rig.engine->BlockFrames(), kBlock);
        JackCapture capture(int64_t{kRate} * 8);
        ASSERT_TRUE(capture.Open());
        ASSERT_TRUE(capture.ConnectFrom(kPlayerName));

        ASSERT_EQ(capture.SetServerPeriod(512), 0);
        ASSERT_TRUE(record.WaitFor(ASIODispatch::kBufferSizeChangeMessage, std::chrono::seconds(5)));
        // The application's answer: reopen with the driver's own defaults.
        rig.renderer->ReopenASIO(0, 0);
        EXPECT_TRUE(rig.engine->IsRunning());
        EXPECT_EQ(rig.engine->BlockFrames(), 512);
        EXPECT_EQ(rig.dispatch->CurrentBufferFrames(), 512);
        EXPECT_EQ(rig.engine->SampleRate(), kRate);
        // And it plays again, at the new period, to where the old client's ports were connected.
        const int64_t reopenedAt = capture.Frames();
        ASSERT_TRUE(
            WaitUntil([&] { return capture.Frames() > reopenedAt + kRate / 2; }, std::chrono::seconds(5)));
        capture.Close();
        const auto tail = static_cast<size_t>(capture.Frames() - kRate / 4);
        EXPECT_FLOAT_EQ(capture.Left()[tail], 0.25f);
        EXPECT_FLOAT_EQ(capture.Right()[tail], 0.25f);
        const std::vector<uint32_t> codes = record.Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), ASIODispatch::kResetRequestMessage), 0);
    }
    looper->Quit();
}

// The Audio page's buffer size reaches the server: 10 msec is asked as a period of 512 frames (the power of
// two nearest 480), which the server and every client of it take; the program reports it and plays at it,
// and our own ask comes back as no notification (which would reset the user's choice to the default).
TEST(JackPlayback, TheChosenBufferSizeIsAskedOfTheServer)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    vq::os::ScopedAlertCapture alerts;
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        JackRig rig;
        rig.engine->SetBlockSource(
            [](int64_t, int32_t frames, float* interleaved)
            {
                for (int32_t i = 0; i < 2 * frames; ++i)
                    interleaved[i] = 0.25f;
            });
        ASSERT_EQ(rig.renderer->AttachASIO(looper), 1);
        ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
        ASSERT_EQ(rig.engine->BlockFrames(), kBlock);
        JackCapture capture(int64_t{kRate} * 8);
        ASSERT_TRUE(capture.Open());
        ASSERT_TRUE(capture.ConnectFrom(kPlayerName));

        rig.renderer->ReopenASIO(0, 10);
        EXPECT_TRUE(rig.engine->IsRunning());
        EXPECT_EQ(rig.engine->BlockFrames(), 512);
        EXPECT_EQ(rig.dispatch->CurrentBufferFrames(), 512);
        EXPECT_EQ(capture.ServerPeriod(), 512u);
        const int64_t reopenedAt = capture.Frames();
        ASSERT_TRUE(
            WaitUntil([&] { return capture.Frames() > reopenedAt + kRate / 2; }, std::chrono::seconds(5)));
        capture.Close();
        const auto tail = static_cast<size_t>(capture.Frames() - kRate / 4);
        EXPECT_FLOAT_EQ(capture.Left()[tail], 0.25f);
        const std::vector<uint32_t> codes = record.Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), ASIODispatch::kBufferSizeChangeMessage), 0);
        EXPECT_TRUE(alerts.Alerts().empty());
    }
    looper->Quit();
}

// JACK changes its rate only by a restart of the server: the program loses the server, and the reopen on the
// server started again at 44.1 kHz plays at that rate, with the renderer, the hub and the audio clips' rate
// following it.
TEST(JackPlayback, AServerRestartedAtAnotherRateIsPlayedAtItsRate)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    vq::os::ScopedAlertCapture alerts;
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        JackRig rig;
        rig.engine->SetBlockSource(
            [](int64_t, int32_t frames, float* interleaved)
            {
                for (int32_t i = 0; i < 2 * frames; ++i)
                    interleaved[i] = 0.25f;
            });
        ASSERT_EQ(rig.renderer->AttachASIO(looper), 1);
        ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
        ASSERT_EQ(rig.engine->SampleRate(), kRate);
        ASSERT_TRUE(
            WaitUntil([&] { return rig.dispatch->SamplePosition() > kRate / 4; }, std::chrono::seconds(5)));

        server.Stop();
        ASSERT_TRUE(record.WaitFor(ASIODispatch::kResetRequestMessage, std::chrono::seconds(10)))
            << "the server's end was not reported";
        EndsWithin(std::chrono::seconds(10), "the reopen after the server ended",
                   [&] { rig.renderer->ReopenASIO(0, 0); });
        EXPECT_FALSE(rig.engine->IsRunning());

        constexpr int32_t kNewRate = 44100;
        ASSERT_TRUE(server.Start(jack_test::JackServer::kPeriod, false, kNewRate));
        EndsWithin(std::chrono::seconds(10), "the reopen on the server at its new rate",
                   [&] { rig.renderer->ReopenASIO(0, 0); });
        ASSERT_TRUE(rig.engine->IsRunning());
        EXPECT_EQ(rig.engine->SampleRate(), kNewRate);
        EXPECT_EQ(rig.renderer->SampleRate(), kNewRate);
        EXPECT_EQ(rig.hub.SampleRate(), kNewRate);
        EXPECT_EQ(AudioSamplePool::Get()->GetSampleRate(), kNewRate);
        EXPECT_EQ(rig.engine->BlockFrames(), kBlock);
        // It plays on the new server, to a client connected there.
        JackCapture capture(int64_t{kNewRate} * 4);
        ASSERT_TRUE(capture.Open());
        ASSERT_TRUE(capture.ConnectFrom(kPlayerName));
        ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > kNewRate / 2; }, std::chrono::seconds(5)));
        capture.Close();
        const auto tail = static_cast<size_t>(capture.Frames() - kNewRate / 4);
        EXPECT_FLOAT_EQ(capture.Left()[tail], 0.25f);
        EXPECT_FLOAT_EQ(capture.Right()[tail], 0.25f);
        // The only alert is the failed reopen while no server ran.
        EXPECT_EQ(alerts.Alerts().size(), 1u);
        EndsWithin(std::chrono::seconds(10), "disabling audio",
                   [&] { rig.renderer->SetDevice("None", "", 0, 0, 0, true, nullptr); });
    }
    looper->Quit();
}

// A server started after the program: the settings page's second look finds it, and its notifications (a
// period change, then the server gone) reach the window looper as those of a server found at start do.
TEST(JackPlayback, AServerStartedAfterTheProgramIsFoundAndItsNotificationsArrive)
{
    // No server answers this name: the first look finds none, whatever else runs on the machine.
    ScopedEnv absent("JACK_DEFAULT_SERVER", "vqtest-" + std::to_string(getpid()) + "-absent");
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        JackRig rig;
        ASSERT_EQ(rig.renderer->AttachASIO(looper), 0);
        EXPECT_EQ(rig.renderer->GetHostAPICount(), 3) << "no JACK entry without a server";

        jack_test::JackServer server;
        if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
        ASSERT_EQ(rig.engine->RefreshASIO(), 1);
        ASSERT_EQ(rig.renderer->GetHostAPICount(), 4);
        EXPECT_STREQ(rig.renderer->GetHostAPIName(0), "JACK");
        ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
        EXPECT_EQ(rig.engine->BlockFrames(), kBlock);
        // Looking again while the device plays leaves it alone.
        EXPECT_EQ(rig.engine->RefreshASIO(), 1);
        EXPECT_TRUE(rig.engine->IsRunning());

        JackCapture capture(int64_t{kRate});
        ASSERT_TRUE(capture.Open());
        ASSERT_EQ(capture.SetServerPeriod(512), 0);
        ASSERT_TRUE(record.WaitFor(ASIODispatch::kBufferSizeChangeMessage, std::chrono::seconds(5)));
        rig.renderer->ReopenASIO(0, 0);
        EXPECT_EQ(rig.engine->BlockFrames(), 512);
        capture.Close();

        server.Kill();
        EXPECT_TRUE(record.WaitFor(ASIODispatch::kResetRequestMessage, std::chrono::seconds(5)));
    }
    looper->Quit();
}

// Every note of a composition with a note on every beat is heard, at its pitch, while a window thread takes
// the song's lock at random moments: a window the audio thread could not collect at its beat is collected a
// block later, with its note. Each play has 16 beats at 240, every note another pitch (a fifth or more from
// its neighbours, so that the one before it does not pass for it). Three plays, thirty with
// VQ_LONG_AUDIO_TESTS=1.
TEST(JackPlayback, EveryNoteOfABeatIsHeardWhileWindowThreadsHoldTheSong)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    JackRig rig;
    ASSERT_TRUE(PianoOnJack(rig));

    constexpr int kBeats = 16;
    constexpr int64_t kBeatFrames = kRate / 4; // at 240
    std::vector<hub_test::NoteSpec> notes;
    for (int beat = 0; beat < kBeats; ++beat)
        notes.push_back({beat * 256, 96, 55 + beat * 7 % 24});
    const int plays = std::getenv("VQ_LONG_AUDIO_TESTS") != nullptr ? 30 : 3;
    int holds = 0;
    for (int play = 0; play < plays; ++play)
    {
        SCOPED_TRACE("play " + std::to_string(play));
        JackCapture capture(int64_t{kRate} * 8);
        ASSERT_TRUE(capture.Open());
        ASSERT_TRUE(capture.ConnectFrom(kPlayerName));
        ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > kRate / 10; }, std::chrono::seconds(5)));

        auto song = hub_test::MakeSong(kBeats / 4, 0, 240.0f);
        hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 0, notes);
        song->RenderPhrases();
        Song* played = song.get();
        const int64_t startedAt = capture.Frames();
        auto* songRenderer = new RTSongRenderer(song.release(), true, false);
        {
            RandomSongLocker locker(*played, 1000u + static_cast<uint32_t>(play));
            rig.hub.AddRenderer(songRenderer, played);
            songRenderer->Prepare(0, 0, -1, false);
            // The song and the last note's ring.
            ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > startedAt + kBeats * kBeatFrames + kRate; },
                                  std::chrono::seconds(20)));
            holds += locker.Holds();
        }
        rig.hub.RemoveAllRenderers();
        capture.Close();

        const std::vector<float> mono = MonoOf(capture);
        // Periods of silence where the device found nothing to play (the render thread held up on a busy
        // machine) cut a note; they do not make another.
        const std::vector<int64_t> onsets =
            OnsetsOf(mono, static_cast<size_t>(startedAt), mono.size(), Silence::kIsADropout);
        const ::testing::TestResult& result =
            *::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int partsBefore = result.total_part_count();
        EXPECT_EQ(onsets.size(), notes.size()) << "notes heard: " << onsets.size();
        // Where the capture may have missed periods of the server (its own thread held up) its recording can
        // jump on by a period, and a jump inside a note's window takes most of its fundamental out: such a
        // note is not judged by its pitch (the capture then heard it, not the program, wrongly), as long as
        // that leaves most notes to judge.
        const int64_t period = capture.ServerPeriod();
        size_t unjudged = 0;
        for (size_t n = 0; n < notes.size() && n < onsets.size(); ++n)
        {
            // The note's own pitch sounds stronger than a semitone or a tone either side of it.
            const auto at = static_cast<size_t>(onsets[n] + 512);
            if (capture.JumpBetween(onsets[n] - period, static_cast<int64_t>(at) + 4096 + period))
            {
                ++unjudged;
                continue;
            }
            const double own = PitchStrength(mono, at, 4096, notes[n].pitch);
            for (const int step : {-2, -1, 1, 2})
                EXPECT_GT(own, PitchStrength(mono, at, 4096, notes[n].pitch + step))
                    << "note " << n << " (pitch " << notes[n].pitch << ") against " << step;
        }
        EXPECT_LE(unjudged, notes.size() / 4) << "the capture was held up too often to judge the notes";
        if (result.total_part_count() > partsBefore)
        {
            // What was heard, to find the cause from: the capture, the song's start in it and its onsets,
            // where the capture may have missed periods, and where the output's stream itself moved on
            // (a block dropped to shed latency or the song skipped to catch up).
            std::string heard;
            for (const int64_t onset : onsets)
                heard += " " + std::to_string(onset - startedAt);
            std::string jumped;
            for (const int64_t jump : capture.FrameJumps())
                jumped += " " + std::to_string(jump - startedAt);
            std::vector<output_gap> gaps;
            rig.renderer->Values().gaps.CopyEndingAfter(-1, gaps);
            std::string ahead;
            for (const output_gap& gap : gaps)
                if (gap.aheadMicros > 0) ahead += " " + std::to_string(gap.aheadMicros) + " us";
            ADD_FAILURE() << "play " << play << ": the song starts at frame " << startedAt
                          << " of the capture kept at " << KeepCapture(mono, "play" + std::to_string(play))
                          << "; onsets after it (frames):" << heard
                          << "; the capture's periods came late after (frames):"
                          << (jumped.empty() ? " none" : jumped) << "; the server counted " << capture.Xruns()
                          << " xruns; the output moved the song ahead by:"
                          << (ahead.empty() ? " nothing" : ahead);
        }
        if (onsets.size() != notes.size()) return;
    }
    // The window thread did take the lock, again and again, during the plays.
    EXPECT_GT(holds, plays * 100);
}

// A song of chords held for most of a bar starts once and keeps its bars: every chord is heard once, a bar
// after the one before it. The audio thread falling behind the device once made such a song start again from
// its first chord a third of a second in (1 play in 20); a hold-up now leaves the chords due meanwhile late,
// never a second start. Each play is four bars at 240 with another chord in each; a play where the device
// found nothing to play for a while (underruns, dropped blocks) or the server left the output out of periods
// may have its later bars late by those blocks and periods, never by more. Two plays, two hundred with
// VQ_LONG_AUDIO_TESTS=1.
TEST(JackPlayback, ASongOfHeldChordsStartsOnceAndKeepsItsBars)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    JackRig rig;
    ASSERT_TRUE(PianoOnJack(rig));

    constexpr int kBars = 4;
    constexpr int64_t kBarFrames = kRate; // four beats at 240
    // C, F, G and A minor, each held seven eighths of its bar: the short rest lets the next attack rise out
    // of the chord's release rather than over its full sound.
    const int chords[kBars][3] = {{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {69, 72, 76}};
    std::vector<hub_test::NoteSpec> notes;
    for (int bar = 0; bar < kBars; ++bar)
        for (const int pitch : chords[bar])
            notes.push_back({bar * 1024, 896, pitch});
    const int plays = std::getenv("VQ_LONG_AUDIO_TESTS") != nullptr ? 200 : 2;
    int lateBars = 0;
    for (int play = 0; play < plays; ++play)
    {
        SCOPED_TRACE("play " + std::to_string(play));
        JackCapture capture(int64_t{kRate} * (kBars + 3));
        ASSERT_TRUE(capture.Open());
        ASSERT_TRUE(capture.ConnectFrom(kPlayerName));
        ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > kRate / 10; }, std::chrono::seconds(5)));

        auto song = hub_test::MakeSong(kBars, 0, 240.0f);
        hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 0, notes);
        song->RenderPhrases();
        Song* played = song.get();
        const int32_t hiccupsBefore = rig.engine->UnderrunCount() + rig.engine->DroppedBlocks();
        const int64_t missedBefore = OutputMissedFrames(rig);
        const int64_t startedAt = capture.Frames();
        auto* songRenderer = new RTSongRenderer(song.release(), true, false);
        rig.hub.AddRenderer(songRenderer, played);
        songRenderer->Prepare(0, 0, -1, false);
        ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > startedAt + kBars * kBarFrames + kRate; },
                              std::chrono::seconds(20)));
        rig.hub.RemoveAllRenderers();
        capture.Close();
        const int32_t hiccups = rig.engine->UnderrunCount() + rig.engine->DroppedBlocks() - hiccupsBefore;
        const int64_t missed = OutputMissedFrames(rig) - missedBefore;

        const std::vector<float> mono = MonoOf(capture);
        const std::vector<int64_t> onsets =
            OnsetsOf(mono, static_cast<size_t>(startedAt), mono.size(), Silence::kIsADropout);
        ASSERT_EQ(onsets.size(), static_cast<size_t>(kBars)) << "chords heard: " << onsets.size();
        // The recording's frames as the server's: a capture that the server went on without (it came late)
        // left those periods out.
        const auto serverFramesBetween = [&](int64_t from, int64_t to) {
            return static_cast<int64_t>(
                static_cast<int32_t>(capture.FrameTimeAt(to) - capture.FrameTimeAt(from)));
        };
        EXPECT_LT(serverFramesBetween(startedAt, onsets[0]), 8 * kBlock) << "the song started late";
        const std::string heard = HeardText(onsets, startedAt, capture);
        for (int bar = 1; bar < kBars; ++bar)
        {
            const int64_t off =
                serverFramesBetween(onsets[0], onsets[static_cast<size_t>(bar)]) - bar * kBarFrames;
            // The onset measure's own hop either way; a hiccup's blocks late, and the periods the output
            // missed, never early.
            const int64_t allowed = 2 * static_cast<int64_t>(capture_analysis::kOnsetHop);
            if (std::llabs(off) > allowed) ++lateBars;
            EXPECT_GE(off, -allowed) << "bar " << bar << " came early; " << heard;
            EXPECT_LE(off, allowed + int64_t{hiccups} * kBlock + missed)
                << "bar " << bar << " after " << hiccups << " hiccups and " << missed
                << " frames the output missed; " << heard;
        }
        // Each bar's chord is the one heard there: its root sounds stronger than a semitone either side.
        for (int bar = 0; bar < kBars; ++bar)
        {
            const auto at = static_cast<size_t>(onsets[static_cast<size_t>(bar)] + 1024);
            const int root = chords[bar][0];
            const double own = PitchStrength(mono, at, 8192, root);
            for (const int step : {-1, 1})
                EXPECT_GT(own, PitchStrength(mono, at, 8192, root + step)) << "bar " << bar;
        }
    }
    if (lateBars > 0) std::printf("%d bars of %d plays came late after hiccups\n", lateBars, plays);
}

// A render thread held up while a note sounds (the system gave its core to others for tens of
// milliseconds): the device plays silence for the periods it missed, and the note goes on after them. That
// is one note, heard once, cut by a gap, not a second note: the thread is held at a chosen block, a MIDI
// track's note in the middle of a piano note's sound, by the MIDI sink the render thread calls there.
TEST(JackPlayback, ANoteCutByAHeldUpRenderThreadIsHeardOnce)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    JackRig rig;
    ASSERT_GT(rig.font, 0) << rig.roster.LastError();
    rig.roster.SetChannelProgram(rig.font, 0, 0, 0);
    std::atomic<int> heldUp{0};
    rig.engine->SetMIDISink(
        [&](const MIDIOutputEvent* events, int32_t count, int64_t, int32_t)
        {
            const bool noteOn = std::any_of(events, events + count,
                                            [](const MIDIOutputEvent& e)
                                            { return (e.status & 0xF0) == 0x90 && e.data2 > 0; });
            // Seven periods: the ring's lead is long gone before the thread comes back.
            if (noteOn && heldUp.fetch_add(1) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
        });
    ASSERT_EQ(rig.renderer->AttachASIO(nullptr), 1);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    JackCapture capture(int64_t{kRate} * 8);
    ASSERT_TRUE(capture.Open());
    ASSERT_TRUE(capture.ConnectFrom(kPlayerName));
    ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > kRate / 10; }, std::chrono::seconds(5)));

    // Four beats at 240 as in the case above; the MIDI track's one note lies 48 ticks (2250 frames) into
    // the second, so that the sound comes back while that note is still held, long enough after its attack
    // not to pass for it.
    constexpr int kBeats = 4;
    constexpr int64_t kBeatFrames = kRate / 4;
    std::vector<hub_test::NoteSpec> notes;
    for (int beat = 0; beat < kBeats; ++beat)
        notes.push_back({beat * 256, 96, 55 + beat * 7 % 24});
    auto song = hub_test::MakeSong(1, 0, 240.0f);
    hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 0, notes);
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 1, {{256 + 48, 16, 60}});
    song->RenderPhrases();
    Song* played = song.get();
    const int32_t underrunsBefore = rig.engine->UnderrunCount();
    const int64_t missedBefore = OutputMissedFrames(rig);
    const int64_t startedAt = capture.Frames();
    auto* songRenderer = new RTSongRenderer(song.release(), true, false);
    rig.hub.AddRenderer(songRenderer, played);
    songRenderer->Prepare(0, 0, -1, false);
    ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > startedAt + kBeats * kBeatFrames + kRate; },
                          std::chrono::seconds(20)));
    rig.hub.RemoveAllRenderers();
    capture.Close();
    ASSERT_GT(heldUp.load(), 0) << "the render thread never reached the MIDI track's note";
    // The hold did cut the sound: the device found the ring empty.
    EXPECT_GT(rig.engine->UnderrunCount() - underrunsBefore, 2);

    const std::vector<float> mono = MonoOf(capture);
    const std::vector<int64_t> onsets =
        OnsetsOf(mono, static_cast<size_t>(startedAt), mono.size(), Silence::kIsADropout);
    ASSERT_EQ(onsets.size(), notes.size()) << "notes heard: " << onsets.size();
    // With what the output logged of the stretches in which the song stood still (µs, q: silence from a
    // short ring) or moved ahead (a).
    std::string heard = HeardText(onsets, startedAt, capture) + "; the output's gaps:";
    std::vector<output_gap> gaps;
    rig.renderer->Values().gaps.CopyEndingAfter(-1, gaps);
    for (const output_gap& gap : gaps)
        heard += " " + std::to_string(gap.toMicros - gap.fromMicros) + "+" +
                 std::to_string(gap.quietToMicros - gap.quietFromMicros) + "q+" +
                 std::to_string(gap.aheadMicros) + "a";
    heard += "; " + std::to_string(rig.engine->UnderrunCount() - underrunsBefore) + " underruns";
    // The song kept time with the device across the gap: every note on its beat, to a few blocks (the
    // recording's frames read as the server's, past periods the capture missed), later by the periods the
    // server left the output out of.
    const int64_t missed = OutputMissedFrames(rig) - missedBefore;
    for (size_t n = 1; n < notes.size(); ++n)
    {
        const auto between =
            static_cast<int32_t>(capture.FrameTimeAt(onsets[n]) - capture.FrameTimeAt(onsets[0]));
        const int64_t off = between - static_cast<int64_t>(n) * kBeatFrames;
        EXPECT_GE(off, -5 * kBlock) << "note " << n << "; " << heard;
        EXPECT_LE(off, 5 * kBlock + missed)
            << "note " << n << " after " << missed << " frames the output missed; " << heard;
    }
}

// Thirty seconds of the composition's path without an xrun. Opt-in (VQ_LONG_AUDIO_TESTS=1): it runs in real
// time.
TEST(JackPlayback, ThirtySecondsAt256FramesWithoutXruns)
{
    if (std::getenv("VQ_LONG_AUDIO_TESTS") == nullptr)
        GTEST_SKIP() << "set VQ_LONG_AUDIO_TESTS=1 for the 30-second run";
    jack_test::JackServer server;
    // As a user's server runs: its cycle in the FIFO class where the system allows it.
    if (!server.Start(jack_test::JackServer::kPeriod, true)) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    JackRig rig;
    ASSERT_GT(rig.font, 0);
    JackCapture capture(int64_t{kRate} * 45);
    ASSERT_TRUE(capture.Open());
    // What the machine costs the server by itself, for the reader of a failure.
    const int32_t idleXruns = capture.Xruns();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::printf("xruns in 10 s of the server alone: %d\n", capture.Xruns() - idleXruns);
    // The device's first callbacks belong to the run: a ring still empty when they come is a gap as well.
    const int32_t xrunsBefore = capture.Xruns();
    const int32_t underrunsBefore = rig.engine->UnderrunCount();
    ASSERT_EQ(rig.renderer->AttachASIO(nullptr), 1);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    ASSERT_TRUE(capture.ConnectFrom(kPlayerName));
    const int64_t connectedAt = capture.Frames();
    ASSERT_TRUE(
        WaitUntil([&] { return capture.Frames() > connectedAt + kRate / 4; }, std::chrono::seconds(5)));

    auto song = hub_test::MakeSong(16);
    for (int channel = 0; channel < 4; ++channel)
        hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, channel,
                               hub_test::Clicks(*song, 60 + 4 * channel, 200));
    Song* played = song.get();
    const int64_t startedAt = capture.Frames();
    auto* songRenderer = new RTSongRenderer(song.release(), true, false);
    rig.hub.AddRenderer(songRenderer, played);
    songRenderer->Prepare(0, 0, -1, false);
    ASSERT_TRUE(WaitUntil([&] { return capture.Frames() > startedAt + int64_t{kRate} * 30; },
                          std::chrono::seconds(40)));
    EXPECT_EQ(capture.Xruns() - xrunsBefore, 0);
    EXPECT_EQ(rig.engine->UnderrunCount() - underrunsBefore, 0);
    capture.Close();
}
} // namespace jack_playback_test
