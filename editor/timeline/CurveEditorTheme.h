#pragma once

#include <cstdint>

// The theme entries of the controller curve editor, by token (entry number << 16). The first lookup in a
// colour manager registers those it lacks with their names and defaults.
namespace curve_theme
{
constexpr uint32_t kUnselectedPoint = 0x900000;
constexpr uint32_t kSelectedPoint = 0x910000;
constexpr uint32_t kCurveLine = 0x920000;
constexpr uint32_t kCurveShading = 0x930000;
constexpr uint32_t kEvent = 0x940000;
constexpr uint32_t kOverriddenCurve = 0x950000;
constexpr uint32_t kOverridingCurve = 0x960000;
constexpr uint32_t kWorkspace = 0x200000;
constexpr uint32_t kRubberBox = 0x290000;

// Registers the entries the colour manager lacks (a theme's colours survive).
void RegisterEntries();
// A literal colour as it is, a token resolved (the curve entries registered first).
uint32_t Resolve(uint32_t token);
// Each RGB channel of the unselected colour moves 96/256 of the way to the selected one; alpha kept.
uint32_t HoverColour(uint32_t unselected, uint32_t selected);
// floor(7c / 8) of each RGB channel, alpha kept.
uint32_t Darkened(uint32_t colour);
} // namespace curve_theme
