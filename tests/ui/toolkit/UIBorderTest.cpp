#include "ui/toolkit/UIBorder.h"

#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace ui_border_test
{

namespace
{

constexpr uint32_t kGround = 0xFF405060;

uint32_t Blended(uint32_t base, uint32_t colour)
{
    BlendPixel(&base, colour);
    return base;
}

// A child of fixed size, as a label or a button measures itself.
class Fixed : public UIElement
{
public:
    Fixed(float w, float h) : UIElement(PRect(0, 0, 1, 1), nullptr, UI_WILL_DRAW, w, w, h, h, 0, 0) {}
    void Draw(PDrawSurface* s) override
    {
        ++draws;
        drawnClip = s->Clip();
        s->FillRect(fFrame, pixel_mode::Copy, 0xFFFF00FF);
    }
    int draws = 0;
    PRect drawnClip;
};

class Border : public DarkV5Widgets
{
};

TEST_F(Border, SeparatorLimitsByOrientationAndLength)
{
    struct row
    {
        int32_t orientation;
        float length;
        float minW, maxW, minH, maxH;
    };
    const row rows[] = {
        {1, 100, 100, 64000, 12, 12},
        {1, -5, 1, 64000, 12, 12},
        {0, 40, 12, 12, 40, 64000},
        {2, -1, 12, 12, 1, 64000},
    };
    for (const row& r : rows)
    {
        UIBorder rule(r.orientation, r.length);
        rule.CalculateLimits();
        EXPECT_EQ(rule.MinWidth(), r.minW) << r.orientation << " " << r.length;
        EXPECT_EQ(rule.MaxWidth(), r.maxW) << r.orientation << " " << r.length;
        EXPECT_EQ(rule.MinHeight(), r.minH) << r.orientation << " " << r.length;
        EXPECT_EQ(rule.MaxHeight(), r.maxH) << r.orientation << " " << r.length;
        EXPECT_EQ(rule.GroupKind(), 0);
        EXPECT_EQ(rule.Weight(), 0);
        // Hard limits: a request outside them does not survive the next measurement.
        rule.SetLimits(0, 1e6f, 0, 1e6f);
        rule.CalculateLimits();
        EXPECT_EQ(rule.MinWidth(), r.minW);
        EXPECT_EQ(rule.MaxHeight(), r.maxH);
    }
}

TEST_F(Border, SeparatorEngravesRowsFiveAndSix)
{
    UIBorder rule(1, 100);
    rule.SetFrame({0, 2, 30, 14});
    PDrawSurface s = Canvas(30, 16, kGround);
    DrawElement(&s, &rule);
    for (int y = 0; y < 16; ++y)
    {
        const uint32_t expected = y == 7   ? Blended(kGround, 0x80000000)
                                  : y == 8 ? Blended(kGround, 0x80FFFFFF)
                                           : kGround;
        EXPECT_EQ(s.PixelAt(0, y), expected) << y;
        EXPECT_EQ(s.PixelAt(29, y), expected) << y;
    }

    UIBorder column(0, 10);
    column.SetFrame({3, 0, 15, 16});
    column.startInset = 2;
    column.endInset = 4;
    PDrawSurface c = Canvas(20, 16, kGround);
    DrawElement(&c, &column);
    EXPECT_EQ(c.PixelAt(8, 2), Blended(kGround, 0x80000000));
    EXPECT_EQ(c.PixelAt(9, 11), Blended(kGround, 0x80FFFFFF));
    EXPECT_EQ(c.PixelAt(8, 1), kGround) << "start inset";
    EXPECT_EQ(c.PixelAt(8, 12), kGround) << "end inset";
}

TEST_F(Border, AttachedElementDrawsOnlyFromTheSameWindow)
{
    for (bool sameWindow : {true, false})
    {
        TestWindow mine, other;
        auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
        auto* rule = new UIBorder(1, 10);
        root->AddChild(rule);
        mine.Adopt(root);
        rule->SetFrame({0, 0, 20, 12});
        auto* attached = new Fixed(6, 6);
        attached->SetFrame({14, 4, 30, 10});
        auto* otherRoot = new UIElement(VERTICAL, nullptr, 0, 0);
        if (sameWindow)
            root->AddChild(attached);
        else
        {
            otherRoot->AddChild(attached);
            other.Adopt(otherRoot);
        }
        rule->attachedElement = attached;
        PDrawSurface s = Canvas(40, 12, kGround);
        DrawElement(&s, rule);
        EXPECT_EQ(attached->draws, sameWindow ? 1 : 0);
        EXPECT_EQ(s.PixelAt(0, 5), Blended(kGround, 0x80000000)) << "the lines either way";
        if (sameWindow)
        {
            EXPECT_EQ(attached->drawnClip, PRect(0, 0, 20, 12));
            EXPECT_EQ(s.PixelAt(16, 5), 0xFFFF00FFu);
            EXPECT_EQ(s.PixelAt(22, 5), kGround) << "clipped to the rule";
        }
        delete root;
        delete otherRoot;
    }
}

TEST_F(Border, FramingKindsSizeAndPlaceTheirChild)
{
    struct row
    {
        const char* what;
        int32_t kind;
        int32_t width;
        PRect margins;
        PPoint preferred;
        PPoint childAt;
    };
    const row rows[] = {
        {"uniform, one unit", UIBorder::kUniform, 1, {}, {52, 22}, {11, 21}},
        {"four tokens, three units", UIBorder::kFourTokens, 3, {}, {56, 26}, {13, 23}},
        {"styled frame by its margins", UIBorder::kStyledFrame, 9, {2, 3, 4, 5}, {56, 28}, {12, 23}},
    };
    for (const row& r : rows)
    {
        UIBorder border(0xFFFFFFFF);
        border.kind = r.kind;
        border.lineWidth = r.width;
        border.SetMargins(r.margins.left, r.margins.top, r.margins.right, r.margins.bottom);
        auto* child = new Fixed(50, 20);
        border.AddChild(child);
        border.CalculateGroupLimits();
        EXPECT_EQ(border.PreferredWidth(), r.preferred.x) << r.what;
        EXPECT_EQ(border.PreferredHeight(), r.preferred.y) << r.what;
        EXPECT_EQ(border.MinWidth(), r.preferred.x) << r.what;
        EXPECT_EQ(border.MaxHeight(), r.preferred.y) << r.what;
        border.SetFrame({10, 20, 10 + r.preferred.x, 20 + r.preferred.y});
        EXPECT_FALSE(border.LayoutChildren(r.preferred.x, r.preferred.y)) << r.what;
        EXPECT_EQ(child->GetFrame(), PRect(r.childAt.x, r.childAt.y, r.childAt.x + 50, r.childAt.y + 20))
            << r.what;
    }
}

TEST_F(Border, GroupChildIsMeasuredAndLaidOutInside)
{
    UIBorder border(0xFFFFFFFF);
    auto* group = new UIElement(HORIZONTAL, nullptr, 0, 0);
    group->SetSpacing(0);
    auto* a = new Fixed(10, 8);
    auto* b = new Fixed(20, 8);
    group->AddChildren(a, b);
    border.AddChild(group);
    border.RecalculateLayout(-1, -1);
    EXPECT_EQ(border.GetFrame().Width(), 32);
    EXPECT_EQ(border.GetFrame().Height(), 10);
    EXPECT_EQ(group->GetFrame(), PRect(1, 1, 31, 9));
    EXPECT_EQ(b->GetFrame().left, 11);
}

TEST_F(Border, FramingBorderWithoutChildKeepsItsLimits)
{
    UIBorder border(0xFFFFFFFF);
    border.SetLimits(5, 50, 6, 60);
    border.CalculateGroupLimits();
    EXPECT_EQ(border.MinWidth(), 5);
    EXPECT_EQ(border.MaxWidth(), 50);
    EXPECT_EQ(border.MinHeight(), 6);
    EXPECT_EQ(border.MaxHeight(), 60);
    EXPECT_FALSE(border.LayoutChildren(40, 40));

    UIBorder rule(1, 10);
    rule.AddChild(new Fixed(5, 5));
    EXPECT_FALSE(rule.LayoutChildren(40, 12)) << "separators are not groups";
}

TEST_F(Border, RingKindsDifferInTheRightHandCorners)
{
    for (int32_t kind : {UIBorder::kFourTokens, UIBorder::kRingTokens})
    {
        UIBorder border(0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00);
        border.kind = kind;
        border.lineWidth = 2;
        border.leftTokens = {0xFF0000FF, 0xFF0000FF};
        border.topTokens = {0xFF00FF00, 0xFF00FF00};
        border.rightTokens = {0xFFFF0000, 0xFFFF0000};
        border.bottomTokens = {0xFFFFFF00, 0xFFFFFF00};
        border.SetFrame({0, 0, 10, 10});
        PDrawSurface s = Canvas(10, 10, kGround);
        DrawElement(&s, &border);
        const bool reaches = kind == UIBorder::kRingTokens;
        for (const auto& [x, y] : {std::pair{9, 0}, {8, 1}, {9, 9}, {8, 8}})
            EXPECT_EQ(s.PixelAt(x, y) == kGround, !reaches) << kind << ": " << x << "," << y;
        EXPECT_EQ(s.PixelAt(0, 0), Blended(kGround, 0xFF00FF00)) << "left lines start below the top line";
        EXPECT_EQ(s.PixelAt(0, 5), Blended(kGround, 0xFF0000FF));
        EXPECT_EQ(s.PixelAt(9, 5), Blended(kGround, 0xFFFF0000));
        EXPECT_EQ(s.PixelAt(5, 8), Blended(kGround, 0xFFFFFF00));
        EXPECT_EQ(s.PixelAt(5, 5), kGround);
    }
}

TEST_F(Border, UniformFrameBlendsCornersTwice)
{
    UIBorder border(0x80FFFFFF);
    border.lineWidth = 2;
    border.SetFrame({0, 0, 10, 10});
    PDrawSurface s = Canvas(10, 10, kGround);
    DrawElement(&s, &border);
    const uint32_t once = Blended(kGround, 0x80FFFFFF);
    EXPECT_EQ(s.PixelAt(5, 1), once);
    EXPECT_EQ(s.PixelAt(1, 1), Blended(once, 0x80FFFFFF));
    EXPECT_EQ(s.PixelAt(5, 5), kGround);
}

TEST_F(Border, HostileWidthsNeverCrash)
{
    for (int32_t kind = 0; kind <= 5; ++kind)
        for (int32_t width : {0, -3, 1000, INT_MAX, INT_MIN})
        {
            UIBorder border(0x80FFFFFF, 0xF10000, 0xF20000, 0xF30000);
            border.kind = kind;
            border.lineWidth = width;
            border.topTokens = {0xF10000};
            border.lineTokens = {0xF10000, 0};
            border.styleEdgeWidth = width;
            border.styleRadius = width;
            border.SetFrame({2, 2, 18, 18});
            auto* child = new Fixed(5, 5);
            border.AddChild(child);
            PDrawSurface s = Canvas(20, 20, kGround);
            DrawElement(&s, &border);
            EXPECT_EQ(s.PixelAt(0, 0), kGround) << kind << " " << width;
            border.CalculateGroupLimits();
            border.LayoutChildren(16, 16);
        }
}

TEST_F(Border, GoldenPerKind)
{
    auto uniform = [] { return std::make_unique<UIBorder>(0xFF00A0FF); };
    auto four = [] { return std::make_unique<UIBorder>(0xF00D28, 0xF00D28, 0, 0); };
    auto rings = []
    {
        auto b = std::make_unique<UIBorder>(0u);
        b->kind = UIBorder::kRingTokens;
        b->lineWidth = 3;
        b->leftTokens = b->topTokens = {0xF10000, 0x60FFFFFF, 0xF00D28};
        b->rightTokens = b->bottomTokens = {0xEC0000, 0x60000000, 0xF00D28};
        return b;
    };
    auto styled = [this]
    {
        auto b = std::make_unique<UIBorder>(0u);
        b->kind = UIBorder::kStyledFrame;
        b->styleEdgeWidth = 1;
        b->styleEdgeColor = Colour(0xB40000);
        b->styleRadius = 6;
        b->styleFill = Colour(0xB00000);
        b->styleShading = 2;
        return b;
    };
    struct sheet
    {
        const char* name;
        std::unique_ptr<UIBorder> border;
        PRect frame;
    };
    sheet sheets[] = {
        {"border_uniform", uniform(), {4, 4, 44, 28}},
        {"border_four_tokens", four(), {4, 4, 44, 28}},
        {"border_ring_tokens", rings(), {4, 4, 44, 28}},
        {"border_styled_frame", styled(), {4, 4, 44, 28}},
        {"separator_horizontal", std::make_unique<UIBorder>(1, 40), {4, 10, 44, 22}},
        {"separator_vertical", std::make_unique<UIBorder>(0, 24), {18, 4, 30, 28}},
    };
    for (sheet& g : sheets)
    {
        g.border->SetFrame(g.frame);
        PDrawSurface s = Canvas(48, 32);
        DrawElement(&s, g.border.get());
        EXPECT_TRUE(MatchesGolden(s, g.name));
    }
}

} // namespace
} // namespace ui_border_test
