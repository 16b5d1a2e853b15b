#include "FakePcmDevices.h"
#include "FillRecorder.h"

#include "platform/audio/AlsaPcmOutput.h"
#include "platform/os/OsThread.h"
#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/AlsaBackends.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/CSoundOut.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

TEST(CSoundOut, FramesPerBufferFollowTheLatency)
{
    struct Case
    {
        int32_t rate, milliseconds, frames;
    };
    const Case cases[] = {
        {48000, 0, 2560},   // below 5 ms: 50 ms, 2400 frames rounded up
        {48000, 3, 2560},   //
        {48000, 5, 256},    // 240 rounded up
        {44100, 20, 1024},  // 882 rounded up
        {48000, 10, 512},   // 480
        {48000, 150, 7424}, // 7200: beyond what a fixed 6000-frame slot held
        {48000, 200, 9728}, // 9600
        {96000, 50, 4864},  // 4800
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSoundOut::FramesForLatency(c.rate, c.milliseconds), c.frames)
            << c.rate << " Hz, " << c.milliseconds << " ms";
}

// The file PCM records every byte written to it: what the device got must be exactly the fills, in order,
// however large the buffer (every piece the callback fills at most 8192 frames).
TEST(CSoundOut, RecordsExactlyTheFillsOnAFilePcm)
{
    const int32_t latencies[] = {10, 150, 200};
    for (const int32_t milliseconds : latencies)
    {
        SCOPED_TRACE(milliseconds);
        AlsaTestConfig alsa;
        gFills.Clear();
        {
            CSoundOut out(16, std::make_shared<vq::alsa::AlsaPcmDevices>());
            ASSERT_EQ(out.OpenDevice("vqrecord", 48000, milliseconds, &CountingFill, 3), 0);
            EXPECT_STREQ(out.GetOpenDeviceName(), "vqrecord");
            EXPECT_EQ(out.GetOpenedRate(), 48000);
            EXPECT_EQ(out.GetFramesPerBuffer(), CSoundOut::FramesForLatency(48000, milliseconds));
            ASSERT_TRUE(WaitUntil([] { return gFills.calls.load() > 12; }));
            out.Close();
            EXPECT_FALSE(out.IsOpen());
        }
        const std::vector<int16_t> recorded = alsa.Recorded();
        std::lock_guard guard(gFills.lock);
        ASSERT_FALSE(recorded.empty());
        EXPECT_EQ(recorded.size(), gFills.samples.size());
        EXPECT_TRUE(recorded == gFills.samples) << "the device did not get the fills as they were made";
        for (const int32_t size : gFills.sizes)
            EXPECT_LE(size, CSoundOut::kMaxFillFrames);
    }
}

TEST(CSoundOut, OpeningChoosesRateDeviceAndFailsCleanly)
{
    auto record = std::make_shared<FakePcmRecord>();
    record->rates = {44100, 22050};
    record->waitMicroseconds = 1000;
    CSoundOut out(16, std::make_shared<FakePcmDevices>(record));
    gFills.Clear();

    // Rate 0 probes: the first standard rate the device takes.
    ASSERT_EQ(out.OpenDevice("hw:CARD=Test,DEV=0", 0, 20, &CountingFill, 3), 0);
    EXPECT_EQ(out.GetOpenedRate(), 44100);
    EXPECT_EQ(out.GetFramesPerBuffer(), 1024);
    {
        std::lock_guard guard(record->lock);
        ASSERT_FALSE(record->requests.empty());
        EXPECT_EQ(record->requests.back().rate, 44100);
        EXPECT_EQ(record->requests.back().bufferFrames, 3 * 1024);
    }
    // No name: the first device listed.
    ASSERT_EQ(out.OpenDevice(nullptr, 48000, 10, &CountingFill, 2), 0);
    EXPECT_STREQ(out.GetOpenDeviceName(), "default");

    // A name that opens nothing: -1, and the object is closed.
    EXPECT_EQ(out.OpenDevice("front:CARD=Gone", 48000, 10, &CountingFill, 3), -1);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_STREQ(out.GetOpenDeviceName(), "");

    // A device that fails as it is set up.
    record->configureError = -EINVAL;
    EXPECT_EQ(out.OpenDevice("default", 48000, 10, &CountingFill, 3), -1);
    EXPECT_FALSE(out.IsOpen());
    record->configureError = 0;

    // A device lost during its first write fails the open; no re-open runs for it.
    record->firstWriteError = -ENODEV;
    EXPECT_EQ(out.OpenDevice("default", 48000, 10, &CountingFill, 3), -1);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(CSoundOut::DeviceError());
    record->firstWriteError = 0;

    // An underrun at the first write is recovered and the open goes on.
    record->firstWriteError = -EPIPE;
    EXPECT_EQ(out.OpenDevice("default", 48000, 10, &CountingFill, 3), 0);
    EXPECT_TRUE(out.IsOpen());
}

TEST(CSoundOut, NamesTheListedPlaybackDevices)
{
    auto record = std::make_shared<FakePcmRecord>();
    CSoundOut out(16, std::make_shared<FakePcmDevices>(record));
    EXPECT_TRUE(out.HasOutputDevice());
    ASSERT_EQ(out.GetDeviceCount(), 2); // the capture-only device is not offered
    EXPECT_STREQ(out.GetDeviceName(0), "default");
    EXPECT_STREQ(out.GetDeviceName(1), "hw:CARD=Test,DEV=0");
    EXPECT_STREQ(out.GetDeviceName(-1), "default - Output");
    EXPECT_STREQ(out.GetDeviceName(2), "(Device Error)");
    EXPECT_STREQ(out.GetDeviceName(-2), "(Device Error)");

    record->listed.clear();
    EXPECT_FALSE(out.HasOutputDevice());
    EXPECT_EQ(out.OpenDevice(nullptr, 48000, 10, &CountingFill, 3), -1);
}

TEST(CSoundOut, ResetKeepsTheDeviceOpen)
{
    auto record = std::make_shared<FakePcmRecord>();
    record->waitMicroseconds = 500;
    CSoundOut out(16, std::make_shared<FakePcmDevices>(record));
    gFills.Clear();

    ASSERT_EQ(out.OpenDevice("default", 48000, 10, &CountingFill, 3), 0);
    out.Reset(); // drops what is queued
    EXPECT_FALSE(out.IsPaused());
    EXPECT_TRUE(out.IsOpen());
    out.Close();
    EXPECT_FALSE(out.IsOpen());
    out.Reset(); // closed: nothing
}

// A device that goes away while it plays: writing stops, the device-error state is set while it is opened
// again on another thread, and output goes on through the new device. When it cannot be opened again the user
// is told, output stays stopped, and nothing waits for the lost device.
TEST(CSoundOut, ReopensALostDevice)
{
    auto record = std::make_shared<FakePcmRecord>();
    record->writesBeforeLoss = 10;
    record->waitMicroseconds = 500;
    CSoundOut out(16, std::make_shared<FakePcmDevices>(record));
    gFills.Clear();
    ASSERT_EQ(out.OpenDevice("default", 48000, 10, &CountingFill, 3), 0);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::lock_guard guard(record->lock);
            return record->opens == 2 && record->writes > 20 && !record->lost;
        }))
        << "the device was not opened again after its loss";
    EXPECT_TRUE(out.IsOpen());
    EXPECT_TRUE(WaitUntil([] { return !CSoundOut::DeviceError(); }));
    out.Close();

    vq::os::ScopedAlertCapture alerts;
    {
        std::lock_guard guard(record->lock);
        record->writesBeforeLoss = record->writes + 5;
        record->opensBeforeFailure = record->opens + 1; // this open, and no other
    }
    ASSERT_EQ(out.OpenDevice("default", 48000, 10, &CountingFill, 3), 0);
    ASSERT_TRUE(WaitUntil([&] { return !alerts.Alerts().empty(); })) << "the failed re-open was not shown";
    const auto shown = alerts.Alerts();
    EXPECT_EQ(shown.front().caption, "ALSA Error");
    EXPECT_EQ(shown.front().text, "Failed to initialize audio device 'default'");
    EXPECT_TRUE(WaitUntil([] { return !CSoundOut::DeviceError(); }));
    const auto start = std::chrono::steady_clock::now();
    out.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(out.IsOpen());
}

// Closing while a lost device is being opened again: the close waits for the re-open, then closes what it
// opened, so that no output thread plays on after Close has returned.
TEST(CSoundOut, CloseWaitsForTheReopenJob)
{
    auto record = std::make_shared<FakePcmRecord>();
    record->waitMicroseconds = 500;
    CSoundOut out(16, std::make_shared<FakePcmDevices>(record));
    gFills.Clear();
    ASSERT_EQ(out.OpenDevice("default", 48000, 10, &CountingFill, 3), 0);

    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> reopening{false};
    {
        std::lock_guard guard(record->lock);
        record->openHook = [&]
        {
            reopening = true;
            std::lock_guard pass(gate);
        };
        record->writesBeforeLoss = record->writes + 2;
    }
    ASSERT_TRUE(WaitUntil([&] { return reopening.load(); }));

    std::atomic<uint32_t> closerId{0};
    std::atomic<bool> closed{false};
    std::thread closer(
        [&]
        {
            closerId = vq::os::OsThread::CurrentThreadId();
            out.Close();
            closed = true;
        });
    ASSERT_TRUE(WaitUntil([&] { return closerId.load() != 0; }));
    EXPECT_TRUE(WaitUntilAsleep(closerId, [&] { return closed.load(); })) << "Close did not wait";
    held.unlock(); // the re-open goes on and opens the device
    closer.join();

    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(CSoundOut::DeviceError());
    int32_t writes = 0;
    {
        std::lock_guard guard(record->lock);
        EXPECT_EQ(record->opens, 2);
        record->openHook = nullptr;
        writes = record->writes;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard guard(record->lock);
    EXPECT_EQ(record->writes, writes) << "an output thread still plays after Close";
}

// The "ALSA" host API of the device side, end to end: the device chosen by name, the engine's fill callback
// writing the ring's audio into the recording PCM.
TEST(CSoundOut, PlaysTheEngineThroughSetDevice)
{
    AlsaTestConfig alsa;
    {
        AudioRenderer renderer;
        AudioBackends backends;
        AddAlsaBackends(backends);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        auto devices = std::make_unique<AudioDeviceEngine>(renderer, std::move(backends), std::move(options));
        AudioDeviceEngine* engine = devices.get();
        renderer.AttachDevices(std::move(devices));
        renderer.AttachASIO(nullptr);
        std::atomic<int> blocks{0};
        engine->SetBlockSource(
            [&blocks](int64_t, int32_t frames, float* stereo)
            {
                for (int32_t i = 0; i < frames; ++i)
                {
                    stereo[2 * i] = 0.5f;
                    stereo[2 * i + 1] = -0.25f;
                }
                blocks.fetch_add(1);
            });

        // The test PCMs are not offered, but a name typed in still opens.
        const int32_t alsaIndex = renderer.GetHostAPICount() == 4 ? 1 : 0;
        ASSERT_GT(renderer.GetDeviceCount(alsaIndex), 0);
        for (int32_t i = 0; i < renderer.GetDeviceCount(alsaIndex); ++i)
        {
            EXPECT_STRNE(renderer.GetDeviceName(alsaIndex, i), "vqrecord");
            EXPECT_STRNE(renderer.GetDeviceName(alsaIndex, i), "null");
        }
        PString opened;
        ASSERT_EQ(renderer.SetDevice("ALSA", "vqrecord", 48000, 10, 0, true, &opened), 0);
        EXPECT_STREQ(opened.String(), "vqrecord");
        EXPECT_EQ(engine->BlockFrames(), 512);
        EXPECT_EQ(engine->SampleRate(), 48000);
        // The recording PCM takes frames as fast as they come, so on a busy machine a second can pass as
        // silence before the render thread first runs: once a second block is asked for, the first is in the
        // ring, and a few blocks on the device has played it. The file fails the test before 100 MB.
        constexpr int64_t kMostFrames = 25'000'000;
        WaitUntil([&] { return blocks.load() >= 2 || engine->OutputPosition() > kMostFrames; }, 20000);
        ASSERT_GE(blocks.load(), 2) << "nothing was rendered while the device played "
                                    << engine->OutputPosition() << " frames";
        const int64_t until = std::max<int64_t>(48000, engine->OutputPosition() + 8 * engine->BlockFrames());
        ASSERT_TRUE(WaitUntil([&] { return engine->OutputPosition() > until; }));
        renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);
    }
    const std::vector<int16_t> recorded = alsa.Recorded();
    ASSERT_GT(recorded.size(), 2u * 48000);
    size_t sounding = 0;
    for (size_t i = 0; i + 1 < recorded.size(); i += 2)
    {
        if (recorded[i] == 0 && recorded[i + 1] == 0) continue; // the ring ran dry: silence
        ++sounding;
        ASSERT_EQ(recorded[i], 16383) << "frame " << i / 2;
        ASSERT_EQ(recorded[i + 1], -8191) << "frame " << i / 2;
    }
    EXPECT_GT(sounding, 0u);
}
