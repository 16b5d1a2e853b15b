/*
 * Checks the version line the program gives about itself and the picture of its name. The text
 * cases go through GetVersionText, whose answer depends on its arguments and on the build last set
 * with SetRunningBuild, so the order of those calls matters. The picture is compared with a stored
 * image first, then probed at single pixels for its colours.
 */
#include "editor/VersionText.h"

#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "ui/toolkit/UIRasterGraphics.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

TEST(VersionTextTest, VersionTextWithAndWithoutNameAndDate)
{
    struct Case
    {
        bool name;
        const char* date;
        const char* text;
    };
    const Case cases[] = {
        {false, nullptr, "Version 6.2 (build 2) (VST3 x64)"},
        {true, nullptr, "Velquor Version 6.2 (build 2) (VST3 x64)"},
        {true, "Sep  8 2026", "Velquor Version 6.2 (build 2) (VST3 x64) (Built on Sep  8 2026)"},
        {false, "Dec 18 2026", "Version 6.2 (build 2) (VST3 x64) (Built on Dec 18 2026)"},
    };
    for (const Case& c : cases)
    {
        // Starts with other text, so a result appended to it instead of replacing it fails the
        // comparison.
        PString out("stale");
        EXPECT_STREQ(GetVersionText(out, c.name, c.date).String(), c.text);
    }
    // The standalone program names itself.
    SetRunningBuild(RunningBuild::Standalone);
    PString standalone;
    EXPECT_STREQ(GetVersionText(standalone, true, nullptr).String(),
                 "Velquor Version 6.2 (build 2) (Standalone x64)");
    // The build is remembered between calls, so it is put back before the checks below, which
    // expect VST3 again.
    SetRunningBuild(RunningBuild::Plugin);
    PString plugin;
    EXPECT_STREQ(GetVersionText(plugin, false, nullptr).String(), "Version 6.2 (build 2) (VST3 x64)");
    // The program's own build date has the compiler's form.
    PString built;
    // The bool picks another overload than the date texts above, since true does not convert to a
    // pointer.
    GetVersionText(built, true, true);
    EXPECT_TRUE(
        std::regex_match(built.String(), std::regex(R"(Velquor Version 6\.2 \(build 2\) \(VST3 x64\) )"
                                                    R"(\(Built on [A-Z][a-z]{2} [ 1-3][0-9] \d{4}\))")))
        << built.String();
}

TEST(VersionTextTest, TitleImageShowsTheNameInTheGradient)
{
    PFontManager* fonts = PFontManager::Get();
    // The font manager is shared, so scale and size offset are fixed before drawing; other values
    // could change the letters' size and miss the stored image.
    fonts->SetUIScale(1);
    fonts->SetUserSizeOffset(0);
    fonts->LoadEmbeddedFonts();
    std::unique_ptr<UIElement> image(CreateTitleImage(40));
    auto* raster = dynamic_cast<UIRasterGraphics*>(image.get());
    ASSERT_NE(raster, nullptr);
    const PDrawSurface* bitmap = raster->Bitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(MatchesGolden(*bitmap, "VersionTitleImage"));

    // The letters carry the gradient: violet at the left, blue at the right; the ground stays transparent.
    uint32_t left = 0, right = 0;
    // Walks in from the edge to the first column with a nearly opaque pixel; paler edge pixels are
    // passed over. If none is found the colour stays 0 and the red comparison fails.
    for (int32_t x = 0; x < bitmap->Width() && left == 0; ++x)
        for (int32_t y = 0; y < bitmap->Height(); ++y)
            if ((bitmap->PixelAt(x, y) >> 24) >= 0xF0) left = bitmap->PixelAt(x, y);
    for (int32_t x = bitmap->Width() - 1; x >= 0 && right == 0; --x)
        for (int32_t y = 0; y < bitmap->Height(); ++y)
            if ((bitmap->PixelAt(x, y) >> 24) >= 0xF0) right = bitmap->PixelAt(x, y);
    EXPECT_GT((left >> 16) & 0xFF, (right >> 16) & 0xFF) << "more red at the left";
    EXPECT_EQ(left & 0xFF, 179u);
    EXPECT_EQ(right & 0xFF, 179u);
    EXPECT_EQ(bitmap->PixelAt(0, 0) >> 24, 0u);
}
