/*
 * Translates SDL's key codes and modifier bits into the program's own. The functions keep no state
 * and depend only on their argument, so they can be called in any order; HandleEvent uses all
 * three for a key event.
 */
#include "platform/kit/SdlKeys.h"

#include "platform/kit/KeyCodes.h"

int32_t KeyCodeFromSdl(SDL_Keycode key)
{
    // SDL's letter codes are the lower-case characters, so SDLK_c gives 99 - 97 + 65 = 67, which
    // is 'C'.
    if (key >= SDLK_a && key <= SDLK_z) return key - SDLK_a + 'A';
    if (key >= SDLK_F1 && key <= SDLK_F12) return key_code::kF1 + (key - SDLK_F1);
    // SDL's codes for F13 onwards do not follow directly on F12, so they need a range of their
    // own. F14 becomes kF1 + 13.
    if (key >= SDLK_F13 && key <= SDLK_F15) return key_code::kF1 + 12 + (key - SDLK_F13);
    // SDL places the keypad's 0 after its 9, so 0 cannot join this range and has its own case
    // below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return '1' + (key - SDLK_KP_1);
    switch (key)
    {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        return key_code::kReturn;
    case SDLK_KP_0:
        return '0';
    case SDLK_KP_MULTIPLY:
        return '*';
    case SDLK_KP_PLUS:
        return '+';
    case SDLK_KP_MINUS:
        return '-';
    case SDLK_KP_PERIOD:
        return '.';
    case SDLK_KP_DIVIDE:
        return '/';
    case SDLK_CAPSLOCK:
        return key_code::kCapsLock;
    case SDLK_PRINTSCREEN:
        return key_code::kPrint;
    case SDLK_SCROLLLOCK:
        return key_code::kScrollLock;
    case SDLK_PAUSE:
        return key_code::kPause;
    case SDLK_INSERT:
        return key_code::kInsert;
    case SDLK_HOME:
        return key_code::kHome;
    case SDLK_PAGEUP:
        return key_code::kPageUp;
    case SDLK_DELETE:
        return key_code::kDelete;
    case SDLK_END:
        return key_code::kEnd;
    case SDLK_PAGEDOWN:
        return key_code::kPageDown;
    case SDLK_RIGHT:
        return key_code::kRight;
    case SDLK_LEFT:
        return key_code::kLeft;
    case SDLK_DOWN:
        return key_code::kDown;
    case SDLK_UP:
        return key_code::kUp;
    default:
        break;
    }
    // Backspace, Tab, Escape, Space and the printable characters are already ours.
    return static_cast<int32_t>(key);
}

bool IsSdlModifierKey(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
        return true;
    default:
        return false;
    }
}

uint32_t ModifiersFromSdl(uint16_t state)
{
    struct bit_pair
    {
        uint16_t sdl;
        uint32_t ours;
    };
    // A key with a left and a right side sets two bits, the general one and the one for its side.
    // Code that does not care about the side can test the general bit alone.
    static constexpr bit_pair kPairs[] = {
        {KMOD_LSHIFT, key_modifier::kShift | key_modifier::kLeftShift},
        {KMOD_RSHIFT, key_modifier::kShift | key_modifier::kRightShift},
        {KMOD_LCTRL, key_modifier::kControl | key_modifier::kLeftControl},
        {KMOD_RCTRL, key_modifier::kControl | key_modifier::kRightControl},
        {KMOD_LALT, key_modifier::kAlt | key_modifier::kLeftAlt},
        {KMOD_RALT, key_modifier::kAlt | key_modifier::kRightAlt},
        {KMOD_LGUI, key_modifier::kCommand | key_modifier::kLeftCommand},
        {KMOD_RGUI, key_modifier::kCommand | key_modifier::kRightCommand},
        {KMOD_CAPS, key_modifier::kCapsLock},
        {KMOD_SCROLL, key_modifier::kScrollLock},
        {KMOD_NUM, key_modifier::kNumLock},
    };
    uint32_t mask = 0;
    // The bits add up: left Shift with Caps Lock on gives kShift, kLeftShift and kCapsLock. SDL
    // bits without a row are ignored.
    for (const bit_pair& pair : kPairs)
        if (state & pair.sdl) mask |= pair.ours;
    return mask;
}
