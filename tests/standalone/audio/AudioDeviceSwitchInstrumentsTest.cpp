// Every way of opening a device, and the JACK server's own period change, sets the hosted instruments up at
// the device's rate and block size before they play again.
#include "AudioDeviceRig.h"

#include "framework/PApplication.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST3Plugin.h"

#include "platform/os/OsThread.h"
#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace audio_device_switch_instruments_test
{

namespace
{
using namespace hosting_test;

class AudioDeviceSwitchInstruments : public ::testing::Test
{
protected:
    AudioDeviceSwitchInstruments() { app.Run(); }
    ~AudioDeviceSwitchInstruments() override
    {
        if (synth != 0)
            while (instruments->GetReferenceCount(synth) > 0)
                instruments->ReleaseInstance(synth);
        app.Quit();
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    HostedInstruments* instruments = HostedInstruments::Get();
    instrument_id synth = 0;
};

TEST_F(AudioDeviceSwitchInstruments, EachOpenSetsTheInstrumentsUpAtTheDevicesRateAndBlockSize)
{
    synth = instruments->LoadInstance(SynthBundle().c_str(), 77, 0);
    ASSERT_NE(synth, 0u);
    VST3Plugin* plugin = instruments->GetPluginObject(synth);
    ASSERT_NE(plugin, nullptr);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(log, nullptr);
    DeviceRig rig;

    struct Case
    {
        const char* api;
        const char* device;
        int32_t rate, frames;
    };
    const Case cases[] = {
        {"ALSA Shared", "default", 44100, 256}, {"ALSA Exclusive", "hw:CARD=Test", 48000, 512},
        {"ALSA", "default", 44100, 1200},       {"JACK", "system", 48000, 256},
        {"ALSA Shared", "default", 44100, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.api);
        rig.stream->rate = c.rate;
        rig.stream->bufferFrames = c.frames;
        rig.blocking->openedRate = c.rate;
        rig.blocking->framesPerBuffer = c.frames;
        rig.jack.rate = static_cast<float>(c.rate);
        rig.jack.bufferSize = c.frames;
        ASSERT_EQ(rig.renderer.SetDevice(c.api, c.device, c.rate, 0, 0, true, nullptr), 0);
        EXPECT_EQ(rig.engine->SampleRate(), c.rate);
        EXPECT_EQ(rig.engine->BlockFrames(), c.frames);
        EXPECT_EQ(plugin->SampleRate(), static_cast<float>(c.rate));
        EXPECT_EQ(plugin->BlockSize(), c.frames);
        EXPECT_DOUBLE_EQ(log->setupSampleRate, c.rate);
        EXPECT_TRUE(plugin->IsRunning());
    }

    // The server's period changes under a running JACK device: the reopen the notification brings sets the
    // instrument up for it as well.
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 0, 0, 0, true, nullptr), 0);
    rig.jack.bufferSize = 1024;
    const int32_t setups = log->setups;
    rig.engine->ReopenASIO(0, 0);
    EXPECT_EQ(rig.engine->BlockFrames(), 1024);
    EXPECT_EQ(plugin->BlockSize(), 1024);
    EXPECT_EQ(log->setups, setups + 1);
    EXPECT_TRUE(plugin->IsRunning());

    // Closing the device leaves the instruments resting.
    rig.renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);
    EXPECT_FALSE(plugin->IsRunning());
}
// One block from the instrument at frames, a note started at its first frame: its first sample.
float FirstSampleOfANote(HostedInstruments* instruments, instrument_id synth, int32_t rate, int32_t frames)
{
    RTSongRendererHandler hub(nullptr, rate);
    hub.AttachHostedInstruments(instruments);
    std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
    instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127);
    int32_t count = 0;
    hub.RenderMIDI(false, 0, 0, frames, &count, nullptr, 0);
    hub.RenderAudio(false, frames, left.data(), right.data());
    const float first = left[0];
    instruments->AppendTimedEvent(synth, 0, 0xB0, 0, 123, 0);
    hub.RenderMIDI(false, 0, 0, frames, &count, nullptr, 0);
    hub.RenderAudio(false, frames, left.data(), right.data());
    hub.AttachHostedInstruments(nullptr);
    return first;
}

// The application's looper changes the device, not the main thread. A main thread busy across the switch
// (held in a loop here, as long work holds it) delays the device's start: every kind of device starts only
// once the main thread's pass has set the instrument up, on that thread, however long past the quarter
// second the switch once waited at most. Each device opened held is started by the switch itself.
TEST_F(AudioDeviceSwitchInstruments, ABusyMainThreadDelaysTheDevicesStartInsteadOfLeavingTheInstrumentSilent)
{
    synth = instruments->LoadInstance(SynthBundle().c_str(), 77, 0);
    ASSERT_NE(synth, 0u);
    VST3Plugin* plugin = instruments->GetPluginObject(synth);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(log, nullptr);
    DeviceRig rig;
    ASSERT_EQ(rig.renderer.SetDevice("ALSA Shared", "default", 44100, 0, 0, true, nullptr), 0);
    const long mainThread = static_cast<long>(::gettid());

    struct Case
    {
        const char* name;
        int32_t rate, frames;
        std::function<void()> change;
        std::function<bool()> openedHeld;
    };
    const Case cases[] = {
        {"to JACK", 48000, 512,
         [&]
         {
             rig.jack.rate = 48000.0f;
             rig.jack.bufferSize = 512;
             rig.renderer.SetDevice("JACK", "system", 0, 0, 0, true, nullptr);
         },
         [] { return true; }},
        {"the server's new period", 48000, 1024,
         [&]
         {
             rig.jack.bufferSize = 1024;
             rig.engine->ReopenASIO(0, 0);
         },
         [] { return true; }},
        {"to ALSA Shared", 44100, 256,
         [&]
         {
             rig.stream->rate = 44100;
             rig.stream->bufferFrames = 256;
             rig.renderer.SetDevice("ALSA Shared", "default", 44100, 0, 0, true, nullptr);
         },
         [&] { return rig.stream->openedHeld; }},
        {"to ALSA", 48000, 1200,
         [&]
         {
             rig.blocking->openedRate = 48000;
             rig.blocking->framesPerBuffer = 1200;
             rig.renderer.SetDevice("ALSA", "default", 48000, 0, 0, true, nullptr);
         },
         [&] { return rig.blocking->openedHeld; }},
        {"to ALSA Exclusive", 96000, 480,
         [&]
         {
             rig.stream->rate = 96000;
             rig.stream->bufferFrames = 480;
             rig.renderer.SetDevice("ALSA Exclusive", "hw:CARD=Test", 96000, 0, 0, true, nullptr);
         },
         [&] { return rig.stream->openedHeld; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t setups = log->setups;
        std::atomic<int> starts{0};
        std::atomic<bool> setUpAtStart{false};
        const auto onStart = [&]
        {
            setUpAtStart.store(!instruments->IsResting() && plugin->BlockSize() == c.frames);
            starts.fetch_add(1);
        };
        rig.jack.onStart = onStart;
        rig.stream->onStart = onStart;
        rig.blocking->onStart = onStart;
        std::atomic<uint32_t> looperId{0};
        std::atomic<bool> switched{false};
        std::thread looper(
            [&]
            {
                looperId.store(vq::os::OsThread::CurrentThreadId());
                c.change();
                switched.store(true);
            });
        while (looperId.load() == 0)
            std::this_thread::yield();
        // The main thread stays busy: the switch must be found waiting for it, and still waiting well past
        // a quarter of a second, the device not started.
        EXPECT_TRUE(WaitUntilAsleep(looperId.load(), [&] { return switched.load() || starts.load() > 0; }))
            << "the switch went on without the main thread";
        const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < busyUntil && !switched.load() && starts.load() == 0)
        {
        }
        EXPECT_EQ(starts.load(), 0) << "the device started before the main thread set the instrument up";
        EXPECT_FALSE(switched.load());
        EXPECT_EQ(log->setups, setups);

        while (!switched.load())
        {
            RunPendingJobs(&app);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        looper.join();
        rig.jack.onStart = nullptr;
        rig.stream->onStart = nullptr;
        rig.blocking->onStart = nullptr;
        EXPECT_TRUE(c.openedHeld()) << "the device was opened started";
        EXPECT_EQ(starts.load(), 1);
        EXPECT_TRUE(setUpAtStart.load()) << "set up before the device's first block";
        EXPECT_FALSE(instruments->IsResting());
        EXPECT_EQ(log->setups, setups + 1);
        EXPECT_EQ(log->setupThread, mainThread);
        EXPECT_EQ(plugin->BlockSize(), c.frames);
        EXPECT_DOUBLE_EQ(log->setupSampleRate, c.rate);
        EXPECT_FLOAT_EQ(FirstSampleOfANote(instruments, synth, c.rate, c.frames), 0.5f)
            << "the first block at the new settings";
    }
}

// A main thread that sits in a wait of its own (here it waits for the looper) cannot set the instrument up:
// the switch goes on after a second rather than never, the instrument silent without being called, and the
// main thread's next pass sets it up for the block after it to sound. Once the main thread's queue has
// stopped (the program ends) a switch is not left waiting, and the instrument stays silent.
TEST_F(AudioDeviceSwitchInstruments, AMainThreadWaitingForTheSwitchItselfIsWaitedForOnlyASecond)
{
    synth = instruments->LoadInstance(SynthBundle().c_str(), 77, 0);
    ASSERT_NE(synth, 0u);
    VST3Plugin* plugin = instruments->GetPluginObject(synth);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(log, nullptr);
    DeviceRig rig;
    ASSERT_EQ(rig.renderer.SetDevice("ALSA Shared", "default", 44100, 0, 0, true, nullptr), 0);
    const long mainThread = static_cast<long>(::gettid());
    EXPECT_EQ(log->setupThread, mainThread) << "a switch on the main thread sets up at once";

    const int32_t setups = log->setups;
    const int32_t blocks = log->blocks;
    rig.jack.rate = 48000.0f;
    rig.jack.bufferSize = 512;
    const auto began = std::chrono::steady_clock::now();
    std::thread looper([&] { rig.renderer.SetDevice("JACK", "system", 0, 0, 0, true, nullptr); });
    looper.join();
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(rig.engine->BlockFrames(), 512);
    EXPECT_EQ(log->setups, setups) << "the switch set the plug-in up on its own thread";
    EXPECT_TRUE(instruments->IsResting());
    EXPECT_EQ(FirstSampleOfANote(instruments, synth, 48000, 512), 0.0f);
    EXPECT_EQ(log->blocks, blocks) << "called with a block it was not set up for";

    RunPendingJobs(&app);
    EXPECT_FALSE(instruments->IsResting());
    EXPECT_EQ(log->setups, setups + 1);
    EXPECT_EQ(log->setupThread, mainThread);
    EXPECT_EQ(plugin->BlockSize(), 512);
    EXPECT_FLOAT_EQ(FirstSampleOfANote(instruments, synth, 48000, 512), 0.5f)
        << "the first block after the main thread's pass";

    // The main thread's loop has ended.
    app.Jobs().SetEnabled(false);
    rig.jack.bufferSize = 1024;
    std::thread ending([&] { rig.renderer.SetDevice("JACK", "system", 0, 0, 0, true, nullptr); });
    ending.join();
    RunPendingJobs(&app);
    EXPECT_TRUE(instruments->IsResting());
    EXPECT_EQ(FirstSampleOfANote(instruments, synth, 48000, 1024), 0.0f);
    app.Jobs().SetEnabled(true);
    rig.renderer.SetDevice("ALSA Shared", "default", 44100, 0, 0, true, nullptr);
    EXPECT_FALSE(instruments->IsResting());
}

// A plug-in that hangs in its set-up holds the device's start for two seconds, not for ever: the device then
// starts, the user is told on stderr, and the instrument is silent until its set-up ends, when it sounds.
TEST_F(AudioDeviceSwitchInstruments, APlugInThatHangsInItsSetUpHoldsTheStartForTwoSecondsAndIsToldOf)
{
    synth = instruments->LoadInstance(SynthBundle().c_str(), 77, 0);
    ASSERT_NE(synth, 0u);
    VST3Plugin* plugin = instruments->GetPluginObject(synth);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(log, nullptr);
    DeviceRig rig;
    ASSERT_EQ(rig.renderer.SetDevice("ALSA Shared", "default", 44100, 0, 0, true, nullptr), 0);

    rig.jack.rate = 48000.0f;
    rig.jack.bufferSize = 512;
    std::atomic<bool> restingAtStart{false};
    rig.jack.onStart = [&] { restingAtStart.store(instruments->IsResting()); };
    const int32_t setups = log->setups;
    log->setupHoldMillis = 3000;
    testing::internal::CaptureStderr();
    std::atomic<bool> switched{false};
    std::atomic<int64_t> switchMillis{0};
    std::thread looper(
        [&]
        {
            const auto began = std::chrono::steady_clock::now();
            rig.renderer.SetDevice("JACK", "system", 0, 0, 0, true, nullptr);
            switchMillis.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - began)
                                   .count());
            switched.store(true);
        });
    // The main thread gets to the set-up and stays in it for three seconds.
    while (log->setups == setups)
    {
        RunPendingJobs(&app);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    looper.join();
    log->setupHoldMillis = 0;
    const std::string told = testing::internal::GetCapturedStderr();
    rig.jack.onStart = nullptr;
    EXPECT_GE(switchMillis.load(), 1900);
    EXPECT_LT(switchMillis.load(), 2900) << "the switch waited for the whole set-up";
    EXPECT_TRUE(restingAtStart.load()) << "the device started with the set-up still running";
    EXPECT_NE(told.find("has not finished setting up for the new audio device"), std::string::npos) << told;

    RunPendingJobs(&app);
    EXPECT_FALSE(instruments->IsResting());
    EXPECT_EQ(plugin->BlockSize(), 512);
    EXPECT_FLOAT_EQ(FirstSampleOfANote(instruments, synth, 48000, 512), 0.5f)
        << "sounds once its set-up ended";
}

// A main thread at rest sets the instrument up while the looper's switch waits for it: the device's first
// block at the new settings already sounds, with no pass of the main thread after the switch.
TEST_F(AudioDeviceSwitchInstruments, ASwitchOffTheMainThreadFindsTheInstrumentSetUpWhenTheMainThreadAnswers)
{
    synth = instruments->LoadInstance(SynthBundle().c_str(), 77, 0);
    ASSERT_NE(synth, 0u);
    VST3Plugin* plugin = instruments->GetPluginObject(synth);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(log, nullptr);
    DeviceRig rig;
    ASSERT_EQ(rig.renderer.SetDevice("ALSA Shared", "default", 44100, 0, 0, true, nullptr), 0);
    const long mainThread = static_cast<long>(::gettid());

    struct Case
    {
        const char* name;
        int32_t rate, frames;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"to JACK", 48000, 512,
         [&]
         {
             rig.jack.rate = 48000.0f;
             rig.jack.bufferSize = 512;
             rig.renderer.SetDevice("JACK", "system", 0, 0, 0, true, nullptr);
         }},
        {"the server's new period", 48000, 1024,
         [&]
         {
             rig.jack.bufferSize = 1024;
             rig.engine->ReopenASIO(0, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t setups = log->setups;
        std::atomic<bool> setUpAtStart{false};
        rig.jack.onStart = [&]
        { setUpAtStart.store(!instruments->IsResting() && plugin->BlockSize() == c.frames); };
        std::atomic<bool> switched{false};
        std::thread looper(
            [&]
            {
                c.change();
                switched.store(true);
            });
        while (!switched.load())
        {
            RunPendingJobs(&app);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        looper.join();
        rig.jack.onStart = nullptr;
        EXPECT_TRUE(setUpAtStart.load()) << "set up before the driver's first block";
        EXPECT_FALSE(instruments->IsResting());
        EXPECT_EQ(log->setups, setups + 1);
        EXPECT_EQ(log->setupThread, mainThread);
        EXPECT_EQ(plugin->BlockSize(), c.frames);
        EXPECT_DOUBLE_EQ(log->setupSampleRate, c.rate);

        RTSongRendererHandler hub(nullptr, c.rate);
        hub.AttachHostedInstruments(instruments);
        std::vector<float> left(static_cast<size_t>(c.frames)), right(left.size());
        instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127);
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, c.frames, &count, nullptr, 0);
        hub.RenderAudio(false, c.frames, left.data(), right.data());
        EXPECT_FLOAT_EQ(left[0], 0.5f) << "the first block at the new settings";
        instruments->AppendTimedEvent(synth, 0, 0xB0, 0, 123, 0);
        hub.RenderMIDI(false, 0, 0, c.frames, &count, nullptr, 0);
        hub.RenderAudio(false, c.frames, left.data(), right.data());
        hub.AttachHostedInstruments(nullptr);
    }
}
} // namespace
} // namespace audio_device_switch_instruments_test
