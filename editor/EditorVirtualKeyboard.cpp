#include "editor/TESKEditor.h"
#include "editor/VirtualKeyboardLink.h"
#include "ui/window/UIWindowBase.h"

void TESKEditor::SetVirtualKeyboardFactory(VirtualKeyboardFactory factory)
{
    std::lock_guard lock(fVirtualKeyboardLock);
    fVirtualKeyboardFactory = std::move(factory);
}

std::shared_ptr<VirtualKeyboardLink> TESKEditor::VirtualKeyboard() const
{
    std::lock_guard lock(fVirtualKeyboardLock);
    return fVirtualKeyboard;
}

VirtualKeyboardLink* TESKEditor::GetVirtualKeyboard(bool create)
{
    VirtualKeyboardFactory factory;
    {
        std::lock_guard lock(fVirtualKeyboardLock);
        if (fVirtualKeyboard != nullptr || !create || !fVirtualKeyboardFactory) return fVirtualKeyboard.get();
        factory = fVirtualKeyboardFactory;
    }
    // Built outside the lock, which is never held with another: the panel's construction takes the window's.
    std::shared_ptr<VirtualKeyboardLink> made = factory(*this);
    std::lock_guard lock(fVirtualKeyboardLock);
    if (fVirtualKeyboard == nullptr) fVirtualKeyboard = std::move(made);
    return fVirtualKeyboard.get();
}

bool TESKEditor::TypeOnVirtualKeyboard(int32_t key, int32_t modifiers, bool down)
{
    const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard();
    if (keyboard == nullptr) return false;
    // A window being taken down refuses its lock: the key is nobody's then.
    UIWindowBase* window = fWindow;
    if (window != nullptr && !window->LockWindow()) return false;
    const bool played = keyboard->TypedKey(key, modifiers, down);
    if (window != nullptr) window->UnlockWindow();
    return played;
}

void TESKEditor::OpenVirtualKeyboard()
{
    VirtualKeyboardLink* keyboard = GetVirtualKeyboard(true);
    if (keyboard == nullptr) return;
    fKeyboardOpen.store(true);
    keyboard->Open();
}

void TESKEditor::CloseVirtualKeyboard()
{
    fKeyboardOpen.store(false);
    if (const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard()) keyboard->Close();
}

void TESKEditor::RefreshVirtualKeyboardColours()
{
    if (const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard()) keyboard->RefreshColours();
}

void TESKEditor::ShowSourceTrackNotesOnKeyboard(int32_t position)
{
    if (const std::shared_ptr<VirtualKeyboardLink> keyboard = VirtualKeyboard())
        keyboard->ShowSourceTrackNotes(position);
}
