#include "ui/toolkit/UIButton.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UICheckBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace
{

// The default font's numbers that button sizes are made of.
struct font_numbers
{
    float ascent = 0;
    float inner = 0; // ascent + descent + line gap (at least 2)
    float line = 0;  // row height
    float offset = 0;
    float box = 0;    // side of the check-mark square
    float spacer = 0; // room from the box to the label
};

font_numbers DefaultFontNumbers()
{
    font_numbers n;
    PFontManager* manager = PFontManager::Get();
    PFont* font = manager->GetSystemFont();
    int32_t a = 0, d = 0, g = 0;
    font->GetAscentDescentGap(&a, &d, &g);
    n.ascent = float(a);
    n.inner = float(a + d + std::max(g, 2));
    n.line = manager->GetLineHeight(&n.offset, font);
    font->Release();
    n.box = std::floor(n.inner + 2);
    n.spacer = std::floor(1.5f * n.inner);
    return n;
}

struct text_size
{
    float w = 0, h = 0;
};

text_size Measure(const char* text)
{
    PFormattedText block(text, nullptr, 0xFF000000);
    int32_t w = 0, h = 0;
    block.GetSize(&w, &h);
    return {float(w), float(h)};
}

// A one-line row of text: the row height unless the text (with what stands above it) needs more.
float Row(const font_numbers& f, float textHeight, float above)
{
    return textHeight + above + 3 < f.line ? f.line : textHeight + f.offset + 3;
}

struct expected_size
{
    float width, height;
    float leftInset = -1; // -1: not checked
    float contentWidth = -1;
};

struct sizing_row
{
    const char* name;
    std::function<UIButton*()> make;
    std::function<expected_size(const font_numbers&)> expected;
};

PDrawSurface* TestIcon()
{
    static PDrawSurface icon;
    if (!icon.HasPixels())
    {
        icon.InitFromRect(PRect{0, 0, 16, 16});
        icon.FillRect(icon.Bounds(), pixel_mode::Copy, 0xFFFF0000);
    }
    return &icon;
}

UIButton* Button(const char* label, uint32_t style, uint64_t extraBehaviour = 0)
{
    auto* button = new UIButton(label, 0u, nullptr);
    button->SetStyle(style);
    button->SetBehaviour(button->Behaviour() | extraBehaviour);
    return button;
}

class UIButtonSizing : public ::testing::Test
{
protected:
    ThemeScope theme{"Dark V5"};
};

TEST_F(UIButtonSizing, StylesAsTable)
{
    const text_size ok = Measure("OK");
    const text_size snap = Measure("Snap");
    const text_size second = Measure("Second line");
    const text_size rate = Measure("Rate");
    const text_size twelve = Measure("12");

    const sizing_row rows[] = {
        {"default button: one line high, 30 wider than its label",
         [] { return new UIButton("OK", 0u, nullptr); },
         [&](const font_numbers& f) {
             return expected_size{ok.w + 30, f.line};
         }},
        {"fixed horizontal padding 10",
         []
         {
             UIButton* b = new UIButton("OK", 0u, nullptr);
             b->SetFixedPadding(10, -1);
             return b;
         },
         [&](const font_numbers& f) {
             return expected_size{ok.w + 10, f.line};
         }},
        {"fixed vertical padding 2",
         []
         {
             UIButton* b = new UIButton("OK", 0u, nullptr);
             b->SetFixedPadding(-1, 2);
             return b;
         },
         [&](const font_numbers&) {
             return expected_size{ok.w + 30, ok.h + 2};
         }},
        {"flat text sizes like the default", [] { return Button("OK", button_style::kFlatText); },
         [&](const font_numbers& f) {
             return expected_size{ok.w + 30, f.line};
         }},
        {"icon left of the label: label + icon + 7, plus the padded kinds' 10",
         []
         {
             UIButton* b = Button("OK", button_style::kIconLeft);
             b->SetIcons(TestIcon(), nullptr, nullptr);
             return b;
         },
         [&](const font_numbers& f) {
             return expected_size{ok.w + 16 + 7 + 10, Row(f, ok.h, -1)};
         }},
        {"icon right of the label: the label, padded to the minimum width",
         [] { return Button("OK", button_style::kIconRight); },
         [&](const font_numbers&) {
             return expected_size{ok.w + 10, ok.h};
         }},
        {"icon only takes the icon's size",
         []
         {
             UIButton* b = Button("", button_style::kIcon);
             b->SetIcons(TestIcon(), nullptr, nullptr);
             return b;
         },
         [&](const font_numbers&) {
             return expected_size{16, 16};
         }},
        {"icon only without an icon keeps its frame",
         []
         {
             UIButton* b = Button("", button_style::kIcon);
             b->SetFrame(PRect(0, 0, 17, 9));
             return b;
         },
         [&](const font_numbers&) {
             return expected_size{17, 9};
         }},
        {"drop-down: twice the ascent and 8 beside the label",
         [] { return Button("OK", button_style::kDropDown); },
         [&](const font_numbers& f) {
             return expected_size{2 * f.ascent + ok.w + 8, f.line, 0, 2 * f.ascent + ok.w + 8};
         }},
        {"spinner with a caption: the caption and 10 before the content",
         []
         {
             UIButton* b = Button("OK", button_style::kSpinner, UIB_SECOND_RIGHT);
             b->SetSecondLabel("Rate");
             return b;
         },
         [&](const font_numbers& f) {
             return expected_size{2 * f.ascent + ok.w + 8 + rate.w + 10, f.line, rate.w + 10};
         }},
        {"drop-down without content width",
         [] { return Button("OK", button_style::kDropDown, UIB_NO_CONTENT_WIDTH); },
         [&](const font_numbers& f) {
             return expected_size{2 * f.ascent + ok.w + 8, f.line, 0, 0};
         }},
        {"check box: box, spacer and label", [] { return new UICheckBox("Snap", 0u, nullptr, false); },
         [&](const font_numbers& f) {
             return expected_size{snap.w + f.spacer + 1, Row(f, snap.h, 1), 1, f.box};
         }},
        {"check box without a label: the box alone", [] { return new UICheckBox("", 0u, nullptr, false); },
         [&](const font_numbers& f) {
             return expected_size{f.box + 2, Row(f, 0, 1), 1, f.box};
         }},
        {"radio button with a minimum inset of 20",
         []
         {
             auto* b = new UICheckBox("Snap", 0u, nullptr, true);
             b->SetMinimumCheckInset(20);
             return b;
         },
         [&](const font_numbers& f) {
             return expected_size{snap.w + f.spacer + 1, Row(f, snap.h, 1), 21, f.box};
         }},
        {"second line below the label",
         []
         {
             UIButton* b = Button("OK", button_style::kText, UIB_SECOND_BELOW);
             b->SetSecondLabel("Second line");
             return b;
         },
         [&](const font_numbers& f) {
             return expected_size{std::max(ok.w, second.w) + 30, second.h + f.line + f.line - ok.h};
         }},
        {"second text beside the label",
         []
         {
             UIButton* b = Button("OK", button_style::kText);
             b->SetSecondText("12");
             return b;
         },
         [&](const font_numbers& f) {
             return expected_size{twelve.w + ok.w + 12 + 30, f.line};
         }},
    };

    const font_numbers f = DefaultFontNumbers();
    for (const sizing_row& row : rows)
    {
        std::unique_ptr<UIButton> button(row.make());
        button->CalculateLimits();
        const expected_size e = row.expected(f);
        EXPECT_EQ(button->PreferredWidth(), e.width) << row.name;
        EXPECT_EQ(button->PreferredHeight(), e.height) << row.name;
        // The layout rules of a button fix its size to the preferred one.
        EXPECT_EQ(button->MinWidth(), button->PreferredWidth()) << row.name;
        EXPECT_EQ(button->MaxHeight(), button->PreferredHeight()) << row.name;
        if (e.leftInset >= 0)
        {
            EXPECT_EQ(button->ContentInsets()[0], e.leftInset) << row.name;
        }
        if (e.contentWidth >= 0)
        {
            EXPECT_EQ(button->ContentInsets()[2], e.contentWidth) << row.name;
        }
    }
}

TEST_F(UIButtonSizing, CheckBoxesCentreTheirBoxOnTheRow)
{
    const font_numbers f = DefaultFontNumbers();
    UICheckBox box("Snap", 0u, nullptr, false);
    box.CalculateLimits();
    EXPECT_EQ(box.ContentInsets()[1], std::floor((f.line - f.box) * 0.5f));
    EXPECT_EQ(box.ContentInsets()[3], f.box);
    EXPECT_EQ(box.TextPosition()[0], f.spacer);
    EXPECT_EQ(box.TextPosition()[1], f.offset);
}

TEST_F(UIButtonSizing, WithoutFixingRulesTheMinimumKeepsThePaddedKindsMargin)
{
    UIButton button("OK", 0u, nullptr);
    button.ClearLayoutRules();
    button.SetSizeLimits(-1, -1, -1, -1, 0, -1);
    button.AddFlags(UI_ADJUST_MAXIMUM_WIDTH);
    button.CalculateLimits();
    const text_size ok = Measure("OK");
    EXPECT_EQ(button.MinWidth(), ok.w + 10);
    EXPECT_EQ(button.MaxWidth(), ok.w + 30);
    EXPECT_EQ(button.PreferredWidth(), ok.w + 30);

    button.AddFlags(UI_SET_PREFERRED_WIDTH_TO_MINIMUM);
    button.CalculateLimits();
    EXPECT_EQ(button.PreferredWidth(), ok.w + 10);
}

// A largest width given in pixels (what a long label needs at the default font, too little at a large one)
// gives way to the label: the button, a check box among them, is as wide as its label asks and no label is
// shortened.
TEST_F(UIButtonSizing, AWidthLimitInPixelsGivesWayToTheLabel)
{
    const text_size label = Measure("Auto-Harmonize");
    UIButton button("Auto-Harmonize", 0u, nullptr);
    button.SetSizeLimits(10, label.w - 20, -1, -1, NO_RESIZE, -1);
    button.CalculateLimits();
    EXPECT_GE(button.MaxWidth(), label.w);
    button.SetFrame(PRect(0, 0, button.MaxWidth(), button.PreferredHeight()));
    EXPECT_FALSE(button.Placement().shortened);

    UICheckBox box("Host Signature", 0u, nullptr, false);
    box.CalculateLimits();
    const float own = box.MinWidth();
    box.SetSizeLimits(own, own - 30, -1, -1, 0, 0.5f);
    box.CalculateLimits();
    EXPECT_EQ(box.MaxWidth(), own);
}

// An icon-left button at its own width shows its whole label right of its icon, whichever way the label is
// aligned and however wide the icon (icons made as high as the text grow with the UI font); up to a 16-unit
// icon its width stays label + icon + 7, plus the padding.
TEST_F(UIButtonSizing, IconLeftButtonsHoldTheirLabelBesideAnIconOfAnyWidth)
{
    const text_size label = Measure("Presets");
    const std::pair<const char*, uint32_t> styles[] = {
        {"centred", button_style::kIconLeft},
        {"from the left", button_style::kIconLeft | UIBS_ALIGN_LEFT},
        {"to the right", button_style::kIconLeft | UIBS_ALIGN_RIGHT},
    };
    for (const int32_t side : {8, 16, 17, 18, 22, 40, 57})
    {
        PDrawSurface icon;
        icon.InitFromRect(PRect{0, 0, float(side), float(side)});
        for (const auto& [name, style] : styles)
        {
            const std::string what = std::string(name) + ", icon " + std::to_string(side);
            UIButton button("Presets", 0u, nullptr);
            button.SetStyle(style);
            button.SetIcons(&icon, nullptr, nullptr);
            button.CalculateLimits();
            if (side <= 16)
            {
                EXPECT_EQ(button.PreferredWidth(), label.w + float(side) + 7 + 10) << what;
            }
            button.SetFrame(PRect(0, 0, button.PreferredWidth(), button.PreferredHeight()));
            const button_placement place = button.Placement();
            EXPECT_FALSE(place.shortened) << what;
            EXPECT_GE(place.icon.left, 0) << what;
            EXPECT_LE(place.icon.right, place.label.x) << what << ": the icon reaches under the label";
            EXPECT_LE(place.label.x + place.labelWidth, place.content.right) << what << ": the label is cut";
        }
    }
}

TEST_F(UIButtonSizing, LabelsAreShortenedToTheirRoomAndComeBack)
{
    UIButton button("A rather long label", 0u, nullptr);
    button.CalculateLimits();
    const float full = button.LabelWidth();
    PDrawSurface canvas = WindowCanvas(200, 30);

    button.SetFrame(PRect(0, 0, std::floor(full / 2), 20));
    button.Draw(&canvas);
    const PString& shown = button.ShownLabel();
    EXPECT_TRUE(shown.EndsWith("...")) << shown.String();
    EXPECT_LE(Measure(shown.String()).w, std::floor(full / 2));

    button.SetTruncateAtStart(true);
    button.Draw(&canvas);
    EXPECT_EQ(std::string(button.ShownLabel().String()).rfind("...", 0), 0u) << button.ShownLabel().String();

    button.SetFrame(PRect(0, 0, full + 30, 20));
    button.Draw(&canvas);
    EXPECT_STREQ(button.ShownLabel().String(), "A rather long label");

    // A sizing pass also brings the full label back.
    button.SetFrame(PRect(0, 0, 20, 20));
    button.Draw(&canvas);
    button.CalculateLimits();
    EXPECT_STREQ(button.ShownLabel().String(), "A rather long label");
    EXPECT_EQ(button.LabelWidth(), full);
}

// A shortened label shows whole in the help bubble, under the button's own help; once the label fits again
// the bubble holds only that help, and help the owner sets later stays the button's own.
TEST_F(UIButtonSizing, AShortenedLabelShowsWholeInTheHelpBubble)
{
    constexpr const char* kLabel = "Scale chords from scale root: C Dm Em F G Am Bdim";
    PDrawSurface canvas = WindowCanvas(600, 30);
    struct help_case
    {
        const char* name;
        const char* ownHelp;
    };
    for (const help_case& c :
         {help_case{"with help of its own", "Chords to fill with"}, help_case{"without", ""}})
    {
        UIButton button(kLabel, 0u, nullptr);
        if (*c.ownHelp != 0) button.SetHelpText(c.ownHelp);
        button.CalculateLimits();
        const float full = button.LabelWidth();
        const std::string own = c.ownHelp;
        const std::string whole = own.empty() ? std::string(kLabel) : own + "\n" + kLabel;

        button.SetFrame(PRect(0, 0, std::floor(full / 2), 20));
        button.Draw(&canvas);
        ASSERT_TRUE(button.Placement().shortened) << c.name;
        EXPECT_TRUE(button.Flags() & UI_SHOW_HELP_TEXT) << c.name;
        button.UpdateHelpText(PPoint(2, 2));
        EXPECT_EQ(std::string(button.HelpText().String()), whole) << c.name;
        // Asked again, nothing is added twice.
        button.UpdateHelpText(PPoint(2, 2));
        EXPECT_EQ(std::string(button.HelpText().String()), whole) << c.name;

        button.SetFrame(PRect(0, 0, full + 40, 20));
        button.Draw(&canvas);
        button.UpdateHelpText(PPoint(2, 2));
        EXPECT_EQ(std::string(button.HelpText().String()), own) << c.name;

        // Help set by the owner while shortened replaces the own help, not the label.
        button.SetFrame(PRect(0, 0, std::floor(full / 2), 20));
        button.Draw(&canvas);
        button.SetHelpText("New help");
        button.UpdateHelpText(PPoint(2, 2));
        EXPECT_EQ(std::string(button.HelpText().String()), std::string("New help\n") + kLabel) << c.name;
    }
}

TEST_F(UIButtonSizing, WarningButtonIsARoundedMomentaryIcon)
{
    UIButton warning;
    warning.CalculateLimits();
    const float size = float(int(PFontManager::Get()->GetLineHeight()) - 1);
    EXPECT_EQ(warning.PreferredWidth(), size);
    EXPECT_EQ(warning.PreferredHeight(), size);
    EXPECT_EQ(warning.Style(), button_style::kIcon) << "the rounded look drops the plain bit";
    EXPECT_EQ(warning.Behaviour(), UIB_INVOKE_ON_RELEASE | UIB_ROUNDED);
    EXPECT_STREQ(warning.HelpText().String(), "Warning");
    ASSERT_NE(warning.Icon(), nullptr);
    ASSERT_NE(warning.OnIcon(), nullptr);
    EXPECT_NE(warning.Icon(), warning.OnIcon()) << "red when off, the selected icon colour when on";
    EXPECT_EQ(warning.Weight(), NO_RESIZE);
}

} // namespace
