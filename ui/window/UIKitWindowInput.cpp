#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/KitTextEditor.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace
{
// Set by the keyboard option; read when capture changes. Linux has no keyboard hook to install with it.
std::atomic<bool> gKeyboardHookFlag{false};

// Kit buttons are 1 left, 2 middle, 4 right; the window tells the left button from the others only.
uint32_t DispatchedButton(uint32_t kitButton)
{
    return std::min<uint32_t>(kitButton, 2);
}

PPoint WholePixels(PPoint where)
{
    return PPoint(std::trunc(where.x), std::trunc(where.y));
}
} // namespace

void UIKitWindow::SetPointerHandler(std::function<void(pointer_event)> handler)
{
    std::lock_guard lock(fPointerHandlerLock);
    fPointerHandler = std::move(handler);
}

void UIKitWindow::TellPointer(pointer_event event)
{
    std::lock_guard lock(fPointerHandlerLock);
    if (fPointerHandler) fPointerHandler(event);
}

void UIKitWindow::ShowPendingLayout()
{
    if (IsRelayoutPending()) RunFrame();
}

void UIKitWindow::OnMouseDown(PPoint where, uint32_t button, int32_t clicks, uint32_t modifiers)
{
    Context::BusScope bus(Bus());
    NoteUserInput();
    ShowPendingLayout();
    // The in-place editor sits above the tree as a native child window would and takes its own presses.
    if (std::shared_ptr<KitTextEditor> editor = KitEditor())
    {
        const PRect bounds = editor->Bounds();
        if (where.x >= bounds.left && where.x < bounds.right && where.y >= bounds.top &&
            where.y < bounds.bottom)
        {
            editor->MouseDown(where, clicks, modifiers & key_modifier::kMessageBits);
            fEditorPressed = true;
            RepaintEditor(editor);
            return;
        }
    }
    // The window's own resize grip, where no layer lies over it.
    if (button == 1 && clicks >= 1 && CornerGripFrame().Contains(WholePixels(where)))
    {
        bool covered = false;
        if (LockWindow())
        {
            for (int i = 0; i < CountLayers() && !covered; ++i)
                if (const layer_info* layer = LayerAt(i); layer != nullptr && layer->element != nullptr)
                    covered = layer->element->GetFrame().Contains(WholePixels(where));
            UnlockWindow();
        }
        if (!covered)
        {
            PlatformSmoothResize();
            return;
        }
    }
    TellPointer(pointer_event::kPressed);
    DispatchMouseButton(WholePixels(where), clicks, DispatchedButton(button),
                        static_cast<int32_t>(modifiers));
    // A drag prepared during the press (or before it) starts once the elements have had the press.
    if (button == 1 && IsWindowAlive(this) && fDragOutPending && fDragOut)
    {
        std::unique_ptr<PMessage> message = std::move(fDragOut);
        std::function<void(bool)> ended = std::exchange(fDragOutEnded, nullptr);
        std::unique_ptr<drag_cursor_image> picture = std::move(fDragOutPicture);
        const bool dropped = RunMessageDrag(*message, DragCursorFor(fPlatform), picture.get());
        if (IsWindowAlive(this)) fDragOutPending = false;
        if (ended) ended(dropped);
    }
}

void UIKitWindow::OnMouseUp(PPoint where, uint32_t)
{
    Context::BusScope bus(Bus());
    NoteUserInput();
    if (std::exchange(fEditorPressed, false)) return;
    DispatchMouseButton(WholePixels(where), -1, 0, 0);
}

void UIKitWindow::OnMouseMoved(PPoint where)
{
    Context::BusScope bus(Bus());
    NoteUserInput();
    if (std::exchange(fPointerOutside, false)) TellPointer(pointer_event::kEntered);
    if (fEditorPressed)
    {
        if (std::shared_ptr<KitTextEditor> editor = KitEditor())
        {
            editor->MouseDragged(where);
            RepaintEditor(editor);
        }
        return;
    }
    DispatchMouseMoved(static_cast<int32_t>(where.x), static_cast<int32_t>(where.y), nullptr);
}

void UIKitWindow::OnMouseLeft()
{
    Context::BusScope bus(Bus());
    fPointerOutside = true;
    TellPointer(pointer_event::kLeft);
    UICursor::SetTo(CURSOR_ARROW, this);
    fRememberedCursor.store(0, std::memory_order_release);
}

void UIKitWindow::OnMouseWheel(PPoint where, float dx, float dy, uint32_t modifiers)
{
    Context::BusScope bus(Bus());
    NoteUserInput();
    if (fPlatform != nullptr && (fPlatform->GetModifiers() & key_modifier::kAlt))
        modifiers |= key_modifier::kAlt;
    int32_t mode = TrackpadMode();
    if (mode == 255 && dx != 0)
    {
        // A sideways scroll only comes from a trackpad: from now on every scroll is read as one.
        SetTrackpadMode(1);
        mode = 1;
    }
    const int32_t inversion = ScrollInversion();
    if (inversion & 0x1) dy = -dy;
    if (inversion & 0x2) dx = -dx;
    if (IsHelpTextShown()) HideHelpText();
    const PPoint point = WholePixels(where);
    ShowPendingLayout();
    // Held: a wheel turn over a list that another thread refills must not step a row already freed.
    UIElement* element = FindAndHoldElement(point, UISearchKind::Any, 0);
    if (element == nullptr) return;
    if (!element->IsEnabled())
    {
        LetGoOfElement(element);
        return;
    }
    if (mode == 1)
    {
        fWheelRemainderX += dx;
        fWheelRemainderY += dy;
        const float stepsX = std::trunc(fWheelRemainderX);
        const float stepsY = std::trunc(fWheelRemainderY);
        fWheelRemainderX -= stepsX;
        fWheelRemainderY -= stepsY;
        DeliverToHeld(element, [element, point, stepsX, stepsY, modifiers]
                      { element->Trackpad(point, stepsX, stepsY, static_cast<int>(modifiers)); });
        return;
    }
    DeliverToHeld(element,
                  [element, point, dy, modifiers]
                  {
                      if (element->Hooks() != nullptr && element->Hooks()->mouseWheel)
                          element->Hooks()->mouseWheel(element, dy, static_cast<int>(modifiers));
                      else
                          element->MouseWheel(point, dy, static_cast<int>(modifiers));
                  });
}

void UIKitWindow::RefreshPointerForModifiers()
{
    // The move dispatch skips a move to the position it handled last: shift that record so the same
    // position counts as new and the elements under the pointer look at the modifiers again.
    const int32_t x = fLastMoveX;
    const int32_t y = fLastMoveY;
    if (x == INT32_MIN) return;
    fLastMoveX = x - 1;
    // A drag over the window goes on: what it shows follows the keys at once (Ctrl's chord slots, a file's
    // other reading) instead of ending until the pointer moves.
    DispatchMouseMoved(x, y, fDropMessage.get());
}

void UIKitWindow::OnKeyDown(int32_t key, uint32_t modifiers, bool modifierKey)
{
    Context::BusScope bus(Bus());
    NoteUserInput();
    // Escape ends a running drag without a drop, wherever the pointer is.
    if (key == key_code::kEscape && !modifierKey && MessageDragRegistry::CancelRunning()) return;
    if (AlertTakesKey(key, modifierKey) || QuestionTakesKey(key, modifierKey)) return;
    // A focused editor takes every key, as a native child window would.
    if (std::shared_ptr<KitTextEditor> editor = KitEditor(); editor != nullptr && editor->HasFocus())
    {
        if (!modifierKey) editor->KeyDown(key, modifiers & key_modifier::kMessageBits);
        RepaintEditor(editor);
        return;
    }
    // Shift, Control and Alt alone type nothing.
    if (modifierKey)
    {
        RefreshPointerForModifiers();
        return;
    }
    PMessage message(kit_message::kKeyDown);
    message.AddInt32("key", key);
    message.AddInt32("char", key);
    message.AddString("mappedchar", "");
    message.AddInt32("modifiers", static_cast<int32_t>(modifiers));
    PostMessage(&message);
}

void UIKitWindow::OnKeyUp(int32_t key, uint32_t modifiers, bool modifierKey)
{
    Context::BusScope bus(Bus());
    NoteUserInput();
    if (modifierKey)
    {
        RefreshPointerForModifiers();
        return;
    }
    // Posted even while a text editor has the keys: a key whose press played a note must still end it.
    PMessage message(kit_message::kKeyUp);
    message.AddInt32("key", key);
    message.AddInt32("modifiers", static_cast<int32_t>(modifiers));
    PostMessage(&message);
}

void UIKitWindow::OnFilesDropped(const PMessage& drop)
{
    Context::BusScope bus(Bus());
    PMessage message(drop);
    PPoint where;
    if (message.FindPoint("drop_point", &where) != 0) GetMouse(&where, nullptr);
    ShowPendingLayout();
    DeliverDrop(message, where);
    // Whatever was shown for the files being over the window goes with the drop.
    const bool shown = fDropMessage != nullptr && fDropToken == 0;
    if (shown) fDropMessage.reset();
    if (shown && IsWindowAlive(this)) RefreshHover(WholePixels(where), nullptr);
}

void UIKitWindow::OnFilesEntered(const PMessage& drop, PPoint where)
{
    Context::BusScope bus(Bus());
    fDropMessage = std::make_unique<PMessage>(drop);
    fDropToken = 0;
    RefreshHover(WholePixels(where), fDropMessage.get());
}

void UIKitWindow::OnFilesMoved(PPoint where)
{
    Context::BusScope bus(Bus());
    PMessage* dragged = fDropMessage != nullptr && fDropToken == 0 ? fDropMessage.get() : nullptr;
    DispatchMouseMoved(static_cast<int32_t>(where.x), static_cast<int32_t>(where.y), dragged);
}

void UIKitWindow::OnFilesLeft()
{
    Context::BusScope bus(Bus());
    if (fDropToken != 0) return; // one of our own drags: its loop says when it leaves
    fDropMessage.reset();
    DispatchMouseMoved(-1, -1, nullptr);
}

bool UIKitWindow::TakesFilesAt(PPoint where)
{
    Context::BusScope bus(Bus());
    if (fDropMessage == nullptr || fDropToken != 0) return false;
    // As the drop would be delivered: to the element under the point that takes the files, else to the
    // window itself unless a layer covers the point.
    const bool locked = LockWindow();
    bool blocked = false;
    const bool taken =
        FindDropTarget(WholePixels(where), fDropMessage->what, &blocked) != nullptr || !blocked;
    if (locked) UnlockWindow();
    return taken;
}

void UIKitWindow::SetResizeRequestHandler(std::function<void(int32_t, int32_t)> handler)
{
    fCornerGrip.store(static_cast<bool>(handler), std::memory_order_release);
    fResizeRequestHandler = std::move(handler);
    PRect corner = GetBounds();
    corner.left = corner.right - kCornerGripSize;
    corner.top = corner.bottom - kCornerGripSize;
    Invalidate(corner, false);
}

PRect UIKitWindow::CornerGripFrame()
{
    if (!fCornerGrip.load(std::memory_order_acquire)) return PRect();
    const PRect bounds = GetBounds();
    return PRect(bounds.right - kCornerGripSize, bounds.bottom - kCornerGripSize, bounds.right,
                 bounds.bottom);
}

void UIKitWindow::OnDropRefused(const char* reason)
{
    Context::BusScope bus(Bus());
    // Told as the song view tells a file it cannot take: the user dropped something and sees why nothing
    // came of it.
    // Under the window's lock, as a drop is delivered: the window's tick thread may be drawing its layers.
    const bool locked = LockWindow();
    UIWindowBase::ShowErrorFeedback(this, reason);
    if (locked) UnlockWindow();
}

void UIKitWindow::PlatformSmoothResize()
{
    const PRect frame = GetScreenFrame();
    const float startWidth = frame.Width();
    const float startHeight = frame.Height();
    PPoint start;
    GetScreenMouse(&start, nullptr);
    fSmoothMoveRunning.store(true, std::memory_order_release);
    local_loop loop(this, false);
    UICursor::SetTo(CURSOR_SIZE_ALL, this);
    const float minWidth = std::max(fSizeLimits[0].load(std::memory_order_relaxed), 0.0f);
    float maxWidth = fSizeLimits[1].load(std::memory_order_relaxed);
    const float minHeight = std::max(fSizeLimits[2].load(std::memory_order_relaxed), 0.0f);
    float maxHeight = fSizeLimits[3].load(std::memory_order_relaxed);
    if (maxWidth < 0) maxWidth = 1e9f;
    if (maxHeight < 0) maxHeight = 1e9f;
    float rootWidth = 0;
    float rootHeight = 0;
    if (LockWindow())
    {
        if (fRoot != nullptr)
        {
            rootWidth = fRoot->GetFrame().Width();
            rootHeight = fRoot->GetFrame().Height();
        }
        UnlockWindow();
    }
    const float scale = GetUIScale();
    TrackMouse(
        [&](PPoint now)
        {
            if (fResizeRequestHandler)
            {
                const float w = std::min(std::max(now.x - start.x + startWidth, minWidth), maxWidth);
                const float h = std::min(std::max(now.y - start.y + startHeight, minHeight), maxHeight);
                fResizeRequestHandler(static_cast<int32_t>(w), static_cast<int32_t>(h));
            }
            if (GetParentHandle() != 0 || !LockWindow()) return;
            if (fRoot != nullptr)
            {
                const float width = rootWidth + std::ceil(scale * (now.x - start.x));
                const float height = rootHeight + std::ceil(scale * (now.y - start.y));
                fRoot->ResizeTo(width, height, true);
                fRelayoutRequester = nullptr;
                fSizingMode = 2;
                fFixedSize = PPoint(fRoot->GetFrame().Width(), fRoot->GetFrame().Height());
                fNeedsRelayout.store(true, std::memory_order_release);
            }
            UnlockWindow();
            RecalculateLayout2(true);
            DrawRect(GetBounds());
        },
        true);
    fSmoothMoveRunning.store(false, std::memory_order_release);
    UICursor::SetTo(CURSOR_ARROW, this);
    fRememberedCursor.store(0, std::memory_order_release);
}

void UIKitWindow::PlatformSmoothMove()
{
    const PPoint origin = GetScreenFrame().LeftTop();
    PPoint start;
    GetScreenMouse(&start, nullptr);
    local_loop loop(this, false);
    UICursor::SetTo(CURSOR_GRAB, this);
    TrackMouse([&](PPoint now) { MoveTo(PPoint(now.x - start.x + origin.x, now.y - start.y + origin.y)); },
               true);
    UICursor::SetTo(CURSOR_ARROW, this);
    fRememberedCursor.store(0, std::memory_order_release);
}

void UIKitWindow::SetKeyboardHookFlag(bool on)
{
    gKeyboardHookFlag.store(on, std::memory_order_release);
}

void UIKitWindow::RequestKeyboardFocus()
{
    const kit_window native = GetNativeWindow();
    if (fPlatform != nullptr && native != 0) fPlatform->RequestKeyboardFocus(native);
}

void UIKitWindow::SetKeyboardCapture(bool on)
{
    if (on == fKeyboardCaptured) return;
    if (on && fPlatform != nullptr && GetNativeWindow() != 0)
    {
        fPlatform->RaiseWindow(GetNativeWindow());
        RequestKeyboardFocus();
    }
    fKeyboardCaptured = on;
    if (fActivationHandler) fActivationHandler(this, on);
}
