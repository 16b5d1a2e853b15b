// The master track inspector's edits on an editor with a window: each as (selection, edit → composition
// after, undo label), undone in one step back to the composition as it was saved before.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/chords/GuitarFingeringUpdate.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/timeline/UILengthController.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UITextControl.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

// Two parts: Part 1 one line of four one-bar slots (C F G C), Part 2 one line of two one-bar slots (Am Dm).
Song* MasterTrackEditsSong()
{
    // Nothing in the tests deletes the song; SetUp hands it to the editor.
    auto* song = new Song;
    SongFragment* root = song->rootFragment;
    // Only the root gets a tempo, signature, scale and chord naming. Parts and lines are left
    // without their own, so an edit that gives a part its own value can be told from an inherited
    // one.
    root->tempo = 120.0f;
    root->signature = TimeSignature::FourFour();
    root->scale = SongFragment::DefaultScale();
    root->chordNaming = 0;
    // A bar is 1024 ticks and a beat 256. Six slots make 6144 ticks, and the second part starts at
    // 4 * 1024 = 4096, which undo labels show as beat 16.00.
    for (int slots : {4, 2})
    {
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < slots; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            // Every slot gets the same default chord; tests that need different chords set the
            // roots themselves.
            slot->chord.Assign(SongFragment::DefaultChord(), false);
            line->AddChild(slot);
        }
    }
    song->SetStructureChanged(false);
    // Brings starts and lengths in line with the new children before anyone reads them. Several
    // checks below call it for the same reason after an edit.
    song->UpdateStructure();
    return song;
}

// Run goes through the fields in order: it selects, edits, checks and then undoes one step for
// each label. The song is passed in anew each time, so no case keeps a fragment over an undo.
struct MasterTrackEditCase
{
    const char* label;
    std::function<SongFragment*(Song&)> select; // the fragment the panel is opened on (selected)
    std::function<void(UIMasterTrackInspector&)> edit;
    std::function<void(Song&)> check;
    std::vector<const char*> undoLabels; // the newest last
};

class MasterTrackEditsTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        // The base SetUp has to come first, because it makes the editor used from here on.
        editor->ReplaceSong(MasterTrackEditsSong(), false, nullptr);
        inspector = new UIMasterTrackInspector(editor->GetBusContext(), editor.get());
        // Records the fresh song as a step, so that the first edit has a state to go back to.
        OnWindow([&] { editor->Do("%s", "Opened"); });
    }
    void TearDown() override
    {
        // The inspector was made on the editor's bus context, so it is released before the base
        // class takes the editor down.
        OnWindow([&] { inspector->Release(); });
        EditorFilesTest::TearDown();
    }
    static SongFragment* Part(Song& song, int i) { return song.rootFragment->ChildAt(i); }
    static SongFragment* Slot(Song& song, int part, int i)
    {
        return Part(song, part)->ChildAt(0)->ChildAt(i);
    }

    void Run(const MasterTrackEditCase& c)
    {
        SCOPED_TRACE(c.label);
        OnWindow(
            [&]
            {
                Song& song = *Current();
                // Comes before the case's selection, which may mark more slots than the one it
                // returns.
                song.rootFragment->ClearSelection();
                SongFragment* target = c.select(song);
                // The target is marked here for every case, so a case only has to mark the slots
                // beyond it.
                target->selected = true;
                PMessage open(FourCC("open"));
                open.AddPointer("fragment", target);
                inspector->MessageReceived(&open);
                // The selection is part of the composition: the step before the edit holds it.
                editor->Do("%s", "Selected");
            });
        // Taken after the "Selected" step, so it includes the selection and whatever the case
        // wrote into the song while selecting.
        const std::string before = SavedSongBody(*Current());
        OnWindow([&] { c.edit(*inspector); });
        c.check(*Current());
        // Counts down without letting the unsigned index wrap: with two labels it visits 1, then
        // 0. The newest step is undone first, and the redo text then names the step just undone.
        for (size_t i = c.undoLabels.size(); i-- > 0;)
        {
            Post(file_command::kUndo);
            EXPECT_EQ(editor->RedoHelpText().View(),
                      std::string("Redo last action  (Ctrl+Y):\n[m]") + c.undoLabels[i] + "[/m]");
        }
        // Holds only if the labels cover every step of the edit; one step too many or too few
        // leaves a different composition.
        EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before)) << "not undone";
    }

    // Being members, the libraries and the rule sets outlive the inspector, which TearDown
    // releases before they are destroyed.
    TestChordLibrary chordNames;
    TestScaleLibrary scaleNames;
    ChordProgressionRuleDB rules{nullptr};
    UIMasterTrackInspector* inspector = nullptr;
};

TEST_F(MasterTrackEditsTest, PropertyEditsRecordTheirSteps)
{
    const std::vector<MasterTrackEditCase> cases = {
        {"composer",
         [](Song& song) { return song.rootFragment; },
         [](UIMasterTrackInspector& panel)
         {
             // The message tells only that enter was pressed, so the new name has to be in the
             // field before it is sent.
             panel.composerField->SetText("Ada");
             PMessage message(FourCC("SoCo"));
             message.AddBool("enterpressed", true);
             panel.MessageReceived(&message);
         },
         [](Song& song) { EXPECT_STREQ(song.composer.String(), "Ada"); },
         {"Composer set to 'Ada'"}},
        {"signature of a part",
         [](Song& song) { return Part(song, 1); },
         [](UIMasterTrackInspector& panel)
         { panel.signatureController->SetSignature(TimeSignature(3, 4), true); },
         [](Song& song) { EXPECT_EQ(Part(song, 1)->signature, TimeSignature(3, 4)); },
         {"Signature changed to 3/4"}},
        {"tempo of a part",
         [](Song& song) { return Part(song, 0); },
         [](UIMasterTrackInspector& panel)
         {
             panel.tempoController->SetTempo(100.6f);
             // Called by hand, as the control would after a change by the user. The tempo keeps
             // its fraction, 100.6, while the undo label cuts it off and says 100.
             panel.tempoController->onChange(panel.tempoController);
         },
         [](Song& song) { EXPECT_FLOAT_EQ(Part(song, 0)->tempo, 100.6f); },
         {"Tempo changed to 100"}},
        {"a chord slot grows by a beat",
         [](Song& song) { return Slot(song, 0, 1); },
         [](UIMasterTrackInspector& panel) { panel.lengthController->SetLength(1280, true, 0); },
         [](Song& song)
         {
             EXPECT_EQ(Slot(song, 0, 1)->length, 1280);
             // The song grows with the slot, from 6144 to 6400 ticks; the other slots do not give
             // up a beat for it.
             EXPECT_EQ(song.rootFragment->length, 6144 + 256);
         },
         {"Chord length changed"}},
        {"a line shorter by one beat",
         [](Song& song) { return Part(song, 0)->ChildAt(0); },
         [](UIMasterTrackInspector& panel) { panel.lengthController->SetLength(3840, true, 0); },
         [](Song& song)
         {
             // The line goes from 4 * 1024 = 4096 to 3840, which is 256 ticks or one beat less.
             // Changing a line records two steps, the beats and then the length, so this case
             // lists two labels.
             EXPECT_EQ(Part(song, 0)->ChildAt(0)->length, 3840);
             EXPECT_EQ(song.rootFragment->length, 6144 - 256);
         },
         {"1 beats removed", "Chord length changed"}},
        {"a line longer by one beat",
         [](Song& song) { return Part(song, 1)->ChildAt(0); },
         [](UIMasterTrackInspector& panel) { panel.lengthController->SetLength(2304, true, 0); },
         [](Song& song)
         {
             song.UpdateStructure();
             EXPECT_EQ(Part(song, 1)->ChildAt(0)->length, 2304);
             // The added beat goes to the line's last slot, 1024 + 256 = 1280.
             EXPECT_EQ(Slot(song, 1, 1)->length, 1280);
             EXPECT_EQ(song.rootFragment->length, 6144 + 256);
         },
         {"1 beats added", "Chord length changed"}},
        {"rules overridden on a chord slot",
         [](Song& song) { return Slot(song, 1, 0); },
         [](UIMasterTrackInspector& panel)
         {
             PMessage message(FourCC("frRu"));
             // State 0 leaves the slot with an empty rule set name, and that is what the check
             // looks for.
             message.AddInt32("state", 0);
             panel.MessageReceived(&message);
         },
         [](Song& song) { EXPECT_TRUE(Slot(song, 1, 0)->ruleSetName.IsEmpty()); },
         {"Chord rules overridden"}},
        {"scale override on a part",
         [](Song& song) { return Part(song, 1); },
         [](UIMasterTrackInspector& panel)
         {
             PMessage message(FourCC("frSo"));
             message.AddInt32("state", 1);
             panel.MessageReceived(&message);
         },
         [](Song& song) { EXPECT_TRUE(Part(song, 1)->HasScale()); },
         {"Scale override changed"}},
        {"tempo override off on a part with its own tempo",
         [](Song& song)
         {
             // Written while selecting, before the saved state is taken, so undoing the edit
             // brings back 90 and not the inherited tempo.
             Part(song, 1)->tempo = 90;
             return Part(song, 1);
         },
         [](UIMasterTrackInspector& panel)
         {
             panel.tempoBox->SetState(0);
             panel.tempoBox->Invoke(1);
         },
         [](Song& song) { EXPECT_FLOAT_EQ(Part(song, 1)->tempo, -1.0f); },
         {"Tempo override changed"}},
    };
    // All cases run on one editor. Run takes back each edit, so the next case finds the same song,
    // apart from what a case wrote while selecting.
    for (const MasterTrackEditCase& c : cases)
        Run(c);
}

// A scale picked for a part is the part's own and named in the step.
TEST_F(MasterTrackEditsTest, AScaleChangeNamesTheScale)
{
    // This case is not given to Run, which compares whole labels; the test below looks only for
    // the parts of the label it is sure of. The list of labels is therefore empty.
    MasterTrackEditCase c{"scale",
                          [](Song& song) { return Part(song, 1); },
                          [](UIMasterTrackInspector& panel)
                          {
                              Scale minor = SongFragment::DefaultScale();
                              // Roots count semitones from C, so 9 is A, the name looked for in
                              // the label.
                              minor.root = 9;
                              panel.scaleController->SetScale(minor, false);
                              panel.scaleController->ChooseScaleName("Minor");
                          },
                          [](Song& song)
                          {
                              EXPECT_EQ(Part(song, 1)->scale.root, 9);
                              EXPECT_TRUE(Part(song, 1)->HasScale());
                          },
                          {}};
    OnWindow(
        [&]
        {
            Song& song = *Current();
            song.rootFragment->ClearSelection();
            Part(song, 1)->selected = true;
            PMessage open(FourCC("open"));
            open.AddPointer("fragment", Part(song, 1));
            inspector->MessageReceived(&open);
        });
    OnWindow([&] { c.edit(*inspector); });
    c.check(*Current());
    Post(file_command::kUndo);
    const std::string redo(editor->RedoHelpText().View());
    EXPECT_NE(redo.find("Scale changed to A "), std::string::npos) << redo;
    // The label ends with the place of the change in beats: the second part starts at tick 4096,
    // and 4096 / 256 = 16.
    EXPECT_NE(redo.find("@16.00"), std::string::npos) << redo;
}

// A chord slot given a scale in a flat key: its own chord is stored as the box now spells it, one step
// before the scale's.
TEST_F(MasterTrackEditsTest, AFlatKeyOnAChordSlotRespellsItsChord)
{
    OnWindow(
        [&]
        {
            Song& song = *Current();
            song.rootFragment->ClearSelection();
            SongFragment* slot = Slot(song, 1, 0);
            // Root 1 spelled with a sharp. The flat key later changes only the spelling to Db, so
            // the root is still 1 after the edit.
            slot->chord.Assign(BasicChord("C#"), false);
            slot->selected = true;
            PMessage open(FourCC("open"));
            open.AddPointer("fragment", slot);
            inspector->MessageReceived(&open);
            // Records the new chord and the selection, so the two undo steps below end exactly at
            // the state saved next.
            editor->Do("%s", "Selected");
        });
    const std::string before = SavedSongBody(*Current());
    OnWindow(
        [&]
        {
            Scale flats = SongFragment::DefaultScale();
            flats.root = 5; // F major
            // This one call makes two steps: the chord's new spelling first, then the scale. Undo
            // meets them in the opposite order.
            inspector->scaleController->SetScale(flats, true);
        });
    EXPECT_EQ(Slot(*Current(), 1, 0)->scale.root, 5);
    EXPECT_EQ(Slot(*Current(), 1, 0)->chord.root, 1);
    // Takes back the newer step, the scale; the next undo takes back the chord.
    Post(file_command::kUndo);
    const std::string scaleStep(editor->RedoHelpText().View());
    EXPECT_NE(scaleStep.find("Scale changed to "), std::string::npos) << scaleStep;
    Post(file_command::kUndo);
    const std::string chordStep(editor->RedoHelpText().View());
    EXPECT_NE(chordStep.find("Chord changed to Db @16.00"), std::string::npos) << chordStep;
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before)) << "not undone";
}

// The fingerings written for a new guitar setup are one step of their own, announced from the panel.
TEST_F(MasterTrackEditsTest, NewGuitarFingeringsAreOneStep)
{
    int heard = 0;
    // Counts the events that reach the editor's bus, to show that the panel tells others about the
    // new fingerings and does not only record a step.
    struct listener : Context
    {
        listener(Context* parent, int* count) : Context(parent, "fingering listener", 50), count(count)
        {
            Subscribe("FragmentDataChanged");
        }
        bool MessageReceived(PMessage* message) override
        {
            // Only context events count; other messages are answered with true and left out of the
            // number.
            if (message->what == kContextEventCode) ++*count;
            return true;
        }
        // Points to a local variable of the test, so the listener has to be released before the
        // test body ends.
        int* count;
    };
    listener* heardBy = nullptr;
    // Made before the edit runs, since it cannot hear what was sent earlier.
    OnWindow([&] { heardBy = new listener(editor->GetBusContext(), &heard); });
    MasterTrackEditCase c{"fingerings",
                          [](Song& song) { return song.rootFragment; },
                          [](UIMasterTrackInspector& panel)
                          {
                              PMessage written(kGuitarFingeringsWrittenCode);
                              // The message stands for fingerings already written elsewhere; the
                              // panel's part is to record the step and announce it. The test
                              // changes no chord itself, so the check below is empty.
                              EXPECT_TRUE(panel.MessageReceived(&written));
                          },
                          [](Song&) {},
                          {"All chords updated to new guitar setup"}};
    Run(c);
    // The number of events is left open; one is enough.
    EXPECT_GE(heard, 1);
    OnWindow([&] { heardBy->Release(); });
}

// Keep harmonic rhythm: every selected slot keeps its place and length and gets a generated chord.
TEST_F(MasterTrackEditsTest, GenerationKeepingTheHarmonicRhythm)
{
    MasterTrackEditCase c{"keep rhythm",
                          [](Song& song)
                          {
                              // Marks slots 0 to 2, and Run adds the returned slot 3, so the whole
                              // first line is selected.
                              for (int i = 0; i < 3; ++i)
                                  Slot(song, 0, i)->selected = true;
                              return Slot(song, 0, 3);
                          },
                          [](UIMasterTrackInspector& panel)
                          {
                              // The options are written straight into the panel's fields, after
                              // Run has opened it on the selection.
                              panel.keepHarmonicRhythm = 1;
                              panel.generationRuleName = "Default Major Scale Rules";
                              panel.generationRuleLock = true;
                              panel.GenerateProgression();
                          },
                          [](Song& song)
                          {
                              song.UpdateStructure();
                              SongFragment* line = Part(song, 0)->ChildAt(0);
                              ASSERT_EQ(line->CountChildren(), 4);
                              for (int i = 0; i < 4; ++i)
                              {
                                  EXPECT_EQ(line->ChildAt(i)->length, 1024);
                                  // Which chords come out is left open; the test asks only that
                                  // each slot got one with a name.
                                  EXPECT_FALSE(line->ChildAt(i)->chord.name.IsEmpty());
                              }
                          },
                          {"Progression generated to region"}};
    Run(c);
}

// Without keeping the rhythm, two bars take the chosen number of chords; the rest of the song stays.
TEST_F(MasterTrackEditsTest, GenerationIntoTwoBars)
{
    MasterTrackEditCase c{"two bars, four chords",
                          [](Song& song)
                          {
                              // Slots 1 and 2 make the region: ticks 1024 up to 3072, two bars
                              // that held two chords.
                              Slot(song, 0, 1)->selected = true;
                              return Slot(song, 0, 2);
                          },
                          [](UIMasterTrackInspector& panel)
                          {
                              panel.keepHarmonicRhythm = 0;
                              panel.numberOfChords = 4;
                              panel.generationRuleName = "Default Major Scale Rules";
                              panel.generationRuleLock = true;
                              panel.UpdateMasterTrackActionsView();
                              panel.GenerateProgression();
                          },
                          [](Song& song)
                          {
                              song.UpdateStructure();
                              // The four new chords have to fit into the old 2048 ticks; if the
                              // region grew, the song would be longer than 6144.
                              EXPECT_EQ(song.rootFragment->length, 6144);
                              int32_t inRegion = 0;
                              song.rootFragment->ForEach(
                                  [&](SongFragment* node)
                                  {
                                      if (node->level == 3 && node->start >= 1024 && node->start < 3072)
                                          ++inRegion;
                                  });
                              EXPECT_EQ(inRegion, 4);
                          },
                          {"Progression generated to region"}};
    Run(c);
}

// A rule set the library lacks generates nothing and records nothing.
TEST_F(MasterTrackEditsTest, AMissingRuleSetDoesNothing)
{
    OnWindow(
        [&]
        {
            Song& song = *Current();
            Slot(song, 0, 1)->selected = true;
            PMessage open(FourCC("open"));
            open.AddPointer("fragment", Slot(song, 0, 1));
            inspector->MessageReceived(&open);
            inspector->generationRuleName = "No Such Rules";
            inspector->generationRuleLock = true;
        });
    const std::string before = SavedSongBody(*Current());
    // Puts a known step on top of the history. If the generation recorded anything, the undo below
    // would take that back and the redo text would not say "Chosen".
    OnWindow([&] { editor->Do("%s", "Chosen"); });
    OnWindow([&] { inspector->GenerateProgression(); });
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
    Post(file_command::kUndo);
    EXPECT_EQ(std::string(editor->RedoHelpText().View()), "Redo last action  (Ctrl+Y):\n[m]Chosen[/m]");
}
// Each case is a small rule set made to fail in one way, together with the message the user has to
// see.
struct MasterTrackRuleCase
{
    // Used both for the new rule set and for the choice in the panel. Sets of earlier cases stay
    // in the library, so the names have to differ.
    const char* name;
    std::vector<std::pair<const char*, const char*>> rules; // (current, next); an empty current opens
    bool connectPrevious;
    bool connectNext;
    const char* shown;
};

// Each way the rules can fail shows its message and leaves the composition as it was.
TEST_F(MasterTrackEditsTest, GenerationFailuresShowTheirMessages)
{
    // The neighbours of the region hold the default chord, the first degree of the default scale.
    // "No Follower" has followers only for IV, so it cannot go on from the previous chord.
    // "Unreachable" moves between IV and V, so it never leads to the next one.
    const std::vector<MasterTrackRuleCase> cases = {
        {"No Openings",
         {{"I", "IV"}},
         false,
         false,
         "Rule did not provide starting chord.\nSolution: fix the rule."},
        {"Unassigned",
         {{"", "?"}},
         false,
         false,
         "Rule includes invalid or unassigned ('?') chords.\nSolution: fix the rule."},
        {"No Follower",
         {{"", "IV"}, {"IV", "V"}},
         true,
         false,
         "Could not continue progression from previous chord.\nChord not found in rule set."},
        {"Unreachable",
         {{"", "IV"}, {"IV", "V"}, {"V", "IV"}},
         false,
         true,
         "Could not connect progression to next chord.\nChord not found in rule set."},
    };
    for (const MasterTrackRuleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* set = new ChordProgressionRule;
        set->name = c.name;
        for (const auto& [current, next] : c.rules)
        {
            // An empty current chord makes a start rule and any other a transition rule. "No
            // Openings" therefore ends up with an empty list of start rules.
            auto* rule = new cprule;
            cprule::SetText(rule->cur, current);
            cprule::SetText(rule->next, next);
            rule->weight = 1;
            (current[0] == 0 ? set->start_rules : set->transition_rules).AddItem(rule);
        }
        // Added once it is filled and before the panel generates, because the panel knows the set
        // only by its name.
        rules.AddRuleSet(set);
        OnWindow(
            [&]
            {
                Song& song = *Current();
                song.rootFragment->ClearSelection();
                // Slots 1 and 2 leave one chord before the region and one after it, which the two
                // connect options need.
                Slot(song, 0, 1)->selected = true;
                Slot(song, 0, 2)->selected = true;
                PMessage open(FourCC("open"));
                open.AddPointer("fragment", Slot(song, 0, 1));
                inspector->MessageReceived(&open);
                inspector->generationRuleName = c.name;
                inspector->generationRuleLock = true;
                inspector->connectToPrevious = c.connectPrevious;
                inspector->connectToNext = c.connectNext;
                inspector->keepHarmonicRhythm = 0;
                inspector->numberOfChords = 2;
                // The selection is recorded before the composition is saved, so the comparison
                // below sees only what the generation does.
                editor->Do("%s", "Chosen");
            });
        const std::string before = SavedSongBody(*Current());
        OnWindow([&] { inspector->GenerateProgression(); });
        EXPECT_TRUE(Shows(c.shown));
        EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
    }
}
// Transposing the chords of a part: a chord without octave wraps its root, one with an octave carries it;
// scales move only when asked and only a fragment's own.
TEST_F(MasterTrackEditsTest, TranspositionTable)
{
    // Sets up one slot for each rule: slot 0 has no octave (-1), slot 1 has octave 3, and slot 2
    // has its own scale. It runs again for every case, so the second does not depend on the first.
    const auto prepare = [](Song& song)
    {
        Slot(song, 0, 0)->chord.root = 11;
        Slot(song, 0, 0)->chord.octave = -1;
        Slot(song, 0, 1)->chord.root = 11;
        Slot(song, 0, 1)->chord.octave = 3;
        Slot(song, 0, 2)->scale = SongFragment::DefaultScale();
        // The part is what gets selected; its slots are transposed along with it.
        return Part(song, 0);
    };
    const std::vector<MasterTrackEditCase> cases = {
        {"B + 2, scales too",
         prepare,
         [](UIMasterTrackInspector& panel)
         {
             // The message carries neither the amount nor the choice about scales, so both
             // controls are set before it is sent.
             panel.transposeSelector->SetValue(2);
             panel.transposeScalesBox->SetState(1);
             PMessage message(FourCC("XPCh"));
             panel.MessageReceived(&message);
         },
         [](Song& song)
         {
             // 11 + 2 = 13 wraps to 1. Without an octave that is all, while slot 1 passes the top
             // of octave 3 and ends in octave 4.
             EXPECT_EQ(Slot(song, 0, 0)->chord.root, 1);
             EXPECT_EQ(Slot(song, 0, 0)->chord.octave, -1);
             EXPECT_EQ(Slot(song, 0, 1)->chord.root, 1);
             EXPECT_EQ(Slot(song, 0, 1)->chord.octave, 4);
             EXPECT_EQ(Slot(song, 0, 2)->scale.root, 2);
             EXPECT_EQ(song.rootFragment->scale.root, 0) << "an inherited scale moved";
         },
         {"Chords transposed by 2 semitones"}},
        {"zero, scales kept",
         prepare,
         [](UIMasterTrackInspector& panel)
         {
             // Transposing by zero is still carried out and recorded as a step, though roots and
             // scales stay as they were.
             panel.transposeSelector->SetValue(0);
             panel.transposeScalesBox->SetState(0);
             PMessage message(FourCC("XPCh"));
             panel.MessageReceived(&message);
         },
         [](Song& song)
         {
             EXPECT_EQ(Slot(song, 0, 0)->chord.root, 11);
             EXPECT_EQ(Slot(song, 0, 2)->scale.root, 0);
         },
         {"Chords transposed by 0 semitones"}},
    };
    for (const MasterTrackEditCase& c : cases)
        Run(c);
}

// Chords named by their degree are not transposed: the user is told to change the scale.
TEST_F(MasterTrackEditsTest, RomanNumeralsRefuseTransposition)
{
    OnWindow(
        [&]
        {
            Song& song = *Current();
            // The naming is set on the root, where the song was built with 0, and applies to the
            // part selected below it.
            song.rootFragment->chordNaming = 1;
            Part(song, 0)->selected = true;
            PMessage open(FourCC("open"));
            open.AddPointer("fragment", Part(song, 0));
            inspector->MessageReceived(&open);
        });
    // Saved after the naming was changed, so the comparison shows only whether the refused command
    // wrote something.
    const std::string before = SavedSongBody(*Current());
    OnWindow(
        [&]
        {
            PMessage message(FourCC("XPCh"));
            inspector->MessageReceived(&message);
        });
    // The refusal has to be visible to the user; the unchanged composition alone would look as if
    // nothing had happened.
    EXPECT_TRUE(
        Shows("Chord transposition works for absolute chords only!\nTo transpose 'roman numeral' chords, "
              "change the scale."));
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
}
// Filling from the first chord slot with its rhythm kept: the slots from it on take the scale's chords in
// order, until the song ends; a first fragment that is no chord slot writes nothing.
TEST_F(MasterTrackEditsTest, FillingKeepsTheRhythm)
{
    MasterTrackEditCase c{"scale chords, rhythm kept",
                          [](Song& song) { return Slot(song, 0, 0); },
                          [](UIMasterTrackInspector& panel)
                          {
                              panel.fillKeepExistingRhythm = 1;
                              // Picks the menu entry with value 0, which gives the chords on the
                              // steps of the scale in order.
                              panel.fillMenu->SetValue(0);
                              PMessage message(FourCC("FiCh"));
                              panel.MessageReceived(&message);
                          },
                          [](Song& song)
                          {
                              std::vector<int> roots;
                              std::vector<int32_t> lengths;
                              // The expected lists rely on the fragments being visited in song
                              // order, across both parts.
                              song.rootFragment->ForEach(
                                  [&](SongFragment* node)
                                  {
                                      if (node->level != 3) return;
                                      roots.push_back(node->chord.root % 12);
                                      lengths.push_back(node->length);
                                  });
                              // These are the first six steps of C major. The scale has a seventh,
                              // 11, but the song has only six slots, so the filling stops before
                              // it.
                              EXPECT_EQ(roots, (std::vector<int>{0, 2, 4, 5, 7, 9}));
                              EXPECT_EQ(lengths, (std::vector<int32_t>(6, 1024)));
                          },
                          {"Progression generated to region"}};
    Run(c);

    OnWindow(
        [&]
        {
            Song& song = *Current();
            song.rootFragment->ClearSelection();
            // A part is level 1 and not a chord slot, so there is no place to start filling.
            Part(song, 1)->selected = true;
            PMessage open(FourCC("open"));
            open.AddPointer("fragment", Part(song, 1));
            inspector->MessageReceived(&open);
            editor->Do("%s", "Chosen");
        });
    const std::string before = SavedSongBody(*Current());
    // Starts as true so that the false checked below can only come from the call.
    bool written = true;
    OnWindow([&] { written = inspector->FillChords(); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
}

// Without the rhythm every chord takes one bar from the first selected slot on.
TEST_F(MasterTrackEditsTest, FillingOneBarEach)
{
    MasterTrackEditCase c{"borrowed chords, one bar each",
                          [](Song& song) { return Slot(song, 0, 0); },
                          [](UIMasterTrackInspector& panel)
                          {
                              panel.fillKeepExistingRhythm = 0;
                              panel.fillMenu->SetValue(0);
                              // Called directly, where the test above goes through the panel's
                              // message.
                              panel.FillChords();
                          },
                          [](Song& song)
                          {
                              song.UpdateStructure();
                              std::vector<int> roots;
                              song.rootFragment->ForEach(
                                  [&](SongFragment* node)
                                  {
                                      // Six chords of one bar reach exactly 6 * 1024 = 6144, the
                                      // old end of the song. Only the first six roots are
                                      // compared.
                                      if (node->level == 3 && node->start < 6144)
                                          roots.push_back(node->chord.root % 12);
                                  });
                              ASSERT_GE(roots.size(), 6u);
                              EXPECT_EQ(std::vector<int>(roots.begin(), roots.begin() + 6),
                                        (std::vector<int>{0, 2, 4, 5, 7, 9}));
                          },
                          {"Progression generated to region"}};
    Run(c);
}
} // namespace

// The chord-slot commands reach the song from the 'mast' shortcuts and from the Actions view's buttons, each
// with its undo step.
TEST_F(MasterTrackEditsTest, ChordCommandsComeFromKeysAndButtons)
{
    // Makes an edit for a case out of a shortcut code. It ignores the panel it is given: the
    // editor has to find the inspector by itself. The code is captured by value, because the edit
    // runs long after this call has returned.
    const auto key = [this](uint32_t code) {
        return [this, code](UIMasterTrackInspector&) { editor->ExecuteShortcutAction(FourCC("mast"), code); };
    };
    const auto button = [](const char* name)
    {
        return [name](UIMasterTrackInspector& panel)
        {
            // Builds the Actions view anew for the current selection, so the button can be found
            // by name below.
            panel.Refresh(nullptr, false);
            auto* found = dynamic_cast<UIButton*>(panel.actionsView->FindChild(name));
            // Leaves only this edit when the button is missing. Run then goes on, and its checks
            // fail as well.
            ASSERT_NE(found, nullptr) << name;
            found->Invoke(1);
        };
    };
    const auto roots = [](Song& song)
    {
        std::vector<int> found;
        song.rootFragment->ForEach(
            [&](SongFragment* node)
            {
                if (node->level == 3) found.push_back(node->chord.root % 12);
            });
        return found;
    };
    // The second chord gets root 7 so that it differs from the first; with two equal chords a swap
    // could not be seen.
    const auto twoChords = [](Song& song)
    {
        Slot(song, 0, 1)->chord.root = 7;
        Slot(song, 0, 1)->selected = true;
        return Slot(song, 0, 0);
    };
    const std::vector<MasterTrackEditCase> cases = {
        {"Add 1 beat at the song's start",
         [](Song& song) { return Slot(song, 0, 2); },
         key(FourCC("MIn1")),
         [](Song& song)
         {
             // The selected slot is the third, yet the beat goes to the song's start: the first
             // slot grows to 1280 and the second begins there.
             EXPECT_EQ(Slot(song, 0, 0)->length, 1024 + 256);
             EXPECT_EQ(Slot(song, 0, 1)->start, 1024 + 256);
         },
         {"1/4 added to master track"}},
        {"cut the second chord",
         [](Song& song) { return Slot(song, 0, 1); },
         key(FourCC("Xmas")),
         [](Song& song) { EXPECT_EQ(Part(song, 0)->ChildAt(0)->CountChildren(), 3); },
         {"Master track chord(s) cut"}},
        {"swap two chords from the button",
         twoChords,
         button("SwCh"),
         [&](Song& song)
         {
             EXPECT_EQ(Slot(song, 0, 0)->chord.root % 12, 7);
             EXPECT_EQ(Slot(song, 0, 1)->chord.root % 12, 0);
             // The swap exchanges the chords only; the slots keep their lengths.
             EXPECT_EQ(Slot(song, 0, 1)->length, 1024);
         },
         {"Chords swapped"}},
        {"copy master track A to B from the button",
         [](Song& song) { return Slot(song, 0, 0); },
         button("CpMA"),
         [&](Song& song)
         {
             // The copy leaves the visible slots alone and goes into the line's second list of
             // children. All four slots of the line are there, although only one was selected.
             EXPECT_EQ(roots(song).size(), 6u) << "the shown master track changed";
             ASSERT_NE(Part(song, 0)->ChildAt(0)->secondaryChildren, nullptr);
             EXPECT_EQ(Part(song, 0)->ChildAt(0)->secondaryChildren->CountItems(), 4);
         },
         {"Master track A copied to B"}},
    };
    for (const MasterTrackEditCase& c : cases)
        Run(c);
}

// 'nexC' moves on from the first selected chord, not the last; the inspector's own selection follows, and
// the buttons of the Actions view are those the selection allows.
TEST_F(MasterTrackEditsTest, SelectionKeysAndTheButtonsTheyAllow)
{
    // Names come back in the order of this list and not in the order of the view. A new button is
    // noticed here only once its name is added.
    const auto shownButtons = [this]
    {
        std::vector<std::string> names;
        for (const char* name : {"CpMA", "CpMB", "CpMO", "CpMS", "SwCh", "TimR", "Stru"})
            if (inspector->actionsView->FindChild(name) != nullptr) names.emplace_back(name);
        return names;
    };
    OnWindow(
        [&]
        {
            Song& song = *Current();
            Slot(song, 0, 1)->selected = true;
            Slot(song, 0, 2)->selected = true;
            PMessage open(FourCC("open"));
            open.AddPointer("fragment", Slot(song, 0, 1));
            inspector->MessageReceived(&open);
            // Two chords are selected, so the swap button is offered along with the others.
            EXPECT_EQ(shownButtons(),
                      (std::vector<std::string>{"CpMA", "CpMB", "CpMO", "CpMS", "SwCh", "TimR", "Stru"}));

            editor->ExecuteShortcutAction(FourCC("mast"), FourCC("nexC"));
            // The key replaces the selection with the slot after its first one: from slots 1 and 2
            // it goes to 2. Counted from the last one it would be 3.
            EXPECT_FALSE(Slot(song, 0, 1)->selected);
            EXPECT_TRUE(Slot(song, 0, 2)->selected);
            EXPECT_FALSE(Slot(song, 0, 3)->selected) << "moved on from the last selected chord";
            // The panel keeps its own list beside the marks in the song, and both have to agree.
            // The count is asserted first, because the next line reads item 0.
            ASSERT_EQ(inspector->selection.CountItems(), 1);
            EXPECT_EQ(inspector->selection.ItemAt(0), Slot(song, 0, 2));
            // With one chord left there is nothing to swap, so "SwCh" is gone and the rest stay.
            EXPECT_EQ(shownButtons(),
                      (std::vector<std::string>{"CpMA", "CpMB", "CpMO", "CpMS", "TimR", "Stru"}));

            // 'extL' with one chord selected leaves none: only the hint and the set-up remain.
            editor->ExecuteShortcutAction(FourCC("mast"), FourCC("extL"));
            EXPECT_TRUE(inspector->selection.IsEmpty());
            EXPECT_EQ(shownButtons(), (std::vector<std::string>{"Stru"}));
        });
}

// The shortcuts stop reaching an inspector that is gone.
TEST_F(MasterTrackEditsTest, AGoneInspectorTakesNoMoreKeys)
{
    OnWindow(
        [&]
        {
            // An inspector made with an editor registers itself for the shortcuts; the first check
            // shows that it was there before it is released.
            EXPECT_TRUE(static_cast<bool>(editor->GetShortcutReceivers().masterTrackInspector));
            inspector->Release();
            // Made without an editor, so it does not take the free place. It also gives TearDown
            // an inspector to release.
            inspector = new UIMasterTrackInspector(editor->GetBusContext(), nullptr);
            EXPECT_FALSE(static_cast<bool>(editor->GetShortcutReceivers().masterTrackInspector));
            // The command still counts as handled with no inspector registered, and it must not
            // reach the one already released.
            EXPECT_TRUE(editor->ExecuteShortcutAction(FourCC("mast"), FourCC("nexC")));
        });
}
