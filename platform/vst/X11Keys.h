#pragma once

#include <cstdint>

// The program's key code of an X keysym (KeyCodes.h), as the SDL backend gives it for the same key: letters
// upper case, Enter on the keypad is Return, the keypad's operators and digits are their characters; keysyms
// without a code of ours pass on unchanged.
int32_t KeyCodeFromKeysym(unsigned long keysym);
// Whether the keysym is one of the six Shift, Control and Alt keys.
bool IsX11ModifierKey(unsigned long keysym);
// The key_modifier mask of an X event's modifier state.
uint32_t ModifiersFromX11(unsigned int state);
