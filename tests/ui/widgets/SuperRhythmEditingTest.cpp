/*
 * Checks that edits made through an editing object reach the rhythm record behind it, and that its
 * derived result, note count and curves follow that record. Each test builds its own rig, changes
 * the record directly or through the editor, then reads both sides. Curves make a round trip: they
 * are read as points, altered, and applied back into the notes. The callback counters show which
 * calls reported a change.
 */
#include "ui/widgets/SuperRhythmEditing.h"

#include "generate/generators/RhythmLabPresets.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Length units in one bar. The drop test's starts are fractions of it: 256 is a quarter of a bar,
// 512 a half.
constexpr int32_t kBar = 1024;

// A four-bar model with quarter notes in rhythm 1 and eighths in rhythm 2.
struct RhythmRig
{
    RhythmRig()
    {
        record.length = 4 * kBar;
        record.SelectPreset(0, FindRhythmLabPreset("1/4"), 0);
        record.SelectPreset(1, FindRhythmLabPreset("1/8"), 0);
        // The editor gets the record's address and the callback captures this, so a rig has to
        // stay where it was built. The counters already hold 0 here, because member initialisers
        // run before the constructor body.
        editing = std::make_unique<SuperRhythmEditing>(&record,
                                                       [this](bool newSeed)
                                                       {
                                                           ++changes;
                                                           if (newSeed) ++newSeeds;
                                                       });
    }
    // Declared before the editor so that it is destroyed after it; the editor holds a pointer to
    // it.
    SuperRhythm record;
    std::unique_ptr<SuperRhythmEditing> editing;
    int changes = 0;
    int newSeeds = 0;
};

TEST(SuperRhythmEditing, WithBothOperatorsOffTheResultIsRhythmOne)
{
    RhythmRig rig;
    ASSERT_GT(rig.record.layers[0].CountEvents(), 0);
    EXPECT_EQ(rig.editing->Result().CountEvents(), rig.record.layers[0].CountEvents());
    EXPECT_FALSE(rig.editing->ShowsResultLane());
    EXPECT_FALSE(rig.editing->ShowsWarning());
    rig.editing->SetOperator(0, 1); // Add
    EXPECT_TRUE(rig.editing->ShowsResultLane());
    // Only a lower bound: the merged result must hold at least as many notes as rhythm 2 alone.
    EXPECT_GE(rig.editing->Result().CountEvents(), rig.record.layers[1].CountEvents());
    // One change for one operator set. Building the editor and reading the result must not notify.
    EXPECT_EQ(rig.changes, 1);
    rig.editing->SetOperator(0, 9); // no such operator: nothing changes
    EXPECT_EQ(rig.record.operators[0], 1);
}

TEST(SuperRhythmEditing, SubtractingIdenticalRhythmsLeavesAnEmptyResultAndOneNote)
{
    RhythmRig rig;
    // With equal layers every note has a counterpart, so operator 2 leaves nothing.
    rig.record.layers[1] = rig.record.layers[0];
    rig.record.note_count = 3;
    rig.editing->SetOperator(0, 2);
    EXPECT_EQ(rig.editing->Result().CountEvents(), 0);
    EXPECT_TRUE(rig.editing->ShowsWarning());
    EXPECT_EQ(rig.editing->NoteCountMaximum(), 1); // the slider's range is 1..1
    // The stored 3 lies beyond the new maximum of 1, so it has fallen back to 0, the value that
    // stands for every note.
    EXPECT_EQ(rig.record.note_count, 0);
    PhraseNoteList drawn{PhraseNoteList::kEmpty};
    rig.record.Render(drawn);
    EXPECT_EQ(drawn.CountEvents(), 1); // the generator's own stand-in note for an empty pattern
    EXPECT_EQ(drawn.EventAt(0).start, 0);
}

TEST(SuperRhythmEditing, ANoteCountPastTheResultMeansEveryNote)
{
    RhythmRig rig;
    const int notes = rig.editing->Result().CountEvents();
    // One past the result is the slider's "every note" position. With 16 notes that is 17: it is
    // stored as 0 and shown as 17 again.
    rig.editing->ReleaseNoteCount(notes + 1);
    EXPECT_EQ(rig.record.note_count, 0);
    EXPECT_EQ(rig.editing->NoteCountShown(), notes + 1);
    rig.editing->ReleaseNoteCount(3);
    EXPECT_EQ(rig.record.note_count, 3);
    // The generator then draws that many notes.
    PhraseNoteList drawn{PhraseNoteList::kEmpty};
    rig.record.Render(drawn);
    EXPECT_EQ(drawn.CountEvents(), 3);
    EXPECT_EQ(rig.changes, 2);
}

TEST(SuperRhythmEditing, AccentCodesShowAsVelocitiesAndStaySo)
{
    RhythmRig rig;
    rig.record.layers[0].EventAt(0).level = PhraseNoteEvent::kMediumAccent;
    rig.record.layers[0].EventAt(1).level = PhraseNoteEvent::kWeakAccent;
    // Reading the curve is what rewrites the record: the codes were put in after the editor was
    // built, and nothing else runs before the checks. Medium becomes 100 and weak 76, and a
    // point's value is the level divided by 127.
    const std::vector<rhythm_curve_point> points = rig.editing->RhythmCurve();
    EXPECT_FLOAT_EQ(points[0].value, 100.0f / 127.0f);
    EXPECT_EQ(rig.record.layers[0].EventAt(0).level, 100);
    EXPECT_EQ(rig.record.layers[0].EventAt(1).level, 76);
}

TEST(SuperRhythmEditing, EditedPointsGoBackIntoTheNotes)
{
    RhythmRig rig;
    rig.editing->SetDisplayMode(SuperRhythmEditing::kTiming);
    EXPECT_EQ(rig.editing->CurveMinimum(), -1.0f);
    std::vector<rhythm_curve_point> points = rig.editing->RhythmCurve();
    // Taken after the mode switch, so the later check counts just the change made by applying the
    // curve.
    const int before = rig.changes;
    const float weight = points[0].aux[1]; // in Timing mode the weight rides along
    points[0].value = -1.0f;
    rig.editing->ApplyRhythmCurve(points);
    // The lowest curve value, -1, lands on an offset of -64.
    EXPECT_EQ(rig.record.layers[0].EventAt(0).start_offset, -64);
    EXPECT_FLOAT_EQ(rig.record.layers[0].EventAt(0).expr, weight);
    EXPECT_EQ(rig.changes, before + 1);

    // A result point changes the note of its source rhythm.
    rig.editing->SetDisplayMode(SuperRhythmEditing::kWeights);
    rig.editing->SetOperator(0, 1);
    std::vector<rhythm_curve_point> result = rig.editing->ResultCurve();
    // Sources count from 0, so source 1 is rhythm 2. The point's index is the note's place in that
    // rhythm, not in the result, which is why it can address layers[1] below.
    auto second =
        std::find_if(result.begin(), result.end(), [](const rhythm_curve_point& p) { return p.source == 1; });
    ASSERT_NE(second, result.end());
    second->value = 0.25f;
    const int index = second->index;
    rig.editing->ApplyResultCurve(result);
    EXPECT_FLOAT_EQ(rig.record.layers[1].EventAt(index).expr, 0.25f);
}

TEST(SuperRhythmEditing, ADroppedOneBarPhraseFillsFourBars)
{
    RhythmRig rig;
    rig.editing->SelectRhythm(2);
    PhraseNoteList phrase{PhraseNoteList::kEmpty};
    phrase.length = kBar;
    for (int i = 0; i < 3; ++i)
    {
        PhraseNoteEvent& e = phrase.AddEvent();
        e.start = i * 256;
        e.length = 128;
        e.level = 100;
    }
    EXPECT_TRUE(rig.editing->DropPhrase(phrase));
    const PhraseNoteList& layer = rig.record.layers[2];
    // Three notes repeated over four bars give 12. Event 3 opens the second bar at 1024, and event
    // 11 is the last note of the fourth bar, at 3 * 1024 + 512 = 3584.
    ASSERT_EQ(layer.CountEvents(), 12);
    EXPECT_EQ(layer.EventAt(3).start, kBar);
    EXPECT_EQ(layer.EventAt(11).start, 3 * kBar + 512);
    EXPECT_FLOAT_EQ(layer.EventAt(0).expr, 1.0f);
    EXPECT_FLOAT_EQ(layer.EventAt(1).expr, 0.9f);
    EXPECT_EQ(rig.record.LayerPreset(2), nullptr);
    PhraseNoteList empty{PhraseNoteList::kEmpty};
    EXPECT_FALSE(rig.editing->DropPhrase(empty));

    rig.editing->Regenerate();
    // Only callbacks that pass true are counted, so this also shows that selecting a rhythm and
    // dropping a phrase asked for no new seed.
    EXPECT_EQ(rig.newSeeds, 1);
}

} // namespace
