#include "editor/timeline/CurvePositionText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t kTicksPerBeat = 256;
constexpr int32_t kBeatsPerBar = 4;

std::string FormatBarsBeats(int32_t tick)
{
    const bool negative = tick < 0;
    const int64_t t = negative ? -int64_t{tick} : tick;
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%lld.%03lld", negative ? "-" : "",
                  static_cast<long long>(t / (kTicksPerBeat * kBeatsPerBar) + 1),
                  static_cast<long long>(t / kTicksPerBeat % kBeatsPerBar + 1),
                  static_cast<long long>(t % kTicksPerBeat));
    return text;
}

bool ParseBarsBeats(const char* text, int32_t* tick)
{
    if (text == nullptr || tick == nullptr) return false;
    long long bar = 0, beat = 1, rest = 0;
    char tail = 0;
    const int read = std::sscanf(text, " %lld.%lld.%lld %c", &bar, &beat, &rest, &tail);
    if (read == 3 || (read == 2 && std::strchr(text, '.') != nullptr))
    {
        if (bar < 1 || beat < 1 || beat > kBeatsPerBar || rest < 0 || rest >= kTicksPerBeat) return false;
        const long long value = (bar - 1) * kTicksPerBeat * kBeatsPerBar + (beat - 1) * kTicksPerBeat + rest;
        if (value > 0x7FFFFFFF) return false;
        *tick = static_cast<int32_t>(value);
        return true;
    }
    char* end = nullptr;
    const long long plain = std::strtoll(text, &end, 10);
    if (end == text) return false;
    while (*end == ' ')
        ++end;
    if (*end != 0 || plain < -0x7FFFFFFF || plain > 0x7FFFFFFF) return false;
    *tick = static_cast<int32_t>(plain);
    return true;
}
} // namespace

CurvePositionText& CurvePositionText::Current()
{
    static CurvePositionText current{FormatBarsBeats, ParseBarsBeats};
    return current;
}

std::string CurvePositionText::Format(int32_t tick)
{
    const CurvePositionText& current = Current();
    return current.format ? current.format(tick) : FormatBarsBeats(tick);
}

bool CurvePositionText::Parse(const char* text, int32_t* tick)
{
    const CurvePositionText& current = Current();
    return current.parse ? current.parse(text, tick) : ParseBarsBeats(text, tick);
}
