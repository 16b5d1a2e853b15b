#include "ui/toolkit/UIElementWindow.h"

#include "framework/PString.h"
#include "platform/os/OsThread.h"
#include "ui/toolkit/UIElement.h"

#include <algorithm>
#include <utility>

UIElementWindow::~UIElementWindow()
{
    // No handler runs on this window any more: what waited for one goes with the window.
    for (UIElement* element : fDisposedWhileHeld)
        delete element;
}

void UIElementWindow::SuspendDrawing()
{
    const uint32_t self = vq::os::OsThread::CurrentThreadId();
    uint32_t recorded = fSuspendingThread.load(std::memory_order_acquire);
    if (recorded == 0)
        fSuspendingThread.compare_exchange_strong(recorded, self);
    else if (recorded != self)
        fSuspendingThread.store(0, std::memory_order_release);
    fUpdateCounter.fetch_sub(1, std::memory_order_acq_rel);
}

void UIElementWindow::ResumeDrawing()
{
    const uint32_t self = vq::os::OsThread::CurrentThreadId();
    const int32_t counter = fUpdateCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (counter >= 0 && fSuspendingThread.load(std::memory_order_acquire) != self) RedrawAll();
    // A full redraw has taken what was kept with it; the thread that suspended drawing gets no full redraw,
    // only what was invalidated meanwhile.
    QueueSuspendedInvalidations();
    fSuspendingThread.store(0, std::memory_order_release);
}

int32_t UIElementWindow::AdjustUpdateCounter(int32_t delta)
{
    const int32_t counter = fUpdateCounter.fetch_add(delta, std::memory_order_acq_rel) + delta;
    if (delta > 0) QueueSuspendedInvalidations();
    return counter;
}

void UIElementWindow::DisableUpdates()
{
    // Calls nest, and each level gives back only the lock it took itself. Past the recorded depth the
    // outer levels already hold the (recursive) lock, so a deeper level gives its own back at once.
    bool took = LockWindow();
    if (took && fDisableDepth >= kRecordedDisableDepth)
    {
        UnlockWindow();
        took = false;
    }
    if (fDisableDepth < kRecordedDisableDepth)
    {
        const uint64_t bit = uint64_t(1) << fDisableDepth;
        fDisableTookLocks = took ? (fDisableTookLocks | bit) : (fDisableTookLocks & ~bit);
    }
    ++fDisableDepth;
    const int32_t counter = fUpdateCounter.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (counter >= 0) RedrawAll();
}

void UIElementWindow::EnableUpdates()
{
    bool took = false;
    if (fDisableDepth > 0)
    {
        --fDisableDepth;
        if (fDisableDepth < kRecordedDisableDepth) took = (fDisableTookLocks >> fDisableDepth & 1) != 0;
    }
    const int32_t counter = fUpdateCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (counter >= 0) RedrawAll();
    if (took) UnlockWindow();
}

void UIElementWindow::NoteInvalidateWhileSuspended(const PRect& rect)
{
    const uint32_t recorded = fSuspendingThread.load(std::memory_order_acquire);
    if (recorded != 0 && recorded != vq::os::OsThread::CurrentThreadId())
        fSuspendingThread.store(0, std::memory_order_release);
    {
        std::lock_guard<std::mutex> guard(fSuspendedDirtyLock);
        if (!fSuspendedDirty.IsValid())
            fSuspendedDirty = rect;
        else
            fSuspendedDirty = PRect(
                std::min(fSuspendedDirty.left, rect.left), std::min(fSuspendedDirty.top, rect.top),
                std::max(fSuspendedDirty.right, rect.right), std::max(fSuspendedDirty.bottom, rect.bottom));
    }
    // Drawing may have resumed on another thread between the caller's look at the counter and the rectangle
    // being kept; the resuming thread then found nothing to queue.
    QueueSuspendedInvalidations();
}

void UIElementWindow::QueueSuspendedInvalidations()
{
    if (UpdateCounter() < 0) return;
    PRect pending;
    {
        std::lock_guard<std::mutex> guard(fSuspendedDirtyLock);
        std::swap(pending, fSuspendedDirty);
    }
    if (pending.IsValid()) Invalidate(pending, false);
}

PRect UIElementWindow::SuspendedInvalidations() const
{
    std::lock_guard<std::mutex> guard(fSuspendedDirtyLock);
    return fSuspendedDirty;
}

void UIElementWindow::ForgetSuspendedInvalidations()
{
    std::lock_guard<std::mutex> guard(fSuspendedDirtyLock);
    fSuspendedDirty = PRect();
}

void UIElementWindow::ClearPressedAndHoverBelow(UIElement* below, bool includeSelf)
{
    if (below == nullptr) return;
    UIElement* pressed = fPressedElement.load(std::memory_order_acquire);
    if (pressed != nullptr && ((includeSelf && pressed == below) || below->HasDescendant(pressed)))
        fPressedElement.compare_exchange_strong(pressed, nullptr, std::memory_order_acq_rel);
    if (fHoverElement != nullptr &&
        ((includeSelf && fHoverElement == below) || below->HasDescendant(fHoverElement)))
        fHoverElement = nullptr;
}

void UIElementWindow::RemoveListener(UIElement* element)
{
    fMouseDownListeners.RemoveItem(element);
    fMouseUpListeners.RemoveItem(element);
    fMouseMovedListeners.RemoveItem(element);
}

bool UIElementWindow::HoldElement(UIElement* element)
{
    if (!ContainsElement(element)) return false;
    std::lock_guard<std::mutex> guard(fHoldsLock);
    fHeldElements.push_back(element);
    return true;
}

void UIElementWindow::LetGoOfElement(UIElement* element)
{
    std::vector<UIElement*> freed;
    {
        std::lock_guard<std::mutex> guard(fHoldsLock);
        const auto held = std::find(fHeldElements.begin(), fHeldElements.end(), element);
        if (held == fHeldElements.end()) return;
        fHeldElements.erase(held);
        if (fDisposedWhileHeld.empty()) return;
        const auto waiting =
            std::stable_partition(fDisposedWhileHeld.begin(), fDisposedWhileHeld.end(),
                                  [this](const UIElement* given) { return IsHeldWithin(given); });
        freed.assign(waiting, fDisposedWhileHeld.end());
        fDisposedWhileHeld.erase(waiting, fDisposedWhileHeld.end());
    }
    if (freed.empty()) return;
    // Freed under the window's lock as the tree would have freed them; a window that refuses it (it is
    // closing) has nothing left that could reach them.
    const bool locked = LockWindow();
    for (UIElement* given : freed)
        delete given;
    if (locked) UnlockWindow();
}

void UIElementWindow::DisposeElement(UIElement* element)
{
    if (element == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(fHoldsLock);
        if (IsHeldWithin(element))
        {
            fDisposedWhileHeld.push_back(element);
            return;
        }
    }
    delete element;
}

bool UIElementWindow::IsHeldWithin(const UIElement* element) const
{
    // A held element is never freed, so its address is still its own.
    for (const UIElement* held : fHeldElements)
        if (held == element || element->HasDescendant(held)) return true;
    return false;
}

PString UIElementWindow::GetEditedText()
{
    return PString();
}

int32_t UIElementWindow::Ask(MessageBoxIcon icon, MessageBoxButtons buttons, const char* title,
                             const char* text)
{
    if (const std::optional<int32_t> answer = AskQuestion(title, text, buttons)) return *answer;
    Platform* platform = GetPlatform();
    return platform != nullptr ? platform->ShowMessageBox(icon, buttons, title, text) : -1;
}
