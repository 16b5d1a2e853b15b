#include "standalone/AudioDeviceCommands.h"

#include "editor/EditorOptionValues.h"
#include "framework/PMessage.h"
#include "platform/audio/AsioLikeDriver.h"
#include "platform/kit/KeyCodes.h"
#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/HostAPITable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace
{
constexpr int32_t kFixedBufferMilliseconds[] = {2,  3,  4,  5,  6,  7,  8,  9,  10,  12,  14, 16,
                                                18, 20, 25, 30, 35, 40, 45, 50, 100, 150, 200};
constexpr int32_t kOfferedRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
// The "ID" of the no-audio entry of the page's host API menu.
constexpr int32_t kNoAudioIndex = -2;

AudioMenuItem MenuItem(PString label, uint32_t what, int32_t value, bool marked)
{
    AudioMenuItem item;
    item.label = std::move(label);
    item.what = what;
    item.value = value;
    item.marked = marked;
    return item;
}

void MarkFirstWhenNoneIs(std::vector<AudioMenuItem>& items)
{
    if (items.empty()) return;
    if (std::none_of(items.begin(), items.end(), [](const AudioMenuItem& item) { return item.marked; }))
        items.front().marked = true;
}

PString CopyOf(const char* text)
{
    PString copy;
    copy.SetTo(text);
    return copy;
}
} // namespace

std::vector<AudioMenuItem> BuildHostAPIItems(AudioRenderer& renderer, const char* stored, int32_t* chosen)
{
    std::vector<AudioMenuItem> items;
    const int32_t count = renderer.GetHostAPICount();
    int32_t index = 0;
    if (count > 0)
    {
        AudioMenuItem disabled = MenuItem(CopyOf(host_api::NameOf(device_code::kDisabled)),
                                          audio_command::kHostAPI, kNoAudioIndex, false);
        disabled.name = disabled.label;
        items.push_back(disabled);
    }
    for (int32_t api = 0; api < count; ++api)
    {
        if (renderer.GetDeviceCount(api) < 1) continue;
        AudioMenuItem item =
            MenuItem(CopyOf(renderer.GetHostAPIName(api)), audio_command::kHostAPI, api, false);
        item.name = item.label;
        items.push_back(item);
    }
    const std::string_view name = stored != nullptr ? stored : "";
    const bool noAudio = host_api::CodeOf(name) == device_code::kDisabled;
    for (AudioMenuItem& item : items)
        if (item.label.View() == name || (noAudio && item.value == kNoAudioIndex))
        {
            item.marked = true;
            index = item.value;
            break;
        }
    MarkFirstWhenNoneIs(items);
    if (chosen != nullptr) *chosen = index;
    return items;
}

std::vector<AudioMenuItem> BuildBufferSizeItems(int32_t stored, int32_t defaultMilliseconds, int32_t frames)
{
    std::vector<AudioMenuItem> items;
    items.push_back(MenuItem(defaultMilliseconds != 0
                                 ? PString::Format("Default (%d msec, %d smpl)", defaultMilliseconds, frames)
                                 : CopyOf("Default"),
                             audio_command::kBufferSize, 0, stored == 0));
    AudioMenuItem separator;
    separator.separator = true;
    items.push_back(separator);
    const bool listed = std::find(std::begin(kFixedBufferMilliseconds), std::end(kFixedBufferMilliseconds),
                                  stored) != std::end(kFixedBufferMilliseconds);
    bool extraAdded = stored == 0 || listed;
    for (size_t i = 0; i < std::size(kFixedBufferMilliseconds); ++i)
    {
        const int32_t value = kFixedBufferMilliseconds[i];
        items.push_back(
            MenuItem(PString::Format("%d msec", value), audio_command::kBufferSize, value, value == stored));
        const bool last = i + 1 == std::size(kFixedBufferMilliseconds);
        if (!extraAdded && stored > value && (last || stored < kFixedBufferMilliseconds[i + 1]))
        {
            items.push_back(
                MenuItem(PString::Format("%d msec", stored), audio_command::kBufferSize, stored, true));
            extraAdded = true;
        }
    }
    // Below the smallest fixed length: first after the separator.
    if (!extraAdded)
        items.insert(items.begin() + 2,
                     MenuItem(PString::Format("%d msec", stored), audio_command::kBufferSize, stored, true));
    return items;
}

std::vector<AudioMenuItem> BuildSampleRateItems(int32_t stored, int32_t defaultRate)
{
    std::vector<AudioMenuItem> items;
    items.push_back(
        MenuItem(defaultRate != 0 ? PString::Format("Default (%d Hz)", defaultRate) : CopyOf("Default"),
                 audio_command::kSampleRate, 0, stored == 0));
    for (const int32_t rate : kOfferedRates)
        items.push_back(
            MenuItem(PString::Format("%d Hz", rate), audio_command::kSampleRate, rate, rate == stored));
    return items;
}

bool CallbackDriverKeepsItsOwnRate(const AudioRenderer& renderer, int32_t storedRate)
{
    if (storedRate == 0 || renderer.IsNotASIODevice()) return false;
    const auto* engine = dynamic_cast<const AudioDeviceEngine*>(renderer.Devices());
    if (engine == nullptr || !engine->IsRunning()) return false;
    const int32_t inForce = renderer.SampleRate();
    return inForce > 0 && inForce != storedRate;
}

PString ActualSizeText(int32_t frames, int32_t rate)
{
    const float milliseconds =
        rate > 0 ? static_cast<float>(frames) * 1000.0f / static_cast<float>(rate) : 0.0f;
    return PString::Format("%d samples, %.2f msec", frames, static_cast<double>(milliseconds));
}

AudioDeviceCommands::AudioDeviceCommands(AudioRenderer& renderer, EditorOptionValues& options,
                                         AudioDevicePageState& page, Hooks hooks)
    : fRenderer(renderer), fOptions(options), fPage(page), fHooks(std::move(hooks))
{
}

bool AudioDeviceCommands::IsCommand(uint32_t what)
{
    switch (what)
    {
    case audio_command::kResetRequest:
    case audio_command::kBufferSizeChange:
    case audio_command::kSampleRateChange:
    case audio_command::kHostAPI:
    case audio_command::kDevice:
    case audio_command::kChannelPair:
    case audio_command::kBufferSize:
    case audio_command::kSampleRate:
    case audio_command::kControlPanel:
    case audio_command::kAudioInput:
    case audio_command::kAudioInputNotes:
        return true;
    default:
        return false;
    }
}

bool AudioDeviceCommands::Handle(const PMessage& message)
{
    switch (message.what)
    {
    case audio_command::kResetRequest:
    case audio_command::kBufferSizeChange:
        HandleDriverNotification(false);
        return true;
    case audio_command::kSampleRateChange:
        HandleDriverNotification(true);
        return true;
    case audio_command::kHostAPI:
        HandleHostAPI(message);
        return true;
    case audio_command::kDevice:
        HandleDevice(message);
        return true;
    case audio_command::kChannelPair:
        HandleChannelPair(message);
        return true;
    case audio_command::kBufferSize:
        HandleBufferSize(message);
        return true;
    case audio_command::kSampleRate:
        HandleSampleRate(message);
        return true;
    case audio_command::kAudioInput:
        HandleAudioInput(message);
        return true;
    case audio_command::kAudioInputNotes:
        HandleAudioInputNotes(message);
        return true;
    case audio_command::kControlPanel:
        if (fRenderer.OpenASIOControlPanel() == asio_result::kNotPresent && fHooks.showControlPanelHint)
            fHooks.showControlPanelHint(kJackSettingsHint);
        return true;
    default:
        return false;
    }
}

void AudioDeviceCommands::FillPage(int32_t apiIndex)
{
    const bool disabled = apiIndex == kNoAudioIndex;
    fPage.devices.clear();
    if (!disabled && fRenderer.GetDeviceCount(apiIndex) >= 1)
    {
        for (int32_t device = 0; device < fRenderer.GetDeviceCount(apiIndex); ++device)
        {
            if (!fRenderer.IsDeviceAvailable(apiIndex, device)) continue;
            const PString deviceName = CopyOf(fRenderer.GetDeviceName(apiIndex, device));
            AudioMenuItem item = MenuItem(deviceName, audio_command::kDevice, device,
                                          fOptions.audioDevice.View() == deviceName.View());
            item.name = deviceName;
            fPage.devices.push_back(std::move(item));
        }
        MarkFirstWhenNoneIs(fPage.devices);
    }
    fPage.devicesEnabled = !fPage.devices.empty();
    if (fPage.devices.empty()) fPage.devices.push_back(MenuItem(CopyOf("<none>"), 0, 0, true));
    fPage.sampleRatesEnabled = fPage.testEnabled = !disabled;
    fPage.bufferSizesEnabled = !disabled && !IsServerBufferAPI();
    fPage.controlPanelShown = IsCallbackAPI();
    fPage.channelPairsEnabled = IsCallbackAPI();
    fPage.channelPairs.clear();
    fPage.channelPairsText = PString::Format("%s Inactive", host_api::NameOf(device_code::kJack));
    RefreshBufferMenu(fOptions.bufferMilliseconds == 0 ? DefaultMilliseconds() : 0);
    RefreshRateMenu(fOptions.sampleRate == 0 ? fRenderer.SampleRate() : 0);
    RefreshActualSize();
    if (IsCallbackAPI())
        RefreshChannelPairs();
    else
        fPage.channelPairsEnabled = false;
    RefreshInputs();
    fPage.inputsEnabled = fPage.inputsEnabled && !disabled;
}

void AudioDeviceCommands::FillPageFromDevice()
{
    int32_t api = 0;
    fPage.hostAPIs = BuildHostAPIItems(fRenderer, fOptions.hostAPI.String(), &api);
    FillPage(api);
}

// ---------------------------------------------------------------------------------------------------------
// Common steps

bool AudioDeviceCommands::IsCallbackAPI() const
{
    const host_api::Entry* entry = host_api::FindByName(fOptions.hostAPI.View());
    return entry != nullptr && entry->callbackDriver;
}

bool AudioDeviceCommands::IsServerBufferAPI() const
{
    const host_api::Entry* entry = host_api::FindByName(fOptions.hostAPI.View());
    return entry != nullptr && entry->serverBuffer;
}

bool AudioDeviceCommands::SelectDevice()
{
    return fRenderer.SetDevice(fOptions.hostAPI.String(), fOptions.audioDevice.String(), fOptions.sampleRate,
                               fOptions.bufferMilliseconds, fOptions.asioChannel, true, nullptr) == 0;
}

void AudioDeviceCommands::ShowFailure()
{
    vq::os::PlatformAlert(
        vq::os::AlertKind::Error, kErrorTitle,
        PString::Format("Error when setting audio device:\n%s\n", fOptions.audioDevice.String()).View());
}

int32_t AudioDeviceCommands::DefaultMilliseconds() const
{
    const int32_t rate = fRenderer.SampleRate();
    if (rate <= 0) return 0;
    return static_cast<int32_t>(static_cast<double>(fRenderer.BlockFrames()) * 1000.0 / rate);
}

void AudioDeviceCommands::RefreshBufferMenu(int32_t defaultMilliseconds)
{
    fPage.bufferSizes =
        BuildBufferSizeItems(fOptions.bufferMilliseconds, defaultMilliseconds, fRenderer.BlockFrames());
}

void AudioDeviceCommands::RefreshRateMenu(int32_t defaultRate)
{
    // A rate the driver did not take is not marked: the driver's own is the one in force.
    if (DriverKeepsItsOwnRate())
        fPage.sampleRates = BuildSampleRateItems(0, fRenderer.SampleRate());
    else
        fPage.sampleRates = BuildSampleRateItems(fOptions.sampleRate, defaultRate);
}

bool AudioDeviceCommands::DriverKeepsItsOwnRate() const
{
    return CallbackDriverKeepsItsOwnRate(fRenderer, fOptions.sampleRate);
}

void AudioDeviceCommands::TakeTheDriversRate()
{
    if (!DriverKeepsItsOwnRate()) return;
    // A JACK server runs at the rate it was started with, whatever its clients ask: the stored rate gives way
    // to the server's, and the user hears why.
    vq::os::PlatformAlert(
        vq::os::AlertKind::Error, kDriverErrorTitle,
        PString::Format("The driver refused a sample rate of %d Hz and keeps its own of %d Hz",
                        static_cast<int>(fOptions.sampleRate), static_cast<int>(fRenderer.SampleRate()))
            .View());
    fOptions.sampleRate = 0;
}

void AudioDeviceCommands::RefreshActualSize()
{
    fPage.actualSize = ActualSizeText(fRenderer.BlockFrames(), fRenderer.SampleRate());
}

void AudioDeviceCommands::SyncHubRate()
{
    RTSongRendererHandler* hub = fRenderer.Hub();
    if (hub != nullptr && hub->SampleRate() != fRenderer.SampleRate())
        hub->SetSampleRate(fRenderer.SampleRate());
    if (fHooks.rateChanged) fHooks.rateChanged();
}

void AudioDeviceCommands::RefreshChannelPairs()
{
    if (!IsCallbackAPI()) return;
    auto* engine = dynamic_cast<AudioDeviceEngine*>(fRenderer.Devices());
    if (engine == nullptr || fRenderer.DeviceId() != device_code::kJack)
    {
        fPage.channelPairsEnabled = false;
        fPage.channelPairsText = PString::Format("%s Inactive", fOptions.hostAPI.String());
        return;
    }
    int32_t inputs = 0;
    int32_t outputs = 0;
    engine->ASIOChannelCounts(&inputs, &outputs);
    fPage.channelPairs.clear();
    fPage.channelPairsText.SetTo("");
    for (int32_t pair = 0; pair < outputs / 2; ++pair)
    {
        const PString left = engine->ASIOOutputChannelName(2 * pair);
        const PString right = engine->ASIOOutputChannelName(2 * pair + 1);
        fPage.channelPairs.push_back(MenuItem(PString::Format("%s/%s", left.String(), right.String()),
                                              audio_command::kChannelPair, pair,
                                              pair == fOptions.asioChannel));
    }
    MarkFirstWhenNoneIs(fPage.channelPairs);
}

std::vector<PString> AudioDeviceCommands::InputNames(AudioRenderer& renderer, const char* hostAPI)
{
    auto* engine = dynamic_cast<AudioDeviceEngine*>(renderer.Devices());
    if (engine == nullptr || hostAPI == nullptr) return {};
    return engine->InputChoices(host_api::CodeOf(hostAPI));
}

void AudioDeviceCommands::RefreshInputs()
{
    fPage.inputs.clear();
    fPage.inputs.push_back(MenuItem(CopyOf(AudioDeviceEngine::kNoInputName), audio_command::kAudioInput, 0,
                                    fOptions.audioInput.View() == AudioDeviceEngine::kNoInputName));
    int32_t index = 1;
    for (const PString& name : InputNames(fRenderer, fOptions.hostAPI.String()))
        fPage.inputs.push_back(
            MenuItem(name, audio_command::kAudioInput, index++, fOptions.audioInput.View() == name.View()));
    MarkFirstWhenNoneIs(fPage.inputs);
    fPage.inputsEnabled = fPage.inputs.size() > 1;
    fPage.inputNotes = fOptions.audioInputNotes;
}

// ---------------------------------------------------------------------------------------------------------
// Commands

void AudioDeviceCommands::HandleDriverNotification(bool rateChanged)
{
    // The driver's own period and rate from now on.
    fRenderer.ReopenASIO(0, 0);
    fOptions.bufferMilliseconds = 0;
    fOptions.sampleRate = 0;
    if (rateChanged) SyncHubRate();
    RefreshBufferMenu(DefaultMilliseconds());
    RefreshRateMenu(fRenderer.SampleRate());
    RefreshActualSize();
}

void AudioDeviceCommands::HandleHostAPI(const PMessage& message)
{
    const char* name = message.GetString("Name");
    if (name == nullptr || std::strcmp(name, fOptions.hostAPI.String()) == 0) return;
    fOptions.hostAPI.SetTo(name);
    int32_t index = kNoAudioIndex;
    message.FindInt32("ID", &index);
    fOptions.audioDevice.SetTo("");
    const host_api::Entry* entry = host_api::FindByName(name);
    const bool callback = entry != nullptr && entry->callbackDriver;

    fPage.devices.clear();
    if (index != kNoAudioIndex && fRenderer.GetDeviceCount(index) >= 1)
    {
        fPage.devicesEnabled = fPage.sampleRatesEnabled = true;
        fPage.bufferSizesEnabled = !IsServerBufferAPI();
        fPage.testEnabled = true;
        // The count is asked again at every step: listing may change it.
        for (int32_t device = 0; device < fRenderer.GetDeviceCount(index); ++device)
        {
            if (!fRenderer.IsDeviceAvailable(index, device)) continue;
            const PString deviceName = CopyOf(fRenderer.GetDeviceName(index, device));
            if (fOptions.audioDevice.IsEmpty()) fOptions.audioDevice = deviceName;
            AudioMenuItem item =
                MenuItem(deviceName, audio_command::kDevice, device,
                         std::strcmp(fOptions.audioDevice.String(), deviceName.String()) == 0);
            item.name = deviceName;
            fPage.devices.push_back(std::move(item));
        }
        MarkFirstWhenNoneIs(fPage.devices);
    }
    else
    {
        fPage.devices.push_back(MenuItem(CopyOf("<none>"), 0, 0, true));
        fPage.devicesEnabled = false;
        if (index == kNoAudioIndex)
        {
            fPage.sampleRatesEnabled = fPage.bufferSizesEnabled = fPage.testEnabled = false;
            fPage.channelPairsEnabled = false;
            fPage.controlPanelShown = false;
        }
    }
    if (entry != nullptr && entry->chosenBufferMilliseconds > 0)
        fOptions.bufferMilliseconds = entry->chosenBufferMilliseconds;
    const uint32_t modifiers = fHooks.modifiers ? fHooks.modifiers() : 0;
    if (callback && (modifiers & key_modifier::kControl) == 0)
        fOptions.sampleRate = fOptions.bufferMilliseconds = 0;
    if (!SelectDevice()) ShowFailure();
    TakeTheDriversRate();
    fPage.channelPairsEnabled = callback;
    fPage.controlPanelShown = callback;
    RefreshBufferMenu(DefaultMilliseconds());
    if (IsServerBufferAPI()) fPage.bufferSizesEnabled = false;
    RefreshRateMenu(fRenderer.SampleRate());
    RefreshActualSize();
    RefreshChannelPairs();
    RefreshInputs();
    fPage.hostAPIs = BuildHostAPIItems(fRenderer, fOptions.hostAPI.String(), nullptr);
}

void AudioDeviceCommands::HandleDevice(const PMessage& message)
{
    const char* name = message.GetString("Name");
    if (name == nullptr || std::strcmp(name, fOptions.audioDevice.String()) == 0) return;
    fOptions.audioDevice.SetTo(name);
    if (IsCallbackAPI()) fOptions.sampleRate = fOptions.bufferMilliseconds = 0;
    if (!SelectDevice()) ShowFailure();
    RefreshBufferMenu(DefaultMilliseconds());
    if (IsServerBufferAPI()) fPage.bufferSizesEnabled = false;
    RefreshRateMenu(fRenderer.SampleRate());
    RefreshActualSize();
    RefreshChannelPairs();
}

void AudioDeviceCommands::HandleChannelPair(const PMessage& message)
{
    int32_t pair = 0;
    message.FindInt32("channel", &pair);
    fOptions.asioChannel = std::max(pair, 0);
    if (!SelectDevice()) ShowFailure();
    TakeTheDriversRate();
    if (!IsCallbackAPI()) return;
    RefreshBufferMenu(DefaultMilliseconds());
    RefreshRateMenu(fRenderer.SampleRate());
    RefreshActualSize();
}

void AudioDeviceCommands::HandleBufferSize(const PMessage& message)
{
    int32_t milliseconds = 0;
    message.FindInt32("fpb", &milliseconds);
    fOptions.bufferMilliseconds = std::max(milliseconds, 0);
    if (IsCallbackAPI())
        fRenderer.ReopenASIO(fOptions.sampleRate, fOptions.bufferMilliseconds);
    else
        SelectDevice(); // a failure was shown by the renderer already
    TakeTheDriversRate();
    RefreshBufferMenu(fOptions.bufferMilliseconds != 0 ? 0 : DefaultMilliseconds());
    RefreshActualSize();
}

void AudioDeviceCommands::HandleSampleRate(const PMessage& message)
{
    int32_t rate = 0;
    message.FindInt32("rate", &rate);
    fOptions.sampleRate = std::max(rate, 0);
    if (fRenderer.IsNotASIODevice())
        SelectDevice();
    else
        fRenderer.ReopenASIO(fOptions.sampleRate, fOptions.bufferMilliseconds);
    TakeTheDriversRate();
    SyncHubRate();
    RefreshRateMenu(fOptions.sampleRate != 0 ? 0 : fRenderer.SampleRate());
    RefreshActualSize();
}

void AudioDeviceCommands::HandleAudioInput(const PMessage& message)
{
    const char* name = message.GetString("Name");
    if (name == nullptr || std::strcmp(name, fOptions.audioInput.String()) == 0) return;
    fOptions.audioInput.SetTo(name);
    if (auto* engine = dynamic_cast<AudioDeviceEngine*>(fRenderer.Devices())) engine->SetInputDevice(name);
    // The input opens (or closes) with the device.
    if (host_api::CodeOf(fOptions.hostAPI.View()) != device_code::kDisabled && !SelectDevice()) ShowFailure();
    TakeTheDriversRate();
    RefreshInputs();
    RefreshActualSize();
}

void AudioDeviceCommands::HandleAudioInputNotes(const PMessage& message)
{
    int32_t state = 0;
    message.FindInt32("state", &state);
    fOptions.audioInputNotes = state != 0;
    if (auto* engine = dynamic_cast<AudioDeviceEngine*>(fRenderer.Devices()))
        engine->SetInputPlaysNotes(fOptions.audioInputNotes);
    fPage.inputNotes = fOptions.audioInputNotes;
}
