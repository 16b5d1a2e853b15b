#pragma once

#include <cstdint>

namespace vkeyboard
{
// The computer keyboard played as a piano, in one of a few layouts (the user picks the one matching the
// keys in front of them). Keys come as the window reports them: the character of the key (letters upper
// case, other keys of a national layout as their Latin-1 code), so each layout names the characters its
// keyboard's keys give.
//  0 QWERTY, two rows (as most music programs lay it out): the lower letter row Z S X D C V G B H N J M , L .
//    ; / plays from the base C up to the E above the next C, the upper row Q 2 W 3 E R 5 T 6 Y 7 U I 9 O 0 P
//    from the C an octave higher; '-' and '=' shift both an octave down or up.
//  1 QWERTY, home row: A W S E D F T G Y H U J K O L P ; ' play from the base C up to the F above the next
//    C, the row above giving the black keys; Z and X shift an octave down or up.
//  2 QWERTZ, two rows: the keys in the places of layout 0 (Y and Z swapped, ö for ';', '-' for '/'); the
//    two keys right of 0, ß and ´, shift.
//  3 AZERTY, two rows: the keys in the places of layout 0 (W ... ! below, A é Z " E R ( T - Y è U I ç O
//    à P above); ')' and '=' shift.
inline constexpr int kTypedLayoutCount = 4;
inline constexpr int kTypedKeyCodes = 256; // the key codes a layout can name
// The layout's name in the keyboard options ("" for none of them).
const char* TypedLayoutName(int layout);
// What the keys of a layout do, for the computer keys switch's help.
const char* TypedLayoutHelp(int layout);
// Semitones above the base C, or -1 for a key that plays nothing. An unknown layout is layout 0.
int TypedKeySemitone(int32_t key, int layout = 0);
// -1 or +1 for the layout's octave keys, else 0.
int TypedOctaveStep(int32_t key, int layout = 0);
} // namespace vkeyboard
