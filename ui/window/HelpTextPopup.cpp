#include "ui/window/HelpTextPopup.h"

#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>

namespace
{
constexpr uint32_t kHelpBackgroundToken = 0xFD0000;
constexpr uint32_t kHelpTextToken = 0xFE0000;
constexpr uint32_t kFallbackBackground = 0xFF91CCEA;
constexpr uint32_t kFallbackText = 0xFF000000;
// Children stacked top to bottom.
constexpr int32_t kVerticalGroup = 2;
constexpr int64_t kFadeInMicros = 300000;
constexpr uint32_t kHelpLayerFlags =
    layer_flag::kTransparent | layer_flag::kClickThrough | layer_flag::kUpperClass;

// The base colour mixed with an eighth of white, opaque.
uint32_t Lightened(uint32_t colour)
{
    uint32_t result = 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t c = (colour >> shift) & 0xFF;
        result |= ((c * 224 + 8160) / 256) << shift;
    }
    return result;
}
} // namespace

HelpTextPopup::HelpTextPopup(UIWindowBase* window_, PPoint point, const char* text, UIElement* element)
    : window(window_)
{
    const UIColorManager* colors = UIColorManager::Current();
    const uint32_t base = colors != nullptr ? colors->GetColor(kHelpBackgroundToken) : kFallbackBackground;
    const uint32_t textColour = colors != nullptr ? colors->GetColor(kHelpTextToken) : kFallbackText;

    auto* bubble = new UIRoundedBackground(Lightened(base), base | 0xFF000000);
    bubble->gradientKind = 1;
    bubble->SetScaledSize(6);
    bubble->edgeColor = 0x80FFFFFF;
    bubble->edgeStyle = UIRoundedBackground::kBevelledEdge;
    bubble->SetGroupKind(kVerticalGroup);
    if (text != nullptr && *text != '\0')
    {
        // The margins keep the text clear of the rounded edge; the group places its child inside them.
        const float margin = PFontManager::ScaleSize(0.8f);
        bubble->SetMargins(margin, margin, margin, margin);
        bubble->AddChild(new UIString(text, nullptr, textColour, true));
    }
    else if (element != nullptr)
        bubble->AddChild(element);
    bubble->CalculateGroupLimits();
    bubble->ResizeTo(bubble->PreferredWidth(), bubble->PreferredHeight(), false);
    bubble->LayoutChildren(bubble->GetFrame().Width(), bubble->GetFrame().Height());
    background = bubble;

    const PRect bounds = window->GetBounds();
    const PRect frame = bubble->GetFrame();
    x = std::max(point.x, 0.0f);
    if (x + frame.Width() > bounds.Width()) x = bounds.Width() - frame.Width();
    y = std::max(point.y, 0.0f);
    if (y + frame.Height() > bounds.Height()) y = bounds.Height() - frame.Height();

    // The layer may pass the window's edges only where the bubble is larger than the window.
    PPoint at(x, y);
    layerId = window->AddLayer(bubble, at, 0, kHelpLayerFlags,
                               position_hint::kMayPassRight | position_hint::kMayPassBottom |
                                   position_hint::kNegativeX | position_hint::kNegativeY,
                               false, window->LayerGroupMask());
    if (layerId == 0)
    {
        delete bubble;
        background = nullptr;
        return;
    }
    // It fades in where it stands: its own rectangle is where the animation starts and ends.
    const PRect shown = bubble->GetFrame();
    window->AnimateLayer(layerId, window->TickNow(), kFadeInMicros, 0,
                         static_cast<float>(base >> 24) / 255.0f, shown, shown, false, false);
}
