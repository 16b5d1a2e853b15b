#pragma once

#include "framework/PString.h"

#include <cstdint>

// The audio export format code of the editor's setting: which file kind, sample encoding and width a render
// to an audio file writes, and the file-name parts built from it.
namespace audio_export_format
{
constexpr int32_t kWAV16 = 0;
constexpr int32_t kWAVFloat = 1;
constexpr int32_t kWAV24 = 2;
constexpr int32_t kWAV32 = 3;
constexpr int32_t kAIFF16 = 16;
constexpr int32_t kAIFFFloat = 17;
constexpr int32_t kAIFF24 = 18;
constexpr int32_t kAIFF32 = 19;
} // namespace audio_export_format

struct AudioExportFormat
{
    int32_t kind = 0;      // sound_file_kind
    uint32_t encoding = 0; // sound_encoding: PCM or float
    int16_t bitsPerSample = 0;
    const char* extension = ".wav";
};

// Any code decodes: WAV below 4, AIFF otherwise; float for 1 and 17; 16 bits for 0 and 16, 24 for 2 and
// 18, 32 otherwise; ".aiff" above 15.
AudioExportFormat DecodeAudioExportFormat(int32_t code);

// The file name with the sample format and the rate inserted before its extension: "_16", "_24", "_32" or
// "_flt", then "_44.1", "_88.2", "_176.4" or the rate in whole kHz ("song.wav", 2, 48000 gives
// "song_24_48.wav"). Only the last part of the path is searched for the extension.
PString AppendAudioFormatToFileName(int32_t code, const char* path, int32_t sampleRate);

// The path split at the "." of its file name's extension: base (all of it without one) and extension
// ("." included, empty without one). A dot in a folder name is no extension.
void SplitFileExtension(const char* path, PString* base, PString* extension);
