#pragma once

#include <cstdint>

// The theme entries every timeline strip paints with (the rulers above the piano rolls and the song view's
// timeline row), as colour-manager tokens. The first lookup registers those the colour manager lacks with
// their names and defaults, so that a theme naming them keeps its own values.
namespace timeline_theme
{
constexpr uint32_t kBackground = 0x20000;
constexpr uint32_t kRangeActive = 0x30000;
constexpr uint32_t kRangeInactive = 0x40000;
constexpr uint32_t kNormalText = 0x50000;
constexpr uint32_t kSelectedText = 0x60000;
constexpr uint32_t kGrid = 0x70000;
constexpr uint32_t kSelectedGrid = 0x80000;
constexpr uint32_t kPlayhead = 0x90000;
constexpr uint32_t kLiveSection = 0x970000;

// Registers the entries the colour manager lacks (a theme's colours survive).
void RegisterEntries();
uint32_t Colour(uint32_t token);
} // namespace timeline_theme
