/*
 * Draws the keyboard strip of a phrase editor element onto a small surface and checks single
 * pixels for key colours, labels and drum names. Strip pairs an element with its surface and fixes
 * the geometry; a test sets further options, calls Draw, then reads the surface or the label width
 * that drawing left in the element. Rows are stacked from the bottom edge at y 120, so a pitch p
 * starts at y 120 - (p - bottomPitch + 1) × rowHeight. The last test compares a whole picture
 * instead of pixels.
 */
#include "PhraseEditorFixture.h"

#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

namespace phrase_editor_keyboard_test
{

using namespace editing_flags;

namespace
{
// A pixel that still has this colour was not drawn on, which is how the tests tell empty places
// from painted ones.
constexpr uint32_t kGround = 0xFF202020;

struct Strip
{
    PhraseEditorElement2 element;
    PDrawSurface surface = MakeSurface(40, 120, kGround);

    Strip(EditingFlags2 flags, int16_t bottomPitch, float rowHeight) : element(nullptr, flags, EM_EDIT_NOTES)
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        // The frame is as tall as the surface, so a row's position in the element is also its
        // pixel position in the picture.
        element.SetFrame(PRect{0, 0, 200, 120});
        element.bottomVisiblePitch = bottomPitch;
        element.rowHeight = rowHeight;
    }
    void Draw() { element.DrawKeyboard(&surface, 30, 0, 30, 0xFFFFFFFF); }
};
} // namespace

TEST(PhraseEditorKeyboard, KeysOutsideTheMIDIRangeAreTinted)
{
    Strip low(EF_KEYBOARD, -3, 10);
    low.Draw();
    // With rows of 10 pixels from pitch -3, y 112 lies in row -3 (110 .. 120) and y 102 in row -2
    // (100 .. 110).
    EXPECT_EQ(low.surface.PixelAt(1, 112), 0xFFFFAAAAu); // A -1: a white key below pitch 0
    EXPECT_EQ(low.surface.PixelAt(1, 119), 0xFFBBBBBBu); // the line under it
    EXPECT_EQ(low.surface.PixelAt(1, 102), 0xFF884444u); // A# -1: black
    EXPECT_EQ(low.surface.PixelAt(1, 109), 0xFF999999u);
    EXPECT_EQ(low.surface.PixelAt(1, 52), 0xFF111111u); // pitch 3, D#
    EXPECT_EQ(low.surface.PixelAt(35, 52), kGround);    // nothing right of the strip

    Strip high(EF_KEYBOARD, 124, 10);
    high.Draw();
    EXPECT_EQ(high.surface.PixelAt(1, 92), 0xFF111111u); // 126, F#
    EXPECT_EQ(high.surface.PixelAt(1, 82), 0xFFFFFFFFu); // 127, G
    EXPECT_EQ(high.surface.PixelAt(1, 72), 0xFF884444u); // 128, G#: past the range
    EXPECT_EQ(high.surface.PixelAt(1, 62), 0xFFFFAAAAu); // 129, A
}

TEST(PhraseEditorKeyboard, MiddleCIsHighlightedUnlessTheFlagSaysNo)
{
    Strip lit(EF_KEYBOARD, 58, 10); // 60 spans 90 .. 100
    lit.Draw();
    EXPECT_EQ(lit.surface.PixelAt(1, 92), 0xFF51FF68u);
    EXPECT_EQ(lit.element.keyboardLabelWidth, 30);
    Strip plain(EF_KEYBOARD | EF_NO_MIDDLE_C, 58, 10);
    plain.Draw();
    EXPECT_EQ(plain.surface.PixelAt(1, 92), 0xFFFFFFFFu);
    // The C row carries its label at the right of the strip, the D row none.
    bool labelled = false, unlabelled = true;
    // The scan stops short of y 99, where the line under the key lies; otherwise that line would
    // count as a label.
    for (int x = 15; x < 30; ++x)
        for (int y = 91; y < 99; ++y)
            labelled |= lit.surface.PixelAt(x, y) != 0xFF51FF68u;
    for (int x = 15; x < 30; ++x)
        for (int y = 71; y < 79; ++y)
            unlabelled &= lit.surface.PixelAt(x, y) == 0xFFFFFFFFu;
    EXPECT_TRUE(labelled);
    EXPECT_TRUE(unlabelled);
}

TEST(PhraseEditorKeyboard, ThinRowsDrawNoKeyboard)
{
    Strip thin(EF_KEYBOARD, 40, 2.5f);
    // A leftover width, so that the 0 below shows that drawing resets it even when it paints no
    // keys.
    thin.element.keyboardLabelWidth = 17;
    thin.Draw();
    EXPECT_EQ(thin.element.keyboardLabelWidth, 0);
    for (int y = 0; y < 120; y += 7)
        EXPECT_EQ(thin.surface.PixelAt(1, y), kGround);
}

TEST(PhraseEditorKeyboard, DrumNamesNeedRowsTallerThanFourPixels)
{
    Strip drums(EF_KEYBOARD | EF_DRUMS, 34, 12); // 36 spans 84 .. 96, 37 spans 72 .. 84
    drums.element.drumMap.AddEntry("Kick", 36, 1);
    drums.element.drumMap.AddEntry("Hidden", 37, 0);
    drums.Draw();
    EXPECT_EQ(drums.element.keyboardLabelWidth, 48);
    bool kick = false, hidden = false;
    for (int x = 0; x < 31; ++x)
    {
        for (int y = 85; y < 95; ++y)
            kick |= drums.surface.PixelAt(x, y) != kGround;
        for (int y = 73; y < 83; ++y)
            hidden |= drums.surface.PixelAt(x, y) != kGround;
    }
    EXPECT_TRUE(kick);
    EXPECT_FALSE(hidden);

    // A row of exactly 4 pixels is still too thin: nothing is painted, yet the label width is set.
    Strip small(EF_KEYBOARD | EF_DRUMS, 34, 4);
    small.element.drumMap.AddEntry("Kick", 36, 1);
    small.Draw();
    EXPECT_EQ(small.element.keyboardLabelWidth, 24);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(small.surface.PixelAt(x, y), kGround);
}

TEST(PhraseEditorKeyboard, LabelledKeyboardWithScaleDegrees)
{
    // 120 pixels of 10-pixel rows show the twelve pitches 57 .. 68, so each key of the octave is
    // in the picture once.
    Strip strip(EF_KEYBOARD, 57, 10);
    strip.element.showDegrees = 1;
    strip.element.SetShowNoteNames(1);
    strip.element.SetScale(Scale("Major", 0, nullptr));
    strip.Draw();
    EXPECT_TRUE(MatchesGolden(strip.surface, "phrase_editor_keyboard_degrees"));
}
} // namespace phrase_editor_keyboard_test
