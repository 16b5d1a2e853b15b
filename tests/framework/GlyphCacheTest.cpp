#include "framework/EmbeddedFonts.h"
#include "framework/PDrawSurface.h"
#include "framework/PFile.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PSmallBitmapCache.h"
#include "framework/Utf8Decode.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Stand-ins for FreeType faces: the cache only compares them.
FT_FaceRec_* FakeFace(int n)
{
    return reinterpret_cast<FT_FaceRec_*>(static_cast<uintptr_t>(0x1000 * n));
}

class GlyphCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fManager.LoadEmbeddedFonts();
        fManager.SetFontAlias("system", "Roboto");
        fFont = fManager.GetFont("system", 0, 15, 0);
        ASSERT_NE(fFont, nullptr);
        ASSERT_TRUE(fSurface.InitFromRect(PRect(0, 0, 120, 40)));
    }
    void TearDown() override
    {
        if (fFont) fFont->Release();
    }

    int32_t Width(const char* text, PFont* font = nullptr)
    {
        int32_t width = -1, height = -1;
        fManager.MeasureText(text, static_cast<int32_t>(std::strlen(text)), font ? font : fFont, &width,
                             &height);
        return width;
    }
    void Draw(const char* text, PFont* font = nullptr, int32_t x = 2, int32_t y = 2)
    {
        PAutoLock lock(fManager.Lock());
        fManager.DrawText(text, static_cast<int32_t>(std::strlen(text)), font ? font : fFont, 100, 30,
                          0xFF000000, &fSurface, x, y);
    }
    // Pixels that differ from transparent black.
    int InkedPixels() const
    {
        int n = 0;
        for (int32_t y = 0; y < fSurface.Height(); ++y)
            for (int32_t x = 0; x < fSurface.Width(); ++x)
                n += fSurface.PixelAt(x, y) != 0;
        return n;
    }

    PFontManager fManager;
    PFont* fFont = nullptr;
    PDrawSurface fSurface;
};

} // namespace

TEST(Utf8Decode, LenientDecodingTable)
{
    struct Row
    {
        const char* bytes;
        int32_t length; // bytes the decoder may read
        uint32_t code;
        int32_t consumed;
    };
    const Row kRows[] = {
        {"A", 1, 'A', 1},
        {"\xC3\xA9", 2, 0xE9, 2},
        {"\xE2\x82\xAC", 3, 0x20AC, 3},
        {"\xF0\x9D\x84\x9E", 4, 0x1D11E, 4},
        {"\x81", 1, 0x01, 1},         // stray continuation byte: its low 6 bits
        {"\xBF", 1, 0x3F, 1},         //
        {"\xE2\x82", 2, 0x82, 2},     // cut short by the end: the bits read so far
        {"\xE2\x82\xAC", 2, 0x82, 2}, // byteCount ends it, not the data
        {"\xE2\0\xAC", 3, 0x02, 1},   // a NUL ends it
        {"\xC3"
         "A",
         2, (3u << 6) | 1u, 2}, // no validation: 'A' is taken as a continuation
    };
    for (const Row& row : kRows)
    {
        int32_t pos = 0;
        EXPECT_EQ(DecodeUtf8Lenient(row.bytes, row.length, &pos), row.code) << row.bytes;
        EXPECT_EQ(pos, row.consumed) << row.bytes;
    }
}

TEST(PSmallBitmapCache, StoresGlyphsByFaceWidthSizeAndCode)
{
    PSmallBitmapCache cache;
    const uint8_t bitmap[] = {1, 2, 3, 4, 5, 6};
    const uint8_t* stored = cache.AddGlyph(FakeFace(1), 0, 12, 'A', 1, 2, 7, 0, bitmap, 3, 2, 3);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, bitmap);
    EXPECT_EQ(std::memcmp(stored, bitmap, 6), 0);

    const auto* glyph = cache.FindGlyph(FakeFace(1), 0, 12, 'A');
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->left, 1);
    EXPECT_EQ(glyph->top, 2);
    EXPECT_EQ(glyph->advanceX, 7);
    EXPECT_EQ(glyph->width, 3);
    EXPECT_EQ(glyph->rows, 2);
    EXPECT_EQ(glyph->bitmap, stored);

    // Another face, width or size is another entry.
    EXPECT_EQ(cache.FindGlyph(FakeFace(2), 0, 12, 'A'), nullptr);
    EXPECT_EQ(cache.FindGlyph(FakeFace(1), 9, 12, 'A'), nullptr);
    EXPECT_EQ(cache.FindGlyph(FakeFace(1), 0, 12.5f, 'A'), nullptr);
    EXPECT_EQ(cache.FindGlyph(FakeFace(1), 0, 12, 'B'), nullptr);
    EXPECT_EQ(cache.CountEntries(), 1);
}

TEST(PSmallBitmapCache, CodesAbove127AreFoundInAnyInsertionOrder)
{
    PSmallBitmapCache cache;
    const uint8_t pixel = 9;
    const int32_t codes[] = {0x266D, 0x80, 0x1D11E, 0x2190, 0x0};
    for (int32_t code : codes)
        cache.AddGlyph(FakeFace(1), 0, 12, code, 0, 0, code & 0xff, 0, &pixel, 1, 1, 1);
    for (int32_t code : codes)
    {
        const auto* glyph = cache.FindGlyph(FakeFace(1), 0, 12, code);
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_EQ(glyph->code, code);
        EXPECT_EQ(glyph->advanceX, code & 0xff);
    }
    EXPECT_EQ(cache.FindGlyph(FakeFace(1), 0, 12, 0x2191), nullptr);
    EXPECT_EQ(cache.CountGlyphs(), 5);
}

TEST(PSmallBitmapCache, CopiesRowsByTheSourcePitchAndKeepsBigGlyphs)
{
    PSmallBitmapCache cache;
    // Two rows of 2 bytes in a source with rows 4 bytes apart.
    const uint8_t padded[] = {1, 2, 99, 99, 3, 4, 99, 99};
    const uint8_t* stored = cache.AddGlyph(FakeFace(1), 0, 12, 'x', 0, 0, 0, 0, padded, 2, 2, 4);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 4), (std::vector<uint8_t>{1, 2, 3, 4}));

    // Bitmaps of many pages' worth, and one bigger than a page, all stay intact.
    std::vector<uint8_t> big(200 * 200);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    std::vector<const uint8_t*> kept;
    for (int code = 0; code < 10; ++code)
        kept.push_back(
            cache.AddGlyph(FakeFace(2), 0, 100, 200 + code, 0, 0, 0, 0, big.data(), 100, 100 + code, 100));
    const uint8_t* huge = cache.AddGlyph(FakeFace(2), 0, 100, 'H', 0, 0, 0, 0, big.data(), 200, 200, 200);
    EXPECT_EQ(std::memcmp(huge, big.data(), big.size()), 0);
    for (int code = 0; code < 10; ++code)
        EXPECT_EQ(std::memcmp(kept[code], big.data(), 100 * (100 + code)), 0) << code;
    EXPECT_EQ(std::memcmp(stored, "\1\2\3\4", 4), 0);
}

// Measured advances are kept apart from the drawn glyphs, by face, width, size and code, and go when the
// fallback face changes.
TEST(PSmallBitmapCache, KeepsMeasuredAdvancesApartFromDrawnGlyphs)
{
    PSmallBitmapCache cache;
    int32_t advance = -1;
    EXPECT_FALSE(cache.FindAdvance(FakeFace(1), 0, 12, 'a', &advance));
    for (const int32_t code : {int32_t{'a'}, 0x266D, 0x4E2D, 200})
        cache.AddAdvance(FakeFace(1), 0, 12, code, code % 17 + 3);
    cache.AddAdvance(FakeFace(1), 0, 13, 'a', 99);
    cache.AddAdvance(FakeFace(1), 0, 12, 200, 42); // measured again: the new value
    for (const int32_t code : {int32_t{'a'}, 0x266D, 0x4E2D})
    {
        ASSERT_TRUE(cache.FindAdvance(FakeFace(1), 0, 12, code, &advance)) << code;
        EXPECT_EQ(advance, code % 17 + 3) << code;
    }
    ASSERT_TRUE(cache.FindAdvance(FakeFace(1), 0, 12, 200, &advance));
    EXPECT_EQ(advance, 42);
    ASSERT_TRUE(cache.FindAdvance(FakeFace(1), 0, 13, 'a', &advance));
    EXPECT_EQ(advance, 99);
    EXPECT_FALSE(cache.FindAdvance(FakeFace(2), 0, 12, 'a', &advance));
    EXPECT_FALSE(cache.FindAdvance(FakeFace(1), 0.5f, 12, 'a', &advance));
    EXPECT_FALSE(cache.FindAdvance(FakeFace(1), 0, 12, 'b', &advance));
    EXPECT_EQ(cache.CountEntries(), 0) << "an advance is no drawn glyph";
    EXPECT_EQ(cache.FindGlyph(FakeFace(1), 0, 12, 'a'), nullptr);
    cache.ForgetAdvances();
    EXPECT_FALSE(cache.FindAdvance(FakeFace(1), 0, 12, 'a', &advance));
}

// A text's lookup answers as FindGlyph's advance where a glyph is drawn and as FindAdvance otherwise, for
// codes in the direct table and above it, and knows nothing of another size.
TEST(PSmallBitmapCache, AdvanceLookupAnswersAsTheGlyphThenTheMeasuredAdvance)
{
    PSmallBitmapCache cache;
    int32_t advance = -1;
    EXPECT_FALSE(cache.LookUpAdvances(FakeFace(1), 0, 12).Find('a', &advance));
    const uint8_t ink[4] = {255, 255, 255, 255};
    struct
    {
        int32_t code;
        int32_t drawn;    // the drawn glyph's advance, or -1
        int32_t measured; // the measured advance, or -1
    } const cases[] = {{'a', 7, 9},      {'b', -1, 5},    {'c', 4, -1},  {0x266D, 11, 13},
                       {0x4E2D, -1, 15}, {0x2192, 6, -1}, {300, -1, -1}, {'d', -1, -1}};
    for (const auto& c : cases)
    {
        if (c.drawn >= 0) cache.AddGlyph(FakeFace(1), 0, 12, c.code, 0, 0, c.drawn, 0, ink, 2, 2, 2);
        if (c.measured >= 0) cache.AddAdvance(FakeFace(1), 0, 12, c.code, c.measured);
    }
    const PSmallBitmapCache::advance_lookup lookup = cache.LookUpAdvances(FakeFace(1), 0, 12);
    for (const auto& c : cases)
    {
        advance = -1;
        const bool found = lookup.Find(c.code, &advance);
        EXPECT_EQ(found, c.drawn >= 0 || c.measured >= 0) << c.code;
        if (found)
        {
            EXPECT_EQ(advance, c.drawn >= 0 ? c.drawn : c.measured) << c.code;
        }
    }
    EXPECT_FALSE(cache.LookUpAdvances(FakeFace(1), 0, 13).Find('a', &advance));
    EXPECT_FALSE(cache.LookUpAdvances(FakeFace(2), 0, 12).Find(0x266D, &advance));
}

TEST_F(GlyphCacheTest, TabMeasuresAsASpace)
{
    EXPECT_EQ(Width("a\tb"), Width("a b"));
    EXPECT_GT(Width("a b"), Width("ab"));
}

TEST_F(GlyphCacheTest, MeasuringNeverCachesAndMatchesDrawing)
{
    const char* text = "Velquor \xE2\x99\xAD\xE2\x99\xAF \xE2\x86\x92 \xE4\xB8\xAD";
    const int32_t before = Width(text);
    EXPECT_EQ(Width(text), before) << "measured again from the kept advances";
    EXPECT_EQ(fManager.GlyphCache().CountGlyphs(), 0);
    Draw(text);
    EXPECT_GT(fManager.GlyphCache().CountGlyphs(), 0);
    EXPECT_EQ(Width(text), before);
    EXPECT_GT(InkedPixels(), 0);
}

TEST_F(GlyphCacheTest, EachGlyphIsRasterisedOnce)
{
    Draw("aaa");
    EXPECT_EQ(fManager.RasterisedGlyphCount(), 1);
    Draw("ab");
    EXPECT_EQ(fManager.RasterisedGlyphCount(), 2);

    // Another font on the same face at the same width and size shares the glyphs.
    PFont* same = fManager.GetFont("Roboto", 0, 15, 90);
    ASSERT_NE(same, fFont);
    Draw("ab", same);
    EXPECT_EQ(fManager.RasterisedGlyphCount(), 2);
    same->Release();

    PFont* bigger = fManager.GetFont("system", 0, 16, 0);
    Draw("ab", bigger);
    EXPECT_EQ(fManager.RasterisedGlyphCount(), 4);
    bigger->Release();
}

TEST_F(GlyphCacheTest, TextBoxOutsideTheClipDrawsAndCachesNothing)
{
    struct Row
    {
        int32_t x, y;
    };
    // The box is 100 x 30; the clip is the surface, 0..120 x 0..40.
    constexpr Row kRows[] = {{-101, 0}, {121, 0}, {0, -31}, {0, 41}};
    for (const Row& row : kRows)
        Draw("Hello", nullptr, row.x, row.y);
    EXPECT_EQ(fManager.GlyphCache().CountGlyphs(), 0);
    EXPECT_EQ(InkedPixels(), 0);
    // Touching the clip's edge still draws.
    Draw("Hello", nullptr, -100, 0);
    EXPECT_GT(fManager.GlyphCache().CountGlyphs(), 0);
}

TEST_F(GlyphCacheTest, StrayContinuationByteIsTheControlCodeOfItsLowBits)
{
    EXPECT_EQ(Width("a\x81"
                    "b"),
              Width("a\x01"
                    "b"));
    Draw("\x81");
    EXPECT_NE(fManager.GlyphCache().FindGlyph(fFont->Face(), fFont->Width(), fFont->Size(), 1), nullptr);
}

TEST_F(GlyphCacheTest, FlatSignKeepsItsFullWidthInACondensedFont)
{
    PFont* condensed = fManager.GetFont("systemcond", 0, 15, 0);
    ASSERT_EQ(condensed->Width(), 11);
    using Source = PFontManager::GlyphSource;
    for (uint32_t code : {0x266Du, 0x266Eu, 0x266Fu})
        EXPECT_EQ(fManager.FindGlyphSource(condensed, code), Source::Symbol) << code;

    const char* flat = "\xE2\x99\xAD";
    const char* sharp = "\xE2\x99\xAF";
    EXPECT_EQ(Width(flat, condensed), Width(flat));
    EXPECT_LT(Width(sharp, condensed), Width(sharp));

    // Drawn glyphs from the symbol face sit on the font's baseline and are cached under the font.
    Draw(flat, condensed);
    const auto* glyph = fManager.GlyphCache().FindGlyph(condensed->Face(), 11, 15, 0x266D);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->advanceX, Width(flat));
    condensed->Release();
}

TEST_F(GlyphCacheTest, SymbolFaceCoversEveryListedRange)
{
    struct Range
    {
        uint32_t first, last;
    };
    constexpr Range kRanges[] = {
        {0x20, 0x7E},     {0xA0, 0xFF},     {0x2000, 0x206F}, {0x2190, 0x21FF},
        {0x23E9, 0x23FA}, {0x2460, 0x24FE}, {0x25A0, 0x25FF}, {0x2669, 0x26FF},
        {0x2776, 0x27BF}, {0x27F0, 0x27FF}, {0x2B00, 0x2BEF},
    };
    // Code points of those ranges that Unicode 9.0, which the packaged symbol font covers, leaves unassigned.
    constexpr Range kUnassigned[] = {
        {0x2065, 0x2065}, {0x2B74, 0x2B75}, {0x2B96, 0x2B97},
        {0x2BBA, 0x2BBC}, {0x2BC9, 0x2BC9}, {0x2BD2, 0x2BEB},
    };
    auto unassigned = [&](uint32_t code)
    {
        for (const Range& r : kUnassigned)
            if (code >= r.first && code <= r.last) return true;
        return false;
    };
    int checked = 0;
    for (const Range& range : kRanges)
        for (uint32_t code = range.first; code <= range.last; ++code)
        {
            if (unassigned(code)) continue;
            EXPECT_NE(fManager.FindGlyphSource(fFont, code), PFontManager::GlyphSource::Missing)
                << std::hex << code;
            ++checked;
        }
    EXPECT_EQ(checked, 1134);
    EXPECT_EQ(fManager.FindGlyphSource(fFont, 0x2669), PFontManager::GlyphSource::Symbol);
    EXPECT_EQ(fManager.FindGlyphSource(fFont, 'A'), PFontManager::GlyphSource::Font);
}

TEST_F(GlyphCacheTest, FallbackFaceTakesWhatTheOthersLack)
{
    // Hebrew is in neither Roboto nor the symbol face.
    const char* alef = "\xD7\x90";
    EXPECT_EQ(fManager.FindGlyphSource(fFont, 0x05D0), PFontManager::GlyphSource::Missing);
    const int32_t missingWidth = Width(alef);

    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; // fonts-dejavu-core
    ASSERT_TRUE(PFile::FileExists(dejavu)) << "fonts-dejavu-core is missing: run scripts/bootstrap";
    fManager.SetFallbackFontPath(dejavu);
    EXPECT_EQ(fManager.FindGlyphSource(fFont, 0x05D0), PFontManager::GlyphSource::Fallback);
    EXPECT_NE(Width(alef), missingWidth);
    // What the symbol face has still comes from it.
    EXPECT_EQ(fManager.FindGlyphSource(fFont, 0x266D), PFontManager::GlyphSource::Symbol);
}

TEST_F(GlyphCacheTest, FitFontToBoxFindsTheLargestFittingSize)
{
    struct Row
    {
        int32_t maxWidth, maxHeight;
    };
    constexpr Row kRows[] = {{200, 30}, {60, 30}, {30, 100}, {400, 12}, {5, 5}};
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(testing::Message() << row.maxWidth << " x " << row.maxHeight);
        PFont* font = fManager.FitFontToBox("Chords", row.maxWidth, row.maxHeight, "system", 0);
        ASSERT_NE(font, nullptr);
        int32_t w, h;
        fManager.StringWidth("Chords", &w, &h, font);
        if (font->Size() > 1)
        {
            EXPECT_LE(w, row.maxWidth);
            EXPECT_LE(h, row.maxHeight);
        }
        PFont* next = fManager.GetFont("system", 0, font->Size() + 1, 0);
        int32_t nw, nh;
        fManager.StringWidth("Chords", &nw, &nh, next);
        EXPECT_TRUE(nw >= row.maxWidth || nh >= row.maxHeight) << font->Size();
        next->Release();
        font->Release();
    }
}

TEST_F(GlyphCacheTest, FontHeightIsMeasuredOnce)
{
    const float height = fManager.GetFontHeight();
    EXPECT_EQ(height, 15); // Roboto 12: line height 14, plus 1
    fManager.SetUserSizeOffset(8);
    EXPECT_EQ(fManager.GetFontHeight(), height);
}
