#include "standalone/audio/LiveAudioInput.h"

#include <algorithm>
#include <thread>

LiveAudioInput::LiveAudioInput() = default;

void LiveAudioInput::Hold()
{
    while (fBusy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
}

void LiveAudioInput::Prepare(int32_t sampleRate)
{
    fActive.store(false, std::memory_order_release);
    const int32_t rate = std::max(sampleRate, 1);
    Hold();
    fHistory.Resize(std::max(rate * kHistorySeconds, kMaxBlockFrames));
    fEnd.store(0, std::memory_order_release);
    fSampleRate.store(rate, std::memory_order_release);
    // The staging area is the audio thread's: a block it staged before is forgotten at its next push,
    // which finds the history empty.
    Release();
    fActive.store(true, std::memory_order_release);
}

void LiveAudioInput::Push(const float* samples, int32_t frames, int64_t position)
{
    if (samples == nullptr || frames <= 0 || position < 0 || !IsActive()) return;
    if (frames > kMaxBlockFrames)
    {
        fLostFrames.fetch_add(frames - kMaxBlockFrames, std::memory_order_relaxed);
        frames = kMaxBlockFrames;
    }
    fPushedBlocks.fetch_add(1, std::memory_order_relaxed);
    if (fBusy.exchange(true, std::memory_order_acquire))
    {
        Stage(samples, frames, position);
        return;
    }
    // A block staged before Prepare emptied the history belongs to the device before.
    if (fStagedFrames > 0 && fHistory.PushedCount() == 0) fStagedFrames = 0;
    if (fStagedFrames > 0)
    {
        Append(fStaged.get(), fStagedFrames, fStagedPosition);
        fStagedFrames = 0;
    }
    Append(samples, frames, position);
    fEnd.store(fHistory.EndPosition(), std::memory_order_release);
    Release();
}

void LiveAudioInput::Stage(const float* samples, int32_t frames, int64_t position)
{
    const bool follows = fStagedFrames > 0 && fStagedPosition + fStagedFrames == position;
    const size_t room = kStagedSamples - static_cast<size_t>(fStagedFrames);
    if (follows && room >= static_cast<size_t>(frames))
    {
        std::copy_n(samples, frames, fStaged.get() + fStagedFrames);
        fStagedFrames += frames;
        return;
    }
    // The older staged block goes: the newest input matters most to a live reader.
    fLostFrames.fetch_add(fStagedFrames, std::memory_order_relaxed);
    std::copy_n(samples, frames, fStaged.get());
    fStagedFrames = frames;
    fStagedPosition = position;
}

void LiveAudioInput::Append(const float* samples, int32_t frames, int64_t position)
{
    auto start = static_cast<uint64_t>(position);
    if (fHistory.PushedCount() > 0)
    {
        const uint64_t end = fHistory.EndPosition();
        if (start < end)
        {
            const uint64_t overlap = end - start;
            if (overlap >= static_cast<uint64_t>(frames)) return;
            samples += overlap;
            frames -= static_cast<int32_t>(overlap);
            start = end;
        }
        else if (start > end)
        {
            // Silence where no block came, at most the whole history's worth.
            uint64_t gap = std::min<uint64_t>(start - end, static_cast<uint64_t>(fHistory.Capacity()));
            uint64_t at = start - gap;
            while (gap > 0)
            {
                const size_t n = std::min<size_t>(static_cast<size_t>(gap), kMaxBlockFrames);
                at += n;
                fHistory.Push(std::span<const float>(fSilence.get(), n), at);
                gap -= n;
            }
        }
    }
    fHistory.Push(std::span<const float>(samples, static_cast<size_t>(frames)),
                  start + static_cast<uint64_t>(frames));
}

bool LiveAudioInput::ReadAt(uint64_t position, std::span<float> destination)
{
    Hold();
    const bool read = fHistory.ReadAt(position, destination);
    Release();
    return read;
}
