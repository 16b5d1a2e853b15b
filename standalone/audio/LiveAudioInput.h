#pragma once

#include "fileio/SampleHistory.h"
#include "framework/ZeroedArray.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

// The recent samples of the chosen audio input, each at its absolute position on the output's clock: the
// device's audio thread pushes every input block at the position of the output block it came with, so that
// a reader on a thread of its own can ask for the stretch at a position and knows how long ago it sounded.
//
// Threads. Prepare and Stop on the thread that sets the device; Push on the audio thread only; the reads on
// any other threads. The audio thread never waits and never allocates: it only tries for the history, and a
// block that finds a reader in it waits in a staging area of its own until the next block gets in. A reader
// holds the history for one copy.
class LiveAudioInput
{
public:
    static constexpr int32_t kHistorySeconds = 4;
    // The largest input block kept whole; the part of a larger one beyond it is dropped.
    static constexpr int32_t kMaxBlockFrames = 16384;

    LiveAudioInput();
    LiveAudioInput(const LiveAudioInput&) = delete;
    LiveAudioInput& operator=(const LiveAudioInput&) = delete;

    // Room for kHistorySeconds at the rate, empty, and taking blocks from now on.
    void Prepare(int32_t sampleRate);
    // Takes no more blocks (what is held stays readable).
    void Stop() { fActive.store(false, std::memory_order_release); }
    bool IsActive() const { return fActive.load(std::memory_order_acquire); }
    int32_t SampleRate() const { return fSampleRate.load(std::memory_order_acquire); }

    // ---- the audio thread
    // frames mono samples whose first one sounded at position. A block after a gap (a block not pushed)
    // leaves silence in between; one that overlaps what is held keeps only its new part.
    void Push(const float* samples, int32_t frames, int64_t position);

    // ---- readers
    // The samples from the position on; false, leaving the destination alone, when any of them is not
    // held.
    bool ReadAt(uint64_t position, std::span<float> destination);
    // The position just past the newest sample a reader can read (0 before the first block).
    uint64_t EndPosition() const { return fEnd.load(std::memory_order_acquire); }
    // Blocks pushed, and input frames lost because a staged block could not be kept.
    int64_t PushedBlocks() const { return fPushedBlocks.load(std::memory_order_relaxed); }
    int64_t LostFrames() const { return fLostFrames.load(std::memory_order_relaxed); }

private:
    // Under fBusy.
    void Append(const float* samples, int32_t frames, int64_t position);
    void Stage(const float* samples, int32_t frames, int64_t position);
    // A reader's (or Prepare's) hold of the history: it waits for the audio thread's push to end.
    void Hold();
    void Release() { fBusy.store(false, std::memory_order_release); }

    SampleHistory fHistory;
    std::atomic<bool> fBusy{false};
    std::atomic<bool> fActive{false};
    std::atomic<int32_t> fSampleRate{0};
    std::atomic<uint64_t> fEnd{0};
    std::atomic<int64_t> fPushedBlocks{0};
    std::atomic<int64_t> fLostFrames{0};

    // The audio thread's own: room for two blocks, and a block of silence. Only a program that takes input
    // writes the one and reads the other, so neither takes memory before (calloc's zeroes are silence).
    static constexpr size_t kStagedSamples = static_cast<size_t>(kMaxBlockFrames) * 2;
    ZeroedArray<float> fStaged = MakeZeroedArray<float>(kStagedSamples);
    int32_t fStagedFrames = 0;
    int64_t fStagedPosition = 0;
    ZeroedArray<float> fSilence = MakeZeroedArray<float>(kMaxBlockFrames);
};
