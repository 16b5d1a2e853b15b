#pragma once

#include <cstdint>

// Which keys typed in a VST2 editor window go on to the program's main window: the bit of
// "send_keystroke_to_velquor" that passes a key (1 Space, 2 Enter, 4 arrows, 8 Escape, 16 Tab, 32 Home and
// End), 0 for a key that is never passed.
int32_t ForwardedKeyBit(int32_t key);
