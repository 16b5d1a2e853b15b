// The melody editor's commands on the model: what each does to the sections and motives, measured against
// the engine's own functions on the same settings, and the refusals and their messages.
#include "editor/TESKEditor.h"
#include "editor/melody/MelodyEditorContext.h"

#include "editor/melody/UIMelodyEditorHeader.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "generate/generators/MotiveGenerator.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include "tests/editor/melody/MelodyEditorFixture.h"
#include "tests/playback/HubTestSupport.h"
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

using namespace melody_editor_test;

namespace
{
using MelodyCommands = MelodyEditorFixture;

// One 4/4 bar in ticks: a quarter note is 256 ticks, so 4 * 256 = 1024. Section lengths, split
// offsets and play positions below use this unit.
constexpr int32_t kBar = 1024;
} // namespace

// The checks compare the page with itself in two ways: the fields it reports, and the notes it
// shows against the notes EngineNotes gets from the same settings.
TEST_F(MelodyCommands, ANewPageHoldsAFourBarMotiveMelodyTheEngineRenders)
{
    ASSERT_NE(melody->Definition(), nullptr);
    EXPECT_EQ(std::string(melody->Definition()->name.View()), "Motive Generator");
    EXPECT_EQ(std::string(melody->Definition()->category.View()), "Generators");
    EXPECT_EQ(melody->Definition()->flags, 0x300u);
    EXPECT_EQ(Settings().GetMelodyLength(), 4096);
    EXPECT_EQ(Settings().signature_numerator, 4);
    EXPECT_EQ(Settings().signature_denominator, 4);
    // The page counts its length in quarter notes while the settings and the work instance count
    // ticks: 16 * 256 = 4096, four bars of 1024.
    EXPECT_EQ(melody->melodyLength, 16);
    EXPECT_EQ(melody->WorkInstance()->length, 4096);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    EXPECT_GT(melody->WorkInstance()->edit_notes.CountEvents(), 0);
    // The starting melody is already one history entry, so a fresh page reads 1 and not 0.
    EXPECT_EQ(melody->CountHistory(), 1);
    // The page has been given neither a composition phrase nor a library phrase yet, so there is
    // nothing to apply to.
    EXPECT_FALSE(melody->ApplyState().enabled);
    EXPECT_STREQ(melody->ApplyState().helpText, "Not possible to apply changes");
}

TEST_F(MelodyCommands, GenerateMakesTheEnginesMelodyOfTheChosenLengthAndCounts)
{
    melody->melodyLength = 32;
    melody->motiveCount = 3;
    melody->rhythmCount = 2;
    // New seeds come from the clock; from the same seeds the page makes the engine's melody.
    Settings().rng = kMelodySeed;
    // The copy must be taken after the seed is set and before the page generates: both sides then
    // start from the same random state. Copied later, it would already hold the page's result and
    // the comparison would prove nothing.
    MelodyEditorSettings engine(Settings());
    melody->GenerateMelodyFromSeeds();
    // The same three numbers the page was given above: 32 quarters are 32 * 256 = 8192 ticks, with
    // 3 motives and 2 rhythms. The scale is the page's own, because it is part of the input as
    // well.
    engine.GenerateMelody(32 * 256, 3, 2, &melody->scale);
    engine.SetScale(&melody->scale);

    EXPECT_EQ(ShapeOf(Settings()), ShapeOf(engine));
    EXPECT_EQ(Settings().GetMelodyLength(), 32 * 256);
    EXPECT_EQ(Settings().motives.size(), engine.motives.size());
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(engine));
    EXPECT_EQ(melody->Definition()->length, 32 * 256);
    EXPECT_EQ(melody->WorkInstance()->length, 32 * 256);

    // "Generate Melody" reseeds: a melody of the same length and counts, usually another one.
    melody->GenerateNewMelody();
    // After reseeding, only what the seeds cannot change is fixed: length and motive count. The
    // notes are compared with the current settings and not with the earlier melody, as the new
    // seeds may happen to give the same one.
    EXPECT_EQ(Settings().GetMelodyLength(), 32 * 256);
    EXPECT_EQ(Settings().motives.size(), 3u);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
}

TEST_F(MelodyCommands, EveryRenderedNoteSoundsInsideMiddleRangeAndTheSectionsMarkThePianoRollLength)
{
    // The rendered melody is resolved to real pitches, and a melody of no sections renders nothing (the
    // length options then offer the shortest melody they make).
    for (const PhraseNoteEvent& event : melody->WorkInstance()->edit_notes.events)
    {
        // 0 to 127 is the range of MIDI note numbers; a negative value here would mean a note that
        // was never resolved to a pitch.
        EXPECT_GE(event.note_rendered, 0);
        EXPECT_LE(event.note_rendered, 127);
    }
    Settings().segments.clear();
    melody->UpdateMelody(true, true);
    EXPECT_EQ(melody->WorkInstance()->edit_notes.CountEvents(), 0);
    EXPECT_EQ(melody->WorkInstance()->length, 0);
    // The rendered length drops to 0, but the page's length in quarters stops at 1.
    EXPECT_EQ(melody->melodyLength, 1);
}

TEST_F(MelodyCommands, SplitCutsOnlyInsideTheSectionAndNeedsAFreeLetter)
{
    // The shapes in expected read motive letter, rhythm letter, length in ticks. Letters count
    // from 1, so letter 1 is motives[0], and 0 in both places is a rest.
    struct Case
    {
        const char* label;
        int32_t motives;
        int32_t offset;
        std::vector<SectionShape> expected;
        std::vector<std::string> feedback;
    };
    // The row "in the middle" cuts the first section of 1024 at 512: the head keeps letter 1, the
    // tail takes the next free letter, 3, since two motives exist, and the old second section
    // moves one place back. Offsets 0 and 1024 lie on the section's edges and leave the shape
    // alone without a message.
    const std::vector<Case> cases = {
        {"at 0", 2, 0, {{1, 1, kBar}, {2, 2, kBar}}, {}},
        {"at the end", 2, kBar, {{1, 1, kBar}, {2, 2, kBar}}, {}},
        {"in the middle", 2, 512, {{1, 1, 512}, {3, 3, 512}, {2, 2, kBar}}, {}},
        {"with 8 motives",
         8,
         512,
         {{1, 1, kBar}, {2, 2, kBar}},
         {"error: Could not split. All 8 motives are used."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MakeMelody({{1, 1, kBar}, {2, 2, kBar}}, c.motives);
        feedback.clear();
        const int32_t steps = melody->CountHistory();
        melody->SplitSection(0, c.offset);
        EXPECT_EQ(ShapeOf(Settings()), c.expected);
        EXPECT_EQ(feedback, c.feedback);
        // A step is expected in all four rows, also in those that leave the shape as it was. The
        // minimum covers a history that is already full, where a new step pushes out the oldest
        // and the count stands still.
        EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, MelodyEditorContext::kHistoryLimit));
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    }
    // The cut motive keeps what lies before the offset; the new one takes the rest.
    MakeMelody({{1, 1, kBar}}, 1);
    // The motive holds four quarters starting at 0, 256, 512 and 768. Cut at 512, the first two
    // stay and the last two go to the new motive, so a note that starts exactly on the cut belongs
    // to the tail.
    melody->SplitSection(0, 512);
    ASSERT_EQ(Settings().motives.size(), 2u);
    EXPECT_EQ(Settings().motives[0]->notes->CountNotes(), 2);
    EXPECT_EQ(Settings().motives[1]->notes->CountNotes(), 2);
}

TEST_F(MelodyCommands, GlueJoinsTheNextMotiveAndRefusesRestsAndTheLastSection)
{
    MakeMelody({{1, 1, kBar}, {2, 2, 512}, {1, 1, kBar}}, 2);
    // Sections and motives grow by different amounts. Section 0 gains the 512 ticks of its
    // neighbour and becomes 1536 long, while motive A takes the whole of motive B, 1024 ticks and
    // four notes, and becomes 2048 long.
    melody->GlueSectionWithNext(0);
    EXPECT_EQ(ShapeOf(Settings()), (std::vector<SectionShape>{{1, 1, kBar + 512}, {1, 1, kBar}}));
    EXPECT_EQ(Settings().motives[0]->notes->CountNotes(), 8) << "motive A takes B's four notes";
    EXPECT_EQ(Settings().motives[0]->notes->length, 2 * kBar);
    // The first note taken over from B started at 0 there and is shifted by A's old length, to
    // 1024.
    EXPECT_EQ(Settings().motives[0]->notes->notes.ItemAt(4)->start, kBar);
    EXPECT_TRUE(feedback.empty());

    // The refusals share one message but differ in the history: recordsStep is false where a rest
    // meets a motive, and true for the last section, where a step is added although nothing is
    // joined.
    struct Refusal
    {
        const char* label;
        std::vector<SectionShape> sections;
        int32_t section;
        bool recordsStep;
    };
    const std::vector<Refusal> refusals = {
        {"a rest onto a motive", {{0, 0, kBar}, {1, 1, kBar}}, 0, false},
        {"a motive onto a rest", {{1, 1, kBar}, {0, 0, kBar}}, 0, false},
        {"the last section", {{1, 1, kBar}, {2, 2, kBar}}, 1, true},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.label);
        MakeMelody(r.sections, 2);
        feedback.clear();
        // Glue writes into the page's settings in place, so the state to compare with has to be
        // copied before the call.
        const MelodyEditorSettings before(Settings());
        const int32_t steps = melody->CountHistory();
        melody->GlueSectionWithNext(r.section);
        EXPECT_EQ(feedback, std::vector<std::string>{"error: Could not glue."});
        EXPECT_EQ(ShapeOf(Settings()), ShapeOf(before));
        // The shape alone would not show notes appended to motive A by a glue that was then
        // refused; its four notes show that the motive was left alone too.
        EXPECT_EQ(Settings().motives[0]->notes->CountNotes(), 4);
        EXPECT_EQ(melody->CountHistory(), r.recordsStep ? steps + 1 : steps);
    }
}

// The limit looks at the melody before doubling and not at the result: 31 bars may grow to 62,
// while 32 bars are refused.
TEST_F(MelodyCommands, DuplicateRefusesFromThirtyTwoBarsOn)
{
    std::vector<SectionShape> bars31(31, SectionShape{1, 1, kBar});
    MakeMelody(bars31, 1);
    feedback.clear();
    melody->DuplicateMelody();
    EXPECT_EQ(Settings().segments.size(), 62u);
    EXPECT_EQ(Settings().GetMelodyLength(), 62 * kBar);
    EXPECT_TRUE(feedback.empty());

    std::vector<SectionShape> bars32(32, SectionShape{1, 1, kBar});
    MakeMelody(bars32, 1);
    const int32_t steps = melody->CountHistory();
    melody->DuplicateMelody();
    EXPECT_EQ(Settings().segments.size(), 32u);
    EXPECT_EQ(feedback, std::vector<std::string>{"error: Bigger than 32 bars?"});
    // In contrast to a split without a free letter, a refused duplication leaves no history step.
    EXPECT_EQ(melody->CountHistory(), steps);
}

TEST_F(MelodyCommands, NewAndClonedMotivesNeedALetterBelowEight)
{
    // One table serves both commands, chosen by clone. With 2 motives the section moves to the new
    // letter 3; with 8 there is no letter left, so the shape and the motive count must stay as
    // they were.
    struct Case
    {
        const char* label;
        int32_t motives;
        bool clone;
        std::vector<SectionShape> expected;
        size_t motivesAfter;
    };
    const std::vector<Case> cases = {
        {"clone with 2", 2, true, {{1, 1, kBar}, {3, 3, kBar}}, 3},
        {"clone with 8", 8, true, {{1, 1, kBar}, {2, 2, kBar}}, 8},
        {"new with 2", 2, false, {{1, 1, kBar}, {3, 3, kBar}}, 3},
        {"new with 8", 8, false, {{1, 1, kBar}, {2, 2, kBar}}, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MakeMelody({{1, 1, kBar}, {2, 2, kBar}}, c.motives);
        // A transposition other than 0 tells the two commands apart afterwards: a clone keeps the
        // 3, a new motive sets it back to 0.
        Settings().segments[1].transpose = 3;
        if (c.clone)
            melody->CloneMotive(1);
        else
            melody->NewMotiveForSection(1);
        EXPECT_EQ(ShapeOf(Settings()), c.expected);
        EXPECT_EQ(Settings().motives.size(), c.motivesAfter);
        // Only the rows that started with two motives end with three, and only there is motives[2]
        // the motive just made. In the rows with 8 it is one of the fixture's own.
        if (c.motivesAfter == 3)
        {
            if (c.clone)
            {
                EXPECT_EQ(Settings().motives[2]->notes->CountNotes(),
                          Settings().motives[1]->notes->CountNotes());
                EXPECT_EQ(Settings().segments[1].transpose, 3)
                    << "a clone keeps the section's transformations";
            }
            else
            {
                // A new motive is marked as generated and is as long as the section it was made
                // for, one bar here.
                EXPECT_TRUE(Settings().motives[2]->generated);
                EXPECT_EQ(Settings().motives[2]->notes->length, kBar);
                EXPECT_EQ(Settings().segments[1].transpose, 0);
            }
        }
    }
}

TEST_F(MelodyCommands, RemoveUnusedMotivesRenumbersTheLettersAbove)
{
    // Letter 2 is used by no section. Removing it turns letter 3 into 2 in the motive column as
    // well as the rhythm column, while the rhythm letter 1 of the last section lies below the gap
    // and stays.
    MakeMelody({{1, 1, kBar}, {3, 3, kBar}, {3, 1, 512}}, 3);
    feedback.clear();
    const int32_t steps = melody->CountHistory();
    melody->RemoveUnusedMotives();
    EXPECT_EQ(ShapeOf(Settings()), (std::vector<SectionShape>{{1, 1, kBar}, {2, 2, kBar}, {2, 1, 512}}));
    EXPECT_EQ(Settings().motives.size(), 2u);
    EXPECT_EQ(melody->CountHistory(), steps + 1) << "the cleanup is one step like the other commands";
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));

    // A letter used only as a rhythm counts as used; with no motives there is nothing to remove.
    for (const int32_t motives : {2, 0})
    {
        // With 2 motives, letter 2 appears only as the rhythm of the single section and still has
        // to be kept. With 0 motives the section's letters have no motive behind them, and the
        // command must cope with the empty list.
        SCOPED_TRACE(motives);
        MakeMelody({{1, 2, kBar}}, motives);
        feedback.clear();
        melody->RemoveUnusedMotives();
        EXPECT_EQ(feedback, std::vector<std::string>{"info: All motive letters are used"});
        EXPECT_EQ(Settings().motives.size(), static_cast<size_t>(motives));
    }
}

TEST_F(MelodyCommands, ResizeKeepsAQuarterAndRoundsToWholeQuarters)
{
    struct Case
    {
        // The drag in pixels, turned into quarters by dividing by 20 and rounding. 9.9 is 0.495 of
        // a quarter and gives none, 10 is exactly half and gives one, -41 is about -2 and leaves
        // 1024 - 512 = 512. -1000 would go far below zero and is held at one quarter, 256.
        float dx;
        int32_t length;
    };
    // 20 pixels per quarter note.
    const std::vector<Case> cases = {{0, kBar},  {9.9f, kBar}, {10, kBar + 256},  {-9.9f, kBar},
                                     {-41, 512}, {-1000, 256}, {200, kBar + 2560}};
    MakeMelody({{1, 1, kBar}, {2, 2, kBar}}, 2);
    const int32_t steps = melody->CountHistory();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dx);
        // The second argument is the length the section had when the drag began, so a result
        // depends on the whole drag and not on the previous call. That is why 200 pixels give 1024
        // + 2560 right after the row that shrank the section to 256.
        melody->ResizeSection(0, kBar, c.dx, 20.0f);
        EXPECT_EQ(Settings().segments[0].length, c.length);
        EXPECT_EQ(melody->WorkInstance()->length, c.length + kBar);
    }
    EXPECT_EQ(melody->CountHistory(), steps) << "the live drag records nothing";
    // The end of the drag turns the whole run of live changes into a single history step, so one
    // Undo takes back the full gesture.
    melody->FinishResize();
    EXPECT_EQ(melody->CountHistory(), steps + 1);
}

TEST_F(MelodyCommands, SectionsAreAppendedInsertedAndRemoved)
{
    MakeMelody({{1, 1, kBar}, {2, 2, kBar}}, 2);
    // The appended section takes letter 1. The rest is inserted after section 0 and not before it,
    // so the order becomes A, rest, B, A.
    melody->AppendSection();
    melody->InsertRest(0, 768);
    EXPECT_EQ(ShapeOf(Settings()),
              (std::vector<SectionShape>{{1, 1, kBar}, {0, 0, 768}, {2, 2, kBar}, {1, 1, kBar}}));
    melody->RemoveSection(1);
    melody->DuplicateSection(0);
    EXPECT_EQ(ShapeOf(Settings()),
              (std::vector<SectionShape>{{1, 1, kBar}, {1, 1, kBar}, {2, 2, kBar}, {1, 1, kBar}}));
    // A command with no section given and none under the mouse does nothing.
    const MelodyEditorSettings before(Settings());
    // Passing -1 to a command means the section under the mouse. With the hovered index at -1 too
    // there is no target, and the command must return without touching an index.
    melody->SetHoveredSection(-1);
    melody->RemoveSection(-1);
    melody->GenerateNewMotive(-1);
    EXPECT_EQ(ShapeOf(Settings()), ShapeOf(before));
    // Four sections remain, so 99 is held to index 3, and the removal that follows leaves three.
    melody->SetHoveredSection(99);
    melody->RemoveSection(-1);
    EXPECT_EQ(Settings().segments.size(), 3u) << "the hovered index is held to the last section";
}

TEST_F(MelodyCommands, LettersChooseMotivesAndRhythmsAndAgainRegenerate)
{
    MakeMelody({{1, 1, kBar}, {2, 2, kBar}, {0, 0, kBar}}, 3);
    // The arguments are the section, whether the motive row was clicked, and the letter. The
    // second section starts out as a plain pair, and the third is a rest, for the case of a rhythm
    // click that must do nothing.
    melody->ChooseLetter(0, true, 3);
    EXPECT_EQ(ShapeOf(Settings())[0], (SectionShape{3, 3, kBar})) << "a motive letter sets the rhythm too";
    melody->ChooseLetter(0, false, 2);
    EXPECT_EQ(ShapeOf(Settings())[0], (SectionShape{3, 2, kBar})) << "a rhythm letter leaves the motive";
    melody->ChooseLetter(2, false, 1);
    EXPECT_EQ(ShapeOf(Settings())[2], (SectionShape{0, 0, kBar})) << "a rest's rhythm row ignores clicks";

    // The chosen motive letter again: the engine's new pitches for the same rhythm, one history step.
    const std::vector<int32_t> starts = [&]
    {
        std::vector<int32_t> s;
        for (int i = 0; i < Settings().motives[2]->notes->CountNotes(); ++i)
            s.push_back(Settings().motives[2]->notes->notes.ItemAt(i)->start);
        return s;
    }();
    const int32_t steps = melody->CountHistory();
    // Section 0 already has motive letter 3, so this choice assigns nothing new and regenerates
    // the motive. The note starts taken above are what must survive; the pitches are not compared.
    melody->ChooseLetter(0, true, 3);
    EXPECT_EQ(melody->CountHistory(), steps + 1);
    // A fatal check, because the loop below reads as many notes as were collected before; with
    // fewer notes it would read past the end of the list.
    ASSERT_EQ(Settings().motives[2]->notes->CountNotes(), static_cast<int>(starts.size()));
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(Settings().motives[2]->notes->notes.ItemAt(static_cast<int>(i))->start, starts[i]);
}

// The motives have one section each, so counting the changed motives counts the letters the scope
// picked: out of four, All gives 4, Some gives half, 2, and One gives 1.
TEST_F(MelodyCommands, MutationScopesTakeAllHalfOrOneOfTheLetters)
{
    struct Case
    {
        const char* label;
        int32_t scope;
        int32_t changed;
    };
    const std::vector<Case> cases = {{"All", 0, 4}, {"Some", 1, 2}, {"One", 2, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MakeMelody({{1, 1, kBar}, {2, 2, kBar}, {3, 3, kBar}, {4, 4, kBar}}, 4);
        for (auto& motive : Settings().motives)
            motive->generated = true;
        // The page's seeds come from the clock: the same seeds every run.
        Settings().rng = kMelodySeed;
        // The scope sits in the low part of the value, giving 0x100, 0x101 and 0x102 for the three
        // rows. The other two mutations are set to 0, so a difference in note starts can come only
        // from the rhythm.
        Settings().rhythm_mutation = 0x100 | c.scope;
        Settings().motive_mutation = 0;
        Settings().variation_mutation = 0;
        std::vector<std::vector<int32_t>> before;
        for (const auto& motive : Settings().motives)
        {
            // Starts stand for the rhythm here: pitches are left out, so the comparison sees only
            // where notes begin.
            std::vector<int32_t> starts;
            for (int i = 0; i < motive->notes->CountNotes(); ++i)
                starts.push_back(motive->notes->notes.ItemAt(i)->start);
            before.push_back(starts);
        }
        melody->MutateWholeMelody();
        int32_t changed = 0;
        for (size_t m = 0; m < Settings().motives.size(); ++m)
        {
            std::vector<int32_t> starts;
            const NoteList& notes = *Settings().motives[m]->notes;
            for (int i = 0; i < notes.CountNotes(); ++i)
                starts.push_back(notes.notes.ItemAt(i)->start);
            // A regenerated rhythm always differs from the one it replaced (the generator retries).
            if (starts != before[m]) ++changed;
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    }

    // Replace: the chosen sections lose their transformations and draw new ones; the caesura stays.
    MakeMelody({{1, 1, kBar}, {1, 1, kBar}}, 1);
    for (auto& section : Settings().segments)
    {
        // Values that can be recognised afterwards: the transposition has to be gone after the
        // replacement, and the caesura has to be still there.
        section.transpose = 5;
        section.caesura_start = 256;
        section.caesura_end = 512;
    }
    Settings().rhythm_mutation = 0;
    Settings().variation_mutation = 0x100 | 0x10;
    // With this at zero the new draw leaves the transposition at 0, so the check below shows that
    // the old 5 was dropped. Otherwise a drawn offset could make the result depend on the seeds.
    Settings().p_vertical_offset = 0.0f;
    melody->MutateWholeMelody();
    for (const auto& section : Settings().segments)
    {
        EXPECT_EQ(section.transpose, 0);
        EXPECT_EQ(section.caesura_start, 256);
    }
}

TEST_F(MelodyCommands, TheSectionMenuOffersWhatTheSectionCanDo)
{
    MakeMelody({{0, 0, kBar}, {1, 2, kBar}, {1, 1, kBar}}, 2);
    const auto labels = [this](int32_t section)
    {
        // Separators have an empty label; they are written as "--" so that their position is
        // compared along with the items.
        std::vector<std::string> out;
        for (const auto& item : MelodySectionMenu(*melody, section))
            out.push_back(item.label.empty() ? "--" : item.label);
        return out;
    };
    // Section 0 is a rest: it has no letters to generate for, so the generation items are missing,
    // and so are "Mute Section" and "Clone Motive".
    EXPECT_EQ(labels(0),
              (std::vector<std::string>{"Reset Variations", "Render Motive With Variations",
                                        "Remove Unused Motives", "--", "Remove Selected Notes",
                                        "Remove Section", "Duplicate Section", "Duplicate Melody",
                                        "Split Section At Playback Position", "Glue Section With Next"}));
    // Motive A and rhythm B are different letters, so the menu has one entry for each, naming the
    // letter it changes.
    EXPECT_EQ(labels(1),
              (std::vector<std::string>{"Generation Settings...", "Generate New Motive For 'A'",
                                        "Generate New Rhythm For 'B'", "Reset Variations", "--",
                                        "Remove Selected Notes", "Remove Section", "Mute Section",
                                        "Clone Motive", "Duplicate Section", "Duplicate Melody",
                                        "Split Section At Playback Position", "Glue Section With Next"}));
    const auto last = labels(2);
    // Motive and rhythm share letter A in this section, which adds a combined entry as the fourth
    // item.
    EXPECT_EQ(last[3], "Generate New Motive And Rhythm For 'A'");
    EXPECT_EQ(last.back(), "Split Section At Playback Position") << "the last section glues with nothing";

    // "Split Section At Playback Position" cuts where the play position lies inside the section.
    melody->playPosition = kBar + 512;
    // The play position counts from the start of the melody: 1024 + 512 = 1536. Section 1 starts
    // at 1024, so the cut falls 512 ticks into it and the section keeps that length.
    RunMelodySectionCommand(*melody, 1, FourCC("Splt"));
    EXPECT_EQ(Settings().segments[1].length, 512);
    // Muting section 0, already a rest, comes first and must not disturb the next command. Muting
    // section 1 turns it into a rest of the same length, 512.
    RunMelodySectionCommand(*melody, 0, FourCC("Mute"));
    RunMelodySectionCommand(*melody, 1, FourCC("Mute"));
    EXPECT_EQ(ShapeOf(Settings())[1], (SectionShape{0, 0, 512}));
}

TEST_F(MelodyCommands, HistoryKeepsThirtyTwoStepsAndAnEditDropsRedo)
{
    // The loop stores transpositions 0 to 39. Of these the last 32 remain, 8 to 39, with the
    // current one at index 31, so one Undo lands on 38 whatever the history held before.
    melody->ClearHistory();
    for (int i = 0; i < 40; ++i)
    {
        Settings().segments[0].transpose = i;
        melody->UpdateMelody(false, true);
    }
    EXPECT_EQ(melody->CountHistory(), 32);
    EXPECT_EQ(melody->HistoryIndex(), 31);
    EXPECT_FALSE(melody->CanRedo());

    ASSERT_TRUE(melody->Undo());
    EXPECT_EQ(Settings().segments[0].transpose, 38);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    EXPECT_TRUE(melody->CanRedo());
    ASSERT_TRUE(melody->Redo());
    EXPECT_EQ(Settings().segments[0].transpose, 39);
    ASSERT_TRUE(melody->Undo());
    // After the Undo the current entry is index 30 and the entry with 39 lies ahead of it. The
    // edit replaces that entry with its own, so Redo is gone and the index is 31 again.
    melody->AppendSection();
    EXPECT_FALSE(melody->CanRedo());
    EXPECT_EQ(melody->HistoryIndex(), 31);

    // More calls than there are steps: 31 of them reach index 0, and the others must change
    // nothing.
    for (int i = 0; i < 40; ++i)
        melody->Undo();
    EXPECT_EQ(melody->HistoryIndex(), 0);
    EXPECT_FALSE(melody->Undo()) << "the oldest snapshot kept is the floor";
}

TEST_F(MelodyCommands, AnotherGeneratorsPhraseIsRefusedAndStartsANewMelody)
{
    // A phrase without the motive generator. It is refused with an alert rather than the feedback
    // line, and the page stays unattached, so Apply has no target.
    PhraseDef plain;
    plain.name = "Bass";
    PhraseInstance other(&plain);
    melody->EditPhraseInstance(&other);
    EXPECT_EQ(alerts, std::vector<std::string>{"Error: Only 'Motive Generator' phrases can be edited here!"});
    EXPECT_EQ(melody->CompositionInstance(), nullptr);
    EXPECT_FALSE(melody->ApplyState().enabled);

    // A motive phrase of the composition opens; it can be applied back.
    PhraseInstance motive(melody->Definition());
    motive.definition.name = "Lead";
    MelodyEditorSettings* settings = MelodySettingsOf(*motive.definition.note_generator);
    ASSERT_NE(settings, nullptr);
    // Cutting the phrase to one section makes its settings recognisable: the section count checked
    // below must be the phrase's and not that of the melody the page held before.
    settings->segments.resize(1);
    melody->EditPhraseInstance(&motive);
    EXPECT_EQ(melody->CompositionInstance(), &motive);
    EXPECT_EQ(Settings().segments.size(), 1u);
    EXPECT_TRUE(melody->ApplyState().enabled);
    EXPECT_STREQ(melody->ApplyState().helpText, "Apply changes to phrase in composition");
    // Opening a phrase starts the history afresh, so Undo cannot lead back into the melody shown
    // before it.
    EXPECT_EQ(melody->CountHistory(), 1);
    // The page keeps a plain pointer to this phrase, which is a local of the test. It has to be
    // told to let go before the phrase is destroyed, and without a target Apply is disabled again.
    melody->ForgetCompositionInstance(&motive);
    EXPECT_FALSE(melody->ApplyState().enabled);

    // Library phrases: a name is needed to apply.
    melody->EditLibraryPhrase(*melody->Definition(), nullptr);
    EXPECT_TRUE(melody->ApplyState().enabled);
    EXPECT_STREQ(melody->ApplyState().helpText, "Apply changes to phrase in library");
    PhraseDef unnamed(*melody->Definition());
    unnamed.name = "";
    // The category handed in becomes the page's libraryCategory even though the empty name keeps
    // Apply disabled.
    melody->EditLibraryPhrase(unnamed, "Leads");
    EXPECT_FALSE(melody->ApplyState().enabled);
    EXPECT_STREQ(melody->ApplyState().helpText, "Not possible to apply changes");
    EXPECT_EQ(std::string(melody->libraryCategory.View()), "Leads");
}

// "Apply changes" writes the page's melody back into the composition phrase it came from, under the next
// version of its name (" v1", then " v2"), with the notes the page shows; a phrase that has left the song
// is refused and keeps its notes.
TEST_F(MelodyCommands, ApplyWritesTheMelodyBackUnderTheNextVersionOfItsName)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<Song> song = hub_test::MakeSong(8);
    Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {});
    editor.SetSong(song.get());
    // The editor lets go of the songs before they are deleted, however the test ends.
    std::unique_ptr<Song> other = hub_test::MakeSong(8);
    struct song_reset
    {
        TESKEditor& editor;
        ~song_reset() { editor.SetSong(nullptr); }
    } reset{editor};
    auto* page = new MelodyEditorContext(editor.GetBusContext(), editor.PlaybackHub(), &editor);
    // Locals are destroyed in reverse order, and the test relies on it: the page is released
    // first, then the editor is detached from its song, then both songs are deleted, and the
    // editor goes last. The guards also run when an ASSERT leaves the test early.
    struct page_release
    {
        MelodyEditorContext* page;
        ~page_release() { page->Release(); }
    } release{page};
    std::vector<std::string> said;
    page->showFeedback = [&said](const char* text, bool) { said.emplace_back(text); };
    page->ResetToNewMelody(false);

    const auto place = [&](const char* name, int32_t at)
    {
        // The track takes ownership of the phrase and hands back a plain pointer, which stays
        // usable as long as the song keeps the phrase. The second phrase goes to 4096, where the
        // first one, four bars long, ends.
        PhraseInstance* placed =
            track->AddNewPhrase(std::make_unique<PhraseInstance>(page->Definition()), at);
        placed->definition.name = name;
        return placed;
    };
    PhraseInstance* lead = place("Lead", 0);
    PhraseInstance* groove = place("Groove", 4096);
    ASSERT_NE(lead, nullptr);
    ASSERT_NE(groove, nullptr);
    page->EditPhraseInstance(lead);
    ASSERT_EQ(page->CompositionInstance(), lead);
    // The phrase is opened only once, before the loop. The second round shows that the page stays
    // attached after an apply and counts on from the name it wrote itself, from "Lead v1" to "Lead
    // v2".
    for (const char* expected : {"Lead v1", "Lead v2"})
    {
        page->Settings()->segments[0].transpose += 2;
        page->UpdateMelody(true, true);
        ASSERT_TRUE(page->ApplyChanges());
        EXPECT_EQ(std::string(lead->definition.name.View()), expected);
        EXPECT_EQ(NotesOf(lead->definition.notes), NotesOf(page->WorkInstance()->edit_notes));
        ASSERT_NE(lead->definition.note_generator, nullptr);
        // Rendering the generator stored in the phrase must give the stored notes. If an apply
        // wrote only the notes, the phrase would change back the next time it is rendered from its
        // settings.
        EXPECT_EQ(NotesOf(lead->definition.notes),
                  EngineNotes(*MelodySettingsOf(*lead->definition.note_generator)))
            << "the phrase keeps the melody it plays";
    }
    page->EditPhraseInstance(groove);
    // Applied without an edit in between: the apply still succeeds and still counts the version
    // up.
    ASSERT_TRUE(page->ApplyChanges());
    EXPECT_EQ(std::string(groove->definition.name.View()), "Groove v1");
    EXPECT_EQ(std::string(lead->definition.name.View()), "Lead v2") << "the other phrase is left alone";

    const auto kept = NotesOf(groove->definition.notes);
    // The first song is still owned by the test, so groove remains a valid object although the
    // editor no longer shows its song. The apply has to find out that the phrase is missing from
    // the current song; a check for a null pointer would not notice.
    editor.SetSong(other.get());
    page->Settings()->segments[0].transpose += 2;
    page->UpdateMelody(true, true);
    EXPECT_FALSE(page->ApplyChanges());
    EXPECT_EQ(said.back(), "Cannot apply edited phrase: track or original phrase was deleted!");
    EXPECT_EQ(NotesOf(groove->definition.notes), kept);
    EXPECT_EQ(std::string(groove->definition.name.View()), "Groove v1");
}

TEST(MelodyApplyName, AVersionSuffixCountsUp)
{
    // A trailing "v" with digits counts up, also across a digit more (v9 to v10) and when it is
    // the whole name. A "v" without digits gets 1, and an empty name becomes "Edited". 99999999999
    // is beyond a 32-bit integer, so it is treated as part of the name and a fresh " v1" follows
    // it.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Lead", "Lead v1"},     {"Lead v1", "Lead v2"},
        {"Lead v9", "Lead v10"}, {"Groove", "Groove v1"},
        {"Take v", "Take v1"},   {"", "Edited"},
        {"v12", "v13"},          {"Lead v99999999999", "Lead v99999999999 v1"},
    };
    for (const auto& [name, advanced] : cases)
        EXPECT_EQ(std::string(AdvanceMelodyVersion(PString(name)).View()), advanced) << name;
}

TEST_F(MelodyCommands, PreferencesAreReadFromAndWrittenToTheContextState)
{
    EXPECT_EQ(melody->snap, 64);
    EXPECT_EQ(melody->zoomOutWhen, 15);
    EXPECT_EQ(melody->backgroundShading, 4);
    // The short-names binding records 0 as its default, so a state without the key reads 0.
    EXPECT_EQ(melody->shortChordNames, 0);
    melody->snap = 128;
    melody->persistName = 1;
    // Changing the members does not reach the state by itself here; the bindings are written out
    // explicitly, and the keys are read back from the same state.
    melody->SaveBindings(melody->EffectiveState());
    EXPECT_EQ(melody->EffectiveState()->GetInt32("me_snap"), 128);
    EXPECT_EQ(melody->EffectiveState()->GetInt32("me_persist_name"), 1);
    // The colour token rises by 0x10000 per letter, starting from 0x670000 for a rest.
    EXPECT_EQ(MelodyEditorContext::MotiveColourToken(1), 0x680000u);
    EXPECT_EQ(MelodyEditorContext::MotiveColourToken(0), 0x670000u);
}

TEST_F(MelodyCommands, PreviewPlaysTheMelodyOnItsOwnRendererAndASecondPressStops)
{
    RTSongRendererHandler hub;
    Context* previewRoot = new Context(nullptr, "melodypreviewroot");
    auto* page = new MelodyEditorContext(previewRoot, &hub, nullptr);
    std::vector<std::string> shown;
    page->showFeedback = [&shown](const char* text, bool) { shown.emplace_back(text); };
    page->ResetToNewMelody(true);
    page->Settings()->rng = kMelodySeed;
    page->GenerateMelodyFromSeeds();

    // No previewInstrument is set yet. The press must report that and leave no renderer behind in
    // the hub.
    page->StartPlayback();
    EXPECT_EQ(shown, std::vector<std::string>{"Melody Preview Instrument not found!"});
    EXPECT_EQ(hub.FindRenderer(page->PreviewKey()), nullptr);

    Instrument instrument;
    instrument.name = "Piano";
    // The callback returns a pointer to a local, so the instrument has to outlive the playback. It
    // does, since the page is released at the end of the test body, before the locals go.
    page->previewInstrument = [&instrument] { return &instrument; };
    page->StartPlayback();
    RTSongRenderer* renderer = hub.FindRenderer(page->PreviewKey());
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(page->IsPreviewPlaying());
    ASSERT_NE(renderer->GetSong(), nullptr);
    EXPECT_EQ(renderer->GetSong()->GetTrackCount(), 1);

    // A second of blocks, then Stop: every note that sounded is released in the next block.
    std::set<int> sounding;
    bool allOff = false;
    const auto render = [&]
    {
        // Renders one block of 512 frames and updates sounding, which holds the pitches that are
        // on at that moment. Both stay alive between calls, so a note may start in one block and
        // end in a later one.
        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        int32_t count = 0;
        hub.RenderMIDI(true, 0, 0, 512, &count, events.data(), static_cast<int32_t>(events.size()));
        for (int32_t i = 0; i < count; ++i)
        {
            const MIDIOutputEvent& e = events[static_cast<size_t>(i)];
            const int kind = e.status & 0xF0;
            // In MIDI a note-on with velocity 0 counts as a note-off, so both forms end a note.
            // Controllers 123 (all notes off) and 120 (all sound off) end notes without naming
            // them and are therefore tracked in a flag of their own.
            if (kind == 0x90 && e.data2 > 0) sounding.insert(e.data1);
            if (kind == 0x80 || (kind == 0x90 && e.data2 == 0)) sounding.erase(e.data1);
            if (kind == 0xB0 && (e.data1 == 123 || e.data1 == 120)) allOff = true;
        }
    };
    bool anyNote = false;
    // 94 blocks of 512 frames are 48128 frames, about a second at 48 kHz. Whether anything sounded
    // has to be noted along the way, because the check after Stop would also pass for a melody
    // that never played.
    for (int block = 0; block < 94; ++block)
    {
        render();
        anyNote = anyNote || !sounding.empty();
    }
    EXPECT_TRUE(anyNote) << "the melody sounds";
    page->StartPlayback();
    EXPECT_FALSE(page->IsPreviewPlaying());
    // The releases come out with the next rendered block, so one more block is needed before the
    // notes can be checked.
    render();
    EXPECT_TRUE(sounding.empty() || allOff) << "no note hangs after Stop";
    EXPECT_FALSE(page->StopPreview()) << "nothing is left to stop";
    // The page is released before its parent context, and the hub, declared first, is destroyed
    // after both.
    page->Release();
    previewRoot->Release();
}

TEST_F(MelodyCommands, TheSongViewsDoubleClickOpensTheMotivePhraseByName)
{
    // The song view reaches the page by its context name with 'EdPI'.
    PhraseInstance motive(melody->Definition());
    motive.definition.name = "Hook";
    // Two sections mark the phrase, so the section count below shows that its settings were loaded
    // through the message.
    MelodySettingsOf(*motive.definition.note_generator)->segments.resize(2);
    ContextRef found = Context::FindByName("melodyeditor");
    ASSERT_TRUE(found);
    PMessage open(FourCC("EdPI"));
    // The message carries only the address of the phrase. The page keeps that address, so it has
    // to forget it at the end of the test, before the local phrase is destroyed.
    open.AddPointer("instance", &motive);
    EXPECT_TRUE(found->MessageReceived(&open));
    EXPECT_EQ(melody->CompositionInstance(), &motive);
    EXPECT_EQ(Settings().segments.size(), 2u);
    melody->ForgetCompositionInstance(&motive);
}

TEST_F(MelodyCommands, SectionGenerationSettingsActOnTheSectionsLetters)
{
    MakeMelody({{1, 2, kBar}, {2, 2, kBar}}, 2);
    // The caller owns the menu that is returned. Section 0 has motive A and rhythm B, so there are
    // two rows, two panels and the formula: five children.
    std::unique_ptr<UIElement> options(melody->PrepareSegmentOptionsMenu(0));
    // Each letter's row is followed by its option panel, the formula comes last.
    ASSERT_EQ(options->CountChildren(), 5);
    const auto caption = [&options](int row)
    { return std::string(dynamic_cast<UIString*>(options->ChildAt(row)->ChildAt(0))->GetText().View()); };
    EXPECT_EQ(caption(0), "Rhythm 'B'");
    EXPECT_EQ(caption(2), "Motive 'A'");
    EXPECT_STREQ(options->ChildAt(1)->GetName(), "rhythmoptions");
    EXPECT_STREQ(options->ChildAt(3)->GetName(), "melodyoptions");
    // "Mutate Rhythm" changes the rhythm letter's options, never its notes.
    Settings().motives[1]->rhythm.density = 0.5f;
    const int notesBefore = Settings().motives[1]->notes->CountNotes();
    // Rhythm B is motives[1], the section's second letter, not motives[0]. The density is set to a
    // known value first so that the change can be seen, while the note count shows that nothing
    // was regenerated.
    melody->RunSectionOption(0, FourCC("MRhy"), false, false);
    EXPECT_NE(Settings().motives[1]->rhythm.density, 0.5f);
    EXPECT_EQ(Settings().motives[1]->notes->CountNotes(), notesBefore);
    // Ctrl with "Generate Melody": motive and rhythm anew for the motive letter A, over the section's length.
    Settings().rng = kMelodySeed;
    // The section's rhythm letter is B, but with Ctrl the motive letter A receives both the new
    // rhythm and the new pitches.
    melody->RunSectionOption(0, FourCC("GMel"), false, true);
    EXPECT_TRUE(Settings().motives[0]->generated);
    EXPECT_EQ(Settings().motives[0]->notes->length, kBar);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    // The formula field shows the new motive's formula.
    ASSERT_NE(melody->FormulaField(), nullptr);
    EXPECT_STREQ(melody->FormulaField()->GetText(), Settings().motives[0]->melody.formula.String());
    // Deleting the menu deletes the formula field as well, so the page has to clear its pointer to
    // it; otherwise a later update would write to a deleted control.
    options.reset();
    EXPECT_EQ(melody->FormulaField(), nullptr) << "the field went with its pop-up";
}

// A formula of the six move letters re-pitches the section's motive step by step, one history step; any
// other character is refused with the message and changes nothing.
TEST_F(MelodyCommands, TheFormulaRepitchesTheMotiveOrIsRefused)
{
    MakeMelody({{1, 1, kBar}, {2, 2, kBar}}, 2);
    // The intervals between neighbouring notes of motive A: four notes give three moves. The
    // fixture's motive rises by one each time, which is why the refused rows expect 1, 1, 1.
    const auto moves = [this]
    {
        std::vector<int32_t> steps;
        const NoteList& notes = *Settings().motives[0]->notes;
        for (int i = 1; i < notes.CountNotes(); ++i)
            steps.push_back(notes.notes.ItemAt(i)->note - notes.notes.ItemAt(i - 1)->note);
        return steps;
    };
    struct formula_case
    {
        const char* formula;
        bool accepted;
        std::vector<int32_t> steps; // of motive 'A' afterwards
    };
    // With four notes the first stays and the three letters set the others. For "udR", starting
    // from pitch 0, the notes are 0, 1, 0 and then the note before the last one, 1, which gives
    // the moves 1, -1, 1.
    const std::vector<formula_case> cases = {
        {"uud", true, {1, 1, -1}},
        {"ddr", true, {-1, -1, 0}},
        // "R" goes back to the note before the last one.
        {"udR", true, {1, -1, 1}},
        {"u d", false, {1, 1, 1}},
        {"uxd", false, {1, 1, 1}},
    };
    const MelodyEditorSettings original(Settings());
    for (const formula_case& row : cases)
    {
        SCOPED_TRACE(row.formula);
        // An accepted row changes the motive, so the settings are put back before the next one.
        // The history count is read only after this update, which may record a step itself.
        Settings() = original;
        melody->UpdateMelody(true, true);
        feedback.clear();
        const int32_t history = melody->CountHistory();
        EXPECT_EQ(melody->ApplyMelodyFormulaText(0, row.formula), row.accepted);
        EXPECT_EQ(moves(), row.steps);
        if (row.accepted)
        {
            EXPECT_STREQ(Settings().motives[0]->melody.formula.String(), row.formula);
            EXPECT_TRUE(feedback.empty());
            EXPECT_EQ(melody->CountHistory(),
                      std::min(history + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
            EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
        }
        else
        {
            EXPECT_STREQ(Settings().motives[0]->melody.formula.String(),
                         original.motives[0]->melody.formula.String());
            EXPECT_EQ(feedback, (std::vector<std::string>{
                                    "error: Wrong formula, please check pop-up help for format"}));
            EXPECT_EQ(melody->CountHistory(), history);
        }
    }
    // An empty formula clears the motive's formula and is applied.
    Settings() = original;
    Settings().motives[0]->melody.formula = "uuu";
    // An empty text is accepted, unlike one with a wrong character, and the stored formula "uuu"
    // is replaced by the empty one.
    EXPECT_TRUE(melody->ApplyMelodyFormulaText(0, ""));
    EXPECT_STREQ(Settings().motives[0]->melody.formula.String(), "");
    // A rest has no motive to re-pitch.
    MakeMelody({{0, 0, kBar}}, 1);
    EXPECT_FALSE(melody->ApplyMelodyFormulaText(0, "uud"));
}

// The section a tick lies in, as a right click among the notes finds it: a section of length 0 holds only
// its start tick, and past the melody there is none.
TEST_F(MelodyCommands, ATickFindsTheSectionThatHoldsIt)
{
    // The sections cover 0 to 1023, then nothing at 1024, then 1024 to 1535. Tick 1024 fits both
    // the empty section and the one after it, and the earlier one, index 1, is expected; 1025
    // already belongs to index 2, and 1536 is past the end.
    MakeMelody({{1, 1, kBar}, {2, 2, 0}, {2, 2, 512}}, 2);
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {0, 0}, {kBar - 1, 0}, {kBar, 1}, {kBar + 1, 2}, {kBar + 511, 2}, {kBar + 512, -1}, {-5, -1},
    };
    for (const auto& [tick, section] : cases)
        EXPECT_EQ(melody->SectionAtTick(tick), section) << tick;
}

TEST_F(MelodyCommands, TheShortcutCodesActOnTheSectionUnderTheMouse)
{
    MakeMelody({{1, 2, kBar}, {2, 2, kBar}}, 2);
    // The parameter is an array of five characters, four letters and the closing zero, so a code
    // of any other length does not compile.
    const auto send = [this](const char(&code)[5])
    {
        PMessage message(FourCC(code));
        return melody->MessageReceived(&message);
    };
    // Without a section under the mouse the section keys say so and change nothing.
    melody->SetHoveredSection(-1);
    const auto shape = ShapeOf(Settings());
    const auto notes = NotesOf(melody->WorkInstance()->edit_notes);
    const int32_t steps = melody->CountHistory();
    for (uint32_t code : {FourCC("GenM"), FourCC("GenR"), FourCC("Gene"), FourCC("Dupl"), FourCC("RemS"),
                          FourCC("RstV"), FourCC("Glue")})
    {
        SCOPED_TRACE(code);
        feedback.clear();
        PMessage message(code);
        // A refused key still returns true: the message counts as handled, and the hint is the
        // only result.
        EXPECT_TRUE(melody->MessageReceived(&message));
        EXPECT_EQ(feedback, std::vector<std::string>{"error: Move the mouse over a section first"});
    }
    EXPECT_EQ(ShapeOf(Settings()), shape);
    EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), notes);
    EXPECT_EQ(melody->CountHistory(), steps);

    melody->SetHoveredSection(0);
    feedback.clear();
    // Section 0 has motive letter 1 and rhythm letter 2, so the key that regenerates both is
    // refused. It needs one letter for the two.
    EXPECT_TRUE(send("Gene"));
    EXPECT_EQ(feedback,
              std::vector<std::string>{"error: Shape and rhythm should be the same to use this shortcut"});
    EXPECT_TRUE(send("Dupl"));
    EXPECT_EQ(ShapeOf(Settings()), (std::vector<SectionShape>{{1, 2, kBar}, {1, 2, kBar}, {2, 2, kBar}}));
    // The mouse is still over index 0, so the first of the two equal sections goes: from three to
    // two. Undo brings back three and Redo returns to two, through the same message path.
    EXPECT_TRUE(send("RemS"));
    EXPECT_TRUE(send("HUnd"));
    EXPECT_EQ(Settings().segments.size(), 3u);
    EXPECT_TRUE(send("HRed"));
    EXPECT_EQ(Settings().segments.size(), 2u);
    EXPECT_TRUE(send("MElo"));
    EXPECT_EQ(melody->loop, 1);
    melody->playPosition = 512;
    // The play position lies 512 ticks into section 0, the hovered one. The head keeps its
    // differing letters 1 and 2 and only becomes shorter.
    EXPECT_TRUE(send("Splt"));
    EXPECT_EQ(ShapeOf(Settings())[0], (SectionShape{1, 2, 512}));
}

TEST_F(MelodyCommands, TheDraggedMidiFileHoldsTheMelodysNotesAndTempo)
{
    // The rest in the middle shows that silence is kept in the file: the notes of B have to start
    // after it and not directly after A.
    MakeMelody({{1, 1, kBar}, {0, 0, 512}, {2, 2, kBar}}, 2);
    melody->tempo = 90.0f;
    const std::string first = melody->WriteMelodyDragFile();
    const std::string second = melody->WriteMelodyDragFile();
    ASSERT_FALSE(first.empty());
    // Both files have the same name, so the paths can differ only in their folders.
    EXPECT_NE(first, second) << "a second drag never writes over the first one's file";
    EXPECT_EQ(std::filesystem::path(first).filename(), "MelodyDrag.mid");
    // Read back by an outside reader: note starts and lengths in its 96 ticks per quarter, and the tempo.
    const std::string script =
        "import mido,sys\n"
        "f=mido.MidiFile(sys.argv[1])\n"
        "print(f.ticks_per_beat)\n"
        "for t in f.tracks:\n"
        "  now=0;on={}\n"
        "  for m in t:\n"
        "    now+=m.time\n"
        "    if m.type=='set_tempo': print('tempo',round(mido.tempo2bpm(m.tempo)))\n"
        "    if m.type=='note_on' and m.velocity>0: on[m.note]=now\n"
        "    elif m.type in('note_off','note_on') and m.note in on: print('note',on.pop(m.note),now-0)\n";
    const std::string scriptPath = first + ".py";
    {
        // The inner block closes the stream, so the script is completely written before Python
        // opens it.
        std::ofstream out(scriptPath);
        out << script;
    }
    // Error output is merged into the normal output, so a failure in Python or a missing mido
    // module appears in the text the checks print.
    const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + first + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    std::filesystem::remove(scriptPath);
    std::vector<std::string> lines;
    std::istringstream read(output);
    for (std::string line; std::getline(read, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << output;
    EXPECT_EQ(lines[0], "96");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "tempo 90"), lines.end()) << output;
    // The melody's own notes in MIDI ticks (256 of ours are 96 of the file's): A's four quarters, the rest,
    // then B's four quarters.
    std::vector<std::pair<int, int>> notes;
    for (const std::string& line : lines)
        if (line.rfind("note ", 0) == 0)
        {
            int start = 0;
            int end = 0;
            // The script prints the start and the end of a note, while the melody stores start and
            // length, so the end is turned into a length before comparing.
            std::sscanf(line.c_str(), "note %d %d", &start, &end);
            notes.emplace_back(start, end - start);
        }
    std::vector<std::pair<int, int>> expected;
    // Multiplying first keeps the integer arithmetic exact: B starts at 1024 + 512 = 1536 ticks,
    // and 1536 * 96 / 256 = 576. A quotient 96 / 256 taken first would be 0. The degree is not
    // compared.
    for (const auto& [start, length, degree] : NotesOf(melody->WorkInstance()->edit_notes))
        expected.emplace_back(start * 96 / 256, length * 96 / 256);
    // The script prints a note when it ends and goes track by track, so its order need not be the
    // melody's; sorting both lists removes that difference.
    std::sort(notes.begin(), notes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(notes, expected) << output;
    for (const std::string& path : {first, second})
        drag_files::Remove(path);
}

TEST_F(MelodyCommands, VelocityRandomnessDrawsNewSeedsOnlyWhenItChanges)
{
    MakeMelody({{1, 1, kBar}, {2, 2, kBar}}, 2);
    melody->SetVelocityRandomness(0.25f);
    // A copy, not a reference, so that it can be compared after later calls have changed the
    // settings. The sections must carry this same seed, not seeds of their own.
    const RandomState seed = Settings().velocity_seed;
    for (const auto& section : Settings().segments)
    {
        EXPECT_EQ(section.velocity_range, 0.25f);
        EXPECT_EQ(section.velocity_seed.s0, seed.s0);
        EXPECT_EQ(section.velocity_seed.s1, seed.s1);
    }
    const int32_t steps = melody->CountHistory();
    melody->SetVelocityRandomness(0.25f);
    EXPECT_EQ(Settings().velocity_seed.s0, seed.s0) << "the same value keeps the seeds";
    melody->SetVelocityRandomness(0.5f);
    EXPECT_NE(Settings().velocity_seed.s0, seed.s0);
    // The steps were counted after the first call, so the two later calls add two: the repeated
    // 0.25 records a step as well, although it leaves the seeds alone.
    EXPECT_EQ(melody->CountHistory(), std::min(steps + 2, MelodyEditorContext::kHistoryLimit));
}
