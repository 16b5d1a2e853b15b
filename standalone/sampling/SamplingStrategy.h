#pragma once

#include <cstdint>

// How far the frame analysis moves from one frame to the next. The values are stored by callers and
// numbered with gaps: 7 to 9 do not exist.
enum class SamplingStrategy : int32_t
{
    kHop = 0, // the hop size: half a resolution period, or the caller's hop
    kEvery50ms = 1,
    kEvery100ms = 2,
    kEvery200ms = 3,
    kEvery300ms = 4,
    kEvery400ms = 5,
    kEvery500ms = 6,
    k50msThen100ms = 10,
    k50msThen100msThen200ms = 11,
    k100msThen200ms = 12,
    k100msThen200msThen300ms = 13,
};
