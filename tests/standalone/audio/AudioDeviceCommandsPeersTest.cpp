// The audio device commands on real peers: ALSA's null and file PCMs through a test configuration, and a
// JACK server of the test's own on its dummy backend whose period changes under the program.
#include "FakeAsioDriver.h"
#include "JackCapture.h"

#include "editor/EditorOptionValues.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "standalone/AudioDeviceCommands.h"
#include "standalone/audio/ASIODispatch.h"
#include "standalone/audio/AlsaBackends.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/CSoundOut.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/JackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace audio_device_commands_peers_test
{

namespace
{
PMessage PeerHostAPI(const char* name, int32_t index)
{
    PMessage message(audio_command::kHostAPI);
    message.AddString("Name", name);
    message.AddInt32("ID", index);
    return message;
}

PMessage PeerMessage(uint32_t what, const char* field, const char* text, int32_t value)
{
    PMessage message(what);
    if (text != nullptr)
        message.AddString(field, text);
    else
        message.AddInt32(field, value);
    return message;
}

// The program's output with the given back-ends, the commands on it, and quick switches.
struct PeerRig
{
    std::unique_ptr<AudioRenderer> renderer = std::make_unique<AudioRenderer>();
    AudioDeviceEngine* engine = nullptr;
    EditorOptionValues options;
    AudioDevicePageState page;
    std::unique_ptr<AudioDeviceCommands> commands;

    explicit PeerRig(AudioBackends backends)
    {
        AudioDeviceEngine::Options engineOptions;
        engineOptions.sleep = [](int32_t) {};
        auto devices =
            std::make_unique<AudioDeviceEngine>(*renderer, std::move(backends), std::move(engineOptions));
        engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        commands =
            std::make_unique<AudioDeviceCommands>(*renderer, options, page, AudioDeviceCommands::Hooks{});
    }
    void Send(const PMessage& message) { ASSERT_TRUE(commands->Handle(message)); }
};

bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

// ALSA: the blocking writes on "default", a PCM typed in by name (the recorder, which the list never offers),
// a buffer length that reopens it, and the shared stream whose buffer is the server's.
TEST(AudioDeviceCommandsOnPeers, AlsaPcmsFollowTheCommands)
{
    vq::os::ScopedAlertCapture alerts;
    AlsaTestConfig alsa;
    AudioBackends backends;
    AddAlsaBackends(backends);
    PeerRig rig(std::move(backends));
    rig.renderer->AttachASIO(nullptr); // no JACK: ALSA is the first API listed

    rig.Send(PeerHostAPI("ALSA", 0));
    EXPECT_EQ(rig.engine->DeviceCode(), device_code::kAlsa);
    EXPECT_STREQ(rig.options.audioDevice.String(), "default");
    ASSERT_FALSE(rig.page.devices.empty());
    EXPECT_STREQ(rig.page.devices[0].label.String(), "default");
    for (const AudioMenuItem& item : rig.page.devices)
        EXPECT_STRNE(item.label.String(), "vqrecord");
    EXPECT_EQ(rig.options.bufferMilliseconds, 30);
    EXPECT_EQ(rig.engine->BlockFrames(), CSoundOut::FramesForLatency(48000, 30));

    rig.Send(PeerMessage(audio_command::kDevice, "Name", "vqrecord", 0));
    EXPECT_EQ(rig.engine->DeviceCode(), device_code::kAlsa);
    EXPECT_TRUE(WaitFor(
        [&] {
            return std::filesystem::exists(alsa.RecordPath()) &&
                   std::filesystem::file_size(alsa.RecordPath()) > 0;
        }));
    rig.Send(PeerMessage(audio_command::kBufferSize, "fpb", nullptr, 100));
    const int32_t frames = CSoundOut::FramesForLatency(48000, 100);
    EXPECT_EQ(rig.engine->BlockFrames(), frames);
    EXPECT_EQ(rig.page.actualSize.String(), std::string(ActualSizeText(frames, 48000).String()));

    EXPECT_TRUE(alerts.Alerts().empty());

    // The stream API comes up on the first PCM listed, "default", whose null slave gives a stream nothing to
    // wait on: the stream fails, and the renderer says so (the device counts as set); the recorder then
    // plays.
    rig.Send(PeerHostAPI("ALSA Shared", 1));
    EXPECT_EQ(rig.engine->DeviceCode(), device_code::kAlsaShared);
    EXPECT_STREQ(rig.options.audioDevice.String(), "default");
    EXPECT_FALSE(rig.page.bufferSizesEnabled);
    ASSERT_EQ(alerts.Alerts().size(), 1u);
    EXPECT_EQ(alerts.Alerts()[0].text, "ALSA device initialization failed.\n");
    rig.Send(PeerMessage(audio_command::kDevice, "Name", "vqrecord", 0));
    EXPECT_TRUE(rig.engine->IsRunning());
    EXPECT_FALSE(rig.page.bufferSizesEnabled);
    EXPECT_STREQ(rig.page.actualSize.String(), ActualSizeText(rig.engine->BlockFrames(), 48000).String());
    rig.renderer.reset();
}

// JACK: the server's driver and its channel pairs; the server's period changes, the driver posts its
// notification, and the command reopens at the new period and shows it as the default; a buffer size chosen
// on the page is asked of the server as its period.
TEST(AudioDeviceCommandsOnPeers, AJackPeriodChangeReopensAndShowsTheNewDefault)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch("vqcommands");
        AudioBackends backends;
        backends.asio = ASIODispatch::AsFunction(dispatch);
        PeerRig rig(std::move(backends));
        ASSERT_EQ(rig.renderer->AttachASIO(looper), 1);
        rig.options.hostAPI.SetTo("ALSA");

        rig.Send(PeerHostAPI("JACK", 0));
        EXPECT_EQ(rig.engine->DeviceCode(), device_code::kJack);
        EXPECT_STREQ(rig.options.audioDevice.String(), "JACK Server");
        EXPECT_TRUE(rig.page.controlPanelShown);
        ASSERT_FALSE(rig.page.channelPairs.empty());
        EXPECT_NE(std::string(rig.page.channelPairs[0].label.String()).find('/'), std::string::npos);
        EXPECT_EQ(rig.page.bufferSizes[0].label.String(), std::string("Default (5 msec, 256 smpl)"));

        JackCapture capture(48000);
        ASSERT_TRUE(capture.Open());
        ASSERT_EQ(capture.SetServerPeriod(512), 0);
        ASSERT_TRUE(record.WaitFor(ASIODispatch::kBufferSizeChangeMessage, std::chrono::seconds(5)));
        rig.Send(PMessage(audio_command::kBufferSizeChange));
        EXPECT_TRUE(rig.engine->IsRunning());
        EXPECT_EQ(rig.engine->BlockFrames(), 512);
        EXPECT_EQ(rig.page.bufferSizes[0].label.String(), std::string("Default (10 msec, 512 smpl)"));
        EXPECT_STREQ(rig.page.actualSize.String(), "512 samples, 10.67 msec");
        const int64_t at = dispatch->SamplePosition();
        EXPECT_TRUE(WaitFor([&] { return dispatch->SamplePosition() > at + 48000 / 4; }));

        // The page's buffer size is asked of the server: 20 msec is 960 frames, and the server's period
        // becomes the power of two nearest it, which the page shows as the size in force.
        rig.Send(PeerMessage(audio_command::kBufferSize, "fpb", nullptr, 20));
        EXPECT_EQ(rig.options.bufferMilliseconds, 20);
        EXPECT_EQ(capture.ServerPeriod(), 1024u);
        EXPECT_EQ(rig.engine->BlockFrames(), 1024);
        EXPECT_STREQ(rig.page.actualSize.String(), "1024 samples, 21.33 msec");
        const int64_t asked = dispatch->SamplePosition();
        EXPECT_TRUE(WaitFor([&] { return dispatch->SamplePosition() > asked + 48000 / 4; }));
        capture.Close();
        rig.renderer.reset();
    }
    looper->Quit();
}
// A server with four outputs: the second pair chosen after the first plays on the server's third and fourth
// outputs, and still does after another client asks the server for another period (the program reopens).
TEST(AudioDeviceCommandsOnPeers, TheChosenOutputPairStaysConnectedThroughAPeriodChange)
{
    jack_test::JackServer server;
    server.SetPlaybackPorts(4);
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch("vqpairs");
        AudioBackends backends;
        backends.asio = ASIODispatch::AsFunction(dispatch);
        PeerRig rig(std::move(backends));
        ASSERT_EQ(rig.renderer->AttachASIO(looper), 1);
        rig.options.hostAPI.SetTo("ALSA");
        rig.Send(PeerHostAPI("JACK", 0));
        ASSERT_EQ(rig.engine->DeviceCode(), device_code::kJack);
        ASSERT_EQ(rig.page.channelPairs.size(), 2u);
        JackCapture peer(4800);
        ASSERT_TRUE(peer.Open());
        EXPECT_EQ(peer.ConnectionsOf("vqpairs:out_1"), std::vector<std::string>{"system:playback_1"});

        rig.Send(PeerMessage(audio_command::kChannelPair, "channel", nullptr, 1));
        const std::vector<std::string> ours = peer.Ports("^vqpairs:");
        EXPECT_EQ(ours, (std::vector<std::string>{"vqpairs:out_3", "vqpairs:out_4"}));
        EXPECT_EQ(peer.ConnectionsOf("vqpairs:out_3"), std::vector<std::string>{"system:playback_3"});
        EXPECT_EQ(peer.ConnectionsOf("vqpairs:out_4"), std::vector<std::string>{"system:playback_4"});

        ASSERT_EQ(peer.SetServerPeriod(512), 0);
        ASSERT_TRUE(record.WaitFor(ASIODispatch::kBufferSizeChangeMessage, std::chrono::seconds(5)));
        rig.Send(PMessage(audio_command::kBufferSizeChange));
        EXPECT_EQ(rig.engine->BlockFrames(), 512);
        EXPECT_EQ(peer.Ports("^vqpairs:"), ours) << "the reopen took another pair";
        EXPECT_EQ(peer.ConnectionsOf("vqpairs:out_3"), std::vector<std::string>{"system:playback_3"});
        EXPECT_EQ(peer.ConnectionsOf("vqpairs:out_4"), std::vector<std::string>{"system:playback_4"});
        peer.Close();
        rig.renderer.reset();
    }
    looper->Quit();
}

// JACK keeps the rate its server was started with: a rate chosen on the page that the server does not run at
// gives way to the server's. The page marks the server's rate as the default, the preference goes back to
// the default (nothing saves the refused rate), the user hears why, and the song plays at the server's rate.
// The server's own rate chosen is kept as chosen.
TEST(AudioDeviceCommandsOnPeers, ARateTheJackServerDoesNotRunAtGivesWayToTheServers)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    NotificationRecord record;
    PLooper* looper = MakeNotificationLooper(record);
    {
        vq::os::ScopedAlertCapture alerts;
        std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch("vqrates");
        AudioBackends backends;
        backends.asio = ASIODispatch::AsFunction(dispatch);
        PeerRig rig(std::move(backends));
        ASSERT_EQ(rig.renderer->AttachASIO(looper), 1);
        rig.options.hostAPI.SetTo("ALSA");
        rig.Send(PeerHostAPI("JACK", 0));
        ASSERT_EQ(rig.engine->DeviceCode(), device_code::kJack);
        ASSERT_TRUE(alerts.Alerts().empty());
        const auto marked = [&]
        {
            std::string labels;
            for (const AudioMenuItem& item : rig.page.sampleRates)
                if (item.marked) labels += (labels.empty() ? "" : "+") + std::string(item.label.String());
            return labels;
        };

        rig.Send(PeerMessage(audio_command::kSampleRate, "rate", nullptr, 96000));
        EXPECT_EQ(rig.engine->SampleRate(), 48000);
        EXPECT_EQ(rig.renderer->SampleRate(), 48000);
        EXPECT_EQ(rig.options.sampleRate, 0);
        EXPECT_EQ(marked(), "Default (48000 Hz)");
        EXPECT_STREQ(rig.page.actualSize.String(), ActualSizeText(rig.engine->BlockFrames(), 48000).String());
        ASSERT_EQ(alerts.Alerts().size(), 1u);
        EXPECT_EQ(alerts.Alerts()[0].caption, "ASIO Error");
        EXPECT_EQ(alerts.Alerts()[0].text,
                  "The driver refused a sample rate of 96000 Hz and keeps its own of 48000 Hz");
        EXPECT_TRUE(rig.engine->IsRunning());
        const int64_t at = dispatch->SamplePosition();
        EXPECT_TRUE(WaitFor([&] { return dispatch->SamplePosition() > at + 48000 / 4; }));

        // The page opened afterwards with a refused rate still stored (kept from another device, the API
        // chosen with Ctrl held) shows the server's rate too, and changes no preference.
        rig.options.sampleRate = 44100;
        rig.commands->FillPage(0);
        EXPECT_EQ(marked(), "Default (48000 Hz)");
        EXPECT_EQ(rig.options.sampleRate, 44100);
        // The next command that reopens the driver lets the refused rate go, and says so.
        rig.Send(PeerMessage(audio_command::kBufferSize, "fpb", nullptr, 0));
        EXPECT_EQ(rig.options.sampleRate, 0);
        EXPECT_EQ(alerts.Alerts().size(), 2u);

        // The server's own rate is a rate it takes.
        rig.Send(PeerMessage(audio_command::kSampleRate, "rate", nullptr, 48000));
        EXPECT_EQ(rig.options.sampleRate, 48000);
        EXPECT_EQ(marked(), "48000 Hz");
        EXPECT_EQ(alerts.Alerts().size(), 2u);
        rig.renderer.reset();
    }
    looper->Quit();
}
} // namespace audio_device_commands_peers_test
