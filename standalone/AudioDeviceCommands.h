#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <vector>

class AudioRenderer;
class PMessage;
struct EditorOptionValues;

// The audio device commands the settings page and the callback driver send to the application looper.
namespace audio_command
{
constexpr uint32_t kResetRequest = 2011;
constexpr uint32_t kBufferSizeChange = 2012;
constexpr uint32_t kSampleRateChange = 2013;
constexpr uint32_t kHostAPI = FourCC("HAPI");     // "Name", "ID"
constexpr uint32_t kDevice = FourCC("HDEV");      // "Name" (items also carry "ID")
constexpr uint32_t kChannelPair = FourCC("ASCH"); // "channel"
constexpr uint32_t kBufferSize = FourCC("Abuf");  // "fpb": milliseconds, 0 the device's own
constexpr uint32_t kSampleRate = FourCC("Srat");  // "rate": Hz, 0 the device's own
constexpr uint32_t kControlPanel = FourCC("AsiW");
constexpr uint32_t kAudioInput = FourCC("AInp");      // "Name"
constexpr uint32_t kAudioInputNotes = FourCC("AInN"); // "state": 1 on
} // namespace audio_command

// One item of a menu of the audio page: its label and the command it sends (what, and the value of its
// field; the device items also carry the name).
struct AudioMenuItem
{
    PString label;
    uint32_t what = 0;
    int32_t value = 0;
    PString name;
    bool separator = false;
    bool marked = false;
};

// What the audio settings page shows of the device; the commands refresh it, the page draws it.
struct AudioDevicePageState
{
    // Empty: the page's host API menu keeps what it shows.
    std::vector<AudioMenuItem> hostAPIs;
    std::vector<AudioMenuItem> devices;
    bool devicesEnabled = true;
    std::vector<AudioMenuItem> bufferSizes;
    bool bufferSizesEnabled = true;
    std::vector<AudioMenuItem> sampleRates;
    bool sampleRatesEnabled = true;
    PString actualSize; // after "Actual buffer size:"
    std::vector<AudioMenuItem> channelPairs;
    bool channelPairsEnabled = true;
    PString channelPairsText; // shown in the disabled menu when the callback driver is not open
    bool testEnabled = true;
    bool controlPanelShown = false;
    // "None" and the inputs the chosen API can open beside its output.
    std::vector<AudioMenuItem> inputs;
    bool inputsEnabled = true;
    bool inputNotes = false;
};

// The host API menu: "Audio Disabled" (-2) and every API of the renderer with a device; chosen gets the index
// the stored name selects (-2 for "Audio Disabled", 0 when it matches none).
std::vector<AudioMenuItem> BuildHostAPIItems(AudioRenderer& renderer, const char* stored, int32_t* chosen);
// The buffer-size menu from the stored length (ms), the default length in ms (0: plain "Default") and the
// frames in use: "Default", a separator, the fixed lengths, and the stored one when it is none of them.
std::vector<AudioMenuItem> BuildBufferSizeItems(int32_t stored, int32_t defaultMilliseconds, int32_t frames);
// The sample-rate menu from the stored rate and the default rate (0: plain "Default").
std::vector<AudioMenuItem> BuildSampleRateItems(int32_t stored, int32_t defaultRate);
// "%d samples, %.2f msec".
PString ActualSizeText(int32_t frames, int32_t rate);
// Whether the renderer's callback driver is open at another rate than the stored one (not 0): a JACK server
// keeps the rate it was started with, whatever its clients ask, and the stored rate is then not in force.
bool CallbackDriverKeepsItsOwnRate(const AudioRenderer& renderer, int32_t storedRate);

// Executes the audio device commands on the application looper: each one changes the editor's audio
// preferences, opens or reconfigures the device through the renderer, and refreshes the page's state. That
// state is the looper's own, refreshed whoever holds the main window meanwhile: the page takes it under the
// window's lock when it is shown, so a period or a rate chosen while the window was busy is not left off its
// menus.
class AudioDeviceCommands
{
public:
    // The inputs a host API offers beside its output, after "None" (the renderer's device side answers).
    static std::vector<PString> InputNames(AudioRenderer& renderer, const char* hostAPI);

    struct Hooks
    {
        // The keyboard's modifiers (key_modifier bits); Ctrl held keeps rate and buffer on a new callback
        // driver API.
        std::function<uint32_t()> modifiers;
        // The output's rate changed: the song reloads its audio clips and the song view follows.
        std::function<void()> rateChanged;
        // The callback driver has no control panel of its own (JACK): the text is shown as a hint beside
        // the page's control panel button.
        std::function<void(const char* text)> showControlPanelHint;
    };

    static constexpr const char* kErrorTitle = "Audio Error";
    // The callback driver's own failures (a rate it refused).
    static constexpr const char* kDriverErrorTitle = "ASIO Error";
    static constexpr const char* kJackSettingsHint =
        "The JACK server owns the period and the sample rate.\nChange them in the server's own settings\n"
        "(QjackCtl's Setup, or jackd's -p and -r options):\nthe program follows the server when they change.";

    AudioDeviceCommands(AudioRenderer& renderer, EditorOptionValues& options, AudioDevicePageState& page,
                        Hooks hooks);

    static bool IsCommand(uint32_t what);
    // False for a message that is none of the commands.
    bool Handle(const PMessage& message);
    // The page as it opens, from the stored preferences and what the renderer has open; apiIndex is the
    // chosen entry of the host API menu (-2 for "Audio Disabled"). Changes no preference and no device.
    void FillPage(int32_t apiIndex);
    // The whole page, its host API menu with it, as the device the renderer has open now and the stored
    // preferences have it: for a page made before that device opened (the start-up opens it once the window,
    // and the page with it, is built).
    void FillPageFromDevice();

private:
    void HandleDriverNotification(bool rateChanged);
    void HandleHostAPI(const PMessage& message);
    void HandleDevice(const PMessage& message);
    void HandleChannelPair(const PMessage& message);
    void HandleBufferSize(const PMessage& message);
    void HandleSampleRate(const PMessage& message);
    void HandleAudioInput(const PMessage& message);
    void HandleAudioInputNotes(const PMessage& message);

    bool SelectDevice();
    void ShowFailure();
    int32_t DefaultMilliseconds() const;
    void RefreshBufferMenu(int32_t defaultMilliseconds);
    // Marks the stored rate, with defaultRate in the "Default" entry; when the callback driver runs at
    // another rate than the stored one, marks "Default" with the rate in force.
    void RefreshRateMenu(int32_t defaultRate);
    // Whether the callback driver is open at another rate than the stored one (a JACK server keeps the rate
    // it was started with).
    bool DriverKeepsItsOwnRate() const;
    // After an open: a stored rate the callback driver did not take is reported and goes back to 0, the
    // driver's own.
    void TakeTheDriversRate();
    void RefreshActualSize();
    void SyncHubRate();
    void RefreshChannelPairs();
    // The input menu for the chosen API; a stored input the API does not offer shows as "None".
    void RefreshInputs();
    bool IsCallbackAPI() const;
    bool IsServerBufferAPI() const;

    AudioRenderer& fRenderer;
    EditorOptionValues& fOptions;
    AudioDevicePageState& fPage;
    Hooks fHooks;
};
