// A phrase dragged out of a song lane and dropped on the phrase or rhythm browser is saved into that library
// through the phrase inspector's dialogs: the proposed group and name, the saved copy, the browser showing
// and selecting it, and the saves that are refused. The rhythm a phrase plays and the selected phrases are
// saved the same way.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "tests/editor/EditorFilesFixture.h"
#include "tests/editor/phraseeditor/PhraseEditorFixture.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "editor/DragSources.h"
#include "editor/ShortcutReceivers.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/controller/PhraseController.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/RhythmDB.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"

#include <filesystem>
#include <memory>
#include <string>

namespace
{
// A lane's window that keeps the message of the drag an Alt press starts.
struct SavingLaneWindow : TestWindow
{
    std::unique_ptr<PMessage> dragged;
    void StartMessageDrag(PMessage* message, PDrawSurface*, PPoint*, bool) override
    {
        dragged = std::make_unique<PMessage>(*message);
    }
};

std::unique_ptr<PhraseDef> SavingLibraryPhrase(const char* name, std::initializer_list<int> pitches)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = name;
    def->length = 1024;
    def->notes.Clear(1024);
    int32_t start = 0;
    for (int pitch : pitches)
    {
        def->notes.AddEvent(PhraseNoteEvent(start, 256, pitch, 100));
        start += 256;
    }
    return def;
}

UIElement* SavingDialogFind(UIElement* element, const std::function<bool(UIElement*)>& wanted)
{
    if (element == nullptr) return nullptr;
    if (wanted(element)) return element;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIElement* found = SavingDialogFind(element->ChildAt(i), wanted)) return found;
    return nullptr;
}
} // namespace

class PhraseLibrarySavingTest : public EditorFilesTest
{
public:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        phrases = std::make_unique<PhraseDB>((scratch / "Phrases").c_str());
        rhythms = std::make_unique<RhythmDB>((scratch / "Rhythms").c_str());
        hook = phrases->AddPhraseDef(false, SavingLibraryPhrase("Hook", {60, 64}), "Mine", false);
        preset = phrases->AddPhraseDef(true, SavingLibraryPhrase("Preset", {72}), "Mine", false);
        ASSERT_TRUE(rhythms->AddRhythm(SavingLibraryPhrase("Clave", {60, 60}), "Latin", false));
        phraseWindow = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "savingphrases", "Phrases");
        rhythmWindow = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "savingrhythms", "Rhythms");
        OnWindow(
            [&]
            {
                inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
                phraseBrowser = new UIPhraseDB(&browserParent, phrases.get(), editor.get());
                rhythmBrowser = new UIRhythmDB(&browserParent, rhythms.get(), editor.get());
                phraseWindow->SetRootElement(phraseBrowser->Panel(), nullptr, true, false);
                rhythmWindow->SetRootElement(rhythmBrowser->Panel(), nullptr, true, false);
                phraseWindow->RecalculateLayout2(true);
                rhythmWindow->RecalculateLayout2(true);
                phraseBrowser->ListModel()->ExpandAll();
                rhythmBrowser->ListModel()->ExpandAll();
            });
        SetUpLane();
    }
    void TearDown() override
    {
        OnWindow(
            [&]
            {
                phraseBrowser->Release();
                rhythmBrowser->Release();
                phrases->SetBrowserModel(nullptr);
                rhythms->SetBrowserModel(nullptr);
            });
        phraseWindow->Quit();
        rhythmWindow->Quit();
        EditorFilesTest::TearDown();
    }

    // One lane of a four-bar song with the phrase "Riff": two notes 8 ticks apart, then a third.
    void SetUpLane()
    {
        auto* part = new SongFragment;
        laneSong.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        line->AddChild(slot);
        laneSong.SetStructureChanged(false);
        laneSong.UpdateStructure();
        laneTrack = new Track(Track::kTypeMIDI, 0, nullptr, &laneSong, false);
        laneSong.AddTrack(laneTrack);
        lane.window = &laneWindow;
        lane.SetFrame(PRect{0, 0, 800, 200});
        lane.SetTickRange(0, 4096);
        lane.SetHorizontalZoom(64);
        lane.bottomVisiblePitch = 48;
        lane.rowHeight = 10;
        lane.SetSnap(64);
        lane.AddTrack(laneTrack);
        riff = MakeInstance(0, 1024, {{0, 256, 60}, {8, 256, 64}, {512, 128, 67}}).release();
        riff->definition.name = "Riff";
        riff->track = laneTrack;
        riff->id = laneSong.nextPhraseId++;
        laneTrack->phrases.AddItem(riff);
    }

    // The message of an Alt drag of the riff out of its lane, as the window starts it.
    PMessage DragRiffOut()
    {
        laneWindow.dragStarts = true;
        laneWindow.dragged.reset();
        const PPoint inside{lane.XForTick(300) + 1, (lane.RowTop(64) + lane.RowBottom(64)) / 2};
        lane.PhraseLane_HandleClick(inside, 1, 1, key_modifier::kAlt);
        EXPECT_NE(laneWindow.dragged, nullptr);
        return laneWindow.dragged != nullptr ? *laneWindow.dragged : PMessage();
    }

    // Drops the message on the browser's list, on the row of the record (none: below the rows).
    void DropOn(LibraryBrowser* browser, PMessage message, DatabaseRecord* onRecord)
    {
        OnWindow(
            [&]
            {
                UIList* list = browser->ListModel()->List();
                UIListItem* row = onRecord != nullptr ? browser->ListModel()->RowOfRecord(onRecord) : nullptr;
                ASSERT_TRUE(list->onDrop);
                list->onDrop(list, &message, row);
            });
    }

    // The open save dialog (the topmost layer of the editor window with a name field), null without one.
    UIElement* Dialog()
    {
        UIElement* dialog = nullptr;
        OnWindow(
            [&]
            {
                for (int i = window->CountLayers() - 1; i >= 0 && dialog == nullptr; --i)
                    if (Field(window->LayerAt(i)->element, "labl") != nullptr)
                        dialog = window->LayerAt(i)->element;
            });
        return dialog;
    }
    // The phrase dialog offers the name options; the rhythm dialog does not.
    bool OffersNameOptions(UIElement* dialog)
    {
        bool found = false;
        OnWindow(
            [&]
            {
                found = SavingDialogFind(dialog, [](UIElement* e)
                                         { return dynamic_cast<UICheckBox*>(e) != nullptr; }) != nullptr;
            });
        return found;
    }
    UITextControl* Field(UIElement* dialog, const char* name)
    {
        return dynamic_cast<UITextControl*>(
            SavingDialogFind(dialog, [name](UIElement* e)
                             { return e->GetName() != nullptr && std::string(e->GetName()) == name; }));
    }
    std::string FieldText(UIElement* dialog, const char* name)
    {
        std::string text;
        OnWindow(
            [&]
            {
                if (UITextControl* field = Field(dialog, name))
                    text = field->GetText() != nullptr ? field->GetText() : "";
            });
        return text;
    }
    // Types into the fields (null leaves one) and presses the button.
    void Answer(UIElement* dialog, const char* group, const char* name, const char* press)
    {
        OnWindow(
            [&]
            {
                if (group != nullptr) Field(dialog, "group")->SetText(group);
                if (name != nullptr) Field(dialog, "labl")->SetText(name);
                auto* button = dynamic_cast<UIButton*>(
                    SavingDialogFind(dialog,
                                     [press](UIElement* e)
                                     {
                                         auto* b = dynamic_cast<UIButton*>(e);
                                         return b != nullptr && dynamic_cast<UICheckBox*>(e) == nullptr &&
                                                b->Label().View() == press;
                                     }));
                ASSERT_NE(button, nullptr) << press;
                button->Invoke(1);
            });
        Drain();
    }
    void Check(UIElement* dialog, const char* label)
    {
        OnWindow(
            [&]
            {
                auto* box = dynamic_cast<UICheckBox*>(
                    SavingDialogFind(dialog,
                                     [label](UIElement* e) {
                                         return dynamic_cast<UICheckBox*>(e) != nullptr &&
                                                static_cast<UIButton*>(e)->Label().View() == label;
                                     }));
                ASSERT_NE(box, nullptr) << label;
                box->SetState(1);
                box->Invoke(1);
            });
    }

    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    std::unique_ptr<PhraseDB> phrases;
    std::unique_ptr<RhythmDB> rhythms;
    DatabaseRecord* hook = nullptr;
    DatabaseRecord* preset = nullptr;
    Context browserParent{nullptr, "saving browsers"};
    UIKitWindow* phraseWindow = nullptr;
    UIKitWindow* rhythmWindow = nullptr;
    UIPhraseDB* phraseBrowser = nullptr;
    UIRhythmDB* rhythmBrowser = nullptr;
    UIPhraseInspector* inspector = nullptr;
    SavingLaneWindow laneWindow;
    Song laneSong;
    Track* laneTrack = nullptr;
    PhraseEditorElement2 lane{nullptr, 0, EM_DISPLAY};
    PhraseInstance* riff = nullptr;
};

// The whole phrase (not its rhythm) goes into the phrase library under the group of the row it was dropped
// on and its own name; the browser shows it selected; the drag's two copies are all taken.
TEST_F(PhraseLibrarySavingTest, ALanePhraseDroppedOnThePhraseBrowserIsSavedUnderTheRowsGroup)
{
    const int waiting = DraggedPhrases().CountWaiting();
    DropOn(phraseBrowser, DragRiffOut(), hook);
    EXPECT_EQ(DraggedPhrases().CountWaiting(), waiting) << "the drag's copies were taken or given back";
    UIElement* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(OffersNameOptions(dialog)) << "the phrase dialog";
    EXPECT_EQ(FieldText(dialog, "group"), "Mine");
    EXPECT_EQ(FieldText(dialog, "labl"), "Riff");

    riff->definition.notes.Clear(1024); // the dialog saves what was dropped, not the lane's later state
    Answer(dialog, nullptr, nullptr, "OK");
    DatabaseRecord* saved = phrases->FindRecord("Riff", "Mine");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(phrases->GetPhraseDef(saved)->notes.CountEvents(), 3) << "the full copy, not the merged hits";
    EXPECT_TRUE(saved->HasFlag(record_flag::kSelected));
    EXPECT_NE(phraseBrowser->ListModel()->RowOfRecord(saved), nullptr) << "the list shows the new record";
    EXPECT_FALSE(hook->HasFlag(record_flag::kSelected));
    EXPECT_FALSE(std::filesystem::is_empty(scratch / "Phrases")) << "the user's phrase is written at once";
    EXPECT_EQ(std::string(inspector->last_phrase_group_str.String()), "Mine");
    EXPECT_EQ(std::string(inspector->last_phrase_name.String()), "Riff");
    EXPECT_EQ(Dialog(), nullptr) << "the dialog closed";

    // Below the rows no group is proposed by the drop: the last one is.
    DropOn(phraseBrowser, DragRiffOut(), nullptr);
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, "group"), "Mine");
    Answer(dialog, nullptr, nullptr, "Cancel");
}

// On the rhythm browser the same drop asks with the rhythm dialog and saves into the rhythm library;
// the next rhythm dialog proposes the group used last.
TEST_F(PhraseLibrarySavingTest, ALanePhraseDroppedOnTheRhythmBrowserIsSavedAsARhythm)
{
    DropOn(rhythmBrowser, DragRiffOut(), nullptr);
    UIElement* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(OffersNameOptions(dialog)) << "the rhythm dialog";
    EXPECT_EQ(FieldText(dialog, "group"), "");
    EXPECT_EQ(FieldText(dialog, "labl"), "Riff");
    Answer(dialog, "Latin", "Riff hits", "OK");
    DatabaseRecord* saved = rhythms->FindRecord("Riff hits", "Latin");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(rhythms->GetPhraseDef(saved)->notes.CountEvents(), 3);
    EXPECT_TRUE(saved->HasFlag(record_flag::kSelected));
    EXPECT_NE(rhythmBrowser->ListModel()->RowOfRecord(saved), nullptr);

    DropOn(rhythmBrowser, DragRiffOut(), nullptr);
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, "group"), "Latin");
    Answer(dialog, nullptr, nullptr, "Cancel");
}

// What saves nothing: Cancel, an empty name, a preset of that name and group (which stays as it was), a
// rhythm name reaching outside the library's folder, and a drop that carries no phrase.
TEST_F(PhraseLibrarySavingTest, RefusedSavesLeaveTheLibrariesAsTheyWere)
{
    struct refused_case
    {
        const char* what;
        bool rhythm;
        const char* group;
        const char* name;
        const char* press;
    };
    const refused_case cases[] = {
        {"cancelled", false, nullptr, "Kept out", "Cancel"},
        {"empty name", false, nullptr, "", "OK"},
        {"preset in the way", false, "Mine", "Preset", "OK"},
        {"rhythm outside the folder", true, "Latin", "../Escape", "OK"},
    };
    for (const refused_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t phraseCount = phrases->CountRecords();
        const int32_t rhythmCount = rhythms->CountRecords();
        DropOn(c.rhythm ? static_cast<LibraryBrowser*>(rhythmBrowser) : phraseBrowser, DragRiffOut(),
               nullptr);
        UIElement* dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        Answer(dialog, c.group, c.name, c.press);
        EXPECT_EQ(phrases->CountRecords(), phraseCount);
        EXPECT_EQ(rhythms->CountRecords(), rhythmCount);
        if (Dialog() != nullptr) Answer(Dialog(), nullptr, nullptr, "Cancel");
    }
    EXPECT_EQ(phrases->GetPhraseDef(preset)->notes.CountEvents(), 1) << "the preset keeps its notes";
    EXPECT_TRUE(
        Shows("A preset phrase or generator cannot be overwritten.\nPlease choose a different group."));

    PMessage empty(drag_code::kPhrase);
    empty.AddInt32("phrase", 0x7FFFFFF0); // a ticket nobody holds
    DropOn(phraseBrowser, empty, hook);
    EXPECT_EQ(Dialog(), nullptr);
}

// "Auto Increment" counts the saved name up and "Persist Name" proposes that name next, whatever the dropped
// phrase is called.
TEST_F(PhraseLibrarySavingTest, PersistAndIncrementProposeTheNextNumber)
{
    const std::unique_ptr<PhraseDef> take = SavingLibraryPhrase("Take 9", {60});
    PMessage dropped(drag_code::kPhrase);
    dropped.AddPointer("phrasedef", take.get());
    DropOn(phraseBrowser, dropped, hook);
    UIElement* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, "labl"), "Take 9");
    Check(dialog, "Persist Name");
    Check(dialog, "Auto Increment");
    Answer(dialog, nullptr, nullptr, "OK");
    EXPECT_NE(phrases->FindRecord("Take 9", "Mine"), nullptr);

    DropOn(phraseBrowser, DragRiffOut(), hook);
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, "labl"), "Take 10");
    Answer(dialog, nullptr, nullptr, "OK");
    EXPECT_NE(phrases->FindRecord("Take 10", "Mine"), nullptr);
}

namespace
{
// A rhythm generator that always plays three hits in a bar.
void SavingThreeHitRhythm(PhraseController&, const RunTarget& target, RenderContext&)
{
    PhraseNoteList& rhythm = target.instance->definition.rhythm;
    rhythm.Clear(1024);
    for (int32_t start : {0, 256, 768})
        rhythm.AddEvent(PhraseNoteEvent(start, 128, 60, 100));
}
} // namespace

// "Save Rhythm" stores the rhythm the phrase plays: a plain phrase's notes as hits (a chord one hit), a
// generator phrase's rhythm made anew by its generator, proposing the generator's preset group until the
// user saves elsewhere; the phrase itself keeps its notes and rhythm.
TEST_F(PhraseLibrarySavingTest, SaveRhythmStoresTheRhythmThePhrasePlays)
{
    const auto saveRhythm = [&](PhraseInstance* phrase, const char* group)
    {
        PMessage message(FourCC("SavR"));
        if (phrase != nullptr) message.AddPointer("renderedphrase", phrase);
        if (group != nullptr) message.AddString("group", group);
        OnWindow([&] { inspector->MessageReceived(&message); });
        return Dialog();
    };
    const auto starts = [&](const char* name, const char* group)
    {
        std::vector<int32_t> found;
        if (DatabaseRecord* record = rhythms->FindRecord(name, group))
            for (const PhraseNoteEvent& note : rhythms->GetPhraseDef(record)->notes.events)
                found.push_back(note.start);
        return found;
    };

    EXPECT_EQ(saveRhythm(nullptr, nullptr), nullptr) << "no phrase, no dialog";

    UIElement* dialog = saveRhythm(riff, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(OffersNameOptions(dialog));
    EXPECT_EQ(FieldText(dialog, "group"), "User");
    EXPECT_EQ(FieldText(dialog, "labl"), "New Rhythm");
    Answer(dialog, "Latin", "Riff beat", "OK");
    EXPECT_EQ(starts("Riff beat", "Latin"), (std::vector<int32_t>{0, 512})) << "the chord 8 ticks apart";
    EXPECT_TRUE(rhythms->FindRecord("Riff beat", "Latin")->HasFlag(record_flag::kSelected));
    EXPECT_EQ(riff->definition.notes.CountEvents(), 3) << "the phrase keeps its notes";
    EXPECT_EQ(std::string(inspector->last_rhythm_group_str.String()), "Latin");

    // Empty names save nothing; a given group is proposed as it is.
    dialog = saveRhythm(riff, "Given");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, "group"), "Given");
    const int32_t count = rhythms->CountRecords();
    Answer(dialog, nullptr, "", "OK");
    EXPECT_EQ(rhythms->CountRecords(), count);

    // A generator phrase whose drawn rhythm is stale: the generator makes the one it plays.
    PhraseInstance* pulse = MakeInstance(1024, 1024, {{0, 1024, 60}}).release();
    pulse->definition.name = "Pulse phrase";
    pulse->definition.flags |= PhraseDef::kGenerated;
    pulse->definition.rhythm_generator = std::make_unique<PhraseController>();
    pulse->definition.rhythm_generator->name = "Pulse";
    pulse->definition.rhythm_generator->callback = &SavingThreeHitRhythm;
    pulse->track = laneTrack;
    pulse->id = laneSong.nextPhraseId++;
    laneTrack->phrases.AddItem(pulse);
    dialog = saveRhythm(pulse, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, "group"), "Generator Presets\\Pulse");
    Answer(dialog, "Mine", "Pulse beat", "OK");
    EXPECT_EQ(starts("Pulse beat", "Mine"), (std::vector<int32_t>{0, 256, 768}));
    EXPECT_EQ(pulse->definition.rhythm.CountEvents(), 0) << "the phrase's own rhythm is left alone";
    dialog = saveRhythm(pulse, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, "group"), "Mine") << "saved elsewhere once, the preset group is not proposed";
    Answer(dialog, nullptr, nullptr, "Cancel");

    // A hand-edited rhythm is its own hits, merged as a plain phrase's notes are.
    pulse->definition.rhythm_generator->name = "Manual Editing";
    pulse->definition.rhythm_generator->callback = nullptr;
    pulse->definition.rhythm.Clear(1024);
    for (int32_t start : {0, 4, 512})
        pulse->definition.rhythm.AddEvent(PhraseNoteEvent(start, 128, 60, 100));
    dialog = saveRhythm(pulse, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FieldText(dialog, "group"), "Mine");
    Answer(dialog, nullptr, "Edited beat", "OK");
    EXPECT_EQ(starts("Edited beat", "Mine"), (std::vector<int32_t>{0, 512}));
}

// 'SaSR' stores each selected phrase under its own name in the group of its category, replacing a user record
// of that name and group at once; ghosts of one generated phrase are stored once, a preset is never replaced.
TEST_F(PhraseLibrarySavingTest, SavingTheSelectionReplacesRecordsOfTheSameNameAndGroup)
{
    const auto addToLane = [&](std::unique_ptr<PhraseInstance> phrase, const char* name, const char* category)
    {
        PhraseInstance* added = phrase.release();
        added->definition.name = name;
        added->definition.category = category;
        added->track = laneTrack;
        added->id = laneSong.nextPhraseId++;
        added->selected = 1;
        laneTrack->phrases.AddItem(added);
        return added;
    };
    riff->selected = 1; // no category: "Saved"
    addToLane(MakeInstance(1024, 1024, {{0, 512, 67}}), "Hook", "Mine");
    PhraseInstance* arp = addToLane(MakeInstance(2048, 512, {{0, 128, 60}}), "Arp", "Generators");
    arp->definition.flags |= PhraseDef::kGenerated;
    for (int32_t start : {2560, 3072})
    {
        PhraseInstance* ghost = addToLane(std::make_unique<PhraseInstance>(*arp, false), "Arp", "Generators");
        ghost->start = start;
        ghost->source = arp;
    }
    addToLane(MakeInstance(3584, 256, {{0, 64, 50}, {64, 64, 52}}), "Preset", "Mine");

    int saved = -1;
    OnWindow(
        [&]
        {
            inspector->SetSelection(riff, 0, &lane);
            saved = inspector->SaveSelectedPhrasesReplacing();
        });
    EXPECT_EQ(saved, 3) << "Riff, Hook and Arp once";
    ASSERT_NE(phrases->FindRecord("Riff", "Saved"), nullptr);
    EXPECT_EQ(phrases->GetPhraseDef(phrases->FindRecord("Riff", "Saved"))->notes.CountEvents(), 3);
    ASSERT_NE(phrases->FindRecord("Arp", "Generator Presets"), nullptr);
    EXPECT_TRUE(phrases->GetPhraseDef(phrases->FindRecord("Arp", "Generator Presets"))->IsGenerated());
    DatabaseRecord* replaced = phrases->FindRecord("Hook", "Mine");
    ASSERT_NE(replaced, nullptr);
    const PhraseNoteList& hookNotes = phrases->GetPhraseDef(replaced)->notes;
    ASSERT_EQ(hookNotes.CountEvents(), 1) << "the user's record is replaced without a question";
    EXPECT_EQ(hookNotes.EventAt(0).note_rendered, 67);
    EXPECT_EQ(phrases->GetPhraseDef(preset)->notes.CountEvents(), 1) << "the preset keeps its notes";
    EXPECT_TRUE(
        Shows("A preset phrase or generator cannot be overwritten.\nPlease choose a different group."));
    EXPECT_FALSE(Shows("Saving phrases")) << "the progress note is closed";
    EXPECT_FALSE(phrases->FindRecord("Riff", "Saved")->HasFlag(record_flag::kChanged))
        << "the library is written once all are in";
}

// "Save selected phrases" stores each selected phrase under the Actions view's group and name, never over a
// record: a typed name counts up from phrase to phrase (the field shows the next one afterwards), a taken
// name gets " v1", a generated phrase without a typed name is always numbered as a preset, and ghosts of one
// generated phrase are stored once. With "Save as rhythm into the rhythm browser" on, the hits go to the
// rhythm library, a chord becoming one hit. What is saved reads back from the library's files.
TEST_F(PhraseLibrarySavingTest, SavingTheSelectionNumbersNamesInTheGroupOfTheActionsView)
{
    const auto addToLane = [&](std::unique_ptr<PhraseInstance> phrase, const char* name)
    {
        PhraseInstance* added = phrase.release();
        added->definition.name = name;
        added->track = laneTrack;
        added->id = laneSong.nextPhraseId++;
        added->selected = 1;
        laneTrack->phrases.AddItem(added);
        return added;
    };
    const auto save = [&](const char* group, const char* rename)
    {
        OnWindow(
            [&]
            {
                inspector->SetSelection(riff, 0, &lane);
                ASSERT_NE(inspector->SaveGroupField(), nullptr);
                ASSERT_NE(inspector->RenameField(), nullptr);
                inspector->SaveGroupField()->SetText(group);
                inspector->RenameField()->SetText(rename);
                PMessage message(FourCC("SaSP"));
                inspector->MessageReceived(&message);
            });
        Drain();
    };
    const auto renameShown = [&]
    {
        std::string text;
        OnWindow([&] { text = inspector->RenameField()->GetText(); });
        return text;
    };

    // The view shows its save rows while the composition has a selected phrase; what it saves is what the
    // lane has selected.
    OnWindow(
        [&]
        {
            Track* shown = editor->AddNewTrack(nullptr, Track::kTypeMIDI, false, -1);
            ASSERT_NE(shown, nullptr);
            std::unique_ptr<PhraseInstance> selected = MakeInstance(0, 1024, {{0, 256, 60}});
            selected->selected = 1;
            shown->AddNewPhrase(std::move(selected), 0);
        });
    riff->selected = 1;
    addToLane(MakeInstance(1024, 1024, {{0, 512, 67}}), "Hook");
    addToLane(MakeInstance(2048, 512, {{0, 128, 62}}), "Bridge");
    save("Takes", "Take");
    for (const char* name : {"Take", "Take002", "Take003"})
        EXPECT_NE(phrases->FindRecord(name, "Takes"), nullptr) << name;
    EXPECT_EQ(renameShown(), "Take004");
    EXPECT_FALSE(Shows("Saving phrases")) << "the progress note is closed";
    ASSERT_NE(phrases->FindRecord("Take003", "Takes"), nullptr);
    EXPECT_TRUE(phrases->FindRecord("Take003", "Takes")->HasFlag(record_flag::kSelected))
        << "the browser selects the last one saved";

    // Their own names: "Hook" is taken in "Mine" (and kept), the others are free.
    save("Mine", "");
    EXPECT_NE(phrases->FindRecord("Riff", "Mine"), nullptr);
    ASSERT_NE(phrases->FindRecord("Hook v1", "Mine"), nullptr);
    EXPECT_EQ(phrases->GetPhraseDef(phrases->FindRecord("Hook v1", "Mine"))->notes.EventAt(0).note_rendered,
              67);
    EXPECT_EQ(phrases->GetPhraseDef(hook)->notes.CountEvents(), 2) << "the older record stays as it was";
    EXPECT_EQ(renameShown(), "");

    // A generated phrase and two ghosts of it, alone in the selection: one preset.
    for (int32_t i = 0; i < laneTrack->phrases.CountItems(); ++i)
        laneTrack->phrases.ItemAt(i)->selected = 0;
    PhraseInstance* arp = addToLane(MakeInstance(3072, 512, {{0, 128, 60}}), "Arp");
    arp->definition.flags |= PhraseDef::kGenerated;
    for (int32_t start : {3584, 3840})
    {
        PhraseInstance* ghost = addToLane(std::make_unique<PhraseInstance>(*arp, false), "Arp");
        ghost->start = start;
        ghost->source = arp;
    }
    save("Mine", "");
    EXPECT_NE(phrases->FindRecord("Arp Preset 1", "Mine"), nullptr) << "numbered though \"Arp\" is free";
    EXPECT_EQ(phrases->FindRecord("Arp", "Mine"), nullptr);
    EXPECT_EQ(phrases->FindRecord("Arp Preset 2", "Mine"), nullptr) << "the ghosts are not saved again";

    // As rhythms: Riff's two notes 8 ticks apart are one hit.
    for (int32_t i = 0; i < laneTrack->phrases.CountItems(); ++i)
        laneTrack->phrases.ItemAt(i)->selected = 0;
    riff->selected = 1;
    OnWindow([&] { inspector->SetStateBool("savephasrh", true); });
    save("Beats", "Take 9");
    ASSERT_NE(rhythms->FindRecord("Take 9", "Beats"), nullptr);
    EXPECT_EQ(rhythms->GetPhraseDef(rhythms->FindRecord("Take 9", "Beats"))->notes.CountEvents(), 2);
    EXPECT_EQ(renameShown(), "Take 10");
    EXPECT_EQ(phrases->FindRecord("Take 9", "Beats"), nullptr) << "nothing in the phrase library";

    // Read back from the files, as the next start of the program does (the second library is the program's
    // from here on: this is the test's last step).
    PhraseDB reread((scratch / "Phrases").c_str());
    reread.LoadFolder((scratch / "Phrases").c_str(), PhraseDB::kFileMask, load_flag::kBinary);
    for (const char* name : {"Take", "Take002", "Take003"})
        EXPECT_NE(reread.FindRecord(name, "Takes"), nullptr) << name;
    ASSERT_NE(reread.FindRecord("Arp Preset 1", "Mine"), nullptr);
    EXPECT_TRUE(reread.GetPhraseDef(reread.FindRecord("Arp Preset 1", "Mine"))->IsGenerated());
}

// A generated phrase with a rhythm generator of its own is saved with the transposition it plays at, in both
// batch saves; a stand-in generator ("Dummy") or one without a rhythm generator keeps none.
TEST_F(PhraseLibrarySavingTest, ASavedGeneratorWithItsRhythmRecordsItsTransposition)
{
    struct Case
    {
        const char* name;
        const char* generator;
        bool rhythm;
        bool recorded;
    };
    const Case cases[] = {
        {"Arp Up", "Arpeggiator", true, true},
        {"Stand-in", "Dummy", true, false},
        {"No Rhythm", "Arpeggiator", false, false},
    };
    for (int32_t i = 0; i < laneTrack->phrases.CountItems(); ++i)
        laneTrack->phrases.ItemAt(i)->selected = 0;
    int32_t start = 1024;
    for (const Case& c : cases)
    {
        PhraseInstance* added = MakeInstance(start, 512, {{0, 128, 60}}).release();
        added->definition.name = c.name;
        added->definition.category = "Mine";
        added->definition.flags |= PhraseDef::kGenerated;
        added->definition.note_generator = std::make_unique<PhraseController>();
        added->definition.note_generator->name = c.generator;
        if (c.rhythm)
        {
            added->definition.rhythm_generator = std::make_unique<PhraseController>();
            added->definition.rhythm_generator->name = "Rhythm Generator";
        }
        added->SetTransposeAndInversion(5, PhraseInstance::kTransposePhrase, false);
        added->track = laneTrack;
        added->id = laneSong.nextPhraseId++;
        added->selected = 1;
        laneTrack->phrases.AddItem(added);
        start += 512;
    }
    // The Actions view shows its save rows while the composition has a selected phrase.
    OnWindow(
        [&]
        {
            Track* shown = editor->AddNewTrack(nullptr, Track::kTypeMIDI, false, -1);
            ASSERT_NE(shown, nullptr);
            std::unique_ptr<PhraseInstance> selected = MakeInstance(0, 1024, {{0, 256, 60}});
            selected->selected = 1;
            shown->AddNewPhrase(std::move(selected), 0);
        });
    const auto check = [&](const char* name, const char* group, const Case& c)
    {
        SCOPED_TRACE(std::string(c.name) + " as " + name + " in " + group);
        DatabaseRecord* record = phrases->FindRecord(name, group);
        ASSERT_NE(record, nullptr);
        const PhraseController* generator = phrases->GetPhraseDef(record)->note_generator.get();
        ASSERT_NE(generator, nullptr);
        EXPECT_EQ((generator->flags & 0x800000u) != 0, c.recorded);
        if (c.recorded)
        {
            EXPECT_EQ(generator->track_transpose, 5);
        }
    };

    OnWindow(
        [&]
        {
            inspector->SetSelection(laneTrack->phrases.ItemAt(1), 0, &lane);
            EXPECT_EQ(inspector->SaveSelectedPhrasesReplacing(), 3);
        });
    for (const Case& c : cases)
        check(c.name, "Mine", c);

    OnWindow(
        [&]
        {
            inspector->SetSelection(laneTrack->phrases.ItemAt(1), 0, &lane);
            ASSERT_NE(inspector->SaveGroupField(), nullptr);
            ASSERT_NE(inspector->RenameField(), nullptr);
            inspector->SaveGroupField()->SetText("Takes");
            inspector->RenameField()->SetText("");
            PMessage message(FourCC("SaSP"));
            inspector->MessageReceived(&message);
        });
    Drain();
    for (const Case& c : cases)
        check((std::string(c.name) + " Preset 1").c_str(), "Takes", c);
}

// The batch saves are reached as the user reaches them: the Actions view's two buttons (each named by its
// code) and a key the user assigns to them in the Workspace shortcuts, which the editor hands to the phrase
// inspector. "Save as rhythm into the rhythm browser" is the check box of the same view.
TEST_F(PhraseLibrarySavingTest, TheActionsButtonsAndTheWorkspaceKeysReachTheBatchSaves)
{
    OnWindow(
        [&]
        {
            Track* shown = editor->AddNewTrack(nullptr, Track::kTypeMIDI, false, -1);
            ASSERT_NE(shown, nullptr);
            std::unique_ptr<PhraseInstance> selected = MakeInstance(0, 1024, {{0, 256, 60}});
            selected->selected = 1;
            shown->AddNewPhrase(std::move(selected), 0);
        });
    riff->selected = 1;
    riff->definition.category = "Mine";
    const auto click = [&](const char* code)
    {
        OnWindow(
            [&]
            {
                inspector->SetSelection(riff, 0, &lane);
                UIElement* view = inspector->ActionsView();
                ASSERT_NE(view, nullptr);
                UIButton* button = dynamic_cast<UIButton*>(SavingDialogFind(
                    view, [code](UIElement* e)
                    { return e->GetName() != nullptr && std::string(e->GetName()) == code; }));
                ASSERT_NE(button, nullptr) << code;
                inspector->SaveGroupField()->SetText("Clicked");
                button->Invoke(1);
            });
        Drain();
    };

    click("SaSP");
    EXPECT_NE(phrases->FindRecord("Riff", "Clicked"), nullptr);
    click("SaSR");
    EXPECT_NE(phrases->FindRecord("Riff", "Mine"), nullptr) << "replace mode stores in the category's group";

    // The check box switches the save to the rhythm library.
    OnWindow(
        [&]
        {
            inspector->SetSelection(riff, 0, &lane);
            auto* asRhythm = dynamic_cast<UICheckBox*>(SavingDialogFind(
                inspector->ActionsView(),
                [](UIElement* e)
                {
                    return e->GetName() != nullptr &&
                           std::string(e->GetName()) == "Save as rhythm into the rhythm browser";
                }));
            ASSERT_NE(asRhythm, nullptr);
            // As a click does: the box turns on, then its handler runs.
            asRhythm->SetState(1);
            asRhythm->Invoke(1);
            EXPECT_TRUE(inspector->GetStateBool("savephasrh", false));
        });
    click("SaSP");
    EXPECT_NE(rhythms->FindRecord("Riff", "Clicked"), nullptr);
    OnWindow([&] { inspector->SetStateBool("savephasrh", false); });

    // A Workspace key: the editor's receiver for the phrase shortcuts is the inspector.
    OnWindow([&] { phrases->RemoveRecord(phrases->FindRecord("Riff", "Mine")); });
    ASSERT_EQ(phrases->FindRecord("Riff", "Mine"), nullptr);
    OnWindow(
        [&]
        {
            inspector->SetSelection(riff, 0, &lane);
            ShortcutReceivers& to = editor->GetShortcutReceivers();
            ASSERT_TRUE(to.phraseInspector);
            PMessage key(FourCC("SaSR"));
            to.phraseInspector(key);
        });
    Drain();
    EXPECT_NE(phrases->FindRecord("Riff", "Mine"), nullptr);
}
