#include "ui/window/HelpToolTip.h"

#include "ui/toolkit/UIColorManager.h"

namespace
{
constexpr uint32_t kHelpBackgroundToken = 0xFD0000;
constexpr uint32_t kHelpTextToken = 0xFE0000;
constexpr float kToolTipMargin = 6;
// Long help texts wrap rather than run across the window.
constexpr int16_t kToolTipWrapWidth = 360;
} // namespace

HelpToolTip::HelpToolTip(const char* text)
    : UIRoundedBackground(kHelpBackgroundToken),
      fText(std::make_unique<PFormattedText>(text != nullptr ? text : "", nullptr,
                                             ResolveColorToken(kHelpTextToken)))
{
    fText->SetWrapWidth(kToolTipWrapWidth);
    SetMargins(kToolTipMargin, kToolTipMargin, kToolTipMargin, kToolTipMargin);
}

void HelpToolTip::CalculateLimits()
{
    int32_t width = 0;
    int32_t height = 0;
    fText->GetSize(&width, &height);
    const float w = static_cast<float>(width) + 2 * kToolTipMargin;
    const float h = static_cast<float>(height) + 2 * kToolTipMargin;
    SetLimits(w, w, h, h);
    SetPreferredSize(w, h);
}

void HelpToolTip::Draw(PDrawSurface* renderer)
{
    UIRoundedBackground::Draw(renderer);
    const PRect frame = GetFrame();
    const PPoint at(frame.left + kToolTipMargin, frame.top + kToolTipMargin);
    fText->Draw(renderer, &at);
}
