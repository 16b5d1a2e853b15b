#include "fileio/AudioFile.h"
#include "fileio/AudioFileReader.h"
#include "fileio/AudioResampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

AudioFile::AudioFile(const char* path, int32_t targetRate)
{
    AudioFileReader reader(path);
    Load(reader, targetRate);
}

AudioFile::AudioFile(std::span<const uint8_t> bytes, const char* extension, int32_t targetRate)
{
    AudioFileReader reader(bytes, extension);
    Load(reader, targetRate);
}

void AudioFile::Load(AudioFileReader& reader, int32_t targetRate)
{
    if (!reader.IsOpen())
    {
        Fail(reader.Status(), reader.ErrorText().String());
        return;
    }
    const auto channels = static_cast<size_t>(reader.Channels());
    // Read a few thousand values at a time, straight into the clip, and capped.
    const size_t block = std::max<size_t>(1, 4096 / channels);
    std::vector<float> samples;
    bool tooLarge = false;
    for (;;)
    {
        const size_t room = (kMaxSamples - samples.size()) / channels;
        const size_t wanted = std::min(block, room + 1);
        const size_t at = samples.size();
        samples.resize(at + wanted * channels);
        const size_t got = reader.ReadFrames(samples.data() + at, wanted);
        samples.resize(at + std::min(got, room) * channels);
        if (got > room)
        {
            tooLarge = true;
            break;
        }
        if (got == 0) break;
    }
    if (tooLarge)
    {
        Fail(audio_status::kUnsupported, "Audio file too large");
        return;
    }
    if (reader.NonFinite())
    {
        Fail(audio_status::kUnsupported, audio_status::kNonFiniteText);
        return;
    }

    fDecoder = reader.Decoder();
    fChannels = reader.Channels();
    fSamples = std::move(samples);
    fFileSampleRate = reader.SampleRate();
    fSampleRate = fFileSampleRate;
    fFileFrameCount = fSamples.size() / channels;
    fFrameCount = fFileFrameCount;
    if (targetRate > 0 && targetRate != fFileSampleRate) ConvertRate(targetRate);
}

void AudioFile::ConvertRate(int32_t targetRate)
{
    const double factor = static_cast<double>(targetRate) / fFileSampleRate;
    if (static_cast<double>(fFrameCount) * factor * fChannels + 64.0 * fChannels >
        static_cast<double>(kMaxSamples))
    {
        Fail(audio_status::kUnsupported, "Audio file too large");
        return;
    }
    if (fChannels == 1)
    {
        fSamples = ResampleMono(fSamples, factor);
        fFrameCount = fSamples.size();
    }
    else
    {
        std::vector<float> left(fFrameCount), right(fFrameCount);
        SplitStereo(fSamples.data(), fFrameCount, left.data(), right.data());
        left = ResampleMono(left, factor);
        right = ResampleMono(right, factor);
        // Both channels see the same input and produce alike; the shorter decides, and a clip keeps one
        // frame so that it is never mistaken for a failed load.
        const size_t frames = std::max<size_t>(1, std::min(left.size(), right.size()));
        left.resize(frames);
        right.resize(frames);
        fSamples.assign(frames * 2, 0.0f);
        for (size_t i = 0; i < frames; ++i)
        {
            fSamples[2 * i] = left[i];
            fSamples[2 * i + 1] = right[i];
        }
        fFrameCount = frames;
    }
    fSampleRate = targetRate;
}

void AudioFile::Fail(int32_t status, const char* text)
{
    fStatus = status;
    fErrorText.SetTo(text);
    fSamples.clear();
    fSamples.shrink_to_fit();
    fFrameCount = 0;
    fFileFrameCount = 0;
    fDecoder = audio_decoder::kNone;
}
