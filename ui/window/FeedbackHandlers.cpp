#include "ui/window/FeedbackHandlers.h"

#include "framework/PFontManager.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
constexpr LayerFlag kFeedbackFlags = layer_flag::kTransparent | layer_flag::kClickThrough;

// Shows the bubble (or closes the layer without one) under the window lock; `place` gives the new layer's
// top-left.
void ShowFeedbackLayer(UIWindowBase* window, UIBubbleLayer* bubble,
                       const std::function<PPoint(UIElement*)>& place)
{
    const layer_id current = window->FeedbackLayer();
    if (bubble == nullptr)
    {
        if (current != 0) window->CloseLayer(current, true, true);
        window->SetFeedbackLayer(0);
        return;
    }
    if (current != 0 && window->HasLayer(current))
    {
        window->ReplaceLayerElement(current, bubble);
        return;
    }
    bubble->CalculateGroupLimits();
    bubble->ResizeTo(bubble->PreferredWidth(), bubble->PreferredHeight(), false);
    PPoint where = place(bubble);
    const layer_id id = window->AddLayer(bubble, where, 1, kFeedbackFlags, 0, true);
    if (id == 0) delete bubble;
    window->SetFeedbackLayer(id);
}
} // namespace

std::function<void(UIWindowBase*)> GetDefaultFeedbackHandler(std::function<UIElement*(UIWindowBase*)> anchor)
{
    return [anchor = std::move(anchor)](UIWindowBase* window)
    {
        if (window == nullptr || !window->LockWindow()) return;
        UIBubbleLayer* bubble = window->BuildFeedbackBubble();
        ShowFeedbackLayer(window, bubble,
                          [&](UIElement* element)
                          {
                              const float gap = PFontManager::ScaleSize(1);
                              const float width = element->GetFrame().Width();
                              UIElement* target = anchor ? anchor(window) : nullptr;
                              if (target == nullptr)
                                  return PPoint(window->GetBounds().right - gap - width, gap);
                              const PRect frame = target->GetFrame();
                              return PPoint(frame.left - gap - width, frame.top);
                          });
        window->RedrawAll();
        window->UnlockWindow();
    };
}

std::function<void(UIWindowBase*)> GetBigInfoFeedbackHandler()
{
    return [](UIWindowBase* window)
    {
        if (window == nullptr || !window->LockWindow()) return;
        UIBubbleLayer* bubble = window->BuildBigFeedbackBubble();
        ShowFeedbackLayer(window, bubble,
                          [&](UIElement* element)
                          {
                              const PRect bounds = window->GetBounds();
                              const PRect frame = element->GetFrame();
                              return PPoint(std::floor((bounds.Width() - frame.Width()) / 2),
                                            std::floor((bounds.Height() - frame.Height()) / 2));
                          });
        window->UnlockWindow();
    };
}
