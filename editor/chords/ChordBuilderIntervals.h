#pragma once

#include <algorithm>
#include <array>
#include <vector>

// The twenty interval toggles of the chord builders (the chord controller's kind selector and the song
// view's chord builder layer), from the root to the sharp thirteenth. Each column holds the alternatives of
// one chord tone; closesColumn ends a column.
struct chord_builder_interval
{
    const char* label;
    int semitones;
    bool closesColumn;
};

inline constexpr std::array<chord_builder_interval, 20> kChordBuilderIntervals = {{
    {"Root", 0, true},      {"2", 2, true},          {"\u266D3", 3, false},   {"3", 4, true},
    {"4", 5, true},         {"\u266D5", 6, false},   {"5", 7, false},         {"\u266F5", 8, true},
    {"6", 9, true},         {"\u266D7", 10, false},  {"7", 11, true},         {"\u266D9", 13, false},
    {"9", 14, false},       {"\u266F9", 15, true},   {"\u266D11", 16, false}, {"11", 17, false},
    {"\u266F11", 18, true}, {"\u266D13", 20, false}, {"13", 21, false},       {"\u266F13", 22, true},
}};

// The intervals a chord tone shuts out when it is turned on: the other alternatives of its tone.
inline std::vector<int> ChordBuilderAlternatives(int semitones)
{
    static const std::vector<std::vector<int>> kTones = {{3, 4},       {6, 7, 8},    {10, 11},
                                                         {13, 14, 15}, {16, 17, 18}, {20, 21, 22}};
    for (const std::vector<int>& tone : kTones)
        if (std::find(tone.begin(), tone.end(), semitones) != tone.end())
        {
            std::vector<int> others;
            for (int member : tone)
                if (member != semitones) others.push_back(member);
            return others;
        }
    return {};
}
