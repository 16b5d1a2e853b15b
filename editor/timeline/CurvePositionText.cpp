#include "editor/timeline/CurvePositionText.h"

#include "editor/timeline/ActiveTimelineSettings.h"
#include "editor/timeline/TimeFormat.h"

#include <cstring>

namespace
{
// Positions read and print in the timeline's primary format, on the editor's song.
std::string FormatTimelinePosition(int32_t tick)
{
    char text[kSongPositionTextSize];
    return FormatSongPosition(text, tick, ActiveTimelineSettings().primaryFormat);
}

bool ParseTimelinePosition(const char* text, int32_t* tick)
{
    // The formats read any text, missing numbers as 0: a text without a digit is no position.
    if (text == nullptr || tick == nullptr || std::strpbrk(text, "0123456789") == nullptr) return false;
    *tick = ParseSongPosition(text, ActiveTimelineSettings().primaryFormat);
    return true;
}
} // namespace

CurvePositionText& CurvePositionText::Current()
{
    static CurvePositionText current{FormatTimelinePosition, ParseTimelinePosition};
    return current;
}

std::string CurvePositionText::Format(int32_t tick)
{
    const CurvePositionText& current = Current();
    return current.format ? current.format(tick) : FormatTimelinePosition(tick);
}

bool CurvePositionText::Parse(const char* text, int32_t* tick)
{
    const CurvePositionText& current = Current();
    return current.parse ? current.parse(text, tick) : ParseTimelinePosition(text, tick);
}
