#pragma once

#include <atomic>
#include <cstdint>

class TESKEditor;
class UIElement;

// The toolbar's exclusive keyboard access: while it is on, the editor's window takes the computer keys (a
// plug-in keeps them from its host) and they play the virtual keyboard. The switch and its three options
// are shared by every editor window of the process, as the button of a new window shows the state the last
// one left; none of them is saved.
struct keyboard_access_flags
{
    std::atomic<bool> exclusive{false};
    // Take the keys again on a click in the window, or as soon as the mouse enters it.
    std::atomic<uint8_t> onClick{1};
    std::atomic<uint8_t> onEnter{0};
    // Let the keys go when the mouse leaves the window.
    std::atomic<uint8_t> offOnExit{1};
};
keyboard_access_flags& KeyboardAccessFlags();

// The content of the "Keyboard Options" pop-up: the three options, and the computer keys' layout (kept in
// the editor's preferences). Runs on the window's thread; the caller owns the element.
UIElement* PrepareKeyboardHijackOptionsView(TESKEditor& editor);
