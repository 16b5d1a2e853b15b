#include "editor/browsers/BrowserRecordPicture.h"

#include "ui/toolkit/UIElementFlags.h"

BrowserRecordPicture::BrowserRecordPicture(std::unique_ptr<PDrawSurface> picture, const char* name)
    : UIElement(UI_WILL_DRAW, 0), fPicture(std::move(picture))
{
    SetName(name);
    const float width = fPicture != nullptr ? static_cast<float>(fPicture->Width()) : 0;
    const float height = fPicture != nullptr ? static_cast<float>(fPicture->Height()) : 0;
    SetSizeLimits(width, width, height, height, 0, 0);
}

void BrowserRecordPicture::Draw(PDrawSurface* surface)
{
    if (surface == nullptr || fPicture == nullptr) return;
    const PRect frame = GetFrame();
    surface->DrawBitmap(fPicture.get(),
                        PRect(frame.left, frame.top, frame.left + static_cast<float>(fPicture->Width()),
                              frame.top + static_cast<float>(fPicture->Height())),
                        pixel_mode::Blend);
}
