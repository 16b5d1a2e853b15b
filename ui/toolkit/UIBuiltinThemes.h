#pragma once

#include <cstdint>
#include <span>

// The names under which the built-in themes are offered, in menu order. "Dark V4" is another name of "Dark".
inline constexpr const char* kBuiltinThemeNames[] = {
    "Dark V5",       "Dark",   "Dark V4",     "Dark With Orange", "Tavrel.Default",
    "Lirra.Default", "Desert", "Ondrel Dark", "Windy 10",         "OS Y Light"};

// The colour data block of a built-in theme, matched exactly (case and whole name); empty for null or any
// other name.
std::span<const uint8_t> GetBuiltinThemeData(const char* name);
