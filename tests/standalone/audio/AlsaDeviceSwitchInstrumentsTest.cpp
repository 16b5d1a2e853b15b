// Switching to an ALSA device of another rate or block size while the main thread is busy: the hosted
// instrument is heard from the new device's first rendered block, through a card that takes frames as a
// sound card does. Before, an ALSA device started as it opened and played silence for the instrument until
// the main thread had set it up.
#include "FifoCard.h"

#include "framework/PApplication.h"
#include "platform/audio/AlsaPcmOutput.h"
#include "platform/os/OsThread.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/CSoundOut.h"
#include "standalone/audio/WASAPIOutput.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST3Plugin.h"
#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace alsa_device_switch_instruments_test
{

namespace
{
using fifo_card::FifoCard;
using namespace hosting_test;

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

TEST(AlsaDeviceSwitchInstruments, TheInstrumentSoundsFromTheNewDevicesFirstBlockWhileTheMainThreadIsBusy)
{
    // The card's configuration, with a default device over it: the blocking host API lists no device
    // without one, since sink-only PCMs (file, null) are not offered.
    FifoCard card(false);
    ASSERT_TRUE(card.Ready());
    ScratchFolder scratch;
    std::string config;
    {
        std::ifstream in(card.ConfigPath());
        config.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    WriteTextFile(scratch / "asoundrc", config + "pcm.!default { type plug slave.pcm \"vqfifo\" }\n");
    snd_config_update_free_global();
    ScopedEnv alsaConfig{"ALSA_CONFIG_PATH", scratch / "asoundrc"};
    snd_config_update_free_global();
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    app.Run();
    HostedInstruments* instruments = HostedInstruments::Get();
    const instrument_id synth = instruments->LoadInstance(SynthBundle().c_str(), 77, 0);
    ASSERT_NE(synth, 0u);
    VST3Plugin* plugin = instruments->GetPluginObject(synth);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(log, nullptr);

    RTSongRendererHandler hub{nullptr, fifo_card::kCardRate};
    hub.AttachHostedInstruments(instruments);
    {
        auto renderer = std::make_unique<AudioRenderer>();
        auto pcmDevices = std::make_shared<vq::alsa::AlsaPcmDevices>();
        AudioBackends backends;
        backends.blocking = std::make_unique<CSoundOut>(16, pcmDevices);
        backends.stream = std::make_unique<WASAPIOutput>(pcmDevices);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        auto devices =
            std::make_unique<AudioDeviceEngine>(*renderer, std::move(backends), std::move(options));
        const AudioDeviceEngine* engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        renderer->AttachASIO(nullptr);
        renderer->LinkToHub(&hub);
        ASSERT_EQ(renderer->SetDevice("ALSA Shared", "vqfifo", 48000, 10, 0, true, nullptr), 0);
        ASSERT_TRUE(WaitUntil([&] { return card.Frames() > 4800; }, std::chrono::seconds(5)));

        struct Case
        {
            const char* api;
            int32_t rate, milliseconds;
        };
        for (const Case c :
             {Case{"ALSA Shared", 44100, 20}, Case{"ALSA", 48000, 50}, Case{"ALSA", 44100, 30}})
        {
            SCOPED_TRACE(c.api);
            SCOPED_TRACE(c.rate);
            const int32_t setups = log->setups;
            const int32_t framesBefore = engine->BlockFrames();
            std::atomic<uint32_t> looperId{0};
            std::atomic<bool> switched{false};
            std::atomic<int32_t> result{-1};
            std::thread looper(
                [&]
                {
                    looperId.store(vq::os::OsThread::CurrentThreadId());
                    result.store(
                        renderer->SetDevice(c.api, "vqfifo", c.rate, c.milliseconds, 0, true, nullptr));
                    switched.store(true);
                });
            while (looperId.load() == 0)
                std::this_thread::yield();
            // The main thread stays busy while the switch waits for it; a note is then due at once.
            EXPECT_TRUE(WaitUntilAsleep(looperId.load(), [&] { return switched.load(); }));
            ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127));
            // From here the switch waits for the main thread: what the card takes from now on is the new
            // device's (the old one's last frames came before).
            const int64_t heldFrom = card.Frames();
            const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            while (std::chrono::steady_clock::now() < busyUntil)
            {
            }
            while (!switched.load())
            {
                RunPendingJobs(&app);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            looper.join();
            ASSERT_EQ(result.load(), 0);
            EXPECT_NE(engine->BlockFrames(), framesBefore) << "the switch changes the block size";
            EXPECT_EQ(log->setups, setups + 1);
            // A shared stream may fill a period at a time: blocks up to the set-up's size.
            EXPECT_GE(plugin->BlockSize(), engine->BlockFrames());
            EXPECT_DOUBLE_EQ(log->setupSampleRate, c.rate);

            // What the card took from the hold on: the new device's start, then the note.
            const auto heard = [&]
            {
                const std::vector<float> taken = card.Mono();
                return std::any_of(taken.begin() +
                                       std::min<int64_t>(heldFrom, static_cast<int64_t>(taken.size())),
                                   taken.end(), [](float sample) { return sample != 0.0f; });
            };
            ASSERT_TRUE(WaitUntil(heard, std::chrono::seconds(5))) << "the instrument was not heard";
            const std::vector<float> mono = card.Mono();
            size_t first = static_cast<size_t>(heldFrom);
            while (first < mono.size() && mono[first] == 0.0f)
                ++first;
            // The main thread was busy for 400 ms (19,200 frames of the card): a device that played meanwhile
            // played that as silence. Before the note come only the frames a device starts with (a stream's
            // first silence, the underruns of its first buffers, before the render thread has a block).
            const int64_t silent = static_cast<int64_t>(first) - heldFrom;
            EXPECT_LT(silent, 12000) << "frames of silence before the instrument: " << silent;

            instruments->AppendTimedEvent(synth, 0, 0xB0, 0, 123, 0);
            const int64_t releasedAt = card.Frames();
            ASSERT_TRUE(WaitUntil(
                [&]
                {
                    const std::vector<float> now = card.Mono();
                    return now.size() > static_cast<size_t>(releasedAt) + 4800 && now.back() == 0.0f;
                },
                std::chrono::seconds(5)));
        }
        renderer->SetDevice("None", "", 0, 0, 0, false, nullptr);
        RunPendingJobs(&app);
    }
    hub.AttachHostedInstruments(nullptr);
    while (instruments->GetReferenceCount(synth) > 0)
        instruments->ReleaseInstance(synth);
    app.Quit();
    snd_config_update_free_global();
}
} // namespace
} // namespace alsa_device_switch_instruments_test
