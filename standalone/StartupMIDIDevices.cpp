#include "standalone/StartupMIDIDevices.h"

#include "standalone/midi/MIDIDeviceManager.h"

namespace
{

constexpr const char* kNoDevice = "<None>";

bool NamesADevice(const PString& name)
{
    return name != "N/A" && name != "None";
}

bool NamesAnInput(const PString& name)
{
    return name != kNoDevice && name != "None";
}

void LogLine(const StartupMIDIDeviceHooks& hooks, const PString& text, const char* status)
{
    if (hooks.log) hooks.log(text.String(), status);
}

void Pause(const StartupMIDIDeviceHooks& hooks)
{
    if (hooks.sleep) hooks.sleep(hooks.failurePauseMillis);
}

void OpenOutput(MIDIDeviceManager& devices, PString& name, const StartupMIDIDeviceHooks& hooks)
{
    LogLine(hooks, PString::Format("Setting MIDI output to \"%s\"...", name.String()), "");
    if (devices.SetDefaultOutput(name.String()) != 0)
    {
        devices.DefaultMIDIOutputName(name);
        // With no device to fall back on there is no second try, so no second failure to report and nothing
        // for the user to read: a machine without MIDI outputs starts without a pause.
        if (!NamesADevice(name)) return;
        if (devices.SetDefaultOutput(name.String()) == 0)
        {
            LogLine(hooks, PString("-"), "Done");
            return;
        }
        LogLine(hooks, PString::Format("Error: could not set MIDI output device: %s", name.String()), "");
        Pause(hooks);
        return;
    }
    LogLine(hooks, PString("-"), "Done");
}

void OpenInput(MIDIDeviceManager& devices, PString& name, const StartupMIDIDeviceHooks& hooks)
{
    if (name.IsEmpty()) return;
    LogLine(hooks, PString::Format("Setting MIDI input to \"%s\"...", name.String()), "");
    if (NamesAnInput(name) && devices.SetMIDIInput(name.String()) != 0)
    {
        devices.DefaultMIDIInputName(name);
        const bool retried = NamesADevice(name) && devices.SetMIDIInput(name.String()) == 0;
        if (!retried)
        {
            LogLine(hooks, PString::Format("Error: could not set MIDI input device: %s", name.String()), "");
            Pause(hooks);
            name.SetTo(kNoDevice);
            return;
        }
    }
    LogLine(hooks, PString("-"), "Done");
}

void OpenMCUPort(PString& name, const char* stepFormat, const char* errorFormat,
                 const std::function<int32_t(const char*)>& open, const StartupMIDIDeviceHooks& hooks)
{
    if (name.IsEmpty()) return;
    LogLine(hooks, PString::Format(stepFormat, name.String()), "");
    if (NamesAnInput(name) && open(name.String()) != 0)
    {
        LogLine(hooks, PString::Format(errorFormat, name.String()), "");
        Pause(hooks);
        name.SetTo(kNoDevice);
        return;
    }
    LogLine(hooks, PString("-"), "Done");
}

} // namespace

void OpenStartupMIDIDevices(MIDIDeviceManager& devices, StartupMIDIDeviceNames& names,
                            const StartupMIDIDeviceHooks& hooks)
{
    OpenOutput(devices, names.output, hooks);
    OpenInput(devices, names.input, hooks);
    if (names.receiveMCU)
        OpenMCUPort(
            names.mcuInput, "Setting MCU MIDI input to \"%s\"...",
            "Error: could not set MCU MIDI input device: %s",
            [&devices](const char* name) { return devices.SetMCUInput(name); }, hooks);
    if (names.sendMCU)
        OpenMCUPort(
            names.mcuOutput, "Setting MCU MIDI output to \"%s\"...",
            "Error: could not set MCU MIDI output device: %s",
            [&devices](const char* name) { return devices.SetMCUOutput(name); }, hooks);
}
