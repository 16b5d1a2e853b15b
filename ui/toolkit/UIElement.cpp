#include "ui/toolkit/UIElement.h"

#include "framework/PFontManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"

#include <cmath>
#include <cstring>

namespace
{
float DefaultSpacing()
{
    return std::floor(0.6f * UIScale(1.0f));
}

std::unique_ptr<char[]> CopyName(const char* name)
{
    if (name == nullptr) return nullptr;
    const size_t length = std::strlen(name);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), name, length + 1);
    return copy;
}
} // namespace

UIElement::UIElement(const PRect& frame, const char* name, uint32_t flags, float minWidth, float maxWidth,
                     float minHeight, float maxHeight, float weight, float ortho)
    : fFlags(flags), fName(CopyName(name)), fMinWidth(minWidth), fMaxWidth(maxWidth), fMinHeight(minHeight),
      fMaxHeight(maxHeight), fWeight(weight), fOrtho(ortho), fHardMinWidth(minWidth), fHardMaxWidth(maxWidth),
      fHardMinHeight(minHeight), fHardMaxHeight(maxHeight), fSpacing(DefaultSpacing()), fFrame(frame)
{
}

UIElement::UIElement(uint32_t flags, float weight)
    : fFlags(flags), fWeight(weight), fSpacing(DefaultSpacing())
{
}

UIElement::UIElement(int32_t groupKind, const char* name, float weight, float ortho)
    : fName(CopyName(name)), fWeight(weight), fOrtho(ortho), fGroupKind(groupKind), fSpacing(DefaultSpacing())
{
}

UIElement::~UIElement()
{
    fEnabled = false;
    fAttached = false;
    if (fChildren)
    {
        for (int i = 0; i < fChildren->CountItems(); ++i)
            delete fChildren->ItemAt(i);
        fChildren.reset();
    }
    // A parent owns its overlays like its children: an owner that forgot RemoveOverlays must not leak them.
    if (fOverlays)
    {
        for (int i = 0; i < fOverlays->CountItems(); ++i)
            delete fOverlays->ItemAt(i);
        fOverlays.reset();
    }
}

// ---- Virtual defaults -------------------------------------------------------------------------------------

void UIElement::AttachedToWindow() {}

void UIElement::DetachedFromWindow()
{
    if (fHooks && fHooks->detached) fHooks->detached(this);
}

void UIElement::UpdateLayout()
{
    if (fGroupKind == 0) CalculateLimits();
}

void UIElement::MouseMoved(PPoint point, UITransitMode mode, PMessage* message)
{
    if ((fFlags & UI_FORWARD_MOUSE_MOVED_TO_PARENT) == 0 || fParent == nullptr) return;
    if (mode == UI_TRANSIT_EXITED && fParent->fFrame.Contains(point)) mode = UI_TRANSIT_INSIDE;
    fParent->MouseMoved(point, mode, message);
}

void UIElement::MouseWheel(PPoint point, float delta, int modifiers)
{
    if (fParent != nullptr) fParent->MouseWheel(point, delta, modifiers);
}

void UIElement::MessageDropped(PPoint, PMessage* message)
{
    if (fHooks && fHooks->messageDropped) fHooks->messageDropped(this, message);
}

void UIElement::UpdateHelpText(PPoint point)
{
    if (fHooks && fHooks->helpText) fHooks->helpText(this, point);
}

bool UIElement::ContainsPoint(PPoint point)
{
    return fFrame.Contains(point);
}

// ---- Window lock ------------------------------------------------------------------------------------------

bool UIElement::TakeWindowLock(bool* taken) const
{
    *taken = false;
    if (fWindow == nullptr) return true;
    if (!fWindow->LockWindow()) return false;
    *taken = true;
    return true;
}

void UIElement::ReleaseWindowLock(bool taken) const
{
    if (taken && fWindow != nullptr) fWindow->UnlockWindow();
}

void UIElement::InvalidateRect(PRect rect, bool now) const
{
    if (fWindow != nullptr && rect.IsValid()) fWindow->Invalidate(rect, now);
}

void UIElement::Invalidate(bool now)
{
    InvalidateRect(fFrame, now);
}

// ---- Tree -------------------------------------------------------------------------------------------------

bool UIElement::SetWindow(UIElement* element, UIElementWindow* window)
{
    if (element == nullptr) return false;
    // Whoever gives a subtree a window must hold that window's lock (and the old one's): the window's own
    // thread takes it again without waiting, others are refused rather than racing the drawing pass.
    UIElementWindow* old = element->fWindow;
    bool tookNew = false;
    bool tookOld = false;
    if (window != nullptr)
    {
        if (!window->LockWindow()) return false;
        tookNew = true;
    }
    if (old != nullptr && old != window)
    {
        if (!old->LockWindow())
        {
            if (tookNew) window->UnlockWindow();
            return false;
        }
        tookOld = true;
    }
    GiveWindow(element, window);
    if (tookOld) old->UnlockWindow();
    if (tookNew) window->UnlockWindow();
    return true;
}

void UIElement::GiveWindow(UIElement* element, UIElementWindow* window)
{
    // Every row a list adds comes through here: the walk allocates nothing.
    auto visit = [window](auto& self, UIElement* e) -> void
    {
        std::atomic_ref(e->fWindow).store(window, std::memory_order_release);
        if (window != nullptr && !e->fAttached)
        {
            e->fAttached = true;
            e->AttachedToWindow();
        }
        for (int i = 0; i < e->CountChildren(); ++i)
            self(self, e->fChildren->ItemAt(i));
        for (int i = 0; i < e->CountOverlays(); ++i)
            self(self, e->fOverlays->ItemAt(i));
    };
    visit(visit, element);
}

void UIElement::DetachFromWindow(UIElement* element)
{
    if (element == nullptr) return;
    if (element->fAttached)
    {
        element->fAttached = false;
        element->DetachedFromWindow();
    }
    std::atomic_ref(element->fWindow).store(nullptr, std::memory_order_release);
    for (int i = 0; i < element->CountChildren(); ++i)
        DetachFromWindow(element->fChildren->ItemAt(i));
    for (int i = 0; i < element->CountOverlays(); ++i)
        DetachFromWindow(element->fOverlays->ItemAt(i));
}

void UIElement::ForgetInWindow(UIElement* removed)
{
    if (fWindow != nullptr)
    {
        // Only what goes is forgotten: a sibling under the mouse stays the hovered element, so that it hears
        // the mouse leave and draws itself without its hover fill.
        fWindow->ClearPressedAndHoverBelow(removed, true);
        fWindow->RemoveListener(removed);
    }
    DetachFromWindow(removed);
}

UIElement* UIElement::AddChild(UIElement* child, int index)
{
    if (child == nullptr || child->fParent != nullptr || child == this) return nullptr;
    bool taken;
    // Off the window's thread a refused lock means the drawing pass may be walking this list right now.
    if (!TakeWindowLock(&taken)) return nullptr;
    AddChildHeld(child, index);
    ReleaseWindowLock(taken);
    if (child->fWindow != nullptr) child->Invalidate(false);
    return this;
}

bool UIElement::AddChildHeld(UIElement* child, int index)
{
    if (child == nullptr || child->fParent != nullptr || child == this) return false;
    if (!fChildren) fChildren = std::make_unique<TList<UIElement*>>();
    fChildren->AddItem(child, index);
    if (fWindow != nullptr && child->fMargins[0] == 0 && child->fMargins[1] == 0 && child->fMargins[2] == 0 &&
        child->fMargins[3] == 0)
        std::memcpy(child->fMargins, fWindow->fDefaultMargins, sizeof(child->fMargins));
    child->SetHideCount(fHideCount);
    child->fParent = this;
    child->AddedToParent();
    // The caller holds this window's lock; a child still naming another window needs that one's too.
    if (child->fWindow == nullptr || child->fWindow == fWindow)
        GiveWindow(child, fWindow);
    else
        SetWindow(child, fWindow);
    RequestRelayout(child, 0, nullptr);
    return true;
}

UIElement* UIElement::AttachChild(UIElement* child)
{
    if (child == nullptr || child->fParent != nullptr) return nullptr;
    bool taken;
    if (!TakeWindowLock(&taken)) return nullptr;
    if (!fChildren) fChildren = std::make_unique<TList<UIElement*>>();
    fChildren->AddItem(child);
    if (fWindow != nullptr) std::memcpy(child->fMargins, fWindow->fDefaultMargins, sizeof(child->fMargins));
    SetWindow(child, fWindow);
    child->fParent = this;
    RequestRelayout(child, 0, nullptr);
    ReleaseWindowLock(taken);
    if (child->fWindow != nullptr) child->Invalidate(false);
    return this;
}

UIElement* UIElement::AddChildren(UIElement* a, UIElement* b)
{
    AddChild(a, -1);
    AddChild(b, -1);
    return this;
}

UIElement* UIElement::AddChildren(UIElement* a, UIElement* b, UIElement* c, UIElement* d, UIElement* e)
{
    AddChild(a, -1);
    AddChild(b, -1);
    AddChild(c, -1);
    AddChild(d, -1);
    AddChild(e, -1);
    return this;
}

int UIElement::RemoveChild(UIElement* child, bool relayout)
{
    if (child == nullptr || !fChildren) return -1;
    bool taken;
    if (!TakeWindowLock(&taken)) return -1;
    const int index = fChildren->IndexOf(child);
    if (index < 0)
    {
        ReleaseWindowLock(taken);
        return -1;
    }
    ForgetInWindow(child);
    fChildren->RemoveAt(index);
    child->fParent = nullptr;
    std::atomic_ref(child->fWindow).store(nullptr, std::memory_order_release);
    child->NotifySubtree(ui_notify::kRemove);
    const PRect frame = child->fFrame;
    // A handler running on the child (or below it) without the lock frees it when it returns.
    if (fWindow != nullptr)
        fWindow->DisposeElement(child);
    else
        delete child;
    if (relayout && fWindow != nullptr && !fWindow->IsHidden()) fWindow->RequestLayout(nullptr, 0, 0);
    InvalidateRect(frame);
    ReleaseWindowLock(taken);
    return 0;
}

int UIElement::DetachChild(UIElement* child)
{
    if (child == nullptr || !fChildren) return -1;
    bool taken;
    if (!TakeWindowLock(&taken)) return -1;
    const int index = fChildren->IndexOf(child);
    if (index < 0)
    {
        ReleaseWindowLock(taken);
        return -1;
    }
    ForgetInWindow(child);
    fChildren->RemoveAt(index);
    child->fParent = nullptr;
    std::atomic_ref(child->fWindow).store(nullptr, std::memory_order_release);
    child->NotifySubtree(ui_notify::kRemove);
    InvalidateRect(child->fFrame);
    ReleaseWindowLock(taken);
    return 0;
}

void UIElement::DetachChildrenIfHeld(const std::function<bool(UIElement*)>& leaving)
{
    if (!fChildren) return;
    fChildren->RemoveIf(
        [&](UIElement* child)
        {
            if (!leaving(child)) return false;
            ForgetInWindow(child);
            child->fParent = nullptr;
            std::atomic_ref(child->fWindow).store(nullptr, std::memory_order_release);
            child->NotifySubtree(ui_notify::kRemove);
            InvalidateRect(child->fFrame);
            return true;
        });
}

int UIElement::ReplaceChild(UIElement* old, UIElement* replacement)
{
    // A replacement that already hangs in a tree would end up with two parents.
    if (old == nullptr || replacement == nullptr || replacement->fParent != nullptr || replacement == this ||
        !fChildren)
        return -1;
    bool taken;
    if (!TakeWindowLock(&taken)) return -1;
    const int index = fChildren->IndexOf(old);
    if (index < 0)
    {
        ReleaseWindowLock(taken);
        return -1;
    }
    ForgetInWindow(old);
    fChildren->RemoveAt(index);
    fChildren->AddItem(replacement, index);
    old->fParent = nullptr;
    std::atomic_ref(old->fWindow).store(nullptr, std::memory_order_release);
    replacement->fParent = this;
    replacement->fFrame = old->fFrame;
    ChildReplaced(old, replacement);
    old->NotifySubtree(ui_notify::kRemove);
    SetWindow(replacement, fWindow);
    if (fWindow != nullptr && !fWindow->IsHidden()) fWindow->RequestLayout(nullptr, 0, 0);
    InvalidateRect(old->fFrame);
    ReleaseWindowLock(taken);
    return 0;
}

bool UIElement::RemoveAllChildren(bool relayout, bool deleteChildren)
{
    if (!fChildren) return true;
    bool taken;
    if (!TakeWindowLock(&taken)) return false;
    if (fWindow != nullptr) fWindow->ClearPressedAndHoverBelow(this, false);
    for (int i = 0; i < fChildren->CountItems(); ++i)
    {
        UIElement* child = fChildren->ItemAt(i);
        if (fWindow != nullptr) fWindow->RemoveListener(child);
        DetachFromWindow(child);
        child->fParent = nullptr;
        if (!deleteChildren) continue;
        if (fWindow != nullptr)
            fWindow->DisposeElement(child);
        else
            delete child;
    }
    fChildren->MakeEmpty();
    if (relayout && fWindow != nullptr && !fWindow->IsHidden())
    {
        fWindow->RequestLayout(nullptr, 0, 0);
        Invalidate(false);
    }
    ReleaseWindowLock(taken);
    return true;
}

void UIElement::DetachAllChildren()
{
    if (!fChildren) return;
    for (int i = 0; i < fChildren->CountItems(); ++i)
    {
        UIElement* child = fChildren->ItemAt(i);
        DetachFromWindow(child);
        child->fParent = nullptr;
    }
    fChildren->MakeEmpty();
}

bool UIElement::AddOverlay(UIElement* element)
{
    if (element == nullptr || element->fParent != nullptr || element == this) return false;
    bool taken;
    if (!TakeWindowLock(&taken)) return false;
    if (!fOverlays) fOverlays = std::make_unique<TList<UIElement*>>();
    fOverlays->AddItem(element);
    element->fParent = this;
    element->AddedToParent();
    SetWindow(element, fWindow);
    ReleaseWindowLock(taken);
    return true;
}

void UIElement::RemoveOverlays()
{
    bool taken;
    if (!TakeWindowLock(&taken)) return;
    while (fOverlays && !fOverlays->IsEmpty())
    {
        bool again;
        TakeWindowLock(&again);
        UIElement* element = fOverlays->RemoveAt(0);
        element->fParent = nullptr;
        element->NotifySubtree(ui_notify::kRemove);
        if (fWindow != nullptr)
        {
            fWindow->RemoveListener(element);
            fWindow->ClearPressedAndHoverBelow(element, true);
        }
        DetachFromWindow(element);
        if (fWindow != nullptr)
            fWindow->DisposeElement(element);
        else
            delete element;
        ReleaseWindowLock(again);
    }
    if (fOverlays) fOverlays->MakeEmpty();
    ReleaseWindowLock(taken);
}

UIElement* UIElement::ChildAt(int index) const
{
    return fChildren ? fChildren->ItemAt(index) : nullptr;
}

UIElement* UIElement::FindChild(const char* name) const
{
    if (name == nullptr || !fChildren) return nullptr;
    for (int i = 0; i < fChildren->CountItems(); ++i)
    {
        const char* childName = fChildren->ItemAt(i)->GetName();
        if (childName != nullptr && std::strcmp(childName, name) == 0) return fChildren->ItemAt(i);
    }
    for (int i = 0; i < fChildren->CountItems(); ++i)
        if (UIElement* found = fChildren->ItemAt(i)->FindChild(name)) return found;
    return nullptr;
}

UIElement* UIElement::FindIf(const std::function<bool(UIElement*)>& predicate, UIElement* start)
{
    if (start == nullptr) start = this;
    if (predicate(start)) return start;
    for (int i = 0; i < start->CountChildren(); ++i)
        if (UIElement* found = FindIf(predicate, start->ChildAt(i))) return found;
    return nullptr;
}

bool UIElement::HasDescendant(const UIElement* element) const
{
    if (element == nullptr || element == this || !fChildren) return false;
    for (int i = 0; i < fChildren->CountItems(); ++i)
        if (fChildren->ItemAt(i) == element) return true;
    for (int i = 0; i < fChildren->CountItems(); ++i)
        if (fChildren->ItemAt(i)->HasDescendant(element)) return true;
    // Overlays belong to the subtree as well: the window forgets a pressed overlay with its owner.
    for (int i = 0; i < CountOverlays(); ++i)
    {
        const UIElement* overlay = fOverlays->ItemAt(i);
        if (overlay == element || overlay->HasDescendant(element)) return true;
    }
    return false;
}

void UIElement::NotifySubtree(uint32_t code)
{
    Notify(code);
    for (int i = 0; i < CountChildren(); ++i)
        fChildren->ItemAt(i)->NotifySubtree(code);
}

UIElement* UIElement::TopAncestor()
{
    UIElement* element = this;
    while (element->fParent != nullptr)
        element = element->fParent;
    return element;
}

// ---- Names, help, context, hooks --------------------------------------------------------------------------

UIElement* UIElement::SetName(const char* name)
{
    fName = CopyName(name);
    return this;
}

UIElement* UIElement::SetHelpText(const char* text)
{
    fHelpText.SetTo(text != nullptr ? text : "", -1);
    if (!fHelpText.IsEmpty()) fFlags |= UI_SHOW_HELP_TEXT;
    return this;
}

UIElement* UIElement::SetHelpText(const PString& text)
{
    fHelpText = text;
    if (!fHelpText.IsEmpty()) fFlags |= UI_SHOW_HELP_TEXT;
    return this;
}

void UIElement::SetHelpElement(UIElement* element)
{
    if (element != nullptr)
    {
        element->CalculateGroupLimits();
        element->RecalculateLayout(0, 0);
        fFlags |= UI_SHOW_HELP_TEXT;
    }
    fHelpElement = element;
}

Context* UIElement::GetContext() const
{
    for (const UIElement* e = this; e != nullptr; e = e->fParent)
        if (e->fContext != nullptr) return e->fContext;
    return fWindow != nullptr ? fWindow->fContext : nullptr;
}

namespace
{
ui_element_hooks& MakeHooks(std::unique_ptr<ui_element_hooks>& hooks)
{
    if (!hooks) hooks = std::make_unique<ui_element_hooks>();
    return *hooks;
}
} // namespace

void UIElement::SetMessageDroppedHook(std::function<void(UIElement*, PMessage*)> hook)
{
    MakeHooks(fHooks).messageDropped = std::move(hook);
}

void UIElement::SetMouseWheelHook(std::function<void(UIElement*, float, int)> hook)
{
    MakeHooks(fHooks).mouseWheel = std::move(hook);
    fFlags |= UI_REQUIRES_MOUSE_DOWN_EVENTS;
}

void UIElement::SetMouseDownHook(std::function<void(UIElement*, PPoint, int, int, int)> hook)
{
    MakeHooks(fHooks).mouseDown = std::move(hook);
    fFlags |= UI_REQUIRES_MOUSE_DOWN_EVENTS;
}

void UIElement::SetMouseUpHook(std::function<void(UIElement*, PPoint)> hook)
{
    MakeHooks(fHooks).mouseUp = std::move(hook);
}

void UIElement::SetHelpTextHook(std::function<void(UIElement*, PPoint)> hook)
{
    MakeHooks(fHooks).helpText = std::move(hook);
    fFlags |= UI_SHOW_HELP_TEXT;
}

void UIElement::SetDetachedHook(std::function<void(UIElement*)> hook)
{
    MakeHooks(fHooks).detached = std::move(hook);
}

// ---- Visibility and enabling ------------------------------------------------------------------------------

void UIElement::ShiftDescendants(UIElement* element, int delta, uint32_t code)
{
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        UIElement* child = element->ChildAt(i);
        child->fHideCount += delta;
        child->Notify(code);
        ShiftDescendants(child, delta, code);
    }
}

void UIElement::Hide()
{
    ++fHideCount;
    ShiftDescendants(this, 1, ui_notify::kHide);
    if (fHideCount == 1)
    {
        if (fFlags & UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN) RequestRelayout(this, 0, nullptr);
        Invalidate(false);
    }
}

void UIElement::Show()
{
    --fHideCount;
    ShiftDescendants(this, -1, ui_notify::kShow);
    if (fHideCount == 0)
    {
        if (fFlags & UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN) RequestRelayout(this, 0, nullptr);
        Invalidate(false);
    }
}

void UIElement::SetHideCount(int count)
{
    if (count == fHideCount) return;
    const int delta = count - fHideCount;
    const bool wasHidden = fHideCount > 0;
    fHideCount = count;
    ShiftDescendants(this, delta, delta >= 1 ? ui_notify::kHide : ui_notify::kShow);
    if (wasHidden != (fHideCount > 0)) Invalidate(false);
}

bool UIElement::IsHiddenInParent(const UIElement* reference) const
{
    if (reference == nullptr) reference = fParent;
    if (reference == nullptr) return false;
    return fHideCount > reference->fHideCount;
}

void UIElement::SetEnabled(bool enabled)
{
    if (enabled != fEnabled)
    {
        fEnabled = enabled;
        Invalidate(false);
    }
    for (int i = 0; i < CountChildren(); ++i)
        fChildren->ItemAt(i)->SetEnabled(enabled);
}

// ---- Geometry ---------------------------------------------------------------------------------------------

namespace
{
PRect Union(const PRect& a, const PRect& b)
{
    if (!a.IsValid() || !b.IsValid()) return PRect();
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

float Area(const PRect& r)
{
    if (!r.IsValid()) return 0;
    return std::ceil(r.Width()) * std::ceil(r.Height());
}
} // namespace

void UIElement::MoveTo(UIElement* element, PPoint topLeft, bool invalidate)
{
    if (element == nullptr) return;
    PRect& frame = element->fFrame;
    if (topLeft.x == frame.left && topLeft.y == frame.top) return;
    const float x = std::floor(topLeft.x + 0.5f);
    const float y = std::floor(topLeft.y + 0.5f);
    const float dx = x - frame.left;
    const float dy = y - frame.top;
    PRect oldBounds = frame;
    frame = PRect(x, y, frame.right + dx, frame.bottom + dy);
    PRect newBounds = frame;
    if (dx != 0 || dy != 0)
    {
        for (int i = 0; i < element->CountChildren(); ++i)
        {
            UIElement* child = element->fChildren->ItemAt(i);
            oldBounds = Union(oldBounds, child->fFrame);
            MoveTo(child, PPoint(child->fFrame.left + dx, child->fFrame.top + dy), invalidate);
            newBounds = Union(newBounds, child->fFrame);
        }
    }
    if (invalidate && element->fWindow != nullptr && (element->fFlags & UI_WILL_DRAW))
    {
        const PRect both = Union(oldBounds, newBounds);
        if (Area(both) < Area(oldBounds) + Area(newBounds))
        {
            element->InvalidateRect(both);
        }
        else
        {
            element->InvalidateRect(oldBounds);
            element->InvalidateRect(newBounds);
        }
    }
}

void UIElement::ResizeTo(UIElement* element, float width, float height, bool invalidate)
{
    if (element == nullptr) return;
    PRect& frame = element->fFrame;
    if (width == frame.Width() && height == frame.Height()) return;
    const PRect old = frame;
    width = std::floor(width + 0.5f);
    height = std::floor(height + 0.5f);
    if (width >= 0) frame.right = frame.left + width;
    if (height >= 0) frame.bottom = frame.top + height;
    if (element->fDataPosition && element->fDataPosition->dataRect.IsValid())
    {
        const ui_data_position* used = element->DataPosition();
        const PPoint position = used != nullptr ? used->scroll : PPoint();
        if (element->fFlags & UI_DATAPOSITION_CONTENT_MODE)
            element->SetContentScroll(position, true);
        else
            element->UpdateMousePosition(position, true);
    }
    if (invalidate && element->fWindow != nullptr && (element->fFlags & UI_WILL_DRAW) && old.IsValid() &&
        frame.IsValid())
        element->InvalidateRect(Union(old, frame));
    // A list places its rows from a table of their heights: a row resized by anyone else must tell it.
    UIElement* parent = element->fParent;
    if (parent != nullptr && parent->fGroupKind == ui_group_kind::kList && frame.Height() != old.Height())
        if (auto* list = dynamic_cast<UIList*>(parent)) list->RowResized(element);
}

// ---- Other ------------------------------------------------------------------------------------------------

float UIScale(float x)
{
    return PFontManager::ScaleSize(x);
}

float UIScale(double x)
{
    return PFontManager::ScaleSize(static_cast<float>(x));
}

float UIScale(int x)
{
    return PFontManager::ScaleSize(static_cast<float>(x));
}
