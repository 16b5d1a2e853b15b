#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The position texts the curve editor shows and reads (its floating label, its value editor). The editor's
// time formats install their own pair (the timeline's primary format); until then positions read as
// bar.beat.tick in 4/4 from 1.1.000, and a plain number reads as ticks.
struct CurvePositionText
{
    std::function<std::string(int32_t tick)> format;
    // False when the text is not a position.
    std::function<bool(const char* text, int32_t* tick)> parse;

    static CurvePositionText& Current();
    static std::string Format(int32_t tick);
    static bool Parse(const char* text, int32_t* tick);
};
