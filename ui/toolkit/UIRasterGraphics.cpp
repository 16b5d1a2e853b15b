#include "ui/toolkit/UIRasterGraphics.h"

#include "framework/PDrawSurface.h"

#include <cmath>

UIRasterGraphics::UIRasterGraphics(const PRect& frame, PDrawSurface* bitmap, int32_t, PPoint offset)
    : UIElement(frame, nullptr, kDefaultFlags, 1, 64000, 1, 64000, 0, 0)
{
    width = frame.Width();
    height = frame.Height();
    SetBitmap(bitmap, offset);
}

UIRasterGraphics::UIRasterGraphics(PDrawSurface* bitmap)
    : UIRasterGraphics(PRect(0, 0, 16, 16), bitmap, 0, PPoint(0, 0))
{
    width = bitmap != nullptr ? static_cast<float>(bitmap->Width()) : 0;
    height = bitmap != nullptr ? static_cast<float>(bitmap->Height()) : 0;
}

UIRasterGraphics::~UIRasterGraphics() = default;

bool UIRasterGraphics::SetBitmap(PDrawSurface* bitmap, PPoint offset)
{
    // Drawing on the window's thread may be reading the pixels; a refused lock keeps what it reads alive.
    bool taken = false;
    if (!TakeWindowLock(&taken)) return false;
    fView.reset();
    fSource.reset(bitmap);
    if (bitmap != nullptr && bitmap->Pixels() != nullptr)
    {
        fView = std::make_unique<PDrawSurface>();
        fView->InitWithPixels(
            PRect(0, 0, static_cast<float>(bitmap->Width()), static_cast<float>(bitmap->Height())),
            bitmap->Pixels());
    }
    fOffset = offset;
    ReleaseWindowLock(taken);
    if (fWindow != nullptr) Invalidate(false);
    return true;
}

void UIRasterGraphics::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr || !fView) return;
    const PPoint scroll = GetDataPosition();
    const float sx = std::floor(scroll.x + 0.499f);
    const float sy = std::floor(scroll.y + 0.499f);
    const float x = fFrame.left + fOffset.x - sx;
    const float y = fFrame.top + fOffset.y - sy;
    const PRect destination(x, y, x + static_cast<float>(fView->Width()),
                            y + static_cast<float>(fView->Height()));
    renderer->DrawBitmap(fView.get(), destination, pixel_mode::Blend);
    // The window's buffer is shown as it is, so what the image leaves see-through must not stay so.
    renderer->FillRect(destination, pixel_mode::SetAlpha, 0xFF000000);
}

void UIRasterGraphics::CalculateLimits()
{
    fPreferredWidth = width;
    fPreferredHeight = height;
    if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = width;
    if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = height;
    if (fFlags & UI_ADJUST_MAXIMUM_WIDTH) fMaxWidth = width;
    if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT) fMaxHeight = height;
    SetDataRect(PRect(0, 0, width, height), false);
    ApplyLimitsAndRules();
}
