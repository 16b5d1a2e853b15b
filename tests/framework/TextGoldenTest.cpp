/*
 * Renders text onto small surfaces and compares each finished picture with a stored image. The
 * fixture sets up the font manager the same way before each test, hands out fonts through Font and
 * gives them back in TearDown. Most text goes through Draw, which formats a block and paints it at
 * a position. A picture is compared once, after all its drawing, so a difference in one string
 * fails the whole test.
 */
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"

#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

// Whole pictures of rendered text, compared pixel-exactly with tests/data/golden/fText*.png. FreeType and the
// fonts come from Debian 12, so the pixels are stable; see tests/support/GoldenImage.h for regenerating the
// images after a deliberate change (VQ_UPDATE_GOLDEN=1).

namespace
{

class TextGolden : public testing::Test
{
protected:
    // Scale, size offset and aliases belong to the manager and would change the pixels if an
    // earlier test left other values behind. Both "system" and "chord" are pointed at Roboto.
    void SetUp() override
    {
        fManager = PFontManager::Get();
        fManager->SetUIScale(1);
        fManager->SetUserSizeOffset(0);
        fManager->LoadEmbeddedFonts();
        fManager->SetFontAlias("system", "Roboto");
        fManager->SetFontAlias("chord", "Roboto");
    }

    // Each call adds one entry to fFonts, and TearDown releases once per entry, so a test must not
    // release the font itself.
    PFont* Font(const char* name, int32_t flags, float size)
    {
        PFont* font = fManager->GetFont(name, flags, size, 0);
        EXPECT_NE(font, nullptr);
        fFonts.push_back(font);
        return font;
    }
    void TearDown() override
    {
        for (PFont* font : fFonts)
            font->Release();
    }

    // Coordinates may be fractions, as in 3.6 and 20.2. The block lives only for this call, so the
    // surface must hold the result when Draw returns.
    static void Draw(PDrawSurface& surface, const char* text, PFont* font, uint32_t colour, float x, float y,
                     int16_t wrap = 0)
    {
        PFormattedText block(text, font, colour);
        block.SetWrapWidth(wrap);
        const PPoint origin(x, y);
        EXPECT_TRUE(block.Draw(&surface, &origin));
    }

    PFontManager* fManager = nullptr;
    std::vector<PFont*> fFonts;
};

} // namespace

TEST_F(TextGolden, PlainTextAndSymbols)
{
    PDrawSurface s = MakeSurface(160, 40, 0xFFFFFFFF);
    PFont* font = Font("system", 0, 12);
    Draw(s, "Velquor 6: chords & scales", font, 0xFF000000, 3, 2);
    // The literal is split because a hex escape takes in every hex digit that follows. Joined up,
    // the digit 5 would become part of the escape before it and not a character of its own.
    Draw(s,
         "C\xE2\x99\xAFm7\xE2\x99\xAD"
         "5 \xE2\x86\x92 G\xE2\x99\xAD"
         "maj9 \xE2\x99\xAE \xE2\x96\xB6",
         font, 0xFF203080, 3.6f, 20.2f);
    EXPECT_TRUE(MatchesGolden(s, "text_plain"));
}

TEST_F(TextGolden, MarkupStylesColoursAndSizes)
{
    PDrawSurface s = MakeSurface(240, 64, 0xFF202830);
    PFont* font = Font("system", 0, 12);
    // One block with two lines, split at the newline. The colour tag appears with six and with
    // eight digits, so both forms are in the picture.
    Draw(s,
         "[b]Bold[/b] [i]italic[/i] [c:FF8040]orange[/c] [m]medium[/m] [l]light[/l] [k]black[/k]\n"
         "[*1.5]Larger[/*] [n]condensed[/n] [u]underlined[/u] [f:Oswald]TITLE[/f] [c:8040C0FF]half[/c]",
         font, 0xFFE0E0E0, 4, 4);
    EXPECT_TRUE(MatchesGolden(s, "text_markup"));
}

TEST_F(TextGolden, WrappedTabbedAndTruncated)
{
    PDrawSurface s = MakeSurface(160, 112, 0xFFF4F0E8);
    PFont* font = Font("system", 0, 12);
    // Starting at x = 4 with a wrap width of 150, the lines end by 154 on a surface 160 wide.
    Draw(s, "A chord progression is a [b]series[/b] of chords played in order.", font, 0xFF303030, 4, 2, 150);
    Draw(s, "Tempo:  [d1]120 bpm\nKey:[t1]C major", font, 0xFF005080, 4, 56);

    PFormattedText end("Truncated at the end of a long label", font, 0xFF800000);
    // Truncation has to come before Draw. The two labels share a row: 4 + 100 = 104 stays left of
    // 106, and 106 + 52 = 158 stays inside 160.
    end.Truncate(100, false);
    const PPoint endAt(4, 94);
    end.Draw(&s, &endAt);
    PFormattedText start("Truncated at the start of a long label", font, 0xFF800000);
    start.Truncate(52, true);
    const PPoint startAt(106, 94);
    start.Draw(&s, &startAt);
    EXPECT_TRUE(MatchesGolden(s, "text_wrapped"));
}

TEST_F(TextGolden, NamedSizesAndCondensedSigns)
{
    PDrawSurface s = MakeSurface(200, 72, 0xFFFFFFFF);
    float x = 2;
    // The size is part of the name here and the size argument is 0.
    for (const char* name : {"system-4", "system-2", "system+0", "system+4", "system+8", "system+16"})
    {
        PFont* font = Font(name, 0, 0);
        Draw(s, "Ag", font, 0xFF000000, x, 2);
        int32_t width = 0;
        fManager->StringWidth("Ag", &width, nullptr, font);
        // Each sample starts 4 pixels after the measured end of the one before, so a wrong width
        // also moves the samples to its right.
        x += static_cast<float>(width + 4);
    }
    // Both fonts draw the same signs at size 16, one row above the other, so the picture shows
    // condensed and regular forms together.
    PFont* condensed = Font("systemcond", 0, 16);
    PFont* regular = Font("system", 0, 16);
    Draw(s,
         "B\xE2\x99\xAD"
         "7 F\xE2\x99\xAF"
         "9 condensed",
         condensed, 0xFF000000, 2, 34);
    Draw(s,
         "B\xE2\x99\xAD"
         "7 F\xE2\x99\xAF"
         "9 regular",
         regular, 0xFF000000, 2, 52);
    EXPECT_TRUE(MatchesGolden(s, "text_sizes"));
}
