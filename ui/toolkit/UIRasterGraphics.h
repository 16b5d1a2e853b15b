#pragma once

#include "ui/toolkit/UIElement.h"

#include <memory>

class PDrawSurface;

// Shows a 32-bit bitmap at an offset in its content and scrolls it with its data position (or its
// parent's). It owns the last bitmap it was given.
class UIRasterGraphics : public UIElement
{
public:
    static constexpr uint32_t kDefaultFlags = UI_WILL_DRAW | UI_ADJUST_MINIMUM_WIDTH |
                                              UI_ADJUST_MINIMUM_HEIGHT | UI_ADJUST_MAXIMUM_WIDTH |
                                              UI_ADJUST_MAXIMUM_HEIGHT;

    // The content is the frame's size; the bitmap lies at the offset and is blended.
    UIRasterGraphics(const PRect& frame, PDrawSurface* bitmap, int32_t unused, PPoint offset);
    // The content is the bitmap's size, blended.
    explicit UIRasterGraphics(PDrawSurface* bitmap);
    ~UIRasterGraphics() override;

    // Takes the bitmap (null shows nothing) and frees the old one. In a window whose lock another thread
    // holds nothing changes and false comes back: the old bitmap stays and the new one is still the
    // caller's.
    bool SetBitmap(PDrawSurface* bitmap, PPoint offset);
    const PDrawSurface* Bitmap() const { return fSource.get(); }
    PPoint Offset() const { return fOffset; }

    void Draw(PDrawSurface* renderer) override;
    void CalculateLimits() override;

    // Copy instead of blending.
    // The content size.
    float width = 0;
    float height = 0;

private:
    std::unique_ptr<PDrawSurface> fSource;
    // The source's pixels placed at (0, 0).
    std::unique_ptr<PDrawSurface> fView;
    PPoint fOffset;
};
