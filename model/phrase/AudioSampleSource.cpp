#include "model/phrase/AudioSampleSource.h"

#include <atomic>

namespace
{
std::atomic<AudioSampleSource*> gAudioSampleSource{nullptr};
} // namespace

AudioSampleSource* GetAudioSampleSource()
{
    return gAudioSampleSource.load(std::memory_order_acquire);
}

void SetAudioSampleSource(AudioSampleSource* source)
{
    gAudioSampleSource.store(source, std::memory_order_release);
}
