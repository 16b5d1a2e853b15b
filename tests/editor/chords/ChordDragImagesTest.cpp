// The pictures that chords, scales and progressions show under the pointer while they are dragged: their
// goldens, the key widths by span, the two-line progression picture, and the drag cursor's size limit.
#include "editor/chords/ChordDragImages.h"
#include "editor/DragSources.h"
#include "framework/PDrawSurface.h"
#include "framework/PPoint.h"
#include "tests/support/GoldenImage.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A chord of absolute pitches (kind 1 keeps its notes where they are): the span decides the key width.
BasicChord DragPictureChord(const std::vector<short>& pitches, int length = 0)
{
    std::vector<short> intervals;
    for (short pitch : pitches)
        intervals.push_back(static_cast<short>(pitch - pitches.front()));
    BasicChord chord("", static_cast<int>(intervals.size()), intervals.data());
    chord.root = static_cast<int16_t>(pitches.front() % 12);
    chord.octave = pitches.front() / 12;
    chord.length = length;
    chord.valid = 1;
    return chord;
}

BasicChord DragPictureTriad(int root, bool minor, int length)
{
    const short intervals[] = {0, static_cast<short>(minor ? 3 : 4), 7};
    BasicChord chord(minor ? "m" : "maj", 3, intervals);
    chord.root = static_cast<int16_t>(root);
    chord.length = length;
    chord.valid = 1;
    return chord;
}

TEST(DragPictures, KeyWidthsFollowTheOctavesAChordSpans)
{
    struct row
    {
        int octaves;
        int width;
    };
    for (const row r : {row{1, 48}, row{3, 48}, row{4, 36}, row{5, 24}, row{6, 24}, row{7, 20}, row{10, 20}})
        EXPECT_EQ(ChordDragKeyWidth(r.octaves), r.width) << r.octaves;
}

TEST(DragPictures, ChordAndScalePicturesMatchTheirGoldensAtTheirOwnSize)
{
    // The keys' colours are the theme's: the program's default one, whatever an earlier test chose.
    UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    struct row
    {
        const char* golden;
        BasicChord chord;
    };
    const row rows[] = {
        {"drag_chord_c_major", DragPictureTriad(0, false, 0)},
        {"drag_chord_a_minor", DragPictureTriad(9, true, 0)},
        // Four octaves (36 wide) and seven (20 wide): wider than a cursor, drawn whole at their own size.
        {"drag_chord_four_octaves", DragPictureChord({36, 48, 60, 72, 83})},
        {"drag_chord_seven_octaves", DragPictureChord({24, 60, 103})},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.golden);
        PDrawSurface image;
        PPoint hotSpot(-1, -1);
        ASSERT_TRUE(ChordDragImage(r.chord, &image, &hotSpot));
        // Never shrunk: a shrunk picture's hot spot would have moved in with it.
        EXPECT_EQ(hotSpot, PPoint(4, 4));
        EXPECT_TRUE(MatchesGolden(image, r.golden));
    }

    Scale dMinor;
    dMinor.SetMajorOrMinor(2, true);
    PDrawSurface image;
    PPoint hotSpot;
    ASSERT_TRUE(ScaleDragImage(dMinor, &image, &hotSpot));
    EXPECT_EQ(hotSpot, PPoint(4, 4));
    EXPECT_TRUE(MatchesGolden(image, "drag_scale_d_minor"));

    // An item without record has no picture and leaves the image alone.
    PDrawSurface untouched;
    EXPECT_FALSE(ChordDragImage(static_cast<DatabaseRecord*>(nullptr), &untouched, &hotSpot));
    EXPECT_FALSE(ScaleDragImage(static_cast<DatabaseRecord*>(nullptr), &untouched, &hotSpot));
    EXPECT_FALSE(ProgressionDragImage(nullptr, &untouched, &hotSpot));
    EXPECT_FALSE(untouched.HasPixels());
}

TEST(DragPictures, AProgressionShowsItsLengthOnASecondLineOnlyWhenItHasOne)
{
    ChordProgression timeless;
    timeless.InsertChord(DragPictureTriad(0, false, 0), -1);
    timeless.InsertChord(DragPictureTriad(7, false, 0), -1);
    ChordProgression timed;
    timed.InsertChord(DragPictureTriad(0, false, 2048), -1);
    timed.InsertChord(DragPictureTriad(7, false, 2048), -1);

    PDrawSurface oneLine;
    PDrawSurface twoLines;
    PPoint hotSpot;
    ASSERT_TRUE(timeless.CreateDragImage(&oneLine, &hotSpot));
    EXPECT_EQ(hotSpot.x, 3);
    EXPECT_EQ(hotSpot.y, 3);
    ASSERT_TRUE(timed.CreateDragImage(&twoLines, &hotSpot));
    // 4096 ticks: "Length: 16/4" below the names.
    EXPECT_GT(twoLines.Height(), oneLine.Height());
    EXPECT_EQ(oneLine.PixelAt(0, 0), 0xFFFFFF80u);
    EXPECT_TRUE(MatchesGolden(oneLine, "drag_progression_one_line"));
    EXPECT_TRUE(MatchesGolden(twoLines, "drag_progression_length"));
}

TEST(DragPictures, AProgressionOfSixteenChordsIsDraggedWholeAtItsOwnSize)
{
    ChordProgression long16;
    for (int i = 0; i < 16; ++i)
        long16.InsertChord(DragPictureTriad((i * 7) % 12, i % 2 == 1, 1024), -1);
    // The progression browser's and the master track's picture, and the chord palette's boxes: both wider
    // than a cursor may be, neither shrunk (a shrunk one would move its hot spot in with it).
    PDrawSurface named;
    PPoint namedHot;
    ASSERT_TRUE(long16.CreateDragImage(&named, &namedHot));
    EXPECT_GT(named.Width(), 256);
    EXPECT_EQ(namedHot, PPoint(3, 3));
    PDrawSurface boxes;
    PPoint boxesHot;
    ASSERT_TRUE(CreateProgressionDragImage(long16, &boxes, &boxesHot));
    EXPECT_GT(boxes.Width(), 256);
}

TEST(DragPictures, FittingAveragesThePixelsItCovers)
{
    // Columns alternating black and white, 512 wide: half size turns every pair into one mid grey.
    PDrawSurface stripes;
    ASSERT_TRUE(stripes.Reset(PRect(0, 0, 512, 2)));
    for (int x = 0; x < 512; ++x)
        stripes.FillRect(PRect(float(x), 0, float(x + 1), 2), pixel_mode::Copy,
                         x % 2 == 0 ? 0xFF000000 : 0xFFFFFFFF);
    PPoint hotSpot(100, 1);
    ASSERT_TRUE(FitImageWithin(&stripes, 256, 256, &hotSpot));
    EXPECT_EQ(stripes.Width(), 256);
    EXPECT_EQ(stripes.Height(), 1);
    EXPECT_EQ(stripes.PixelAt(17, 0), 0xFF808080u);
    EXPECT_EQ(hotSpot.x, 50);
    EXPECT_EQ(hotSpot.y, 0);

    // A picture within the limit is left as it is; one without pixels is refused.
    PDrawSurface small;
    ASSERT_TRUE(small.Reset(PRect(0, 0, 256, 10)));
    EXPECT_TRUE(FitImageWithin(&small, 256, 256, nullptr));
    EXPECT_EQ(small.Width(), 256);
    PDrawSurface empty;
    EXPECT_FALSE(FitImageWithin(&empty, 256, 256, nullptr));
}

} // namespace
