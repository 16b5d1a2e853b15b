/*
 * Checks the path from a four-character code to a finished bitmap: the icon table, the SVG
 * templates, the rendering in a given size and colour, and the cache that hands out the results.
 * Bitmaps from GetIconBitmap are shared and compared by pointer, which is how the tests see
 * whether two requests met the same cache entry; those from RenderSVGTemplate belong to the
 * caller. Further tests cover unusable templates, requests from several threads, a reference image
 * of the whole table and the markup services that forward to the same functions.
 */
#include "ui/toolkit/UIIcons.h"

#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIEmbeddedData.h"
#include "ui/toolkit/UIThemeMarkupServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Puts the first character in the highest byte: "undo" gives 0x756E646F. The text must have at
// least four characters. Going through uint8_t keeps a character above 127 from spreading its sign
// into the higher bytes.
uint32_t Code(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// The reverse of Code, used to name the icon in failure messages.
std::string CodeText(uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Pixels with any coverage, and whether every fully covered pixel has the colour asked for (nanosvg's
// un-premultiplying leaves channels a few steps off where shapes overlap).
struct coverage
{
    int covered = 0;
    bool solidInColour = true;
};

coverage Inspect(const PDrawSurface* bitmap, uint32_t colour)
{
    coverage c;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x)
        {
            const uint32_t p = bitmap->PixelAt(x, y);
            // The top byte is the alpha. A partly covered edge pixel counts as covered, but its
            // colour is not judged.
            if (p >> 24 != 0) ++c.covered;
            if (p >> 24 != 0xFF) continue;
            // Compares the three colour channels and leaves out alpha. The casts to int let the
            // difference go below zero before abs; a difference of 8 still passes, 9 does not.
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 8)
                    c.solidInColour = false;
        }
    return c;
}

TEST(UIIcons, TheTableHasEveryCodeOnceButThree)
{
    ASSERT_EQ(CountIconTableRows(), 333);
    std::set<uint32_t> codes;
    std::multiset<uint32_t> all;
    for (int i = 0; i < CountIconTableRows(); ++i)
    {
        uint32_t code = 0;
        // Starts at a value the check below refuses, so a kind that was never filled in would show
        // up.
        int kind = -1;
        ASSERT_TRUE(GetIconTableRow(i, &code, &kind));
        EXPECT_TRUE(kind == 0 || kind == 3 || kind == 4) << CodeText(code);
        codes.insert(code);
        all.insert(code);
    }
    // Three codes stand in the table twice, so 333 rows give 330 different codes.
    EXPECT_EQ(codes.size(), 330u);
    for (const char* twice : {"volu", "volo", "circ"})
        EXPECT_EQ(all.count(Code(twice)), 2u) << twice;
    EXPECT_EQ(CountEmbeddedIconTemplates(), 330) << "one template per code, nothing else";
    // Rows run from 0 to 332, so 333 is the first index out of range.
    EXPECT_FALSE(GetIconTableRow(333, nullptr, nullptr));
}

TEST(UIIcons, EveryCodeRendersAtTwoSizesInTwoColours)
{
    UIColorManager::Get();
    for (int i = 0; i < CountIconTableRows(); ++i)
    {
        uint32_t code = 0;
        GetIconTableRow(i, &code, nullptr);
        for (int size : {16, 40})
            for (uint32_t colour : {0xFFFF4010u, 0xFF10C0E0u})
            {
                const PDrawSurface* icon = GetIconBitmap(code, colour, size, 0);
                ASSERT_NE(icon, nullptr) << CodeText(code);
                ASSERT_TRUE(icon->HasPixels()) << CodeText(code);
                EXPECT_EQ(icon->Width(), size);
                EXPECT_EQ(icon->Height(), size);
                const coverage c = Inspect(icon, colour);
                // A low bar that catches icons drawn blank or almost so: 8 pixels at size 16, 20
                // at size 40.
                EXPECT_GE(c.covered, size / 2) << CodeText(code) << " at " << size;
                EXPECT_TRUE(c.solidInColour) << CodeText(code);
            }
    }
}

TEST(UIIcons, CacheHandsOutOneBitmapPerCodeSizeAndColour)
{
    UIColorManager* manager = UIColorManager::Get();
    // The cache keeps the bitmap, so the pointer is not deleted here and can be compared with
    // later results.
    PDrawSurface* warn = GetIconBitmap(FourCC("warn"), 0xFFFFFFFF, 20, 0);
    ASSERT_NE(warn, nullptr);
    EXPECT_EQ(GetIconBitmap(FourCC("warn"), 0xFFFFFFFF, 20, 0), warn);
    EXPECT_EQ(GetIconBitmap(FourCC("warn"), 0xFFFFFFFF, 20, 20), warn) << "width 0 is the height";
    EXPECT_NE(GetIconBitmap(FourCC("warn"), 0xFFFFFFFF, 20, 24), warn);
    EXPECT_NE(GetIconBitmap(FourCC("warn"), 0xFFFFFFFF, 21, 0), warn);

    // Tokens count by the colour they resolve to.
    const uint32_t normalText = manager->GetColor(0xF30000);
    // The cache key holds the resolved colour, so the token and the plain colour it stands for
    // share one bitmap, while a token with another colour gets its own.
    EXPECT_EQ(GetIconBitmap(FourCC("warn"), 0xF30000, 20, 0),
              GetIconBitmap(FourCC("warn"), normalText, 20, 0));
    EXPECT_NE(GetIconBitmap(FourCC("warn"), 0xF10000, 20, 0),
              GetIconBitmap(FourCC("warn"), normalText, 20, 0));

    // This code has no drawing of its own and shares the bitmap of another.
    EXPECT_EQ(GetIconBitmap(FourCC("xxxx"), 0xFFFFFFFF, 20, 0),
              GetIconBitmap(FourCC("dbas"), 0xFFFFFFFF, 20, 0));

    const int rows = CountCachedIcons();
    EXPECT_EQ(GetIconBitmap(FourCC("zzzz"), 0xFFFFFFFF, 20, 0), nullptr);
    EXPECT_EQ(GetIconBitmap(0, 0xFFFFFFFF, 20, 0), nullptr);
    EXPECT_EQ(CountCachedIcons(), rows) << "unknown codes are not cached";
}

TEST(UIIcons, NoHeightMeansTheDefaultLineHeight)
{
    // The line height comes from the font manager, so the fonts have to be loaded before it is
    // read.
    PFontManager::Get()->LoadEmbeddedFonts();
    const int line = int(PFontManager::Get()->GetLineHeight());
    ASSERT_GT(line, 0);
    for (int height : {0, -2})
    {
        const PDrawSurface* icon = GetIconBitmap(FourCC("chck"), 0xFFFFFFFF, height, 0);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->Height(), line);
        EXPECT_EQ(icon->Width(), line);
    }
    // The height is settled before the cache is asked, so 0 and the explicit line height find the
    // same bitmap.
    EXPECT_EQ(GetIconBitmap(FourCC("chck"), 0xFFFFFFFF, 0, 0),
              GetIconBitmap(FourCC("chck"), 0xFFFFFFFF, line, 0));
}

TEST(UIIcons, NonSquareIconsKeepTheRequestedSize)
{
    // Height comes before width in the call: this asks for 16 high and 32 wide. A square drawing
    // scaled to 16 and centred covers x 8 to 24, so x 2 stays transparent.
    const PDrawSurface* icon = GetIconBitmap(FourCC("PLAY"), 0xFFFFFFFF, 16, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Width(), 32);
    EXPECT_EQ(icon->Height(), 16);
    EXPECT_EQ(icon->PixelAt(2, 8) >> 24, 0u) << "the drawing keeps its proportions, centred";
    EXPECT_GT(Inspect(icon, 0xFFFFFFFF).covered, 0);
}

TEST(UIIcons, TemplatesThatDoNotFitTheirKindGiveABitmapWithoutPixels)
{
    struct bad_template
    {
        const char* label;
        const char* text;
        int kind;
        const char* message;
    };
    // The failure is told apart by the text printed: one message for a template refused or not
    // opened, the other for a picture that gets no pixel buffer.
    const char* const kNoImage = "Could not open SVG image.\n";
    const char* const kNoBuffer = "Could not alloc image buffer.\n";
    const bad_template cases[] = {
        {"a text conversion", R"(<svg width="%d" height="%s"/>)", 2, kNoImage},
        {"too few placeholders", R"(<svg width="%d" height="%d" fill="#%02X%02X"/>)", 3, kNoImage},
        {"placeholders in another order", R"(<svg fill="#%02X%02X%02X" width="%d" height="%d"/>)", 3,
         kNoImage},
        {"unknown kind", R"(<svg width="%d" height="%d"/>)", 7, kNoImage},
        {"not SVG: nanosvg reads an empty picture", "%d %d", 1, kNoBuffer},
        {"null template", nullptr, 3, kNoImage},
    };
    // A template is a format string, and its kind says which arguments it is given. One whose
    // placeholders do not match is refused before it is formatted, since a %s reading a number
    // would be undefined.
    for (const bad_template& c : cases)
    {
        testing::internal::CaptureStdout();
        // The caller owns this bitmap, as it does not pass through the cache. The call gives
        // height 16, then width 24.
        std::unique_ptr<PDrawSurface> bitmap(RenderSVGTemplate(c.text, c.kind, 16, 24, 0xFFFFFFFF));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(bitmap, nullptr) << c.label;
        EXPECT_FALSE(bitmap->HasPixels()) << c.label;
        // The size asked for, so that what is laid out around the icon does not move.
        EXPECT_EQ(bitmap->Width(), 24) << c.label;
        EXPECT_EQ(bitmap->Height(), 16) << c.label;
        EXPECT_EQ(bitmap->PixelAt(0, 0), 0u) << c.label;
        EXPECT_EQ(printed, c.message) << c.label;
    }

    testing::internal::CaptureStdout();
    // A valid template at a size that cannot be served: 100000 x 100000 pixels at four bytes each
    // is 40,000,000,000 bytes, more than 32 bits can count.
    std::unique_ptr<PDrawSurface> huge(RenderSVGTemplate(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d"><rect width="4" height="4"/></svg>)",
        2, 100000, 100000, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not alloc image buffer.\n");
    EXPECT_FALSE(huge->HasPixels());

    // Kinds 1 and 2 have no colour; "%%" is a plain percent sign.
    std::unique_ptr<PDrawSurface> plain(RenderSVGTemplate(
        R"(<svg xmlns="http://www.w3.org/2000/svg" height="%d" width="%d" opacity="100%%"><rect width="8" height="8"/></svg>)",
        1, 8, 16, 0));
    // Kind 1 passes the height first, as this template expects, which makes the picture 16 wide
    // and 8 high. The square has no fill and so takes SVG's default black; it ends at x 8, which
    // leaves x 12 transparent.
    ASSERT_TRUE(plain->HasPixels());
    EXPECT_EQ(plain->Width(), 16);
    EXPECT_EQ(plain->PixelAt(4, 4), 0xFF000000u);
    EXPECT_EQ(plain->PixelAt(12, 4), 0u);
}

// Eight threads asking for the same and for different icons at once get one bitmap per request key.
TEST(UIIcons, ConcurrentRequests)
{
    UIColorManager::Get();
    const char* codes[] = {"undo", "redo", "keyb", "info", "PLAY", "STOP", "clea", "arr>"};
    // The outer vector has its full size before the threads start and each thread appends only to
    // its own entry, so the test needs no lock of its own.
    std::vector<std::vector<PDrawSurface*>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                // The heights run through 12 to 15, so 160 requests per thread ask for 32
                // different bitmaps, most of them repeatedly.
                for (int round = 0; round < 20; ++round)
                    for (const char* code : codes)
                        seen[t].push_back(GetIconBitmap(Code(code), 0xA00000, 12 + round % 4, 0));
            });
    for (std::thread& thread : threads)
        thread.join();
    // The threads ask in the same order, so the lists must match pointer by pointer. The check for
    // null follows because lists of nulls would also be equal.
    for (int t = 1; t < 8; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    for (PDrawSurface* icon : seen[0])
        ASSERT_NE(icon, nullptr);
}

// All icons on one sheet, white on the "Dark V5" window background, in table order.
TEST(UIIconsGolden, ContactSheet)
{
    constexpr int kSize = 16, kCell = 20, kColumns = 22;
    // Rounds up, so that a last row that is not full still gets its space: (333 + 21) / 22 = 16.
    const int rows = (CountIconTableRows() + kColumns - 1) / kColumns;
    PDrawSurface sheet;
    ASSERT_TRUE(sheet.InitFromRect(PRect{0, 0, float(kColumns * kCell), float(rows * kCell)}));
    sheet.FillRect(sheet.Bounds(), pixel_mode::Copy, 0xFF2F2F2F);
    for (int i = 0; i < CountIconTableRows(); ++i)
    {
        uint32_t code = 0;
        GetIconTableRow(i, &code, nullptr);
        const PDrawSurface* icon = GetIconBitmap(code, 0xFFFFFFFF, kSize, 0);
        ASSERT_NE(icon, nullptr);
        // The 2 added centres a 16 pixel icon in its 20 pixel cell. The last icon, 332, is in
        // column 2 of row 15 and so lies at (42, 302).
        const float x = float(i % kColumns * kCell + 2), y = float(i / kColumns * kCell + 2);
        sheet.DrawBitmap(icon, PRect{x, y, x + kSize, y + kSize}, pixel_mode::Blend);
    }
    EXPECT_TRUE(MatchesGolden(sheet, "icons_contact_sheet"));
}

TEST(UIThemeMarkupServices, ResolvesThroughTheManagerAndTheIcons)
{
    UIThemeMarkupServices services;
    UIColorManager* manager = UIColorManager::Get();
    EXPECT_EQ(services.GetColor(0xF10000), manager->GetColor(0xF10000));
    // A colour that already carries an alpha comes back unchanged; the token above is looked up in
    // the manager.
    EXPECT_EQ(services.GetColor(0xFF123456), 0xFF123456u);
    EXPECT_EQ(services.GetIconBitmap(FourCC("warn"), 0xFFFFFFFF, 14, 0),
              GetIconBitmap(FourCC("warn"), 0xFFFFFFFF, 14, 0));
    PRect frame;
    EXPECT_FALSE(services.GetElementFrame(nullptr, &frame));

    InstallUIMarkupServices(&services);
    EXPECT_EQ(ResolveThemeColor(0xF30000), manager->GetColor(0xF30000));
    // The services object is local to the test, so it is taken out again before it is destroyed;
    // otherwise a later lookup would use a dangling pointer.
    InstallUIMarkupServices(nullptr);
}

} // namespace
