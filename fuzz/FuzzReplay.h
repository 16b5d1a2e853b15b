// The fuzz targets as the replay program sees them: each target's entry point under its own name.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget
{
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzReplayTarget kFuzzReplayTargets[];
extern const size_t kFuzzReplayTargetCount;
