#pragma once

#include "framework/PString.h"

#include <cstdint>

// The one-line descriptions the file browser shows under a selected audio file, and the first sampler loop
// of a WAV file. Each opens the file read-only, walks its chunks, decodes the format chunk and closes it.

// "WAV stereo 16-bit PCM @ 44100 Hz"; false with "WAV [open error]" (cannot open, not RIFF/WAVE, neither PCM
// nor float) or "WAV [prg error]" (null path).
bool WavInfoText(const char* path, PString& text);
// The same for AIFF and AIFC ("AIFF …", integer PCM only).
bool AiffInfoText(const char* path, PString& text);
// The description of an audio file chosen by its extension (".wav", ".WAV", ".wave", ".WAVE", ".bwf", ".BWF",
// then ".aif", ".AIF", ".aiff", ".AIFF", exact case); false and an empty text for any other file or one that
// does not read.
bool AudioFileInfoText(const char* path, PString& text);
