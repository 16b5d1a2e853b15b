#pragma once

#include <cstdint>

// The process-wide listener that sees every note the song renderers send (the virtual keyboard lights its
// keys with it) and controller 123 whenever they silence tracks. Null until a keyboard installs one. Called
// on the audio thread: a monitor must neither block nor allocate.
using NoteMonitor = void (*)(uint8_t status, uint8_t data1, uint8_t data2, int32_t trackId, int32_t value);

void SetNoteMonitor(NoteMonitor monitor);
NoteMonitor GetNoteMonitor();

// Calls the installed monitor, if any.
void ReportToNoteMonitor(uint8_t status, uint8_t data1, uint8_t data2, int32_t trackId, int32_t value);

// Controller 123 with the value 100 for one track (its id) or for every track (0).
inline void ReportAllNotesOffToNoteMonitor(int32_t trackId)
{
    ReportToNoteMonitor(0xB0, 123, 100, trackId, 100);
}
