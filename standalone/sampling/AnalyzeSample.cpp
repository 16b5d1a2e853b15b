#include "standalone/sampling/AnalyzeSample.h"

#include "fileio/SampleWaveform.h"
#include "playback/AnalysisWindows.h"
#include "playback/AudioSpectrum.h"
#include "playback/PeakList.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

float StrategyStepSeconds(SamplingStrategy strategy, float position, float rate)
{
    const bool firstSecond = position < rate;
    const bool secondSecond = !firstSecond && position < 2 * rate;
    switch (strategy)
    {
    case SamplingStrategy::kEvery50ms:
        return 0.05f;
    case SamplingStrategy::kEvery100ms:
        return 0.1f;
    case SamplingStrategy::kEvery200ms:
        return 0.2f;
    case SamplingStrategy::kEvery300ms:
        return 0.3f;
    case SamplingStrategy::kEvery400ms:
        return 0.4f;
    case SamplingStrategy::kEvery500ms:
        return 0.5f;
    case SamplingStrategy::k50msThen100ms:
        return firstSecond ? 0.05f : 0.1f;
    case SamplingStrategy::k50msThen100msThen200ms:
        return firstSecond ? 0.05f : secondSecond ? 0.1f : 0.2f;
    case SamplingStrategy::k100msThen200ms:
        return firstSecond ? 0.1f : 0.2f;
    case SamplingStrategy::k100msThen200msThen300ms:
        return firstSecond ? 0.1f : secondSecond ? 0.2f : 0.3f;
    default:
        return 0;
    }
}

void AnalyzeSample(const SampleWaveform& waveform, TObjectList<PeakList*>& frames, int32_t channel,
                   float hopSeconds, float resolution, SamplingStrategy strategy, float frequencyDivisor,
                   float peakThreshold, float silenceThreshold)
{
    const int32_t channelCount = waveform.ChannelCount();
    if (channelCount == 0) return;
    channel = std::clamp(channel, 0, channelCount - 1);
    const float rate = waveform.sampleRate;
    // A resolution of 0 or below, or one that leaves no window, cannot be analysed.
    if (!(resolution > 0) || !(rate > 0)) return;
    const float windowLength = std::floor(rate * 4 / resolution);
    if (!(windowLength >= 1) || windowLength > float(SampleWaveform::kMaxFrames)) return;
    const auto n = static_cast<int32_t>(windowLength);
    const auto size = static_cast<int32_t>(std::exp2(std::floor(std::log2(float(n))) + 2));
    float hop = std::floor(rate * 0.5f / resolution);
    if (hopSeconds > 0) hop = std::floor(hopSeconds * rate);
    const float silence = silenceThreshold > -120 ? std::pow(10.0f, silenceThreshold / 20) : 0.0f;

    std::vector<float> window(static_cast<size_t>(n));
    MakeBlackmanHarrisWindow(window.data(), n);
    const bool byHop = StrategyStepSeconds(strategy, 0, rate) == 0;
    const int32_t length = waveform.Channel(channel)->CountItems();
    int32_t position = 0;
    while (position < length - n)
    {
        auto spectrum = std::make_unique<AudioSpectrum>();
        const float largest = spectrum->AnalyzeSegment(waveform, channel, position, n, size, &window);
        if (largest < silence) break;
        float strongest = spectrum->MaxMagnitude();
        if (strongest == 0) strongest = 1e-4f;
        for (freq_ampl& bin : spectrum->bins)
        {
            const float relative = bin.ampl / strongest;
            bin.dB = relative > 0 ? std::max(20 * std::log10(relative), -120.0f) : -120.0f;
        }
        auto frame = std::make_unique<PeakList>(static_cast<float>(position) / rate);
        float strongestFrequency = 0;
        spectrum->FindPeaks(*frame, strongestFrequency, peakThreshold, 30, 2000, true, true);
        if (frequencyDivisor != 1) frame->DivideFrequencies(frequencyDivisor);
        frames.AddItem(frame.release());

        const float next =
            byHop ? position + hop
                  : std::trunc(position + rate * StrategyStepSeconds(strategy, float(position), rate));
        // A step under one sample would analyse the same frame for ever.
        if (!(next > position) || next >= float(length)) break;
        position = static_cast<int32_t>(next);
    }
}
