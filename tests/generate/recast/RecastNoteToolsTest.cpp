// The recaster's note tools and their drags: quantise, lock, transposition, velocity, length, mirrors and
// accents.
#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastToolDrag.h"

#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{

using ToolTestEvent = PhraseNoteEvent;

// The field order matters, since the tests fill it by position: start, length, pitch, then locked
// and selected, which may be left off.
struct NoteToolSpec
{
    int start;
    int length;
    int pitch;
    bool locked = false;
    bool selected = false;
};

// Every note gets level 100, so in the velocity tests a 100 that remains marks a note the tool did
// not touch.
PhraseNoteList NoteToolList(int length, std::initializer_list<NoteToolSpec> notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const NoteToolSpec& spec : notes)
    {
        ToolTestEvent e(spec.start, spec.length, spec.pitch, 100);
        if (spec.locked) e.flags |= ToolTestEvent::kFrozen;
        if (spec.selected) e.flags |= ToolTestEvent::kSelected;
        list.AddEvent(e);
    }
    // Specs may come in any order; expected columns follow the sorted list. Starts given as 100,
    // 3, 300 are read back as 3, 100, 300.
    list.SortEvents();
    return list;
}

// One field of every note, in list order: 0 start, 1 length, 2 pitch, 3 level.
std::vector<int> NoteToolColumn(const PhraseNoteList& list, int which)
{
    // Deleted events are skipped, so a tool may mark a note as deleted instead of erasing it and
    // the column still shows just the remaining notes.
    std::vector<int> out;
    for (const ToolTestEvent& e : list.events)
        if (!e.IsDeleted())
            out.push_back(which == 0   ? e.start
                          : which == 1 ? e.length
                          : which == 2 ? e.note_rendered
                                       : e.level);
    return out;
}

std::vector<int> NoteToolStarts(const PhraseNoteList& list)
{
    return NoteToolColumn(list, 0);
}
std::vector<int> NoteToolLengths(const PhraseNoteList& list)
{
    return NoteToolColumn(list, 1);
}
std::vector<int> NoteToolPitches(const PhraseNoteList& list)
{
    return NoteToolColumn(list, 2);
}
std::vector<int> NoteToolLevels(const PhraseNoteList& list)
{
    return NoteToolColumn(list, 3);
}

// Sets the major scale that the diatonic tools count their steps in, then loads the notes. Tests
// call it again on the same engine to start a new case with fresh input.
RecastEngine& NoteToolEngine(RecastEngine& engine, const PhraseNoteList& notes)
{
    Scale major;
    major.SetMajor();
    engine.SetScale(major);
    engine.LoadFromNoteList(notes);
    return engine;
}

} // namespace

TEST(RecastNoteTools, QuantizeTargetsByDivision)
{
    struct Case
    {
        int32_t division;
        int32_t start;
        int32_t target;
    };
    // Division 1 has a grid of 128 and division 0 one of 256; a start exactly halfway goes up, so
    // 64 becomes 128. Division 7 is a triplet grid of 1024 / 12 = 85.33: 300 is nearest to the
    // fourth line, 341.33, stored as 341, while 290 falls back to 256. Divisions -1 and 14 return
    // the start unchanged.
    const Case cases[] = {
        {1, 100, 128},    {1, 3, 0},        {1, 64, 128},  {0, 127, 0},   {0, 128, 256},
        {4, 1000, 1008},  {7, 300, 341},    {7, 290, 256}, {7, 256, 256}, {5, 1000, 1152},
        {11, 1100, 1024}, {13, 1700, 1755}, {-1, 77, 77},  {14, 77, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecastEngine::QuantizeTarget(c.start, c.division), c.target)
            << "division " << c.division << " start " << c.start;
}

TEST(RecastNoteTools, QuantizeAmountMovesPartWayAndReRunsFromTheFrozenInput)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{100, 50, 60}, {3, 20, 64}, {300, 40, 67}}));
    engine.options.fQuantizeDivision = 1;
    engine.options.fQuantizeAmount = 0.5f;
    // Half the way to the 128 grid: 100 has target 128 and lands on 114, 300 has target 256 and
    // lands on 278, and 3 moves 1.5 towards 0 and rounds to 2.
    engine.Quantize();
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kQuantise);
    EXPECT_EQ(NoteToolStarts(engine.GetNotes()), (std::vector<int>{2, 114, 278}));
    // A change of amount quantises the input again, not the half-quantised result.
    engine.options.fQuantizeAmount = 1.0f;
    engine.Quantize();
    EXPECT_EQ(NoteToolStarts(engine.GetNotes()), (std::vector<int>{0, 128, 256}));
    engine.options.fQuantizeDivision = 7;
    // This step shows which notes are used as input. From the original 100 and 300 the triplet
    // grid gives 85 and 341; from the previous result, 128 and 256, the second note would stay at
    // 256.
    engine.Quantize();
    EXPECT_EQ(NoteToolStarts(engine.GetNotes()), (std::vector<int>{0, 85, 341}));
    // Off leaves the input as it came.
    engine.options.fQuantizeDivision = -1;
    engine.Quantize();
    EXPECT_EQ(NoteToolStarts(engine.GetNotes()), (std::vector<int>{3, 100, 300}));
}

TEST(RecastNoteTools, QuantizeTakesOnlyTheSelectionAndLockedNotesToo)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{100, 50, 60, true, true}, {300, 40, 67}}));
    engine.options.fQuantizeDivision = 1;
    // With a selection present, the unselected 300 stays although its grid line is 256. The
    // selected note moves to 128 despite its lock, so quantising does not spare locked notes as
    // transposing does.
    engine.Quantize();
    EXPECT_EQ(NoteToolStarts(engine.GetNotes()), (std::vector<int>{128, 300}));
}

TEST(RecastNoteTools, LockAndUnlockChooseNotesByClickAndShift)
{
    // Reads the lock flag of each event in list order, so one vector comparison covers the whole
    // phrase.
    const auto lockedOf = [](const RecastEngine& engine)
    {
        std::vector<bool> out;
        for (const ToolTestEvent& e : engine.GetNotes().events)
            out.push_back((e.flags & ToolTestEvent::kFrozen) != 0);
        return out;
    };
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60, false, true}, {256, 100, 62}, {512, 100, 64}}));
    // The arguments are lock or unlock, the mouse button, and shift. Button 1 alone takes the
    // selected notes, here just the first.
    engine.LockNotes(true, 1, false);
    EXPECT_EQ(lockedOf(engine), (std::vector<bool>{true, false, false}));
    // Shift turns the choice round to the unselected notes. Those are not locked yet, so unlocking
    // them changes nothing and the selected first note keeps its lock.
    engine.LockNotes(false, 1, true);
    EXPECT_EQ(lockedOf(engine), (std::vector<bool>{true, false, false}));
    engine.LockNotes(true, 1, true);
    EXPECT_EQ(lockedOf(engine), (std::vector<bool>{true, true, true}));
    // Button 2 ignores the selection and takes every note.
    engine.LockNotes(false, 2, false);
    EXPECT_EQ(lockedOf(engine), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kUnlock);

    // Shift with nothing selected locks every note; each click is one undo step.
    RecastEngine unselected;
    NoteToolEngine(unselected, NoteToolList(1024, {{0, 100, 60}, {256, 100, 62}}));
    const int before = unselected.GetHistoryIndex();
    unselected.LockNotes(true, 1, true);
    EXPECT_EQ(lockedOf(unselected), (std::vector<bool>{true, true}));
    EXPECT_EQ(unselected.GetHistoryIndex(), before + 1);
    // A single undo must clear both locks, which shows that the click was recorded as one step and
    // not one per note.
    ASSERT_TRUE(unselected.Undo());
    EXPECT_EQ(lockedOf(unselected), (std::vector<bool>{false, false}));
}

TEST(RecastNoteTools, TransposeDragStepsByTenPixelsAndSparesLockedNotes)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60}, {256, 100, 64}, {512, 100, 67, true}}));
    RecastToolDrag diatonic(engine, RecastToolDrag::Tool::kTranspose, false);
    EXPECT_STREQ(diatonic.Text().String(), "Diatonic transposition");
    // 25 pixels make two whole steps, the remainder being dropped. In C major 60 goes over D to 64
    // and 64 goes over F to 67; the locked 67 stays.
    EXPECT_TRUE(diatonic.Step(25));
    EXPECT_STREQ(diatonic.Text().String(), "+2 scale steps");
    EXPECT_EQ(NoteToolPitches(engine.GetNotes()), (std::vector<int>{64, 67, 67}));
    // 29 pixels are still two steps, so the drag reports that nothing changed.
    EXPECT_FALSE(diatonic.Step(29));
    // Back down again: from the notes of the press, so nothing is lost at the edges.
    EXPECT_TRUE(diatonic.Step(-10));
    EXPECT_STREQ(diatonic.Text().String(), "-1 scale step");
    EXPECT_EQ(NoteToolPitches(engine.GetNotes()), (std::vector<int>{59, 62, 67}));
    const int before = engine.GetHistoryIndex();
    // The history index is read after the drag's moves and must rise by one when the drag is
    // finished.
    diatonic.Finish();
    EXPECT_EQ(engine.GetHistoryIndex(), before + 1);
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kTranspose);

    RecastToolDrag chromatic(engine, RecastToolDrag::Tool::kTranspose, true);
    EXPECT_STREQ(chromatic.Text().String(), "Chromatic transposition");
    // A new drag starts from the finished result, so one semitone up turns 59 and 62 into 60 and
    // 63.
    chromatic.Step(10);
    EXPECT_STREQ(chromatic.Text().String(), "+1 semitone");
    EXPECT_EQ(NoteToolPitches(engine.GetNotes()), (std::vector<int>{60, 63, 67}));
}

TEST(RecastNoteTools, StepTextsArePluralButForOne)
{
    // The sign is always written, even for zero, and only +1 and -1 take the singular.
    const std::tuple<int, bool, const char*> cases[] = {
        {0, false, "+0 scale steps"}, {1, false, "+1 scale step"}, {-1, false, "-1 scale step"},
        {2, false, "+2 scale steps"}, {-2, true, "-2 semitones"},  {1, true, "+1 semitone"},
    };
    for (const auto& [steps, chromatic, text] : cases)
        EXPECT_STREQ(RecastToolDrag::StepText(steps, chromatic).String(), text);
}

TEST(RecastNoteTools, VelocityDragSetsWithCtrlAndAdjustsWithout)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60}, {256, 100, 64}, {512, 100, 67, true}}));
    {
        // With Ctrl the drag sets one value for all unlocked notes, counted from 64: 30 pixels
        // give 94.
        RecastToolDrag drag(engine, RecastToolDrag::Tool::kVelocity, true);
        EXPECT_STREQ(drag.Text().String(), "Set note velocities");
        drag.Step(30);
        EXPECT_STREQ(drag.Text().String(), "Velocity= 94");
        EXPECT_EQ(NoteToolLevels(engine.GetNotes()), (std::vector<int>{94, 94, 100}));
        // The text shows the plain sum 64 + 100 = 164, while the notes stop at 127. At the lower
        // end the text is limited as well and reads 8.
        drag.Step(100);
        EXPECT_STREQ(drag.Text().String(), "Velocity= 164");
        EXPECT_EQ(NoteToolLevels(engine.GetNotes()), (std::vector<int>{127, 127, 100}));
        drag.Step(-200);
        EXPECT_STREQ(drag.Text().String(), "Velocity= 8");
        drag.Finish();
    }
    {
        RecastToolDrag drag(engine, RecastToolDrag::Tool::kVelocity, false);
        // The notes are already at the minimum of 8 from the drag before, so -20 cannot lower
        // them.
        drag.Step(-20);
        EXPECT_STREQ(drag.Text().String(), "Velocity: -20");
        EXPECT_EQ(NoteToolLevels(engine.GetNotes()), (std::vector<int>{8, 8, 100}));
        // Measured from the levels at the press: 8 + 50 = 58.
        drag.Step(50);
        EXPECT_EQ(NoteToolLevels(engine.GetNotes()), (std::vector<int>{58, 58, 100}));
        drag.Finish();
    }
    // Accent levels count as their velocity.
    PhraseNoteList accents = NoteToolList(1024, {{0, 100, 60}, {256, 100, 64}, {512, 100, 67}});
    // Accent constants take the place of a plain velocity in the level field. Lowering by 10 must
    // first resolve them: strong counts as 127, weak as 76 and medium as 100, giving 117, 66 and
    // 90.
    accents.EventAt(0).level = ToolTestEvent::kStrongAccent;
    accents.EventAt(1).level = ToolTestEvent::kWeakAccent;
    accents.EventAt(2).level = ToolTestEvent::kMediumAccent;
    NoteToolEngine(engine, accents);
    engine.AdjustVelocities(-10);
    EXPECT_EQ(NoteToolLevels(engine.GetNotes()), (std::vector<int>{117, 66, 90}));
}

TEST(RecastNoteTools, LengthDragLengthensByThirtySecondsAndNeverBelowOne)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60}, {256, 40, 64}, {512, 100, 67, true}}));
    RecastToolDrag drag(engine, RecastToolDrag::Tool::kLength, false);
    EXPECT_STREQ(drag.Text().String(), "Adjust note lengths");
    // Ten pixels are one thirty-second, or 32 ticks, so 20 pixels add 64: 100 becomes 164 and 40
    // becomes 104.
    drag.Step(20);
    EXPECT_STREQ(drag.Text().String(), "Length: +2/32");
    EXPECT_EQ(NoteToolLengths(engine.GetNotes()), (std::vector<int>{164, 104, 100}));
    // -20 thirty-seconds would be -640 ticks, so both unlocked notes stop at the minimum of 32.
    drag.Step(-200);
    EXPECT_STREQ(drag.Text().String(), "Length: -20/32");
    EXPECT_EQ(NoteToolLengths(engine.GetNotes()), (std::vector<int>{32, 32, 100}));
    drag.Finish();

    RecastToolDrag set(engine, RecastToolDrag::Tool::kLength, true);
    // In set mode the old lengths do not count: 4 * 32 = 128 for both notes. A step of 0 still
    // gives the minimum of 32.
    set.Step(40);
    EXPECT_STREQ(set.Text().String(), "Length= 4/32");
    EXPECT_EQ(NoteToolLengths(engine.GetNotes()), (std::vector<int>{128, 128, 100}));
    set.Step(0);
    EXPECT_EQ(NoteToolLengths(engine.GetNotes()), (std::vector<int>{32, 32, 100}));
}

TEST(RecastNoteTools, MaximumLengthStopsAtTheNextSamePitchAndThePhraseEnd)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60}, {256, 40, 64}, {512, 100, 60}}));
    // The first 60 runs to the next 60 at 512. The 64 has no later note of its pitch and runs to
    // the phrase end, 1024 - 256 = 768, sounding across the second 60.
    engine.MaximiseLengths();
    EXPECT_EQ(NoteToolLengths(engine.GetNotes()), (std::vector<int>{512, 768, 512}));
}

TEST(RecastNoteTools, MirrorsInTimeAndPitch)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60}, {256, 200, 64}, {700, 100, 67, true}}));
    // 0 becomes 1024 - 100 - 0 = 924 and 256 becomes 1024 - 200 - 256 = 568. The order turns
    // round, so the results are read back sorted, with the locked 700 between them.
    engine.MirrorHorizontally();
    // Within the phrase: 1024 - length - start; the locked note stays.
    EXPECT_EQ(NoteToolStarts(engine.GetNotes()), (std::vector<int>{568, 700, 924}));

    // Diatonic: C E G A → A G E C by scale steps over C4 … A4.
    NoteToolEngine(engine,
                   NoteToolList(1024, {{0, 100, 60}, {256, 100, 64}, {512, 100, 67}, {768, 100, 69}}));
    // C4 to A4 spans five scale steps, and step n goes to 5 - n: E is step 2 and becomes step 3, F
    // (65); G is step 4 and becomes step 1, D (62).
    engine.MirrorVertically(false);
    EXPECT_EQ(NoteToolPitches(engine.GetNotes()), (std::vector<int>{69, 65, 62, 60}));
    // Works on the result just made. Lowest plus highest is 60 + 69 = 129, and each pitch p
    // becomes 129 - p, so 65 turns into 64 and 62 into 67.
    engine.MirrorVertically(true);
    EXPECT_EQ(NoteToolPitches(engine.GetNotes()), (std::vector<int>{60, 64, 67, 69}));

    // One selected note is no range to mirror in.
    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60, false, true}, {256, 100, 64}}));
    engine.MirrorVertically(true);
    EXPECT_EQ(NoteToolPitches(engine.GetNotes()), (std::vector<int>{60, 64}));
}

TEST(RecastNoteTools, AccentsByBeatAndByEvent)
{
    RecastEngine engine;
    // Quarter notes over two bars, a rest on beat 3 of the first bar.
    NoteToolEngine(engine, NoteToolList(2048, {{0, 256, 60},
                                               {256, 256, 62},
                                               {768, 256, 64},
                                               {1024, 256, 65},
                                               {1024, 256, 69},
                                               {1280, 256, 67, true}}));
    engine.options.fAccentEvery = 2;
    engine.options.fStrongAccent = 100; // percent: velocity 127
    engine.options.fWeakAccent = 40;    // 51
    // Every second beat is strong. The note at 768 is on beat index 3 and gets the weak level,
    // both notes at 1024 are on index 4 and get the strong one, and the locked last note keeps its
    // 100.
    engine.SetAccents();
    EXPECT_EQ(NoteToolLevels(engine.GetNotes()), (std::vector<int>{127, 51, 51, 127, 127, 100}));
    // The expression value follows the level, scaled to 0..1 by 127.
    EXPECT_FLOAT_EQ(engine.GetNotes().EventAt(1).expr, 51.0f / 127.0f);

    // By events, counting the rest: events 0, 1, (rest 2), 3, 4 (the chord), 5 — locked notes too.
    engine.options.fAccentUnit = 1;
    engine.SetAccents();
    EXPECT_EQ(NoteToolLevels(engine.GetNotes()), (std::vector<int>{127, 51, 51, 127, 127, 51}));
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kSetAccents);
}

TEST(RecastNoteTools, RandomAccentsRepeatOnReRunAndDifferWhenFresh)
{
    // Runs the same checks with the per-note setting off and on. Only with it on is the locked
    // note at index 3 required to keep its 64.
    for (const int16_t perNote : {int16_t{0}, int16_t{1}})
    {
        RecastEngine engine;
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 4096;
        for (int i = 0; i < 16; ++i)
            notes.AddEvent(ToolTestEvent(i * 256, 200, 60 + i % 5, 64));
        notes.EventAt(3).flags |= ToolTestEvent::kFrozen;
        NoteToolEngine(engine, notes);
        // With a fixed state the checks for differing levels give the same outcome on every run.
        engine.SetRandomState(RandomState{0x1234, 0x5678});
        engine.options.fAccentRandomPerNote = perNote;
        engine.options.fAccentRandomAmount = 1.0f;
        engine.RandomizeAccents(false, false);
        const std::vector<int> first = NoteToolLevels(engine.GetNotes());
        EXPECT_EQ(first[3], perNote != 0 ? 64 : first[3]) << "a locked note keeps its velocity per note";
        EXPECT_NE(std::count(first.begin(), first.end(), 64), 16);
        // The first argument asks for a re-run and the second for fresh random values. A re-run
        // without fresh values must repeat the first result exactly; with them it must differ.
        engine.RandomizeAccents(true, false);
        EXPECT_EQ(NoteToolLevels(engine.GetNotes()), first);
        engine.RandomizeAccents(true, true);
        EXPECT_NE(NoteToolLevels(engine.GetNotes()), first);
        for (const int level : NoteToolLevels(engine.GetNotes()))
        {
            EXPECT_GE(level, 0);
            EXPECT_LE(level, 127);
        }
    }
}

TEST(RecastNoteTools, ContourScalesFromTheFirstNoteAndComesBackAtOne)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60}, {256, 100, 64}, {512, 100, 62}}));
    // Each interval from the first note, 60, is multiplied by the factor: 64 is 4 above, so -1
    // gives 56 and 2 gives 68. Factor 0 flattens all to 60, and the following 1 can restore 64 and
    // 62 only because the scaling starts from the kept input.
    for (const auto& [factor, pitches] : std::vector<std::pair<float, std::vector<int>>>{
             {-1.0f, {60, 56, 58}}, {2.0f, {60, 68, 64}}, {0.0f, {60, 60, 60}}, {1.0f, {60, 64, 62}}})
    {
        engine.SetContourFactor(factor);
        engine.ChangeContour();
        EXPECT_EQ(NoteToolPitches(engine.GetNotes()), pitches) << factor;
    }
    // Another operation starts the contour again from its result.
    engine.MirrorVertically(true);
    EXPECT_FLOAT_EQ(engine.GetContourFactor(), 1.0f);
}

TEST(RecastNoteTools, FlattenContourSmoothsInnerNotesAndSaysWhenItCannot)
{
    RecastEngine engine;
    NoteToolEngine(
        engine,
        NoteToolList(2048, {{0, 100, 60}, {256, 100, 67}, {512, 100, 62}, {768, 100, 62}, {1024, 100, 65}}));
    // The first and last notes stay fixed, and each inner note is judged against neighbours that
    // may already have moved.
    EXPECT_TRUE(engine.FlattenContour());
    // In order: the peak 67 goes down to 66; the 62 equal to the next goes towards 66; the last 62 is then a
    // valley and goes up.
    EXPECT_EQ(NoteToolPitches(engine.GetNotes()), (std::vector<int>{60, 66, 63, 63, 65}));
    EXPECT_TRUE(engine.GetMessage().IsEmpty());

    NoteToolEngine(engine, NoteToolList(1024, {{0, 100, 60}, {256, 100, 67}}));
    // Two notes have no inner note to move, so the call fails and leaves a message, which stays
    // empty after a success.
    EXPECT_FALSE(engine.FlattenContour());
    EXPECT_STREQ(engine.GetMessage().String(), "Not possible to flatten the contour...");
}

TEST(RecastNoteTools, MakeMonophonicKeepsTheTopLineAndLockedNotes)
{
    RecastEngine engine;
    NoteToolEngine(engine, NoteToolList(2048, {{0, 600, 60},
                                               {4, 600, 64},
                                               {0, 600, 67},
                                               {512, 512, 62},
                                               {512, 512, 65, true},
                                               {1024, 256, 64}}));
    EXPECT_TRUE(RecastEngine::NotesOverlap(engine.GetNotes(), 8));
    // The notes at 0 and 4 count as one chord, of which 67 is the top and survives. It is cut from
    // 600 to 512 ticks to end where the next note starts. At 512 the locked 65 stays and 62 goes.
    engine.MakeMonophonic();
    EXPECT_EQ(NoteToolStarts(engine.GetNotes()), (std::vector<int>{0, 512, 1024}));
    EXPECT_EQ(NoteToolPitches(engine.GetNotes()), (std::vector<int>{67, 65, 64}));
    EXPECT_EQ(NoteToolLengths(engine.GetNotes()), (std::vector<int>{512, 512, 256}));
    // Notes that just touch, such as 0 + 512 and a start at 512, are no overlap.
    EXPECT_FALSE(RecastEngine::NotesOverlap(engine.GetNotes(), 8));
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kMonophonic);
}
