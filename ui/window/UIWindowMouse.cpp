/*
 * Routes mouse presses, releases, moves and drops to the element under the pointer, asking the
 * layers from the top down before the root tree. A press reaches the mouse-down listeners first
 * and then goes through SearchElement, which may close, raise or drag a layer instead of yielding
 * an element. The element pressed is kept in fPressedElement until a release, or a move out of the
 * bounds, takes it out again. Moves keep the window lock from start to end and compare what they
 * find with fHoverElement to tell entering, staying and leaving apart.
 */
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "framework/PTimer.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
// The window whose destructor runs: a mouse-down handler that deleted its own window is noticed by it.
std::atomic<UIWindowBase*> gMouseWindowBeingDestroyed{nullptr};

// A second click this far (or nearer) from the first, on each axis, counts as a multiple click.
constexpr float kMultiClickDistance = 5;
// Squared distance from where a help text was shown beyond which moving over its element hides it.
constexpr float kHelpHideDistanceSquared = 1024;
// How far around the window moves are still followed when nothing is hovered.
constexpr float kMoveMargin = 50;
// The lower-right square of a resizable layer that resizes it.
constexpr float kLayerGripSize = 16;
constexpr int64_t kLayerDragPeriod = 20000;
constexpr uint32_t kHelpTimerId = 0x68656C70;       // 'help'
constexpr uint32_t kLayerMovedMessage = 0x6C61794D; // 'layM'

// A root counts as inside its own tree, and a null root contains nothing.
bool MouseElementIn(UIElement* root, UIElement* element)
{
    return root != nullptr && (root == element || root->HasDescendant(element));
}
} // namespace

// Only the address is kept and compared, so the check still works once the window's memory is
// gone. The release store pairs with the acquire loads made after a handler returns.
void UIWindowBase::NoteDestroying(UIWindowBase* window)
{
    gMouseWindowBeingDestroyed.store(window, std::memory_order_release);
}

// Tells whether the pointer goes through a layer as if it were not there: no element, nearly
// invisible, fading out, transparent, or in a group the window's mask leaves out. With mask 3,
// group 4 is passed over (4 & 3 is 0) and group 2 is not; group 0 is exempt from the mask.
bool UIWindowBase::IsLayerPassedOver(const layer_info* layer) const
{
    return layer->element == nullptr || layer->opacity < 0.2f || layer->opacityChange < 0 ||
           (layer->flags & layer_flag::kTransparent) ||
           (layer->group != 0 && (layer->group & fLayerGroupMask) == 0);
}

// Layers that searches pass over still count here, so an element in a fading layer is still in the
// window. Takes no lock of its own; DispatchMouseMoved calls it with the lock taken.
bool UIWindowBase::InWindow(UIElement* element)
{
    if (element == nullptr) return false;
    if (MouseElementIn(fRoot, element)) return true;
    for (int i = 0; i < fLayers.CountItems(); ++i)
        if (MouseElementIn(fLayers.ItemAt(i)->element, element)) return true;
    return false;
}

// The result is not held, so it is good only while the caller keeps the window lock. SearchElement
// locks again inside that, which needs a lock that nests.
UIElement* UIWindowBase::FindElement(PPoint point, UISearchKind kind, uint32_t what)
{
    return SearchElement(point, kind, what, false);
}

// A non-null result carries a hold that the caller has to give back with LetGoOfElement.
UIElement* UIWindowBase::FindAndHoldElement(PPoint point, UISearchKind kind, uint32_t what)
{
    return SearchElement(point, kind, what, true);
}

// Runs a handler on an element already held, then lets go of it. False means the handler destroyed
// this window: the hold is then left as it is, since releasing it would touch a member of a dead
// object.
bool UIWindowBase::DeliverToHeld(UIElement* element, const std::function<void()>& handler)
{
    // Cleared first, or the address of a window destroyed earlier could equal this one's and be
    // taken for it.
    gMouseWindowBeingDestroyed.store(nullptr, std::memory_order_release);
    handler();
    if (gMouseWindowBeingDestroyed.load(std::memory_order_acquire) == this) return false;
    LetGoOfElement(element);
    return true;
}

// Null means either that nothing was found or that a layer used up the press. Only a MouseDown
// search changes layers; the other kinds just look.
UIElement* UIWindowBase::SearchElement(PPoint point, UISearchKind kind, uint32_t what, bool hold)
{
    if (!IsValid() || !LockWindow()) return nullptr;
    const bool forDown = kind == UISearchKind::MouseDown;
    if (IsHidden())
    {
        UnlockWindow();
        return nullptr;
    }

    // The hit layer: the first from the top whose tree yields an element or whose element holds the point.
    layer_info* hit = nullptr;
    UIElement* result = nullptr;
    // The last item is the topmost layer. A layer that merely contains the point becomes the hit
    // with a null result, and so shields what lies below it.
    for (int i = fLayers.CountItems() - 1; i >= 0; --i)
    {
        layer_info* layer = fLayers.ItemAt(i);
        if (IsLayerPassedOver(layer)) continue;
        result = layer->element->FindElementAt(point, kind, what);
        if (result != nullptr || layer->element->GetFrame().Contains(point))
        {
            hit = layer;
            break;
        }
    }
    // The topmost modal layer is taken without asking IsLayerPassedOver, so a modal one that is
    // fading out still governs the clicks outside it.
    layer_info* modal = nullptr;
    for (int i = fLayers.CountItems() - 1; i >= 0 && modal == nullptr; --i)
        if (fLayers.ItemAt(i)->flags & layer_flag::kModal) modal = fLayers.ItemAt(i);

    auto finish = [this, hold](UIElement* element)
    {
        // Held while the lock still keeps the element in the tree: once it is let go, another thread may
        // give the element up.
        if (hold && element != nullptr && !HoldElement(element)) element = nullptr;
        UnlockWindow();
        return element;
    };

    // The point missed the top modal layer. It may close that layer, go on to a modal layer
    // further down, or be swallowed.
    if (modal != nullptr && modal != hit)
    {
        // Copied because the flags are tested again after RemoveLayer, when the layer may no
        // longer be read.
        const LayerFlag flags = modal->flags;
        if (forDown && (flags & layer_flag::kCloseOnOutsideClick) && !(flags & layer_flag::kChainedPopUp))
        {
            // Has to be asked before the removal, after which the layer has no index.
            const bool lowest = fLayers.IndexOf(modal) == 0;
            RemoveLayer(modal, true, true);
            // A pop-up that was alone and lets clicks through hands the click on; any other swallows it.
            if (!((flags & layer_flag::kClickThrough) && lowest)) return finish(nullptr);
            // The layers may have changed under the handlers: search again.
            hit = nullptr;
            result = nullptr;
            for (int i = fLayers.CountItems() - 1; i >= 0; --i)
            {
                layer_info* layer = fLayers.ItemAt(i);
                if (IsLayerPassedOver(layer)) continue;
                result = layer->element->FindElementAt(point, kind, what);
                if (result != nullptr || layer->element->GetFrame().Contains(point))
                {
                    hit = layer;
                    break;
                }
            }
        }
        else if (hit != nullptr && (hit->flags & layer_flag::kModal))
        {
            // A modal layer below the top one: only a press goes on to it.
            if (!forDown) return finish(result);
        }
        else
        {
            // A modal layer that closes on outside clicks gets here on a press only if it is
            // chained; an unchained one took the first branch.
            if (forDown && (flags & layer_flag::kCloseOnOutsideClick))
            {
                // Closes the chain of pop-ups from the top down to the first plain layer once M is gone.
                bool closedModal = false;
                for (int i = fLayers.CountItems() - 1; i >= 0; --i)
                {
                    // The handlers run by RemoveLayer may take further layers away. If removing
                    // index 3 of four leaves two, index 2 is past the end and the walk resumes at
                    // 1.
                    if (i >= fLayers.CountItems()) continue;
                    layer_info* layer = fLayers.ItemAt(i);
                    if (layer->flags & layer_flag::kModal)
                    {
                        // A modal layer that ignores outside clicks is stepped over and does not
                        // end the chain.
                        if (!(layer->flags & layer_flag::kCloseOnOutsideClick)) continue;
                        // Plain layers above the modal one do not stop the walk, as this is still
                        // false there. From the top, with modal C, modal B and plain A, both C and
                        // B close and the walk ends at A.
                        if (layer == modal) closedModal = true;
                        RemoveLayer(layer, true, true);
                    }
                    else if (closedModal)
                    {
                        break;
                    }
                }
            }
            // Without click-through, moves and other searches are swallowed too, so nothing
            // beneath the modal layer gets hovered.
            if (!(flags & layer_flag::kClickThrough)) return finish(nullptr);
            // The hit layer may have closed with the chain. It is looked up by address alone, and
            // its result is dropped with it, so the search falls back to the root.
            if (forDown && hit != nullptr && fLayers.IndexOf(hit) < 0)
            {
                hit = nullptr;
                result = nullptr;
            }
        }
    }

    if (hit == nullptr)
    {
        UIElement* found = fRoot != nullptr ? fRoot->FindElementAt(point, kind, what) : nullptr;
        return finish(found);
    }
    if (!forDown) return finish(result);

    // A press on the hit layer raises it to the top of its class, as AddLayer would have placed it.
    if ((hit->flags & layer_flag::kRaiseOnClick) && fLayers.LastItem() != hit)
    {
        const int from = fLayers.IndexOf(hit);
        // Index of the lowest layer whose class is above that of the hit layer, or -1 if there is
        // none.
        int higher = -1;
        if (!(hit->flags & layer_flag::kTopClass))
        {
            for (int i = 0; i < fLayers.CountItems() && higher < 0; ++i)
            {
                const LayerFlag other = fLayers.ItemAt(i)->flags;
                const bool above = (hit->flags & layer_flag::kUpperClass)
                                       ? (other & layer_flag::kTopClass) != 0
                                       : (other & (layer_flag::kUpperClass | layer_flag::kTopClass)) != 0;
                if (above && i != from) higher = i;
            }
        }
        // Stays -1 when the layer is already as high as its class allows. With five layers, the
        // hit at 1 and the first higher one at 4, the target is 3: removal shifts the higher one
        // down to 3, and insertion at 3 pushes it back to 4.
        int to = -1;
        if (higher < 0)
            to = fLayers.CountItems() - 1;
        else if (from < higher - 1)
            to = higher - 1;
        if (to >= 0)
        {
            fLayers.RemoveItem(hit);
            fLayers.AddItem(hit, to);
            if (hit->element != nullptr) hit->element->Invalidate(true);
        }
    }
    // The layer closes even if the press landed on one of its elements, and that element does not
    // get the press.
    if (hit->flags & layer_flag::kCloseOnInsideClick)
    {
        RemoveLayer(hit, true, true);
        return finish(nullptr);
    }
    // Only a press on the bare surface of a movable or resizable layer starts a drag.
    if (result != nullptr || !(hit->flags & (layer_flag::kMovable | layer_flag::kResizable)))
        return finish(result);
    // DragLayer loops until the buttons are up and locks for each step itself, so the lock must
    // not stay taken here. Null then tells the caller that the press is used up.
    UnlockWindow();
    DragLayer(hit);
    return nullptr;
}

// Searches like SearchElement but pays no heed to modal layers and changes nothing. A null result
// with blocked set means that a layer covers the point without accepting the drop; with blocked
// clear, no layer was in the way. The element is not held.
UIElement* UIWindowBase::FindDropTarget(PPoint point, uint32_t code, bool* blocked)
{
    if (blocked != nullptr) *blocked = false;
    if (!IsValid() || !LockWindow()) return nullptr;
    UIElement* found = nullptr;
    bool covered = false;
    for (int i = fLayers.CountItems() - 1; i >= 0; --i)
    {
        layer_info* layer = fLayers.ItemAt(i);
        if (IsLayerPassedOver(layer)) continue;
        found = layer->element->FindElementAt(point, UISearchKind::Drop, code);
        if (found != nullptr) break;
        if (layer->element->GetFrame().Contains(point))
        {
            covered = true;
            break;
        }
    }
    if (found == nullptr && !covered && fRoot != nullptr)
        found = fRoot->FindElementAt(point, UISearchKind::Drop, code);
    UnlockWindow();
    if (blocked != nullptr) *blocked = covered;
    return found;
}

// Follows the mouse from the press until the buttons are up, the loop is stopped or the layer is
// gone.
void UIWindowBase::DragLayer(layer_info* layer)
{
    PPoint start;
    uint32_t buttons = 0;
    GetMouse(&start, &buttons);
    if (!LockWindow()) return;
    // The lock was free since the search, so membership is checked by address before the layer is
    // read.
    if (fLayers.IndexOf(layer) < 0 || layer->element == nullptr)
    {
        UnlockWindow();
        return;
    }
    UIElement* element = layer->element;
    // Each round finds the layer again by its id, since the pointer may go stale whenever the lock
    // is free.
    const layer_id id = layer->id;
    const PRect startFrame = element->GetFrame();
    // In a layer ending at 300, 200, a press at 290, 190 is in the grip (290 >= 284, 190 >= 184),
    // while one at 280, 190 is not.
    const bool resize = (layer->flags & layer_flag::kResizable) && startFrame.Contains(start) &&
                        start.x >= startFrame.right - kLayerGripSize &&
                        start.y >= startFrame.bottom - kLayerGripSize;
    UnlockWindow();

    bool cursorChanged = false;
    if (resize)
    {
        cursorChanged = true;
        RunOnWindowThread([this] { UICursor::SetTo(CURSOR_SIZE_ALL, this); });
    }
    local_loop loop(this, true);
    PPoint previous = start;
    bool first = true;
    while (buttons != 0 && !fStopLocalLoop.load(std::memory_order_acquire))
    {
        LoopSleep(kLayerDragPeriod);
        PumpPendingWindowMessages();
        PPoint now;
        GetMouse(&now, &buttons);
        if (buttons == 0) break;
        // A press without movement makes no step, so it sends no drag notice and leaves the layer
        // where it is.
        if (now == previous) continue;
        if (!LockWindow()) break;
        // The element is compared as well, because the sizes and frames below are taken from it.
        layer_info* current = FindLayer(id);
        if (current == nullptr || current->element != element)
        {
            UnlockWindow();
            break;
        }
        if (first)
        {
            first = false;
            if (!resize)
            {
                cursorChanged = true;
                RunOnWindowThread([this] { UICursor::SetTo(CURSOR_GRAB, this); });
            }
            element->NotifySubtree(ui_notify::kDrag);
        }
        if (resize)
        {
            const PRect old = element->GetFrame();
            // Measured from the start of the drag, not from the last step, so travel past a limit
            // is not lost. From width 200 with a maximum of 250, going 100 right gives 250, and
            // coming back to 20 right gives 220. The inner max keeps the upper bound from falling
            // below the lower one, which std::clamp requires.
            const float width = std::clamp(startFrame.Width() + now.x - start.x, element->MinWidth(),
                                           std::max(element->MinWidth(), element->MaxWidth()));
            const float height = std::clamp(startFrame.Height() + now.y - start.y, element->MinHeight(),
                                            std::max(element->MinHeight(), element->MaxHeight()));
            element->RecalculateLayout(width, height);
            const PRect frame = element->GetFrame();
            // Covers the old and the new frame, so that the strip a shrinking layer gives up is
            // repainted too.
            PRect area(std::min(old.left, frame.left), std::min(old.top, frame.top),
                       std::max(old.right, frame.right), std::max(old.bottom, frame.bottom));
            Invalidate(area, true);
        }
        else
        {
            const PRect frame = element->GetFrame();
            // A move adds the step since the last round to the present frame, which is why
            // previous is updated at the end of each round.
            MoveLayer(current, PPoint(frame.left + now.x - previous.x, frame.top + now.y - previous.y));
        }
        UnlockWindow();
        previous = now;
    }
    // A press that never moved anything ends here. One on the grip changed the cursor at once, so
    // it goes on even without movement.
    if (!cursorChanged) return;
    RunOnWindowThread([this] { UICursor::SetTo(CURSOR_ARROW, this); });
    if (!LockWindow()) return;
    layer_info* current = FindLayer(id);
    // Filled under the lock and used after it, so that the handler and the message go out with
    // this lock released. Both stay empty if the layer is gone, and then nobody is told.
    std::function<void(layer_id)> resized;
    Context* context = nullptr;
    PMessage moved(kLayerMovedMessage);
    if (current != nullptr)
    {
        moved.AddPointer("layer", current);
        context = current->element != nullptr ? current->element->GetContext() : nullptr;
        if (context == nullptr) context = fContext;
        if (resize) resized = current->resizeHandler;
    }
    UnlockWindow();
    if (context != nullptr) context->SendMessage(&moved, false, 0);
    if (resized) resized(id);
}

void UIWindowBase::SimulateClick(PPoint point)
{
    // Cuts toward zero, so 12.7 becomes 12 and -3.5 becomes -3.
    const PPoint at(std::trunc(point.x), std::trunc(point.y));
    DispatchMouseButton(at, 1, 1, 0);
    DispatchMouseButton(at, -1, 0, 0);
}

// A click count below 1 means a release, which is how SimulateClick passes its second call.
void UIWindowBase::DispatchMouseButton(PPoint point, int32_t clicks, uint32_t buttons, int32_t modifiers)
{
    // A menu or editor a widget opened has closed by the time the next button reaches the window.
    fPopUpOpen.store(false, std::memory_order_release);
    if (clicks < 1)
    {
        // Listeners hear of a release even if no element was pressed.
        for (int i = 0; i < fMouseUpListeners.CountItems(); ++i)
        {
            UIElement* listener = fMouseUpListeners.ItemAt(i);
            if (listener->IsEnabled())
                listener->GlobalMouseUp(point, static_cast<int>(buttons), clicks, modifiers);
        }
        if (fPressedElement.load(std::memory_order_acquire) == nullptr) return;
        if (!IsValid() || !LockWindow())
        {
            fPressedElement.store(nullptr, std::memory_order_release);
            return;
        }
        // Read under the lock, which forgets a pressed element the tree gives up; held before the lock is
        // let go, so that a looper rebuilding the panel the press changed cannot free it under the handler.
        UIElement* pressed = fPressedElement.exchange(nullptr, std::memory_order_acq_rel);
        const bool held = pressed != nullptr && HoldElement(pressed);
        UnlockWindow();
        if (!held) return;
        // The returned value can be ignored, as nothing of the window is touched afterwards.
        DeliverToHeld(pressed,
                      [pressed, point]
                      {
                          // A mouseUp hook replaces the element's own method; the two are not both
                          // called.
                          if (pressed->Hooks() != nullptr && pressed->Hooks()->mouseUp)
                              pressed->Hooks()->mouseUp(pressed, point);
                          else
                              pressed->MouseUp(point);
                      });
        return;
    }

    Platform* platform = GetPlatform();
    if (platform != nullptr && (platform->GetModifiers() & key_modifier::kAlt))
        modifiers |= static_cast<int32_t>(key_modifier::kAlt);
    // After a press at 100, 100, one at 105, 96 keeps its click count and one at 106, 100 starts
    // again at 1. The distance is taken from the previous press, not from the first of the series.
    if (std::fabs(point.x - fLastDownPosition.x) > kMultiClickDistance ||
        std::fabs(point.y - fLastDownPosition.y) > kMultiClickDistance)
        clicks = 1;
    fLastDownPosition = point;
    if (fHelpShown) HideHelpText();
    // The help stays away while the pointer rests after a press; the next move lets it come back after a
    // rest.
    fHelpHeldByPress.store(true, std::memory_order_release);
    fInLocalMouseLoop.store(false, std::memory_order_release);
    RestartHelpTimer();
    for (int i = 0; i < fMouseDownListeners.CountItems(); ++i)
    {
        UIElement* listener = fMouseDownListeners.ItemAt(i);
        if (listener->IsEnabled())
            listener->GlobalMouseDown(point, static_cast<int>(buttons), clicks, modifiers);
    }
    if (EditState() != 0) EndEditing(true);

    // Stays locked while the handler runs. If it cannot be had, the listeners have heard the press
    // but no element gets it.
    if (!fInputLock.Lock()) return;
    fDispatchingMouseDown.store(true, std::memory_order_release);
    UIElement* element = FindAndHoldElement(point, UISearchKind::MouseDown, 0);
    if (element != nullptr && element->IsEnabled())
    {
        // Set before the handler runs, so that a release dispatched from inside it already finds
        // the element.
        fPressedElement.store(element, std::memory_order_release);
        gMouseWindowBeingDestroyed.store(nullptr, std::memory_order_release);
        if (element->Hooks() != nullptr && element->Hooks()->mouseDown)
            element->Hooks()->mouseDown(element, point, static_cast<int>(buttons), clicks, modifiers);
        else if (element->Window() != nullptr)
            element->MouseDown(point, static_cast<int>(buttons), clicks, modifiers);
        // The handler destroyed this window: nothing of it, its input lock included, may be touched.
        if (gMouseWindowBeingDestroyed.load(std::memory_order_acquire) == this) return;
        // Asked while the element is still held, so that its address cannot be another element's yet.
        if (!ContainsElement(element)) fPressedElement.store(nullptr, std::memory_order_release);
        LetGoOfElement(element);
    }
    else if (element != nullptr)
    {
        // A disabled element uses up the press without a call, but its hold still has to be given
        // back.
        LetGoOfElement(element);
    }
    fDispatchingMouseDown.store(false, std::memory_order_release);
    fInputLock.Unlock();
}

void UIWindowBase::DispatchMouseMoved(int32_t x, int32_t y, PMessage* dragged)
{
    if (!IsValid() || !LockWindow()) return;
    // Releases the lock on each of the returns below.
    struct unlock_at_end
    {
        UIWindowBase* window;
        ~unlock_at_end() { window->UnlockWindow(); }
    } unlock{this};
    if (fLocalLoopDepth.load(std::memory_order_acquire) > 0) return;
    // The layers a drag gives up go before the drag reaches what they covered.
    if (dragged != nullptr)
    {
        // The ids are gathered first because cancelling a layer can change the list being walked.
        std::vector<layer_id> givenUp;
        for (int i = fLayers.CountItems() - 1; i >= 0; --i)
            if (fLayers.ItemAt(i)->givenUpByDrags) givenUp.push_back(fLayers.ItemAt(i)->id);
        for (const layer_id id : givenUp)
            CancelLayer(id);
    }
    // Comes after the layers are given up, so a drag that starts without moving the pointer still
    // clears them.
    if (x == fLastMoveX && y == fLastMoveY) return;
    fLastMoveX = x;
    fLastMoveY = y;
    fHelpHeldByPress.store(false, std::memory_order_release);
    const PPoint point(static_cast<float>(x), static_cast<float>(y));
    // An element no longer in the window is forgotten without an exit call.
    if (fHoverElement != nullptr && !InWindow(fHoverElement)) fHoverElement = nullptr;

    if (fHelpShown)
    {
        UIElement* under = FindElement(point, UISearchKind::Any, 0);
        if (under != fHelpElement)
        {
            HideHelpText();
        }
        else
        {
            // Being 20 across and 24 down gives 400 + 576 = 976 and keeps the text; 25 down gives
            // 1025 and hides it.
            const float dx = point.x - fHelpPoint.x;
            const float dy = point.y - fHelpPoint.y;
            if (dx * dx + dy * dy > kHelpHideDistanceSquared)
            {
                HideHelpText();
                fHelpCandidate = nullptr;
            }
        }
    }

    const PRect bounds = GetBounds();
    // Leaving the bounds ends a press early. The exchange empties fPressedElement, so the real
    // release later reaches the listeners but does not call mouseUp a second time.
    if (!bounds.Contains(point) && fPressedElement.load(std::memory_order_acquire) != nullptr)
    {
        UIElement* pressed = fPressedElement.exchange(nullptr, std::memory_order_acq_rel);
        if (pressed != nullptr && InWindow(pressed))
        {
            if (pressed->Hooks() != nullptr && pressed->Hooks()->mouseUp)
                pressed->Hooks()->mouseUp(pressed, point);
            else
                pressed->MouseUp(point);
        }
    }

    const PRect around(bounds.left - kMoveMargin, bounds.top - kMoveMargin, bounds.right + kMoveMargin,
                       bounds.bottom + kMoveMargin);
    // A hovered element lets even a far jump through, or it would not be told that the pointer
    // left.
    if (around.Contains(point) || fHoverElement != nullptr)
    {
        for (int i = 0; i < fMouseMovedListeners.CountItems(); ++i)
        {
            UIElement* listener = fMouseMovedListeners.ItemAt(i);
            if (listener->IsEnabled()) listener->GlobalMouseMoved(point, dragged);
        }
        UIElement* element = FindElement(point, UISearchKind::MouseMoved, 0);
        if (element != nullptr && element != fHoverElement)
        {
            // The old element hears the exit before the new one hears the entry, and hears it even
            // if it was disabled meanwhile.
            if (fHoverElement != nullptr) fHoverElement->MouseMoved(point, UI_TRANSIT_EXITED, dragged);
            if ((element->Flags() & UI_SHOW_HELP_TEXT) && fHelpShown) HideHelpText();
            if (element->IsEnabled()) element->MouseMoved(point, UI_TRANSIT_ENTERED, dragged);
            // Stored even for a disabled element, so that it is not treated as newly entered on
            // each move.
            fHoverElement = element;
        }
        else if (element != nullptr)
        {
            if (element->IsEnabled()) element->MouseMoved(point, UI_TRANSIT_INSIDE, dragged);
        }
        else
        {
            if (fHoverElement != nullptr) fHoverElement->MouseMoved(point, UI_TRANSIT_EXITED, dragged);
            if (fHelpShown) HideHelpText();
            fHoverElement = nullptr;
        }
    }
    // Each move puts the help off again, so it takes a rest of the pointer to bring it up. In a
    // local mouse loop or with a pop-up open, the timer is left alone.
    if (!fInLocalMouseLoop.load(std::memory_order_acquire) && !fPopUpOpen.load(std::memory_order_acquire))
        RestartHelpTimer();
}

void UIWindowBase::RestartHelpTimer()
{
    // A window without timers is left as it is; none are created just to restart this one.
    if (PTimer* timers = ExistingTimers()) timers->RestartTimers(static_cast<int32_t>(kHelpTimerId));
}
