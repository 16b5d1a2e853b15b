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
