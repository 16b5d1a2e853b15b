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
    // Written only when it changes: a read composition's state sets it on the reading thread and then asks
    // this thread for the panel, and a second write here would race with that thread's next read.
    if (!fKeyboardOpen) fKeyboardOpen = true;
    keyboard->Open();
}

void TESKEditor::CloseVirtualKeyboard()
{
    if (fKeyboardOpen) fKeyboardOpen = false; // as in OpenVirtualKeyboard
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
