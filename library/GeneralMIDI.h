#pragma once

#include <cstdint>

// The General MIDI names shown in instrument and drum menus.

// The name of program 0 … 127; "No PRG" for any other value.
const char* GetGMProgramName(int32_t program);

// The General MIDI percussion name of notes 35 … 81; null for any other note.
const char* GetGMPercussionName(int32_t note);

inline constexpr int32_t kFirstGMPercussionNote = 35;
inline constexpr int32_t kLastGMPercussionNote = 81;
