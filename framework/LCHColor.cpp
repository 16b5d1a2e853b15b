#include "framework/LCHColor.h"

#include <cmath>

float LinearToSRGB(float x)
{
    if (!(x > 0.0f)) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    if (x < 0.0031308f) return 12.92f * x;
    return 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

void ColorToHCL(const uint32_t* colour, float* hue, float* chroma, float* lightness, float* alpha)
{
    const uint32_t c = colour != nullptr ? *colour : 0;
    auto decode = [](uint32_t byte)
    {
        const float x = float(byte) / 255.0f;
        if (!(x > 0.0f)) return 0.0f;
        if (x >= 1.0f) return 1.0f;
        if (x < 0.04045f) return float(byte) / (255.0f * 12.92f);
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    };
    const float r = decode((c >> 16) & 0xFF);
    const float g = decode((c >> 8) & 0xFF);
    const float b = decode(c & 0xFF);

    // Linear sRGB to LMS, cube roots, then to OKLab.
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    const float L = 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
    const float a = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
    const float bb = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;

    float h = std::atan2(bb, a) * 57.295776f;
    if (h < 0.0f) h += 360.0f;
    if (hue != nullptr) *hue = h;
    if (chroma != nullptr) *chroma = std::sqrt(a * a + bb * bb);
    if (lightness != nullptr) *lightness = L;
    if (alpha != nullptr) *alpha = float(c >> 24) / 255.0f;
}

namespace
{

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
    return ToByte(clampedAlpha) << 24 | ToByte(LinearToSRGB(red)) << 16 | ToByte(LinearToSRGB(green)) << 8 |
           ToByte(LinearToSRGB(blue));
}
