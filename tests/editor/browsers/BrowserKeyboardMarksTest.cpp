// The root and bass marks of the chord and scale browsers' keyboards: which key each falls on, and that a
// dragged chord or scale shows them.
#include "editor/DragSources.h"
#include "editor/chords/ChordDragImages.h"
#include "editor/chords/UIKeyboard.h"
#include "framework/PDrawSurface.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{

BasicChord MarksChord(std::initializer_list<int16_t> intervals, int16_t root, int16_t bass)
{
    BasicChord chord;
    for (const int16_t interval : intervals)
        chord.intervals.Add(interval);
    chord.root = root;
    chord.bass = bass;
    return chord;
}

Scale MarksScale(std::initializer_list<int16_t> intervals)
{
    Scale scale;
    for (const int16_t interval : intervals)
        scale.intervals.Add(interval);
    return scale;
}

int DifferingPixels(const PDrawSurface& a, const PDrawSurface& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
    int differing = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            differing += a.PixelAt(x, y) != b.PixelAt(x, y) ? 1 : 0;
    return differing;
}

} // namespace

// The bass lies at its distance above the chord's root, on the keys that start at the root's key; root and
// bass given as scale degrees are read in C major. A chord without a slash bass marks none.
TEST(BrowserKeyboardMarks, TheBassKeyLiesAboveTheRootKey)
{
    struct bass_case
    {
        int16_t root;
        int16_t bass;
        bool degree;
        int8_t bassAlteration;
        int rootKey;
        uint8_t key;
    };
    for (const bass_case& c : {bass_case{0, 4, false, 0, 0, 4},  // C/E
                               bass_case{0, 7, false, 0, 0, 7},  // C/G
                               bass_case{2, 1, false, 0, 2, 13}, // D/C#: below the root, shown an octave up
                               bass_case{9, 4, false, 0, 9, 16}, // A/E
                               bass_case{0, -1, false, 0, 0, UIKeyboard::kNoHighlight},
                               bass_case{0, 2, true, 0, 0, 4},   // I/III: C/E
                               bass_case{4, 6, true, 0, 7, 11},  // V/VII: G/B
                               bass_case{3, 0, true, 0, 5, 12},  // IV/I: F/C, below the root
                               bass_case{0, 6, true, -1, 0, 10}, // I/bVII: C/Bb
                               bass_case{4, -1, true, 0, 7, UIKeyboard::kNoHighlight}})
    {
        SCOPED_TRACE(testing::Message()
                     << "root " << c.root << " bass " << c.bass << (c.degree ? " degrees" : ""));
        BasicChord chord = MarksChord({0, 4, 7}, c.root, c.bass);
        chord.degreeMode = c.degree ? 1 : 0;
        chord.bassAlteration = c.bassAlteration;
        EXPECT_EQ(ChordBassKey(chord, c.rootKey), c.key);
    }
}

// A scale's root is marked only while the scale leaves it out (its own notes are the pressed keys).
TEST(BrowserKeyboardMarks, AScalesRootIsMarkedWhenItIsNotOneOfItsNotes)
{
    EXPECT_EQ(ScaleRootKey(MarksScale({2, 4, 5, 7, 9, 11})), 0);
    EXPECT_EQ(ScaleRootKey(MarksScale({0, 2, 4, 5, 7, 9, 11})), UIKeyboard::kNoHighlight);
}

// The drag pictures draw the marks: a slash bass, and a root the scale leaves out, change exactly some keys'
// pixels against the same notes without them.
TEST(BrowserKeyboardMarks, DraggedChordsAndScalesShowTheirMarks)
{
    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    PDrawSurface plain;
    PDrawSurface slash;
    ASSERT_TRUE(ChordDragImage(MarksChord({0, 4, 7}, 0, -1), &plain, nullptr));
    ASSERT_TRUE(ChordDragImage(MarksChord({0, 4, 7}, 0, 7), &slash, nullptr));
    const int chordDifference = DifferingPixels(plain, slash);
    EXPECT_GT(chordDifference, 0) << "the bass key is coloured";
    EXPECT_LT(chordDifference, plain.Width() * plain.Height() / 4) << "only the bass key";

    // A scale without its root against the same pressed keys drawn without any mark.
    PDrawSurface marked;
    ASSERT_TRUE(ScaleDragImage(MarksScale({2, 4, 5, 7, 9, 11}), &marked, nullptr));
    UIKeyboard keyboard(0, 11, 4 * ChordDragKeyWidth(1), false);
    for (const int key : {2, 4, 5, 7, 9, 11})
        keyboard.SetSelection(key, 1);
    keyboard.CalculateLimits();
    PDrawSurface unmarked;
    ASSERT_TRUE(unmarked.Reset(PRect(0, 0, keyboard.PreferredWidth(), keyboard.PreferredHeight())));
    unmarked.FillRect(unmarked.Bounds(), pixel_mode::Copy, 0);
    keyboard.SetFrame(unmarked.Bounds());
    keyboard.Draw(&unmarked);
    const int scaleDifference = DifferingPixels(marked, unmarked);
    EXPECT_GT(scaleDifference, 0) << "the root key is coloured";
    EXPECT_LT(scaleDifference, marked.Width() * marked.Height() / 4) << "only the root key";
}
