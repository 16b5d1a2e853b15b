#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The scales the code knows by name and notes. Every other scale comes from the scale library.
struct ScaleKind
{
    std::string_view name;
    std::array<int16_t, 7> intervals;
};

// In the order IdentifyScaleKind tries them.
inline constexpr std::array<ScaleKind, 11> kScaleKinds = {{
    {"Major", {0, 2, 4, 5, 7, 9, 11}},
    {"Minor", {0, 2, 3, 5, 7, 8, 10}},
    {"Harmonic Major", {0, 2, 4, 5, 7, 8, 11}},
    {"Harmonic Minor", {0, 2, 3, 5, 7, 8, 11}},
    {"Melodic Major", {0, 2, 4, 5, 7, 8, 10}},
    {"Melodic Minor", {0, 2, 3, 5, 7, 9, 11}},
    {"Dorian", {0, 2, 3, 5, 7, 9, 10}},
    {"Phrygian", {0, 1, 3, 5, 7, 8, 10}},
    {"Lydian", {0, 2, 4, 6, 7, 9, 11}},
    {"Mixolydian", {0, 2, 4, 5, 7, 9, 10}},
    {"Locrian", {0, 1, 3, 5, 6, 8, 10}},
}};

inline constexpr int kMajorKind = 0;
inline constexpr int kMinorKind = 1;
inline constexpr int kHarmonicMajorKind = 2;
inline constexpr int kHarmonicMinorKind = 3;
inline constexpr int kMelodicMajorKind = 4;
inline constexpr int kMelodicMinorKind = 5;

// The seven modes, Ionian to Locrian, as indexes into kScaleKinds.
inline constexpr std::array<int, 7> kModeKinds = {kMajorKind, 6, 7, 8, 9, kMinorKind, 10};

inline constexpr std::array<int16_t, 12> kChromaticIntervals = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

inline constexpr std::span<const int16_t> ScaleKindIntervals(int kind)
{
    return kScaleKinds[static_cast<size_t>(kind)].intervals;
}
