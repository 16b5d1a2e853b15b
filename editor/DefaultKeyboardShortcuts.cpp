#include "editor/DefaultKeyboardShortcuts.h"

#include "editor/KeyboardFocusHandler.h"
#include "framework/FourCC.h"
#include "platform/kit/KeyCodes.h"

#include <array>

namespace
{
struct DefaultShortcut
{
    uint32_t focusID;
    uint32_t actionID;
    bool global;
    const char* description;
    int32_t key;
    int32_t modifiers;
};

constexpr int32_t kCtrl = static_cast<int32_t>(key_modifier::kControl);

constexpr std::array<DefaultShortcut, 4> kDefaultShortcuts{{
    {FourCC("work"), FourCC("HUnd"), true, "Undo", 'Z', kCtrl},
    {FourCC("work"), FourCC("HRed"), true, "Redo", 'Y', kCtrl},
    {FourCC("work"), FourCC("PLAY"), true, "Start/stop playback", key_code::kSpace, 0},
    {FourCC("work"), FourCC("STOP"), true, "Stop playback/jump to beginning", key_code::kReturn, 0},
}};
} // namespace

void RegisterDefaultShortcuts(KeyboardFocusHandler& handler)
{
    for (const DefaultShortcut& s : kDefaultShortcuts)
        handler.AddShortcut(s.focusID, s.actionID, s.global, s.description, s.key, s.modifiers);
}
