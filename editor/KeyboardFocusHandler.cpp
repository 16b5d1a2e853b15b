#include "editor/KeyboardFocusHandler.h"

#include "framework/FourCC.h"

KeyboardFocusHandler::KeyboardFocusHandler(KeyHandler keyHandler) : fKeyHandler(std::move(keyHandler)) {}

void KeyboardFocusHandler::AddFocusArea(uint32_t code, const char* name, bool global)
{
    fAreas.push_back({code, PString(name), global});
    if (fCurrent < 0) fCurrent = 0;
}

const KeyboardFocusHandler::focus_area* KeyboardFocusHandler::AreaAt(int32_t index) const
{
    if (index < 0 || index >= CountAreas()) return nullptr;
    return &fAreas[static_cast<size_t>(index)];
}

void KeyboardFocusHandler::AddShortcut(uint32_t focusID, uint32_t actionID, bool global, const char* name,
                                       int32_t key, int32_t modifiers)
{
    action_info action{focusID, actionID, global, {}, key, modifiers, 0};
    // Copied: a bare C text would only be borrowed, and panels register names they build.
    action.name.SetTo(name);
    fShortcuts.push_back(std::move(action));
}

const KeyboardFocusHandler::action_info* KeyboardFocusHandler::ShortcutAt(int32_t index) const
{
    if (index < 0 || index >= CountShortcuts()) return nullptr;
    return &fShortcuts[static_cast<size_t>(index)];
}

KeyboardFocusHandler::action_info* KeyboardFocusHandler::ShortcutAt(int32_t index)
{
    if (index < 0 || index >= CountShortcuts()) return nullptr;
    return &fShortcuts[static_cast<size_t>(index)];
}

KeyboardFocusHandler::action_info* KeyboardFocusHandler::FindShortcut(uint32_t focusID, uint32_t actionID)
{
    for (action_info& action : fShortcuts)
        if (action.focusID == focusID && action.actionID == actionID) return &action;
    return nullptr;
}

PString KeyboardFocusHandler::AreaName(uint32_t code) const
{
    for (const focus_area& area : fAreas)
        if (area.code == code) return area.name;
    return PString("Global");
}

uint32_t KeyboardFocusHandler::CurrentArea() const
{
    const focus_area* area = AreaAt(fCurrent);
    return area != nullptr ? area->code : 0;
}

void KeyboardFocusHandler::SetFocusArea(uint32_t code, int32_t value)
{
    if (fAreas.empty()) return;
    if (value != 1)
    {
        for (int32_t i = 0; i < CountAreas(); ++i)
        {
            if (fAreas[static_cast<size_t>(i)].code != code) continue;
            fCurrent = i;
            return;
        }
        return;
    }
    int32_t next = (fCurrent + 1) % CountAreas();
    // The phrase editor's area is local to its page: stepping through the areas does not land on it.
    if (fAreas[static_cast<size_t>(next)].code == FourCC("edit")) next = 0;
    fCurrent = next;
}

void KeyboardFocusHandler::SelectArea(uint32_t code)
{
    if (code == CurrentArea()) return;
    fSelectedEntry = 0;
    SetFocusArea(code, 0);
}

bool KeyboardFocusHandler::HandleKey(uint32_t key, uint32_t modifiers, bool down)
{
    return fKeyHandler ? fKeyHandler(key, modifiers, down) : false;
}

bool KeyboardFocusHandler::SetWindowFocused(bool focused)
{
    if (fWindowFocused == focused) return false;
    fWindowFocused = focused;
    return true;
}
