#include "framework/PMessage.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

void UIWindowBase::RequestLayout(UIElement* element, int32_t mode, uint64_t extra)
{
    if (element != nullptr && element->TopAncestor() != fRoot)
    {
        if (const layer_id id = FindLayerOf(element))
        {
            if (layer_info* layer = FindLayer(id))
            {
                layer->needsLayout = true;
                layer->requester = element;
                fLayersNeedRelayout.store(true, std::memory_order_release);
            }
            return;
        }
    }
    fRelayoutRequester = element;
    const bool pendingSizing =
        fNeedsRelayout.load(std::memory_order_acquire) && (fSizingMode == 1 || fSizingMode == 2);
    if (!(pendingSizing && mode == 0))
    {
        fSizingMode = mode;
        // The extra word carries the fixed size of mode 2: width in the low half, height in the high half.
        fFixedSize = PPoint(static_cast<float>(static_cast<int32_t>(extra & 0xFFFFFFFF)),
                            static_cast<float>(static_cast<int32_t>(extra >> 32)));
    }
    fNeedsRelayout.store(true, std::memory_order_release);
}

void UIWindowBase::RequestLayerLayout(UIElement* layerRoot, UIElement* requester, bool naturalSize)
{
    layer_info* found = nullptr;
    for (int i = 0; i < fLayers.CountItems() && found == nullptr; ++i)
        if (fLayers.ItemAt(i)->element == layerRoot) found = fLayers.ItemAt(i);
    const layer_id id = found != nullptr ? found->id : 0;
    for (int i = 0; i < fLayers.CountItems(); ++i)
    {
        layer_info* layer = fLayers.ItemAt(i);
        if (layer->id != id) continue;
        layer->needsLayout = true;
        if (naturalSize) layer->naturalSize = true;
        layer->requester = requester;
        break;
    }
    fLayersNeedRelayout.store(true, std::memory_order_release);
}

bool UIWindowBase::IsRelayoutPending()
{
    return fNeedsRelayout.load(std::memory_order_acquire) ||
           fLayersNeedRelayout.load(std::memory_order_acquire) ||
           fLayingOutRoot.load(std::memory_order_acquire);
}

void UIWindowBase::SetMinimumSizeOverride(float width, float height)
{
    fMinimumSizeOverride = PPoint(width, height);
}

void UIWindowBase::KeepBubbleInside(layer_info* layer)
{
    if (!(layer->flags & layer_flag::kBubble)) return;
    // The flag promises a bubble; an element of another class is left where it is.
    auto* bubble = dynamic_cast<UIBubbleLayer*>(layer->element);
    if (bubble == nullptr) return;
    const float windowBottom = GetBounds().bottom;
    const PRect frame = bubble->GetFrame();
    const int32_t side = bubble->pointerSide;
    if ((side == UIBubbleLayer::kLeft || side == UIBubbleLayer::kRight) && frame.bottom > windowBottom)
    {
        const float height = std::min(std::max(frame.Height(), bubble->MinHeight()), bubble->MaxHeight());
        const float shift = frame.top - (windowBottom - height);
        bubble->MoveTo(PPoint(frame.left, frame.top - shift), false);
        // The target stayed where it was: seen from the bubble it moved down by the shift.
        bubble->MovePointerY(shift);
    }
    else if ((layer->flags & layer_flag::kShrinkingBubble) && side == UIBubbleLayer::kTop &&
             frame.bottom > windowBottom)
    {
        bubble->RecalculateLayout(frame.Width(), frame.Height() - (frame.bottom - windowBottom));
    }
}

void UIWindowBase::KeepLayerInside(layer_info* layer)
{
    if (!(layer->flags & layer_flag::kKeepInside)) return;
    const PRect bounds = GetBounds();
    const PRect frame = layer->element->GetFrame();
    const float left = std::max(0.0f, std::min(frame.left, bounds.right - frame.Width()));
    const float top = std::max(0.0f, std::min(frame.top, bounds.bottom - frame.Height()));
    if (left != frame.left || top != frame.top) layer->element->MoveTo(PPoint(left, top), false);
}

bool UIWindowBase::RecalculateLayout2(bool now)
{
    if (!LockWindow()) return false;
    if (fLayersNeedRelayout.load(std::memory_order_acquire))
    {
        for (int i = 0; i < fLayers.CountItems(); ++i)
        {
            layer_info* layer = fLayers.ItemAt(i);
            if (!layer->needsLayout || layer->element == nullptr) continue;
            UIElement* element = layer->element;
            const PRect old = element->GetFrame();
            if (layer->naturalSize)
                element->RecalculateLayout(-1, -1);
            else
                element->RecalculateLayout(old.Width(), old.Height());
            KeepBubbleInside(layer);
            KeepLayerInside(layer);
            PRect both(std::min(old.left, element->GetFrame().left),
                       std::min(old.top, element->GetFrame().top),
                       std::max(old.right, element->GetFrame().right),
                       std::max(old.bottom, element->GetFrame().bottom));
            Invalidate(both, false);
            layer->needsLayout = false;
        }
        fLayersNeedRelayout.store(false, std::memory_order_release);
    }
    bool resized = false;
    if (fNeedsRelayout.load(std::memory_order_acquire) && fRoot != nullptr)
    {
        // Cleared first: a request made while the pass runs is kept for the next frame.
        fNeedsRelayout.store(false, std::memory_order_release);
        const float scale = GetUIScale();
        // A plain request in a window held short lays the root out in it, as its resize did.
        const PRect shown = GetBounds();
        const bool held = fSizingMode == 0 && HeldShort(std::floor(shown.Height() / scale));
        // Measured as on a screen with room first (see OnResize), then laid out within the window.
        fHeldHeight = -1;
        fLayingOutRoot.store(true, std::memory_order_release);
        LayOutRoot();
        const PPoint minimum = RootMinimum();
        if (held)
        {
            fHeldHeight = shown.Height();
            // At the window's own height: the measure above left the root as tall as the whole page.
            fRoot->SetFrame(PRect(0, 0, fRoot->GetFrame().Width(), shown.Height()));
            LayOutRoot();
        }
        fLayingOutRoot.store(false, std::memory_order_release);
        const float minW = minimum.x;
        const float minH = minimum.y;
        const float maxW = std::floor(fRoot->MaxWidth() / scale);
        const float maxH = std::floor(fRoot->MaxHeight() / scale);
        fNativeMinimumHeight = held ? std::min(minH, std::floor(shown.Height() / scale)) : minH;
        SetSizeLimits(minW, maxW, fNativeMinimumHeight, maxH);
        fHandedMinimum = minimum;
        fHandedMaximum = PPoint(maxW, maxH);
        if (fBehaviour & window_behaviour::kLimitToScreen)
        {
            // The work area less the window manager's frame: the window with its title bar fits.
            const PRect room = ClientWorkArea();
            const PRect frame = fRoot->GetFrame();
            const float w = std::min(frame.Width(), room.Width());
            const float h = std::min(frame.Height(), room.Height());
            if (w != frame.Width() || h != frame.Height())
            {
                fRoot->LayoutChildren(w, h);
                fRoot->ResizeTo(w, h, false);
            }
        }
        if (GetParentHandle() == 0)
        {
            float targetW, targetH;
            bool change = true;
            if (fSizingMode == 1 || fSizingMode == 2)
            {
                targetW = std::floor(fRoot->GetFrame().Width() / scale);
                targetH = std::floor(fRoot->GetFrame().Height() / scale);
            }
            else
            {
                const PRect bounds = GetBounds();
                const float w = std::floor(bounds.Width() / scale);
                const float h = std::floor(bounds.Height() / scale);
                targetW = std::min(std::max(w, minW), maxW);
                // The user's height stays while the window is held short: its page scrolls instead.
                targetH = held ? std::min(h, maxH) : std::min(std::max(h, minH), maxH);
                change = targetW != w || targetH != h;
            }
            if (change)
            {
                if (now)
                {
                    ResizeNativeWindow(targetW, targetH);
                    resized = true;
                }
                else
                {
                    PMessage message(kResizeMessage);
                    message.AddInt32("w", static_cast<int32_t>(targetW));
                    message.AddInt32("h", static_cast<int32_t>(targetH));
                    PostMessage(&message);
                }
            }
        }
    }
    UnlockWindow();
    return resized;
}

bool UIWindowBase::HeldShort(float height)
{
    return GetParentHandle() == 0 && fHeightFromOutside.load(std::memory_order_acquire) &&
           fHandedMinimum.y >= 0 && height < fHandedMinimum.y;
}

PPoint UIWindowBase::RootMinimum()
{
    const float scale = GetUIScale();
    PPoint minimum(std::floor(fRoot->MinWidth() / scale), std::floor(fRoot->MinHeight() / scale));
    if (fMinimumSizeOverride.x > 0) minimum.x = fMinimumSizeOverride.x;
    if (fMinimumSizeOverride.y > 0) minimum.y = fMinimumSizeOverride.y;
    return minimum;
}

void UIWindowBase::LayOutRoot()
{
    // The size the window asks for: the layout clamps the root's frame to the limits it measured.
    const PRect asked = fRoot->GetFrame();
    const auto layOut = [this, &asked]
    {
        switch (fSizingMode)
        {
        case 1:
            fRoot->SetPreferredSize(-1, -1);
            fRoot->RecalculateLayout(0, 0);
            break;
        case 2:
            fRoot->RecalculateLayout(fFixedSize.x, fFixedSize.y);
            break;
        default:
            fRoot->RecalculateLayout(asked.Width(), asked.Height());
            break;
        }
    };
    layOut();
    // Rows that break into lines measure their smallest height at the width they had before the layout (the
    // first pass finds them at the least width, under a tab bar of many rows); a page's tab group keeps what
    // its page measures afresh to itself. Measured again at the widths just given and laid out within those
    // limits, so that the native window is not handed, and grown to, a smallest size no row needs.
    for (int pass = 0; pass < 4; ++pass)
    {
        const PPoint used(fRoot->MinWidth(), fRoot->MinHeight());
        fRoot->CalculateGroupLimits();
        if (fRoot->MinWidth() == used.x && fRoot->MinHeight() == used.y) break;
        layOut();
    }
}

void UIWindowBase::ResizeNativeWindow(float width, float height)
{
    const bool locked = LockWindow();
    ResizeTo(width, height, true);
    if (locked) UnlockWindow();
}

void UIWindowBase::OnResize(int32_t width, int32_t height)
{
    const float scale = GetUIScale();
    const float w = std::ceil(static_cast<float>(width) * scale);
    const float h = std::ceil(static_cast<float>(height) * scale);
    if (!LockWindow()) return;
    ResizeSurface(static_cast<int32_t>(w), static_cast<int32_t>(h));
    for (int i = 0; i < fLayers.CountItems(); ++i)
    {
        layer_info* layer = fLayers.ItemAt(i);
        if (!(layer->flags & layer_flag::kFitToWindow) || layer->element == nullptr) continue;
        layer->needsLayout = true;
        layer->requester = nullptr;
        fLayersNeedRelayout.store(true, std::memory_order_release);
        layer->element->ResizeTo(w, h, false);
    }
    if (fRoot != nullptr)
    {
        // Made shorter than the window asked for (no window manager keeps it to its hints): the page fits
        // into the window and scrolls there, as on a screen that short, and the window keeps the height
        // the user gave it.
        const bool held = HeldShort(static_cast<float>(height));
        fHeldHeight = -1;
        // Laid out with limits computed afresh: those of the last pass may be of a page shown since then in
        // place of another (a tab's selection lays out its pages, not the root), and laying out at the new
        // size within them would leave part of the window to no element.
        const bool layingOut = fLayingOutRoot.exchange(true, std::memory_order_acq_rel);
        fRoot->RecalculateLayout(w, h);
        fLayingOutRoot.store(layingOut, std::memory_order_release);
        fRoot->SetFrame(PRect(0, 0, w, h));
        fDirty = true;
        fPendingDirty = fRoot->GetFrame();
        // A new width can break the page's rows into more lines or fewer, and so change its smallest size
        // (the limits are measured afresh: those of the layout were the rows' at the old width). The native
        // window gets the new one now, and grows to it when it is shorter or narrower; the rows ask for no
        // pass themselves while this layout runs.
        fRoot->CalculateGroupLimits();
        const PPoint minimum = RootMinimum();
        // What the window asks for is measured with the page laid out whole, its rows as wide as they are
        // where it does not scroll (a bar beside them would break them into more lines); held short, the
        // root is then laid out within the window.
        if (held)
        {
            fHeldHeight = h;
            fLayingOutRoot.store(true, std::memory_order_release);
            fRoot->RecalculateLayout(w, h);
            fLayingOutRoot.store(layingOut, std::memory_order_release);
            fRoot->SetFrame(PRect(0, 0, w, h));
            fRoot->CalculateGroupLimits();
        }
        const bool changed = fHandedMinimum.x >= 0 && minimum != fHandedMinimum;
        const float nativeHeight = held ? std::min(minimum.y, static_cast<float>(height)) : minimum.y;
        // Held short, or no longer: the native window's smallest height follows even where the page's
        // stayed.
        if (fHandedMinimum.x >= 0 && !changed && nativeHeight != fNativeMinimumHeight)
        {
            SetSizeLimits(minimum.x, fHandedMaximum.x, nativeHeight, fHandedMaximum.y);
            fNativeMinimumHeight = nativeHeight;
        }
        if (changed)
        {
            // Laid out again within the new limits: the first layout kept the old smallest size.
            fLayingOutRoot.store(true, std::memory_order_release);
            fRoot->RecalculateLayout(w, h);
            fLayingOutRoot.store(layingOut, std::memory_order_release);
            fRoot->SetFrame(PRect(0, 0, w, h));
            fPendingDirty = fRoot->GetFrame();
            SetSizeLimits(minimum.x, fHandedMaximum.x, nativeHeight, fHandedMaximum.y);
            fNativeMinimumHeight = nativeHeight;
            fHandedMinimum = minimum;
            // A window held short keeps the height the user gave it; only its width grows to the page's.
            const float grownHeight = held ? static_cast<float>(height) : minimum.y;
            if (GetParentHandle() == 0 &&
                (static_cast<float>(width) < minimum.x || static_cast<float>(height) < grownHeight))
            {
                PMessage message(kResizeMessage);
                message.AddInt32("w", static_cast<int32_t>(std::max(static_cast<float>(width), minimum.x)));
                message.AddInt32("h",
                                 static_cast<int32_t>(std::max(static_cast<float>(height), grownHeight)));
                PostMessage(&message);
            }
        }
    }
    const PRect pending = fPendingDirty;
    UnlockWindow();
    DrawRect(pending);
}
