#pragma once

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// Audio files for the tests, written by libsndfile: a peer of our decoder, not our own writer.

// Interleaved frames of 16-bit values: channel c of frame i holds a distinct, known value.
inline std::vector<short> RampFrames(int frames, int channels)
{
    std::vector<short> values(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            values[static_cast<size_t>(i) * channels + c] =
                static_cast<short>((i * 37 + c * 1000) % 30000 - 15000);
    return values;
}

// A sine at frequency and amplitude on every channel (channel c phase-shifted by c quarter turns).
inline std::vector<float> SineFrames(int frames, int channels, int rate, double frequency, double amplitude)
{
    std::vector<float> values(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            values[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / rate +
                                                        c * std::numbers::pi / 2));
    return values;
}

// Writes values (interleaved) in format; false when libsndfile refuses.
template <typename T>
bool WriteAudioFile(const std::string& path, int format, int rate, int channels, const std::vector<T>& values)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const sf_count_t frames = static_cast<sf_count_t>(values.size() / channels);
    sf_count_t written = 0;
    if constexpr (std::is_same_v<T, short>)
        written = sf_writef_short(file, values.data(), frames);
    else
        written = sf_writef_float(file, values.data(), frames);
    return sf_close(file) == 0 && written == frames;
}
