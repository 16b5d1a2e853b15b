#pragma once

#include <cstdint>

// The editor's audio settings. The preference load overwrites them; the first three seed the sound-font
// roster at start.
struct EditorAudioSettings
{
    float soundFontGain = 1.0f;
    int32_t reverbOn = 1;
    int32_t chorusOn = 1;
    float masterGain = 1.0f;
    int32_t sampleRate = 48000;
    int32_t bufferMilliseconds = 10;
};
