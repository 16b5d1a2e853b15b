#include "standalone/hosting/VST2EditorKeys.h"

#include "platform/kit/KeyCodes.h"

int32_t ForwardedKeyBit(int32_t key)
{
    switch (key)
    {
    case key_code::kSpace:
        return 1;
    case key_code::kReturn:
        return 2;
    case key_code::kLeft:
    case key_code::kRight:
    case key_code::kUp:
    case key_code::kDown:
        return 4;
    case key_code::kEscape:
        return 8;
    case key_code::kTab:
        return 16;
    case key_code::kHome:
    case key_code::kEnd:
        return 32;
    default:
        return 0;
    }
}
