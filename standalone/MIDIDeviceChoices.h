#pragma once

#include <functional>

class EditorPreferences;
class MIDIDeviceManager;
class PMessage;
class PString;
struct EditorOptionValues;

// The MIDI page's device choices on the main window ('MidI', 'MidO', 'McuI', 'McuO'): each stores the chosen
// name in the editor's preferences and opens that device; an MCU port opens only while its switch
// ("receive_midi_mcu", "send_midi_mcu") is on and is closed otherwise, and the MCU input's switch also sets
// whether the surface's transport buttons are obeyed. A device that does not open keeps its name and is
// reported through showError with the text the choice names ("Could not set MIDI Input Device:\n%s", ...).
// After a choice the open MIDI page shows the devices again. False for any other message.
bool HandleMIDIDeviceChoice(const PMessage& message, MIDIDeviceManager& devices, EditorOptionValues& options,
                            EditorPreferences& preferences,
                            const std::function<void(const PString&)>& showError);
