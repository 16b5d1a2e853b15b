#pragma once

#include "framework/PString.h"

#include <cstdint>

// The program's own key codes: what '_KYD' messages carry, whatever the keyboard source. Printable keys are
// their character (letters upper case); codes outside the table are the source's own, passed on unchanged.
namespace key_code
{
constexpr int32_t kHome = 1;
constexpr int32_t kEnd = 4;
constexpr int32_t kInsert = 5;
constexpr int32_t kBackspace = 8;
constexpr int32_t kTab = 9;
constexpr int32_t kPageUp = 11;
constexpr int32_t kPageDown = 12;
constexpr int32_t kReturn = 13;
constexpr int32_t kCapsLock = 16;
constexpr int32_t kEscape = 27;
constexpr int32_t kLeft = 28;
constexpr int32_t kRight = 29;
constexpr int32_t kUp = 30;
constexpr int32_t kDown = 31;
constexpr int32_t kSpace = 32;
constexpr int32_t kDelete = 127;
constexpr int32_t kF1 = 4097; // up to F15 = 4111
constexpr int32_t kPrint = 8205;
constexpr int32_t kScrollLock = 8206;
constexpr int32_t kPause = 8207;
} // namespace key_code

// The modifier mask GetModifiers reports. Elements read the first four bits (the same values the key and
// mouse messages carry as "modifiers"); the rest tell the sides apart and report the lock keys.
namespace key_modifier
{
constexpr uint32_t kShift = 0x1;
constexpr uint32_t kControl = 0x2;
constexpr uint32_t kAlt = 0x4;
constexpr uint32_t kCommand = 0x8;
constexpr uint32_t kCapsLock = 0x10;
constexpr uint32_t kScrollLock = 0x20;
constexpr uint32_t kNumLock = 0x40;
constexpr uint32_t kLeftShift = 0x80;
constexpr uint32_t kRightShift = 0x100;
constexpr uint32_t kLeftControl = 0x200;
constexpr uint32_t kRightControl = 0x400;
constexpr uint32_t kLeftAlt = 0x800;
constexpr uint32_t kRightAlt = 0x1000;
constexpr uint32_t kLeftCommand = 0x2000;
constexpr uint32_t kRightCommand = 0x4000;
// The part of the mask that key and mouse messages carry.
constexpr uint32_t kMessageBits = 0xF;
} // namespace key_modifier

// The name a shortcut list shows for a key code.
void GetKeyName(int32_t code, PString* name);
