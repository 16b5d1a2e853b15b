#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// Which of a JACK server's frames each frame of a capture's recording holds. The server goes on without a
// client that comes late: the periods it missed are not in the recording, whose frames after them belong
// that much further on. A call that came late into the next cycle may also read that cycle's frame time for
// the last cycle's data, and the next call the same frame time again: one period of the recording is then
// placed a period on, and the frames after it where they belong. Each call whose frame time is not the one
// the last call's period leads to is a mark; the recording is read by the stretches between marks (the first
// kMaxMarks of them).
//
// Threads: the capture's process thread records; any thread reads (the stretches are atomics).
class CaptureFrameMap
{
public:
    static constexpr int kMaxMarks = 64;

    // Process thread: a period of frames recorded from the recording's frame index on, in a call that read
    // the server's frame time frameTime.
    void Recorded(int64_t index, uint32_t frameTime, uint32_t frames)
    {
        if (index == 0)
            fFirst.store(frameTime, std::memory_order_release);
        else if (frameTime != fNext)
        {
            const int mark = fMarkCount.load(std::memory_order_relaxed);
            if (mark < kMaxMarks)
            {
                fMarks[static_cast<size_t>(mark)].store(index, std::memory_order_relaxed);
                fMarkFrames[static_cast<size_t>(mark)].store(frameTime, std::memory_order_relaxed);
            }
            fMarkCount.store(mark + 1, std::memory_order_release);
        }
        fNext = frameTime + frames;
    }

    // The server's frame time of the recording's first frame.
    uint32_t First() const { return fFirst.load(std::memory_order_acquire); }
    // The recording's frames at which a mark lies, in order.
    std::vector<int64_t> Marks() const
    {
        std::vector<int64_t> marks;
        for (int k = 1; k <= KeptMarks(); ++k)
            marks.push_back(Stretch(k).first);
        return marks;
    }
    // Whether every mark was kept, so that the frame times below hold everywhere but next to a mark.
    bool AllKept() const { return fMarkCount.load(std::memory_order_acquire) <= kMaxMarks; }
    // Whether a mark lies within frames of the recording's frame index: a sound there may have begun in
    // periods the capture missed, or its period be placed a period on.
    bool NearAMark(int64_t index, int64_t frames) const
    {
        return AnyMarkBetween(index - frames, index + frames);
    }
    // Whether a mark lies at one of the recording's frames from to to.
    bool AnyMarkBetween(int64_t from, int64_t to) const
    {
        for (int k = 1; k <= KeptMarks(); ++k)
            if (const int64_t mark = Stretch(k).first; mark >= from && mark <= to) return true;
        return false;
    }
    // The server's frame time of the recording's frame index.
    uint32_t FrameTimeAt(int64_t index) const
    {
        int k = KeptMarks();
        while (k > 0 && Stretch(k).first > index)
            --k;
        const auto [start, frameTime] = Stretch(k);
        return frameTime + static_cast<uint32_t>(index - start);
    }
    // The recording's frame (of recorded ones) that holds the server's frame frameTime, or the first after
    // it where it lay in periods the capture missed; -1 before the recording, recorded after it.
    int64_t IndexOfFrameTime(uint32_t frameTime, int64_t recorded) const
    {
        if (static_cast<int32_t>(frameTime - First()) < 0) return -1;
        int64_t index = recorded;
        // From the last stretch on: the first that starts at or before the frame holds it, unless it lay in
        // periods missed before the stretch after it. Where two stretches hold one frame (a period placed a
        // period on), the later holds it rightly.
        for (int k = KeptMarks(); k >= 0; --k)
        {
            const auto [start, startFrame] = Stretch(k);
            const int32_t from = static_cast<int32_t>(frameTime - startFrame);
            if (from < 0)
            {
                index = start;
                continue;
            }
            return std::min(index, start + from);
        }
        return index;
    }

private:
    int KeptMarks() const { return std::min(fMarkCount.load(std::memory_order_acquire), kMaxMarks); }
    // Stretch k: its first recorded frame and that frame's server frame time (the recording's start, then
    // each mark).
    std::pair<int64_t, uint32_t> Stretch(int k) const
    {
        if (k == 0) return {0, First()};
        const auto at = static_cast<size_t>(k - 1);
        return {fMarks[at].load(std::memory_order_relaxed), fMarkFrames[at].load(std::memory_order_relaxed)};
    }

    std::atomic<uint32_t> fFirst{0};
    std::array<std::atomic<int64_t>, kMaxMarks> fMarks{};
    std::array<std::atomic<uint32_t>, kMaxMarks> fMarkFrames{};
    std::atomic<int> fMarkCount{0};
    uint32_t fNext = 0; // process thread: the frame time the next period should start at
};
