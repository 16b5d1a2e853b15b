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
#include "tests/support/JackServer.h"
#include "ui/toolkit/UIString.h"

#include <chrono>
#include <memory>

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
    if (!server.Start()) GTEST_SKIP() << server.Why();
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch("vqpage");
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

} // namespace
