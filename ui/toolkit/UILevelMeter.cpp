#include "ui/toolkit/UILevelMeter.h"

#include "framework/PDrawSurface.h"
#include "framework/PRect.h"

#include <cmath>
#include <cstdint>

namespace
{

constexpr double kFloorDb = -60.0;
constexpr double kCeilingDb = 12.0;
constexpr double kScaleDb = kCeilingDb - kFloorDb;

int BarLength(float level, double width)
{
    double db = level > 0.0f ? 20.0 * std::log10(double(level)) : kFloorDb;
    if (!(db >= kFloorDb)) db = kFloorDb; // NaN included
    if (db > kCeilingDb) db = kCeilingDb;
    return int(std::floor((db - kFloorDb) * width * (1.0 / kScaleDb) + 0.5));
}

} // namespace

void DrawLevelMeter(PDrawSurface* surface, const PRect& rect, float level1, float level2)
{
    if (surface == nullptr) return;
    const double width = double(rect.right) - rect.left;
    const double height = double(rect.bottom) - rect.top;
    surface->FillRect(rect, pixel_mode::Copy, 0xFF000000);
    if (!(width > 0) || !(height > 0)) return;

    const double toScale = kScaleDb / width;
    const double ramp = 3052.8 / width;
    const float bar = float(std::floor((height - 1) * 0.5));
    const float tops[2] = {rect.top, rect.top + bar + 1};
    const int lengths[2] = {BarLength(level1, width), BarLength(level2, width)};
    for (int channel = 0; channel < 2; ++channel)
        for (int p = 0; p < lengths[channel]; ++p)
        {
            const double s = p * toScale;
            uint32_t colour;
            if (s < 48)
                colour = 0xFF00FF00;
            else if (s < 54)
            {
                const uint32_t v = uint32_t(int64_t(p * ramp - 2035.2)) & 0xFF;
                colour = 0xFF00FF00 | (255 * v / 256) << 16;
            }
            else if (s < 60)
            {
                const uint32_t v = uint32_t(int64_t(p * ramp - 2289.6)) & 0xFF;
                colour = 0xFFFF0000 | (255 * (256 - v) / 256) << 8;
            }
            else
                colour = 0xFFFF0000;
            const float x = rect.left + float(p);
            surface->FillRect({x, tops[channel], x + 1, tops[channel] + bar}, pixel_mode::Copy, colour);
        }
}
