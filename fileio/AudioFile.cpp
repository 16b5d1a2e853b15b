#include "fileio/AudioFile.h"

#include "model/phrase/AudioSampleSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

AudioFile::AudioFile(size_t frames, int32_t channels, int32_t rate)
{
    Reset(frames, channels, rate);
}

AudioFile::AudioFile(const AudioFile& other)
{
    *this = other;
}

AudioFile& AudioFile::operator=(const AudioFile& other)
{
    if (this == &other) return *this;
    fSamples = other.fSamples;
    fFileSampleRate = other.fFileSampleRate;
    fFileFrameCount = other.fFileFrameCount;
    fSampleRate = other.fSampleRate;
    fFrameCount = other.fFrameCount;
    fChannels = other.fChannels;
    fStatus = other.fStatus;
    fDecoder = other.fDecoder;
    fErrorText = other.fErrorText;
    // The filter state belongs to the clip that ran it.
    fLowPass.reset();
    return *this;
}

AudioFile::~AudioFile() = default;

void AudioFile::Reset(size_t frames, int32_t channels, int32_t rate)
{
    fStatus = audio_status::kOk;
    fErrorText.SetTo("");
    fDecoder = audio_decoder::kNone;
    fChannels = std::max(channels, 0);
    fSampleRate = rate;
    fFileSampleRate = rate;
    fFrameCount = frames;
    fFileFrameCount = frames;
    fSamples.assign(frames * static_cast<size_t>(fChannels), 0.0f);
    fLowPass.reset();
}

void AudioFile::MakeSine(float frequency)
{
    if (fSampleRate <= 0 || fChannels <= 0) return;
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    const float step = kTwoPi * frequency / static_cast<float>(fSampleRate);
    float phase = 0.0f;
    const size_t channels = static_cast<size_t>(fChannels);
    for (size_t frame = 0; frame < fFrameCount; ++frame)
    {
        const float value = 0.5f * std::sin(phase);
        std::fill_n(fSamples.begin() + static_cast<ptrdiff_t>(frame * channels), channels, value);
        phase += step;
        if (phase > kTwoPi) phase -= kTwoPi;
    }
}

void AudioFile::LowPass(float cutoff)
{
    if (fSampleRate <= 0 || fChannels <= 0) return;
    if (!fLowPass)
    {
        fLowPass = std::make_unique<LowPassState>();
        fLowPass->rate = static_cast<float>(fSampleRate);
        fLowPass->cutoff = cutoff;
        const float rate = fLowPass->rate;
        fLowPass->coefficient =
            1.0f / ((1.0f / (2.0f * std::numbers::pi_v<float> * cutoff) + 1.0f / rate) * rate);
    }
    const float a = fLowPass->coefficient;
    float y = fLowPass->running;
    // Channel by channel through the one running value, as the pitch trackers that use it expect.
    const size_t channels = std::min<size_t>(static_cast<size_t>(fChannels), 2);
    for (size_t c = 0; c < channels; ++c)
        for (size_t frame = 0; frame < fFrameCount; ++frame)
        {
            float& x = fSamples[frame * static_cast<size_t>(fChannels) + c];
            y = (1.0f - a) * y + a * x;
            x = y;
        }
    fLowPass->running = y;
}

namespace
{

size_t FadeFrames(size_t frameCount, int32_t rate)
{
    const double n = static_cast<double>(rate) * AudioFile::kFadeSeconds;
    if (!(n >= 1.0)) return 0;
    return std::min(frameCount, static_cast<size_t>(n));
}

} // namespace

void AudioFile::FadeIn()
{
    const size_t n = FadeFrames(fFrameCount, fSampleRate);
    const size_t channels = static_cast<size_t>(fChannels);
    for (size_t i = 0; i < n; ++i)
    {
        const float gain = static_cast<float>(i) / static_cast<float>(n);
        for (size_t c = 0; c < channels; ++c)
            fSamples[i * channels + c] *= gain;
    }
}

void AudioFile::FadeOut()
{
    const size_t n = FadeFrames(fFrameCount, fSampleRate);
    const size_t channels = static_cast<size_t>(fChannels);
    const size_t first = fFrameCount - n;
    for (size_t i = 0; i < n; ++i)
    {
        const float gain = static_cast<float>(n - i) / static_cast<float>(n);
        for (size_t c = 0; c < channels; ++c)
            fSamples[(first + i) * channels + c] *= gain;
    }
}

void AudioFile::Decimate(size_t factor, std::span<const float> taps)
{
    const size_t channels = static_cast<size_t>(fChannels);
    // A clip shorter than the filter has no output the filter could compute: it becomes empty.
    const size_t outFrames = fFrameCount < taps.size() ? 0 : fFrameCount / factor;
    std::vector<float> out(outFrames * channels, 0.0f);
    // Outputs whose filter would reach past the clip stay silent.
    for (size_t k = 0; k < outFrames; ++k)
    {
        const size_t i = k * factor;
        if (i + taps.size() - 1 >= fFrameCount) break;
        for (size_t c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (size_t t = 0; t < taps.size(); ++t)
                sum += taps[t] * fSamples[(i + t) * channels + c];
            out[k * channels + c] = sum;
        }
    }
    fSamples = std::move(out);
    fFrameCount = outFrames;
    fSampleRate /= static_cast<int32_t>(factor);
}

void AudioFile::HalveRate()
{
    static constexpr std::array kTaps = {0.1f, 0.25f, 0.3f, 0.25f, 0.1f};
    static_assert(kTaps.size() == kHalveRateSpan);
    Decimate(2, kTaps);
}

void AudioFile::QuarterRate()
{
    static constexpr std::array kTaps = {0.05f, 0.15f, 0.2f, 0.2f, 0.2f, 0.15f, 0.05f};
    static_assert(kTaps.size() == kQuarterRateSpan);
    Decimate(4, kTaps);
}

std::unique_ptr<AudioFile> AudioFile::MakePeakEnvelope() const
{
    const size_t block = fSampleRate > 0 ? static_cast<size_t>(fSampleRate / 128) : 0;
    if (fStatus != audio_status::kOk || block == 0 || fChannels <= 0) return nullptr;
    const size_t channels = static_cast<size_t>(fChannels);
    // A last, shorter block counts as well; the envelope has room for it and the repeated frame.
    const size_t blocks = (fFrameCount + block - 1) / block;
    auto envelope = std::make_unique<AudioFile>(fFrameCount / block + 4, fChannels, fSampleRate);
    std::span<float> out = envelope->Samples();
    const size_t measured = std::min<size_t>(channels, 2);
    for (size_t b = 0; b < blocks; ++b)
        for (size_t c = 0; c < measured; ++c)
        {
            float peak = -100.0f;
            const size_t end = std::min(fFrameCount, (b + 1) * block);
            for (size_t f = b * block; f < end; ++f)
                peak = std::max(peak, std::fabs(fSamples[f * channels + c]));
            out[b * channels + c] = peak;
        }
    // One more frame repeats the last block, so that drawing to the clip's end has a value to reach.
    if (blocks > 0)
        for (size_t c = 0; c < measured; ++c)
            out[blocks * channels + c] = out[(blocks - 1) * channels + c];
    return envelope;
}

AudioClip AudioClipOf(const AudioFile& audio)
{
    AudioClip clip;
    // An empty owner: the clip aliases the samples and keeps nothing alive.
    clip.samples = std::shared_ptr<const float>(std::shared_ptr<const float>(), audio.Samples().data());
    clip.frames = audio.FrameCount();
    clip.channels = audio.Channels();
    clip.sampleRate = audio.SampleRate();
    return clip;
}
