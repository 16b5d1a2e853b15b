#include "framework/LCHColor.h"

#include <cmath>

namespace
{

// Linear light to the sRGB curve, clamped to 0...1; NaN gives 0.
float Encode(float x)
{
    const float v = x < 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

uint32_t ToByte(float v)
{
    return static_cast<uint32_t>(v * 255.0f);
}

} // namespace

uint32_t LCHColor::ToARGB() const
{
    constexpr float kDegrees = 3.14159265358979f / 180.0f;
    const float a = chroma * std::cos(hue * kDegrees);
    const float b = chroma * std::sin(hue * kDegrees);

    // OKLab to LMS (cube roots), then to linear sRGB.
    const float l_ = lightness + 0.3963377774f * a + 0.2158037573f * b;
    const float m_ = lightness - 0.1055613458f * a - 0.0638541728f * b;
    const float s_ = lightness - 0.0894841775f * a - 1.2914855480f * b;
    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;
    const float red = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
    const float green = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
    const float blue = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;

    const float clampedAlpha = alpha > 0.0f ? (alpha < 1.0f ? alpha : 1.0f) : 0.0f;
    return ToByte(clampedAlpha) << 24 | ToByte(Encode(red)) << 16 | ToByte(Encode(green)) << 8 |
           ToByte(Encode(blue));
}
