#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A decoded audio clip as audio phrases read it: interleaved float samples. Holding it keeps the samples
// alive, even when the pool decodes the file again at a new rate meanwhile.
struct AudioClip
{
    std::shared_ptr<const float> samples;
    size_t frames = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
};

// What the pool knows of a sample id.
enum class AudioClipState
{
    kUnknownId, // no entry (never added, or the pool was cleared since)
    kFailed,    // the entry's file is missing or could not be decoded
    kReady,
};

// What the phrase model needs of the audio sample pool. The file layer installs the pool; without one every
// audio phrase counts as missing.
class AudioSampleSource
{
public:
    // Same form as the song's load feedback: kind 0 adds an entry, 1 updates it; returns the entry.
    using ProgressCallback = void* (*)(int kind, void* userData, void* entry, const char* text, float value);

    virtual ~AudioSampleSource() = default;

    // The id of the entry for path, adding (and decoding) it when new; 0 when none can be made.
    virtual int32_t AddSample(const char* path) = 0;
    // The decoded clip of id, when kReady; clip may be null to only ask.
    virtual AudioClipState GetClip(int32_t id, AudioClip* clip) = 0;
    // Progress shown while files decode; null removes it.
    virtual void SetProgressCallback(ProgressCallback callback, void* userData) = 0;
};

// The installed source, or null. Install before audio phrases load; remove only when none can call it.
AudioSampleSource* GetAudioSampleSource();
void SetAudioSampleSource(AudioSampleSource* source);
