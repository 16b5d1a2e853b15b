/*
 * Draws one sheet per built-in theme and compares it with a golden image named after that theme.
 * Three functions stack their output on one 236 by 160 surface: single pieces from the top,
 * widgets from y 62 and panel surfaces from y 116. The pieces read colours from a manager passed
 * in, while the other two build element trees under a root on the stack and get no manager, so the
 * test sets up both sources from the same theme name. The pieces must come first, because their
 * opening fill covers the whole surface.
 */
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UILevelMeter.h"
#include "ui/toolkit/UIRoundedBackground.h"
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
    // GetColor follows links between entries, so a token such as 0xF60000, which may just point at
    // 0xF00000, still gives a colour that can be drawn.
    auto colour = [&](uint32_t token) { return theme.GetColor(token); };
    s->FillRect(s->Bounds(), pixel_mode::Copy, colour(0xF00000));
    s->FillRect({4, 4, 60, 40}, pixel_mode::Copy, colour(0xF60000));
    s->FillRect({4, 4, 60, 14}, pixel_mode::Copy, colour(0xF70000));
    PRect field{4, 44, 60, 58};
    DrawStyledRect(s, &field, 1, colour(0xEC0000), 0, colour(0xE80000), 0, false, false,
                   styled_corners::kAll);

    // Ids ending in 0xFFFF hold plain numbers, not colours, hence the casts to int. In "Dark V5",
    // for example, this radius is 4 and the edge width 0xB5FFFF is 0.
    const int radius = int(colour(0xB3FFFF));
    PRect button{66, 4, 126, 24};
    DrawStyledRect(s, &button, int(colour(0xB5FFFF)), colour(0xB40000), radius, colour(0xB00000),
                   int(colour(0xB6FFFF)), false, false, styled_corners::kAll);
    PRect selected{66, 30, 126, 50};
    DrawStyledRect(s, &selected, int(colour(0xC5FFFF)), colour(0xC40000), int(colour(0xC3FFFF)),
                   colour(0xC00000), int(colour(0xC6FFFF)), true, false, styled_corners::kAll);

    const uint32_t icons[] = {FourCC("PLAY"), FourCC("STOP"), FourCC("warn"),
                              FourCC("info"), FourCC("chck"), FourCC("undo")};
    // The index picks both tint and place: the first three icons form the upper row in 0xA00000,
    // the rest the lower row in 0xA10000. For i = 4 the integer division gives row 1 and the
    // remainder column 1, so the icon lands at x 150, y 26.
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

// The widgets below the pieces, in the colours of the process-wide theme: buttons off and on, a check box, a
// radio button, a segmented button group and a label group captioning a drop-down field.
void DrawThemeWidgets(PDrawSurface* s, float top)
{
    UIElement root(VERTICAL, nullptr, 0, 0);
    root.SetFrame(PRect(0, top, float(s->Width()), float(s->Height())));
    // Preferred sizes are read only after the limits have been calculated, and the children are
    // laid out last, once their parent has its final size. The result is a plain UIElement
    // pointer, so callers that set a state cast it back to UIButton.
    auto place = [&root](UIElement* element, float x, float y)
    {
        root.AddChild(element, -1);
        if (element->GroupKind() != 0)
            element->CalculateGroupLimits();
        else
            element->CalculateLimits();
        element->MoveTo(PPoint(x, y), false);
        element->ResizeTo(element->PreferredWidth(), element->PreferredHeight(), false);
        element->LayoutChildren(element->PreferredWidth(), element->PreferredHeight());
        return element;
    };
    place(new UIButton("Play", 0u, nullptr), 4, top + 2);
    static_cast<UIButton*>(place(new UIButton("Stop", 0u, nullptr), 60, top + 2))->SetState(1);
    static_cast<UIButton*>(place(new UICheckBox("Snap", 0u, nullptr, false), 116, top + 2))->SetState(1);
    place(new UICheckBox("Loop", 0u, nullptr, true), 172, top + 2);

    // The group gets its buttons before it is placed, because placing measures it at once.
    auto* group = new UIButtonGroup(0, true, false, 0, 0, 120, false, false);
    for (const char* label : {"Bar", "Beat", "Tick"})
        group->AddChild(new UIButton(label, 0u, nullptr), -1);
    place(group, 4, top + 28);
    static_cast<UIButton*>(group->ChildAt(1))->SetState(1);

    auto* field = new UIButton("Dorian", 0u, nullptr);
    field->SetStyle(button_style::kDropDown);
    place(new UILabelGroup("Mode", 36, field), 120, top + 28);

    DrawElementTree(s, &root, s->Bounds());
}

// The surfaces panels are built from, below the widgets: a gradient background with its resize grip, a
// rounded background with a bevelled edge, a ring border around a text field and a bubble pointing up.
void DrawThemeSurfaces(PDrawSurface* s, float top)
{
    UIElement root(VERTICAL, nullptr, 0, 0);
    root.SetFrame(PRect(0, top, float(s->Width()), float(s->Height())));
    // Unlike the helper for the widgets, this one measures nothing: the caller gives the frame, in
    // the coordinates of the root's own frame, which is why top is added to both y values.
    auto place = [&root](UIElement* element, const PRect& frame)
    {
        root.AddChild(element, -1);
        element->SetFrame(frame);
        return element;
    };
    auto* background = new UIBackground(0xE00000, 0);
    background->gradientKind = UIBackground::kVerticalGradient;
    background->secondColorToken = 0xF10000;
    background->resizeGrip = true;
    place(background, PRect(4, top + 2, 56, top + 40));

    auto* rounded = new UIRoundedBackground(0xF70000, 0xF60000);
    rounded->gradientKind = 1;
    rounded->edgeStyle = UIRoundedBackground::kBevelledEdge;
    rounded->edgeColor = ThemeColor(0xEC0000);
    place(rounded, PRect(62, top + 2, 114, top + 40));

    auto* ring = new UIBorder(0u);
    ring->kind = UIBorder::kRingTokens;
    ring->lineWidth = 3;
    ring->leftTokens = ring->topTokens = {0xF10000, 0x60FFFFFF, 0xF00D28};
    ring->rightTokens = ring->bottomTokens = {0xEC0000, 0x60000000, 0xF00D28};
    place(ring, PRect(120, top + 8, 168, top + 34));

    auto* bubble = new UIBubbleLayer(0xAF0000);
    bubble->edgeStyle = 1;
    bubble->edgeWidth = 1;
    bubble->edgeColor = ThemeColor(0xEC0000);
    bubble->pointerSide = UIBubbleLayer::kTop;
    bubble->pointerLength = 6;
    bubble->pointerPosition = 0.3f;
    place(bubble, PRect(174, top + 2, 232, top + 40));

    DrawElementTree(s, &root, s->Bounds());
}

class ThemeSheet : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ThemeSheet, MatchesGolden)
{
    UIColorManager theme;
    theme.RegisterDefaultColors();
    theme.ApplyBuiltinTheme(GetParam(), false);
    // Must stay a named object: it has to live until the widgets and surfaces below are drawn.
    ThemeScope widgets(GetParam());
    PDrawSurface sheet;
    ASSERT_TRUE(sheet.InitFromRect(PRect{0, 0, 236, 160}));
    DrawThemeSheet(&sheet, theme);
    DrawThemeWidgets(&sheet, 62);
    DrawThemeSurfaces(&sheet, 116);
    std::string name = std::string("theme_") + GetParam();
    // Spaces and dots become underscores, so "Tavrel.Default" is compared with the image
    // theme_Tavrel_Default.
    for (char& c : name)
        if (c == ' ' || c == '.') c = '_';
    EXPECT_TRUE(MatchesGolden(sheet, name));
}

INSTANTIATE_TEST_SUITE_P(BuiltinThemes, ThemeSheet,
                         ::testing::Values("Dark V5", "Dark", "Dark With Orange", "Desert", "Ondrel Dark",
                                           "Windy 10", "OS Y Light", "Tavrel.Default", "Lirra.Default"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so the theme names are changed in the same way as
                             // for the images.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == ' ' || c == '.') c = '_';
                             return name;
                         });

} // namespace
