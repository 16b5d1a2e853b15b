// Any bytes as an audio file of each kind the decoders take, through the entry point that reads from memory.
// The first byte picks the extension the bytes come with. A clip that loads holds exactly frames × channels
// values of one or two channels; one that does not has no samples and says why.
#include "fileio/AudioFile.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace
{

void CheckClip(const AudioFile& clip)
{
    if (clip.Status() == audio_status::kOk)
    {
        if (clip.Channels() < 1 || clip.Channels() > 2 || clip.SampleRate() <= 0) std::abort();
        if (clip.Samples().size() != clip.FrameCount() * static_cast<size_t>(clip.Channels())) std::abort();
        volatile float sum = 0.0f;
        for (float v : clip.Samples())
            sum = sum + v;
    }
    else if (!clip.Samples().empty() || clip.ErrorText().IsEmpty())
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 18)) return 0;
    static constexpr std::array<const char*, 6> kExtensions = {"wav", "aiff", "flac", "mp3", "ogg", "txt"};
    const char* extension = kExtensions[data[0] % kExtensions.size()];
    const std::span<const uint8_t> bytes(data + 1, size - 1);

    const AudioFile clip(bytes, extension, 0);
    CheckClip(clip);
    // Resampling too, for clips of a real rate (a rate of a few hertz would ask for gigabytes at 22,050).
    if (clip.IsLoaded() && clip.SampleRate() >= 8000 && clip.SampleRate() <= 192000)
        CheckClip(AudioFile(bytes, extension, 22050));
    return 0;
}
