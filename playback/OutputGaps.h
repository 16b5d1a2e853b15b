#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

// A stretch of the device's clock (monotonic microseconds) for which the program's output was not called:
// periods a loaded JACK server went through without our client (an xrun), or the silence an ALSA device
// played after the program was held up past its buffer (an underrun). The song moves on only with the
// periods it renders, so it stood still for that stretch while the server's clock, which stamps the input,
// went on.
// aheadMicros is the other way round: at toMicros the song heard moved on by that much in no time of the
// device's clock, a block the output dropped to shed latency or the song a late render thread skipped to
// catch up with the device (from equals to when nothing was missed).
// quietFromMicros to quietToMicros: the silence a buffer ended with, its ring having run short (a render
// thread late for its block), in which the song stood still too; both 0 when none. One device buffer makes
// one entry: periods missed before it, then what moved the song ahead at its start, then that silence.
struct output_gap
{
    int64_t fromMicros = 0;
    int64_t toMicros = 0;
    int64_t aheadMicros = 0;
    int64_t quietFromMicros = 0;
    int64_t quietToMicros = 0;

    int64_t EndMicros() const { return std::max(toMicros, quietToMicros); }
};

// How long the song played between fromMicros and toMicros of the device's clock: that stretch less what of
// it lay in the gaps (which may overlap either end, or lie outside it), and more what the song moved ahead at
// a gap's end inside it (after fromMicros, up to toMicros itself).
int64_t PlayedMicrosBetween(int64_t fromMicros, int64_t toMicros, std::span<const output_gap> gaps);

// The gaps of one device, logged by its callback thread and read by any thread. The last kCapacity are
// kept: some forty seconds of a server that leaves us out of a hundred periods a second, the worst seen; a
// recording gathers them at each loop pass and at its end.
class OutputGapLog
{
public:
    static constexpr int32_t kCapacity = 4096;

    // The device's callback thread.
    void Add(const output_gap& gap);
    // Any thread: appends the kept gaps that end (EndMicros) after micros, oldest first.
    void CopyEndingAfter(int64_t micros, std::vector<output_gap>& gaps) const;

private:
    struct entry
    {
        std::atomic<int64_t> fromMicros{0};
        std::atomic<int64_t> toMicros{0};
        std::atomic<int64_t> aheadMicros{0};
        std::atomic<int64_t> quietFromMicros{0};
        std::atomic<int64_t> quietToMicros{0};
    };
    std::array<entry, kCapacity> fEntries;
    std::atomic<uint64_t> fCount{0};
};

inline int64_t PlayedMicrosBetween(int64_t fromMicros, int64_t toMicros, std::span<const output_gap> gaps)
{
    int64_t played = toMicros - fromMicros;
    if (played <= 0) return played;
    const auto overlap = [&](int64_t from, int64_t to)
    { return std::max<int64_t>(0, std::min(toMicros, to) - std::max(fromMicros, from)); };
    for (const output_gap& gap : gaps)
    {
        played -= overlap(gap.fromMicros, gap.toMicros) + overlap(gap.quietFromMicros, gap.quietToMicros);
        if (gap.toMicros > fromMicros && gap.toMicros <= toMicros) played += gap.aheadMicros;
    }
    return played;
}

inline void OutputGapLog::Add(const output_gap& gap)
{
    const uint64_t count = fCount.load(std::memory_order_relaxed);
    entry& slot = fEntries[count % kCapacity];
    // A reader that sees these stores sees the count before them too, and so knows whether the slot it
    // read may have been written over.
    std::atomic_thread_fence(std::memory_order_release);
    slot.fromMicros.store(gap.fromMicros, std::memory_order_relaxed);
    slot.toMicros.store(gap.toMicros, std::memory_order_relaxed);
    slot.aheadMicros.store(gap.aheadMicros, std::memory_order_relaxed);
    slot.quietFromMicros.store(gap.quietFromMicros, std::memory_order_relaxed);
    slot.quietToMicros.store(gap.quietToMicros, std::memory_order_relaxed);
    fCount.store(count + 1, std::memory_order_release);
}

inline void OutputGapLog::CopyEndingAfter(int64_t micros, std::vector<output_gap>& gaps) const
{
    const uint64_t count = fCount.load(std::memory_order_acquire);
    const uint64_t first = count > kCapacity ? count - kCapacity : 0;
    std::vector<output_gap> read;
    read.reserve(static_cast<size_t>(count - first));
    for (uint64_t i = first; i < count; ++i)
    {
        const entry& slot = fEntries[i % kCapacity];
        read.push_back({slot.fromMicros.load(std::memory_order_relaxed),
                        slot.toMicros.load(std::memory_order_relaxed),
                        slot.aheadMicros.load(std::memory_order_relaxed),
                        slot.quietFromMicros.load(std::memory_order_relaxed),
                        slot.quietToMicros.load(std::memory_order_relaxed)});
    }
    // The slots the writer came round to while they were read may be torn: those are left out.
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t now = fCount.load(std::memory_order_relaxed);
    // (The writer may be writing the slot of index now as well.)
    const uint64_t whole = now + 1 > kCapacity ? now + 1 - kCapacity : 0;
    for (uint64_t i = std::max(first, whole); i < count; ++i)
        if (read[static_cast<size_t>(i - first)].EndMicros() > micros)
            gaps.push_back(read[static_cast<size_t>(i - first)]);
}
