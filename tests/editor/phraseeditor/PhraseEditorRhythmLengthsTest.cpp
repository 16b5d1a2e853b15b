// Rhythms whose hits have lengths under the mouse: accents stepped by the right button, hits written on the
// grid, joined and split, dragged between their neighbours, and the operations on the whole rhythm.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrase_editor_rhythm_lengths_test
{

using namespace editing_flags;

namespace
{
// A rhythm of one bar (1024 ticks) under a view of two: a quarter every 64 pixels from x 0, the snap 64.
struct LengthRhythm
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    std::unique_ptr<PhraseInstance> rhythm;
    PhraseEditorElement2 element{nullptr, EF_COMPACT_KEEPS_LENGTHS, EM_EDIT_RHYTHM};
    std::vector<int> codes;

    explicit LengthRhythm(const std::vector<NoteSpec>& hits) : rhythm(MakeInstance(0, 1024, hits))
    {
        rhythm->definition.notes.length = 1024;
        element.window = &window;
        element.SetFrame(PRect{0, 0, 512, 200});
        element.SetTickRange(0, 2048);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddPhraseInstance(rhythm.get());
        element.callbacks.notification = [this](int code) { codes.push_back(code); };
    }
    PhraseNoteList& Hits() { return rhythm->definition.notes; }
    // start+length:level of each hit.
    std::string Text()
    {
        std::string out;
        for (const PhraseNoteEvent& hit : Hits().events)
            out += (out.empty() ? "" : " ") + std::to_string(hit.start) + "+" + std::to_string(hit.length) +
                   ":" + std::to_string(hit.level);
        return out;
    }
    // A point on the hit's row at the tick.
    PPoint At(int tick)
    {
        return PPoint{element.XForTick(tick) + 1, (element.RowTop(60) + element.RowBottom(60)) / 2};
    }
};
} // namespace

// Right clicks: a velocity becomes strong, then medium, weak and gone; a double click removes an accented
// hit at once but only makes a velocity strong.
TEST(PhraseEditorRhythmLengths, RightClicksStepTheAccentDownToTheHitsRemoval)
{
    LengthRhythm lane({{256, 128, 60}});
    std::vector<std::string> steps;
    for (int i = 0; i < 4; ++i)
    {
        lane.element.MouseDown(lane.At(256 + 32), 2, 1, 0);
        steps.push_back(lane.Text());
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"256+128:-1", "256+128:-2", "256+128:-3", ""}));
    EXPECT_EQ(lane.codes, (std::vector<int>{3, 3, 3, 3}));

    LengthRhythm twice({{256, 128, 60}, {512, 128, 60}});
    twice.Hits().EventAt(1).level = PhraseNoteEvent::kStrongAccent;
    twice.element.MouseDown(twice.At(256 + 32), 2, 2, 0);
    twice.element.MouseDown(twice.At(512 + 32), 2, 2, 0);
    EXPECT_EQ(twice.Text(), "256+128:-1") << "the velocity became strong, the strong hit went";
}

// A double click beside the hits writes one on the grid, never past the rhythm's end; a double click on a
// hit's end joins it with the next (code 12), on its start with the one before (no code of its own).
TEST(PhraseEditorRhythmLengths, HitsAreWrittenOnTheGridAndJoinedAtTheirEdges)
{
    LengthRhythm lane({});
    lane.element.SetSnap(256);
    lane.element.MouseDown(lane.At(1100), 1, 2, 0);
    EXPECT_EQ(lane.Text(), "768+256:-1");
    EXPECT_EQ(lane.codes, (std::vector<int>{0}));

    LengthRhythm joined({{0, 256, 60}, {256, 256, 60}, {832, 128, 60}});
    joined.element.MouseDown(joined.At(240), 1, 2, 0); // the nearest grid point is the first hit's end
    EXPECT_EQ(joined.Text(), "0+512:100 832+128:100");
    EXPECT_EQ(joined.codes, (std::vector<int>{12, 2}));
    joined.codes.clear();
    joined.element.MouseDown(PPoint{joined.element.XForTick(832), joined.At(832).y}, 1, 2, 0);
    EXPECT_EQ(joined.Text(), "0+512:100 832+128:100") << "nothing ends within a quarter before it";
    EXPECT_EQ(joined.codes, (std::vector<int>{2}));

    // A single click beside the hits only lets go of the selection.
    joined.Hits().EventAt(0).flags |= PhraseNoteEvent::kSelected;
    joined.element.MouseDown(joined.At(1500), 1, 1, 0);
    EXPECT_EQ(joined.Hits().EventAt(0).flags & PhraseNoteEvent::kSelected, 0u);
    EXPECT_EQ(joined.Hits().CountEvents(), 2);
}

// A hit dragged right stops where its end touches the next hit; the last one stops at the phrase's length.
TEST(PhraseEditorRhythmLengths, DraggedHitsStopAtTheirNeighbours)
{
    LengthRhythm lane({{0, 128, 60}, {512, 128, 60}});
    lane.window.trackPoints = {PPoint{lane.At(16).x + 640, lane.At(16).y}};
    lane.element.MouseDown(lane.At(16), 1, 1, 0); // before the hit's end, which would stretch it
    EXPECT_EQ(lane.Text(), "384+128:100 512+128:100");
    EXPECT_EQ(lane.codes, (std::vector<int>{1, 2}));

    lane.window.trackPoints = {PPoint{lane.At(512 + 16).x + 640, lane.At(512).y}};
    lane.element.MouseDown(lane.At(512 + 16), 1, 1, 0);
    EXPECT_EQ(lane.Hits().EventAt(1).start, 1024);

    // Stretched by its end: no further than the next hit's start.
    LengthRhythm stretched({{0, 128, 60}, {512, 128, 60}});
    stretched.window.trackPoints = {PPoint{stretched.At(120).x + 640, stretched.At(120).y}};
    stretched.element.MouseDown(stretched.At(120), 1, 1, 0);
    EXPECT_EQ(stretched.Hits().EventAt(0).length, 512);
}

// The operations on the whole rhythm: lengths to 1/16 leave overlapping hits, only exact duplicates merge;
// lengths until the next hit give a hit that starts together with the next a length of 0.
TEST(PhraseEditorRhythmLengths, TheWholeRhythmOperations)
{
    EXPECT_STREQ(PhraseEditorElement2::RhythmMenuEntry(1), "Set all note lengths until next note");
    LengthRhythm sixteenths({{0, 16, 60}, {32, 16, 60}, {32, 16, 60}, {992, 16, 60}});
    sixteenths.element.ApplyRhythmMenuEntry(sixteenths.rhythm.get(), 3);
    EXPECT_EQ(sixteenths.Text(), "0+64:100 32+64:100 992+32:100");

    LengthRhythm untilNext({{0, 16, 60}, {0, 16, 60}, {512, 16, 60}});
    untilNext.element.ApplyRhythmMenuEntry(untilNext.rhythm.get(), 1);
    EXPECT_EQ(untilNext.Text(), "0+0:100 0+512:100 512+512:100");

    untilNext.element.ApplyRhythmMenuEntry(untilNext.rhythm.get(), 0);
    EXPECT_EQ(untilNext.Text(), "");
    EXPECT_EQ(untilNext.codes, (std::vector<int>{3}));
}
} // namespace phrase_editor_rhythm_lengths_test
