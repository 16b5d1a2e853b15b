#pragma once

#include "framework/PPoint.h"

#include <cstdint>

class PMessage;

// What a native window tells its owner, always on the platform's main thread. Points are window pixels.
// Buttons are numbered as the kit numbers them (1 left, 2 middle, 4 right); modifiers are the message bits
// of key_modifier (1 Shift, 2 Control, 4 Alt, 8 Command). Every notification does nothing unless overridden.
class PlatformWindowEvents
{
public:
    virtual ~PlatformWindowEvents() = default;

    virtual void OnMouseDown(PPoint, uint32_t /*button*/, int32_t /*clicks*/, uint32_t /*modifiers*/) {}
    virtual void OnMouseUp(PPoint, uint32_t /*button*/) {}
    virtual void OnMouseMoved(PPoint) {}
    virtual void OnMouseLeft() {}
    virtual void OnMouseWheel(PPoint, float /*dx*/, float /*dy*/, uint32_t /*modifiers*/) {}
    // key is one of the program's key codes (KeyCodes.h); modifierKey marks the six Shift, Control and Alt
    // keys, which the window turns into a pointer refresh rather than a key.
    virtual void OnKeyDown(int32_t /*key*/, uint32_t /*modifiers*/, bool /*modifierKey*/) {}
    virtual void OnKeyUp(int32_t /*key*/, uint32_t /*modifiers*/, bool /*modifierKey*/) {}
    // UTF-8 text typed while text input is on.
    virtual void OnTextInput(const char* /*text*/) {}
    virtual void OnFocusChanged(bool /*focused*/) {}
    // The user resized the window; its surface already covers the new size.
    virtual void OnResized(int32_t /*width*/, int32_t /*height*/) {}
    // The user asked to close the window; the platform never closes it by itself.
    virtual void OnCloseRequested() {}
    // Files dropped from another program: '_DRP' with one "file" (CSTR) per path and "drop_point" (BPNT).
    virtual void OnFilesDropped(const PMessage&) {}
    // Files of another program dragged over the window, as '_DRP' with one "file" per path (no
    // "drop_point"); then their moves, and either a drop or their leaving.
    virtual void OnFilesEntered(const PMessage&, PPoint) {}
    virtual void OnFilesMoved(PPoint) {}
    virtual void OnFilesLeft() {}
    // Whether the files now over the window would be taken where they are (asked after OnFilesEntered and
    // OnFilesMoved): the dragging program shows a refusal otherwise, and does not drop them.
    virtual bool TakesFilesAt(PPoint) { return true; }
    // A drop of another program's that the platform refused itself, with the reason the user reads.
    virtual void OnDropRefused(const char* /*reason*/) {}
    // A frame was asked for: paint what is pending and present it.
    virtual void OnFrame() {}
};
