#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class EditorCommandTable;
class TESKEditor;

// Which transport commands from MIDI input the editor obeys; the preference load sets them.
namespace transport_reception
{
inline constexpr uint32_t kMackieControl = 0x1;  // "receive_midi_mcu"
inline constexpr uint32_t kMachineControl = 0x2; // "recv_mmc"
inline constexpr uint32_t kStartStop = 0x4;      // "rec_midistart"
inline constexpr uint32_t kSongPosition = 0x8;   // "rec_midispp"

uint32_t Get();
void Set(uint32_t bits);
} // namespace transport_reception

namespace transport_command
{
// A transport request from MIDI input, carried to the editor window's thread: "code" the request's code.
inline constexpr uint32_t kMIDITransport = FourCC("MTrq");
// The low four bits of a song position request; the bits above hold the position in sixteenths × 16.
inline constexpr int32_t kSongPositionKind = 5;
inline constexpr int32_t kKindMask = 0xF;
} // namespace transport_command

// The MIDI input layer's transport callback: MIDI start, stop, continue and song position, and the machine
// and Mackie control requests of the standalone's devices. Runs on the thread that delivers MIDI input (in
// the plug-in the host's audio thread), so it only posts the code to the editor window, whose thread stops,
// plays and moves the cursor; nothing once the editor or its window is gone. For the editor the calling code
// works for (TESKEditor::Current()).
void editor_transport_callback(int32_t code);
// The same for one editor: the listener each editor registers with the MIDI input layer on its bus, so that
// every editor of the process hears the requests of the input it listens to.
void PostMIDITransportRequest(void* editor, int32_t code);

// What one transport request does, on the editor window's thread, by the reception switches: stop (0), stop
// and return (1), play (2), play from the start (4), song position (kind 5), locate (6), a beat back (7) or
// forward (8), toggle the transport's loop (9). Mackie control and machine control may both act on one
// request.
void RunMIDITransportRequest(TESKEditor& editor, int32_t code);

// The window command that runs the posted requests.
void AddTransportCommands(EditorCommandTable& table);
