#include "editor/VirtualKeyboardHost.h"

#include "editor/TESKEditor.h"
#include "editor/VirtualKeyboardLink.h"
#include "ui/window/UIWindowBase.h"

void VirtualKeyboardHost::SetVirtualKeyboardFactory(VirtualKeyboardFactory factory)
{
    std::lock_guard lock(fVirtualKeyboardLock);
    fVirtualKeyboardFactory = std::move(factory);
}

std::shared_ptr<VirtualKeyboardLink> VirtualKeyboardHost::VirtualKeyboard() const
{
    std::lock_guard lock(fVirtualKeyboardLock);
    return fVirtualKeyboard;
}

VirtualKeyboardLink* VirtualKeyboardHost::GetVirtualKeyboard(bool create)
{
    VirtualKeyboardFactory factory;
    {
        std::lock_guard lock(fVirtualKeyboardLock);
        if (fVirtualKeyboard != nullptr || !create || !fVirtualKeyboardFactory) return fVirtualKeyboard.get();
        factory = fVirtualKeyboardFactory;
    }
    // Built outside the lock, which is never held with another: the panel's construction takes the window's.
    std::shared_ptr<VirtualKeyboardLink> made = factory(fEditor);
    std::lock_guard lock(fVirtualKeyboardLock);
    if (fVirtualKeyboard == nullptr) fVirtualKeyboard = std::move(made);
    return fVirtualKeyboard.get();
}

bool VirtualKeyboardHost::TypeOnVirtualKeyboard(int32_t key, int32_t modifiers, bool down)
{
    const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard();
    if (keyboard == nullptr) return false;
    // A window being taken down refuses its lock: the key is nobody's then.
    UIWindowBase* window = fEditor.GetWindow();
    if (window != nullptr && !window->LockWindow()) return false;
    const bool played = keyboard->TypedKey(key, modifiers, down);
    if (window != nullptr) window->UnlockWindow();
    return played;
}

void VirtualKeyboardHost::OpenVirtualKeyboard()
{
    VirtualKeyboardLink* keyboard = GetVirtualKeyboard(true);
    if (keyboard == nullptr) return;
    fKeyboardOpen.store(true);
    keyboard->Open();
}

void VirtualKeyboardHost::CloseVirtualKeyboard()
{
    fKeyboardOpen.store(false);
    if (const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard()) keyboard->Close();
}

void VirtualKeyboardHost::RefreshVirtualKeyboardColours()
{
    if (const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard()) keyboard->RefreshColours();
}

void VirtualKeyboardHost::EndVirtualKeyboard()
{
    std::shared_ptr<VirtualKeyboardLink> keyboard;
    {
        std::lock_guard lock(fVirtualKeyboardLock);
        keyboard = std::move(fVirtualKeyboard);
        fVirtualKeyboardFactory = nullptr;
    }
    keyboard.reset();
}
