/*
 * Gives each option of a chord button a bit of its own, so that options are joined with | and
 * tested with &. The bits run without a gap from 0x1 to 0x400000, which makes 0x800000 the next
 * free one. The scale degree page writes its flags as plain numbers, such as 0x1007, so changing a
 * value here means changing those too.
 */
#pragma once

#include <cstdint>

// The option bits of a chord button.
using ChordButtonFlag = uint32_t;
inline constexpr ChordButtonFlag CB_SELECTABLE = 0x1;
inline constexpr ChordButtonFlag CB_EXCLUSIVE = 0x2;
inline constexpr ChordButtonFlag CB_PREVIEW = 0x4;
inline constexpr ChordButtonFlag CB_SHOW_ROOT = 0x8;
inline constexpr ChordButtonFlag CB_SHOW_QUALITY = 0x10;
inline constexpr ChordButtonFlag CB_NAME_ENTRY = 0x20;
inline constexpr ChordButtonFlag CB_CONTEXT_MENU = 0x40;
inline constexpr ChordButtonFlag CB_MENU_DELETE = 0x80;
inline constexpr ChordButtonFlag CB_MENU_EDIT = 0x100;
inline constexpr ChordButtonFlag CB_MENU_REPLACE_FROM_MIDI = 0x200;
inline constexpr ChordButtonFlag CB_WEIGHT_BAR = 0x400;
inline constexpr ChordButtonFlag CB_WEIGHT_EDITABLE = 0x800;
inline constexpr ChordButtonFlag CB_HELP_TEXT = 0x1000;
inline constexpr ChordButtonFlag CB_LENGTH = 0x2000;
inline constexpr ChordButtonFlag CB_COMPACT = 0x4000;
inline constexpr ChordButtonFlag CB_GREY = 0x8000;
inline constexpr ChordButtonFlag CB_TOGGLE_OFF = 0x10000;
inline constexpr ChordButtonFlag CB_MULTI_SELECT = 0x20000;
inline constexpr ChordButtonFlag CB_FREE_HEIGHT = 0x40000;
// Can be added to another set without touching its other options: 0x1007 becomes 0x81007.
inline constexpr ChordButtonFlag CB_SMALL = 0x80000;
inline constexpr ChordButtonFlag CB_PLAIN_PREVIEW = 0x100000;
inline constexpr ChordButtonFlag CB_SHOW_BASS = 0x200000;
inline constexpr ChordButtonFlag CB_DRAGGABLE = 0x400000;
