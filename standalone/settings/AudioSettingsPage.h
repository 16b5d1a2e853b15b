#pragma once

#include "standalone/AudioDeviceCommands.h"
#include "ui/toolkit/UIBackground.h"

#include <cstdint>
#include <vector>

class AudioRenderer;
class TESKEditor;
class UIButton;
class UICheckBox;
class UIMenuField;
class UIOutputLevelMeter;
class UISliderControl;
class UIString;
struct EditorOptionValues;

// The "Audio" page of the standalone's settings: host API, device, channel pair, sample rate and buffer size
// as menus whose items post the audio device commands, the actual buffer size, the test tone, Master Gain
// and the master level meter. The page does no device work: the commands run on the application looper and
// leave what the page shows in an AudioDevicePageState, which Show puts on the controls.
class AudioSettingsPage : public UIBackground
{
public:
    static constexpr uint32_t kTestTone = FourCC("TSTa");
    static constexpr const char* kName = "Audio";
    // The lowest Master Gain the slider offers, and the floor of its dB conversion.
    static constexpr float kGainFloorDb = -60;
    static constexpr float kGainCeilingDb = 12;

    // The page starts from the stored preferences and what the renderer has open. Master Gain writes the
    // preference and the renderer's gain. With an editor, its meter thread feeds the page's level meter for
    // as long as the page lives.
    AudioSettingsPage(AudioRenderer& renderer, EditorOptionValues& options, TESKEditor* editor = nullptr);
    ~AudioSettingsPage() override;

    // The page of the settings window that is open, or null. The application looper refreshes it.
    static AudioSettingsPage* Current();

    // Puts the state the commands left on the menus, the text and the buttons. Window thread, or with the
    // window locked.
    void Show(const AudioDevicePageState& state);

    // The host API menu: "Audio Disabled" (-2) and every API of the renderer with a device; chosen gets the
    // index the stored name selects (-2 for "Audio Disabled", 0 when it matches none).
    static std::vector<AudioMenuItem> HostAPIItems(AudioRenderer& renderer, const char* stored,
                                                   int32_t* chosen);
    // Master Gain's dB for a linear gain (never below -120), and the linear gain the slider stores for a dB
    // value (0 at -120 dB and below).
    static float GainToDb(float gain);
    static float DbToGain(float db);

    UIMenuField* HostAPIMenu() const { return fHostAPI; }
    UIMenuField* DeviceMenu() const { return fDevice; }
    UIMenuField* ChannelMenu() const { return fChannels; }
    UIMenuField* RateMenu() const { return fRate; }
    UIMenuField* BufferMenu() const { return fBuffer; }
    UIString* ActualSize() const { return fActualSize; }
    UIMenuField* InputMenu() const { return fInput; }
    UICheckBox* InputNotesBox() const { return fInputNotes; }
    UIButton* TestButton() const { return fTest; }
    UIButton* ControlPanelButton() const { return fControlPanel; }
    UISliderControl* GainSlider() const { return fGain; }
    UIOutputLevelMeter* Meter() const { return fMeter; }

private:
    void OnGainChanged();

    AudioRenderer& fRenderer;
    EditorOptionValues& fOptions;
    TESKEditor* fEditor;
    UIMenuField* fHostAPI = nullptr;
    UIMenuField* fDevice = nullptr;
    UIMenuField* fChannels = nullptr;
    UIMenuField* fRate = nullptr;
    UIMenuField* fBuffer = nullptr;
    UIString* fActualSize = nullptr;
    UIMenuField* fInput = nullptr;
    UICheckBox* fInputNotes = nullptr;
    UIButton* fTest = nullptr;
    UIButton* fControlPanel = nullptr;
    UISliderControl* fGain = nullptr;
    UIOutputLevelMeter* fMeter = nullptr;
};
