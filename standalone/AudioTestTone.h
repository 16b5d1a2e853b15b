#pragma once

#include <cstdint>
#include <memory>

class AudioFile;
class AudioRenderer;

// The "Audio" page's test tone ('TSTa'): two seconds of a 440 Hz sine at half full scale (-6 dB) on both
// channels, faded in and out over 40 ms, mixed into the output as the audio preview. The same command while
// the tone still sounds stops it.
class AudioTestTone
{
public:
    static constexpr float kFrequency = 440.0f;
    static constexpr int32_t kSeconds = 2;
    static constexpr int32_t kChannels = 2;

    // The tone at the rate (made once per rate, then shared).
    static std::shared_ptr<const AudioFile> ToneAt(int32_t rate);

    // Starts the tone at the renderer's rate, or stops it when it is playing. True when it started.
    static bool Toggle(AudioRenderer& renderer);
};
