#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>

class MIDIDeviceManager;

// The MIDI devices the editor stores by name. The start-up opens each and leaves here the name it settled on:
// the default device after a retry, "<None>" for an input that would not open.
struct StartupMIDIDeviceNames
{
    PString output;
    PString input;
    PString mcuInput;
    PString mcuOutput;
    // "receive_midi_mcu" and "send_midi_mcu": an MCU port whose switch is off is not opened and keeps its
    // name.
    bool receiveMCU = false;
    bool sendMCU = false;
};

struct StartupMIDIDeviceHooks
{
    // A start-up log line: step text and status.
    std::function<void(const char* text, const char* status)> log;
    // The pause after a device that would not open, so that the user can read the line.
    std::function<void(int32_t milliseconds)> sleep;
    int32_t failurePauseMillis = 2000;
};

// Opens the default output, the MIDI input and the MCU input and output (those switched on) in that order.
// The output and the input get one retry with the system's default device; the MCU ports none. A failure is
// said on the start-up log and never stops the start.
void OpenStartupMIDIDevices(MIDIDeviceManager& devices, StartupMIDIDeviceNames& names,
                            const StartupMIDIDeviceHooks& hooks);
