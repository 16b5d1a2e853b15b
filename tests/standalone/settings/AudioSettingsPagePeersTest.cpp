// The "Audio" page on real peers: ALSA's PCMs through a test configuration and a JACK server of the test's
// own on its dummy backend, whose period changes under the page.
#include "SettingsPageWindow.h"
#include "tests/standalone/audio/FakeAsioDriver.h"
#include "tests/standalone/audio/JackCapture.h"

#include "editor/EditorOptionValues.h"
#include "framework/PLooper.h"
#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "standalone/AudioDeviceCommands.h"
#include "standalone/audio/ASIODispatch.h"
#include "standalone/audio/AlsaBackends.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/CSoundOut.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/JackClientName.h"
#include "tests/support/JackServer.h"
#include "ui/toolkit/UIString.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

class AudioSettingsPageOnPeers : public SettingsPageWindow
{
protected:
    void Attach(AudioBackends backends, void* notifications)
    {
        AudioDeviceEngine::Options engineOptions;
        engineOptions.sleep = [](int32_t) {};
        auto devices =
            std::make_unique<AudioDeviceEngine>(*renderer, std::move(backends), std::move(engineOptions));
        engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        renderer->AttachASIO(notifications);
    }
    AudioSettingsPage* Open(const char* api, const char* device)
    {
        options.hostAPI.SetTo(api);
        options.audioDevice.SetTo(device);
        renderer->SetDevice(api, device, 0, options.bufferMilliseconds, 0, true, nullptr);
        auto* audio = new AudioSettingsPage(*renderer, options);
        Place(audio);
        commands =
            std::make_unique<AudioDeviceCommands>(*renderer, options, state, AudioDeviceCommands::Hooks{});
        commands->FillPage(0);
        return audio;
    }
    // What the page posted, run as the application runs it; the page then shows what the command left.
    void RunPosted(AudioSettingsPage* audio)
    {
        for (const PMessage& message : TakePosted())
            ASSERT_TRUE(commands->Handle(message));
        audio->Show(state);
    }
    void TearDown() override
    {
        delete page;
        page = nullptr;
        commands.reset();
        renderer.reset();
        SettingsPageWindow::TearDown();
    }

    std::unique_ptr<AudioRenderer> renderer = std::make_unique<AudioRenderer>();
    AudioDeviceEngine* engine = nullptr;
    EditorOptionValues options;
    AudioDevicePageState state;
    std::unique_ptr<AudioDeviceCommands> commands;
};

TEST_F(AudioSettingsPageOnPeers, AlsaBlockingWritesTakeTheChosenBufferSize)
{
    vq::os::ScopedAlertCapture alerts;
    AlsaTestConfig alsa;
    AudioBackends backends;
    AddAlsaBackends(backends);
    Attach(std::move(backends), nullptr);
    options.bufferMilliseconds = 30;
    AudioSettingsPage* audio = Open("ALSA", "default");
    EXPECT_EQ(Marked(audio->HostAPIMenu()), "ALSA");
    EXPECT_EQ(Marked(audio->DeviceMenu()), "default");
    EXPECT_EQ(Marked(audio->BufferMenu()), "30 msec");

    ASSERT_TRUE(Choose(audio->BufferMenu(), "100 msec"));
    RunPosted(audio);
    const int32_t frames = CSoundOut::FramesForLatency(48000, 100);
    EXPECT_EQ(engine->BlockFrames(), frames);
    EXPECT_EQ(Marked(audio->BufferMenu()), "100 msec");
    EXPECT_STREQ(audio->ActualSize()->GetText().String(), ActualSizeText(frames, 48000).String());
    EXPECT_TRUE(alerts.Alerts().empty());
}

// The server's period changes; the driver's notification, run as a command, reopens at the new period and
// the page shows it as the default.
TEST_F(AudioSettingsPageOnPeers, AJackPeriodChangeShowsAsTheNewDefault)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch(jack_test::OwnClientName("vqpage"));
        AudioBackends backends;
        backends.asio = ASIODispatch::AsFunction(dispatch);
        Attach(std::move(backends), looper);
        AudioSettingsPage* audio = Open("JACK", "JACK Server");
        EXPECT_FALSE(audio->ControlPanelButton()->IsHidden());
        EXPECT_TRUE(audio->ChannelMenu()->IsEnabled());
        ASSERT_FALSE(Labels(audio->ChannelMenu()).empty());
        EXPECT_NE(Labels(audio->ChannelMenu())[0].find('/'), std::string::npos);
        EXPECT_EQ(Marked(audio->BufferMenu()), "Default (5 msec, 256 smpl)");

        JackCapture capture(48000);
        ASSERT_TRUE(capture.Open());
        ASSERT_EQ(capture.SetServerPeriod(512), 0);
        ASSERT_TRUE(record.WaitFor(ASIODispatch::kBufferSizeChangeMessage, std::chrono::seconds(5)));
        ASSERT_TRUE(commands->Handle(PMessage(audio_command::kBufferSizeChange)));
        audio->Show(state);
        EXPECT_EQ(Marked(audio->BufferMenu()), "Default (10 msec, 512 smpl)");
        EXPECT_STREQ(audio->ActualSize()->GetText().String(), "512 samples, 10.67 msec");
        capture.Close();
        delete page;
        page = nullptr;
        commands.reset();
        renderer.reset();
    }
    looper->Quit();
}

// No sound card, but a JACK server runs: the ALSA device of the settings fails at start, and so does ALSA's
// own default tried after it (the start-up's alert says so). The page then offers JACK beside the APIs that
// failed, and choosing it plays through the server.
TEST_F(AudioSettingsPageOnPeers, WithoutASoundCardThePageOffersARunningJackServer)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    ScratchFolder folder;
    WriteTextFile(folder / "asoundrc", "pcm.!default { type hw card 99 }\n");
    ScopedEnv alsaConfig{"ALSA_CONFIG_PATH", folder / "asoundrc"};
    snd_config_update_free_global();
    vq::os::ScopedAlertCapture alerts;
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch(jack_test::OwnClientName("vqpage"));
        AudioBackends backends;
        AddAlsaBackends(backends);
        backends.asio = ASIODispatch::AsFunction(dispatch);
        Attach(std::move(backends), looper);
        // As the start-up opens the device: the stored one, then the API's default.
        EXPECT_NE(renderer->SetDevice("ALSA", "default", 0, 0, 0, true, nullptr), 0);
        EXPECT_NE(renderer->SetDevice("ALSA", "", 0, 0, 0, true, nullptr), 0);
        EXPECT_FALSE(alerts.Alerts().empty());
        renderer->GetCurrentDevice(&options.hostAPI, &options.audioDevice);
        auto* audio = new AudioSettingsPage(*renderer, options);
        Place(audio);
        commands =
            std::make_unique<AudioDeviceCommands>(*renderer, options, state, AudioDeviceCommands::Hooks{});
        int32_t api = 0;
        AudioSettingsPage::HostAPIItems(*renderer, options.hostAPI.String(), &api);
        commands->FillPage(api);
        audio->Show(state);
        const std::vector<std::string> apis = Labels(audio->HostAPIMenu());
        EXPECT_NE(std::find(apis.begin(), apis.end(), "JACK"), apis.end()) << "JACK is not offered";

        JackCapture capture(int64_t{48000} * 4);
        ASSERT_TRUE(capture.Open());
        // The device will play a tone from the block source; set before any device renders, as the render
        // thread reads it without a lock.
        engine->SetBlockSource(
            [](int64_t, int32_t frames, float* interleaved)
            {
                for (int32_t i = 0; i < 2 * frames; ++i)
                    interleaved[i] = 0.25f;
            });
        ASSERT_TRUE(Choose(audio->HostAPIMenu(), "JACK"));
        RunPosted(audio);
        EXPECT_EQ(engine->DeviceCode(), device_code::kJack);
        EXPECT_TRUE(engine->IsRunning());
        EXPECT_EQ(Marked(audio->HostAPIMenu()), "JACK");
        EXPECT_EQ(Marked(audio->DeviceMenu()), "JACK Server");
        EXPECT_EQ(options.hostAPI.View(), "JACK");
        ASSERT_TRUE(capture.ConnectFrom(jack_test::OwnClientName("vqpage")));
        const int64_t connectedAt = capture.Frames();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (capture.Frames() < connectedAt + 48000 / 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        capture.Close();
        ASSERT_GT(capture.Frames(), connectedAt + 48000 / 8);
        // The tone plays on through the server: over most of what was captured since the connection and up
        // to its end. A single frame would not do: a period that the server went through without the
        // program's client or the capture's (a loaded machine, the thread checker's slowed threads) is
        // silence there.
        const std::vector<float>& left = capture.Left();
        const int64_t end = capture.Frames();
        const auto toneIn = [&](int64_t from)
        { return std::count(left.begin() + from, left.begin() + end, 0.25f); };
        EXPECT_GE(toneIn(connectedAt), (end - connectedAt) / 2)
            << "the server's xruns: " << capture.Xruns()
            << ", the capture's late periods: " << capture.FrameJumps().size();
        EXPECT_GT(toneIn(end - 48000 / 10), 0) << "the tone stopped before the capture's end";
        delete page;
        page = nullptr;
        commands.reset();
        renderer.reset();
    }
    looper->Quit();
    snd_config_update_free_global();
}

} // namespace
