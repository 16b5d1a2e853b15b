#include "fileio/AudioFile.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kFullScale16 = 32767.0;
constexpr double kFullScale24 = 8388607.0;
constexpr double kFullScale32 = 2147483647.0;

// sample × scale truncated toward zero, held within ±scale; not a number gives 0.
int64_t ScaleSample(float sample, double scale)
{
    if (std::isnan(sample)) return 0;
    const double value = std::clamp(static_cast<double>(sample) * scale, -scale, scale);
    return static_cast<int64_t>(value);
}
} // namespace

void ConvertFloatTo16Bit(std::span<const float> samples, int16_t* out)
{
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int16_t>(ScaleSample(samples[i], kFullScale16));
}

void ConvertFloatTo24Bit(std::span<const float> samples, uint8_t* out)
{
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto value = static_cast<uint32_t>(static_cast<int32_t>(ScaleSample(samples[i], kFullScale24)));
        out[3 * i] = static_cast<uint8_t>(value & 0xFF);
        out[3 * i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        out[3 * i + 2] = static_cast<uint8_t>((value >> 16) & 0xFF);
    }
}

void ConvertFloatTo32Bit(std::span<const float> samples, int32_t* out)
{
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int32_t>(ScaleSample(samples[i], kFullScale32));
}

PString AudioFile::Dump() const
{
    PString text = PString::Format("AudioBufferFloat(%p): frames=%d  channels=%d  samplerate=%d\n",
                                   static_cast<const void*>(this), static_cast<int>(fFrameCount), fChannels,
                                   fSampleRate);
    const size_t available = fChannels > 0 ? fSamples.size() / static_cast<size_t>(fChannels) : 0;
    const auto frames = static_cast<int32_t>(std::min(fFrameCount, available));
    text += DumpFloatFrames(fSamples.data(), fChannels, frames, 0);
    return text;
}

PString DumpFloatFrames(const float* values, int32_t channels, int32_t frames, int32_t firstLabel)
{
    PString text;
    if (values == nullptr || channels <= 0) return text;
    for (int32_t frame = 0; frame < frames; ++frame)
    {
        if (firstLabel >= 0) text += PString::Format("[%d]: ", firstLabel + frame);
        for (int32_t channel = 0; channel < channels; ++channel)
            text += PString::Format(
                "%.5f  ", static_cast<double>(
                              values[static_cast<size_t>(frame) * channels + static_cast<size_t>(channel)]));
        text += "\n";
    }
    return text;
}
