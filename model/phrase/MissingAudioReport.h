#pragma once

#include <string>

// The program-wide report of audio files that loading a composition (or an audio phrase) could not find. The
// song empties it before it reads a composition; the editor shows it afterwards when it is not empty.
// Lines beyond 64 KiB of report are left out. Thread-safe.
void AppendMissingAudioFile(const char* path);
void ClearMissingAudioReport();
std::string GetMissingAudioReport();
