#pragma once

#include <atomic>
#include <cstdint>

// The plug-in's process-wide view of the host's transport. The audio thread owns the plain fields; the
// atomics are also written by the editor (the start-tick cache, the follow-host-tempo flag, relative sync) or
// by the plug-in unit (the tempo).
struct HostTransportState
{
    std::atomic<double> tempo{120.0};
    // The signature in force, and the host's own values it was taken from (a numerator outside 1-24 is kept
    // as 4, and must not count as a change at every block).
    int32_t numerator = 4;
    int32_t denominator = 4;
    int32_t hostNumerator = 4;
    int32_t hostDenominator = 4;
    // Where the renderers play, in samples.
    std::atomic<int64_t> songPosition{0};
    // The host's sample position last seen while stopped.
    int64_t lastStoppedSamplePosition = 0;
    // The song view's cursor tick as relative sync took it; -1 until read.
    std::atomic<int32_t> cachedStartTick{-1};
    // The song's master tempo follows the host.
    std::atomic<int32_t> followHostTempo{1};
    // "vst_use_relative_sync_to_host".
    std::atomic<int32_t> relativeSync{0};

    void Reset();
};

// The one state of the process (there is one working plug-in object per process).
HostTransportState& GetHostTransport();
