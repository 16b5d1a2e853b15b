// The audio device commands of the application looper on the fake back-ends: what each command leaves of the
// device, the preferences and the audio page's menus.
#include "audio/AudioDeviceRig.h"

#include "editor/EditorOptionValues.h"
#include "framework/PMessage.h"
#include "platform/audio/AsioLikeDriver.h"
#include "platform/kit/KeyCodes.h"
#include "platform/os/PlatformAlert.h"
#include "standalone/AudioDeviceCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Labels(const std::vector<AudioMenuItem>& items)
{
    std::vector<std::string> labels;
    for (const AudioMenuItem& item : items)
        labels.emplace_back(item.separator ? "-" : item.label.String());
    return labels;
}

std::string Marked(const std::vector<AudioMenuItem>& items)
{
    std::string marked;
    for (const AudioMenuItem& item : items)
        if (item.marked) marked += (marked.empty() ? "" : "+") + std::string(item.label.String());
    return marked;
}

PMessage HostAPI(const char* name, int32_t index)
{
    PMessage message(audio_command::kHostAPI);
    message.AddString("Name", name);
    message.AddInt32("ID", index);
    return message;
}

PMessage WithInt(uint32_t what, const char* field, int32_t value)
{
    PMessage message(what);
    message.AddInt32(field, value);
    return message;
}

PMessage Device(const char* name)
{
    PMessage message(audio_command::kDevice);
    message.AddString("Name", name);
    return message;
}

struct CommandRig
{
    DeviceRig devices;
    EditorOptionValues options;
    AudioDevicePageState page;
    uint32_t modifiers = 0;
    int32_t rateChanges = 0;
    std::vector<std::string> hints;
    AudioDeviceCommands commands;

    CommandRig()
        : commands(devices.renderer, options, page,
                   AudioDeviceCommands::Hooks{[this] { return modifiers; }, [this] { ++rateChanges; },
                                              [this](const char* text) { hints.emplace_back(text); }})
    {
        devices.jack.outputChannels = 5;
        options.hostAPI.SetTo("ALSA");
        options.audioDevice.SetTo("default");
    }
    void Send(const PMessage& message) { ASSERT_TRUE(commands.Handle(message)); }
};
} // namespace

TEST(AudioDeviceMenus, BufferAndRateItemsAndTheActualSize)
{
    struct Case
    {
        int32_t stored;
        int32_t defaultMilliseconds;
        int32_t frames;
        size_t count;
        size_t extraAt; // 0: none
        std::string first;
        std::string marked;
    };
    const Case cases[] = {
        {0, 10, 480, 25, 0, "Default (10 msec, 480 smpl)", "Default (10 msec, 480 smpl)"},
        {0, 0, 480, 25, 0, "Default", "Default"},
        {30, 0, 1440, 25, 0, "Default", "30 msec"},
        {60, 0, 2880, 26, 22, "Default", "60 msec"},    // after 50
        {300, 0, 14400, 26, 25, "Default", "300 msec"}, // after 200
        {1, 0, 48, 26, 2, "Default", "1 msec"},         // below 2: first after the separator
    };
    for (const Case& c : cases)
    {
        const std::vector<AudioMenuItem> items =
            BuildBufferSizeItems(c.stored, c.defaultMilliseconds, c.frames);
        ASSERT_EQ(items.size(), c.count) << c.stored;
        EXPECT_EQ(items[0].label.String(), c.first);
        EXPECT_TRUE(items[1].separator);
        EXPECT_EQ(Marked(items), c.marked);
        if (c.extraAt != 0)
        {
            EXPECT_EQ(items[c.extraAt].value, c.stored);
        }
        for (const AudioMenuItem& item : items)
        {
            if (!item.separator)
            {
                EXPECT_EQ(item.what, audio_command::kBufferSize);
            }
        }
    }
    // The 30 ms entry is item 17, counting "Default" as 0 and the separator as 1.
    EXPECT_EQ(BuildBufferSizeItems(30, 0, 0)[17].value, 30);

    EXPECT_EQ(Labels(BuildSampleRateItems(0, 48000)),
              (std::vector<std::string>{"Default (48000 Hz)", "44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz",
                                        "176400 Hz", "192000 Hz"}));
    EXPECT_EQ(Marked(BuildSampleRateItems(96000, 0)), "96000 Hz");
    EXPECT_EQ(BuildSampleRateItems(96000, 0)[0].label.String(), std::string("Default"));
    EXPECT_STREQ(ActualSizeText(480, 48000).String(), "480 samples, 10.00 msec");
    EXPECT_STREQ(ActualSizeText(256, 44100).String(), "256 samples, 5.80 msec");
}

// Commands in the order a user gives them; after each, the device and what the page shows.
TEST(AudioDeviceCommands, EachCommandLeavesTheDeviceAndThePageAsItSays)
{
    vq::os::ScopedAlertCapture alerts;
    CommandRig rig;
    rig.options.sampleRate = 44100;
    rig.options.bufferMilliseconds = 20;

    // ALSA blocking writes: its devices, the 30 ms buffer, no channel pairs.
    rig.Send(HostAPI("ALSA Shared", 2));
    rig.Send(HostAPI("ALSA", 1));
    EXPECT_EQ(rig.devices.engine->DeviceCode(), device_code::kAlsa);
    EXPECT_EQ(rig.devices.blocking->openName, "default");
    EXPECT_EQ(Labels(rig.page.devices), (std::vector<std::string>{"default", "front:CARD=Test"}));
    EXPECT_EQ(Marked(rig.page.devices), "default");
    EXPECT_EQ(rig.page.devices[1].what, audio_command::kDevice);
    EXPECT_EQ(rig.page.devices[1].value, 1);
    EXPECT_STREQ(rig.page.devices[1].name.String(), "front:CARD=Test");
    EXPECT_EQ(rig.options.bufferMilliseconds, 30);
    EXPECT_EQ(Marked(rig.page.bufferSizes), "30 msec");
    EXPECT_TRUE(rig.page.bufferSizes[17].marked);
    EXPECT_TRUE(rig.page.bufferSizesEnabled);
    EXPECT_FALSE(rig.page.channelPairsEnabled);
    EXPECT_FALSE(rig.page.controlPanelShown);
    EXPECT_STREQ(rig.page.actualSize.String(), "1200 samples, 25.00 msec");

    // Another device; the same one again changes nothing.
    rig.Send(Device("front:CARD=Test"));
    EXPECT_EQ(rig.devices.blocking->openName, "front:CARD=Test");
    const int32_t closes = rig.devices.blocking->closes;
    rig.Send(Device("front:CARD=Test"));
    rig.Send(HostAPI("ALSA", 1));
    EXPECT_EQ(rig.devices.blocking->closes, closes);

    // The shared stream: the server's buffer, so no buffer choice.
    rig.Send(HostAPI("ALSA Shared", 2));
    EXPECT_EQ(rig.devices.engine->DeviceCode(), device_code::kAlsaShared);
    EXPECT_FALSE(rig.page.bufferSizesEnabled);
    EXPECT_STREQ(rig.options.audioDevice.String(), "default");

    // JACK with Ctrl held keeps rate and buffer; without it they go back to the driver's own.
    rig.options.sampleRate = 44100;
    rig.options.bufferMilliseconds = 10;
    rig.modifiers = key_modifier::kControl;
    rig.Send(HostAPI("JACK", 0));
    EXPECT_EQ(rig.options.sampleRate, 44100);
    EXPECT_EQ(rig.options.bufferMilliseconds, 10);
    rig.modifiers = 0;
    rig.Send(HostAPI("None", -2));
    rig.devices.jack.rate = 48000.0f; // the driver as a fresh server runs
    rig.devices.jack.bufferSize = 256;
    rig.Send(HostAPI("JACK", 0));
    EXPECT_EQ(rig.options.sampleRate, 0);
    EXPECT_EQ(rig.options.bufferMilliseconds, 0);
    EXPECT_EQ(rig.devices.engine->DeviceCode(), device_code::kJack);
    EXPECT_STREQ(rig.options.audioDevice.String(), "system");
    EXPECT_EQ(Labels(rig.page.devices), (std::vector<std::string>{"system", "studio"}));
    EXPECT_TRUE(rig.page.controlPanelShown);
    EXPECT_TRUE(rig.page.channelPairsEnabled);
    // Five output channels make two pairs.
    EXPECT_EQ(Labels(rig.page.channelPairs), (std::vector<std::string>{"out1/out2", "out3/out4"}));
    EXPECT_EQ(Marked(rig.page.channelPairs), "out1/out2");
    EXPECT_EQ(rig.page.bufferSizes[0].label.String(), std::string("Default (5 msec, 256 smpl)"));
    EXPECT_EQ(rig.page.sampleRates[0].label.String(), std::string("Default (48000 Hz)"));

    // Another driver, a channel pair, a buffer length and a rate on the callback driver.
    rig.Send(Device("studio"));
    EXPECT_EQ(rig.devices.jack.openedDriver, 1);
    rig.Send(WithInt(audio_command::kChannelPair, "channel", 1));
    EXPECT_EQ(rig.options.asioChannel, 1);
    EXPECT_EQ(rig.devices.jack.outputMask, 3 << 2);
    rig.Send(WithInt(audio_command::kBufferSize, "fpb", 10));
    EXPECT_EQ(rig.devices.jack.sizeRequests.back(), 480);
    EXPECT_EQ(rig.page.bufferSizes[0].label.String(), std::string("Default"));
    EXPECT_EQ(Marked(rig.page.bufferSizes), "10 msec");
    EXPECT_STREQ(rig.page.actualSize.String(), "480 samples, 10.00 msec");
    rig.Send(WithInt(audio_command::kSampleRate, "rate", 96000));
    EXPECT_EQ(rig.devices.jack.rate, 96000.0f);
    EXPECT_EQ(rig.devices.engine->SampleRate(), 96000);
    EXPECT_EQ(Marked(rig.page.sampleRates), "96000 Hz");
    EXPECT_EQ(rig.rateChanges, 1);

    // The driver asks for a reset at a period of its own: its defaults, shown in the default entries.
    rig.devices.jack.bufferSize = 512;
    rig.devices.jack.rate = 48000.0f;
    rig.Send(PMessage(audio_command::kResetRequest));
    EXPECT_EQ(rig.options.sampleRate, 0);
    EXPECT_EQ(rig.options.bufferMilliseconds, 0);
    EXPECT_EQ(rig.page.bufferSizes[0].label.String(), std::string("Default (10 msec, 512 smpl)"));
    EXPECT_EQ(Marked(rig.page.bufferSizes), "Default (10 msec, 512 smpl)");
    EXPECT_EQ(rig.page.sampleRates[0].label.String(), std::string("Default (48000 Hz)"));
    EXPECT_STREQ(rig.page.actualSize.String(), "512 samples, 10.67 msec");
    // Every reopen kept the driver and the pair the user chose.
    EXPECT_EQ(rig.devices.jack.openedDriver, 1);
    EXPECT_EQ(rig.devices.jack.outputMask, 3 << 2);
    // The driver's new period: the device and the page's state follow it.
    rig.devices.jack.bufferSize = 1024;
    rig.Send(PMessage(audio_command::kBufferSizeChange));
    EXPECT_EQ(rig.devices.engine->BlockFrames(), 1024);
    EXPECT_STREQ(rig.page.actualSize.String(), "1024 samples, 21.33 msec");
    EXPECT_EQ(Marked(rig.page.bufferSizes), "Default (21 msec, 1024 smpl)");
    rig.Send(PMessage(audio_command::kSampleRateChange));
    EXPECT_EQ(rig.rateChanges, 2);
    EXPECT_STREQ(rig.page.actualSize.String(), "1024 samples, 21.33 msec");

    const size_t operations = rig.devices.jack.operations.size();
    rig.Send(PMessage(audio_command::kControlPanel));
    EXPECT_EQ(rig.devices.jack.operations.size(), operations + 1);
    EXPECT_EQ(rig.devices.jack.operations.back(), asio_operation::kControlPanel);

    // No audio: "<none>", and nothing left to choose.
    rig.Send(HostAPI("Audio Disabled", -2));
    EXPECT_EQ(rig.devices.engine->DeviceCode(), device_code::kDisabled);
    EXPECT_EQ(Labels(rig.page.devices), std::vector<std::string>{"<none>"});
    EXPECT_FALSE(rig.page.devicesEnabled);
    EXPECT_FALSE(rig.page.sampleRatesEnabled);
    EXPECT_FALSE(rig.page.testEnabled);
    EXPECT_FALSE(rig.page.controlPanelShown);
    EXPECT_TRUE(alerts.Alerts().empty());
}

// A device that does not open: the alert names it, the preference keeps it, the menus show what is in use.
TEST(AudioDeviceCommands, ADeviceThatFailsIsReportedAndKeptAsChosen)
{
    vq::os::ScopedAlertCapture alerts;
    CommandRig rig;
    rig.Send(HostAPI("ALSA", 1));
    rig.devices.blocking->openResult = -1;
    rig.Send(Device("front:CARD=Test"));
    EXPECT_STREQ(rig.options.audioDevice.String(), "front:CARD=Test");
    const std::vector<vq::os::ScopedAlertCapture::Alert> shown = alerts.Alerts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().kind, vq::os::AlertKind::Error);
    EXPECT_EQ(shown.back().caption, "Audio Error");
    EXPECT_EQ(shown.back().text, "Error when setting audio device:\nfront:CARD=Test\n");
    // The buffer and rate commands leave the report to the renderer.
    const size_t count = shown.size();
    rig.Send(WithInt(audio_command::kBufferSize, "fpb", 50));
    EXPECT_EQ(rig.options.bufferMilliseconds, 50);
    for (size_t i = count; i < alerts.Alerts().size(); ++i)
        EXPECT_NE(alerts.Alerts()[i].caption, "Audio Error");
    EXPECT_FALSE(AudioDeviceCommands::IsCommand(FourCC("open")));
    EXPECT_FALSE(rig.commands.Handle(PMessage(FourCC("open"))));
}

// JACK has no control panel of its own: the button shows where its settings live instead. A driver with a
// panel opens it and shows nothing more; without a running callback device nothing is shown.
TEST(AudioDeviceCommands, TheControlPanelOfJackIsAHintAboutTheServersSettings)
{
    CommandRig rig;
    rig.Send(PMessage(audio_command::kControlPanel));
    EXPECT_TRUE(rig.hints.empty()) << "no callback device open";

    ASSERT_EQ(rig.devices.renderer.SetDevice("JACK", "system", 0, 0, 0, true, nullptr), 0);
    rig.devices.jack.controlPanelResult = asio_result::kNotPresent;
    rig.Send(PMessage(audio_command::kControlPanel));
    ASSERT_EQ(rig.hints.size(), 1u);
    EXPECT_EQ(rig.hints[0], AudioDeviceCommands::kJackSettingsHint);
    EXPECT_NE(rig.hints[0].find("JACK"), std::string::npos);

    rig.devices.jack.controlPanelResult = asio_result::kOK;
    rig.Send(PMessage(audio_command::kControlPanel));
    EXPECT_EQ(rig.hints.size(), 1u);
}

TEST(AudioDeviceCommands, TheAudioInputIsChosenOnItsOwnMenuAndOpensWithTheDevice)
{
    vq::os::ScopedAlertCapture alerts;
    CommandRig rig;
    rig.devices.jack.inputChannels = 2;
    rig.options.audioInput.SetTo(AudioDeviceEngine::kNoInputName);

    // The ALSA APIs offer no input: the menu holds "None" alone, disabled.
    rig.Send(HostAPI("ALSA Shared", 2));
    EXPECT_EQ(Labels(rig.page.inputs), (std::vector<std::string>{"None"}));
    EXPECT_FALSE(rig.page.inputsEnabled);

    rig.Send(HostAPI("JACK", 0));
    EXPECT_EQ(Labels(rig.page.inputs), (std::vector<std::string>{"None", "JACK Server (in_1)"}));
    EXPECT_EQ(Marked(rig.page.inputs), "None");
    EXPECT_TRUE(rig.page.inputsEnabled);
    EXPECT_EQ(rig.devices.jack.inputMask, 0);
    EXPECT_FALSE(rig.devices.engine->IsInputOpen());

    PMessage input(audio_command::kAudioInput);
    input.AddString("Name", AudioDeviceEngine::kJackInputName);
    rig.Send(input);
    EXPECT_STREQ(rig.options.audioInput.String(), AudioDeviceEngine::kJackInputName);
    EXPECT_EQ(rig.devices.jack.inputMask, 1);
    EXPECT_TRUE(rig.devices.engine->IsInputOpen());
    EXPECT_EQ(Marked(rig.page.inputs), "JACK Server (in_1)");

    // A reopen for a new period keeps the input.
    rig.Send(WithInt(audio_command::kBufferSize, "fpb", 10));
    EXPECT_EQ(rig.devices.jack.inputMask, 1);
    EXPECT_TRUE(rig.devices.engine->IsInputOpen());

    // A driver without inputs opens none, though one is chosen.
    rig.devices.jack.inputChannels = 0;
    rig.Send(Device("studio"));
    EXPECT_FALSE(rig.devices.engine->IsInputOpen());
    rig.devices.jack.inputChannels = 2;

    PMessage none(audio_command::kAudioInput);
    none.AddString("Name", AudioDeviceEngine::kNoInputName);
    rig.Send(none);
    EXPECT_EQ(rig.devices.jack.inputMask, 0);
    EXPECT_FALSE(rig.devices.engine->IsInputOpen());

    // The notes option follows its check box's state.
    rig.Send(WithInt(audio_command::kAudioInputNotes, "state", 1));
    EXPECT_TRUE(rig.options.audioInputNotes);
    EXPECT_TRUE(rig.page.inputNotes);
    EXPECT_TRUE(rig.devices.engine->InputPlaysNotes());
    rig.Send(WithInt(audio_command::kAudioInputNotes, "state", 0));
    EXPECT_FALSE(rig.options.audioInputNotes);
    EXPECT_FALSE(rig.devices.engine->InputPlaysNotes());
}
