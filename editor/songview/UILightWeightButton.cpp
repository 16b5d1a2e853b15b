/*
 * Paints a small captioned box whose fill follows a state byte, either its own or one owned
 * elsewhere. The state is read afresh at each draw, so a change to the bound byte shows at the
 * next draw without a call here. That byte must stay alive while it is bound.
 */
#include "editor/songview/UILightWeightButton.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIStyledRect.h"

#include <algorithm>

namespace
{
constexpr uint32_t kSliderEdge = 0x880000; // "Slider edge color"

// Tokens resolve through the theme; ARGB values pass unchanged.
uint32_t Resolve(uint32_t colour)
{
    return UIColorManager::Get()->GetColor(colour);
}
} // namespace

UILightWeightButton::UILightWeightButton(const char* caption, uint32_t labelColour, uint32_t normal,
                                         uint32_t some, uint32_t all)
    : label_color(labelColour), label(caption != nullptr ? caption : "")
{
    colors[0] = normal;
    colors[1] = some;
    colors[2] = all;
}

UILightWeightButton::~UILightWeightButton() = default;

uint8_t UILightWeightButton::CurrentState() const
{
    const uint8_t value = bound_state != nullptr ? *bound_state : state;
    // Keeps the index within the three colours the constructor fills: a byte of 5 reads as 2.
    return std::min<uint8_t>(value, 2);
}

void UILightWeightButton::Draw(PDrawSurface* surface, PRect r)
{
    rect = r;
    PRect box = r;
    DrawStyledRect(surface, &box, 1, Resolve(kSliderEdge), 1, Resolve(colors[CurrentState()]), 3, false,
                   false, styled_corners::kAll);
    // Made at the first draw, since the font size comes from the height: 20 gives 18, and never
    // less than 1. Later draws reuse the block and renew only its caption and colour.
    if (!text)
    {
        PFontManager* fonts = PFontManager::Get();
        PFont* font = fonts->GetFont("system", 0, std::max(1.0f, r.Height() - 2), 0);
        text = std::make_unique<PFormattedText>("", font, 0xFFFFFFFF);
        if (font != nullptr) font->Release();
    }
    text->SetText(label);
    text->SetColour(Resolve(label_color));
    const PPoint at{r.left + 3, r.top};
    text->Draw(surface, &at);
}
