#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
struct TV
{
    int32_t tick;
    float value;
    friend bool operator==(const TV&, const TV&) = default;
};

std::ostream& operator<<(std::ostream& out, const TV& p)
{
    return out << "(" << p.tick << ", " << p.value << ")";
}

MIDICCCurve MakeCurve(std::initializer_list<TV> points, uint8_t controller = midicc::kVolume)
{
    MIDICCCurve curve(controller);
    for (const TV& p : points)
        curve.AddPoint(p.tick, p.value);
    return curve;
}

std::vector<TV> PointsOf(const MIDICCCurve& curve)
{
    std::vector<TV> out;
    for (const MIDICCPoint& p : curve.Points())
        out.push_back({p.tick, p.value});
    return out;
}

std::vector<int32_t> TicksOf(const MIDICCCurve& curve)
{
    std::vector<int32_t> out;
    for (const MIDICCPoint& p : curve.Points())
        out.push_back(p.tick);
    return out;
}

std::vector<int> SelectedOf(const MIDICCCurve& curve)
{
    std::vector<int> out;
    for (int i = 0; i < curve.CountPoints(); ++i)
        if (curve.PointAt(i).IsSelected()) out.push_back(i);
    return out;
}

void Select(MIDICCCurve& curve, std::initializer_list<int> indices)
{
    for (int i : indices)
        curve.SelectIndexRange(i, i);
}

// Five points at 0, 100, 200, 300, 400 with values 0.1 ... 0.5.
MIDICCCurve FivePoints()
{
    return MakeCurve({{0, 0.1f}, {100, 0.2f}, {200, 0.3f}, {300, 0.4f}, {400, 0.5f}});
}

class CurveClipboard : public ::testing::Test
{
protected:
    void SetUp() override { MIDICCCurve::ClearClipboard(); }
    void TearDown() override { MIDICCCurve::ClearClipboard(); }
};

// ---- selection

TEST(MIDICCCurveEdit, SelectPointInRect)
{
    struct Case
    {
        const char* label;
        MIDICCCurve::SelectRect rect; // tickEnd, tickStart, valueLow, valueHigh, deselectOutside
        bool startSelected;
        bool inside;
        bool endsSelected;
    };
    // The point under test is (100, 0.5), with the marker bit set when it starts selected.
    const Case cases[] = {
        {"inside", {200, 50, 0.4f, 0.6f, false}, false, true, true},
        {"tick end is open", {100, 50, 0.4f, 0.6f, false}, false, false, false},
        {"tick start is closed", {150, 100, 0.4f, 0.6f, false}, false, true, true},
        {"one tick exactly", {100, 100, 0.4f, 0.6f, false}, false, true, true},
        {"one tick elsewhere", {101, 101, 0.4f, 0.6f, false}, false, false, false},
        {"value high is open", {200, 50, 0.4f, 0.5f, false}, false, false, false},
        {"one value exactly", {200, 50, 0.5f, 0.5f, false}, false, true, true},
        {"inverted ticks take it in", {10, 500, 0.9f, 1.0f, false}, false, true, true},
        {"outside keeps selection", {50, 0, 0.0f, 1.0f, false}, true, false, true},
        {"outside deselects when asked", {50, 0, 0.0f, 1.0f, true}, true, false, false},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve = MakeCurve({{100, 0.5f}});
        if (c.startSelected) curve.MutablePointAt(0)->flags = MIDICCPoint::kSelected | MIDICCPoint::kMarked;
        EXPECT_EQ(curve.SelectPointInRect(0, c.rect), c.inside) << c.label;
        EXPECT_EQ(curve.PointAt(0).IsSelected(), c.endsSelected) << c.label;
        if (!c.endsSelected)
        {
            EXPECT_EQ(curve.PointAt(0).flags & MIDICCPoint::kMarked, 0) << c.label;
        }
    }
}

TEST(MIDICCCurveEdit, SelectEventBars)
{
    struct Case
    {
        const char* label;
        std::function<void(MIDICCCurve&)> select;
        std::vector<int> selected; // indices of the five points, 2 and 4 selected before
    };
    using Rect = MIDICCCurve::SelectRect;
    const Case cases[] = {
        // Values are 0.1 ... 0.5: the bars of 0.4 and 0.5 reach into a rectangle from 0.35 up.
        {"bars above the floor",
         [](MIDICCCurve& c) {
             c.SelectEventBars(Rect{500, 0, 0.36f, 0.37f, true});
         },
         {3, 4}},
        {"bars with bounds either way",
         [](MIDICCCurve& c) {
             c.SelectEventBars(Rect{500, 0, 0.37f, 0.36f, true});
         },
         {3, 4}},
        {"bars inside ticks only",
         [](MIDICCCurve& c) {
             c.SelectEventBars(Rect{400, 0, 0.0f, 1.0f, true});
         },
         {0, 1, 2, 3}},
        {"inverted bars select all",
         [](MIDICCCurve& c) {
             c.SelectEventBars(Rect{0, 400, 0.9f, 1.0f, true});
         },
         {0, 1, 2, 3, 4}},
        {"index range reversed and clamped", [](MIDICCCurve& c) { c.SelectIndexRange(99, 3); }, {2, 3, 4}},
        {"index range below zero", [](MIDICCCurve& c) { c.SelectIndexRange(-5, 0); }, {0, 2, 4}},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve = FivePoints();
        Select(curve, {2, 4});
        c.select(curve);
        EXPECT_EQ(SelectedOf(curve), c.selected) << c.label;
    }
}

TEST(MIDICCCurveEdit, EventOfValueAboveRectangleIsSelected)
{
    MIDICCCurve curve = MakeCurve({{100, 0.8f}});
    curve.SelectEventBars(MIDICCCurve::SelectRect{200, 0, 0.5f, 0.6f, false});
    EXPECT_TRUE(curve.PointAt(0).IsSelected());
}

TEST(MIDICCCurveEdit, SelectionIsMirroredIntoBoundNotes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    for (int start : {0, 256})
        list.events.Add(PhraseNoteEvent(start, 128, 60, 90));
    MIDICCCurve curve(midicc::kNoteOnVelocity);
    curve.AddNotePoint(0, 0.5f, false, &list, nullptr, 0);
    curve.AddNotePoint(256, 0.5f, false, &list, nullptr, 0);
    constexpr uint32_t kMark = PhraseNoteEvent::kVelocityPointSelected;

    curve.SelectIndexRange(1, 1);
    EXPECT_EQ(list.events.ItemAt(0)->flags & kMark, 0u);
    EXPECT_EQ(list.events.ItemAt(1)->flags & kMark, kMark);

    curve.MutablePointAt(1)->flags |= MIDICCPoint::kMarked;
    curve.ClearSelection();
    EXPECT_EQ(list.events.ItemAt(1)->flags & kMark, 0u);
    EXPECT_EQ(curve.PointAt(1).flags, 0);
}

// ---- clipboard

TEST_F(CurveClipboard, CopySpansFirstToLastSelected)
{
    MIDICCCurve curve = FivePoints();
    Select(curve, {1, 3});
    curve.CopySelection();
    const TArray<MIDICCPoint> clip = MIDICCCurve::ClipboardPoints();
    ASSERT_EQ(clip.CountItems(), 3);
    EXPECT_EQ(clip.ItemAt(0)->tick, 0);
    EXPECT_EQ(clip.ItemAt(1)->tick, 100);
    EXPECT_FALSE(clip.ItemAt(1)->IsSelected()); // copied though not selected
    EXPECT_EQ(clip.ItemAt(2)->tick, 200);
    EXPECT_FLOAT_EQ(clip.ItemAt(2)->value, 0.4f);

    // Copying with nothing selected leaves the clipboard as it was.
    MIDICCCurve other = MakeCurve({{0, 1.0f}});
    other.CopySelection();
    EXPECT_EQ(MIDICCCurve::ClipboardPoints().CountItems(), 3);
}

TEST_F(CurveClipboard, PasteReplacesTheSpanItCovers)
{
    MIDICCCurve source = MakeCurve({{10, 0.9f}, {60, 0.8f}});
    source.MutablePointAt(0)->tension = 3.0f;
    source.MutablePointAt(0)->shape = 4;
    source.SelectIndexRange(0, 1);
    source.CopySelection();

    MIDICCCurve curve = FivePoints();
    curve.PasteClipboard(100); // covers [100, 150]: the point at 100 goes, 200 stays
    EXPECT_EQ(PointsOf(curve),
              (std::vector<TV>{{0, 0.1f}, {100, 0.9f}, {150, 0.8f}, {200, 0.3f}, {300, 0.4f}, {400, 0.5f}}));
    EXPECT_FLOAT_EQ(curve.PointAt(1).tension, 3.0f);
    EXPECT_EQ(curve.PointAt(1).shape, 4);
    EXPECT_FALSE(curve.PointAt(1).IsSelected());
}

TEST_F(CurveClipboard, EmptyClipboardPastesNothing)
{
    MIDICCCurve curve = FivePoints();
    curve.BuildRenderCache(0);
    curve.PasteClipboard(100);
    EXPECT_EQ(curve.CountPoints(), 5);
    EXPECT_TRUE(curve.IsRenderCacheValid());
}

TEST_F(CurveClipboard, PasteCurveIntoItself)
{
    MIDICCCurve curve = MakeCurve({{0, 0.1f}, {50, 0.2f}});
    curve.PasteCurve(100, curve);
    EXPECT_EQ(PointsOf(curve), (std::vector<TV>{{0, 0.1f}, {50, 0.2f}, {100, 0.1f}, {150, 0.2f}}));
}

TEST(MIDICCCurveEdit, SelectionAsPresetCurve)
{
    MIDICCCurve curve = FivePoints();
    curve.SetDensity(5);
    curve.SetChannel(3);
    curve.SetFlags(MIDICCCurve::kShown);
    EXPECT_EQ(curve.CopySelectionAsCurve(), nullptr);

    Select(curve, {2, 3});
    const std::unique_ptr<MIDICCCurve> preset = curve.CopySelectionAsCurve();
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->Controller(), midicc::kVolume);
    EXPECT_EQ(preset->Density(), 5);
    EXPECT_EQ(preset->Channel(), 3);
    EXPECT_EQ(preset->Flags(), MIDICCCurve::kShown);
    EXPECT_EQ(PointsOf(*preset), (std::vector<TV>{{0, 0.3f}, {100, 0.4f}}));
    EXPECT_EQ(preset->PointAt(1).savedTick, 100);
    EXPECT_FLOAT_EQ(preset->PointAt(1).savedValue, 0.4f);
}

TEST(MIDICCCurveEdit, OffsetSelectedValues)
{
    struct Case
    {
        const char* label;
        float delta, boundA, boundB;
        int link;
        bool snap;
        float tolerance;
        std::vector<float> values; // of the three points; the middle one is selected with saved value 0.3
    };
    const Case cases[] = {
        {"plain offset", 0.25f, 0.0f, 1.0f, 0, false, 0.0f, {0.1f, 0.55f, 0.9f}},
        {"clamped", 0.9f, 0.0f, 1.0f, 0, false, 0.0f, {0.1f, 1.0f, 0.9f}},
        {"bounds either way", -0.9f, 1.0f, 0.0f, 0, false, 0.0f, {0.1f, 0.0f, 0.9f}},
        {"snaps to one half", 0.17f, 0.0f, 1.0f, 0, true, 0.05f, {0.1f, 0.5f, 0.9f}},
        {"snap window is open above", 0.25f, 0.0f, 1.0f, 0, true, 0.05f, {0.1f, 0.55f, 0.9f}},
        {"snap before clamp ends at the bound", -0.78f, 0.2f, 1.0f, 0, true, 0.05f, {0.1f, 0.2f, 0.9f}},
        {"link gives the first the last value", 0.0f, 0.0f, 1.0f, 1, false, 0.0f, {0.9f, 0.3f, 0.9f}},
        {"link gives the last the first value", 0.0f, 0.0f, 1.0f, 2, false, 0.0f, {0.1f, 0.3f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve = MakeCurve({{0, 0.1f}, {100, 0.7f}, {200, 0.9f}});
        curve.MutablePointAt(1)->savedValue = 0.3f;
        Select(curve, {1});
        curve.OffsetSelectedValues(c.delta, c.boundA, c.boundB, c.link, c.snap, c.tolerance);
        // A drag calls again with the total delta: the result must not drift.
        curve.OffsetSelectedValues(c.delta, c.boundA, c.boundB, c.link, c.snap, c.tolerance);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(curve.PointAt(i).value, c.values[static_cast<size_t>(i)], 1e-6f)
                << c.label << " " << i;
    }
}

TEST(MIDICCCurveEdit, VelocityValuesReachTheNotes)
{
    PhraseNoteEvent first(0, 128, 60, 90);
    PhraseNoteEvent second(256, 128, 62, 90);
    MIDICCCurve curve(midicc::kNoteOnVelocity);
    curve.AddNotePoint(0, 90.0f / 127.0f, true, nullptr, &first, 0);
    curve.AddNotePoint(256, 90.0f / 127.0f, false, nullptr, &second, 0);
    curve.MutablePointAt(0)->savedValue = 0.5f;

    curve.OffsetSelectedValues(0.25f, 0.0f, 1.0f, 0, false, 0.0f);
    EXPECT_EQ(first.level, 95); // 0.75 x 127
    EXPECT_EQ(second.level, 90);

    curve.SetValuesAlongLine(0, 0.0f, 256, 1.0f);
    EXPECT_EQ(first.level, 0);
    EXPECT_EQ(second.level, 127);
}

// ---- line tools

TEST(MIDICCCurveEdit, SetValuesAlongLineInEditorTicks)
{
    MIDICCCurve curve = MakeCurve({{0, 0.0f}, {100, 0.0f}, {200, 0.0f}, {300, 0.0f}});
    curve.SetEditorTickOffset(1000);                  // the owner starts at editor tick 1000
    curve.SetValuesAlongLine(1300, 1.0f, 1100, 0.5f); // ends given backwards
    EXPECT_EQ(PointsOf(curve), (std::vector<TV>{{0, 0.0f}, {100, 0.5f}, {200, 0.75f}, {300, 1.0f}}));

    curve.SetValuesAlongLine(1200, 0.25f, 1200, 0.9f);
    EXPECT_FLOAT_EQ(curve.PointAt(2).value, 0.25f);
}

TEST(MIDICCCurveEdit, DrawLinePoints)
{
    struct Case
    {
        const char* label;
        std::vector<TV> before;
        int32_t editorOffset;
        int32_t s;
        float p;
        int32_t e;
        float q;
        int32_t grid;
        std::vector<TV> after;
    };
    const Case cases[] = {
        {"empty curve, grid 32",
         {},
         0,
         0,
         0.0f,
         96,
         0.75f,
         32,
         {{0, 0.0f}, {32, 0.25f}, {64, 0.5f}, {96, 0.75f}}},
        {"off-grid points go, on-grid ones take the line",
         {{10, 0.9f}, {32, 0.9f}, {200, 0.9f}},
         0,
         0,
         0.0f,
         64,
         1.0f,
         32,
         {{0, 0.0f}, {32, 0.5f}, {64, 1.0f}, {200, 0.9f}}},
        {"span ends off the grid", {}, 0, 10, 0.0f, 100, 0.9f, 32, {{32, 0.22f}, {64, 0.54f}, {96, 0.86f}}},
        {"backwards, with an editor offset",
         {},
         1024,
         1088,
         0.5f,
         1024,
         0.0f,
         32,
         {{0, 0.0f}, {32, 0.25f}, {64, 0.5f}}},
        {"the grid lies in editor ticks",
         {},
         1000,
         1000,
         0.0f,
         1064,
         0.5f,
         32,
         {{24, 0.1875f}, {56, 0.4375f}}},
        {"eighth triplets stay on their ticks",
         {},
         0,
         0,
         0.0f,
         256,
         1.0f,
         85,
         {{0, 0.0f}, {85, 85.0f / 256}, {170, 170.0f / 256}, {256, 1.0f}}},
        {"no grid fills only the ends",
         {{50, 0.9f}},
         0,
         0,
         0.0f,
         100,
         1.0f,
         0,
         {{0, 0.0f}, {50, 0.5f}, {100, 1.0f}}},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve(midicc::kVolume);
        for (const TV& p : c.before)
            curve.AddPoint(p.tick, p.value, 2.0f, 3);
        curve.SetEditorTickOffset(c.editorOffset);
        curve.DrawLinePoints(c.s, c.p, c.e, c.q, c.grid);
        ASSERT_EQ(curve.CountPoints(), static_cast<int>(c.after.size())) << c.label;
        for (int i = 0; i < curve.CountPoints(); ++i)
        {
            EXPECT_EQ(curve.PointAt(i).tick, c.after[static_cast<size_t>(i)].tick) << c.label << " " << i;
            EXPECT_NEAR(curve.PointAt(i).value, c.after[static_cast<size_t>(i)].value, 1e-6f)
                << c.label << " " << i;
        }
    }
}

TEST(MIDICCCurveEdit, DrawnLineKeepsOnGridPointsAndAddsPlainOnes)
{
    PhraseNoteEvent note(32, 16, 60, 90);
    MIDICCCurve curve(midicc::kVolume);
    curve.AddPoint(32, 0.9f, 2.0f, 3);
    curve.MutablePointAt(0)->note = &note;
    curve.DrawLinePoints(0, 0.0f, 64, 1.0f, 32);
    ASSERT_EQ(curve.CountPoints(), 3);
    EXPECT_FLOAT_EQ(curve.PointAt(1).tension, 2.0f); // the existing point
    EXPECT_EQ(curve.PointAt(1).shape, 3);
    EXPECT_EQ(curve.PointAt(1).note, &note);
    EXPECT_FLOAT_EQ(curve.PointAt(0).tension, 1.0f); // a new one
    EXPECT_EQ(curve.PointAt(0).shape, 0);

    MIDICCCurve events(midicc::kHoldPedal);
    events.DrawLineEvents(0, 0.0f, 64, 1.0f, 32);
    EXPECT_EQ(TicksOf(events), (std::vector<int32_t>{0, 32, 64}));
    for (const MIDICCPoint& p : events.Points())
    {
        EXPECT_FALSE(p.IsSelected());
        EXPECT_EQ(p.note, nullptr);
        EXPECT_EQ(p.noteList, nullptr);
    }
}

// ---- positions

TEST(MIDICCCurveEdit, MoveSelectedPoints)
{
    struct Case
    {
        const char* label;
        std::vector<int> selected;
        int32_t delta, rangeStart, rangeEnd, firstTick, lastTick;
        bool keepOrder;
        std::vector<int32_t> ticks; // of the five points at 0 ... 400
    };
    const Case cases[] = {
        {"plain move", {2}, 50, 0, 1000, -1, -1, false, {0, 100, 250, 300, 400}},
        {"never before zero", {1}, -500, 0, 1000, -1, -1, false, {0, 0, 200, 300, 400}},
        {"never past the range", {3}, 5000, 200, 1000, -1, -1, false, {0, 100, 200, 800, 400}},
        {"first and last pinned", {0, 4}, 30, 0, 1000, 0, 900, false, {0, 100, 200, 300, 900}},
        {"order kept to the right", {1}, 250, 0, 1000, -1, -1, true, {0, 350, 350, 350, 400}},
        {"order kept to the left", {3}, -250, 0, 1000, -1, -1, true, {0, 50, 50, 50, 400}},
        {"out of order when asked", {1}, 250, 0, 1000, -1, -1, false, {0, 350, 200, 300, 400}},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve = FivePoints();
        for (int i = 0; i < curve.CountPoints(); ++i)
            curve.MutablePointAt(i)->savedTick = curve.PointAt(i).tick;
        for (int i : c.selected)
            curve.SelectIndexRange(i, i);
        curve.MoveSelectedPoints(c.delta, c.rangeStart, c.rangeEnd, c.firstTick, c.lastTick, c.keepOrder);
        EXPECT_EQ(TicksOf(curve), c.ticks) << c.label;
    }
}

TEST(MIDICCCurveEdit, PointRemovals)
{
    {
        MIDICCCurve curve = FivePoints();
        curve.DeletePointsBetween(100, 300);
        EXPECT_EQ(TicksOf(curve), (std::vector<int32_t>{0, 400}));
    }
    {
        MIDICCCurve curve = MakeCurve({{0, 0}, {100, 0}, {100, 0.5f}, {200, 0}, {300, 0}, {400, 0}});
        int i = 4; // given in either order
        int j = 1;
        curve.DeleteBetweenPoints(i, j);
        EXPECT_EQ(TicksOf(curve), (std::vector<int32_t>{0, 100, 300, 400}));
        EXPECT_EQ(i, 2);
        EXPECT_EQ(j, 1);
    }
    {
        MIDICCCurve curve = FivePoints();
        Select(curve, {0, 2});
        curve.RemoveSelected();
        EXPECT_EQ(TicksOf(curve), (std::vector<int32_t>{100, 300, 400}));
    }
}

// ---- time edits

TEST(MIDICCCurveEdit, TimeEdits)
{
    struct Case
    {
        const char* label;
        std::vector<TV> before;
        std::function<void(MIDICCCurve&)> edit;
        std::vector<TV> after;
    };
    const Case cases[] = {
        {"insert leaves the point at the position",
         {{50, 0.1f}, {100, 0.2f}, {101, 0.3f}},
         [](MIDICCCurve& c) { c.InsertTime(100, 20); },
         {{50, 0.1f}, {100, 0.2f}, {121, 0.3f}}},
        {"insert near the end pins",
         {{INT_MAX - 5, 0.1f}},
         [](MIDICCCurve& c) { c.InsertTime(0, 100); },
         {{INT_MAX, 0.1f}}},
        {"delete range",
         {{100, 0.1f}, {120, 0.2f}, {150, 0.3f}, {151, 0.4f}},
         [](MIDICCCurve& c) { c.DeleteRange(100, 50); },
         {{100, 0.1f}, {101, 0.4f}}},
        {"truncate",
         {{0, 0.1f}, {100, 0.2f}, {101, 0.3f}},
         [](MIDICCCurve& c) { c.TruncateAfter(100); },
         {{0, 0.1f}, {100, 0.2f}}},
        {"copy range",
         {{0, 0.1f}, {100, 0.2f}, {200, 0.3f}, {300, 0.4f}},
         [](MIDICCCurve& c) { c.CopyRange(100, 200, 250); },
         {{0, 0.1f}, {100, 0.2f}, {200, 0.3f}, {250, 0.2f}, {300, 0.4f}, {350, 0.3f}}},
        {"copy range onto its own ticks goes after",
         {{0, 0.1f}, {10, 0.2f}},
         [](MIDICCCurve& c) { c.CopyRange(0, 5, 10); },
         {{0, 0.1f}, {10, 0.2f}, {10, 0.1f}}},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve(midicc::kVolume);
        for (const TV& p : c.before)
            curve.AddPoint(p.tick, p.value);
        c.edit(curve);
        EXPECT_EQ(PointsOf(curve), c.after) << c.label;
    }
}

TEST(MIDICCCurveEdit, CopyRangeKeepsNoteBinding)
{
    PhraseNoteEvent note(0, 64, 60, 90);
    MIDICCCurve curve(midicc::kNoteOnVelocity);
    curve.AddNotePoint(0, 0.5f, true, nullptr, &note, 0);
    curve.CopyRange(0, 1, 512);
    ASSERT_EQ(curve.CountPoints(), 2);
    EXPECT_EQ(curve.PointAt(1).note, &note);
    EXPECT_TRUE(curve.PointAt(1).IsSelected());
}

// ---- time warp

TEST(MIDICCCurveEdit, WarpTimes)
{
    const MIDICCCurve::WarpPair map[] = {{100, 200}, {300, 300}};
    MIDICCCurve curve = MakeCurve({{-5, 0.0f}, {0, 0.1f}, {50, 0.2f}, {100, 0.3f}, {200, 0.4f}, {400, 0.5f}});
    curve.WarpTimes(map);
    // [0, 100) doubles onto [0, 200), [100, 300) halves onto [200, 300), and later points move by 0.
    EXPECT_EQ(TicksOf(curve), (std::vector<int32_t>{-5, 0, 100, 200, 250, 400}));
    EXPECT_TRUE(curve.IsWarped());

    // Warping again starts from the unwarped points.
    curve.WarpTimes(map);
    EXPECT_EQ(TicksOf(curve), (std::vector<int32_t>{-5, 0, 100, 200, 250, 400}));
    const MIDICCCurve::WarpPair shift[] = {{0, 64}};
    curve.WarpTimes(shift);
    EXPECT_EQ(TicksOf(curve), (std::vector<int32_t>{-5, 64, 114, 164, 264, 464}));

    curve.RestoreUnwarpedPoints();
    EXPECT_FALSE(curve.IsWarped());
    EXPECT_EQ(TicksOf(curve), (std::vector<int32_t>{-5, 0, 50, 100, 200, 400}));
    curve.RestoreUnwarpedPoints(); // nothing saved any more: no change
    EXPECT_EQ(curve.CountPoints(), 6);
}

TEST(MIDICCCurveEdit, WarpTruncatesInSinglePrecision)
{
    // 1000 / 3000 x 1500 is 500.00003 in floats (499.99999... in doubles).
    const MIDICCCurve::WarpPair map[] = {{0, 0}, {3000, 1500}};
    MIDICCCurve curve = MakeCurve({{1000, 0.5f}});
    curve.WarpTimes(map);
    EXPECT_EQ(curve.PointAt(0).tick, 500);
}

TEST(MIDICCCurveEdit, WarpOfEmptyCurveAndBackwardsMap)
{
    MIDICCCurve empty(midicc::kVolume);
    const MIDICCCurve::WarpPair map[] = {{100, 50}};
    empty.WarpTimes(map);
    EXPECT_TRUE(empty.IsEmpty());

    // A map that runs backwards keeps the points in tick order.
    const MIDICCCurve::WarpPair backwards[] = {{100, 400}, {200, 0}};
    MIDICCCurve curve = MakeCurve({{50, 0.1f}, {150, 0.2f}, {250, 0.3f}});
    curve.WarpTimes(backwards);
    // 50 -> 200, 150 -> 200 and 250 -> 50 (moved by 0 - 200).
    EXPECT_EQ(PointsOf(curve), (std::vector<TV>{{50, 0.3f}, {200, 0.1f}, {200, 0.2f}}));
}

// Rendering reads a cache of where events fall: every edit that changes points must drop it.
TEST(MIDICCCurveEdit, EditsInvalidateTheRenderCache)
{
    struct Case
    {
        const char* label;
        std::function<void(MIDICCCurve&)> edit;
    };
    const MIDICCCurve::WarpPair map[] = {{100, 200}};
    const Case cases[] = {
        {"remove selected", [](MIDICCCurve& c) { Select(c, {1}), c.RemoveSelected(); }},
        {"paste curve",
         [](MIDICCCurve& c) {
             c.PasteCurve(50, MakeCurve({{0, 1.0f}}));
         }},
        {"offset", [](MIDICCCurve& c) { Select(c, {1}), c.OffsetSelectedValues(0.1f, 0, 1, 0, false, 0); }},
        {"line values", [](MIDICCCurve& c) { c.SetValuesAlongLine(0, 0, 400, 1); }},
        {"draw line", [](MIDICCCurve& c) { c.DrawLinePoints(0, 0, 64, 1, 32); }},
        {"move", [](MIDICCCurve& c) { Select(c, {1}), c.MoveSelectedPoints(10, 0, 1000, -1, -1, false); }},
        {"insert time", [](MIDICCCurve& c) { c.InsertTime(0, 10); }},
        {"delete range", [](MIDICCCurve& c) { c.DeleteRange(0, 10); }},
        {"truncate", [](MIDICCCurve& c) { c.TruncateAfter(250); }},
        {"copy range", [](MIDICCCurve& c) { c.CopyRange(0, 100, 500); }},
        {"warp", [&](MIDICCCurve& c) { c.WarpTimes(map); }},
    };
    for (const Case& c : cases)
    {
        MIDICCCurve curve = FivePoints();
        curve.BuildRenderCache(0);
        ASSERT_TRUE(curve.IsRenderCacheValid());
        c.edit(curve);
        EXPECT_FALSE(curve.IsRenderCacheValid()) << c.label;
    }
}
} // namespace
