// The phrase inspector's General and Chord pages and its Actions view: what they show for a selection, and
// that every property edit reaches all selected phrases as one undo step.
#include "PhraseInspectorSong.h"

#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "tests/editor/EditorFilesFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "editor/timeline/UILengthController.h"
#include "framework/FourCC.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/MotiveGenerator.h"
#include "generate/generators/PhraseDB.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Gives the track ownership of a selected phrase of 1024 ticks and returns the track's own pointer
// to it, or null when AddNewPhrase hands back none. The pointer is borrowed: tests fetch or create
// the phrase again once the composition has been replaced.
PhraseInstance* PutPropertiesPhrase(Track* track, const char* name, int32_t start, bool generator = false)
{
    auto phrase = std::make_unique<PhraseInstance>();
    phrase->definition.name = name;
    phrase->definition.notes.Clear(1024);
    for (int i = 0; i < 3; ++i)
    {
        // With i = 2 the note starts at 512, lasts 128 and has pitch 62. The fixed pitch repeats
        // the event's pitch, so both say the same for an absolute note.
        PhraseNoteEvent note(i * 256, 128, 60 + i, 100);
        note.flags = PhraseNoteEvent::kAbsolute;
        note.note_fixed = static_cast<int16_t>(60 + i);
        phrase->definition.notes.AddEvent(note);
    }
    phrase->definition.length = 1024;
    phrase->length = 1024;
    if (generator)
    {
        // The generator is a bare controller with just a name, beside the kGenerated flag. That is
        // enough for the General page to put 'Arpeggiator' in its header.
        auto controller = std::make_unique<PhraseController>();
        controller->name = "Arpeggiator";
        phrase->definition.note_generator = std::move(controller);
        phrase->definition.flags |= PhraseDef::kGenerated;
    }
    // Selected before it is placed, so a test that wants a phrase unselected must clear this
    // itself, as the ghost case does.
    phrase->selected = 1;
    PhraseInstance* placed = track->AddNewPhrase(std::move(phrase), start);
    // No generation runs in this helper, so the rendered notes are copied from the definition by
    // hand.
    if (placed != nullptr) placed->rendered_notes = placed->definition.notes;
    return placed;
}

// A candidate in the track's idea list, which owns it: four notes in a bar, a generator's when asked. The
// generator is of a name nobody registers, so that a composition read back holds it as it was written.
PhraseInstance* PutIdeaPhrase(Track* track, bool generator)
{
    // Unlike PutPropertiesPhrase, this phrase is neither selected nor placed on the timeline. The
    // idea panel is told about it by pointer, through OpenIdeaPanel.
    auto* phrase = new PhraseInstance();
    phrase->definition.name = "Idea";
    phrase->definition.notes.Clear(1024);
    // The last note is twice as long as the others and ends exactly at 1024 (768 + 256), so a
    // stretch test can tell scaled lengths from lengths set to one common value.
    for (const auto& [start, length] :
         std::initializer_list<std::pair<int32_t, int32_t>>{{0, 128}, {256, 128}, {512, 128}, {768, 256}})
    {
        PhraseNoteEvent note(start, length, 60, 100);
        note.flags = PhraseNoteEvent::kAbsolute;
        note.note_fixed = 60;
        phrase->definition.notes.AddEvent(note);
    }
    phrase->definition.length = 1024;
    phrase->length = 1024;
    if (generator)
    {
        auto controller = std::make_unique<PhraseController>();
        controller->name = "Idea Test Generator";
        phrase->definition.note_generator = std::move(controller);
        phrase->definition.flags |= PhraseDef::kGenerated;
    }
    // The phrase bypasses AddNewPhrase, so its link back to the track is set here, before the list
    // takes it over.
    phrase->track = track;
    phrase->rendered_notes = phrase->definition.notes;
    track->ideaPhrases.AddItem(phrase);
    return phrase;
}

// Start and length of every note, in list order.
std::vector<std::pair<int32_t, int32_t>> NoteTimes(const PhraseNoteList& notes)
{
    // Pitch and velocity are left out on purpose of the comparison: two results are equal when the
    // same starts and lengths come in the same order.
    std::vector<std::pair<int32_t, int32_t>> times;
    for (int i = 0; i < notes.CountEvents(); ++i)
        times.emplace_back(notes.EventAt(i).start, notes.EventAt(i).length);
    return times;
}

// Looks an element up by the text of its name. A null root or no match gives null, and callers
// that dynamic_cast the result also get null for an element of another type, so one ASSERT_NE
// covers both.
UIElement* FindNamed(UIElement* root, const char* name)
{
    if (root == nullptr) return nullptr;
    // The null test has to come first, because building a std::string from a null name is
    // undefined.
    return root->FindIf([name](UIElement* element)
                        { return element->GetName() != nullptr && std::string(element->GetName()) == name; });
}

// Every text an element shows: strings, button labels and menu field labels, in tree order.
void CollectShown(UIElement* element, std::vector<std::string>& out)
{
    // An element's own text goes in before its children's, depth first, so the first entry is the
    // topmost text; the header check relies on that. Visibility is not asked for, so text of a
    // hidden element is collected too.
    if (element == nullptr) return;
    if (auto* label = dynamic_cast<UIString*>(element)) out.emplace_back(label->GetText().String());
    // A button without a label adds nothing, while a UIString is added even when its text is
    // empty.
    if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && !button->Label().IsEmpty())
        out.emplace_back(button->Label().String());
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectShown(element->ChildAt(i), out);
}

// The collected texts as a value; a null element gives an empty list.
std::vector<std::string> ShownIn(UIElement* element)
{
    std::vector<std::string> out;
    CollectShown(element, out);
    return out;
}

// Compares whole texts, so a part of a longer label does not count as shown.
bool ShowsText(UIElement* element, const std::string& text)
{
    const std::vector<std::string> shown = ShownIn(element);
    return std::find(shown.begin(), shown.end(), text) != shown.end();
}

// Fixture with a song in the editor and an inspector on it. Tests change phrases directly inside
// OnWindow, call Refresh so that the pages follow, then send the message a control would send and
// look at the model, the pages and the undo history. A second inspector, in its idea tool form, is
// made only when a test opens it.
class UIPhraseInspectorPropertiesTest : public EditorFilesTest
{
public:
    void SetUp() override
    {
        // The base goes first, since the editor used below comes from it.
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
            });
    }
    Track* TrackAt(int index) { return Current()->GetTrack(index); }
    void Window(const std::function<void()>& work) { OnWindow(work); }
    Song* Composition() { return Current(); }
    // Makes the inspector read the selection again while keeping its position. Phrases placed or
    // altered directly by a test are not assumed to show on the pages until this has run.
    void Refresh()
    {
        OnWindow([&] { inspector->SetSelection(nullptr, inspector->Position(), nullptr); });
    }
    // Hands the message straight to the inspector without going through a control. It is taken by
    // value, so the address passed on belongs to a local that lives until OnWindow returns.
    void Send(PMessage message)
    {
        OnWindow([&] { inspector->MessageReceived(&message); });
    }
    // Records a step called "Start", so that the edit under test is the only thing between it and
    // the next state. Undoing that edit must then lead back to the body taken after this call,
    // with "Start" as the current label.
    void Baseline()
    {
        OnWindow([&] { editor->Do("Start"); });
    }
    // Label of the history entry the composition currently stands on. The first entry and an id
    // that is not found (an index below 1) both give an empty string.
    std::string UndoLabel()
    {
        // Work still queued could add a step, so it is finished before the history is read.
        Drain();
        CompositionHistory& history = CompositionHistory::Get();
        // Held until the function returns: the entries are read under it, and the returned string
        // is built before the lock is released.
        auto lock = history.LockTable();
        const int32_t index = history.FindIndex(history.GetCurrentId());
        if (index < 1) return std::string();
        return history.Entries()[static_cast<size_t>(index)].label;
    }
    // The page laid out at its preferred size and drawn as the panel shows it.
    void ExpectGolden(UIElement* page, const char* name)
    {
        OnWindow(
            [&]
            {
                // The limits must be known before the preferred size is asked for. The page is
                // then at least 360 by 80, so a nearly empty view still gives a usable picture.
                page->CalculateGroupLimits();
                const float width = std::max(360.0f, page->PreferredWidth());
                const float height = std::max(80.0f, page->PreferredHeight());
                page->SetFrame(PRect(0, 0, width, height));
                // Laying out children can change the limits, which calls for another pass. The
                // loop ends when LayoutChildren reports no further change, or after six passes so
                // that a layout that never settles cannot hang the test.
                for (int pass = 0; pass < 6 && page->LayoutChildren(width, height); ++pass)
                    page->CalculateGroupLimits();
                // The canvas size drops any fraction: a page 400.5 wide is drawn on 400 pixels
                // while its frame keeps 400.5.
                PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
                UIWindowBase::DrawDetached(page, PRect(0, 0, width, height), &surface);
                EXPECT_TRUE(MatchesGolden(surface, name));
            });
    }

    // The idea tool's panel opened on phrase (none for null), as its candidate lists open it.
    void OpenIdeaPanel(PhraseInstance* phrase)
    {
        OnWindow(
            [&]
            {
                // Made on first use and kept for later calls, so opening another phrase exercises
                // the same panel changing its content.
                if (idea == nullptr)
                    idea = new UIPhraseInspector(editor->GetBusContext(), editor.get(), true);
                PMessage open(FourCC("open"));
                open.AddPointer("phrase", phrase);
                idea->MessageReceived(&open);
            });
    }
    // Null when the panel shows no length row. OpenIdeaPanel must have run before, because idea is
    // dereferenced here.
    UILengthController* IdeaLength()
    {
        return dynamic_cast<UILengthController*>(FindNamed(idea->GeneralPage(), "length"));
    }
    // What the user's wheel on the panel's length does.
    void SetIdeaLength(UILengthController* length, int32_t ticks)
    {
        // Goes through the control itself rather than a message to the panel, so the path from
        // control to phrase is tested as well.
        OnWindow([&] { length->SetLength(ticks, true, 0); });
        // Whatever the change has queued is finished before the caller compares bodies or labels.
        Drain();
    }
    void TearDown() override
    {
        // The idea panel was built on the editor's bus context, so it goes before the base fixture
        // is torn down, and on the window like its creation.
        if (idea != nullptr) OnWindow([&] { delete idea; });
        EditorFilesTest::TearDown();
    }

    UIPhraseInspector* inspector = nullptr;
    // Stays null in tests that never call OpenIdeaPanel.
    UIPhraseInspector* idea = nullptr;
};

// One row of the edit table: a starting state, the message to send, the undo label it must leave
// and what must then hold for a phrase.
struct properties_edit_case
{
    const char* name;
    // Runs before the baseline step, so the state it prepares is not part of the undo step being
    // measured.
    std::function<void(UIPhraseInspectorPropertiesTest&, PhraseInstance*, PhraseInstance*)> setUp;
    std::function<PMessage()> message;
    const char* label;
    // Called once for each of the two phrases, right after the edit and before the undo.
    std::function<void(PhraseInstance*)> check;
};

// Builds a command with at most one number in it; a null field leaves the message with its code
// alone.
PMessage PropertiesMessage(uint32_t code, const char* field, int32_t value)
{
    PMessage message(code);
    if (field != nullptr) message.AddInt32(field, value);
    return message;
}
} // namespace

TEST_F(UIPhraseInspectorPropertiesTest, NoSelectionShowsOnlyTheNoPhraseText)
{
    Refresh();
    for (UIElement* page : {inspector->GeneralPage(), inspector->ChordPage()})
    {
        ASSERT_NE(page, nullptr);
        // The whole list is compared, so any further label or button on either page fails the
        // test.
        EXPECT_EQ(ShownIn(page), std::vector<std::string>{"No phrase selected."});
    }
}

// What the General page holds for each kind of selection.
TEST_F(UIPhraseInspectorPropertiesTest, TheGeneralPageFollowsTheKindOfSelection)
{
    // One kind of selection and what the page must hold for it. The header is only a prefix, as
    // the phrase's position follows it; the two flags stand for the elements named "length" and
    // "PRna".
    struct shown_case
    {
        const char* name;
        std::function<void(UIPhraseInspectorPropertiesTest&)> setUp;
        std::string header;
        bool lengthRow;
        bool nameField;
        std::vector<std::string> alsoShown;
    };
    const std::vector<shown_case> cases = {
        {"a plain phrase",
         [](UIPhraseInspectorPropertiesTest& t) { PutPropertiesPhrase(t.TrackAt(0), "A", 1024); },
         "Phrase selected at ",
         true,
         true,
         {"No phrase selected."}},
        {"a generator phrase",
         [](UIPhraseInspectorPropertiesTest& t) { PutPropertiesPhrase(t.TrackAt(0), "A", 0, true); },
         "'Arpeggiator' selected at ",
         true,
         true,
         {}},
        {"a ghost has no Length row",
         [](UIPhraseInspectorPropertiesTest& t)
         {
             // The original is deselected and the copy selected, so that the ghost alone makes up
             // the selection. Its source pointer is what ties it to the original, which stays in
             // the track.
             PhraseInstance* a = PutPropertiesPhrase(t.TrackAt(0), "A", 0);
             a->selected = 0;
             auto ghost = std::make_unique<PhraseInstance>(*a, false);
             ghost->source = a;
             ghost->selected = 1;
             t.TrackAt(0)->AddNewPhrase(std::move(ghost), 2048);
         },
         "Phrase selected at ",
         false,
         true,
         {"[m]Phrase is a ghost![/m]", "Select original", "Unghost"}},
        {"an audio phrase shows its file and no editing",
         [](UIPhraseInspectorPropertiesTest& t)
         {
             PhraseInstance* a = PutPropertiesPhrase(t.TrackAt(0), "A", 0);
             // A plain assignment, not an |=, so kAudio is the only flag left on the definition.
             a->definition.flags = PhraseDef::kAudio;
             a->definition.audio_path = "/nowhere/take.wav";
         },
         "Audio selected at ",
         false,
         false,
         {"/nowhere/take.wav", "['info'] Composition stores references, not audio data"}},
        {"a definition with 0x4000 shows the header only",
         [](UIPhraseInspectorPropertiesTest& t)
         { PutPropertiesPhrase(t.TrackAt(0), "A", 0)->definition.flags |= PhraseDef::kGeneratorState1; },
         "Phrase selected at ",
         false,
         false,
         {}},
        {"two phrases of one track",
         [](UIPhraseInspectorPropertiesTest& t)
         {
             // The second phrase starts at 1024, where the first one ends, so they do not overlap.
             PutPropertiesPhrase(t.TrackAt(0), "A", 0);
             PutPropertiesPhrase(t.TrackAt(0), "B", 1024);
         },
         "Multiple phrases selected",
         false,
         true,
         {}},
    };
    for (const shown_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // A new song for every row; otherwise the selected phrases of earlier rows would still
        // count and turn the header into the one for several phrases.
        OnWindow([&] { editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr); });
        OnWindow([&] { row.setUp(*this); });
        Refresh();
        UIElement* general = inspector->GeneralPage();
        const std::vector<std::string> shown = ShownIn(general);
        ASSERT_FALSE(shown.empty());
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix: "Phrase selected at " passes whatever position comes after it.
        EXPECT_EQ(shown.front().rfind(row.header, 0), 0u) << shown.front();
        EXPECT_EQ(FindNamed(general, "length") != nullptr, row.lengthRow);
        EXPECT_EQ(FindNamed(general, "PRna") != nullptr, row.nameField);
        // The text "No phrase selected." is a special entry that must be absent; every other entry
        // must be present.
        for (const std::string& text : row.alsoShown)
            if (text == "No phrase selected.")
                EXPECT_FALSE(ShowsText(general, text));
            else
                EXPECT_TRUE(ShowsText(general, text)) << text;
    }
}

// "Set generator length" is offered for a generator only; a plain phrase's mode falls back to "Scale".
TEST_F(UIPhraseInspectorPropertiesTest, TheResizeModeOffersTheGeneratorLengthOnlyForGenerators)
{
    OnWindow([&] { PutPropertiesPhrase(TrackAt(0), "A", 0, true); });
    Refresh();
    auto* mode = dynamic_cast<UIUniversalController2T<V5ResizeMode>*>(
        FindNamed(inspector->GeneralPage(), "resize mode"));
    ASSERT_NE(mode, nullptr);
    // Nothing has set a mode in this test, so this is the one the inspector arrives at by itself
    // for a generator.
    EXPECT_EQ(mode->GetValue(), V5ResizeMode::kSetGeneratorLength);

    OnWindow(
        [&]
        {
            editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
            PutPropertiesPhrase(TrackAt(0), "B", 0);
        });
    Refresh();
    // The inspector is asked for its mode, not the control found earlier, because the selection
    // has been refreshed since that lookup.
    EXPECT_EQ(inspector->ResizeMode(), V5ResizeMode::kScale);
}

// A generator phrase resized with "Scale" keeps its notes' generation; "Set generator length" asks for a new
// one. Either way the length changes as one undo step.
TEST_F(UIPhraseInspectorPropertiesTest, OnlySetGeneratorLengthRegeneratesAResizedGenerator)
{
    for (V5ResizeMode mode : {V5ResizeMode::kScale, V5ResizeMode::kSetGeneratorLength})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        PhraseInstance* phrase = nullptr;
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                phrase = PutPropertiesPhrase(TrackAt(0), "A", 0, true);
                // Cleared first, so that finding the flag set later can only come from the resize.
                phrase->definition.flags &= ~PhraseDef::kRegenerate;
            });
        Refresh();
        // Set after Refresh, since the mode depends on the kind of phrase selected and a refresh
        // may change it.
        OnWindow([&] { inspector->SetResizeMode(mode); });
        Baseline();
        Send(PropertiesMessage(FourCC("PLen"), "length", 2048));
        EXPECT_EQ(UndoLabel(), "Phrase length changed");
        EXPECT_EQ(phrase->GetLength(), 2048);
        // The inner parentheses are needed: != binds tighter than &, so without them the flag
        // constant would be compared with 0 first.
        EXPECT_EQ((phrase->definition.flags & PhraseDef::kRegenerate) != 0,
                  mode == V5ResizeMode::kSetGeneratorLength);
    }
}

// A motive melody is drawn for its length: "Set generator length" draws a new one as long as the phrase at
// once, "Scale" keeps the one there is.
TEST_F(UIPhraseInspectorPropertiesTest, SettingAMotiveGeneratorsLengthDrawsItsMelodyAnew)
{
    // Outlives both passes, as each one takes its generator from it.
    PhraseDB library(nullptr);
    for (V5ResizeMode mode : {V5ResizeMode::kScale, V5ResizeMode::kSetGeneratorLength})
    {
        SCOPED_TRACE(static_cast<int>(mode));
        PhraseInstance* phrase = nullptr;
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                phrase = PutPropertiesPhrase(TrackAt(0), "A", 0);
                // Puts the named generator into the phrase's definition; 0 means that it was
                // found.
                ASSERT_EQ(library.FindGenerator("Motive Generator", &phrase->definition), 0);
                // Definition and instance both get the motive's length, so phrase and melody start
                // out equal and any difference later is due to the resize.
                phrase->definition.length = kMotiveGeneratorLength;
                phrase->SetLengthOnly(kMotiveGeneratorLength);
            });
        // An ASSERT that fails inside the lambda only leaves the lambda, so the generator is
        // checked again here before it is dereferenced.
        ASSERT_NE(phrase->definition.note_generator, nullptr);
        // Taken before the resize and read after it, so the test sees the new length in the
        // settings the generator already had.
        MelodyEditorSettings* settings = MelodySettingsOf(*phrase->definition.note_generator);
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->GetMelodyLength(), kMotiveGeneratorLength);
        Refresh();
        OnWindow([&] { inspector->SetResizeMode(mode); });
        Send(PropertiesMessage(FourCC("PLen"), "length", 2048));
        EXPECT_EQ(phrase->GetLength(), 2048);
        // The phrase is 2048 long in both modes. The melody follows to 2048 only with "Set
        // generator length"; with "Scale" it keeps kMotiveGeneratorLength.
        EXPECT_EQ(settings->GetMelodyLength(),
                  mode == V5ResizeMode::kSetGeneratorLength ? 2048 : kMotiveGeneratorLength);
    }
}

// The idea tool's panel offers a length for a generator only.
TEST_F(UIPhraseInspectorPropertiesTest, TheIdeaPanelOffersALengthForGeneratorsOnly)
{
    PhraseInstance* plain = nullptr;
    PhraseInstance* generator = nullptr;
    OnWindow(
        [&]
        {
            plain = PutIdeaPhrase(TrackAt(0), false);
            generator = PutIdeaPhrase(TrackAt(0), true);
        });
    // A panel state to open. The text is all the panel may show, and a null text means that the
    // length control is expected instead.
    struct offered_case
    {
        const char* name;
        PhraseInstance* phrase;
        const char* text; // null: the length row
    };
    for (const offered_case& row : {
             offered_case{"no phrase", nullptr, "Select a phrase generator to edit its properties."},
             offered_case{"a plain phrase", plain, "Length can be set for phrase generators only."},
             offered_case{"a generator", generator, nullptr},
         })
    {
        SCOPED_TRACE(row.name);
        OpenIdeaPanel(row.phrase);
        // Looked up after each opening, since the row comes and goes with the kind of phrase.
        UILengthController* length = IdeaLength();
        EXPECT_EQ(length != nullptr, row.text == nullptr);
        if (row.text != nullptr)
        {
            EXPECT_EQ(ShownIn(idea->GeneralPage()), std::vector<std::string>{row.text});
        }
        else if (length != nullptr)
        {
            // The length PutIdeaPhrase gives, so the control starts from the phrase's value and
            // not from one of its own.
            EXPECT_EQ(length->Length(), 1024);
        }
    }
}

// A generator's new length asks for a new generation and keeps the notes there are until it runs; it is one
// undo step. The undo swaps the composition under the panel, which stays on the phrase it was opened on: its
// control then changes nothing.
TEST_F(UIPhraseInspectorPropertiesTest, TheIdeaPanelsLengthRegeneratesAGeneratorAsOneStep)
{
    PhraseInstance* phrase = nullptr;
    OnWindow(
        [&]
        {
            phrase = PutIdeaPhrase(TrackAt(0), true);
            // Starts without the flag, so the check after the edit proves that the new length has
            // set it.
            phrase->definition.flags &= ~PhraseDef::kRegenerate;
        });
    OpenIdeaPanel(phrase);
    // Kept across the undo on purpose: the last part of the test moves this same control after the
    // composition has been swapped.
    UILengthController* length = IdeaLength();
    ASSERT_NE(length, nullptr);
    Baseline();
    const std::string before = CurrentBody();
    const auto notes = NoteTimes(phrase->definition.notes);
    SetIdeaLength(length, 2048);
    EXPECT_EQ(UndoLabel(), "Phrase length changed");
    EXPECT_EQ(phrase->GetLength(), 2048);
    EXPECT_EQ(phrase->definition.length, 2048);
    // The rendered notes take the new length at once, although the definition's notes keep their
    // starts and lengths until a generation has run.
    EXPECT_EQ(phrase->rendered_notes.length, 2048);
    EXPECT_NE(phrase->definition.flags & PhraseDef::kRegenerate, 0u);
    EXPECT_EQ(NoteTimes(phrase->definition.notes), notes);
    const std::string after = CurrentBody();
    // Guards the undo check below: if the edit had changed nothing, getting back to the earlier
    // body would prove nothing.
    EXPECT_FALSE(SameBody(before, after));

    Post(file_command::kUndo);
    // From here on only bodies and labels are compared. The phrase pointer belongs to the
    // composition that the undo replaced and is not read again.
    const std::string undone = CurrentBody();
    EXPECT_TRUE(SameBody(undone, before));
    // A third length, different from both 1024 and 2048, so a change that did get through would
    // show in the body.
    SetIdeaLength(length, 4096);
    EXPECT_TRUE(SameBody(CurrentBody(), undone));
    EXPECT_EQ(UndoLabel(), "Start") << "no further step";
}

// A plain phrase has nothing to generate again: its notes' starts and lengths scale with the new length, so
// it keeps its shape, as one undo step. The panel offers the length for generators only; this phrase loses
// its generator while the panel shows it.
TEST_F(UIPhraseInspectorPropertiesTest, TheIdeaPanelsLengthStretchesAPlainPhrase)
{
    // A new length and the note times it must give. Going from 1024 to 2048 doubles everything, so
    // the last note {768, 256} becomes {1536, 512}; going to 512 halves it to {384, 128}.
    struct stretch_case
    {
        int32_t length;
        std::vector<std::pair<int32_t, int32_t>> notes;
    };
    for (const stretch_case& row : {
             stretch_case{2048, {{0, 256}, {512, 256}, {1024, 256}, {1536, 512}}},
             stretch_case{512, {{0, 64}, {128, 64}, {256, 64}, {384, 128}}},
         })
    {
        SCOPED_TRACE(row.length);
        PhraseInstance* phrase = nullptr;
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                // Made as a generator, because the panel would otherwise show a text instead of
                // the length control.
                phrase = PutIdeaPhrase(TrackAt(0), true);
            });
        OpenIdeaPanel(phrase);
        UILengthController* length = IdeaLength();
        ASSERT_NE(length, nullptr);
        // Done after the control has been found and before the baseline, so the step measured
        // holds the stretch alone and not the loss of the generator.
        OnWindow([&] { phrase->definition.RemoveGenerators(); });
        Baseline();
        SetIdeaLength(length, row.length);
        EXPECT_EQ(UndoLabel(), "Phrase length changed");
        EXPECT_EQ(NoteTimes(phrase->definition.notes), row.notes);
        // The note list, the instance and the definition each keep a length, and all three must
        // agree after the stretch.
        EXPECT_EQ(phrase->definition.notes.length, row.length);
        EXPECT_EQ(phrase->GetLength(), row.length);
        EXPECT_EQ(phrase->definition.length, row.length);
        EXPECT_EQ(phrase->definition.flags & PhraseDef::kRegenerate, 0u);
    }
}

// Each control's edit reaches both selected phrases, is one undo step, and is undone and redone exactly.
TEST_F(UIPhraseInspectorPropertiesTest, EveryEditReachesAllSelectedPhrasesAsOneStep)
{
    // For edits that need nothing but the two phrases as they are placed.
    const auto none = [](UIPhraseInspectorPropertiesTest&, PhraseInstance*, PhraseInstance*) {};
    const std::vector<properties_edit_case> cases = {
        {"State: Muted", none, [] { return PropertiesMessage(FourCC("PMut"), "state", 1); }, "Phrases muted",
         [](PhraseInstance* p) { EXPECT_NE(p->muted, 0); }},
        {"Transpose: Octave", none, [] { return PropertiesMessage(FourCC("PTrM"), "state", 3); },
         "Phrase transpose mode changed", [](PhraseInstance* p) { EXPECT_EQ(p->transpose_mode, 3); }},
        {"Magnet: On starts with the first algorithm", none,
         [] { return PropertiesMessage(FourCC("PMgO"), "state", 1); }, "Phrase magnet on",
         [](PhraseInstance* p) { EXPECT_EQ(p->magnet_mode, PhraseInstance::kMagnetNearest); }},
        {"magnet item 1 approaches the previous phrase", none,
         [] { return PropertiesMessage(FourCC("PMgA"), "item", 1); }, "Phrase magnet changed",
         [](PhraseInstance* p) { EXPECT_EQ(p->magnet_mode, PhraseInstance::kMagnetAverage); }},
        {"lock item 2 finds downward", none, [] { return PropertiesMessage(FourCC("PLkA"), "item", 2); },
         "Phrase lock to scale changed",
         [](PhraseInstance* p) { EXPECT_EQ(p->lock_to_scale, PhraseInstance::kLockDownward); }},
        {"Use scale: on turns the Auto scale off",
         [](UIPhraseInspectorPropertiesTest&, PhraseInstance* a, PhraseInstance* b)
         {
             // Both phrases start with the Auto scale on, as the check for it being off would
             // otherwise pass without the edit doing anything.
             a->definition.flags |= PhraseDef::kAutoScale;
             b->definition.flags |= PhraseDef::kAutoScale;
         },
         [] { return PropertiesMessage(FourCC("PUsc"), "state", 1); }, "Phrase scale changed",
         [](PhraseInstance* p)
         {
             // The own scale and the Auto scale exclude each other, so one message has to change
             // two settings in the same step.
             EXPECT_EQ(p->use_own_scale, 1);
             EXPECT_EQ(p->definition.flags & PhraseDef::kAutoScale, 0u);
         }},
        {"Use 'Auto' scale on turns the own scale off",
         [](UIPhraseInspectorPropertiesTest&, PhraseInstance* a, PhraseInstance* b)
         {
             // The reverse of the row before: the own scale starts on and must be off once the
             // Auto scale is chosen.
             a->use_own_scale = 1;
             b->use_own_scale = 1;
         },
         [] { return PropertiesMessage(FourCC("PAsc"), "state", 1); }, "Phrase scale changed",
         [](PhraseInstance* p)
         {
             EXPECT_EQ(p->use_own_scale, 0);
             EXPECT_NE(p->definition.flags & PhraseDef::kAutoScale, 0u);
         }},
        {"Chord voicing: Acoustic guitar", none,
         []
         {
             // A voicing is chosen by a command string and not by a number; "CVGuitar" ends up as
             // voicing_kind 1.
             PMessage message(FourCC("PVoi"));
             message.AddString("command", "CVGuitar");
             return message;
         },
         "Phrase voicing changed", [](PhraseInstance* p) { EXPECT_EQ(p->voicing_kind, 1); }},
        {"an articulation item", none,
         []
         {
             // The hash and the articulation get different values, 77 and 5, so a mix-up of the
             // two fields would show.
             PMessage message(FourCC("TArt"));
             message.AddInt32("artihash", 77);
             message.AddInt32("articulation", 5);
             message.AddInt32("controllerset", 2);
             message.AddInt32("articulationset", 3);
             return message;
         },
         "Phrase articulation changed",
         [](PhraseInstance* p)
         {
             EXPECT_EQ(p->articulation_hash, 77);
             EXPECT_EQ(p->phrase_articulation, 5);
         }},
    };
    for (const properties_edit_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        PhraseInstance* a = nullptr;
        PhraseInstance* b = nullptr;
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                // The phrases lie on different tracks and at different times, so an edit that
                // stopped at the first track or at one position would miss one of them.
                a = PutPropertiesPhrase(TrackAt(0), "A", 0);
                b = PutPropertiesPhrase(TrackAt(1), "B", 2048);
                row.setUp(*this, a, b);
            });
        Refresh();
        Baseline();
        // Taken after the setup and the baseline, so it is exactly the state that one undo has to
        // restore.
        const std::string before = CurrentBody();
        Send(row.message());
        EXPECT_EQ(UndoLabel(), row.label);
        // The phrases are checked before the undo, because undoing swaps the composition and these
        // pointers belong to the one being edited.
        row.check(a);
        row.check(b);
        const std::string after = CurrentBody();
        // Without a real difference here, the undo and redo comparisons below would pass for an
        // edit that did nothing.
        EXPECT_FALSE(SameBody(before, after));
        Post(file_command::kUndo);
        EXPECT_TRUE(SameBody(CurrentBody(), before));
        Post(file_command::kRedo);
        EXPECT_TRUE(SameBody(CurrentBody(), after));
    }
}

// A name of the {line} token gives each selected phrase the name of its own line.
TEST_F(UIPhraseInspectorPropertiesTest, ANameTokenIsExpandedForEachPhrase)
{
    PhraseInstance* a = nullptr;
    PhraseInstance* b = nullptr;
    OnWindow(
        [&]
        {
            a = PutPropertiesPhrase(TrackAt(0), "A", 0);
            // At 4096 this phrase falls into the second line, while the one at 0 lies in the
            // first; that gives the token two different values.
            b = PutPropertiesPhrase(TrackAt(0), "B", 4096);
        });
    Refresh();
    auto* field = dynamic_cast<UITextControl*>(FindNamed(inspector->GeneralPage(), "PRna"));
    ASSERT_NE(field, nullptr);
    // The message carries no name, so the text must be in the field before the rename is sent; the
    // inspector takes it from there.
    OnWindow([&] { field->SetText("{line} riff"); });
    PMessage rename(FourCC("PRna"));
    rename.AddBool("enterpressed", true);
    Send(rename);
    EXPECT_EQ(UndoLabel(), "Phrases renamed");
    // Lines are named by their place.
    EXPECT_EQ(std::string(a->definition.name.String()), "Line 1 riff");
    EXPECT_EQ(std::string(b->definition.name.String()), "Line 2 riff");
}

// The Magnet menu is hidden while off; switching on shows it with its first item marked, and disables the
// drag transposition controls.
TEST_F(UIPhraseInspectorPropertiesTest, TheMagnetSwitchShowsItsMenuAndLocksTheTransposition)
{
    // A mode other than the first is set directly, so that the menu must mark its item 3 and the
    // later fall back to item 0 can be seen.
    OnWindow(
        [&]
        { PutPropertiesPhrase(TrackAt(0), "A", 0)->magnet_mode = PhraseInstance::kMagnetEnvelopeAverage; });
    Refresh();
    auto* menu = dynamic_cast<UIMenuField*>(FindNamed(inspector->ChordPage(), "magnet algorithm"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->GetPopUp()->ItemAt(3)->IsMarked());
    // The magnet is set on the Chord page but locks a control on the General page, so both pages
    // have to follow the same change.
    EXPECT_FALSE(FindNamed(inspector->GeneralPage(), "transpose")->IsEnabled());

    Send(PropertiesMessage(FourCC("PMgO"), "state", 0));
    // The menu found before is used on: the switch hides and shows this element, and no refresh is
    // made in between.
    EXPECT_TRUE(menu->IsHidden());
    EXPECT_TRUE(FindNamed(inspector->GeneralPage(), "transpose")->IsEnabled());
    Send(PropertiesMessage(FourCC("PMgO"), "state", 1));
    EXPECT_FALSE(menu->IsHidden());
    // The earlier choice is not brought back. Off and on again leads from item 3 to item 0, and
    // the old mark has to go as well.
    EXPECT_TRUE(menu->GetPopUp()->ItemAt(0)->IsMarked());
    EXPECT_FALSE(menu->GetPopUp()->ItemAt(3)->IsMarked());
}

// Phrases at the same position but on two tracks: the header names the tracks as well, and the
// articulation menu cannot be used for such a selection.
TEST_F(UIPhraseInspectorPropertiesTest, PhrasesOnTwoTracksDisableTheArticulationMenu)
{
    OnWindow(
        [&]
        {
            PutPropertiesPhrase(TrackAt(0), "A", 0);
            PutPropertiesPhrase(TrackAt(1), "B", 0);
        });
    Refresh();
    EXPECT_TRUE(ShowsText(inspector->GeneralPage(), "Multiple phrases selected in multiple tracks"));
    EXPECT_FALSE(FindNamed(inspector->GeneralPage(), "articulation")->IsEnabled());
}

TEST_F(UIPhraseInspectorPropertiesTest, PropertiesPagesGolden)
{
    // Has to live until the end of the test, since the pictures depend on the theme in force while
    // they are drawn.
    ThemeScope theme("Dark V5");
    OnWindow([&] { PutPropertiesPhrase(TrackAt(0), "Riff", 1024); });
    Refresh();
    // Drawn before the tab is changed, while the General page is still the one the tab group
    // shows.
    ExpectGolden(inspector->GeneralPage(), "phrase_inspector_general");
    // The tab group shows one page at a time.
    OnWindow([&] { inspector->PropertiesTabs()->SelectTab(1, true); });
    ExpectGolden(inspector->ChordPage(), "phrase_inspector_chord");
}

// The Actions view for the three selections the layer is shown with most: an audio track with two phrases,
// nothing selected, and two generator phrases.
TEST_F(UIPhraseInspectorPropertiesTest, TheActionsViewFollowsTheSelection)
{
    ThemeScope theme("Dark V5");
    // Two generator phrases: morphing is offered, transposing three is not.
    OnWindow(
        [&]
        {
            // Both are selected generators on one track, so the counts in the labels must say 2.
            PutPropertiesPhrase(TrackAt(0), "A", 0, true);
            PutPropertiesPhrase(TrackAt(0), "B", 1024, true);
        });
    Refresh();
    EXPECT_TRUE(ShowsText(inspector->ActionsView(), "Morph between 2 phrases"));
    EXPECT_FALSE(ShowsText(inspector->ActionsView(), "AutoTranspose"));
    EXPECT_TRUE(ShowsText(inspector->ActionsView(), "Remove 2 selected phrases"));
    ExpectGolden(inspector->ActionsView(), "phrase_inspector_actions_generators");

    // Nothing selected and no current track.
    OnWindow([&] { editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr); });
    // The new song has no phrases, so nothing is selected and the view must fall back to actions
    // for all tracks; those that need a selection disappear.
    Refresh();
    const std::vector<std::string> empty = ShownIn(inspector->ActionsView());
    EXPECT_TRUE(ShowsText(inspector->ActionsView(), "Remove all phrases in all tracks"));
    EXPECT_TRUE(ShowsText(inspector->ActionsView(), "Select all phrases in all tracks"));
    EXPECT_TRUE(ShowsText(inspector->ActionsView(), "Duplicate phrases to unmuted tracks"));
    EXPECT_FALSE(ShowsText(inspector->ActionsView(), "Deselect all phrases"));
    EXPECT_FALSE(ShowsText(inspector->ActionsView(), "Copy phrases"));
    ExpectGolden(inspector->ActionsView(), "phrase_inspector_actions_empty");

    // An audio track with two phrases.
    OnWindow(
        [&]
        {
            Track* audio = TrackAt(1);
            // The type is changed before the refresh, since the view picks the audio actions by
            // it. The name is set because the labels quote it.
            audio->type = Track::kTypeAudio;
            audio->SetName("Vocals");
            PutPropertiesPhrase(audio, "A", 0);
            PutPropertiesPhrase(audio, "B", 1024);
            // Moves the inspector to position 0, which the import label shows as 1.1.00. The
            // Refresh that follows passes the same position on and so keeps it.
            inspector->SetSelection(nullptr, 0, nullptr);
        });
    Refresh();
    // The full list in tree order is compared, so a missing, added or moved action fails.
    EXPECT_EQ(
        ShownIn(inspector->ActionsView()),
        (std::vector<std::string>{"Import audio file at 1.1.00", "Convert selected audio to MIDI...",
                                  "Remove 2 selected phrases", "Extract 2 selected phrases to new track",
                                  "Remove all phrases in 'Vocals'", "Select all phrases in 'Vocals'",
                                  "Deselect all phrases"}));
    ExpectGolden(inspector->ActionsView(), "phrase_inspector_actions_audio");
}

// The "Mapping:" mark follows the conversion mode; mode 6 marks nothing.
TEST_F(UIPhraseInspectorPropertiesTest, TheMappingMenuMarksTheConversionMode)
{
    OnWindow([&] { PutPropertiesPhrase(TrackAt(0), "A", 0); });
    // Pairs of a mode and the item it marks. Modes 0 and 2 share item 0, mode 3 marks item 1 and
    // mode 5 marks item 2; the -1 for mode 6 equals no index, so all three items must be unmarked.
    for (const auto& [mode, marked] :
         std::vector<std::pair<int32_t, int>>{{0, 0}, {2, 0}, {3, 1}, {5, 2}, {6, -1}})
    {
        SCOPED_TRACE(mode);
        // The mode is sent first, and the menu is looked up anew after the refresh, so each pass
        // reads the marks for its own mode.
        Send(PropertiesMessage(FourCC("Algo"), "value", mode));
        Refresh();
        auto* menu = dynamic_cast<UIMenuField*>(FindNamed(inspector->ActionsView(), "mapping"));
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(menu->GetPopUp()->ItemAt(i)->IsMarked(), i == marked);
    }
}

// Notes of pitches 36, 38, 36 and 42 become a percussion generator of three rows, lowest pitch first, each
// row holding that pitch's hits; the conversion is one undo step.
TEST_F(UIPhraseInspectorPropertiesTest, APhraseBecomesAPercussionGeneratorWithARowPerPitch)
{
    PhraseInstance* phrase = nullptr;
    OnWindow(
        [&]
        {
            // Set before the refresh, so the Actions view is filled for a percussion track when
            // the button is looked up.
            TrackAt(0)->type = Track::kTypePercussion;
            phrase = PutPropertiesPhrase(TrackAt(0), "Beat", 0);
            phrase->definition.notes.Clear(1024);
            // Pitch 36 comes twice, at 0 and at 512, so four notes must make three rows and not
            // four.
            int16_t pitches[] = {36, 38, 36, 42};
            for (int i = 0; i < 4; ++i)
            {
                PhraseNoteEvent note(i * 256, 64, pitches[i], 100);
                note.flags = PhraseNoteEvent::kAbsolute;
                note.note_fixed = pitches[i];
                phrase->definition.notes.AddEvent(note);
            }
            // The helper copied its own three notes earlier, so the rendered notes have to be
            // replaced along with the definition's.
            phrase->rendered_notes = phrase->definition.notes;
        });
    Refresh();
    auto* button = dynamic_cast<UIButton*>(FindNamed(inspector->ActionsView(), "percussion"));
    ASSERT_NE(button, nullptr);
    // Without a phrase library the phrase stays as it is.
    OnWindow([&] { button->Invoke(1); });
    // The failure is reported to the user by name, and the phrase must keep its notes' owner and
    // its name.
    EXPECT_TRUE(Shows("'Percussion Generator' was not found!"));
    EXPECT_EQ(TrackAt(0)->GetPhrase(0)->definition.note_generator, nullptr);
    EXPECT_EQ(std::string(TrackAt(0)->GetPhrase(0)->definition.name.String()), "Beat");

    // Nothing is handed to the inspector: that a library exists is enough for the second press to
    // find the generator. It must stay alive while the button is invoked.
    PhraseDB library(nullptr);
    Refresh();
    // Found again, because the refresh may have built the view anew.
    button = dynamic_cast<UIButton*>(FindNamed(inspector->ActionsView(), "percussion"));
    ASSERT_NE(button, nullptr);
    Baseline();
    const std::string before = CurrentBody();
    OnWindow([&] { button->Invoke(1); });
    EXPECT_EQ(UndoLabel(), "Phrases converted to percussion generators");
    // Read from the track instead of trusting the pointer from before the conversion.
    phrase = TrackAt(0)->GetPhrase(0);
    ASSERT_NE(phrase->definition.note_generator, nullptr);
    ASSERT_NE(phrase->definition.note_generator->percussion_tracks, nullptr);
    // A reference into the generator, to be used only before the undo below swaps the composition.
    const auto& rows = *phrase->definition.note_generator->percussion_tracks;
    ASSERT_EQ(rows.CountItems(), 3);
    EXPECT_EQ(rows.ItemAt(0)->note, 36);
    EXPECT_EQ(rows.ItemAt(1)->note, 38);
    EXPECT_EQ(rows.ItemAt(2)->note, 42);
    // The conversion keeps the phrase's own length, although its last hit ends at 832 (768 + 64).
    EXPECT_EQ(phrase->definition.length, 1024);
    Post(file_command::kUndo);
    EXPECT_TRUE(SameBody(CurrentBody(), before));
}

// The Actions view's buttons reach the inspector's commands: duplicate into the other track, copy, and paste
// at the cursor, each one undo step.
TEST_F(UIPhraseInspectorPropertiesTest, TheActionsButtonsDuplicateCopyAndPaste)
{
    OnWindow([&] { PutPropertiesPhrase(TrackAt(0), "A", 1024); });
    // Refreshes before each lookup, so the button belongs to the present selection, and drains
    // afterwards, so that queued work is done before the result is read.
    const auto press = [&](const char* name)
    {
        Refresh();
        auto* button = dynamic_cast<UIButton*>(FindNamed(inspector->ActionsView(), name));
        ASSERT_NE(button, nullptr) << name;
        OnWindow([&] { button->Invoke(1); });
        Drain();
    };
    // "Use ghosts" starts on while the option was never stored.
    Refresh();
    auto* ghosts = dynamic_cast<UIButton*>(FindNamed(inspector->ActionsView(), "Use ghosts"));
    ASSERT_NE(ghosts, nullptr);
    // This state decides how later copies are made, so it is checked before the first button is
    // pressed.
    EXPECT_EQ(ghosts->GetState(), 1);

    press("2xpt");
    EXPECT_EQ(UndoLabel(), "Phrases duplicated");
    ASSERT_EQ(TrackAt(1)->GetPhraseCount(), 1);
    // The duplicate goes to the other track at the same time, 1024.
    EXPECT_EQ(TrackAt(1)->GetPhrase(0)->start, 1024);

    press("copy");
    // Copying is checked on the inspector's clipboard, which the paste below draws on.
    EXPECT_EQ(inspector->Clipboard().Count(), 1);
    // The cursor is moved between copy and paste, to a place that is not the source's, so a paste
    // at the old position would be noticed.
    OnWindow([&] { editor->GetTransportModel().SetCursor(4096); });
    press("past");
    EXPECT_EQ(UndoLabel(), "Phrases pasted");
    ASSERT_EQ(TrackAt(0)->GetPhraseCount(), 2);
    // The original at 1024 stays at index 0 and the pasted phrase follows at index 1, with all
    // three notes of the source.
    EXPECT_EQ(TrackAt(0)->GetPhrase(1)->start, 4096);
    EXPECT_EQ(TrackAt(0)->GetPhrase(1)->definition.notes.CountEvents(), 3);
}
