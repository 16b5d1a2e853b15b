#pragma once

#include <cstdint>
#include <memory>

class AudioFile;
class RTSongRendererHandler;

// The "Audio" page's test tone ('TSTa'): two seconds of a 440 Hz sine at half full scale (-6 dB) on both
// channels, faded in and out over 40 ms. It plays as a preview song on the playback hub (an audio track
// holding the pool's "#audiotest" clip), so it takes the same path to the output as every other sound; the
// same command while it still sounds stops it.
class AudioTestTone
{
public:
    static constexpr float kFrequency = 440.0f;
    static constexpr int32_t kSeconds = 2;
    static constexpr int32_t kChannels = 2;
    static constexpr const char* kSampleName = "#audiotest";

    // A new tone at rate (48 kHz when rate is not positive).
    static std::shared_ptr<const AudioFile> MakeTone(int32_t rate);

    // Stops the renderer of owner when it is playing (false); else starts the tone as owner's renderer, its
    // clip made at rate when the audio sample pool holds none at that rate (true, or false when the hub
    // refused it).
    static bool Toggle(RTSongRendererHandler& hub, void* owner, int32_t rate);
};
