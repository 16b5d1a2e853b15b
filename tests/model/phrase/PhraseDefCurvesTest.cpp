#include "framework/TList.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
PhraseNoteEvent CurveNote(int start, int level, bool selected = false)
{
    PhraseNoteEvent note(start, 128, 60, level);
    if (selected) note.flags |= PhraseNoteEvent::kSelected;
    return note;
}

} // namespace

TEST(PhraseDefCurves, VelocityCurveHasAPointPerNote)
{
    PhraseDef def;
    def.notes.length = 2048;
    def.notes.AddEvent(CurveNote(0, 100));
    def.notes.AddEvent(CurveNote(0, -1, true));
    def.notes.AddEvent(CurveNote(256, -3));
    def.notes.AddEvent(CurveNote(512, -2));
    def.notes.AddEvent(CurveNote(768, -7));

    const MIDICCCurve* curve = def.BuildVelocityCurve(false, nullptr, 5);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve, def.velocity_curve.get());
    EXPECT_EQ(curve->Controller(), midicc::kNoteOnVelocity);
    EXPECT_EQ(curve->Channel(), 5);
    ASSERT_EQ(curve->CountPoints(), 5);
    const float expected[] = {100.0f / 127, 1.0f, 76.0f / 127, 100.0f / 127, 100.0f / 127};
    for (int i = 0; i < 5; ++i)
    {
        const MIDICCPoint& point = curve->PointAt(i);
        EXPECT_FLOAT_EQ(point.value, expected[i]) << i;
        EXPECT_EQ(point.note, &def.notes.EventAt(i)) << i;
        EXPECT_EQ(point.noteList, &def.notes) << i;
        EXPECT_EQ(point.IsSelected(), i == 1) << i;
    }

    // Built again, the same curve is refilled, here from another list.
    PhraseNoteList other(PhraseNoteList::kEmpty);
    other.AddEvent(CurveNote(64, 64));
    const MIDICCCurve* again = def.BuildVelocityCurve(false, &other, 2);
    EXPECT_EQ(again, curve);
    ASSERT_EQ(again->CountPoints(), 1);
    EXPECT_EQ(again->PointAt(0).note, &other.EventAt(0));
    EXPECT_EQ(again->Channel(), 2);
}

TEST(PhraseDefCurves, MergedVelocityCurveKeepsTheLoudestOfAChord)
{
    PhraseDef def;
    def.notes.AddEvent(CurveNote(0, 50));
    def.notes.AddEvent(CurveNote(0, 90, true));
    def.notes.AddEvent(CurveNote(0, -3));
    def.notes.AddEvent(CurveNote(512, 40));

    const MIDICCCurve* curve = def.BuildVelocityCurve(true, nullptr, 1);
    ASSERT_EQ(curve->CountPoints(), 2);
    const MIDICCPoint& chord = curve->PointAt(0);
    EXPECT_EQ(chord.tick, 0);
    EXPECT_FLOAT_EQ(chord.value, 90.0f / 127);
    EXPECT_EQ(chord.note, nullptr);
    EXPECT_EQ(chord.noteList, &def.notes);
    EXPECT_TRUE(chord.IsSelected());
    // A selected chord member marks every note the point stands for.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(def.notes.EventAt(i).flags & PhraseNoteEvent::kVelocityPointSelected, 0u) << i;
    EXPECT_EQ(def.notes.EventAt(3).flags & PhraseNoteEvent::kVelocityPointSelected, 0u);
    EXPECT_FALSE(curve->PointAt(1).IsSelected());
    EXPECT_FLOAT_EQ(curve->PointAt(1).value, 40.0f / 127);
}

TEST(PhraseDefCurves, GeneratedPhraseGetsAnEmptyVelocityCurve)
{
    PhraseDef def;
    def.notes.AddEvent(CurveNote(0, 100));
    def.BuildVelocityCurve(false, nullptr, 1);
    ASSERT_EQ(def.velocity_curve->CountPoints(), 1);

    def.flags = PhraseDef::kGenerated;
    EXPECT_EQ(def.BuildVelocityCurve(false, nullptr, 1)->CountPoints(), 0);
    def.flags = 0;
    def.note_generator = std::make_unique<PhraseController>();
    EXPECT_EQ(def.BuildVelocityCurve(true, nullptr, 1)->CountPoints(), 0);
}

TEST(PhraseDefCurves, CollectNoteCurvesStampsTheirStarts)
{
    PhraseDef def;
    for (int start : {0, 256, 512, 768})
    {
        PhraseNoteEvent note = CurveNote(start, -1);
        if (start != 256)
        {
            note.curves = std::make_unique<MIDICCCurveList>();
            note.curves->AddCurve(start == 512 ? 7 : 1, 1)->AddPoint(0, 0.5f);
        }
        def.notes.AddEvent(note);
    }
    TList<MIDICCCurve*> out;
    MIDICCCurve stale(1);
    out.AddItem(&stale);

    def.CollectNoteCurves(nullptr, 1, out, &def.notes.EventAt(0));
    ASSERT_EQ(out.CountItems(), 1);
    EXPECT_EQ(out.ItemAt(0), def.notes.EventAt(3).curves->CurveAt(0));
    EXPECT_EQ(out.ItemAt(0)->EditorTickOffset(), 768);

    def.CollectNoteCurves(&def.notes, 1, out, nullptr);
    ASSERT_EQ(out.CountItems(), 2);
    EXPECT_EQ(out.ItemAt(0)->EditorTickOffset(), 0);
}
