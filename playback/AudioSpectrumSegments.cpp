/*
 * Cuts a stretch out of a waveform channel or a clip and turns it into a spectrum: one path fills
 * fBuffer itself and runs the transform, the other hands the samples to Compute.
 */
#include "fileio/AudioFile.h"
#include "fileio/SampleWaveform.h"
#include "playback/AudioSpectrum.h"

#include <algorithm>
#include <cmath>

float AudioSpectrum::AnalyzeSegment(const SampleWaveform& waveform, int32_t channel, int32_t first, int32_t n,
                                    int32_t transformSize, const std::vector<float>* window)
{
    const TArray<float>* samples = waveform.Channel(channel);
    if (samples == nullptr || n < 0) return 0;
    const int32_t length = samples->CountItems();
    // The 64-bit sum cannot overflow. With 1000 samples, first 900 and n 200 move back to 800; n
    // 1500 gives −500, which the next line raises to 0.
    if (int64_t{first} + n > length) first = length - n;
    first = std::max(first, 0);
    const int32_t s = transformSize == 0 ? n : transformSize;
    if (s > kMaxSize || s < 0) return 0;
    // Only what exists of the segment and fits the transform is copied; the rest of the frame is zeros.
    const int32_t copied = std::min({n, s, length - first});
    fBuffer.assign(static_cast<size_t>(s), 0.0f);
    float largest = 0;
    const float* from = samples->begin() + first;
    const bool windowed = window != nullptr && !window->empty();
    // Covers the whole segment, even where the transform is shorter and copies less of it.
    for (int32_t i = 0; i < std::min(n, length - first); ++i)
        largest = std::max(largest, std::abs(from[i]));
    for (int32_t i = 0; i < copied; ++i)
    {
        float w = 1.0f;
        if (windowed) w = (*window)[std::min(static_cast<size_t>(i), window->size() - 1)];
        fBuffer[static_cast<size_t>(i)] = from[i] * w;
    }
    size = s;
    sampleRate = waveform.sampleRate;
    RunTransform();
    count = n;
    return largest;
}

void AudioSpectrum::AnalyzeBuffer(const AudioFile& buffer, int32_t rate, int32_t transformSize,
                                  const std::vector<float>* window)
{
    const int32_t channels = std::max(buffer.Channels(), 1);
    // The limit applies before the cast, so a long clip cannot overflow int32_t.
    const auto frames = static_cast<int32_t>(
        std::min<size_t>(buffer.Samples().size() / static_cast<size_t>(channels), size_t{kMaxSize}));
    Compute(buffer.Samples().data(), frames, rate, transformSize, window);
}
