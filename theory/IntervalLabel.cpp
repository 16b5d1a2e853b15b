#include "theory/IntervalLabel.h"

#include "theory/TheorySettings.h"

#include <array>

namespace
{

struct DegreeOfInterval
{
    int degree;
    int alteration;
};

// Indexed by the folded interval 0 … 21.
constexpr std::array<DegreeOfInterval, 22> kDegreeOfInterval = {{
    {1, 0}, {2, -1}, {2, 0},  {3, -1}, {3, 0}, {4, 0},   {5, -1}, {5, 0},  {5, 1},   {6, 0},  {7, -1},
    {7, 0}, {8, 0},  {9, -1}, {9, 0},  {9, 1}, {11, -1}, {11, 0}, {11, 1}, {13, -1}, {13, 0}, {13, 1},
}};

} // namespace

int IntervalToDegree(int semitones, char* alterationOut)
{
    int s = semitones;
    // Done in 64 bits so that the extreme ints fold without overflow.
    if (s < 0)
        s = static_cast<int>(11 - ((11 - static_cast<long long>(s)) % 12));
    else if (s > 21)
        s = (s - 10) % 12 + 10;
    const DegreeOfInterval& entry = kDegreeOfInterval[static_cast<size_t>(s)];
    if (alterationOut != nullptr) *alterationOut = static_cast<char>(entry.alteration);
    return entry.degree;
}

PString GetIntervalLabel(int degree, int alteration)
{
    const bool letters = ReadTheorySetting(theory_settings::kIntervalLabelStyle) == 1;
    if (letters && degree == 5 && alteration == -1) return PString("d5");

    PString label;
    if (alteration == -1)
        label = letters ? "m" : "\u266D";
    else if (alteration == 1)
        label = letters ? "A" : "\u266F";

    if (degree == 1)
        label += "R";
    else if (degree >= 2 && degree <= 13)
        label += PString::Format("%d", degree);
    return label;
}
