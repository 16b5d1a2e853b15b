#include "editor/timeline/ControllerLabel.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"

namespace
{
constexpr uint32_t kHoveredToken = 0xF10000; // "Global selection active"
constexpr uint32_t kTextToken = 0xB20000;    // "Button text"
constexpr uint32_t kHalfAlpha = 0x80000000u;
} // namespace

ControllerLabel::ControllerLabel()
{
    PFont* font = PFontManager::Get()->GetChordFont();
    fBlock = std::make_unique<PFormattedText>("", font, ResolveColorToken(kTextToken));
    if (font != nullptr) font->Release();
}

void ControllerLabel::SetText(const char* text)
{
    fText.SetTo(text != nullptr ? text : "");
    fBlock->SetText(fText);
}

float ControllerLabel::Width()
{
    return static_cast<float>(fBlock->GetWidth());
}

void ControllerLabel::Draw(PDrawSurface* surface, PPoint at, bool enabled)
{
    uint32_t colour = ResolveColorToken(hovered ? kHoveredToken : kTextToken);
    if (!enabled) colour = (colour & 0x00FFFFFFu) | kHalfAlpha;
    fBlock->SetColour(colour);
    fBlock->Draw(surface, &at);
}
