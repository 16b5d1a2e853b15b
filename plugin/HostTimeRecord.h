#pragma once

#include <cstdint>

struct ITimeInfo;

// The bits of host_time_record::flags: the VST3 process context's state bits, plus bit 0.
namespace host_time_flag
{
constexpr int32_t kRunningChanged = 0x1;
constexpr int32_t kPlaying = 0x2;
constexpr int32_t kCycleActive = 0x4;
constexpr int32_t kPPQValid = 0x200;
constexpr int32_t kTempoValid = 0x400;
constexpr int32_t kBarValid = 0x800;
constexpr int32_t kCycleValid = 0x1000;
constexpr int32_t kTimeSigValid = 0x2000;
} // namespace host_time_flag

// What the host says about one block, as both transport followers read it (they may move the PPQ position).
struct host_time_record
{
    double samplePosition = 0;
    double ppqPosition = 0;
    double tempo = 120;
    double lastBarStart = 0;
    double cycleStart = 0;
    double cycleEnd = 0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    int32_t flags = 0;
    int32_t hostIdentifier = 0;
};

// The record of a block; the validity flags follow from the values.
host_time_record MakeHostTimeRecord(const ITimeInfo& info, int32_t hostIdentifier);
