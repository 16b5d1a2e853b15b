/*
 * Exercises an editor for a list of allowed notes, where edits are held back and applied later.
 * Adding a note waits for a window timer, while deletions, presets and changes in the note editor
 * wait for PopUpClosed. Applying is the moment the owner is told, so the tests check the told
 * counter before and after it. Results are mostly compared through the list's text, which has to
 * read back as the same notes. Pop-up contents are built without a parent, and the tests delete
 * them.
 */
#include "ui/widgets/UIAllowedNotesController.h"

#include "model/phrase/AllowedNotes.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIURLString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_allowed_notes_controller_test
{

namespace
{
using Event = PhraseNoteEvent;

// Copies the characters while the argument is alive, so it can be given a temporary PString.
std::string Text(const PString& text)
{
    return std::string(text.View());
}

struct NotesRig
{
    explicit NotesRig(const char* text)
    {
        root->SetFrame(PRect(0, 0, 600, 300));
        window.Adopt(root);
        notes = new UIAllowedNotesController(PString(text), [this](UIAllowedNotesController*) { ++told; });
        root->AddChild(notes);
    }
    ~NotesRig() { delete root; }

    // The labels as the editor shows them, in order.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        // Children of other types are skipped, so positions in the returned list count labels
        // only.
        for (int i = 0; i < notes->CountChildren(); ++i)
            if (auto* label = dynamic_cast<UIURLString*>(notes->ChildAt(i)))
                labels.push_back(Text(label->GetText()));
        return labels;
    }
    // What the window's timer runs after the click on "+".
    void RunTimers()
    {
        // The timers are moved out before they run, so one that schedules another does not alter
        // the vector being walked.
        auto timers = std::move(window.timers);
        // A moved-from vector has unspecified contents, so it is emptied explicitly.
        window.timers.clear();
        for (auto& timer : timers)
            timer(1000);
    }
    // AddNote alone changes nothing yet; the list grows when the timer has run.
    void Add()
    {
        notes->AddNote();
        RunTimers();
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    UIAllowedNotesController* notes = nullptr;
    int told = 0;
};

// Returns the match that follows the given number of skipped ones, or null if there are too few:
// skip 3 gives the fourth. Subclasses of T count as matches as well, because dynamic_cast accepts
// them.
template <typename T> T* Find(UIElement* root, int skip = 0)
{
    T* found = nullptr;
    root->FindIf(
        [&](UIElement* e)
        {
            if (auto* typed = dynamic_cast<T*>(e))
            {
                if (skip-- == 0)
                {
                    found = typed;
                    return true;
                }
            }
            return false;
        });
    return found;
}

TEST(UIAllowedNotesController, PlusAddsTheFirstMissingPlainNote)
{
    struct Case
    {
        const char* start;
        const char* added;
    };
    const Case cases[] = {
        {"#2", "#1"},
        {"#1,#2,#3,#4,#5,#6,#7", "I"},
        {"#1,#2,#3,#4,#5,#6,#7,I,II,III,IV,V,VI,VII", "#1"},
        {"#1,#2,#3+II,#4,#5,#6,#7", "#3"}, // a tone with an offset is not that tone
        {"#1,#2,(#3),#4,#5,#6,#7", "I"},   // the optional mark does not matter
    };
    for (const Case& c : cases)
    {
        NotesRig rig(c.start);
        const int before = rig.notes->fEvents.CountItems();
        rig.notes->AddNote();
        EXPECT_TRUE(rig.notes->HasPendingApply());
        EXPECT_EQ(rig.told, 0); // not while the click on "+" is still being handled
        rig.RunTimers();
        ASSERT_EQ(rig.notes->fEvents.CountItems(), before + 1) << c.start;
        EXPECT_EQ(rig.told, 1);
        // Looked up by text anywhere in the list, because applying may reorder it. In the row with
        // all fourteen notes "#1" was there before, so only the count above proves that one was
        // added.
        bool found = false;
        for (const Event& e : rig.notes->fEvents)
            found = found || Text(FormatAllowedNote(e)) == c.added;
        EXPECT_TRUE(found) << c.start << " + " << c.added << " -> " << Text(rig.notes->GetText());
    }
    // An emptied list gets the root.
    NotesRig empty("#1");
    // Emptied directly, since DeleteNote does not remove the last note.
    empty.notes->fEvents.MakeEmpty();
    empty.Add();
    EXPECT_EQ(Text(empty.notes->GetText()), "#1");
}

TEST(UIAllowedNotesController, LabelsFollowThePitchUnderC7InCMajor)
{
    NotesRig rig("#4,I,#2,V");
    EXPECT_EQ(rig.Labels(), (std::vector<std::string>{"#4", "I", "#2", "V"})); // as entered until a change
    // The first missing note is #1, which makes five labels. In pitch order they are two Cs, then
    // E, G and Bb.
    rig.Add();
    // C7: #1 C, #2 E, #4 Bb; degree I is C, V is G.
    const std::vector<std::string> labels = rig.Labels();
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels.back(), "#4");
    EXPECT_EQ(labels[2], "#2");
    EXPECT_EQ(labels[3], "V");
    // The list's text reads back as the same list.
    TArray<Event> reread;
    ParseAllowedNotes(reread, rig.notes->GetText());
    ASSERT_EQ(reread.CountItems(), rig.notes->fEvents.CountItems());
    for (int i = 0; i < reread.CountItems(); ++i)
        EXPECT_TRUE(reread.ItemAt(i)->IsSameNote(*rig.notes->fEvents.ItemAt(i))) << i;
}

TEST(UIAllowedNotesController, DeletionsAndPresetsApplyWhenThePopUpCloses)
{
    NotesRig rig("#1,#2,#3");
    // Only notes the wish to delete. The list keeps its three notes and nobody is told until the
    // pop-up closes.
    rig.notes->DeleteNote(rig.notes->fEvents.ItemAt(1));
    EXPECT_EQ(rig.notes->fEvents.CountItems(), 3);
    EXPECT_EQ(rig.told, 0);
    rig.notes->PopUpClosed();
    EXPECT_EQ(Text(rig.notes->GetText()), "#1,#3");
    EXPECT_EQ(rig.told, 1);
    // A pop-up closed without an edit changes nothing.
    rig.notes->PopUpClosed();
    EXPECT_EQ(rig.told, 1);
    // The last note cannot be deleted, and the actions pop-up does not offer it.
    NotesRig single("#1");
    single.notes->DeleteNote(single.notes->fEvents.ItemAt(0));
    single.notes->PopUpClosed();
    EXPECT_EQ(single.notes->fEvents.CountItems(), 1);
    // Offers no deletion for a single note, so the first button found is already the one for all
    // chord notes.
    UIElement* actions = single.notes->CreateNoteActionsUI(single.notes->fEvents.ItemAt(0));
    EXPECT_EQ(Find<UIButton>(actions) != nullptr ? Text(Find<UIButton>(actions)->Label()) : "",
              "All Chord Notes");
    delete actions;

    // A preset replaces the whole list, so the #3 left by the deletion is gone afterwards.
    rig.notes->ChoosePreset(9); // Force Major
    rig.notes->PopUpClosed();
    EXPECT_EQ(Text(rig.notes->GetText()), "#1,#1+4,#1+7");
    EXPECT_EQ(UIAllowedNotesController::CountPresets(), 11);
    EXPECT_STREQ(UIAllowedNotesController::PresetName(7), "Bass, Bass+5th, Bass+Octave");
    TArray<Event> bass;
    UIAllowedNotesController::PresetEvents(7, bass);
    TArray<Event> parsed;
    // A Roman numeral after the plus sign counts scale steps up, as "+II" gives 2 steps in the
    // next test. Four steps above the bass is its fifth, hence "B+IV".
    ParseAllowedNotes(parsed, PString("B,B+IV,B+1oct"));
    ASSERT_EQ(bass.CountItems(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bass.ItemAt(i)->IsSameNote(*parsed.ItemAt(i))) << i;
}

TEST(UIAllowedNotesController, KindSwitchesInTheEditorKeepTheOffsets)
{
    NotesRig rig("#3+II");
    Event* event = rig.notes->fEvents.ItemAt(0);
    UIElement* editor = rig.notes->CreateNoteEditorUI(event);
    auto* kind = Find<UIUniversalController2T<int>>(editor);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->GetValue(), 0);
    kind->SetValue(1);
    // Setting the value is followed by a direct call of the change callback, which takes the place
    // of a user's choice.
    kind->fOnChange(kind);
    // The new kind starts at its first note, so the 3 of "#3" is lost while the offset stays.
    EXPECT_EQ(Text(FormatAllowedNote(*event)), "I+II");
    EXPECT_TRUE(rig.notes->fChanged);
    kind->SetValue(3);
    kind->fOnChange(kind);
    // Kind 3 is an absolute note and begins at note number 60.
    EXPECT_EQ(event->note_index, 60);
    EXPECT_EQ(event->steps, 2); // kept, though no longer shown
    // Selectors of this type are told apart by position alone: the first is the absolute note, the
    // second the octaves and the fourth the semitones. Adding or moving one in the editor shifts
    // the numbers used in these tests.
    auto* octaves = Find<UIValueSelector<short>>(editor, 1);
    ASSERT_NE(octaves, nullptr);
    EXPECT_TRUE(octaves->IsHiddenInParent(editor));
    kind->SetValue(0);
    kind->fOnChange(kind);
    EXPECT_EQ(Text(FormatAllowedNote(*event)), "#1+II");
    EXPECT_FALSE(octaves->IsHiddenInParent(editor));
    delete editor;
    rig.notes->PopUpClosed();
    // Three switches of kind lead to a single notification, because they are applied together at
    // closing.
    EXPECT_EQ(rig.told, 1);
}

TEST(UIAllowedNotesController, EditorOpensOnTheNoteAndWritesItsFields)
{
    NotesRig rig("#-3,(#4)");
    UIElement* editor = rig.notes->CreateNoteEditorUI(rig.notes->fEvents.ItemAt(0));
    auto* chordNote = Find<UIUniversalController2T<short>>(editor);
    ASSERT_NE(chordNote, nullptr);
    // A negative chord note counts down from the top of the chord.
    EXPECT_STREQ(chordNote->GetCurrentLabel(), "#-3 (chord 3rd highest)");
    delete editor;

    Event* optional = rig.notes->fEvents.ItemAt(1);
    editor = rig.notes->CreateNoteEditorUI(optional);
    auto* box = Find<UICheckBox>(editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetState(), 1);
    // One click clears the optional mark, which the text shows as parentheses: "(#4)" becomes
    // "#4". The semitone offset below then turns it into "#4-2".
    box->MouseDown(PPoint(1, 1), 1, 1, 0);
    EXPECT_EQ(Text(FormatAllowedNote(*optional)), "#4");
    auto* semitones = Find<UIValueSelector<short>>(editor, 3);
    ASSERT_NE(semitones, nullptr);
    semitones->SetValue(-2);
    semitones->fOnChange(semitones);
    EXPECT_EQ(Text(FormatAllowedNote(*optional)), "#4-2");
    delete editor;
}

TEST(UIAllowedNotesController, AbsoluteNotesTakeNamesInEitherCaseOrNumbers)
{
    NotesRig rig("#1");
    UIElement* editor = rig.notes->CreateNoteEditorUI(rig.notes->fEvents.ItemAt(0));
    auto* absolute = Find<UIValueSelector<short>>(editor, 0);
    ASSERT_NE(absolute, nullptr);
    ASSERT_TRUE(absolute->fParser);
    // Taken from the selector's own formatter, so the test does not depend on how note 61 is
    // spelled.
    const PString name = absolute->fFormatter(61);
    std::string lower(name.View());
    // The cast to unsigned char matters, because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    PString typed;
    typed.SetTo(lower.c_str());
    EXPECT_EQ(absolute->fParser(name), 61);
    EXPECT_EQ(absolute->fParser(typed), 61);
    EXPECT_EQ(absolute->fParser(PString("72")), 72);
    delete editor;
}

TEST(UIAllowedNotesController, TheEditorGoingAwayCancelsItsPendingApply)
{
    NotesRig rig("#1");
    rig.notes->AddNote();
    // From here on rig.notes dangles and must not be used. The rig's destructor is unaffected, as
    // it deletes only the root, which no longer holds the editor.
    rig.root->RemoveChild(rig.notes); // deletes it
    rig.RunTimers();
    EXPECT_EQ(rig.told, 0);
}

TEST(UIAllowedNotesController, AbsoluteNotesReadBackFromTheListText)
{
    NotesRig rig("#1");
    Event absolute;
    absolute.flags = Event::kAbsolute;
    absolute.note_index = 61;
    // Put straight into the list, past the text parser, so that the text read below comes from the
    // formatter alone. Add then brings in #2, the first missing note, and applies the list.
    rig.notes->fEvents.Add(absolute);
    rig.Add();
    // The texts are made one after the other, each on the stack of the last: every one must be its own.
    const PString text = rig.notes->GetText();
    TArray<Event> reread;
    ParseAllowedNotes(reread, text);
    // Equal counts are required first, because the loop takes the same index from both lists.
    ASSERT_EQ(reread.CountItems(), rig.notes->fEvents.CountItems()) << Text(text);
    for (int i = 0; i < reread.CountItems(); ++i)
        EXPECT_TRUE(reread.ItemAt(i)->IsSameNote(*rig.notes->fEvents.ItemAt(i))) << Text(text);
}

} // namespace
} // namespace ui_allowed_notes_controller_test
