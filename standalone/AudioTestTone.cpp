#include "standalone/AudioTestTone.h"

#include "fileio/AudioFile.h"
#include "playback/AudioRenderer.h"

#include <mutex>

namespace
{
std::mutex gToneMutex;
std::shared_ptr<const AudioFile> gTone; // under gToneMutex
} // namespace

std::shared_ptr<const AudioFile> AudioTestTone::ToneAt(int32_t rate)
{
    if (rate <= 0) rate = 48000;
    std::lock_guard lock(gToneMutex);
    if (gTone == nullptr || gTone->SampleRate() != rate)
    {
        auto tone = std::make_shared<AudioFile>(static_cast<size_t>(rate) * kSeconds, kChannels, rate);
        tone->MakeSine(kFrequency);
        tone->FadeIn();
        tone->FadeOut();
        gTone = std::move(tone);
    }
    return gTone;
}

bool AudioTestTone::Toggle(AudioRenderer& renderer)
{
    std::shared_ptr<const AudioFile> tone = ToneAt(renderer.SampleRate());
    if (renderer.IsPlayingAudioClip(tone.get()))
    {
        renderer.SetAudioPreview(nullptr);
        return false;
    }
    renderer.PlayAudioClip(std::move(tone));
    return true;
}
