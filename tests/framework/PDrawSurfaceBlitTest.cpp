/*
 * Checks how bitmaps, alpha masks and TGA images reach a PDrawSurface, down to exact pixel values.
 * The first tests cover placement: the source's clip chooses the pixels, the destination rectangle
 * places them, and the target's clip and origin limit them. The blend tests use small tables
 * first, and later compare random pixels with reference functions that spell out the same
 * formulas. BlitPixels, which works on raw pixel memory, and GetImageSurface, which turns TGA data
 * into a surface, are tested on their own.
 */
#include "framework/BuiltInImage.h"
#include "framework/PDrawSurface.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace p_draw_surface_blit_test
{

namespace
{

// A pixel the blit must leave alone; surfaces made without a fill value start at zero.
constexpr uint32_t _ = 0;

// A 3 x 2 bitmap with pixels 0xFF000001 ... 0xFF000006, row by row.
PDrawSurface Numbered()
{
    PDrawSurface b = MakeSurface(3, 2);
    for (uint32_t i = 0; i < 6; ++i)
        b.Pixels()[i] = 0xFF000001 + i;
    return b;
}

// The pixel that Numbered puts at position n, counting from 1 along the rows: P(5) is the middle
// pixel of the second row.
constexpr uint32_t P(uint32_t n)
{
    return 0xFF000000 + n;
}

} // namespace

// Nothing is scaled. The top-left corner of the bitmap's clip lands on the top-left corner of the
// destination, and the smaller of the two sizes is copied. With the clip (1, 1, 3, 2) only pixels
// 5 and 6 remain, and they land at the destination's corner (0, 2). With the destination at (-1,
// -1), the first row and first column fall off the surface, which leaves 5 and 6 at (0, 0) and (1,
// 0).
TEST(PDrawSurface, DrawBitmapPlacesTheBitmapsClipAtTheDestination)
{
    const PDrawSurface bitmap = Numbered();
    struct Case
    {
        const char* label;
        PRect bitmapClip;
        PRect destination;
        std::vector<uint32_t> expected; // 5 x 3 surface
    } cases[] = {
        {"whole bitmap",
         {0, 0, 3, 2},
         {1, 1, 4, 3},
         {_, _, _, _, _,          //
          _, P(1), P(2), P(3), _, //
          _, P(4), P(5), P(6), _}},
        {"destination larger than the bitmap: only the bitmap",
         {0, 0, 3, 2},
         {0, 0, 5, 3},
         {P(1), P(2), P(3), _, _, //
          P(4), P(5), P(6), _, _, //
          _, _, _, _, _}},
        {"destination smaller: only its part",
         {0, 0, 3, 2},
         {2, 0, 4, 1},
         {_, _, P(1), P(2), _, //
          _, _, _, _, _,       //
          _, _, _, _, _}},
        {"the clip picks the picture",
         {1, 1, 3, 2},
         {0, 2, 5, 3},
         {_, _, _, _, _, //
          _, _, _, _, _, //
          P(5), P(6), _, _, _}},
        {"partly off the surface",
         {0, 0, 3, 2},
         {-1, -1, 2, 1},
         {P(5), P(6), _, _, _, //
          _, _, _, _, _,       //
          _, _, _, _, _}},
        {"wholly off the surface", {0, 0, 3, 2}, {9, 9, 12, 11}, std::vector<uint32_t>(15, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case gets a new bitmap because SetClip changes it.
        PDrawSurface b = Numbered();
        b.SetClip(c.bitmapClip);
        PDrawSurface s = MakeSurface(5, 3);
        s.DrawBitmap(&b, c.destination, pixel_mode::Copy);
        EXPECT_TRUE(PixelsAre(s, c.expected));
    }
}

TEST(PDrawSurface, DrawBitmapHonoursTheTargetsClipAndOrigin)
{
    const PDrawSurface bitmap = Numbered();
    PDrawSurface s;
    // Coordinates of this surface start at (10, 10), so x = 11 is column 1 of the pixel table. The
    // bitmap's first column lands at x = 10, left of the clip, and pixels 1 and 4 are dropped
    // without shifting the others.
    ASSERT_TRUE(s.InitFromRect({10, 10, 15, 13}));
    s.SetClip({11, 10, 15, 13});
    s.DrawBitmap(&bitmap, {10, 11, 13, 13}, pixel_mode::Copy);
    EXPECT_TRUE(PixelsAre(s, {_, _, _, _, _,       //
                              _, P(2), P(3), _, _, //
                              _, P(5), P(6), _, _}));
}

// Floor, not truncation, decides the falling channels: for the first case blue is 255 + floor(-255
// x 128 / 256) = 255 - 128 = 127, while red rises to floor(127.5) = 127. Dividing by 256 rather
// than 255 is why opaque white over zero reaches only 254. For global alpha 64, m = (64 x 255) >>
// 1 = 8160 and 255 x 8160 / 32768 gives 63, or 3F.
TEST(PDrawSurface, BitmapBlendsFollowTheirFormulas)
{
    struct Case
    {
        const char* label;
        int32_t globalAlpha; // -1: DrawBitmap in blend mode
        uint32_t source, destination, result;
    } cases[] = {
        // All four bytes d + floor((s - d) x A / 256), A = the source alpha.
        {"by the source alpha", -1, 0x80FF0000, 0xFF0000FF, 0xBF7F007F},
        {"opaque source falls one short", -1, 0xFFFFFFFF, 0x00000000, 0xFEFEFEFE},
        {"transparent source", -1, 0x00FFFFFF, 0x12345678, 0x12345678},
        // Global alpha g: m = (g x source alpha) >> 1, each byte d + floor((s - d) x m / 32768).
        {"global alpha 128", 128, 0xFFFF0000, 0xFF0000FF, 0xFF7F007F},
        {"global alpha over transparent", 64, 0xFFFFFFFF, 0x00000000, 0x3F3F3F3F},
        {"global alpha 0 draws nothing", 0, 0xFFFFFFFF, 0x12345678, 0x12345678},
        {"global alpha 255 is the plain blend", 255, 0x80FF0000, 0xFF0000FF, 0xBF7F007F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PDrawSurface bitmap = MakeSurface(2, 1, c.source);
        PDrawSurface s = MakeSurface(2, 1, c.destination);
        if (c.globalAlpha < 0)
            s.DrawBitmap(&bitmap, {0, 0, 2, 1}, pixel_mode::Blend);
        else
            s.DrawBitmapAlpha(&bitmap, {0, 0, 2, 1}, uint8_t(c.globalAlpha));
        EXPECT_TRUE(PixelsAre(s, {c.result, c.result}));
    }
}

// The half mask gives A = (128 x 255) >> 8 = 127 and channels of floor(255 x 127 / 256) = 126, or
// 7E. The translucent colour also has A = (255 x 128) >> 8 = 127; its alpha target is 128 | 127 =
// 255, so alpha becomes 7E as well and not the smaller value that 128 alone would give.
TEST(PDrawSurface, AlphaMaskBlitsInAColour)
{
    struct Case
    {
        const char* label;
        uint8_t mask;
        uint32_t colour, destination, result;
    } cases[] = {
        // A = (mask x colour alpha) >> 8; channels by A; alpha a + floor(((colour alpha | A) - a) x A / 256).
        {"full mask, opaque white", 255, 0xFFFFFFFF, 0xFF000000, 0xFFFDFDFD},
        {"half mask", 128, 0xFFFFFFFF, 0xFF000000, 0xFF7E7E7E},
        {"over transparent, translucent colour", 255, 0x80FF0000, 0x00000000, 0x7E7E0000},
        {"empty mask", 0, 0xFFFFFFFF, 0x12345678, 0x12345678},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const uint8_t bytes[1] = {c.mask};
        PDrawSurface mask;
        ASSERT_TRUE(mask.InitWithMask({0, 0, 1, 1}, bytes));
        PDrawSurface s = MakeSurface(1, 1, c.destination);
        s.DrawAlphaMask(&mask, {0, 0, 1, 1}, c.colour);
        EXPECT_TRUE(PixelsAre(s, {c.result}));
    }
}

TEST(PDrawSurface, AlphaMaskReadsRowsOfItsOwnWidth)
{
    // A 3 x 2 glyph mask drawn at (1, 1), partly clipped on the right.
    const uint8_t bytes[6] = {255, 0, 255, 0, 255, 0};
    PDrawSurface mask;
    ASSERT_TRUE(mask.InitWithMask({0, 0, 3, 2}, bytes));
    PDrawSurface s = MakeSurface(3, 3);
    s.DrawAlphaMask(&mask, {1, 1, 4, 3}, 0xFFFFFFFF);
    // A = 254; channels and alpha over transparent black: floor(255 x 254 / 256) = 253.
    constexpr uint32_t expected = 0xFDFDFDFD;
    EXPECT_TRUE(PixelsAre(s, {_, _, _,        //
                              _, expected, _, //
                              _, _, expected}));
    // Mask and colour surfaces are not interchangeable.
    PDrawSurface t = MakeSurface(3, 3);
    // A colour surface given as a mask, and a mask given as a bitmap, are both ignored: the target
    // stays zero.
    t.DrawAlphaMask(&s, {0, 0, 3, 3}, 0xFFFFFFFF);
    t.DrawBitmap(&mask, {0, 0, 3, 3}, pixel_mode::Copy);
    EXPECT_TRUE(PixelsAre(t, std::vector<uint32_t>(9, 0)));
}

TEST(BlitPixels, CopiesTheCommonAreaWithStridesInBytes)
{
    const uint32_t source[6] = {1, 2, 3, 4, 5, 6}; // 3 x 2
    uint32_t target[8] = {};                       // 4 x 2
    // The common area is 2 x 2, from the widths 3 and 2 and the heights 2 and 5. Strides are in
    // bytes, so 12 steps over three source pixels and 16 over four target pixels. The height of 5
    // exceeds the two rows in the array, which is fine only because the source has two.
    BlitPixels(false, 255, source, 12, 3, 2, target, 16, 2, 5);
    EXPECT_EQ(std::vector<uint32_t>(target, target + 8), (std::vector<uint32_t>{1, 2, 0, 0, 4, 5, 0, 0}));

    // One run when both strides are the row length.
    uint32_t packed[6] = {};
    BlitPixels(false, 255, source, 12, 3, 2, packed, 12, 3, 2);
    EXPECT_EQ(std::vector<uint32_t>(packed, packed + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    // Zero or negative alpha, a null source, a zero width and a zero height must each leave the
    // target unwritten.
    uint32_t untouched[6] = {};
    BlitPixels(false, 0, source, 12, 3, 2, untouched, 12, 3, 2);
    BlitPixels(false, -5, source, 12, 3, 2, untouched, 12, 3, 2);
    BlitPixels(false, 255, nullptr, 12, 3, 2, untouched, 12, 3, 2);
    BlitPixels(false, 255, source, 12, 0, 2, untouched, 12, 3, 2);
    BlitPixels(false, 255, source, 12, 3, 2, untouched, 12, 3, 0);
    EXPECT_EQ(std::vector<uint32_t>(untouched, untouched + 6), std::vector<uint32_t>(6, 0));
}

TEST(GetImageSurface, MakesOneSurfacePerImage)
{
    // 18-byte TGA header (width 2 at byte 12, height 1 at byte 14), then B, G, R, A pixels.
    static const uint8_t tga[18 + 8] = {0, 0, 2, 0,  0, 0,    0,    0,    0,    0,    0,    0,    2,
                                        0, 1, 0, 32, 8, 0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x80};
    const image picture{tga, sizeof tga};
    const PDrawSurface* s = GetImageSurface(&picture);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Width(), 2);
    EXPECT_EQ(s->Height(), 1);
    EXPECT_EQ(s->Origin(), PPoint(0, 0));
    EXPECT_EQ(s->Clip(), PRect(0, 0, 2, 1));
    // The bytes 10 20 30 FF are stored blue first and so read as 0xFF302010.
    EXPECT_EQ(s->PixelAt(0, 0), 0xFF302010u);
    EXPECT_EQ(s->PixelAt(1, 0), 0x80030201u);
    const image again{tga, sizeof tga};
    // A different image object with the same data and size gives the same surface. The surface is
    // shared between callers, so no caller may delete it.
    EXPECT_EQ(GetImageSurface(&again), s);

    // One missing byte is enough for a refusal, even though a surface for the same data pointer
    // with the full size has just been made.
    const image truncated{tga, sizeof tga - 1};
    EXPECT_EQ(GetImageSurface(&truncated), nullptr);
    const image headerOnly{tga, 10};
    EXPECT_EQ(GetImageSurface(&headerOnly), nullptr);
    EXPECT_EQ(GetImageSurface(nullptr), nullptr);
}

namespace
{

// The blit formulas written out byte by byte, with floor division of signed differences.
int32_t FloorDiv(int32_t a, int32_t b)
{
    // C++ division rounds towards zero, so negative values need their own branch: -16256 / 256 is
    // -63.5, and -((16256 + 255) / 256) gives -64. The divisor must be positive.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Index 0 is the lowest byte, blue, and index 3 is alpha.
uint32_t Byte(uint32_t v, int i)
{
    return (v >> (8 * i)) & 0xFF;
}

uint32_t BitmapBlendReference(uint32_t d, uint32_t s)
{
    // The weight is below 256, so each result stays between the two input bytes and cannot spill
    // into its neighbour when shifted into place.
    const int32_t a = int32_t(s >> 24);
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(int32_t(Byte(d, i)) + FloorDiv((int32_t(Byte(s, i)) - int32_t(Byte(d, i))) * a, 256))
               << (8 * i);
    return out;
}

uint32_t GlobalAlphaReference(uint32_t d, uint32_t s, int32_t g)
{
    const int32_t m = (g * int32_t(s >> 24)) >> 1;
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |=
            uint32_t(int32_t(Byte(d, i)) + FloorDiv((int32_t(Byte(s, i)) - int32_t(Byte(d, i))) * m, 32768))
            << (8 * i);
    return out;
}

uint32_t MaskReference(uint32_t d, uint32_t colour, uint32_t mask)
{
    // Alpha is kept out of the loop because it moves towards ca | a instead of the colour's own
    // alpha.
    const int32_t ca = int32_t(colour >> 24);
    const int32_t a = (int32_t(mask) * ca) >> 8;
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
        out |= uint32_t(int32_t(Byte(d, i)) +
                        FloorDiv((int32_t(Byte(colour, i)) - int32_t(Byte(d, i))) * a, 256))
               << (8 * i);
    const int32_t da = int32_t(d >> 24);
    return out | uint32_t(da + FloorDiv(((ca | a) - da) * a, 256)) << 24;
}

} // namespace

TEST(PDrawSurface, BlitsEqualTheirFormulasForEveryPixelAndWidth)
{
    uint32_t seed = 4242;
    // Unsigned arithmetic wraps, so the fixed seed yields the same numbers on every run and a
    // failure can be repeated.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 100; ++round)
    {
        // Widths run from 1 to 23, so a blit that handles pixels in groups is also checked on rows
        // that leave some over.
        const int32_t w = 1 + int32_t(next() % 23);
        PDrawSurface source = MakeSurface(w, 3), target = MakeSurface(w, 3);
        std::vector<uint8_t> maskBytes(size_t(w) * 3);
        for (int32_t i = 0; i < w * 3; ++i)
        {
            source.Pixels()[i] = next();
            target.Pixels()[i] = next();
            // About a third of the mask bytes are forced to zero, so empty and covered pixels lie
            // next to each other in a row.
            maskBytes[size_t(i)] = uint8_t(next() % 3 == 0 ? 0 : next());
        }
        // All three blits start from this copy, and the reference functions need the old pixel
        // after the blit has overwritten it.
        const std::vector<uint32_t> before(target.Pixels(), target.Pixels() + w * 3);
        const PRect area{0, 0, float(w), 3};

        PDrawSurface t1 = MakeSurface(w, 3);
        std::copy(before.begin(), before.end(), t1.Pixels());
        t1.DrawBitmap(&source, area, pixel_mode::Blend);
        // g stays within 0 to 254. The table above treats 255 as the plain blend, and the two
        // formulas round differently there: opaque white over zero gives 254 by one and 253 by the
        // other.
        const int32_t g = int32_t(next() % 255);
        PDrawSurface t2 = MakeSurface(w, 3);
        std::copy(before.begin(), before.end(), t2.Pixels());
        t2.DrawBitmapAlpha(&source, area, uint8_t(g));
        PDrawSurface mask;
        ASSERT_TRUE(mask.InitWithMask(area, maskBytes.data()));
        const uint32_t colour = next();
        PDrawSurface t3 = MakeSurface(w, 3);
        std::copy(before.begin(), before.end(), t3.Pixels());
        t3.DrawAlphaMask(&mask, area, colour);

        for (int32_t i = 0; i < w * 3; ++i)
        {
            const uint32_t d = before[size_t(i)], s = source.Pixels()[i];
            ASSERT_EQ(t1.Pixels()[i], BitmapBlendReference(d, s)) << std::hex << d << " " << s;
            ASSERT_EQ(t2.Pixels()[i], g == 0 ? d : GlobalAlphaReference(d, s, g))
                << std::hex << d << " " << s << " g " << g;
            ASSERT_EQ(t3.Pixels()[i], MaskReference(d, colour, maskBytes[size_t(i)]))
                << std::hex << d << " " << colour << " m " << int(maskBytes[size_t(i)]);
        }
    }
}
} // namespace p_draw_surface_blit_test
