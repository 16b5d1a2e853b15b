#pragma once

#include "framework/FourCC.h"
#include "framework/TObjectList.h"
#include "ui/toolkit/UIBackground.h"

#include <cstdint>

class EditorPreferences;
class EditorVariableRegistry;
class MIDIDeviceManager;
class UICheckBox;
class UIMenuField;
struct EditorOptionValues;
struct MIDIDevice;

// What the MIDI page's device menus post.
namespace midi_command
{
inline constexpr uint32_t kInput = FourCC("MidI");
inline constexpr uint32_t kOutput = FourCC("MidO");
inline constexpr uint32_t kMCUInput = FourCC("McuI");
inline constexpr uint32_t kMCUOutput = FourCC("McuO");
} // namespace midi_command

// The "MIDI" page of the standalone's settings: the MIDI input, the default MIDI output and the Mackie
// Control ports as menus whose items post 'MidI', 'MidO', 'McuI' and 'McuO' to the editor window, and the
// transport and reset switches as check boxes that set the editor's preferences through the bound-variable
// commands. The page opens or closes nothing itself: the Mackie Control switches post their port's menu
// message again, and the window's handler opens or closes the port by the switch.
class MIDISettingsPage : public UIBackground
{
public:
    static constexpr const char* kName = "MIDI";
    static constexpr const char* kNone = "None";

    MIDISettingsPage(MIDIDeviceManager& devices, EditorOptionValues& options, EditorPreferences& preferences,
                     EditorVariableRegistry& variables);
    ~MIDISettingsPage() override;

    // The page of the settings window that is open, or null.
    static MIDISettingsPage* Current();

    // A device menu from an enumeration: "None" (ID -1) first, then the devices; the item named stored is
    // marked, else the first; with no device the menu holds "None" only and is disabled. The device count.
    static int32_t FillDeviceMenu(UIMenuField* field, const TObjectList<MIDIDevice*>& devices,
                                  const char* stored, uint32_t what);
    // The four device menus again from fresh enumerations with the stored names, and the rows they enable.
    // Nothing is opened or closed.
    void RescanDevices();

    UIMenuField* InputMenu() const { return fInput; }
    UIMenuField* OutputMenu() const { return fOutput; }
    UIMenuField* MCUInputMenu() const { return fMCUInput; }
    UIMenuField* MCUOutputMenu() const { return fMCUOutput; }

private:
    UICheckBox* AddSwitch(UIElement* row, const char* label, const char* help, const char* key,
                          uint32_t what);
    void SetMCUReception(bool on);
    void SetMCUSending(bool on);
    // The stored MCU port again to the window, after its switch changed.
    void PostMCUPort(uint32_t what, const char* name);
    void FillMCUInput();
    void FillMCUOutput();

    MIDIDeviceManager& fDevices;
    EditorOptionValues& fOptions;
    EditorPreferences& fPreferences;
    EditorVariableRegistry& fVariables;
    UIMenuField* fInput = nullptr;
    UIMenuField* fOutput = nullptr;
    UIMenuField* fMCUInput = nullptr;
    UIMenuField* fMCUOutput = nullptr;
    UICheckBox* fReceiveMCU = nullptr;
    UICheckBox* fSendMCU = nullptr;
    int fFrameRate = 24;
    // Enabled only while there is an input device (rows 4 and 5), or an output device (rows 7 and 9 to 14).
    TList<UIElement*> fNeedInput;
    TList<UIElement*> fNeedOutput;
};
