#include "editor/TESKEditor.h"
#include "editor/VirtualKeyboardLink.h"

VirtualKeyboardLink* TESKEditor::GetVirtualKeyboard(bool create)
{
    if (fVirtualKeyboard == nullptr && create && fVirtualKeyboardFactory)
        fVirtualKeyboard = fVirtualKeyboardFactory(*this);
    return fVirtualKeyboard.get();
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
    if (fVirtualKeyboard != nullptr) fVirtualKeyboard->Close();
}

void TESKEditor::RefreshVirtualKeyboardColours()
{
    if (fVirtualKeyboard != nullptr) fVirtualKeyboard->RefreshColours();
}

void TESKEditor::ShowSourceTrackNotesOnKeyboard(int32_t position)
{
    if (fVirtualKeyboard != nullptr) fVirtualKeyboard->ShowSourceTrackNotes(position);
}
