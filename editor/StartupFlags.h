#pragma once

#include <cstdint>

// The process's start-up flags, read by the editor, its window build and the plug-in unit. Bit 0 is set
// when a modifier is held as the window is built; the standalone's troubleshooting dialog sets the others.
namespace startup_flag
{
inline constexpr uint8_t kSkipLastComposition = 0x01;
inline constexpr uint8_t kAudioDisabled = 0x02;
inline constexpr uint8_t kIgnoreSavedFrame = 0x10;
// Mirrors the alternative renderer chosen in the troubleshooter ("use_other_render_driver" 3).
inline constexpr uint8_t kAlternativeRenderer = 0x40;
inline constexpr uint8_t kResetTheme = 0x80;

uint8_t Get();
void Set(uint8_t flags);
void Add(uint8_t flags);
} // namespace startup_flag
