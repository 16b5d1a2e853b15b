#pragma once

#include <atomic>
#include <cstdint>

// The timing the window thread and the stopping worker share: the latest preview's start, the time its
// notes are to stop by themselves (0: none) and the option word to stop them with. System time in µs. Each
// editor keeps its own (plug-in instances in one host preview apart).
struct chord_preview_timing
{
    std::atomic<int64_t> lastStart{0};
    std::atomic<int64_t> stopDeadline{0};
    std::atomic<uint32_t> stopOptions{0};
};
