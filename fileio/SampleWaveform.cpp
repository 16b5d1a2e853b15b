#include "fileio/SampleWaveform.h"

#include "fileio/AIFFFile.h"
#include "fileio/SoundFile.h"
#include "framework/PValue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace
{

bool NamesWAV(const char* path)
{
    const size_t n = std::strlen(path);
    return n >= 4 && (std::strcmp(path + n - 4, ".wav") == 0 || std::strcmp(path + n - 4, ".WAV") == 0);
}

// An unsigned value of width bytes at b in the given byte order.
uint64_t ReadUnsigned(const uint8_t* b, int width, bool littleEndian)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= uint64_t{b[littleEndian ? i : width - 1 - i]} << (8 * i);
    return value;
}

// One sample as a float, or 0 for a format the analysis does not read.
float DecodeSample(const uint8_t* b, uint32_t encoding, int bits, bool littleEndian)
{
    if (encoding == sound_encoding::kPCM)
    {
        switch (bits)
        {
        case 16:
            return static_cast<float>(static_cast<int16_t>(ReadUnsigned(b, 2, littleEndian))) *
                   3.0518509e-05f;
        case 24:
        {
            const auto raw = static_cast<uint32_t>(ReadUnsigned(b, 3, littleEndian));
            const int32_t value = static_cast<int32_t>(raw << 8) >> 8;
            return static_cast<float>(value) * 0x1p-23f;
        }
        case 32:
            return static_cast<float>(static_cast<int32_t>(ReadUnsigned(b, 4, littleEndian))) * 0x1p-31f;
        default:
            return 0;
        }
    }
    if (encoding == sound_encoding::kFloat)
    {
        if (bits == 32) return std::bit_cast<float>(static_cast<uint32_t>(ReadUnsigned(b, 4, littleEndian)));
        if (bits == 64) return static_cast<float>(std::bit_cast<double>(ReadUnsigned(b, 8, littleEndian)));
    }
    return 0;
}

} // namespace

SampleWaveform::SampleWaveform(const char* path)
{
    Load(path);
}

int32_t SampleWaveform::Load(const char* newPath)
{
    if (newPath == nullptr) return -1;
    std::error_code error;
    const auto fileSize = std::filesystem::file_size(newPath, error);
    if (error) return -1;
    SoundFile file(newPath, NamesWAV(newPath) ? sound_file_kind::kWAV : sound_file_kind::kAIFF,
                   sound_file_mode::kRead);
    if (file.GetError() != 0) return -1;
    const SoundFormat* format = file.GetFormat();
    if (format == nullptr || !format->HasUsableFrames()) return -1;
    const SoundFormat header = *format;
    const int64_t bytesPerFrame = header.BytesPerFrame();
    // The sample data lies within the file, so its size bounds the read; so does the frame limit.
    const int64_t bytes =
        std::min<int64_t>(static_cast<int64_t>(fileSize) & ~int64_t{1}, int64_t{kMaxFrames} * bytesPerFrame);
    int32_t frames = static_cast<int32_t>(bytes / bytesPerFrame);
    if (frames <= 0) return -1;
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
    if (raw == nullptr) return -1;
    if (file.ReadFrames(raw.get(), &frames) != 0 || frames <= 0) return -1;

    bool littleEndian = true;
    if (const auto* aiff = dynamic_cast<const AIFFFile*>(file.Implementation()))
        littleEndian = aiff->IsLittleEndianData();

    path = newPath;
    sampleRate = static_cast<float>(header.sampleRate);
    channels.MakeEmpty();
    const int channelCount = header.channels;
    const int bytesPerSample = (header.bitsPerSample + 7) / 8;
    for (int k = 0; k < channelCount; ++k)
    {
        TArray<float> samples;
        samples.SetCount(frames);
        float* to = samples.begin();
        for (int32_t j = 0; j < frames; ++j)
            to[j] = DecodeSample(raw.get() + (int64_t{j} * channelCount + k) * bytesPerSample,
                                 header.encoding, header.bitsPerSample, littleEndian);
        channels.Add(std::move(samples));
    }
    return 0;
}

const TArray<float>* SampleWaveform::Channel(int32_t channel) const
{
    if (channel < 0) channel = 0;
    return channel < channels.CountItems() ? channels.begin() + channel : nullptr;
}

void SampleWaveform::GetEnvelope(TArray<float>& out, int32_t channel, float windowMs, bool leadingZero,
                                 int32_t first) const
{
    out.MakeEmpty();
    const TArray<float>* samples = Channel(channel);
    if (samples == nullptr) return;
    // A window under one sample would never move on.
    const float window = std::trunc(std::trunc(sampleRate) * windowMs * 0.001f);
    const int64_t width = window >= 1 && window < 2e9f ? static_cast<int64_t>(window) : 1;
    if (leadingZero) out.Add(0);
    float largest = 0;
    const int64_t length = samples->CountItems();
    for (int64_t start = std::max<int64_t>(first, 0); start < length; start += width)
    {
        float high = 0;
        float low = 0;
        const int64_t end = std::min(length, start + width);
        for (int64_t i = start; i < end; ++i)
        {
            const float v = samples->begin()[i];
            high = std::max(high, v);
            low = std::min(low, v);
        }
        const float value = (high - low) / 2;
        out.Add(value);
        largest = std::max(largest, value);
    }
    if (largest > 0)
        for (float& value : out)
            value *= 1 / largest;
    while (!out.IsEmpty() && out.begin()[out.CountItems() - 1] < 1e-4f)
        out.SetCount(out.CountItems() - 1);
}

void SmoothEnvelope(TArray<float>& envelope)
{
    const int n = envelope.CountItems();
    if (n == 0) return;
    const TArray<float> original = envelope;
    float* values = envelope.begin();
    for (int i = 1; i < n - 1; ++i)
        values[i] = (original.begin()[i - 1] + original.begin()[i] + original.begin()[i + 1]) * 0.333f;
    float largest = values[0];
    for (int i = 1; i < n; ++i)
        largest = std::max(largest, values[i]);
    if (largest > 0)
        for (float& value : envelope)
            value *= 1 / largest;
}

void HalveEnvelope(TArray<float>& envelope, PValue& timeStep)
{
    SmoothEnvelope(envelope);
    const int n = envelope.CountItems();
    float* values = envelope.begin();
    int kept = 0;
    for (int i = 0; i < n; i += 2)
        values[kept++] = values[i];
    envelope.SetCount(kept);
    timeStep.ChangeFloat(timeStep.GetFloat() * 2);
}
