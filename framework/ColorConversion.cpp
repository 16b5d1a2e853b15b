#include "framework/ColorConversion.h"

#include <algorithm>

void RGBToHSV(uint8_t r, uint8_t g, uint8_t b, uint8_t* h, uint8_t* s, uint8_t* v)
{
    const int maxc = std::max({r, g, b});
    const int minc = std::min({r, g, b});
    float hue = 0.0f;
    float sat = 0.0f;
    if (maxc > 0)
    {
        sat = float(maxc - minc) * 255.0f / float(maxc);
        if (sat != 0.0f)
        {
            const float d = float(maxc - minc);
            // Ties go to the first of r, g, b.
            if (r == maxc)
                hue = float(g - b) / d;
            else if (g == maxc)
                hue = float(b - r) / d + 2.0f;
            else
                hue = float(r - g) / d + 4.0f;
            hue *= 42.5f;
            if (hue < 0.0f)
                hue += 255.0f;
            else if (hue > 255.0f)
                hue -= 255.0f;
        }
    }
    *h = uint8_t(int(hue));
    *s = uint8_t(int(sat));
    *v = uint8_t(maxc);
}

namespace
{
enum Term : uint8_t
{
    V,
    P,
    Q,
    T
};
// Which of v, p, q, t each of r, g, b takes, by sector; hue 255 lands in sector 6, which is sector 0 again.
constexpr Term kSectorTerms[7][3] = {{V, T, P}, {Q, V, P}, {P, V, T}, {P, Q, V},
                                     {T, P, V}, {V, P, Q}, {V, T, P}};
} // namespace

void HSVToRGB(uint8_t h, uint8_t s, uint8_t v, uint8_t* r, uint8_t* g, uint8_t* b)
{
    if (s == 0)
    {
        *r = *g = *b = v;
        return;
    }
    // The constants are slightly above 6/255 and 1/255; stored colours were made with them.
    const float e = float(h) * 0.023529414f;
    const int sector = int(e);
    const float f = e - float(sector);
    const float sf = float(s) * 0.003921569f;
    const float vf = float(v);
    const float values[4] = {vf, (1.0f - sf) * vf, (1.0f - f * sf) * vf, (1.0f - (1.0f - f) * sf) * vf};

    // sf may come out a hair above 1: the tiny negative products truncate to 0.
    auto out = [&](Term term) { return uint8_t(std::clamp(int(values[term]), 0, 255)); };
    const Term* terms = kSectorTerms[sector];
    *r = out(terms[0]);
    *g = out(terms[1]);
    *b = out(terms[2]);
}
