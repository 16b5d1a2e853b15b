#include "ui/toolkit/UIElement.h"
#include "ui/window/HelpTextPopup.h"
#include "ui/window/UIWindowBase.h"

#include <atomic>
#include <memory>

namespace
{
// The help delay in ms, for every window.
std::atomic<int32_t> gHelpDelayMilliseconds{1024};

// Where the tool tip opens relative to the pointer: below and to the right, clear of the cursor.
constexpr float kToolTipOffset = 16;
constexpr int64_t kToolTipFadeOut = 300000;

// The deepest element with a help text under the point; on equal depth the first found.
void FindHelpBelow(UIElement* element, PPoint point, int depth, UIElement** best, int* bestDepth)
{
    if (!element->GetFrame().Contains(point) || element->IsHidden()) return;
    if ((element->Flags() & UI_SHOW_HELP_TEXT) && depth > *bestDepth)
    {
        *best = element;
        *bestDepth = depth;
    }
    for (int i = 0; i < element->CountChildren(); ++i)
    {
        UIElement* child = element->ChildAt(i);
        if (!child->GetFrame().Contains(point) || child->IsHidden() || !child->IsAttached() ||
            child->Window() == nullptr)
            continue;
        FindHelpBelow(child, point, depth + 1, best, bestDepth);
    }
}

UIElement* HelpElementIn(UIElement* root, PPoint point)
{
    UIElement* best = nullptr;
    int bestDepth = -1;
    if (root != nullptr) FindHelpBelow(root, point, 0, &best, &bestDepth);
    return best;
}
} // namespace

UIElement* UIWindowBase::FindHelpElement(PPoint point)
{
    if (!IsValid() || !LockWindow()) return nullptr;
    UIElement* found = nullptr;
    bool ended = false;
    bool onlyChained = false;
    for (int i = fLayers.CountItems() - 1; i >= 0 && !ended; --i)
    {
        layer_info* layer = fLayers.ItemAt(i);
        if (IsLayerPassedOver(layer)) continue;
        const LayerFlag flags = layer->flags;
        const bool chained = (flags & (layer_flag::kModal | layer_flag::kChainedPopUp)) ==
                             (layer_flag::kModal | layer_flag::kChainedPopUp);
        if (onlyChained && !chained)
        {
            if ((flags & layer_flag::kModal) && !(flags & layer_flag::kChainedPopUp)) ended = true;
            continue;
        }
        if (layer->element->GetFrame().Contains(point))
        {
            found = HelpElementIn(layer->element, point);
            ended = true;
        }
        else if (flags & layer_flag::kModal)
        {
            // A modal layer keeps the help of everything below it out of sight.
            if (flags & layer_flag::kChainedPopUp)
                onlyChained = true;
            else
                ended = true;
        }
    }
    if (!ended && !onlyChained) found = HelpElementIn(fRoot, point);
    UnlockWindow();
    return found;
}

void UIWindowBase::ShowHelpText(const char* text, PPoint point, UIElement* element)
{
    // Without a text the element is the help's content, made for this showing: what is not shown is freed.
    std::unique_ptr<UIElement> unshown(
        text == nullptr && element != nullptr && element->Parent() == nullptr ? element : nullptr);
    // Help texts stay off while a widget has them switched off (an open in-place editor does).
    if (fHelpSwitch < 0 || fHelpTextCounter.load(std::memory_order_acquire) < 0) return;
    if (fHelpMode == 1)
    {
        if (fHelpTarget) fHelpTarget(PString(text != nullptr ? text : ""));
    }
    else if (fHelpMode == 2 && fToolTipLayer == 0)
    {
        fHelpPoint = point;
        const HelpTextPopup popup(this, PPoint(point.x + kToolTipOffset, point.y + kToolTipOffset), text,
                                  element);
        fToolTipLayer = popup.layerId;
        if (unshown != nullptr && unshown->Parent() != nullptr) static_cast<void>(unshown.release());
    }
    fHelpShown = true;
}

void UIWindowBase::HideHelpText()
{
    if (fHelpShown && fHelpMode == 2 && fToolTipLayer != 0)
    {
        const layer_id tip = fToolTipLayer;
        fToolTipLayer = 0;
        float opacity = 1;
        if (GetLayerElement(tip, nullptr, &opacity) != nullptr) FadeOutLayer(tip, kToolTipFadeOut, opacity);
    }
    fHelpShown = false;
    fHelpOfPointedElement = false;
}

void UIWindowBase::SetHelpTextMode(int32_t mode)
{
    fHelpMode = mode;
    fHelpTarget = nullptr;
}

void UIWindowBase::SetHelpDelay(int32_t setting)
{
    static constexpr int32_t kDelays[] = {128, 512, 1024};
    if (setting >= 0 && setting <= 2)
        gHelpDelayMilliseconds.store(kDelays[setting], std::memory_order_release);
}

int32_t UIWindowBase::HelpDelayMilliseconds()
{
    return gHelpDelayMilliseconds.load(std::memory_order_acquire);
}

int64_t UIWindowBase::HelpTimerPeriod(int32_t delayMilliseconds)
{
    if (delayMilliseconds < 2) return 1000;
    int64_t lower = 1;
    while (lower * 2 <= delayMilliseconds)
        lower *= 2;
    const int64_t upper = lower * 2;
    const int64_t nearest = (delayMilliseconds - lower < upper - delayMilliseconds) ? lower : upper;
    return nearest * 1000;
}
