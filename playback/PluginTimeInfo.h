#pragma once

#include <cstdint>

// What a hosted instrument learns of the transport when it asks for the time during its processing: the
// fields of the VST 2 time record, which the hosting glue copies into the plug-in's own record, and its
// flag bits (plugin_time_flags).
struct PluginTimeInfo
{
    double samplePos = 0.0; // song position in output frames
    double sampleRate = 0.0;
    double nanoSeconds = 0.0; // system time, never flagged as valid
    double ppqPos = 0.0;      // musical position in quarter notes
    double tempo = 0.0;
    double barStartPos = 0.0;
    double cycleStartPos = 0.0;
    double cycleEndPos = 0.0;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    int32_t smpteOffset = 0;
    int32_t smpteFrameRate = 0;
    int32_t samplesToNextClock = 0;
    int32_t flags = 0;
};

namespace plugin_time_flags
{
constexpr int32_t kTransportChanged = 0x1;
constexpr int32_t kTransportPlaying = 0x2;
constexpr int32_t kTransportCycleActive = 0x4;
constexpr int32_t kPpqPosValid = 0x200;
constexpr int32_t kTempoValid = 0x400;
constexpr int32_t kBarsValid = 0x800;
constexpr int32_t kCyclePosValid = 0x1000;
constexpr int32_t kTimeSigValid = 0x2000;
} // namespace plugin_time_flags
