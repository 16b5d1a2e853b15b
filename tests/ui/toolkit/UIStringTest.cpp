/*
 * Checks text labels from measuring through layout and input to the drawn pixels, along with a
 * small test of a progress bar. A label measures its text when it is built and again when the text
 * changes; a paragraph takes its wrap width only from the layout, so those tests calculate limits
 * first and lay out afterwards. Drawing tests paint onto an in-memory surface and look at single
 * pixels, at a second drawing of the same text, or at a stored picture. Where repaints, layout
 * requests or the window lock matter, the label is adopted by a test window that records them.
 */
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "framework/PFormattedText.h"
#include "ui/toolkit/UIProgressBar.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct LabelTest : ::testing::Test
{
    // As a fixture member it is in force before the test body builds its first label and until the
    // body has ended.
    ThemeScope theme{"Dark V5"};
};

TEST_F(LabelTest, MeasuresItsTextAndKeepsAFixedPreferredSizeApart)
{
    UIString label("abc", false);
    int32_t width = 0, height = 0;
    label.TextBlock()->GetSize(&width, &height);
    ASSERT_GT(width, 0);
    EXPECT_EQ(label.Flags(), 0xC3040u);
    EXPECT_EQ(label.PreferredWidth(), width);
    EXPECT_EQ(label.MinWidth(), width);
    EXPECT_EQ(label.MinHeight(), height);
    // The fixed size takes effect when the limits are calculated. The 0 for the height stands for
    // no fixed height.
    label.SetFixedPreferredSize(200, 0);
    label.CalculateLimits();
    // A label does not grow in its parent's direction: the fixed size becomes all its limits.
    EXPECT_EQ(label.PreferredWidth(), 200);

    // The fixed width goes first, or 200 would still hide the width of the new text. A null text
    // counts as an empty one, and SetText measures at once: the width shrinks with no call to
    // CalculateLimits.
    label.SetFixedPreferredSize(0, 0);
    label.SetText(nullptr);
    EXPECT_EQ(label.GetText(), "");
    EXPECT_LT(label.PreferredWidth(), width);
}

TEST_F(LabelTest, ColourSetsTheEffectAlphaFromTheTokensAlpha)
{
    struct row
    {
        uint32_t token;
        uint32_t effectAlpha;
    };
    // Only a token with full alpha turns the effect on: 0xFF gives 0xFF, while 0xAA and 0 both
    // give 0. The effect starts with alpha 0, so the first row proves that it is set. Its colour
    // part stays 0x445566 throughout.
    for (const row& r : {row{0xFF000000, 0xFF}, row{0xAA000000, 0}, row{0xFF0000, 0}})
    {
        UIString label("x", 0xFF112233, 2, 0x00445566, 0xC3000);
        label.SetColor(r.token);
        EXPECT_EQ(label.effectColor >> 24, r.effectAlpha) << std::hex << r.token;
        EXPECT_EQ(label.effectColor & 0xFFFFFF, 0x445566u);
    }
}

TEST_F(LabelTest, ParagraphsWrapAtSixHundredUntilTheirWidthIsKnown)
{
    UIString label("word word word word word word word word word word word word word word word", false);
    label.MakeParagraph();
    label.ResizeTo(300, 20, false);
    // With -1 the width is open, so the limits are worked out at a wrap of 600 even though the
    // label is already 300 wide.
    label.SetPreferredSize(-1, -1);
    label.CalculateGroupLimits();
    EXPECT_EQ(label.TextBlock()->WrapWidth(), 600);
    // Holds the height of the text when wrapped wide; GetSize takes the width first and accepts
    // null for a value that is not wanted.
    int32_t wide = 0;
    label.TextBlock()->GetSize(nullptr, &wide);
    // Layout supplies the real width and wraps again. 120 is a fifth of 600, so the text must need
    // more than twice the height.
    label.LayoutChildren(120, 20);
    EXPECT_EQ(label.TextBlock()->WrapWidth(), 120);
    int32_t narrow = 0;
    label.TextBlock()->GetSize(nullptr, &narrow);
    EXPECT_GT(narrow, 2 * wide);
}

TEST_F(LabelTest, CentredTextAndProgressBarDraw)
{
    PDrawSurface canvas = WindowCanvas(100, 20);
    UIString label("i", nullptr, 0xFFFFFFFF, false);
    label.SetAlignment(1);
    label.ResizeTo(100, 20, false);
    label.Draw(&canvas);
    int32_t width = 0;
    label.TextBlock()->GetSize(&width, nullptr);
    // Only the middle of the frame holds text.
    const uint32_t ground = ThemeColor(0xF00000);
    // Half the free space, rounded to the nearest unit: a text 5 wide starts at 47.5, which
    // becomes 48.
    const int textLeft = static_cast<int>(std::floor((100 - width) * 0.5f + 0.5f));
    bool inside = false;
    for (int y = 0; y < 20; ++y)
    {
        // Two units left of the text leaves room for a soft glyph edge. This must hold in every
        // row, whereas the middle column needs text in just one of them.
        EXPECT_EQ(canvas.PixelAt(textLeft - 2, y), ground);
        inside = inside || canvas.PixelAt(textLeft + width / 2, y) != ground;
    }
    EXPECT_TRUE(inside);

    UIProgressBar bar;
    bar.CalculateLimits();
    EXPECT_EQ(bar.MinWidth(), 16);
    bar.ResizeTo(100, 10, false);
    bar.barColor = 0xFF00DD00;
    bar.SetProgress(0.3f);
    PDrawSurface strip = WindowCanvas(100, 10);
    bar.Draw(&strip);
    // Asks only that green leads red and blue by more than 60, so shading of the bar does not
    // matter. At 0.3 the fill ends near x 30, between the two pixels tested.
    auto green = [](uint32_t p)
    { return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 60 && ((p >> 8) & 0xFF) > (p & 0xFF) + 60; };
    EXPECT_TRUE(green(strip.PixelAt(15, 5)));
    EXPECT_FALSE(green(strip.PixelAt(60, 5)));
}

} // namespace

#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"

namespace
{

TEST_F(LabelTest, SetTextMeasuresAndRepaintsOnlyOnAChangeEvenWithoutTheLock)
{
    TestWindow window;
    UIString label("same", false);
    // The window is declared before the label and so outlives it.
    window.Adopt(&label);
    label.SetText("same");
    EXPECT_TRUE(window.invalidated.empty());
    EXPECT_EQ(window.layoutRequests, 0);

    label.SetText("a longer text");
    EXPECT_EQ(window.layoutRequests, 1);
    EXPECT_EQ(window.requester, &label);
    EXPECT_EQ(window.invalidated.size(), 1u);

    // A lock bound to another thread does not keep the old text, and is not released by the label.
    window.BindLockElsewhere();
    label.SetText("while locked");
    // The binding is undone before LockIsFree is asked, so a lock still taken at that point would
    // be one the label had left behind.
    window.UnbindLock();
    EXPECT_EQ(label.GetText(), "while locked");
    EXPECT_TRUE(window.LockIsFree());
}

TEST_F(LabelTest, MarkupNeedsBothBrackets)
{
    struct row
    {
        const char* text;
        bool markup;
    };
    // The order of the brackets does not matter, as the last row shows, but one kind alone is
    // plain text.
    for (const row& r : {row{"plain", false}, row{"a [ b", false}, row{"a ] b", false},
                         row{"[b]bold[/b]", true}, row{"x]y[", true}})
    {
        UIString label(r.text, false);
        EXPECT_EQ(label.TextBlock()->HasMarkup(), r.markup) << r.text;
        // Starts with markup so that SetText has to decide afresh: for the plain rows it must take
        // the markup away again.
        UIString changed("[b]x[/b]", false);
        changed.SetText(r.text);
        EXPECT_EQ(changed.TextBlock()->HasMarkup(), r.markup) << r.text;
    }
}

TEST_F(LabelTest, PressesReachOnlyTheMatchingHandler)
{
    struct row
    {
        bool press, multi, click, hovered;
        int clicks, buttons;
        const char* called; // p, m, c or nothing
        bool secondary;
    };
    // A press handler answers single clicks and a multi-press handler two or more; with both set,
    // a double click reaches only the second. A click handler also needs the pointer to be over
    // the label. Button 1 is primary, while 2 and 4 both arrive as secondary.
    const row rows[] = {
        {true, false, false, false, 1, 1, "p", false}, {true, false, false, false, 1, 2, "p", true},
        {true, false, false, true, 2, 1, "", false},   {false, true, false, false, 2, 1, "m", false},
        {false, true, false, false, 3, 4, "m", true},  {true, true, false, false, 2, 1, "m", false},
        {false, false, true, false, 1, 1, "", false},  {false, false, true, true, 1, 1, "c", false},
        {false, true, true, true, 1, 1, "c", false},   {false, false, false, true, 1, 1, "", false},
    };
    for (const row& r : rows)
    {
        UIString label("x", false);
        // Handlers append their letter, so a handler called twice or a second one called as well
        // would also fail the comparison.
        std::string called;
        bool secondary = false;
        if (r.press) label.onPress = [&](UIString*, bool s) { called += "p", secondary = s; };
        if (r.multi) label.onMultiPress = [&](UIString*, bool s) { called += "m", secondary = s; };
        if (r.click) label.onClick = [&](UIString*) { called += "c"; };
        if (r.hovered) label.MouseMoved(PPoint(1, 1), UI_TRANSIT_ENTERED, nullptr);
        label.MouseDown(PPoint(1, 1), r.buttons, r.clicks, 0);
        EXPECT_EQ(called, r.called) << &r - rows;
        EXPECT_EQ(secondary, r.secondary) << &r - rows;
    }
    UIString label("x", false);
    label.MouseMoved(PPoint(1, 1), UI_TRANSIT_ENTERED, nullptr);
    // Moving about inside keeps the hover state; only leaving ends it.
    label.MouseMoved(PPoint(1, 1), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(label.hovered);
    label.MouseMoved(PPoint(1, 1), UI_TRANSIT_EXITED, nullptr);
    EXPECT_FALSE(label.hovered);
}

// The strongest red among the clearly red pixels (0 when there are none).
uint32_t Reddest(const PDrawSurface& s)
{
    uint32_t best = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
        {
            const uint32_t p = s.PixelAt(x, y);
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
            // White and grey have as much green as red and fail this test, as does any blend of
            // them with black or blue.
            if (r > g + 100) best = std::max(best, r);
        }
    return best;
}

TEST_F(LabelTest, ContrastShadowFollowsTheGround)
{
    auto canvas = [](uint32_t ground)
    {
        PDrawSurface surface;
        surface.InitFromRect(PRect(0, 0, 60, 20));
        surface.FillRect(surface.Bounds(), pixel_mode::Copy, ground);
        return surface;
    };
    // Over white the shadow pass (red here) is drawn one unit right and down; over black it is not.
    for (uint32_t ground : {0xFFFFFFFFu, 0xFF000000u})
    {
        // Blue text on white or black holds no pixel with more red than green, so any red found
        // must come from the effect pass.
        UIString label("Hm", 0xFF0000FF, 1, 0xFFFF0000, 0xC3000);
        label.ResizeTo(60, 20, false);
        PDrawSurface surface = canvas(ground);
        label.Draw(&surface);
        EXPECT_EQ(Reddest(surface) > 0, ground == 0xFFFFFFFFu) << std::hex << ground;
    }
    // The literal grey is lightened over dark ground, and greyed further when disabled.
    // (Glyph edges are blended, so the brightest pixel comes near the colour without reaching it.)
    struct row
    {
        bool enabled;
        uint32_t low, high;
    };
    // The label's grey is 0x78. Enabled, its brightest pixel must reach at least 0xA0, clearly
    // lighter than that; disabled, it must stay between 0x60 and 0x80. One channel is enough to
    // read, as the colour is a grey.
    for (const row& r : {row{true, 0xA0, 0xBB}, row{false, 0x60, 0x80}})
    {
        TestWindow window;
        UIString grey("Hm", 0xFF787878, 1, 0xFF000000, 0xC3000);
        window.Adopt(&grey);
        grey.ResizeTo(60, 20, false);
        grey.SetEnabled(r.enabled);
        PDrawSurface surface = canvas(0xFF000000);
        grey.Draw(&surface);
        uint32_t brightest = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                brightest = std::max(brightest, surface.PixelAt(x, y) & 0xFF);
        EXPECT_GE(brightest, r.low);
        EXPECT_LE(brightest, r.high);
    }
}

TEST_F(LabelTest, RightAlignmentEndsTheTextAtTheFrameEdge)
{
    UIString label("Tempo", nullptr, 0xFFFFFFFF, false);
    label.SetAlignment(2);
    label.ResizeTo(100, 20, false);
    PDrawSurface drawn = WindowCanvas(100, 20);
    label.Draw(&drawn);
    PDrawSurface expected = WindowCanvas(100, 20);
    PFormattedText text("Tempo", nullptr, 0xFFFFFFFF);
    // The same text drawn directly, placed by its own width: a text 34 wide would start at 66.
    const PPoint at(100 - text.GetWidth(), 0);
    text.Draw(&expected, &at);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(drawn.PixelAt(x, y), expected.PixelAt(x, y)) << x << "," << y;
}

TEST_F(LabelTest, LabelsWithEffectsMarkupAndAParagraphGolden)
{
    PDrawSurface canvas = WindowCanvas(220, 120);
    // A light patch under the outlined and shadowed labels, so that their effects are seen against
    // a bright ground and the others against the window colour.
    canvas.FillRect(PRect(110, 0, 220, 40), pixel_mode::Copy, 0xFFF0F0F0);
    UIString plain("Key: C major", true);
    plain.SetFrame(PRect(4, 2, 110, 22));
    UIString marked("[b]Bold[/b] and plain", false);
    marked.SetFrame(PRect(4, 22, 110, 40));
    UIString outlined("Outline", 0xFFFFFFFF, 2, 0xFF000000, 0xC3000);
    outlined.SetFrame(PRect(114, 4, 220, 20));
    UIString shadowed("Shadow", 0xFF202020, 1, 0xFFB0B0B0, 0xC3000);
    shadowed.SetFrame(PRect(114, 22, 220, 38));
    UIString paragraph("A paragraph label wraps its words at the width the layout gives it.", false);
    paragraph.MakeParagraph();
    paragraph.SetFrame(PRect(4, 44, 140, 116));
    // Matches the frame set just before, 140 - 4 by 116 - 44. The paragraph needs this call to
    // wrap at 136.
    paragraph.LayoutChildren(136, 72);
    paragraph.backgroundColor = 0x40FFFFFF;
    UIString centred("centred", false);
    centred.SetAlignment(1);
    centred.SetFrame(PRect(144, 60, 216, 76));
    for (UIString* label : {&plain, &marked, &outlined, &shadowed, &paragraph, &centred})
    {
        // Each label is clipped to its own frame, so overlong text cannot run into its neighbour
        // in the picture.
        canvas.SetClip(label->GetFrame());
        label->Draw(&canvas);
    }
    canvas.SetClip(canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "labels"));
}

} // namespace

namespace
{
// A label fed a very long text with a broken sequence at its end measures, wraps and draws without harm.
TEST_F(LabelTest, OverLongAndBrokenUtf8TextsStayDrawable)
{
    std::string text;
    // Words of six two-byte letters and a space, so a paragraph finds places to break. The single
    // byte added after the loop opens a two-byte sequence that never ends.
    for (int i = 0; i < 30000; ++i)
        text += i % 7 == 6 ? " " : "\xC3\xA9";
    text += "\xC3";
    UIString line(text.c_str(), false);
    EXPECT_GT(line.PreferredWidth(), 32767) << "wider than a wrap width can say";
    UIString paragraph(text.c_str(), false);
    paragraph.MakeParagraph();
    paragraph.SetFrame(PRect(0, 0, 200, 50));
    paragraph.SetPreferredSize(-1, -1);
    paragraph.CalculateGroupLimits();
    paragraph.LayoutChildren(200, 50);
    // Read after the layout, once the wrap width is 200. The text is far taller than its frame of
    // 50, and drawing has to cope with that.
    EXPECT_GT(paragraph.PreferredHeight(), 1000);
    PDrawSurface canvas = WindowCanvas(200, 50);
    line.SetFrame(PRect(0, 0, 200, 20));
    // There is no picture to compare: the test passes if both draws return.
    line.Draw(&canvas);
    paragraph.Draw(&canvas);
}

TEST_F(LabelTest, TextLinesStackInTheirGroupWithLineSpacing)
{
    UIElement group(VERTICAL, "lines", 1, 1);
    UIString* first = group.AddTextLine("First line");
    // A null text is accepted and gives an empty line, which still takes its place as the second
    // child.
    UIString* second = group.AddTextLine(nullptr);
    ASSERT_EQ(group.CountChildren(), 2);
    EXPECT_EQ(group.ChildAt(0), first);
    EXPECT_EQ(group.ChildAt(1), second);
    EXPECT_EQ(first->GetText(), "First line");
    EXPECT_EQ(second->GetText(), "");
    EXPECT_EQ(first->color, UIString::kTextColor);
    EXPECT_TRUE(first->lineSpacing);
    EXPECT_EQ(first->Font(), UIString("x", true).Font()) << "the default font";
    // Line spacing makes even the empty line a full line high, so the two stack a line apart.
    group.CalculateGroupLimits();
    // The group is given the size it asked for before its children are laid out; until then their
    // frames say nothing about the stacking.
    group.ResizeTo(group.PreferredWidth(), group.PreferredHeight(), false);
    group.LayoutChildren(group.PreferredWidth(), group.PreferredHeight());
    EXPECT_EQ(second->GetFrame().Height(), first->GetFrame().Height());
    EXPECT_GE(second->GetFrame().top, first->GetFrame().bottom);
}

} // namespace
