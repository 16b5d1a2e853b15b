#include "model/curves/MIDICCCurve.h"

#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace midicc_curve_notes_test
{

namespace
{
constexpr uint32_t kMark = PhraseNoteEvent::kVelocityPointSelected;

// Notes at 0, 256, 256 and 512, and a deleted slot at 256.
PhraseNoteList MakeList()
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    for (int start : {0, 256, 256, 512, 256})
        list.events.Add(PhraseNoteEvent(start, 128, 60, 90));
    list.events.ItemAt(4)->flags = PhraseNoteEvent::kDeletedSlot;
    return list;
}

MIDICCPoint ListPoint(PhraseNoteList& list, int32_t tick, float value, bool selected, int32_t offset)
{
    MIDICCCurve curve(midicc::kNoteOnVelocity);
    curve.AddNotePoint(tick, value, selected, &list, nullptr, offset);
    return curve.PointAt(0);
}

TEST(MIDICCCurveNotes, VelocityFromValue)
{
    struct Case
    {
        float value;
        int velocity;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.003f, 0},
        {0.0045f, 1},
        {0.5f, 64},
        {100.0f / 127.0f, 100},
        {1.0f, 127},
        {1.003f, 127},
        {1.01f, 0}, // 128: not a velocity byte
        {3.0f, 0},
        {-0.2f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases)
    {
        PhraseNoteEvent note(0, 64, 60, 90);
        MIDICCPoint point;
        point.value = c.value;
        point.note = &note;
        MIDICCCurve::ApplyToNoteVelocity(point);
        EXPECT_EQ(note.level, c.velocity) << c.value;
        EXPECT_EQ(note.flags & kMark, 0u);
    }
}

TEST(MIDICCCurveNotes, ListPointReachesEveryNoteAtItsTick)
{
    struct Case
    {
        const char* label;
        int32_t tick;
        int32_t offset;
        bool selected;
        std::vector<int> touched;
    };
    const Case cases[] = {
        {"two notes share the tick", 256, 0, true, {1, 2}},
        {"offset moves the point off the notes", 240, -16, false, {1, 2}},
        {"first note", 0, 0, true, {0}},
        {"no note there", 100, 0, true, {}},
    };
    for (const Case& c : cases)
    {
        PhraseNoteList list = MakeList();
        MIDICCCurve::ApplyToNoteVelocity(ListPoint(list, c.tick, 1.0f, c.selected, c.offset));
        for (int i = 0; i < 4; ++i)
        {
            const bool touched = std::find(c.touched.begin(), c.touched.end(), i) != c.touched.end();
            const PhraseNoteEvent& note = *list.events.ItemAt(i);
            EXPECT_EQ(note.level, touched ? 127 : 90) << c.label << " note " << i;
            EXPECT_EQ((note.flags & kMark) != 0, touched && c.selected) << c.label << " note " << i;
        }
        EXPECT_TRUE(list.events.ItemAt(4)->IsDeleted()) << c.label;
    }
}

TEST(MIDICCCurveNotes, SelectionMarkFollowsThePoint)
{
    PhraseNoteList list = MakeList();
    const MIDICCPoint point = ListPoint(list, 256, 0.5f, true, 0);
    MIDICCCurve::MarkBoundNotes(point, true);
    EXPECT_NE(list.events.ItemAt(1)->flags & kMark, 0u);
    EXPECT_NE(list.events.ItemAt(2)->flags & kMark, 0u);
    EXPECT_EQ(list.events.ItemAt(3)->flags & kMark, 0u);
    MIDICCCurve::MarkBoundNotes(point, false);
    EXPECT_EQ(list.events.ItemAt(1)->flags & kMark, 0u);
    EXPECT_EQ(list.events.ItemAt(2)->flags & kMark, 0u);
    // A deleted slot stays deleted: clearing the bit would have revived it.
    EXPECT_TRUE(list.events.ItemAt(4)->IsDeleted());

    // A point bound to one note touches that note alone, whatever its tick.
    PhraseNoteEvent& single = *list.events.ItemAt(3);
    MIDICCPoint own;
    own.tick = 7;
    own.note = &single;
    own.noteList = &list;
    MIDICCCurve::MarkBoundNotes(own, true);
    EXPECT_NE(single.flags & kMark, 0u);
    EXPECT_EQ(list.events.ItemAt(0)->flags & kMark, 0u);
}

TEST(MIDICCCurveNotes, NormalizedSurvivorMarksItsNotes)
{
    PhraseNoteEvent loud(0, 64, 60, 90);
    PhraseNoteEvent soft(0, 64, 64, 90);
    MIDICCCurve curve(midicc::kHoldPedal); // individual events
    curve.AddNotePoint(0, 0.9f, false, nullptr, &loud, 0);
    curve.AddNotePoint(0, 0.2f, true, nullptr, &soft, 0);
    ASSERT_TRUE(curve.Normalize());
    ASSERT_EQ(curve.CountPoints(), 1);
    EXPECT_EQ(curve.PointAt(0).note, &loud);
    EXPECT_TRUE(curve.PointAt(0).IsSelected());
    EXPECT_NE(loud.flags & kMark, 0u);
}
} // namespace
} // namespace midicc_curve_notes_test
