#pragma once

#include "playback/OutputGaps.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// What the output and the playback hub share: the output position (the hub's clock, which the sequencer runs
// on), the output rate, the master gain and the meters' peaks. The audio thread writes the position and the
// peaks, window threads the rate and the gain; all are atomics, so neither side ever waits.
struct OutputValues
{
    static constexpr int32_t kDefaultSampleRate = 48000;

    static constexpr int64_t kNoSynthFrame = std::numeric_limits<int64_t>::min();

    std::atomic<int64_t> outputPosition{-1}; // -1 before the first block
    // The output position less the synthesiser's frame where the block last mixed began (kNoSynthFrame
    // before one): the hosted instruments mix after the synthesiser in each block, so an event at a
    // synthesiser frame plus this reaches them at the same place. The position itself runs a block ahead of
    // the synthesiser's frame while the block renders.
    std::atomic<int64_t> synthToOutput{kNoSynthFrame};
    std::atomic<int32_t> sampleRate{kDefaultSampleRate};
    std::atomic<float> masterGain{1.0f};
    std::array<std::atomic<float>, 2> peaks{};
    // The stretches the device went without callbacks, in which the output position (and the song) stood
    // still: written by the device's callback thread, read by the recording.
    OutputGapLog gaps;
};
