#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TESKEditor;
class UIButton;
class UIElement;
class VirtualKeyboardLink;

// The virtual keyboard panel the editor owns and the toolbar's "Keyboard" button that gives the computer keys
// to it (exclusive keyboard access). The panel is made on first use by the factory (installed by the song
// editor) and ends before the window. It is made and shown from the window's thread, while key presses and
// releases reach it from the window's looper: the link is set and taken under its own lock, and a key holds
// its own reference while it plays.
class VirtualKeyboardHost
{
public:
    explicit VirtualKeyboardHost(TESKEditor& editor) : fEditor(editor) {}
    VirtualKeyboardHost(const VirtualKeyboardHost&) = delete;
    VirtualKeyboardHost& operator=(const VirtualKeyboardHost&) = delete;

    using VirtualKeyboardFactory = std::function<std::unique_ptr<VirtualKeyboardLink>(TESKEditor&)>;
    void SetVirtualKeyboardFactory(VirtualKeyboardFactory factory);
    // The panel; null before it was made (create: make it now, when a factory is installed).
    VirtualKeyboardLink* GetVirtualKeyboard(bool create);
    // Opens (or shows again) the panel and sets the open flag.
    void OpenVirtualKeyboard();
    // Hides the panel and clears the open flag; its notes end.
    void CloseVirtualKeyboard();
    void RefreshVirtualKeyboardColours();
    // Whether the virtual keyboard is open ("kb_open"); its other settings are preferences. Set by the thread
    // that reads a composition's state and by the window's thread that opens the panel.
    bool IsKeyboardOpen() const { return fKeyboardOpen; }
    void SetKeyboardOpen(bool open) { fKeyboardOpen.store(open); }
    // A key for the panel, played with the window locked: the panel's keys are the window's elements.
    bool TypeOnVirtualKeyboard(int32_t key, int32_t modifiers, bool down);
    // The editor's end: the panel goes (its notes end) while the window and the output are still there, and
    // no factory makes another.
    void EndVirtualKeyboard();

    // The group at the main tabs' corner holding the "Keyboard" button (made once by the window's build).
    UIElement* CreateToolbarCorner();
    UIButton* ToolbarKeyboardButton() const { return fToolbarKeyboardButton; }
    // The window's tree goes: the button with it.
    void ForgetToolbarKeyboardButton() { fToolbarKeyboardButton = nullptr; }
    // The button's press: a left click switches exclusive access to the button's new state, any other
    // opens the "Keyboard Options" pop-up at the button.
    void ToolbarKeyboardPressed(UIButton* button);
    // On: the window asks for the keyboard focus and takes the computer keys, which play the virtual
    // keyboard (opened here); the options say when the mouse takes them again or lets them go. Off: the
    // keys are shortcuts again (unless the panel's own switch is on). On the window's thread.
    void SetExclusiveKeyboardAccess(bool on);
    // Whether typed keys are notes now: exclusive access on and the keys not let go since. Any thread.
    bool KeysPlayNotes() const;
    // The mouse pressed in the editor's window, entered it or left it (0, 1, 2), as the window reports it.
    void KeyboardAccessPointer(int32_t event);
    // The computer keys' layout chosen in the options (vkeyboard's layouts); the panel follows.
    void SetComputerKeyLayout(int32_t layout);

private:
    std::shared_ptr<VirtualKeyboardLink> VirtualKeyboard() const;

    TESKEditor& fEditor;
    std::atomic<bool> fKeyboardOpen{false};
    // Guards the two below, and is never held with another lock.
    mutable std::mutex fVirtualKeyboardLock;
    VirtualKeyboardFactory fVirtualKeyboardFactory;
    std::shared_ptr<VirtualKeyboardLink> fVirtualKeyboard;
    UIButton* fToolbarKeyboardButton = nullptr;
    // Set on the window's thread by the button, and by the window's input as the mouse comes and goes.
    std::atomic<bool> fKeysTaken{false};
};
