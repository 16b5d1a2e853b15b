#include "ui/toolkit/UIProgressBar.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIStyledRect.h"

#include <cmath>

namespace
{
constexpr uint32_t kTroughColor = 0xB00000;
} // namespace

UIProgressBar::UIProgressBar()
    : UIElement(PRect(0, 0, 16, 8), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0)
{
}

void UIProgressBar::SetProgress(float value)
{
    progress = value;
    if (fWindow != nullptr) Invalidate(false);
}

void UIProgressBar::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    PRect trough = fFrame;
    DrawStyledRect(renderer, &trough, 1, 0xFF000000, cornerRadius, ResolveColorToken(kTroughColor), 3, false,
                   false, styled_corners::kAll);
    const PRect clip = renderer->Clip();
    PRect filled = clip;
    const float right = fFrame.left + std::floor(fFrame.Width() * progress + 0.5f);
    if (right < filled.right) filled.right = right;
    if (filled.right <= filled.left) return;
    renderer->SetClip(filled);
    PRect bar = fFrame;
    DrawStyledRect(renderer, &bar, 1, 0xFF000000, cornerRadius, ResolveColorToken(barColor), 3, false, false,
                   styled_corners::kAll);
    renderer->SetClip(clip);
}

void UIProgressBar::CalculateLimits()
{
    const float h = PFontManager::ScaleSize(0.7f);
    cornerRadius = static_cast<int32_t>(std::floor(h / 2));
    fMinWidth = 16;
    fMaxWidth = 64000;
    fMinHeight = fMaxHeight = fPreferredHeight = h;
    fPreferredWidth = PFontManager::ScaleSize(10);
    ApplyLimitsAndRules();
}
