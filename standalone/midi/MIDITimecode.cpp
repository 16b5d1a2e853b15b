#include "standalone/midi/MIDITimecode.h"

#include <cmath>

namespace
{
constexpr int32_t kLength24 = 417;

SMPTETime SplitUnits(int64_t units, int32_t frameLength, int32_t startTimecode)
{
    if (units < 0) units = 0;
    SMPTETime time;
    const int64_t hours = units / timecode::kUnitsPerHour;
    const int64_t minutes = (units / timecode::kUnitsPerMinute) % 60;
    const int64_t seconds = (units / timecode::kUnitsPerSecond) % 60;
    const int64_t within = units % timecode::kUnitsPerSecond;
    const int64_t frames = within / frameLength;
    const int64_t subframes = (within % frameLength) * 100 / frameLength;
    time.hours = static_cast<uint8_t>((hours + ((startTimecode >> 24) & 0x1F)) & 0x1F);
    time.minutes = static_cast<uint8_t>(minutes + ((startTimecode >> 16) & 0x3F));
    time.seconds = static_cast<uint8_t>(seconds + ((startTimecode >> 8) & 0x3F));
    time.frames = static_cast<uint8_t>(frames + (startTimecode & 0x1F));
    time.subframes = static_cast<uint8_t>(subframes);
    return time;
}
} // namespace

int32_t SMPTEFrameLength(int32_t format)
{
    switch (format)
    {
    case 25:
        return 400;
    case 29:
    case 30:
        return 334;
    default:
        return kLength24;
    }
}

uint8_t SMPTERateCode(int32_t format)
{
    switch (format)
    {
    case 25:
        return 1;
    case 29:
        return 2;
    case 30:
        return 3;
    default:
        return 0;
    }
}

SMPTETime UnitsToSMPTE(int64_t units, int32_t format, int32_t startTimecode)
{
    SMPTETime time = SplitUnits(units, SMPTEFrameLength(format), startTimecode);
    time.hours = static_cast<uint8_t>(time.hours | (SMPTERateCode(format) << 5));
    return time;
}

int64_t SMPTEToUnits(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t subframes,
                     int32_t subframesPerFrame)
{
    if (hours == 0 && minutes == 0 && seconds == 0 && frames == 0 && subframes == 0) return 0;
    int32_t rate = 24;
    if ((hours & 0x40) != 0)
        rate = 30;
    else if ((hours & 0x60) == 0x20)
        rate = 25;
    double units =
        static_cast<double>(((hours & 0x1F) * 3600 + minutes * 60 + seconds) * timecode::kUnitsPerSecond);
    units += static_cast<double>(frames) * timecode::kUnitsPerSecond / rate;
    if (subframesPerFrame > 0)
        units += static_cast<double>(subframes) * timecode::kUnitsPerSecond / (subframesPerFrame * rate);
    return std::llround(units);
}
