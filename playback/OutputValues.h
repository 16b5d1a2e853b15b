#pragma once

#include "playback/OutputGaps.h"

#include <array>
#include <atomic>
#include <cstdint>

// What the output and the playback hub share: the output position (the hub's clock, which the sequencer runs
// on), the output rate, the master gain and the meters' peaks. The audio thread writes the position and the
// peaks, window threads the rate and the gain; all are atomics, so neither side ever waits.
struct OutputValues
{
    static constexpr int32_t kDefaultSampleRate = 48000;

    std::atomic<int64_t> outputPosition{-1}; // -1 before the first block
    std::atomic<int32_t> sampleRate{kDefaultSampleRate};
    std::atomic<float> masterGain{1.0f};
    std::array<std::atomic<float>, 2> peaks{};
    // The stretches the device went without callbacks, in which the output position (and the song) stood
    // still: written by the device's callback thread, read by the recording.
    OutputGapLog gaps;
};
