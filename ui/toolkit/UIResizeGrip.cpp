#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIElement.h"

#include <algorithm>
#include <cmath>

void DrawResizeGrip(PDrawSurface* renderer, PPoint corner)
{
    if (renderer == nullptr) return;
    const float s = std::max(1.0f, std::floor(UIScale(1) / 12.0f));
    const float d = 2 * s;
    for (int i = 0; i <= 6; ++i)
    {
        for (int j = 0; j <= 6 - i; ++j)
        {
            const uint32_t colour = ((i + j) & 1) ? 0xA0000000 : 0xA0FFFFFF;
            const float left = corner.x - 3 - d * static_cast<float>(j);
            const float top = corner.y - 3 - d * static_cast<float>(i);
            renderer->FillRect(PRect(left, top, left + s, top + s), pixel_mode::Blend, colour);
        }
    }
}
