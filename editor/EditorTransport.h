#pragma once

#include <cstdint>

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

// The MIDI input layer's transport callback: stop (0), stop and return (1), play (2), play from the start (4)
// by the reception switches. Runs on the thread that delivers MIDI input; nothing once the editor or its
// window is gone. The cursor moves (song position, locate, steps) and the toggle wait for the song view and
// the transport inspector.
void editor_transport_callback(int32_t code);

// The "meterrenderer" thread's body: every 50 ms until the editor asks it to stop, the output peaks are
// taken (the level meters that show them come with the song view). Returns 0.
uint32_t meter_renderer_thread(TESKEditor* editor);
