#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>

// The program's key code of an SDL key (KeyCodes.h). Letters become upper case, Enter on the keypad is
// Return, the keypad's operators and digits are their characters; keys without a code of ours pass on as
// SDL's own code.
int32_t KeyCodeFromSdl(SDL_Keycode key);
// Whether the key is one of the six Shift, Control and Alt keys, which refresh the pointer instead of typing.
bool IsSdlModifierKey(SDL_Keycode key);
// The key_modifier mask of SDL's modifier state.
uint32_t ModifiersFromSdl(uint16_t state);
