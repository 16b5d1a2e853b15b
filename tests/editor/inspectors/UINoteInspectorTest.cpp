// The note inspector over real note lists: what the properties view shows for a selection (pressed and
// marked buttons, the values of mixed notes), what its controls write into the notes, which action buttons
// each selection gets, and that each action runs its piano-roll command as one step.
#include "editor/inspectors/UINoteInspector.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseNoteList.h"
#include "tests/editor/phraseeditor/PhraseEditorFixture.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuSelector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Finds an element by its name anywhere under the root, or returns null, also for a null root. The
// tests pass button labels and row captions here, so they depend on the inspector naming its
// elements after the text they show.
UIElement* FindNoteInspectorElement(UIElement* root, const std::string& name)
{
    if (root == nullptr) return nullptr;
    return root->FindIf([&](UIElement* element)
                        { return element->GetName() != nullptr && name == element->GetName(); });
}

// Gives null both when no element has the name and when the element found is not a button.
UIButton* NoteInspectorButton(UIElement* view, const char* label)
{
    return dynamic_cast<UIButton*>(FindNoteInspectorElement(view, label));
}

// A mark is the colour of the label's text and is separate from the pressed state. With mixed
// notes a button can be marked without being pressed. A missing button counts as not marked.
bool IsMarkedNoteButton(UIElement* view, const char* label)
{
    UIButton* button = NoteInspectorButton(view, label);
    return button != nullptr && button->TextToken() == UINoteInspector::kMarkerColour;
}

// The labels of the actions view's buttons, in order.
std::vector<std::string> NoteActionLabels(UINoteInspector& inspector)
{
    // Only direct children of the actions view are listed. Controls that sit deeper, such as "1/3
    // x", are reached through FindNoteInspectorElement and do not appear in this list.
    std::vector<std::string> out;
    for (int i = 0; i < inspector.actionsView->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIButton*>(inspector.actionsView->ChildAt(i)))
            out.emplace_back(button->Label().String());
    return out;
}

// A note list the inspector refers into, and a selection of some of its notes.
struct NoteInspectorScene
{
    Context top{nullptr, "app", 1};
    // The selection refers to this list by address and index. It is declared before the inspector
    // and so is destroyed after it, which keeps those references valid for the inspector's whole
    // life.
    PhraseNoteList notes{PhraseNoteList::kEmpty};
    UINoteInspector inspector{&top, false};
    int changes = 0;

    NoteInspectorScene()
    {
        // The lambda captures nothing and gets the counter through the user data pointer. The
        // tests use the count to check that an edit reports once, however many notes it changed.
        inspector.changeCallback = [](UINoteInspector*, void* data) { ++*static_cast<int*>(data); };
        inspector.changeUserData = &changes;
    }
    // Appends a note that starts where the previous one ends: the first at 0, the second at 256,
    // and so on. The new note has the latest start and is therefore the last in the list, which is
    // the one returned. The tests finish with one returned reference before they add the next
    // note.
    PhraseNoteEvent& Add(uint32_t kind, int8_t index, int8_t level = 100)
    {
        PhraseNoteEvent note(int(notes.CountEvents()) * 256, 256, 60, level);
        // The flags are replaced as a whole, so the note has exactly the kind and options that the
        // test asks for.
        note.flags = kind;
        note.note_index = index;
        notes.AddEvent(note);
        return notes.EventAt(notes.CountEvents() - 1);
    }
    // Hands the inspector references made of list and index. The second argument is null, meaning
    // that there is no piano roll behind the selection, so these tests cover the properties view
    // and not the actions.
    void Select(std::initializer_list<int> indices)
    {
        TArray<SelectedNoteRef> selection;
        for (int index : indices)
        {
            SelectedNoteRef ref;
            ref.events = &notes;
            ref.index = index;
            selection.Add(ref);
        }
        inspector.SetSelectedNotes(selection, nullptr);
    }
    // Asks the inspector at each call and keeps nothing, since the rows change with the selection
    // and with the kind of the notes.
    UIElement* Properties() const { return inspector.propertiesView; }
};
} // namespace

// Buttons count from 1 and indices from 0, so the indices 0 and 2 belong to "#1" and "#3". A
// button is pressed only when all selected notes agree on it. Here the two differ in index, so
// both values are just marked, but they agree on the kind, so "Chord" is pressed.
TEST(UINoteInspectorTest, TwoChordNotesOfDifferentIndexPressNothingAndMarkBoth)
{
    NoteInspectorScene scene;
    scene.Add(PhraseNoteEvent::kChordTone, 0);
    scene.Add(PhraseNoteEvent::kChordTone, 2);
    scene.Select({0, 1});
    EXPECT_NE(FindNoteInspectorElement(scene.Properties(), "2 notes selected:"), nullptr);
    for (const char* label : {"#1", "#2", "#3", "#-1", "#TOP"})
        EXPECT_EQ(NoteInspectorButton(scene.Properties(), label)->GetState(), 0) << label;
    EXPECT_TRUE(IsMarkedNoteButton(scene.Properties(), "#1"));
    EXPECT_TRUE(IsMarkedNoteButton(scene.Properties(), "#3"));
    EXPECT_FALSE(IsMarkedNoteButton(scene.Properties(), "#2"));
    EXPECT_EQ(NoteInspectorButton(scene.Properties(), "Chord")->GetState(), 1);

    // "#TOP-1" sets the index and the from-top flag of both.
    PMessage top(UINoteInspector::kIndexCode);
    // Index -2 together with the from-top flag is what the button "#TOP-1" stands for. The flag
    // keeps such indices apart from the plain negative ones, which is why "#-1" must stay
    // unpressed after the refresh.
    top.AddInt32("index", -2);
    top.AddBool("relativetohighest", true);
    ASSERT_TRUE(scene.inspector.MessageReceived(&top));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(scene.notes.EventAt(i).note_index, -2);
        EXPECT_NE(scene.notes.EventAt(i).flags & PhraseNoteEvent::kFromTop, 0u);
    }
    // Two notes were changed, but the callback ran once: a change is reported for the edit and not
    // for each note.
    EXPECT_EQ(scene.changes, 1);
    scene.inspector.Refresh();
    EXPECT_EQ(NoteInspectorButton(scene.Properties(), "#TOP-1")->GetState(), 1);
    EXPECT_EQ(NoteInspectorButton(scene.Properties(), "#-1")->GetState(), 0);
}

// Pitch 61 is 5 * 12 + 1. Octaves are counted from -1, so it is pitch class 1 in octave 4.
TEST(UINoteInspectorTest, AnAbsoluteNoteShowsItsPitchNameAndOctaveAndTakesANewOctave)
{
    NoteInspectorScene scene;
    scene.Add(PhraseNoteEvent::kAbsolute, 61);
    scene.Select({0});
    EXPECT_NE(FindNoteInspectorElement(scene.Properties(), "1 note selected:"), nullptr);
    auto* name = dynamic_cast<UIMenuSelector*>(FindNoteInspectorElement(scene.Properties(), "pitch name"));
    auto* octave =
        dynamic_cast<UIValueSelector<int>*>(FindNoteInspectorElement(scene.Properties(), "pitch octave"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(octave, nullptr);
    EXPECT_EQ(name->GetIntValue(), 1);
    EXPECT_EQ(octave->GetValue(), 4);
    EXPECT_NE(FindNoteInspectorElement(scene.Properties(), "Lock note (do not allow transposition)"),
              nullptr);
    EXPECT_EQ(FindNoteInspectorElement(scene.Properties(), "#1"), nullptr)
        << "no chord row for absolute notes";

    // A new octave keeps the pitch class: (2 + 1) * 12 + 1 = 37. A new class then keeps the
    // octave: 36 + 11 = 47.
    scene.inspector.SetAbsoluteOctave(2);
    EXPECT_EQ(scene.notes.EventAt(0).note_index, 37);
    scene.inspector.SetAbsolutePitchClass(11);
    EXPECT_EQ(scene.notes.EventAt(0).note_index, 47);
    // The top octave cannot reach past 127.
    scene.inspector.SetAbsoluteOctave(9);
    // Octave 9 with class 11 would be (9 + 1) * 12 + 11 = 131, which is above the MIDI range and
    // is cut to 127. The pitch class is not preserved in that case.
    EXPECT_EQ(scene.notes.EventAt(0).note_index, 127);
    EXPECT_EQ(scene.changes, 3);
}

// The level field holds two things: a positive value is a plain velocity, and -1 to -3 stand for
// the accents from strong to weak. One note of each sort is selected here, so "Velocity:" and
// "Strong" are both marked and none is pressed.
TEST(UINoteInspectorTest, MixedLevelsPressNoAccentAndMarkTheLevelsThereAre)
{
    NoteInspectorScene scene;
    scene.Add(PhraseNoteEvent::kScaleDegree, 0, 100);
    scene.Add(PhraseNoteEvent::kScaleDegree, 0, PhraseNoteEvent::kStrongAccent);
    scene.Select({0, 1});
    for (const char* label : {"Weak", "Medium", "Strong", "Velocity:"})
        EXPECT_EQ(NoteInspectorButton(scene.Properties(), label)->GetState(), 0) << label;
    EXPECT_TRUE(IsMarkedNoteButton(scene.Properties(), "Velocity:"));
    EXPECT_TRUE(IsMarkedNoteButton(scene.Properties(), "Strong"));
    EXPECT_FALSE(IsMarkedNoteButton(scene.Properties(), "Weak"));
    ASSERT_NE(scene.inspector.velocitySlider, nullptr);
    // With mixed levels there is no single value to show, and the slider stands at 0.
    EXPECT_EQ(scene.inspector.velocitySlider->GetValue(), 0.0f);
    EXPECT_EQ(NoteInspectorButton(scene.Properties(), "I")->GetState(), 1) << "both are degree I";

    // The accents write their level into every note and show their loudness on the slider.
    const struct
    {
        uint32_t code;
        int8_t level;
        float shown;
    } accents[] = {{UINoteInspector::kWeakCode, -3, 76},
                   {UINoteInspector::kMediumCode, -2, 100},
                   {UINoteInspector::kStrongCode, -1, 127}};
    // Both notes get the same negative level whatever they had before, while the slider shows the
    // velocity that the accent sounds with and not the stored number.
    for (const auto& accent : accents)
    {
        PMessage message(accent.code);
        ASSERT_TRUE(scene.inspector.MessageReceived(&message));
        EXPECT_EQ(scene.notes.EventAt(0).level, accent.level);
        EXPECT_EQ(scene.notes.EventAt(1).level, accent.level);
        EXPECT_EQ(scene.inspector.velocitySlider->GetValue(), accent.shown);
    }
    // The message carries no value. It turns the accent into a plain velocity at the loudness
    // shown on the slider. The last accent set was the strong one, so level -1 becomes 127.
    PMessage velocity(UINoteInspector::kVelocityCode);
    scene.inspector.MessageReceived(&velocity);
    EXPECT_EQ(scene.notes.EventAt(1).level, 127);
    // The buttons are in the order Weak, Medium, Strong, Velocity. The loudness is the same as
    // before, but the pressed button moves from index 2 to index 3.
    EXPECT_EQ(scene.inspector.accentButtons[3]->GetState(), 1);
    EXPECT_EQ(scene.inspector.accentButtons[2]->GetState(), 0);

    // Without an articulation track the menus stay "N/A" and disabled.
    auto* articulation =
        dynamic_cast<UIMenuField*>(FindNoteInspectorElement(scene.Properties(), "Articulation"));
    ASSERT_NE(articulation, nullptr);
    EXPECT_FALSE(articulation->IsEnabled());
    EXPECT_TRUE(articulation->Label() == "N/A");
}

// Turning a note absolute must not change what is heard, so the new index comes from the rendered
// pitch and not from the old chord index.
TEST(UINoteInspectorTest, AbsoluteTakesTheRenderedPitchAndAnAbsoluteNoteStaysAsItIs)
{
    NoteInspectorScene scene;
    PhraseNoteEvent& chordNote = scene.Add(PhraseNoteEvent::kChordTone | PhraseNoteEvent::kStepOffset, 2);
    chordNote.steps = 1;
    chordNote.oct = 1;
    chordNote.note_rendered = 67;
    // This note is already absolute and has the lock flag as well. The conversion has to skip it,
    // or the rewritten flags would lose the lock, which is why the check below compares its whole
    // flags and not just the kind.
    PhraseNoteEvent& absolute = scene.Add(PhraseNoteEvent::kAbsoluteNote | PhraseNoteEvent::kLocked, 40);
    absolute.note_rendered = 40;
    scene.Select({0, 1});
    EXPECT_TRUE(IsMarkedNoteButton(scene.Properties(), "Chord"));
    EXPECT_TRUE(IsMarkedNoteButton(scene.Properties(), "Absolute"));
    EXPECT_EQ(FindNoteInspectorElement(scene.Properties(), "pitch name"), nullptr)
        << "mixed kinds: no Note row";

    PMessage message(UINoteInspector::kKindCode);
    message.AddInt32("kind", 3);
    ASSERT_TRUE(scene.inspector.MessageReceived(&message));
    const PhraseNoteEvent& converted = scene.notes.EventAt(0);
    EXPECT_EQ(converted.flags & PhraseNoteEvent::kKindMask, PhraseNoteEvent::kAbsolute);
    EXPECT_EQ(converted.note_index, 67);
    // The rendered pitch of 67 already contains the step and octave offsets. They are set to zero
    // so that they are not added to it a second time.
    EXPECT_EQ(converted.steps, 0);
    EXPECT_EQ(converted.oct, 0);
    EXPECT_EQ(scene.notes.EventAt(1).flags, PhraseNoteEvent::kAbsoluteNote | PhraseNoteEvent::kLocked);
    EXPECT_EQ(scene.notes.EventAt(1).note_index, 40);
    EXPECT_EQ(scene.changes, 1);
    EXPECT_NE(FindNoteInspectorElement(scene.Properties(), "pitch name"), nullptr) << "refreshed as absolute";
}

TEST(UINoteInspectorTest, AnEmptyOrBrokenSelectionShowsTheHint)
{
    NoteInspectorScene scene;
    scene.Select({});
    // The single child is the hint. With any valid selection there would be several rows here.
    ASSERT_EQ(scene.Properties()->CountChildren(), 1);
    PhraseNoteList empty(PhraseNoteList::kEmpty);
    TArray<SelectedNoteRef> broken;
    SelectedNoteRef ref;
    // The reference points into a list without notes, so no index could be valid. NoteOf answers
    // null for it, and the inspector treats the selection as if it were empty.
    ref.events = &empty;
    ref.index = 5;
    broken.Add(ref);
    scene.inspector.SetSelectedNotes(broken, nullptr);
    EXPECT_EQ(scene.Properties()->CountChildren(), 1);
    EXPECT_EQ(UINoteInspector::NoteOf(ref), nullptr);
    // An index past the end of a list that has notes reaches its last note.
    scene.Add(PhraseNoteEvent::kChordTone, 3);
    ref.events = &scene.notes;
    // Index 5 in a list of one note is brought back to index 0. Only an empty list gives null.
    EXPECT_EQ(UINoteInspector::NoteOf(ref), &scene.notes.EventAt(0));
    EXPECT_TRUE(NoteActionLabels(scene.inspector).empty()) << "the song view's actions need a selection";
}

namespace
{
// A piano roll over one phrase of four notes, two of them selected, with an inspector of either kind.
struct NoteActionScene
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    // The notes are 200 ticks long and start 256 apart, so there is a gap after each one and a
    // move by the snap is easy to see in the start times.
    std::unique_ptr<PhraseInstance> phrase =
        MakeInstance(0, 1024, {{0, 200, 60}, {256, 200, 62}, {512, 200, 64}, {768, 200, 65}});
    PhraseEditorElement2 element{nullptr, editing_flags::EF_KEYBOARD | editing_flags::EF_NOTE_HIT,
                                 EM_EDIT_NOTES};
    BasicChord chord{"tmp"};
    Scale scale{"tmp", 0, nullptr};
    Context top{nullptr, "app", 1};
    UINoteInspector inspector;
    std::vector<std::string> undoSteps;
    int removed = 0;

    // Everything that the inspector refers to is declared before it and outlives it. By default
    // the two middle notes are selected, which leaves one unselected note on each side to show
    // that an action touches nothing else.
    explicit NoteActionScene(bool phraseEditor, std::initializer_list<int> selected = {1, 2})
        : inspector(&top, phraseEditor)
    {
        scale.SetMajor();
        element.window = &window;
        element.SetChord(&chord);
        element.SetScale(scale);
        element.AddPhraseInstance(phrase.get());
        for (int i : selected)
            phrase->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
        // The phrase keeps its notes twice, as the edited list and as the definition. Copying
        // after the flags are set makes both agree, selection included.
        phrase->definition.notes = phrase->edit_notes;
        // The owner hooks only record. An undo step becomes a label in a list and a removal
        // becomes a count, so the notes themselves stay in the phrase after "remo".
        inspector.owner.notesEdited = [this](const char* label) { undoSteps.emplace_back(label); };
        inspector.owner.snapTicks = [] { return 128; };
        inspector.owner.removeSelectedNotes = [this] { ++removed; };
        TArray<SelectedNoteRef> notes;
        // The selection is collected from the piano roll after the flags are set, and the piano
        // roll is passed along with it, because the actions run their commands on that element.
        element.CollectSelectedNotes(&notes);
        inspector.SetSelectedNotes(notes, &element);
    }
    bool Send(uint32_t code)
    {
        PMessage message(code);
        return inspector.MessageReceived(&message);
    }
    std::vector<int32_t> Starts() const
    {
        std::vector<int32_t> out;
        for (const PhraseNoteEvent& note : phrase->edit_notes.events)
            out.push_back(note.start);
        return out;
    }
};
} // namespace

TEST(UINoteInspectorTest, TheActionButtonsFollowTheSelectionAndThePianoRollsKind)
{
    // Without a selection the phrase editor still offers its transforms, worded for all notes, but
    // neither the removal nor the clipboard button. With a selection the labels name it, with the
    // count when there is more than one note. The song view offers just three actions.
    NoteActionScene none(true, {});
    EXPECT_EQ(NoteActionLabels(none.inspector),
              (std::vector<std::string>{
                  "Select All Notes", "Deselect All Notes", "Detect Tempo And Adjust", "Align To Beats",
                  "Quantize Notes", "Adjust Timing", "Mirror Horizontally", "Mirror Vertically", "Join Notes",
                  "Split Notes On Playback Position", "Split Notes On Grid", "Make Notes Legato"}));
    ASSERT_NE(none.inspector.quantizeMenu, nullptr);
    EXPECT_TRUE(none.inspector.quantizeMenu->Label() == "Quarter Note");
    EXPECT_NE(FindNoteInspectorElement(none.inspector.actionsView, "Preserve Start Times"), nullptr);
    EXPECT_NE(FindNoteInspectorElement(none.inspector.actionsView, "1/3 x"), nullptr);

    NoteActionScene three(true, {0, 1, 2});
    const std::vector<std::string> labels = NoteActionLabels(three.inspector);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Remove 3 Selected Notes"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Quantize Selected Notes"), labels.end());
    EXPECT_EQ(labels.back(), "Add Selected Notes To Clipboard");

    NoteActionScene song(false, {1});
    EXPECT_EQ(NoteActionLabels(song.inspector),
              (std::vector<std::string>{"Move Notes To New Phrase", "Remove Selected Note",
                                        "Add Selected Notes To Clipboard"}));
}

// The moves work in the song view and each records its own undo step. The codes that belong to the
// phrase editor are accepted there but must have no effect.
TEST(UINoteInspectorTest, InTheSongViewEachMoveIsOneUndoStepAndPhraseEditorCodesDoNothing)
{
    NoteActionScene scene(false);
    ASSERT_TRUE(scene.Send(FourCC("mvrt")));
    // The snap hook returns 128, so the selected notes go from 256 to 384 and from 512 to 640. The
    // notes at 0 and 768 are not selected and stay.
    EXPECT_EQ(scene.Starts(), (std::vector<int32_t>{0, 384, 640, 768})) << "by the editor's snap";
    ASSERT_TRUE(scene.Send(FourCC("MVup")));
    EXPECT_EQ(scene.phrase->edit_notes.EventAt(1).semi, 1);
    EXPECT_EQ(scene.undoSteps, (std::vector<std::string>{"Notes moved right", "Notes moved up"}));

    const std::vector<int32_t> before = scene.Starts();
    // Each of these codes returns true, so it does not travel on to the base, yet neither the
    // start times nor the list of undo steps changes.
    for (uint32_t code : {FourCC("Quan"), FourCC("Lega"), FourCC("MirH"), FourCC("PE>>")})
        EXPECT_TRUE(scene.Send(code));
    EXPECT_EQ(scene.Starts(), before);
    EXPECT_EQ(scene.undoSteps.size(), 2u);

    EXPECT_TRUE(scene.Send(FourCC("remo")));
    EXPECT_EQ(scene.removed, 1);
    EXPECT_FALSE(scene.Send(FourCC("Xyz?"))) << "unknown codes go to the base";
}

// The same codes that do nothing in the song view act on the piano roll here, and the hook for
// undo steps is not called for them.
TEST(UINoteInspectorTest, InThePhraseEditorTheTransformsRunOnItsPianoRoll)
{
    NoteActionScene scene(true);
    scene.inspector.quantizeOption = 0;
    // The selected note is moved off the grid by 44 ticks. Quantizing takes it to the nearest
    // position, back to 256 and not on to 512, which is 212 ticks away.
    scene.phrase->edit_notes.EventAt(1).start = 300;
    ASSERT_TRUE(scene.Send(FourCC("Quan")));
    EXPECT_EQ(scene.phrase->edit_notes.EventAt(1).start, 256);
    EXPECT_TRUE(scene.undoSteps.empty()) << "the page records its own steps";

    ASSERT_TRUE(scene.Send(FourCC("Dese")));
    // With a null list CollectSelectedNotes only counts. The count comes from the piano roll
    // itself, which shows that the commands changed the flags of the notes and not just the
    // inspector's own selection.
    EXPECT_EQ(scene.element.CollectSelectedNotes(nullptr), 0);
    ASSERT_TRUE(scene.Send(FourCC("SAll")));
    EXPECT_EQ(scene.element.CollectSelectedNotes(nullptr), 4);
}
