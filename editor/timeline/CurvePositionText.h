#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The position texts the curve editor shows and reads (its floating label, its value editor): by default the
// timeline's primary format on the editor's current song (a text without a digit is no position). An embedder
// may install a pair of its own.
struct CurvePositionText
{
    std::function<std::string(int32_t tick)> format;
    // False when the text is not a position.
    std::function<bool(const char* text, int32_t* tick)> parse;

    static CurvePositionText& Current();
    static std::string Format(int32_t tick);
    static bool Parse(const char* text, int32_t* tick);
};
