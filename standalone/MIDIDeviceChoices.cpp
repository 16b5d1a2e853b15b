#include "standalone/MIDIDeviceChoices.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"
#include "editor/EditorTransport.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "standalone/settings/MIDISettingsPage.h"

#include <cstring>

namespace
{
// The name an MCU port is opened with: nothing while its switch is off, or while no port was ever chosen
// (the start-up leaves "<None>" for a port that would not open).
const char* MCUPortToOpen(bool on, const char* name)
{
    if (!on || name[0] == '\0' || std::strcmp(name, "<None>") == 0) return "None";
    return name;
}

void SetMackieControlReception(bool on)
{
    uint32_t bits = transport_reception::Get() & ~transport_reception::kMackieControl;
    if (on) bits |= transport_reception::kMackieControl;
    transport_reception::Set(bits);
}
} // namespace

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
    // An MCU port is open only while its switch is on; the name is kept either way.
    case midi_command::kMCUInput:
        preferences.mcu_input_midi_port.SetTo(name);
        SetMackieControlReception(preferences.receive_midi_mcu != 0);
        result = devices.SetMCUInput(MCUPortToOpen(preferences.receive_midi_mcu != 0, name));
        failure = "Could not set MCU MIDI Input Device:\n%s";
        break;
    case midi_command::kMCUOutput:
        preferences.mcu_output_midi_port.SetTo(name);
        result = devices.SetMCUOutput(MCUPortToOpen(preferences.send_midi_mcu != 0, name));
        failure = "Could not set MCU MIDI Output Device:\n%s";
        break;
    default:
        return false;
    }
    if (result != 0 && showError) showError(PString::Format(failure, name));
    if (MIDISettingsPage* page = MIDISettingsPage::Current()) page->RescanDevices();
    return true;
}
