#include "standalone/MIDIDeviceChoices.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "standalone/settings/MIDISettingsPage.h"

bool HandleMIDIDeviceChoice(const PMessage& message, MIDIDeviceManager& devices, EditorOptionValues& options,
                            EditorPreferences& preferences,
                            const std::function<void(const PString&)>& showError)
{
    const char* name = message.GetString("Name");
    if (name == nullptr) name = "";
    int32_t result = 0;
    const char* failure = nullptr;
    switch (message.what)
    {
    case midi_command::kInput:
        options.midiIn.SetTo(name);
        result = devices.SetMIDIInput(name);
        failure = "Could not set MIDI Input Device:\n%s";
        break;
    case midi_command::kOutput:
        options.midiOut.SetTo(name);
        result = devices.SetDefaultOutput(name);
        failure = "Could not set MIDI Output Device:\n%s";
        break;
    case midi_command::kMCUInput:
        preferences.mcu_input_midi_port.SetTo(name);
        result = devices.SetMCUInput(name);
        failure = "Could not set MCU MIDI Input Device:\n%s";
        break;
    case midi_command::kMCUOutput:
        preferences.mcu_output_midi_port.SetTo(name);
        result = devices.SetMCUOutput(name);
        failure = "Could not set MCU MIDI Output Device:\n%s";
        break;
    default:
        return false;
    }
    if (result != 0 && showError) showError(PString::Format(failure, name));
    if (MIDISettingsPage* page = MIDISettingsPage::Current()) page->RescanDevices();
    return true;
}
