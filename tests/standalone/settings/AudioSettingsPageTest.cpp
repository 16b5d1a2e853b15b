// The "Audio" settings page on the fake back-ends: what it shows for the stored preferences and the open
// device, what its controls post, and how it follows the device commands.
#include "SettingsPageWindow.h"
#include "tests/standalone/audio/AudioDeviceRig.h"

#include "editor/EditorOptionValues.h"
#include "playback/AudioRenderer.h"
#include "standalone/AudioDeviceCommands.h"
#include "standalone/settings/AudioSettingsPage.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIOutputLevelMeter.h"
#include "ui/toolkit/UIString.h"

#include <cmath>

namespace
{

// GoogleTest makes a new fixture for each test, so the rig and the options start from their
// defaults each time. What a page should find stored has to be set before Open is called.
class AudioSettingsPageTest : public SettingsPageWindow
{
protected:
    // Stores the API and device and opens them, as the start-up does.
    AudioSettingsPage* Open(const char* api, const char* device)
    {
        options.hostAPI.SetTo(api);
        options.audioDevice.SetTo(device);
        // The device is opened before the page is made, so the page finds it in its constructor.
        // The result is dropped: a page is returned whether or not the device opened.
        rig.renderer.SetDevice(api, device, options.sampleRate, options.bufferMilliseconds, 0, true, nullptr);
        auto* audio = new AudioSettingsPage(rig.renderer, options);
        Place(audio);
        return audio;
    }

    DeviceRig rig;
    EditorOptionValues options;
};

TEST_F(AudioSettingsPageTest, LooksAsStoredOnTheBlockingOutput)
{
    options.bufferMilliseconds = 30;
    AudioSettingsPage* audio = Open("ALSA", "front:CARD=Test");
    EXPECT_EQ(Labels(audio->HostAPIMenu()),
              (std::vector<std::string>{"Audio Disabled", "JACK", "ALSA", "ALSA Shared", "ALSA Exclusive"}));
    EXPECT_EQ(Marked(audio->HostAPIMenu()), "ALSA");
    EXPECT_EQ(Marked(audio->DeviceMenu()), "front:CARD=Test");
    EXPECT_EQ(Marked(audio->BufferMenu()), "30 msec");
    EXPECT_EQ(Marked(audio->RateMenu()), "Default (48000 Hz)");
    // The block that the device really uses is shown, not the stored choice: 1200 / 48000 is 25.00
    // msec, while the 30 msec marked in the menu would be 1440 samples.
    EXPECT_STREQ(audio->ActualSize()->GetText().String(), "1200 samples, 25.00 msec");
    EXPECT_EQ(Marked(audio->ChannelMenu()), "JACK Inactive");
    EXPECT_FALSE(audio->ChannelMenu()->IsEnabled());
    EXPECT_TRUE(audio->ControlPanelButton()->IsHidden());
    // The elements are also looked up by name in the page's tree, which ties these names to the
    // members the page hands out.
    EXPECT_EQ(page->FindChild("SActualSize"), audio->ActualSize());
    EXPECT_EQ(page->FindChild("TestAudio"), audio->TestButton());
    EXPECT_TRUE(MatchesGolden(Draw(), "audio_settings_page"));

    // The same page made in the light theme.
    delete page;
    // Cleared at once, so that nothing can use or delete the old page through this pointer before
    // Open places the next one.
    page = nullptr;
    // Has to stand before Open and stay alive until the drawing is compared, so that the page is
    // both made and drawn under this theme.
    ThemeScope light("OS Y Light");
    Open("ALSA", "front:CARD=Test");
    EXPECT_TRUE(MatchesGolden(Draw(), "audio_settings_page_os_y_light"));
}

// What each stored API leaves enabled, shown and marked.
TEST_F(AudioSettingsPageTest, StoredAPIsAsTable)
{
    struct Case
    {
        const char* api;
        const char* device;
        const char* apiMarked;
        const char* deviceMarked;
        bool devices, rates, buffers, test, controlPanel, channels;
    };
    // "None" is a second stored spelling of "Audio Disabled" and gives the same page. "ALSA
    // Shared" is the only API with a device whose buffer menu is off, and JACK the only one with a
    // control panel button and channel pairs.
    const Case cases[] = {
        {"Audio Disabled", "", "Audio Disabled", "<none>", false, false, false, false, false, false},
        {"None", "", "Audio Disabled", "<none>", false, false, false, false, false, false},
        {"ALSA Shared", "default", "ALSA Shared", "default", true, true, false, true, false, false},
        {"ALSA Exclusive", "hw:CARD=Test", "ALSA Exclusive", "hw:CARD=Test", true, true, true, true, false,
         false},
        // An unknown device: the first one is marked.
        {"ALSA", "gone", "ALSA", "default", true, true, true, true, false, false},
        {"JACK", "studio", "JACK", "studio", true, true, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.api);
        // The page of the previous row goes before the next device is opened. In the first pass
        // the pointer is null, and deleting null does nothing.
        delete page;
        page = nullptr;
        AudioSettingsPage* audio = Open(c.api, c.device);
        EXPECT_EQ(Marked(audio->HostAPIMenu()), c.apiMarked);
        EXPECT_EQ(Marked(audio->DeviceMenu()), c.deviceMarked);
        EXPECT_EQ(audio->DeviceMenu()->IsEnabled(), c.devices);
        EXPECT_EQ(audio->RateMenu()->IsEnabled(), c.rates);
        EXPECT_EQ(audio->BufferMenu()->IsEnabled(), c.buffers);
        EXPECT_EQ(audio->TestButton()->IsEnabled(), c.test);
        // This button is hidden rather than greyed, so the flag is compared with its visibility
        // and not with IsEnabled.
        EXPECT_EQ(!audio->ControlPanelButton()->IsHidden(), c.controlPanel);
        EXPECT_EQ(audio->ChannelMenu()->IsEnabled(), c.channels);
    }
}

TEST_F(AudioSettingsPageTest, TheCallbackDriverListsItsChannelPairs)
{
    // Channels are offered in pairs, so five outputs give two entries and the fifth has no place
    // in the menu.
    rig.jack.outputChannels = 5;
    // The stored value counts pairs, not channels: 1 is the second pair, out3/out4.
    options.asioChannel = 1;
    AudioSettingsPage* audio = Open("JACK", "system");
    EXPECT_EQ(Labels(audio->ChannelMenu()), (std::vector<std::string>{"out1/out2", "out3/out4"}));
    EXPECT_EQ(Marked(audio->ChannelMenu()), "out3/out4");
    // The menu shortens the time to whole milliseconds: 256 samples at 48000 Hz are 5.33 msec.
    EXPECT_EQ(Marked(audio->BufferMenu()), "Default (5 msec, 256 smpl)");
}

TEST_F(AudioSettingsPageTest, NoHostAPIAtAllShowsNoneDisabled)
{
    AudioRenderer bare; // no device side: no API to offer
    auto* audio = new AudioSettingsPage(bare, options);
    Place(audio);
    EXPECT_EQ(Labels(audio->HostAPIMenu()), std::vector<std::string>{"<none>"});
    EXPECT_FALSE(audio->HostAPIMenu()->IsEnabled());
}

// Scripted choices post the commands; the commands, run as the application looper runs them, change the
// device, and the page shows what they left.
TEST_F(AudioSettingsPageTest, ChoicesPostCommandsAndThePageFollowsThem)
{
    AudioSettingsPage* audio = Open("ALSA", "default");
    // The commands leave only what they change; the rest stays as the page shows it.
    AudioDevicePageState state;
    // The commands work on the same options and state that the test holds, so after Handle the
    // test can check the options and pass the state to the page.
    AudioDeviceCommands commands(rig.renderer, options, state, {});
    // TakePosted empties the queue, so each run handles only what came since the last one. The
    // ASSERT leaves just the lambda: on a failure the page is not updated, but the test goes on.
    auto run = [&]
    {
        for (const PMessage& message : TakePosted())
            ASSERT_TRUE(commands.Handle(message)) << message.what;
        audio->Show(state);
    };

    ASSERT_TRUE(Choose(audio->DeviceMenu(), "front:CARD=Test"));
    std::vector<PMessage> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].what, audio_command::kDevice);
    // The ID is the position in the device list, where "default" is 0. The fallback -1 cannot be
    // mistaken for it if the field is missing.
    EXPECT_EQ(posted[0].GetInt32("ID", -1), 1);
    EXPECT_STREQ(posted[0].GetString("Name"), "front:CARD=Test");
    for (const PMessage& message : posted)
        commands.Handle(message);
    audio->Show(state);
    // The fake back-end notes the name it was opened with, which shows that the choice reached the
    // device and not just the menu.
    EXPECT_EQ(rig.blocking->openName, "front:CARD=Test");
    EXPECT_EQ(Marked(audio->DeviceMenu()), "front:CARD=Test");

    ASSERT_TRUE(Choose(audio->BufferMenu(), "50 msec"));
    run();
    EXPECT_EQ(options.bufferMilliseconds, 50);
    EXPECT_EQ(Marked(audio->BufferMenu()), "50 msec");
    // The expected text is built from what the renderer reports after the command, so no block
    // size is fixed here.
    EXPECT_STREQ(audio->ActualSize()->GetText().String(),
                 ActualSizeText(rig.renderer.BlockFrames(), rig.renderer.SampleRate()).String());

    ASSERT_TRUE(Choose(audio->RateMenu(), "44100 Hz"));
    run();
    EXPECT_EQ(options.sampleRate, 44100);
    EXPECT_EQ(Marked(audio->RateMenu()), "44100 Hz");

    // The callback driver: its devices, pairs and control panel button come with it.
    ASSERT_TRUE(Choose(audio->HostAPIMenu(), "JACK"));
    posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].what, audio_command::kHostAPI);
    // The API's ID is not its place in the menu: JACK is the second entry and has 0, while "Audio
    // Disabled" above it has -2.
    EXPECT_EQ(posted[0].GetInt32("ID", -9), 0);
    commands.Handle(posted[0]);
    audio->Show(state);
    EXPECT_EQ(Labels(audio->DeviceMenu()), (std::vector<std::string>{"system", "studio"}));
    EXPECT_FALSE(audio->ControlPanelButton()->IsHidden());
    EXPECT_TRUE(audio->ChannelMenu()->IsEnabled());
    // The message is taken from the queue but not handled; only the posting is of interest here.
    Click(audio->ControlPanelButton());
    posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].what, audio_command::kControlPanel);

    // Audio off: everything but the API menu goes grey.
    ASSERT_TRUE(Choose(audio->HostAPIMenu(), "Audio Disabled"));
    posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].GetInt32("ID", 0), -2);
    commands.Handle(posted[0]);
    audio->Show(state);
    EXPECT_EQ(Labels(audio->DeviceMenu()), std::vector<std::string>{"<none>"});
    EXPECT_FALSE(audio->DeviceMenu()->IsEnabled());
    EXPECT_FALSE(audio->RateMenu()->IsEnabled());
    EXPECT_FALSE(audio->BufferMenu()->IsEnabled());
    EXPECT_FALSE(audio->TestButton()->IsEnabled());
    EXPECT_TRUE(audio->ControlPanelButton()->IsHidden());
}

TEST_F(AudioSettingsPageTest, TheTestButtonPostsTheTone)
{
    AudioSettingsPage* audio = Open("ALSA", "default");
    Click(audio->TestButton());
    const std::vector<PMessage> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].what, AudioSettingsPage::kTestTone);
}

TEST_F(AudioSettingsPageTest, MasterGainStoresTheLinearGainAndNeverANegativeOne)
{
    options.masterGain = 0.5f;
    AudioSettingsPage* audio = Open("ALSA", "default");
    UISliderControl* slider = audio->GainSlider();
    // 20 * log10(0.5) is -6.02 dB, which the tolerance of 0.05 allows for.
    EXPECT_NEAR(slider->GetValue(), -6.0f, 0.05f);
    // All the way down: -60 dB.
    slider->MouseWheel(PPoint(0, 0), -1000, 0);
    // The lowest slider position still lets sound through: 10^(-60 / 20) = 0.001. The renderer has
    // to follow at once, without a posted command.
    EXPECT_NEAR(options.masterGain, 0.001f, 1e-6f);
    EXPECT_NEAR(rig.renderer.MasterGain(), 0.001f, 1e-6f);
    slider->MouseWheel(PPoint(0, 0), 1000, 0);
    // The upper end is +12 dB, a gain of about 3.98.
    EXPECT_NEAR(options.masterGain, std::pow(10.0f, 12.0f / 20.0f), 1e-4f);

    // The conversion has a floor at -120 dB. Zero and negative gains have no logarithm and land
    // there, and so does 1e-9, which would be -180 dB.
    const struct
    {
        float gain;
        float db;
    } rows[] = {{1.0f, 0.0f}, {0.001f, -60.0f}, {0.0f, -120.0f}, {-1.0f, -120.0f}, {1e-9f, -120.0f}};
    for (const auto& r : rows)
        EXPECT_NEAR(AudioSettingsPage::GainToDb(r.gain), r.db, 1e-3f) << r.gain;
    // At the floor and below it the gain is exactly 0, not the 0.000001 that the formula would
    // give, hence the exact comparison.
    EXPECT_EQ(AudioSettingsPage::DbToGain(-120.0f), 0.0f);
    EXPECT_EQ(AudioSettingsPage::DbToGain(-200.0f), 0.0f);
    EXPECT_NEAR(AudioSettingsPage::DbToGain(0.0f), 1.0f, 1e-6f);
}

// The current page is shared by the whole program, so the destructor has to clear it; otherwise
// Current would hand out a deleted page.
TEST_F(AudioSettingsPageTest, OnlyTheOpenPageIsCurrent)
{
    EXPECT_EQ(AudioSettingsPage::Current(), nullptr);
    AudioSettingsPage* audio = Open("ALSA", "default");
    EXPECT_EQ(AudioSettingsPage::Current(), audio);
    delete page;
    page = nullptr;
    EXPECT_EQ(AudioSettingsPage::Current(), nullptr);
}

} // namespace

#include "editor/TESKEditor.h"

namespace
{

TEST_F(AudioSettingsPageTest, TheEditorsMeterThreadFeedsThePagesMeterWhileThePageLives)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    // The page is built by hand because Open does not pass an editor. No device is opened; the
    // peak is written straight into the renderer.
    options.hostAPI.SetTo("ALSA");
    auto* audio = new AudioSettingsPage(rig.renderer, options, &editor);
    Place(audio);
    // This is the editor's own renderer, not the rig's that the page was given. The meter is fed
    // from this one.
    AudioRenderer* output = editor.GetAudioRenderer();
    output->Values().peaks[0].store(0.5f);
    // The tick is called directly on the test's thread, so its effect can be checked at once
    // without waiting.
    editor.Meters().MeterTick();
    EXPECT_EQ(audio->Meter()->Level(0), 0.5f);
    // The tick takes the peak and resets it, so each peak is shown once.
    EXPECT_EQ(output->Peak(0), 0.0f);
    delete page;
    page = nullptr;
    output->Values().peaks[0].store(0.5f);
    editor.Meters().MeterTick(); // the page's meter is gone: nothing may reach it
    // The peak is still taken with no page there, which shows that the second tick did its work.
    EXPECT_EQ(output->Peak(0), 0.0f);
}

} // namespace
