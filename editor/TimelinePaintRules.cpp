/*
 * Turns a time signature and a zoom into the width of a beat, and that width into decisions about
 * labels. PixelsPerBeat builds on TicksPerBeat, and the label functions take its result. Their
 * thresholds run from wide to narrow, so the first match decides.
 */
#include "editor/TimelinePaintRules.h"

namespace timeline_paint
{
int32_t TicksPerBeat(int numerator, int denominator)
{
    if (numerator < 1 || numerator > 16) return 256;
    switch (denominator)
    {
    case 1:
        return 1024;
    case 2:
        return 512;
    case 4:
        return 256;
    case 8:
        return 128;
    case 16:
        return 64;
    default:
        return 256;
    }
}

float PixelsPerBeat(float scale, int numerator, int denominator)
{
    return scale * static_cast<float>(TicksPerBeat(numerator, denominator)) / 256.0f;
}

bool IsBarsFormat(int format)
{
    return format == 2 || format == 3 || format == 4 || format == 21;
}

uint32_t Lighten(uint32_t colour, uint32_t a, uint32_t b)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        // With a = 189 and b = 17085 a channel of 0 becomes 66 and 255 stays 255; a sum of 65536
        // or more would wrap in the mask, not saturate.
        const uint32_t c = (colour >> shift) & 0xFF;
        out |= (((c * a + b) >> 8) & 0xFF) << shift;
    }
    return out;
}

bool ShowsBarAndBeat(int format, int barsOnly, float pixelsPerBeat)
{
    return IsBarsFormat(format) && barsOnly == 0 && pixelsPerBeat > 24;
}

int BarLabelStride(float pixelsPerBeat)
{
    if (pixelsPerBeat > 5) return 1;
    if (pixelsPerBeat > 2) return 2;
    if (pixelsPerBeat >= 1) return 16;
    return 0;
}

bool ShowsBeatLabel(float pixelsPerBeat, int beat)
{
    const float b = pixelsPerBeat;
    const bool even = beat % 2 == 0;
    if (b > 22) return true;
    // Labels show beat + 1, so from beat 99 on they need room for three digits.
    if (b > 16) return beat < 99 || !even;
    if (b > 10) return even;
    if (b > 8) return even && (beat < 99 || beat % 4 == 0);
    if (b > 4) return beat % 4 == 0;
    if (b > 2) return beat % 8 == 0;
    if (b >= 1) return beat % 20 == 0;
    return false;
}

int FloorDiv(int a, int b)
{
    const int q = a / b;
    // Division cuts towards zero, so -1 / 4 gives 0 and has to step down to -1; FloorMod(-1, 4) is
    // then 3.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int FloorMod(int a, int b)
{
    return a - FloorDiv(a, b) * b;
}
} // namespace timeline_paint
