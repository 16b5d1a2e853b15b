#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace
{
// Ids are unique in the process and never reused.
std::atomic<layer_id> gNextLayerId{1};

PRect Union(const PRect& a, const PRect& b)
{
    if (!a.IsValid()) return b;
    if (!b.IsValid()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool InTree(UIElement* root, UIElement* element)
{
    return root != nullptr && (root == element || root->HasDescendant(element));
}
} // namespace

namespace
{
// Gives the button that opened a layer its normal look back, while its window still holds it.
void ResetOpener(UIElement* opener, UIWindowBase* window)
{
    if (opener == nullptr || window == nullptr || !window->IsValid() || !window->ContainsElement(opener))
        return;
    opener->Invalidate(false);
}
} // namespace

UIWindowBase::layer_info* UIWindowBase::FindLayer(layer_id id)
{
    if (id == 0) return nullptr;
    for (int i = 0; i < fLayers.CountItems(); ++i)
        if (fLayers.ItemAt(i)->id == id) return fLayers.ItemAt(i);
    return nullptr;
}

layer_id UIWindowBase::AddLayer(UIElement* element, PPoint& position, float opacity, LayerFlag flags,
                                PositionHint hint, bool naturalSize, uint32_t group, layer_id parent)
{
    if (!IsValid() || !LockWindow()) return 0;
    auto* layer = new layer_info;
    layer->id = gNextLayerId.fetch_add(1);
    layer->opacity = opacity;
    layer->element = element;
    layer->group = group;
    layer->parent = parent;
    layer->flags = flags;
    int insertAt = -1;
    for (int i = 0; i < fLayers.CountItems() && !(flags & layer_flag::kTopClass); ++i)
    {
        const LayerFlag other = fLayers.ItemAt(i)->flags;
        const bool higher = (flags & layer_flag::kUpperClass)
                                ? (other & layer_flag::kTopClass) != 0
                                : (other & (layer_flag::kUpperClass | layer_flag::kTopClass)) != 0;
        if (higher)
        {
            insertAt = i;
            break;
        }
    }
    fLayers.AddItem(layer, insertAt);
    if (element != nullptr)
    {
        element->MoveTo(PPoint(0, 0), false);
        if (naturalSize)
        {
            element->CalculateGroupLimits();
            element->ResizeTo(element->PreferredWidth(), element->PreferredHeight(), false);
        }
        element->LayoutChildren(element->GetFrame().Width(), element->GetFrame().Height());
        const PRect frame = element->GetFrame();
        const PRect root = fRoot != nullptr ? fRoot->GetFrame() : GetBounds();
        if (hint & position_hint::kBottomEdge) position.y -= frame.Height();
        if (hint & position_hint::kRightEdge) position.x -= frame.Width();
        if (!(hint & position_hint::kMayPassBottom) && position.y + frame.Height() > root.bottom)
            position.y = root.bottom - frame.Height();
        if (!(hint & position_hint::kMayPassRight) && position.x + frame.Width() > root.right)
            position.x = root.right - frame.Width();
        if (!(hint & position_hint::kNegativeX) && position.x < 0) position.x = 0;
        if (!(hint & position_hint::kNegativeY) && position.y < 0) position.y = 0;
        element->MoveTo(position, false);
        UIElement::SetWindow(element, this);
        element->Invalidate(false);
    }
    UnlockWindow();
    return layer->id;
}

void UIWindowBase::RemoveLayer(layer_info* layer, bool deleteElement, bool runHandlers)
{
    bool locked = LockWindow();
    if (layer == nullptr || fLayers.IndexOf(layer) < 0)
    {
        if (locked) UnlockWindow();
        return;
    }
    fLayers.RemoveItem(layer);
    CancelLayerAnimations(layer);
    layer->animating = false;
    if (EditState() != 0)
    {
        // The edit ends as the user left it; its done handler may touch the tree, so not under the lock.
        if (locked) UnlockWindow();
        EndEditing(true);
        if (locked && !LockWindow()) locked = false;
    }
    UIElement* element = layer->element;
    if (element != nullptr)
    {
        element->Invalidate(false);
        element->NotifySubtree(ui_notify::kHide);
    }
    else
    {
        RedrawAll();
    }
    if (locked) UnlockWindow();
    // The handlers run without the lock, so that they may open or close other layers.
    if (runHandlers)
    {
        ResetOpener(layer->opener, layer->openerWindow);
        if (layer->closeHandler) layer->closeHandler(layer->id);
    }
    const bool relocked = LockWindow();
    if (layer_info* parent = FindLayer(layer->parent))
    {
        if (layer->flags & layer_flag::kNotifyParent)
        {
            ResetOpener(parent->opener, parent->openerWindow);
            if (parent->closeHandler) parent->closeHandler(layer->id);
        }
        else if (layer->flags & layer_flag::kCloseParent)
        {
            RemoveLayerLocked(parent, true);
        }
    }
    layer->parent = 0;
    if (element != nullptr)
    {
        ClearPressedAndHoverBelow(element, true);
        UIElement::SetWindow(element, nullptr);
        if (element->IsAttached()) element->DetachedFromWindow();
        if (deleteElement) DisposeElement(element);
    }
    delete layer;
    if (relocked) UnlockWindow();
}

void UIWindowBase::RemoveLayerLocked(layer_info* layer, bool deleteElement)
{
    if (layer == nullptr || fLayers.IndexOf(layer) < 0) return;
    fLayers.RemoveItem(layer);
    // A fade left behind would hold the freed record, whose address a later layer may get.
    CancelLayerAnimations(layer);
    UIElement* element = layer->element;
    if (element != nullptr)
    {
        element->Invalidate(false);
        element->NotifySubtree(ui_notify::kHide);
    }
    else
    {
        RedrawAll();
    }
    ResetOpener(layer->opener, layer->openerWindow);
    if (layer->closeHandler) layer->closeHandler(layer->id);
    if (element != nullptr)
    {
        ClearPressedAndHoverBelow(element, true);
        UIElement::SetWindow(element, nullptr);
        if (element->IsAttached()) element->DetachedFromWindow();
        if (deleteElement) DisposeElement(element);
    }
    delete layer;
}

void UIWindowBase::CloseLayer(layer_id id, bool deleteElement, bool runHandlers)
{
    layer_info* layer = nullptr;
    if (LockWindow())
    {
        layer = FindLayer(id);
        UnlockWindow();
    }
    if (layer != nullptr) RemoveLayer(layer, deleteElement, runHandlers);
}

// Both close outside the window lock: closing ends an open edit, whose editor takes its own lock before the
// window's.
void UIWindowBase::CloseTopLayer()
{
    if (!LockWindow()) return;
    const layer_info* top = fLayers.LastItem();
    const layer_id id = top != nullptr ? top->id : 0;
    UnlockWindow();
    if (id != 0) CloseLayer(id, true, true);
}

// The topmost layer when it is a modal one that a click closes; 0 otherwise.
layer_id UIWindowBase::TopTransientLayer()
{
    if (!LockWindow()) return 0;
    const layer_info* top = fLayers.LastItem();
    const bool transient =
        top != nullptr && (top->flags & layer_flag::kModal) &&
        (top->flags & (layer_flag::kCloseOnOutsideClick | layer_flag::kCloseOnInsideClick));
    const layer_id id = transient ? top->id : 0;
    UnlockWindow();
    return id;
}

void UIWindowBase::CloseTransientLayer()
{
    if (const layer_id id = TopTransientLayer(); id != 0) CloseLayer(id, true, true);
}

void UIWindowBase::CancelLayer(layer_id id)
{
    std::function<void(layer_id)> cancel;
    if (!LockWindow()) return;
    const layer_info* layer = FindLayer(id);
    if (layer != nullptr) cancel = layer->cancelHandler;
    UnlockWindow();
    if (layer == nullptr) return;
    // The handler may close the layer itself, which deletes the stored function: it runs from a copy.
    if (cancel)
        cancel(id);
    else
        CloseLayer(id, true, true);
}

void UIWindowBase::CancelTransientLayer()
{
    if (const layer_id id = TopTransientLayer(); id != 0) CancelLayer(id);
}

bool UIWindowBase::HasLayer(layer_id id)
{
    if (id == 0 || !LockWindow()) return false;
    const bool has = FindLayer(id) != nullptr;
    UnlockWindow();
    return has;
}

uint32_t UIWindowBase::FindLayerOf(UIElement* element)
{
    if (element == nullptr) return 0;
    for (int i = fLayers.CountItems() - 1; i >= 0; --i)
        if (InTree(fLayers.ItemAt(i)->element, element)) return fLayers.ItemAt(i)->id;
    return 0;
}

bool UIWindowBase::ContainsElement(UIElement* element)
{
    if (element == nullptr || !LockWindow()) return false;
    bool found = InTree(fRoot, element);
    for (int i = 0; i < fLayers.CountItems() && !found; ++i)
        found = InTree(fLayers.ItemAt(i)->element, element);
    UnlockWindow();
    return found;
}

UIElement* UIWindowBase::GetLayerElement(layer_id id, PPoint* topLeft, float* opacity)
{
    if (!LockWindow()) return nullptr;
    layer_info* layer = FindLayer(id);
    UIElement* element = layer != nullptr ? layer->element : nullptr;
    if (layer != nullptr)
    {
        if (topLeft != nullptr && element != nullptr) *topLeft = element->GetFrame().LeftTop();
        if (opacity != nullptr) *opacity = layer->opacity;
    }
    UnlockWindow();
    return element;
}

float UIWindowBase::GetLayerOpacity(uint32_t id)
{
    float opacity = 1;
    GetLayerElement(id, nullptr, &opacity);
    return opacity;
}

void UIWindowBase::ReplaceLayerElement(layer_id id, UIElement* element)
{
    if (element == nullptr || !LockWindow()) return;
    layer_info* layer = FindLayer(id);
    if (layer == nullptr)
    {
        UnlockWindow();
        return;
    }
    UIElement* old = layer->element;
    const PRect oldFrame = old != nullptr ? old->GetFrame() : PRect(0, 0, 0, 0);
    if (old != nullptr)
    {
        ClearPressedAndHoverBelow(old, true);
        UIElement::SetWindow(old, nullptr);
        DisposeElement(old);
    }
    layer->element = element;
    element->MoveTo(PPoint(0, 0), false);
    element->CalculateGroupLimits();
    element->ResizeTo(element->PreferredWidth(), element->PreferredHeight(), false);
    element->LayoutChildren(element->GetFrame().Width(), element->GetFrame().Height());
    element->MoveTo(oldFrame.LeftTop(), false);
    UIElement::SetWindow(element, this);
    const PRect frame = element->GetFrame();
    PRect area(oldFrame.left, oldFrame.top, oldFrame.left + std::max(oldFrame.Width(), frame.Width()),
               oldFrame.top + std::max(oldFrame.Height(), frame.Height()));
    Invalidate(area, false);
    UnlockWindow();
}

void UIWindowBase::MoveLayer(layer_info* layer, PPoint point)
{
    if (!LockWindow()) return;
    if (layer != nullptr && fLayers.IndexOf(layer) >= 0 && layer->element != nullptr)
    {
        const PRect old = layer->element->GetFrame();
        layer->element->MoveTo(point, false);
        PRect area = Union(old, layer->element->GetFrame());
        area = PRect(area.left - 10, area.top - 10, area.right + 10, area.bottom + 10);
        Invalidate(area, true);
    }
    UnlockWindow();
}

void UIWindowBase::ResizeLayer(layer_info* layer, float width, float height)
{
    if (!LockWindow()) return;
    if (layer != nullptr && fLayers.IndexOf(layer) >= 0 && layer->element != nullptr)
    {
        UIElement* element = layer->element;
        const PRect old = element->GetFrame();
        element->RecalculateLayout(width < 0 ? old.Width() : width, height < 0 ? old.Height() : height);
        KeepLayerInside(layer);
        PRect area = Union(old, element->GetFrame());
        Invalidate(area, true);
    }
    UnlockWindow();
}

void UIWindowBase::HideLayer(layer_id id)
{
    if (!LockWindow()) return;
    if (layer_info* layer = FindLayer(id))
    {
        layer->opacity = 0;
        CancelLayerAnimations(layer);
        layer->animating = false;
        if (layer->element != nullptr)
        {
            layer->element->NotifySubtree(ui_notify::kHide);
            layer->element->Invalidate(false);
        }
    }
    UnlockWindow();
}

void UIWindowBase::SetLayerGroupMask(uint32_t mask)
{
    if (mask == fLayerGroupMask) return;
    fLayerGroupMask = mask;
    RedrawAll();
}

void UIWindowBase::SetLayerOpener(layer_id id, UIElement* button)
{
    if (button == nullptr || button->Window() == nullptr || !LockWindow()) return;
    if (layer_info* layer = FindLayer(id))
    {
        layer->opener = button;
        layer->openerWindow = dynamic_cast<UIWindowBase*>(button->Window());
    }
    UnlockWindow();
}

void UIWindowBase::SetHandlerById(layer_id id, std::function<void(layer_id)> handler)
{
    if (!LockWindow()) return;
    if (layer_info* layer = FindLayer(id)) layer->closeHandler = std::move(handler);
    UnlockWindow();
}

void UIWindowBase::SetGivenUpByDrags(layer_id id)
{
    if (!LockWindow()) return;
    if (layer_info* layer = FindLayer(id)) layer->givenUpByDrags = true;
    UnlockWindow();
}

void UIWindowBase::SetCancelHandlerById(layer_id id, std::function<void(layer_id)> handler)
{
    if (!LockWindow()) return;
    if (layer_info* layer = FindLayer(id)) layer->cancelHandler = std::move(handler);
    UnlockWindow();
}
