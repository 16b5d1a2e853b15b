#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"

#include <cstdint>

class PValue;

// A recorded sample held whole in memory as float channels, for analysis (not for playback: nothing is
// resampled or streamed).
class SampleWaveform
{
public:
    // No more frames than this are ever loaded: a longer recording is cut there.
    static constexpr int32_t kMaxFrames = 10000000;

    SampleWaveform() = default;
    explicit SampleWaveform(const char* path);

    // A WAV file when the path ends in ".wav" or ".WAV", an AIFF or AIFC file otherwise. Integer PCM of 16,
    // 24 and 32 bits and float of 32 and 64 bits decode; other sample formats load as silence. 0, or -1 with
    // the previous content kept when the file cannot be opened or holds no frame.
    int32_t Load(const char* path);

    int32_t ChannelCount() const { return channels.CountItems(); }
    // The channel's samples; a negative index reads channel 0; null for a missing channel.
    const TArray<float>* Channel(int32_t channel) const;

    // Peak-to-peak halves over windows of windowMs from sample first on, scaled so that the largest is 1,
    // with the quiet tail (below 1e-4) cut off. An all-silent channel gives no values (apart from the
    // leading zero, which the cut removes too).
    void GetEnvelope(TArray<float>& out, int32_t channel, float windowMs, bool leadingZero,
                     int32_t first) const;

    PString path;
    float sampleRate = 0;
    TArray<TArray<float>> channels;
};

// Three-point smoothing (weights 0.333), then scaled so that the largest value is 1. An envelope without a
// positive value is only smoothed.
void SmoothEnvelope(TArray<float>& envelope);
// Smooths, keeps every second value and doubles the float in timeStep (its listeners hear of it).
void HalveEnvelope(TArray<float>& envelope, PValue& timeStep);
