#include "standalone/settings/AudioSettingsPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/HostAPITable.h"
#include "standalone/settings/SettingsPageRows.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIOutputLevelMeter.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
std::atomic<AudioSettingsPage*> gCurrentAudioPage{nullptr};

constexpr float kLowestDb = -120;
constexpr float kMinimumSliderWidth = 250;

// The callback driver's name stands where the texts speak of it.
const char* AudioPageCallbackName()
{
    return host_api::NameOf(device_code::kJack);
}

float AudioPageTextWidth(const char* text)
{
    return static_cast<float>(PFontManager::Get()->StringWidth(text, nullptr, nullptr, nullptr));
}

UIString* NewAudioPageText(const char* text)
{
    auto* label = new UIString(text, false);
    return label;
}

// A caption as wide as the menus' label column, then the element.
UIElement* AudioPageCaptionedRow(const char* caption, float column, UIElement* element)
{
    UIElement* row = settings_rows::NewRow();
    UIString* label = NewAudioPageText(caption);
    label->SetSizeLimits(column, column, -1, -1, NO_RESIZE, -1);
    row->AddChild(label);
    row->AddChild(element);
    return row;
}

void ShowAudioPageElement(UIElement* element, bool shown)
{
    if (element == nullptr) return;
    if (shown && element->IsHidden())
        element->Show();
    else if (!shown && !element->IsHidden())
        element->Hide();
}

// A command that did not touch a menu leaves its list empty: the menu keeps what it shows, and only its
// enabled state follows.
void ShowAudioPageMenu(UIMenuField* field, const std::vector<AudioMenuItem>& items, bool enabled)
{
    if (items.empty())
        field->SetEnabled(enabled);
    else
        settings_rows::FillMenu(field, items, enabled);
}
} // namespace

AudioSettingsPage* AudioSettingsPage::Current()
{
    return gCurrentAudioPage.load(std::memory_order_acquire);
}

float AudioSettingsPage::GainToDb(float gain)
{
    if (!(gain > 0)) return kLowestDb;
    return std::max(20.0f * std::log10(gain), kLowestDb);
}

float AudioSettingsPage::DbToGain(float db)
{
    if (!(db > kLowestDb)) return 0;
    return std::pow(10.0f, db / 20.0f);
}

std::vector<AudioMenuItem> AudioSettingsPage::HostAPIItems(AudioRenderer& renderer, const char* stored,
                                                           int32_t* chosen)
{
    return BuildHostAPIItems(renderer, stored, chosen);
}

AudioSettingsPage::AudioSettingsPage(AudioRenderer& renderer, EditorOptionValues& options, TESKEditor* editor)
    : UIBackground(settings_rows::kPageGround, pixel_mode::Copy), fRenderer(renderer), fOptions(options),
      fEditor(editor)
{
    using namespace settings_rows;
    SetName(kName);
    SetGroupKind(VERTICAL);
    // No bottom margin: the filler below the rows brings its spacing instead (see below).
    SetMargins(kPageInset, kPageInset, kPageInset, 0);
    SetSpacing(kPageInset);
    const float column = AudioPageTextWidth("Requested Buffer Size:") + 8;
    const PString callback = PString::Format("%s", AudioPageCallbackName());

    // 1. Host API, with the control panel button of the callback driver.
    fHostAPI = NewMenuField(
        "Audio API:", column,
        PString::Format("Select audio API. %s is recommended\nfor minimum latency.", callback.String())
            .String());
    fHostAPI->SetName("AudioAPI");
    int32_t chosen = 0;
    const std::vector<AudioMenuItem> apis = HostAPIItems(renderer, options.hostAPI.String(), &chosen);
    if (apis.empty())
        ShowOnly(fHostAPI, "<none>");
    else
        FillMenu(fHostAPI, apis, true);
    fControlPanel = new UIButton(PString::Format("Open %s Control Panel", callback.String()).String(),
                                 audio_command::kControlPanel, nullptr);
    fControlPanel->SetName("ControlPanel");
    fControlPanel->SetHelpText(
        PString::Format("Open %s control panel for the currently selected device.", callback.String()));
    UIElement* apiRow = NewRow();
    apiRow->AddChild(fHostAPI);
    apiRow->AddChild(fControlPanel);
    AddChild(apiRow);

    // 2-5. Device, channel pair, rate and buffer size.
    fDevice = NewMenuField("Audio device:", column, "Select audio device.");
    fDevice->SetName("AudioDevice");
    AddChild(fDevice);
    fChannels = NewMenuField(PString::Format("%s channels:", callback.String()).String(), column,
                             PString::Format("Select %s channels to use.", callback.String()).String());
    fChannels->SetName("ChannelPairs");
    AddChild(fChannels);
    fRate = NewMenuField("Sample rate:", column,
                         "Select audio sample rate.\nNote that not all sample rates may\nbe supported by the "
                         "audio hardware.");
    fRate->SetName("SampleRate");
    AddChild(fRate);
    fBuffer =
        NewMenuField("Preferred buffer size:", column,
                     "Select audio buffer size expressed in milliseconds.\nThis is the latency requested "
                     "from the audio hardware.\nThe actual latency may be different.\nNote that too low "
                     "buffer sizes may sound bad,\nin this case increase the buffer size.\nDo not select "
                     "less than 30 msec for ALSA.");
    fBuffer->SetName("BufferSize");
    AddChild(fBuffer);

    // 6. What the device took.
    fActualSize = NewAudioPageText("");
    fActualSize->SetName("SActualSize");
    AddChild(AudioPageCaptionedRow("Actual buffer size:", column, fActualSize));

    // 6b. The input opened beside the output, and whether what it hears plays as live notes.
    fInput = NewMenuField("Audio input:", column,
                          "Select the audio input to record from.\n'None' opens no input device.");
    fInput->SetName("AudioInput");
    PMessage notes(audio_command::kAudioInputNotes);
    fInputNotes = NewCheckBox("Audio input plays notes",
                              "The pitch of a single voice or instrument heard on the audio input\nis "
                              "played as live notes on the selected track,\nand recorded when recording.",
                              notes, options.audioInputNotes);
    fInputNotes->SetName("AudioInputNotes");
    UIElement* inputRow = NewRow();
    inputRow->AddChild(fInput);
    inputRow->AddChild(fInputNotes);
    AddChild(inputRow);

    // 7. The test tone.
    fTest = new UIButton("Test audio (440 Hz Sine Wave @ -6 dB)", kTestTone, nullptr);
    fTest->SetName("TestAudio");
    fTest->SetHelpText("440Hz sine wave is sent to the audio interface.");
    UIElement* testRow = NewRow();
    testRow->AddChild(fTest);
    AddChild(testRow);

    // 8. Master Gain, in dB.
    const float sliderWidth =
        std::max(AudioPageTextWidth("Test Audio (440 Hz Sine Wave @ -6 dB)"), kMinimumSliderWidth);
    fGain = new UISliderControl(sliderWidth, "Master Gain", "%+.1f dB", kGainFloorDb, kGainCeilingDb,
                                "-60 dB", "+12 dB", nullptr, 0);
    fGain->SetName("MasterGain");
    fGain->SetHelpText("Master gain applied to all tracks regardless\nwhether they use a VST, VST3 or SF2 "
                       "instrument, or audio clips.");
    fGain->SetValue(GainToDb(options.masterGain), 3);
    fGain->changeCallback = [this](UISliderControl*, ui_action) { OnGainChanged(); };
    AddChild(fGain);

    // 9. The master output's meter, as wide as the slider.
    fMeter = new UIOutputLevelMeter(sliderWidth / UIScale(1), 0);
    fMeter->SetName("LevelMeter");
    fMeter->SetSizeLimits(10, 64000, 10, 500, NO_RESIZE, -1);
    AddChild(fMeter);

    // 10. Hints.
    UIElement* hintsRow = NewRow();
    hintsRow->AddChild(NewHintsButton(
        PString::Format("Not all sample rates and audio buffer sizes\nmay be supported by the audio "
                        "hardware.\nUsing %s is recommended.\n'Default' means using the %s server "
                        "setting.\nAvoid less than 30 msec for ALSA.",
                        callback.String(), callback.String())
            .String(),
        0));
    AddChild(hintsRow);
    // The rows keep their sizes at the top left and the ground takes the rest of the window: the page would
    // otherwise be no larger than its rows, and a change on it (another API chosen) lays the window out again
    // and shrinks it to them. At its smallest the filler is the spacing above it, where the bottom margin
    // was.
    constexpr float kAudioPageLargest = 64000;
    AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, kAudioPageLargest, 0, kAudioPageLargest, 1, 0));

    AudioDevicePageState state;
    AudioDeviceCommands commands(renderer, options, state, {});
    commands.FillPage(chosen);
    Show(state);
    if (fEditor != nullptr) fEditor->Meters().SetOutputLevelMeter(fMeter);
    gCurrentAudioPage.store(this, std::memory_order_release);
}

AudioSettingsPage::~AudioSettingsPage()
{
    if (fEditor != nullptr) fEditor->Meters().ReleaseOutputLevelMeter(fMeter);
    AudioSettingsPage* self = this;
    gCurrentAudioPage.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void AudioSettingsPage::Show(const AudioDevicePageState& state)
{
    if (!state.hostAPIs.empty()) settings_rows::FillMenu(fHostAPI, state.hostAPIs, true);
    ShowAudioPageMenu(fDevice, state.devices, state.devicesEnabled);
    if (state.channelPairsEnabled && !state.channelPairs.empty())
        ShowAudioPageMenu(fChannels, state.channelPairs, true);
    else
        settings_rows::ShowOnly(fChannels,
                                state.channelPairsText.IsEmpty()
                                    ? PString::Format("%s Inactive", AudioPageCallbackName()).String()
                                    : state.channelPairsText.String());
    ShowAudioPageMenu(fRate, state.sampleRates, state.sampleRatesEnabled);
    ShowAudioPageMenu(fBuffer, state.bufferSizes, state.bufferSizesEnabled);
    fActualSize->SetText(state.actualSize.String());
    ShowAudioPageMenu(fInput, state.inputs, state.inputsEnabled);
    fInputNotes->SetState(state.inputNotes ? 1 : 0);
    fTest->SetEnabled(state.testEnabled);
    ShowAudioPageElement(fControlPanel, state.controlPanelShown);
    RequestRelayout();
}

void AudioSettingsPage::OnGainChanged()
{
    const float gain = DbToGain(fGain->GetValue());
    fOptions.masterGain = gain;
    fRenderer.SetMasterGain(gain);
}
