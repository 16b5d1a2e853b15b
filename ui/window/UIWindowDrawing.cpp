#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void Merge(PRect* pending, const PRect& rect)
{
    if (!pending->IsValid())
        *pending = rect;
    else
        *pending = PRect(std::min(pending->left, rect.left), std::min(pending->top, rect.top),
                         std::max(pending->right, rect.right), std::max(pending->bottom, rect.bottom));
}

bool Overlaps(const PRect& a, const PRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Drawable(const UIElement* element)
{
    return element->HideCount() < 1 && element->IsAttached() && element->Window() != nullptr;
}

// Whether a layer's snapshot gets any pixel: some element that DrawSnapshot reaches draws. One that none
// draws stays clear, and blending it changes nothing.
bool SnapshotDraws(const UIElement* element)
{
    if ((element->Flags() & (UI_WILL_DRAW | UI_DRAW_AFTER_CHILDREN)) != 0 && element->HideCount() < 1)
        return true;
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        const UIElement* child = element->ChildAt(i);
        if (Drawable(child) && SnapshotDraws(child)) return true;
    }
    return false;
}
} // namespace

void UIWindowBase::Invalidate(PRect& rect, bool now)
{
    if (!(rect.right > rect.left) || !(rect.bottom > rect.top)) return;
    const PRect clipped = rect & GetBounds();
    if (!clipped.IsValid() || clipped.Width() <= 0 || clipped.Height() <= 0)
    {
        rect = PRect();
        return;
    }
    rect = clipped;
    if (UpdateCounter() < 0)
    {
        NoteInvalidateWhileSuspended(rect);
        return;
    }
    if (!LockWindow()) return;
    fDirty = true;
    Merge(&fPendingDirty, rect);
    if (now && CanDrawNow())
    {
        // Drawing now draws what was pending as well (a full redraw asked for before, say): all of it goes to
        // the screen, or the screen keeps what an earlier frame left outside this rectangle while the
        // surface already holds the new picture.
        const PRect drawn = fPendingDirty;
        DrawInto(drawn);
        DrawRectNow(drawn);
    }
    else
    {
        DrawRect(fPendingDirty);
    }
    UnlockWindow();
}

void UIWindowBase::CallAfterNextFrame(std::function<void()> call)
{
    if (!call || !LockWindow()) return;
    fAfterNextFrame.push_back(std::move(call));
    UnlockWindow();
}

void UIWindowBase::RedrawAll()
{
    // Asked for while drawing is held back, the whole window is kept like any invalidation and drawn when
    // drawing resumes. Dropped, what changed (a closed layer's area) would keep its old pixels until
    // something else happened to draw there.
    if (UpdateCounter() < 0)
    {
        NoteInvalidateWhileSuspended(GetBounds());
        return;
    }
    if (!LockWindow()) return;
    fDirty = true;
    fPendingDirty = GetBounds();
    // The whole window holds whatever a suspension kept.
    ForgetSuspendedInvalidations();
    DrawRect(fPendingDirty);
    UnlockWindow();
}

void UIWindowBase::SetChildClip(UIElement* child, const PRect& rect)
{
    fRestrictedChild = child;
    fRestrictedClip = rect;
}

void UIWindowBase::DrawInto(PRect rect)
{
    if (fRoot == nullptr || !LockWindow()) return;
    PDrawSurface* target = GetRenderTarget();
    if (target == nullptr || !fDirty)
    {
        UnlockWindow();
        return;
    }
    Merge(&rect, fPendingDirty);
    fPendingDirty = PRect();
    fDirty = false;
    rect = rect & target->Bounds();
    if (rect.IsValid())
    {
        // What the tree leaves unpainted shows the empty ground, not what an earlier frame left there: the
        // pixels then depend on what the window holds, never on the way it got there.
        target->SetClip(rect);
        target->FillRect(rect, pixel_mode::Copy, 0);
        DrawSubtree(fRoot, rect, target);
        // Held here while the layers draw: a drawing that an element's own drawing asks for takes a buffer of
        // its own instead of growing this one under the layer being drawn.
        std::vector<uint32_t> layerPixels = std::move(fLayerPixels);
        for (int i = 0; i < fLayers.CountItems(); ++i)
        {
            layer_info* layer = fLayers.ItemAt(i);
            if (!(layer->opacity > 0) || (layer->group != 0 && (layer->group & fLayerGroupMask) == 0))
                continue;
            const int32_t alpha = static_cast<int32_t>(layer->opacity * 255);
            if (layer->flags & layer_flag::kDimming)
            {
                target->SetClip(rect);
                target->FillRect(rect, pixel_mode::Blend, static_cast<uint32_t>(alpha) << 24);
                continue;
            }
            UIElement* element = layer->element;
            if (element == nullptr) continue;
            const PRect frame = element->GetFrame();
            if (!Overlaps(frame, rect)) continue;
            const int32_t width = static_cast<int32_t>(std::ceil(frame.Width()));
            const int32_t height = static_cast<int32_t>(std::ceil(frame.Height()));
            if (width <= 0 || height <= 0) continue;
            layer->snapshotWidth = width;
            layer->snapshotHeight = height;
            const bool draws = SnapshotDraws(element);
            PDrawSurface snapshot;
            if (draws)
            {
                const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
                // Grown by half at least, so that a layer resized a pixel at a time reallocates now and then.
                if (layerPixels.size() < pixels)
                    layerPixels.resize(
                        std::max(static_cast<size_t>(width + 10) * static_cast<size_t>(height + 10),
                                 layerPixels.size() + layerPixels.size() / 2));
                // Only the part the snapshot surface covers, in one clearing call: a layer is drawn again at
                // every step of its drag, and a loop of stores is traced store by store in the fuzz build.
                std::memset(layerPixels.data(), 0, pixels * sizeof(uint32_t));
                snapshot.InitWithPixels(PRect(frame.left, frame.top, frame.left + static_cast<float>(width),
                                              frame.top + static_cast<float>(height)),
                                        layerPixels.data());
                DrawSnapshot(element, snapshot.Bounds(), &snapshot);
            }
            if (layer->snapshotHandler)
            {
                auto handler = std::move(layer->snapshotHandler);
                layer->snapshotHandler = nullptr;
                handler(layer->id);
            }
            if (!draws) continue;
            PRect area = rect & frame;
            area.left = std::max(area.left, 0.0f);
            area.top = std::max(area.top, 0.0f);
            if (!area.IsValid()) continue;
            snapshot.SetClip(area);
            target->SetClip(area);
            target->DrawBitmapAlpha(&snapshot, area, static_cast<uint8_t>(std::clamp(alpha, 0, 255)));
        }
        fLayerPixels = std::move(layerPixels);
        target->SetClip(rect);
        DrawAboveLayers(target, rect);
    }
    target->SetClip(target->Bounds());
    UnlockWindow();
}

void UIWindowBase::DrawSubtree(UIElement* element, const PRect& clip, PDrawSurface* renderer)
{
    PRect area = element->GetFrame() & clip;
    const PRect own = element->ClipRect();
    if (own.IsValid())
    {
        if (own.left == own.right || own.top == own.bottom) return;
        area = area & own;
    }
    if (!area.IsValid() || area.Width() <= 0 || area.Height() <= 0 || !renderer->HasPixels()) return;
    const uint32_t flags = element->Flags();
    if ((flags & UI_WILL_DRAW) && Drawable(element))
    {
        renderer->SetClip(area);
        element->Draw(renderer);
    }
    const bool restrict = (flags & UI_RESTRICT_CHILDREN_CLIPPING_RECT) != 0;
    auto drawChild = [&](UIElement* child)
    {
        if (!Overlaps(child->GetFrame(), clip) || !Drawable(child)) return;
        PRect childClip = area;
        if (restrict && (fRestrictedChild == nullptr || child == fRestrictedChild) &&
            fRestrictedClip.IsValid())
            childClip = clip & fRestrictedClip;
        DrawSubtree(child, childClip, renderer);
    };
    // A long list names the few rows in view instead of having all of them looked at.
    if (const std::vector<UIElement*>* some = element->ChildrenToDraw(clip))
    {
        for (UIElement* child : *some)
            drawChild(child);
    }
    else
    {
        for (int i = 0; i < element->CountChildren(); ++i)
            drawChild(element->ChildAt(i));
    }
    if (restrict)
    {
        fRestrictedClip = PRect();
        fRestrictedChild = nullptr;
    }
    if ((flags & UI_DRAW_AFTER_CHILDREN) && Drawable(element))
    {
        renderer->SetClip(area);
        element->DrawAfterChildren(renderer);
    }
}

void UIWindowBase::DrawSnapshot(UIElement* element, const PRect& clip, PDrawSurface* renderer)
{
    if ((element->Flags() & UI_WILL_DRAW) && element->HideCount() < 1)
    {
        renderer->SetClip(clip);
        element->Draw(renderer);
    }
    PRect childClip = clip;
    if (element->Flags() & UI_RESTRICT_CHILDREN_CLIPPING_RECT) childClip = clip & element->GetFrame();
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        UIElement* child = element->ChildAt(i);
        if (Drawable(child)) DrawSnapshot(child, childClip, renderer);
    }
    if ((element->Flags() & UI_DRAW_AFTER_CHILDREN) && element->HideCount() < 1)
    {
        renderer->SetClip(clip);
        element->DrawAfterChildren(renderer);
    }
    renderer->SetClip(clip);
}

void UIWindowBase::DrawDetached(UIElement* element, const PRect& clip, PDrawSurface* renderer)
{
    if (element == nullptr || renderer == nullptr || element->HideCount() >= 1) return;
    PRect area = element->GetFrame() & clip;
    const PRect own = element->ClipRect();
    if (own.IsValid())
    {
        if (own.left == own.right || own.top == own.bottom) return;
        area = area & own;
    }
    if (!area.IsValid() || area.Width() <= 0 || area.Height() <= 0) return;
    if (element->Flags() & UI_WILL_DRAW)
    {
        renderer->SetClip(area);
        element->Draw(renderer);
    }
    for (int i = 0; i < element->CountChildren(); ++i)
        DrawDetached(element->ChildAt(i), area, renderer);
    if (element->Flags() & UI_DRAW_AFTER_CHILDREN)
    {
        renderer->SetClip(area);
        element->DrawAfterChildren(renderer);
    }
}
