#pragma once

#include <cstdint>

// Thread priorities. Callers speak in levels of 0 to 20 (values up to 110 accepted); a level chooses one of
// six classes, whose numbers are the ones the Windows build passes to the system. On Linux a class becomes a
// nice value of the thread, relative to the process's own.
namespace vq::os
{

enum class ThreadPriority : int8_t
{
    Lowest = -2,
    BelowNormal = -1,
    Normal = 0,
    AboveNormal = 1,
    Highest = 2,
    TimeCritical = 15,
};

namespace detail
{

struct LevelBand
{
    int highestLevel;
    ThreadPriority priority;
};

inline constexpr LevelBand kLevelBands[] = {
    {5, ThreadPriority::Lowest},       {7, ThreadPriority::BelowNormal}, {10, ThreadPriority::Normal},
    {15, ThreadPriority::AboveNormal}, {110, ThreadPriority::Highest},
};

struct NiceOffset
{
    ThreadPriority priority;
    int offset;
};

inline constexpr NiceOffset kNiceOffsets[] = {
    {ThreadPriority::Lowest, 10},      {ThreadPriority::BelowNormal, 5}, {ThreadPriority::Normal, 0},
    {ThreadPriority::AboveNormal, -5}, {ThreadPriority::Highest, -10},   {ThreadPriority::TimeCritical, -15},
};

} // namespace detail

// The class of a level: 5 or less lowest, 7 or less below normal, 10 or less normal, 15 or less above
// normal, 110 or less highest, beyond that time-critical.
constexpr ThreadPriority PriorityForLevel(int level)
{
    for (const detail::LevelBand& band : detail::kLevelBands)
    {
        if (level <= band.highestLevel) return band.priority;
    }
    return ThreadPriority::TimeCritical;
}

// How far a class moves the thread's nice value from the process's (positive: kinder to others).
constexpr int NiceOffsetFor(ThreadPriority priority)
{
    for (const detail::NiceOffset& entry : detail::kNiceOffsets)
    {
        if (entry.priority == priority) return entry.offset;
    }
    return 0;
}

// Sets the priority of the thread with this system id (0: the calling thread). Raising a priority needs a
// privilege most users lack; when the system refuses it the thread is left at normal and this still
// succeeds. False only when the thread does not exist or the system rejects the call for another reason.
bool SetThreadPriority(uint32_t threadId, ThreadPriority priority);

} // namespace vq::os
