#pragma once

#include <cstdint>

// The host's transport for one block. A value the host did not mark valid reads as -1 (positions), 120
// (tempo) or 4/4.
struct ITimeInfo
{
    double tempo = 120.0;
    double samplePos = 0.0;
    double ppqPos = -1.0;
    double lastBar = -1.0;
    double cycleStart = -1.0;
    double cycleEnd = -1.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    bool transportIsRunning = false;
    bool transportLoopEnabled = false;
};
