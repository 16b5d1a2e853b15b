#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UILevelMeter.h"
#include "ui/toolkit/UIStyledRect.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The same few pieces in the colours of each built-in theme: window, list and text-field backgrounds, a
// button and a selected button in the theme's own edge, radius and shading, icons in the SVG button colours,
// and a level meter. Icons are rendered from the resolved colours, so each theme gets its own bitmaps.
void DrawThemeSheet(PDrawSurface* s, const UIColorManager& theme)
{
    auto colour = [&](uint32_t token) { return theme.GetColor(token); };
    s->FillRect(s->Bounds(), pixel_mode::Copy, colour(0xF00000));
    s->FillRect({4, 4, 60, 40}, pixel_mode::Copy, colour(0xF60000));
    s->FillRect({4, 4, 60, 14}, pixel_mode::Copy, colour(0xF70000));
    PRect field{4, 44, 60, 58};
    DrawStyledRect(s, &field, 1, colour(0xEC0000), 0, colour(0xE80000), 0, false, false,
                   styled_corners::kAll);

    const int radius = int(colour(0xB3FFFF));
    PRect button{66, 4, 126, 24};
    DrawStyledRect(s, &button, int(colour(0xB5FFFF)), colour(0xB40000), radius, colour(0xB00000),
                   int(colour(0xB6FFFF)), false, false, styled_corners::kAll);
    PRect selected{66, 30, 126, 50};
    DrawStyledRect(s, &selected, int(colour(0xC5FFFF)), colour(0xC40000), int(colour(0xC3FFFF)),
                   colour(0xC00000), int(colour(0xC6FFFF)), true, false, styled_corners::kAll);

    const uint32_t icons[] = {FourCC("PLAY"), FourCC("STOP"), FourCC("warn"),
                              FourCC("info"), FourCC("chck"), FourCC("undo")};
    for (int i = 0; i < 6; ++i)
    {
        const uint32_t tint = colour(i < 3 ? 0xA00000 : 0xA10000);
        const PDrawSurface* icon = GetIconBitmap(icons[i], tint, 14, 0);
        ASSERT_NE(icon, nullptr);
        const float x = 132 + float(i % 3) * 18, y = 6 + float(i / 3) * 20;
        s->DrawBitmap(icon, PRect{x, y, x + 14, y + 14}, pixel_mode::Blend);
    }
    DrawLevelMeter(s, PRect{132, 46, 184, 55}, 0.5f, 1.2f);
}

class ThemeSheet : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ThemeSheet, MatchesGolden)
{
    UIColorManager theme;
    theme.RegisterDefaultColors();
    theme.ApplyBuiltinTheme(GetParam(), false);
    PDrawSurface sheet;
    ASSERT_TRUE(sheet.InitFromRect(PRect{0, 0, 188, 62}));
    DrawThemeSheet(&sheet, theme);
    std::string name = std::string("theme_") + GetParam();
    for (char& c : name)
        if (c == ' ' || c == '.') c = '_';
    EXPECT_TRUE(MatchesGolden(sheet, name));
}

INSTANTIATE_TEST_SUITE_P(BuiltinThemes, ThemeSheet,
                         ::testing::Values("Dark V5", "Dark", "Dark With Orange", "Desert", "Ondrel Dark",
                                           "Windy 10", "OS Y Light", "Tavrel.Default", "Lirra.Default"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == ' ' || c == '.') c = '_';
                             return name;
                         });

} // namespace
