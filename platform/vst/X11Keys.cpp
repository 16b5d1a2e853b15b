/*
 * Translates X key input into the program's own codes by pure lookup, with no state between calls.
 * Ranges that run in step with the target codes are converted by offset, the rest by a switch, and
 * a keysym matched by neither comes back with its value unchanged.
 */
#include "platform/vst/X11Keys.h"

#include "platform/kit/KeyCodes.h"

#include <X11/X.h>
#include <X11/keysym.h>

int32_t KeyCodeFromKeysym(unsigned long keysym)
{
    // Both cases of a letter give one code: XK_c and XK_C each become 'C', so case has to be read
    // from the Shift and Caps Lock modifiers.
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int32_t>(keysym - XK_a + 'A');
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int32_t>(keysym - XK_A + 'A');
    // The offset works only while the codes from kF1 on are consecutive: XK_F5 gives kF1 + 4.
    if (keysym >= XK_F1 && keysym <= XK_F15) return key_code::kF1 + static_cast<int32_t>(keysym - XK_F1);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return '0' + static_cast<int32_t>(keysym - XK_KP_0);
    switch (keysym)
    {
    case XK_Return:
    case XK_KP_Enter:
        return key_code::kReturn;
    case XK_KP_Multiply:
        return '*';
    case XK_KP_Add:
        return '+';
    case XK_KP_Subtract:
        return '-';
    case XK_KP_Decimal:
        return '.';
    case XK_KP_Divide:
        return '/';
    case XK_BackSpace:
        return key_code::kBackspace;
    case XK_Tab:
    // X layouts commonly send this keysym for Shift+Tab, so without it back-tabbing would not
    // arrive as Tab.
    case XK_ISO_Left_Tab:
        return key_code::kTab;
    case XK_Escape:
        return key_code::kEscape;
    case XK_Caps_Lock:
        return key_code::kCapsLock;
    case XK_Print:
        return key_code::kPrint;
    case XK_Scroll_Lock:
        return key_code::kScrollLock;
    case XK_Pause:
        return key_code::kPause;
    case XK_Insert:
    // The keypad sends its navigation keysyms when Num Lock is off; they share the codes of the
    // dedicated keys.
    case XK_KP_Insert:
        return key_code::kInsert;
    case XK_Home:
    case XK_KP_Home:
        return key_code::kHome;
    case XK_Page_Up:
    case XK_KP_Page_Up:
        return key_code::kPageUp;
    case XK_Delete:
    case XK_KP_Delete:
        return key_code::kDelete;
    case XK_End:
    case XK_KP_End:
        return key_code::kEnd;
    case XK_Page_Down:
    case XK_KP_Page_Down:
        return key_code::kPageDown;
    case XK_Right:
    case XK_KP_Right:
        return key_code::kRight;
    case XK_Left:
    case XK_KP_Left:
        return key_code::kLeft;
    case XK_Down:
    case XK_KP_Down:
        return key_code::kDown;
    case XK_Up:
    case XK_KP_Up:
        return key_code::kUp;
    default:
        break;
    }
    // Space and the other printable Latin-1 keysyms are their characters already.
    return static_cast<int32_t>(keysym);
}

// Lock keys, Super, Meta and ISO_Level3_Shift answer false.
bool IsX11ModifierKey(unsigned long keysym)
{
    switch (keysym)
    {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
        return true;
    default:
        return false;
    }
}

// Bits add up independently: ShiftMask with Mod2Mask gives kShift | kNumLock. Pointer button bits
// and the remaining modifier bits are dropped.
uint32_t ModifiersFromX11(unsigned int state)
{
    uint32_t mask = 0;
    if (state & ShiftMask) mask |= key_modifier::kShift;
    if (state & ControlMask) mask |= key_modifier::kControl;
    if (state & Mod1Mask) mask |= key_modifier::kAlt;
    if (state & LockMask) mask |= key_modifier::kCapsLock;
    if (state & Mod2Mask) mask |= key_modifier::kNumLock;
    return mask;
}
