#pragma once

#include "framework/PPoint.h"
#include "platform/kit/Platform.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

// The pointer of each window and the modifier mask, as the main thread last saw them. The main thread writes;
// any thread reads, so that a worker never has to ask the thread that owns the windows.
class InputSnapshot
{
public:
    void SetPointer(kit_window window, PPoint where);
    void PressButton(kit_window window, uint32_t buttonBits, bool down);
    void SetPointerState(kit_window window, PPoint where, uint32_t buttons);
    // False, with both outputs zero, when the window has no entry.
    bool GetPointer(kit_window window, PPoint* where, uint32_t* buttons);
    // The window's screen position when its pointer event arrived: pointer positions are relative to the
    // window where it stood then, so a window that moves under a resting pointer does not move the pointer.
    void SetOrigin(kit_window window, PPoint origin);
    // The pointer on the screen; as GetPointer otherwise.
    bool GetScreenPointer(kit_window window, PPoint* where, uint32_t* buttons);
    void Forget(kit_window window);
    void Track(kit_window window);

    void SetModifiers(uint32_t mask) { fModifiers.store(mask, std::memory_order_release); }
    uint32_t Modifiers() const { return fModifiers.load(std::memory_order_acquire); }

    // The GetMouse bit of a kit button: left 1 (primary), right 2 (secondary), middle 4.
    static uint32_t ButtonBit(uint32_t kitButton);

private:
    struct pointer_state
    {
        PPoint where;
        uint32_t buttons = 0;
        PPoint origin;
    };
    std::mutex fMutex;
    std::map<kit_window, pointer_state> fPointers;
    std::atomic<uint32_t> fModifiers{0};
};
