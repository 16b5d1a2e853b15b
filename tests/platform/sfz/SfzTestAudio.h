// What the SFZ player's tests share: WAV files written byte by byte from the RIFF layout (a "smpl" chunk
// included), rendering a player into arrays, and measuring what came out (pitch from a spectrum, RMS).
#pragma once

#include "platform/sfz/SfzPlayer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace sfz_test
{

struct Tone
{
    double frequency;
    double seconds;
};

struct WavLoop
{
    uint32_t start;
    uint32_t end; // the loop's last frame, as the chunk stores it
};

inline void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void PutU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Frames of the tones one after the other, each starting at phase 0, at amplitude 0.5.
inline std::vector<int16_t> SineFrames(const std::vector<Tone>& tones, int32_t rate)
{
    std::vector<int16_t> frames;
    for (const Tone& tone : tones)
    {
        const auto count = static_cast<int64_t>(std::llround(tone.seconds * rate));
        for (int64_t i = 0; i < count; ++i)
            frames.push_back(static_cast<int16_t>(
                std::lround(16384.0 * std::sin(2.0 * std::numbers::pi * tone.frequency * i / rate))));
    }
    return frames;
}

// frames holds channels interleaved samples per frame.
inline void WriteWav(const std::string& path, const std::vector<int16_t>& frames, int32_t rate,
                     const WavLoop* loop = nullptr, uint16_t channels = 1)
{
    std::string body = "WAVE";
    body += "fmt ";
    PutU32(body, 16);
    PutU16(body, 1); // PCM
    PutU16(body, channels);
    PutU32(body, static_cast<uint32_t>(rate));
    PutU32(body, static_cast<uint32_t>(rate * 2 * channels));
    PutU16(body, static_cast<uint16_t>(2 * channels));
    PutU16(body, 16);
    body += "data";
    PutU32(body, static_cast<uint32_t>(frames.size() * 2));
    for (int16_t frame : frames)
        PutU16(body, static_cast<uint16_t>(frame));
    if (loop != nullptr)
    {
        body += "smpl";
        PutU32(body, 36 + 24);
        // manufacturer, product, sample period (ns), unity note, pitch fraction, SMPTE format and offset
        for (uint32_t field : {0u, 0u, static_cast<uint32_t>(1e9 / rate), 60u, 0u, 0u, 0u})
            PutU32(body, field);
        PutU32(body, 1); // loops
        PutU32(body, 0); // sampler data
        // cue point id, type (forward), start, end, fraction, play count (endless)
        for (uint32_t field : {0u, 0u, loop->start, loop->end, 0u, 0u})
            PutU32(body, field);
    }
    std::string file = "RIFF";
    PutU32(file, static_cast<uint32_t>(body.size()));
    file += body;
    std::ofstream(path, std::ios::binary) << file;
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

// Renders frames in blocks of blockFrames, appending to out.
inline void RenderInto(SfzPlayer& player, Stereo& out, int32_t frames, int32_t blockFrames = 64)
{
    std::vector<float> left(static_cast<size_t>(blockFrames));
    std::vector<float> right(static_cast<size_t>(blockFrames));
    for (int32_t done = 0; done < frames;)
    {
        const int32_t now = std::min(blockFrames, frames - done);
        player.Render(left.data(), right.data(), now);
        out.left.insert(out.left.end(), left.begin(), left.begin() + now);
        out.right.insert(out.right.end(), right.begin(), right.begin() + now);
        done += now;
    }
}

inline Stereo Render(SfzPlayer& player, int32_t frames, int32_t blockFrames = 64)
{
    Stereo out;
    RenderInto(player, out, frames, blockFrames);
    return out;
}

inline double Rms(const std::vector<float>& samples, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

// The strongest frequency of samples[from, from + 8192), from a Hann-windowed spectrum, refined between bins
// by a parabola through the peak's log magnitudes.
inline double PeakFrequency(const std::vector<float>& samples, size_t from, int32_t rate)
{
    constexpr int kSize = 8192;
    std::vector<float> input(kSize, 0.0f);
    for (int i = 0; i < kSize && from + size_t(i) < samples.size(); ++i)
        input[size_t(i)] = samples[from + size_t(i)] *
                           static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (kSize - 1)));
    fftwf_complex* output = fftwf_alloc_complex(kSize / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSize, input.data(), output, FFTW_ESTIMATE);
    fftwf_execute(plan);
    std::vector<double> magnitude(kSize / 2 + 1);
    for (int i = 0; i <= kSize / 2; ++i)
        magnitude[size_t(i)] = std::hypot(output[i][0], output[i][1]);
    fftwf_destroy_plan(plan);
    fftwf_free(output);

    const auto peak =
        static_cast<size_t>(std::max_element(magnitude.begin() + 1, magnitude.end() - 1) - magnitude.begin());
    const double a = std::log(magnitude[peak - 1] + 1e-12);
    const double b = std::log(magnitude[peak] + 1e-12);
    const double c = std::log(magnitude[peak + 1] + 1e-12);
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return (double(peak) + shift) * rate / kSize;
}

// The level of samples[from, to) against a reference RMS, in dB.
inline double LevelDb(const std::vector<float>& samples, size_t from, size_t to, double reference)
{
    return 20.0 * std::log10(std::max(Rms(samples, from, to), 1e-12) / reference);
}

// Where each cycle of a tone starts (upward zero crossings, placed between frames) and the frequency of the
// cycle that starts there, from samples[from, to).
struct CycleFrequency
{
    double at; // frames
    double frequency;
};

inline std::vector<CycleFrequency> CycleFrequencies(const std::vector<float>& samples, size_t from, size_t to,
                                                    int32_t rate)
{
    std::vector<double> starts;
    to = std::min(to, samples.size());
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            starts.push_back(double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    std::vector<CycleFrequency> cycles;
    for (size_t i = 1; i < starts.size(); ++i)
        cycles.push_back({starts[i - 1], rate / (starts[i] - starts[i - 1])});
    return cycles;
}

// The frames at which a windowed measure of the sound rises through the upper part of its range, once a
// cycle of an LFO: it must have been in the lower part since, so that the jitter of a measure does not count.
inline std::vector<double> RiseTimes(const std::vector<double>& measure, double hop)
{
    const auto [low, high] = std::minmax_element(measure.begin(), measure.end());
    const double middle = (*low + *high) / 2;
    const double margin = 0.3 * (*high - *low) / 2;
    std::vector<double> rises;
    bool below = false;
    for (size_t i = 0; i < measure.size(); ++i)
    {
        if (measure[i] < middle - margin) below = true;
        if (below && measure[i] > middle + margin)
        {
            rises.push_back(double(i) * hop);
            below = false;
        }
    }
    return rises;
}

// The level of each hop-long window of samples against a reference RMS, in dB.
inline std::vector<double> WindowLevels(const std::vector<float>& samples, size_t hop, double reference)
{
    std::vector<double> levels;
    for (size_t at = 0; at + hop <= samples.size(); at += hop)
        levels.push_back(LevelDb(samples, at, at + hop, reference));
    return levels;
}

// The pitch of each hop-long window: the mean of the cycles that start in it (a window without one keeps
// the pitch of the one before).
inline std::vector<double> WindowPitches(const std::vector<float>& samples, size_t hop, int32_t rate)
{
    const std::vector<CycleFrequency> cycles = CycleFrequencies(samples, 0, samples.size(), rate);
    std::vector<double> pitches(samples.size() / hop, 0.0);
    std::vector<int> counts(pitches.size(), 0);
    for (const CycleFrequency& cycle : cycles)
    {
        const auto window = std::min(pitches.size() - 1, size_t(cycle.at) / hop);
        pitches[window] += cycle.frequency;
        ++counts[window];
    }
    for (size_t i = 0; i < pitches.size(); ++i)
        pitches[i] = counts[i] > 0 ? pitches[i] / counts[i] : (i > 0 ? pitches[i - 1] : 0.0);
    return pitches;
}

// The mean pitch of the cycles that start within 5 ms of seconds.
inline double PitchAt(const std::vector<float>& samples, double seconds, int32_t rate)
{
    const auto centre = static_cast<size_t>(seconds * rate);
    const auto reach = static_cast<size_t>(0.005 * rate);
    const std::vector<CycleFrequency> cycles =
        CycleFrequencies(samples, centre > reach ? centre - reach : 0, centre + reach, rate);
    double sum = 0.0;
    for (const CycleFrequency& cycle : cycles)
        sum += cycle.frequency;
    return cycles.empty() ? 0.0 : sum / double(cycles.size());
}

// The .sfz fixtures of tests/data/sfz: $VQ_SOURCE_DIR/tests/data/sfz, else found from this file's place.
inline std::string SfzFixture(const std::string& name)
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/tests/data/sfz/" + name;
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "sfz" / name)
        .string();
}

} // namespace sfz_test
