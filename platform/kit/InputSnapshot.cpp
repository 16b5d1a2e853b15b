#include "platform/kit/InputSnapshot.h"

void InputSnapshot::Track(kit_window window)
{
    std::lock_guard lock(fMutex);
    fPointers.try_emplace(window);
}

void InputSnapshot::Forget(kit_window window)
{
    std::lock_guard lock(fMutex);
    fPointers.erase(window);
}

void InputSnapshot::SetPointer(kit_window window, PPoint where)
{
    std::lock_guard lock(fMutex);
    auto found = fPointers.find(window);
    if (found != fPointers.end()) found->second.where = where;
}

void InputSnapshot::PressButton(kit_window window, uint32_t buttonBits, bool down)
{
    std::lock_guard lock(fMutex);
    auto found = fPointers.find(window);
    if (found == fPointers.end()) return;
    if (down)
        found->second.buttons |= buttonBits;
    else
        found->second.buttons &= ~buttonBits;
}

void InputSnapshot::SetPointerState(kit_window window, PPoint where, uint32_t buttons)
{
    std::lock_guard lock(fMutex);
    auto found = fPointers.find(window);
    if (found == fPointers.end()) return;
    found->second.where = where;
    found->second.buttons = buttons;
}

bool InputSnapshot::GetPointer(kit_window window, PPoint* where, uint32_t* buttons)
{
    std::lock_guard lock(fMutex);
    auto found = fPointers.find(window);
    const bool known = found != fPointers.end();
    if (where != nullptr) *where = known ? found->second.where : PPoint();
    if (buttons != nullptr) *buttons = known ? found->second.buttons : 0;
    return known;
}

void InputSnapshot::SetOrigin(kit_window window, PPoint origin)
{
    std::lock_guard lock(fMutex);
    auto found = fPointers.find(window);
    if (found != fPointers.end()) found->second.origin = origin;
}

bool InputSnapshot::GetScreenPointer(kit_window window, PPoint* where, uint32_t* buttons)
{
    std::lock_guard lock(fMutex);
    auto found = fPointers.find(window);
    const bool known = found != fPointers.end();
    if (where != nullptr)
        *where = known ? PPoint(found->second.where.x + found->second.origin.x,
                                found->second.where.y + found->second.origin.y)
                       : PPoint();
    if (buttons != nullptr) *buttons = known ? found->second.buttons : 0;
    return known;
}

uint32_t InputSnapshot::ButtonBit(uint32_t kitButton)
{
    switch (kitButton)
    {
    case 1:
        return 1;
    case 2:
        return 4;
    case 4:
        return 2;
    default:
        return 0;
    }
}
