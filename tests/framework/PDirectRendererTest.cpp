/*
 * Checks how a PDirectRenderer stores drawing commands, works out their boxes and draws them. A
 * typical test sets the canvas, adds commands, calls Layout to turn anchors and offsets into
 * resolved coordinates, and then calls Play to draw on a PDrawSurface. Resolved boxes are read
 * only after Layout, which is run again when the canvas changes. Box and At build the commands,
 * and most expected pictures are written as pixel tables. Some commands hand their bitmap or text
 * to the list, so the tests also cover who deletes them.
 */
#include "framework/PDirectRenderer.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace p_direct_renderer_test
{

namespace
{

// Parameters come as anchor and offset pairs in the order x1, y1, x2, y2, while the command keeps
// anchors and offsets in two arrays: index 0 of both belongs to x1, index 3 to y2. Only the first
// colour is set; tests that need more fill in colours afterwards.
draw_command Box(int32_t kind, int16_t ax1, float x1, int16_t ay1, float y1, int16_t ax2, float x2,
                 int16_t ay2, float y2, uint32_t c1 = 0xFFFFFFFF)
{
    draw_command c;
    c.kind = kind;
    c.anchors = {ax1, ay1, ax2, ay2};
    c.offsets = {x1, y1, x2, y2};
    c.colours = {c1, 0, 0, 0};
    return c;
}

// A box from (x1, y1) to (x2, y2) on the canvas's top-left corner.
draw_command At(int32_t kind, float x1, float y1, float x2, float y2, uint32_t c1 = 0xFFFFFFFF)
{
    return Box(kind, anchor_code::Low(), x1, anchor_code::Low(), y1, anchor_code::Low(), x2,
               anchor_code::Low(), y2, c1);
}

// A pixel that nothing was drawn on. MakeSurface without a fill value gives zeros, so these
// entries also check that a command stays inside its shape.
constexpr uint32_t _ = 0;

// An opaque pixel with a blue level from 0 to 255; a larger value would run into the green byte.
constexpr uint32_t B(uint32_t blue)
{
    return 0xFF000000 | blue;
}

} // namespace

TEST(PDirectRenderer, AnchorModesReadTheReference)
{
    PDirectRenderer list;
    // Until SetCanvas is called the canvas is inverted, with its right and bottom edges at -1.
    EXPECT_EQ(list.Canvas(), PRect(0, 0, -1, -1));
    // The canvas is 101 wide and 50 high and starts away from zero, so the table catches a
    // forgotten origin as well as wrong rounding: the horizontal centre is 10 + 50.5 = 60.5, which
    // must go down to 60 before the offset is added.
    list.SetCanvas({10, 20, 111, 70});
    struct Case
    {
        const char* label;
        // Percentages are not capped at 100: 127 gives floor(101 x 1.27 + 10) + 3 = 141 across and
        // floor(50 x 1.27 + 20) + 3 = 86 down.
        int16_t anchor;
        float x, y;
    } cases[] = {
        {"low", anchor_code::Low(), 13, 23},
        {"centre, floored", anchor_code::Centre(), 63, 48}, // floor(60.5) + 3, floor(45) + 3
        {"high", anchor_code::High(), 114, 73},
        {"percent 33", anchor_code::Percent(33), 46,
         39}, // floor(101 x 0.33 + 10) + 3, floor(50 x 0.33 + 20) + 3
        {"percent 100", anchor_code::Percent(100), 114, 73},
        {"percent 127 reaches past the edge", anchor_code::Percent(127), 141, 86},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        float x = 0, y = 0;
        list.ResolveX(0, 3, c.anchor, &x);
        list.ResolveY(0, 3, c.anchor, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // A reference to a command that does not exist reads as zeros.
    float x = -1;
    // x starts at -1, so a result of 5 shows that ResolveX does write it: 0 for the absent
    // command's edge plus the offset 5.
    list.ResolveX(0, 5, anchor_code::High(anchor_code::Command(20)), &x);
    EXPECT_EQ(x, 5.0f);
}

// Follows a chain of references: command 0 hangs on the canvas, 1 on command 0 and itself, 2 on
// command 1. No command refers to a later one, so going through the list in order finds each
// reference already resolved.
TEST(PDirectRenderer, CommandsAnchorToEarlierCommandsAndToThemselves)
{
    PDirectRenderer list;
    list.SetCanvas({0, 0, 100, 40});
    // 0: inset by 2 from the canvas.
    ASSERT_EQ(list.Add(Box(draw_kind::Fill, anchor_code::Low(), 2, anchor_code::Low(), 2, anchor_code::High(),
                           -2, anchor_code::High(), -2)),
              0);
    // 1: right of command 0 ("command 1" counting from 1), 10 wide, hanging off its own right edge.
    ASSERT_EQ(
        list.Add(Box(draw_kind::Fill, anchor_code::High(anchor_code::kSelf), -10,
                     anchor_code::Low(anchor_code::Command(0)), 0, anchor_code::High(anchor_code::Command(0)),
                     -4, anchor_code::Centre(anchor_code::Command(0)), 0)),
        1);
    // 2: a point at the centre of command 1.
    ASSERT_EQ(list.Add(Box(draw_kind::Point, anchor_code::Centre(anchor_code::Command(1)), 0,
                           anchor_code::Centre(anchor_code::Command(1)), 0, anchor_code::Low(), 50,
                           anchor_code::Low(), 50)),
              2);
    list.Layout();
    EXPECT_EQ(list.CommandAt(0)->resolved, (std::array<float, 4>{2, 2, 98, 38}));
    // x1 hangs on the command's own right edge, so x2 must be known first: x2 = 98 - 4 = 94, then
    // x1 = 94 - 10 = 84. y2 is the centre of command 0, (2 + 38) / 2 = 20.
    EXPECT_EQ(list.CommandAt(1)->resolved, (std::array<float, 4>{84, 2, 94, 20}));
    // A point has no extent: both corners are ((84 + 94) / 2, (2 + 20) / 2) = (89, 11), and the
    // second corner given as (50, 50) is ignored.
    EXPECT_EQ(list.CommandAt(2)->resolved, (std::array<float, 4>{89, 11, 89, 11}));

    // A new canvas and another Layout move everything.
    list.SetCanvas({0, 0, 50, 20});
    list.Layout();
    // Command 0 is now (2, 2, 48, 18), so x2 = 48 - 4 = 44 and x1 = 34. Layout starts again from
    // the anchors and offsets, not from its previous result.
    EXPECT_EQ(list.CommandAt(1)->resolved, (std::array<float, 4>{34, 2, 44, 10}));
}

TEST(PDirectRenderer, BitmapAndTextCommandsTakeTheirSize)
{
    PDirectRenderer list;
    list.SetCanvas({0, 0, 41, 30});
    auto* bitmap = new PDrawSurface;
    ASSERT_TRUE(bitmap->InitFromRect({0, 0, 10, 6}));
    bitmap->SetClip({0, 0, 7, 6}); // centred by its clip size, extended by its full size
    // For a bitmap the last argument, c1, is not a colour: 1 hands the bitmap to the list. The
    // second corner given here is replaced by one derived from the bitmap's size.
    draw_command b = Box(draw_kind::Bitmap, anchor_code::Centre(), 1, anchor_code::Low(), 3,
                         anchor_code::Low(), 0, anchor_code::Low(), 0, 1);
    b.bitmap = bitmap;
    ASSERT_EQ(list.Add(b), 0);

    // The text takes its size from font glyphs, so the fonts are loaded before it is created and
    // laid out.
    PFontManager::Get()->LoadEmbeddedFonts();
    auto* text = new PFormattedText("Tab", nullptr, 0xFFFFFFFF);
    draw_command t = Box(draw_kind::Text, anchor_code::Centre(), 2, anchor_code::Centre(), 0,
                         anchor_code::Low(), 0, anchor_code::Low(), 0);
    t.text = text;
    ASSERT_EQ(list.Add(t), 1);
    list.Layout();

    EXPECT_EQ(list.CommandAt(0)->resolved,
              (std::array<float, 4>{18, 3, 28, 9})); // floor(20.5) + 1 - floor(3.5)

    int32_t w = 0, h = 0;
    text->GetSize(&w, &h);
    EXPECT_GT(w, 0);
    // Centred on the canvas: x1 = floor(canvas centre) - floor(width / 2) + offset.
    const float x1 = 20 - std::floor(float(w) * 0.5f) + 2;
    // The centre and the half height are floored separately: a block 13 high would start at 15 - 6
    // = 9.
    const float y1 = 15 - std::floor(float(h) * 0.5f);
    EXPECT_EQ(list.CommandAt(1)->resolved, (std::array<float, 4>{x1, y1, x1 + float(w), y1 + float(h)}));

    // Playing sets the block's colour to c1 and draws the text in its box.
    list.CommandAt(1)->colours[0] = 0xFF00FF00;
    PDrawSurface s = MakeSurface(41, 30);
    list.Play(&s);
    // The colour was changed after Layout, so Play must read it from the command when it draws; a
    // colour change needs no new Layout.
    EXPECT_EQ(text->Colour(), 0xFF00FF00u);
    int green = 0;
    // Looks for pixels with some green and no red or blue. Any strength of green counts, so
    // softened glyph edges are checked against the box too.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 41; ++x)
            if ((s.PixelAt(x, y) & 0x00FFFFFF) != 0 && (s.PixelAt(x, y) & 0x00FF00FF) == 0)
            {
                ++green;
                EXPECT_GE(float(x), x1);
                EXPECT_LT(float(x), x1 + float(w));
            }
    // Without this the loop above would also pass on an empty picture.
    EXPECT_GT(green, 0);
    // The list deletes both when it goes.
}

// Right and bottom edges are excluded: the fill from (2, 1) to (4, 3) covers columns 2 and 3 and
// rows 1 and 2. The sloping line, however, includes its end pixel (3, 3). A coordinate of 9 stands
// where the kind ignores the value: a point uses only its first corner, a horizontal line only y1
// for its row, a vertical line only x1 for its column.
TEST(PDirectRenderer, PlayDrawsEachKind)
{
    constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, Bl = 0xFF0000FF, Y = 0xFFFFFF00;
    struct Case
    {
        const char* label;
        draw_command command;
        std::vector<uint32_t> expected; // 6 x 4
    } cases[] = {
        {"point", At(draw_kind::Point, 1, 1, 9, 9, R), {_, _, _, _, _, _, //
                                                        _, R, _, _, _, _, //
                                                        _, _, _, _, _, _, //
                                                        _, _, _, _, _, _}},
        {"horizontal line", At(draw_kind::HorizontalLine, 1, 2, 4, 9, R), {_, _, _, _, _, _, //
                                                                           _, _, _, _, _, _, //
                                                                           _, R, R, R, _, _, //
                                                                           _, _, _, _, _, _}},
        {"vertical line", At(draw_kind::VerticalLine, 4, 0, 9, 3, R), {_, _, _, _, R, _, //
                                                                       _, _, _, _, R, _, //
                                                                       _, _, _, _, R, _, //
                                                                       _, _, _, _, _, _}},
        {"line", At(draw_kind::Line, 0, 0, 3, 3, R), {R, _, _, _, _, _, //
                                                      _, R, _, _, _, _, //
                                                      _, _, R, _, _, _, //
                                                      _, _, _, R, _, _}},
        {"outline", At(draw_kind::Outline, 1, 0, 5, 4, R), {_, R, R, R, R, _, //
                                                            _, R, _, _, R, _, //
                                                            _, R, _, _, R, _, //
                                                            _, R, R, R, R, _}},
        {"fill", At(draw_kind::Fill, 2, 1, 4, 3, R), {_, _, _, _, _, _, //
                                                      _, _, R, R, _, _, //
                                                      _, _, R, R, _, _, //
                                                      _, _, _, _, _, _}},
        {"bevel",
         [&]
         {
             draw_command c = At(draw_kind::Bevel, 0, 0, 5, 4);
             // The colours go to the top, right, bottom and left sides in that order, and the four
             // corner pixels stay untouched.
             c.colours = {R, G, Bl, Y};
             return c;
         }(),
         {_, R,  R,  R,  _, _, //
          Y, _,  _,  _,  G, _, //
          Y, _,  _,  _,  G, _, //
          _, Bl, Bl, Bl, _, _}},
        {"corners",
         [&]
         {
             draw_command c = At(draw_kind::Corners, 1, 0, 6, 3);
             // The colours run clockwise from the top left. With the right and bottom edges
             // excluded, the corners lie in columns 1 and 5 and rows 0 and 2.
             c.colours = {R, G, Bl, Y};
             return c;
         }(),
         {_, R, _, _, _, G,  //
          _, _, _, _, _, _,  //
          _, Y, _, _, _, Bl, //
          _, _, _, _, _, _}},
        {"gradient",
         [&]
         {
             draw_command c = At(draw_kind::Gradient, 0, 0, 6, 1);
             c.colours = {0xFF000000, 0xFF000064, 0, 0};
             // The gradient has its own two points, stored as x, y, x, y; both x values hang on
             // the command's left edge. Blue rises from 0 at x = 1 to 100 at x = 4, so x = 2 gives
             // 33 and x = 3 gives 66, and pixels outside the two points keep the end colours.
             c.gradientAnchors = {anchor_code::Low(anchor_code::kSelf), anchor_code::Low(),
                                  anchor_code::Low(anchor_code::kSelf), anchor_code::Low()};
             c.gradientOffsets = {1, 0, 4, 0};
             return c;
         }(),
         {B(0), B(0), B(33), B(66), B(100), B(100), //
          _,    _,    _,     _,     _,      _,      //
          _,    _,    _,     _,     _,      _,      //
          _,    _,    _,     _,     _,      _}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PDirectRenderer list;
        list.SetCanvas({0, 0, 6, 4});
        ASSERT_EQ(list.Add(c.command), 0);
        list.Layout();
        PDrawSurface s = MakeSurface(6, 4);
        s.SetClip({0, 0, 6, 4});
        // The returned rectangle is the full 6 x 4 area even for a single point, so it is not the
        // extent of what was drawn.
        EXPECT_EQ(list.Play(&s), PRect(0, 0, 6, 4));
        EXPECT_TRUE(PixelsAre(s, c.expected));
    }
}

TEST(PDirectRenderer, PlaysBitmapsAndTabShapesInTheCommandsMode)
{
    // Declared before the list and therefore destroyed after it, since the list only borrows this
    // bitmap.
    PDrawSurface bitmap = MakeSurface(2, 2, 0x80FF0000);
    PDirectRenderer list;
    list.SetCanvas({0, 0, 4, 2});
    draw_command b = At(draw_kind::Bitmap, 1, 0, 0, 0, 0); // c1 = 0: the list does not own it
    b.bitmap = &bitmap;
    b.mode = pixel_mode::Blend;
    ASSERT_EQ(list.Add(b), 0);
    list.Layout();
    PDrawSurface s = MakeSurface(4, 2, 0xFF000000);
    // Red becomes floor(255 x 128 / 256) = 127, or 7F. The bitmap's own size sets the area, 2 x 2
    // from x = 1, so columns 0 and 3 keep the background.
    list.Play(&s);
    // The bitmap blend moves the alpha byte too: 255 + floor((128 - 255) x 128 / 256) = 191.
    EXPECT_TRUE(PixelsAre(s, {0xFF000000, 0xBF7F0000, 0xBF7F0000, 0xFF000000, //
                              0xFF000000, 0xBF7F0000, 0xBF7F0000, 0xFF000000}));

    PDirectRenderer tab;
    tab.SetCanvas({0, 0, 10, 3});
    draw_command t = Box(draw_kind::TabShape, anchor_code::Low(), 0, anchor_code::Low(), 0,
                         anchor_code::High(), 0, anchor_code::High(), 0, 0xFF102030);
    t.colours[1] = 0xFF102030;
    ASSERT_EQ(tab.Add(t), 0);
    tab.Layout();
    PDrawSurface direct = MakeSurface(10, 3), played = MakeSurface(10, 3);
    // The expected picture comes from the surface's own FillTabShape, so this checks what the list
    // passes on: the box, both colours and the mode. The command leaves its mode at the default,
    // which must act as Copy here.
    direct.FillTabShape(0, 0, 10, 3, 0xFF102030, 0xFF102030, pixel_mode::Copy);
    tab.Play(&played);
    EXPECT_TRUE(PixelsAre(played, std::vector<uint32_t>(direct.Pixels(), direct.Pixels() + 30)));
}

TEST(PDirectRenderer, RefusesWhatItCannotDraw)
{
    PDirectRenderer list;
    draw_command c;
    c.kind = 7;
    EXPECT_EQ(list.Add(c), -1);
    c.kind = 13;
    EXPECT_EQ(list.Add(c), -1);
    c.kind = draw_kind::Text; // without a text block
    EXPECT_EQ(list.Add(c), -1);
    c.kind = draw_kind::Bitmap; // without a bitmap
    EXPECT_EQ(list.Add(c), -1);
    c.kind = draw_kind::Fill;
    // The first accepted command gets index 0, so the refused ones above took up no slot.
    for (int i = 0; i < PDirectRenderer::kMaxCommands; ++i)
        EXPECT_EQ(list.Add(c), i);
    EXPECT_EQ(list.Add(c), -1);
    EXPECT_EQ(list.Count(), PDirectRenderer::kMaxCommands);
    // An index past the last command gives a null pointer, so a caller with an unchecked index has
    // to test the result.
    EXPECT_EQ(list.CommandAt(32), nullptr);
    EXPECT_EQ(list.Play(nullptr), PRect());
}

TEST(PDirectRenderer, DeletesASharedOwnedBitmapOnce)
{
    // Under the sanitizer build a double delete or a leak fails this test.
    auto* bitmap = new PDrawSurface;
    ASSERT_TRUE(bitmap->InitFromRect({0, 0, 2, 2}));
    PDirectRenderer list;
    // Both copies of this command carry c1 = 1 and the same pointer, so the list is told twice
    // that it owns the bitmap and must notice the repeat when it is destroyed.
    draw_command b = At(draw_kind::Bitmap, 0, 0, 0, 0, 1);
    b.bitmap = bitmap;
    EXPECT_EQ(list.Add(b), 0);
    EXPECT_EQ(list.Add(b), 1);
}
} // namespace p_direct_renderer_test
