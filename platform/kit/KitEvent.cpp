#include "platform/kit/KitEvent.h"

#include "framework/PMessage.h"
#include "platform/kit/InputSnapshot.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/PlatformWindowEvents.h"

bool IsAcceptableDroppedPath(const char* path, size_t length)
{
    if (path == nullptr || length == 0 || length > kMaxDroppedPathBytes) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(path);
    size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x20 || lead == 0x7F) return false;
        size_t extra = 0;
        uint32_t code = lead;
        if (lead < 0x80)
            extra = 0;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1, code = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, code = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, code = lead & 0x07;
        else
            return false;
        if (extra > length - i - 1) return false;
        for (size_t n = 1; n <= extra; ++n)
        {
            if ((bytes[i + n] & 0xC0) != 0x80) return false;
            code = (code << 6) | (bytes[i + n] & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode hide one text behind another.
        constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        i += extra + 1;
    }
    return true;
}

PMessage DroppedFilesMessage(const std::vector<PString>& files)
{
    PMessage drop(kit_message::kDrop);
    size_t taken = 0;
    for (const PString& path : files)
    {
        if (taken == kMaxDroppedFiles) break;
        if (!IsAcceptableDroppedPath(path.String(), static_cast<size_t>(path.Length()))) continue;
        drop.AddString("file", path);
        ++taken;
    }
    return drop;
}

void DeliverKitEvent(const kit_event& event, InputSnapshot& snapshot, PlatformWindowEvents* receiver)
{
    const uint32_t messageModifiers = snapshot.Modifiers() & key_modifier::kMessageBits;
    switch (event.type)
    {
    case KitEventType::MouseDown:
        snapshot.SetPointer(event.window, event.where);
        snapshot.PressButton(event.window, InputSnapshot::ButtonBit(event.button), true);
        if (receiver != nullptr)
            receiver->OnMouseDown(event.where, event.button, event.clicks, messageModifiers);
        break;
    case KitEventType::MouseUp:
        snapshot.SetPointer(event.window, event.where);
        snapshot.PressButton(event.window, InputSnapshot::ButtonBit(event.button), false);
        if (receiver != nullptr) receiver->OnMouseUp(event.where, event.button);
        break;
    case KitEventType::MouseMoved:
        snapshot.SetPointer(event.window, event.where);
        if (receiver != nullptr) receiver->OnMouseMoved(event.where);
        break;
    case KitEventType::MouseLeft:
        if (receiver != nullptr) receiver->OnMouseLeft();
        break;
    case KitEventType::MouseWheel:
        if (receiver != nullptr) receiver->OnMouseWheel(event.where, event.dx, event.dy, messageModifiers);
        break;
    case KitEventType::KeyDown:
    case KitEventType::KeyUp:
    {
        snapshot.SetModifiers(event.modifiers);
        const uint32_t keyModifiers = event.modifiers & key_modifier::kMessageBits;
        if (receiver == nullptr) break;
        if (event.type == KitEventType::KeyDown)
            receiver->OnKeyDown(event.key, keyModifiers, event.modifierKey);
        else
            receiver->OnKeyUp(event.key, keyModifiers, event.modifierKey);
        break;
    }
    case KitEventType::TextInput:
        if (receiver != nullptr && event.text.Length() > 0) receiver->OnTextInput(event.text.String());
        break;
    case KitEventType::FocusChanged:
        if (receiver != nullptr) receiver->OnFocusChanged(event.focused);
        break;
    case KitEventType::Resized:
        if (receiver != nullptr) receiver->OnResized(event.width, event.height);
        break;
    case KitEventType::CloseRequested:
        if (receiver != nullptr) receiver->OnCloseRequested();
        break;
    case KitEventType::FilesDropped:
    {
        PMessage drop = DroppedFilesMessage(event.files);
        if (drop.IndexOf("file", message_type::String) < 0) break;
        PPoint where;
        snapshot.GetPointer(event.window, &where, nullptr);
        drop.AddPoint("drop_point", where);
        if (receiver != nullptr) receiver->OnFilesDropped(drop);
        break;
    }
    case KitEventType::FilesEntered:
    {
        // The pointer belongs to the other program while it drags: the platform's position is all there is.
        snapshot.SetPointer(event.window, event.where);
        PMessage drop = DroppedFilesMessage(event.files);
        if (drop.IndexOf("file", message_type::String) >= 0 && receiver != nullptr)
            receiver->OnFilesEntered(drop, event.where);
        break;
    }
    case KitEventType::FilesMoved:
        snapshot.SetPointer(event.window, event.where);
        if (receiver != nullptr) receiver->OnFilesMoved(event.where);
        break;
    case KitEventType::FilesLeft:
        if (receiver != nullptr) receiver->OnFilesLeft();
        break;
    case KitEventType::DropRefused:
        if (receiver != nullptr && event.text.Length() > 0) receiver->OnDropRefused(event.text.String());
        break;
    }
}

void AnswerFilesDrag(const kit_event& event, PlatformWindowEvents* receiver)
{
    if (!event.answer) return;
    const bool hovering = event.type == KitEventType::FilesEntered || event.type == KitEventType::FilesMoved;
    event.answer(hovering && receiver != nullptr && receiver->TakesFilesAt(event.where));
}
