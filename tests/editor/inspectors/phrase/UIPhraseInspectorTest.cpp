#include "PhraseInspectorSong.h"

#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "tests/editor/EditorFilesFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RunProgram.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/ShortcutReceivers.h"
#include "editor/ai/AIChat.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "fileio/AudioSamplePool.h"
#include "framework/FourCC.h"
#include "generate/variations/VariationDB.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// A plain phrase of absolute notes, one per quarter, placed and selected.
PhraseInstance* PutInspectorPhrase(Track* track, const char* name, int32_t start, int32_t length, int notes,
                                   bool select = true)
{
    auto phrase = std::make_unique<PhraseInstance>();
    phrase->definition.name = name;
    phrase->definition.notes.Clear(length);
    for (int i = 0; i < notes; ++i)
    {
        PhraseNoteEvent note(i * 256, 128, 60 + i, 100);
        note.flags = PhraseNoteEvent::kAbsolute;
        note.note_fixed = static_cast<int16_t>(60 + i);
        phrase->definition.notes.AddEvent(note);
    }
    phrase->definition.length = length;
    phrase->length = length;
    phrase->selected = select ? 1 : 0;
    PhraseInstance* placed = track->AddNewPhrase(std::move(phrase), start);
    if (placed != nullptr) placed->rendered_notes = placed->definition.notes;
    return placed;
}

std::vector<int32_t> InspectorStarts(Track* track)
{
    std::vector<int32_t> starts;
    for (int32_t i = 0; i < track->GetPhraseCount(); ++i)
        starts.push_back(track->GetPhrase(i)->start);
    return starts;
}

class UIPhraseInspectorTest : public EditorFilesTest
{
public:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
            });
    }

    Track* TrackAt(int index) { return Current()->GetTrack(index); }
    // The window's thread for the rows of a table, which are no members of the fixture.
    void Window(const std::function<void()>& work) { OnWindow(work); }
    TESKEditor& Editor() { return *editor; }
    Song* Composition() { return Current(); }
    // Runs a command on the window's thread as the views post it; whether it was handled.
    bool Send(PMessage message)
    {
        bool handled = false;
        OnWindow([&] { handled = inspector->MessageReceived(&message); });
        return handled;
    }
    bool Send(uint32_t code) { return Send(PMessage(code)); }
    // The state the undo steps start from.
    void Baseline()
    {
        OnWindow([&] { editor->Do("Start"); });
    }
    // The label of the step the last command recorded (the one an undo takes back).
    std::string UndoLabel()
    {
        Drain();
        CompositionHistory& history = CompositionHistory::Get();
        auto lock = history.LockTable();
        const int32_t index = history.FindIndex(history.GetCurrentId());
        if (index < 1) return std::string();
        return history.Entries()[static_cast<size_t>(index)].label;
    }

    UIPhraseInspector* inspector = nullptr;
};

// One row per command: the selection it starts from, what the composition holds after it, and its undo label;
// each step is then undone and redone to exactly the composition before and after it.
struct inspector_command_case
{
    const char* name;
    uint32_t code;
    std::function<void(UIPhraseInspectorTest&)> setUp;
    const char* label;
    std::function<void(UIPhraseInspectorTest&)> check;
};

} // namespace

TEST_F(UIPhraseInspectorTest, EachCommandChangesTheCompositionAndUndoesAndRedoesExactly)
{
    const auto twoPhrases = [](UIPhraseInspectorTest& t)
    {
        PutInspectorPhrase(t.TrackAt(0), "A", 1024, 1024, 4);
        PutInspectorPhrase(t.TrackAt(0), "B", 2048, 1024, 2);
    };
    const std::vector<inspector_command_case> cases = {
        {"Key0 makes absolute notes", FourCC("Key0"), twoPhrases, "Phrases converted to absolute",
         [](UIPhraseInspectorTest& t)
         {
             for (int i = 0; i < 2; ++i)
                 for (const PhraseNoteEvent& note : t.TrackAt(0)->GetPhrase(i)->definition.notes.events)
                     EXPECT_NE(note.flags & PhraseNoteEvent::kAbsolute, 0u);
         }},
        {"Key3 converts with algorithm 3", FourCC("Key3"), twoPhrases, "Phrases converted to relative",
         [](UIPhraseInspectorTest& t) { EXPECT_EQ(t.TrackAt(0)->GetPhrase(0)->setting_a, 3); }},
        {"Key4 converts with algorithm 5", FourCC("Key4"), twoPhrases, "Phrases converted to relative",
         [](UIPhraseInspectorTest& t) { EXPECT_EQ(t.TrackAt(0)->GetPhrase(1)->setting_a, 5); }},
        {"Splt cuts at the inspector's position", FourCC("Splt"),
         [](UIPhraseInspectorTest& t)
         {
             PhraseInstance* a = PutInspectorPhrase(t.TrackAt(0), "A", 1024, 1024, 4);
             t.inspector->SetSelection(a, 1536, nullptr);
         },
         "Phrases split",
         [](UIPhraseInspectorTest& t) {
             EXPECT_EQ(InspectorStarts(t.TrackAt(0)), (std::vector<int32_t>{1024, 1536}));
         }},
        {"join glues the phrases of a track", FourCC("join"), twoPhrases, "Phrases glued",
         [](UIPhraseInspectorTest& t)
         {
             ASSERT_EQ(t.TrackAt(0)->GetPhraseCount(), 1);
             EXPECT_EQ(t.TrackAt(0)->GetPhrase(0)->start, 1024);
             EXPECT_EQ(t.TrackAt(0)->GetPhrase(0)->GetLength(), 2048);
             EXPECT_EQ(t.TrackAt(0)->GetPhrase(0)->definition.notes.CountEvents(), 6);
             // The glued phrase leaves the selection.
             EXPECT_TRUE(t.inspector->EditorSelection().empty());
         }},
        {"2xpt copies into every other track", FourCC("2xpt"), twoPhrases, "Phrases duplicated",
         [](UIPhraseInspectorTest& t)
         {
             EXPECT_EQ(InspectorStarts(t.TrackAt(1)), (std::vector<int32_t>{1024, 2048}));
             EXPECT_EQ(t.TrackAt(0)->GetPhraseCount(), 2);
         }},
        {"re20 repeats to the end of the composition", FourCC("re20"),
         [](UIPhraseInspectorTest& t) { PutInspectorPhrase(t.TrackAt(0), "A", 4096, 1024, 1); },
         "Phrase repeated",
         [](UIPhraseInspectorTest& t) {
             EXPECT_EQ(InspectorStarts(t.TrackAt(0)), (std::vector<int32_t>{4096, 5120, 6144, 7168}));
         }},
        {"re1G repeats ghosts to the end of the part", FourCC("re1G"),
         [](UIPhraseInspectorTest& t) { PutInspectorPhrase(t.TrackAt(0), "A", 6144, 1024, 1); },
         "Phrase repeated",
         [](UIPhraseInspectorTest& t)
         {
             ASSERT_EQ(t.TrackAt(0)->GetPhraseCount(), 2);
             EXPECT_EQ(t.TrackAt(0)->GetPhrase(1)->source, t.TrackAt(0)->GetPhrase(0));
         }},
        {"re00 repeats to the end of the line", FourCC("re00"),
         [](UIPhraseInspectorTest& t) { PutInspectorPhrase(t.TrackAt(0), "A", 1024, 1024, 1); },
         "Phrase repeated",
         [](UIPhraseInspectorTest& t) {
             EXPECT_EQ(InspectorStarts(t.TrackAt(0)), (std::vector<int32_t>{1024, 2048, 3072}));
         }},
        {"ExtN extracts into a new track after the last", FourCC("ExtN"), twoPhrases,
         "Phrases extracted into new track",
         [](UIPhraseInspectorTest& t)
         {
             ASSERT_EQ(t.Composition()->GetTrackCount(), 3);
             EXPECT_EQ(InspectorStarts(t.TrackAt(1)), (std::vector<int32_t>{1024, 2048}));
         }},
        {"ungh makes a ghost a phrase of its own", FourCC("ungh"),
         [](UIPhraseInspectorTest& t)
         {
             PhraseInstance* a = PutInspectorPhrase(t.TrackAt(0), "A", 0, 1024, 3, false);
             auto ghost = std::make_unique<PhraseInstance>(*a, false);
             ghost->source = a;
             ghost->selected = 1;
             t.TrackAt(0)->AddNewPhrase(std::move(ghost), 2048);
         },
         "Phrases unghosted",
         [](UIPhraseInspectorTest& t)
         {
             PhraseInstance* copy = t.TrackAt(0)->GetPhrase(1);
             EXPECT_EQ(copy->source, nullptr);
             EXPECT_EQ(copy->start, 2048);
             EXPECT_EQ(copy->definition.notes.CountEvents(), 3);
         }},
        {"mvrt stops a quarter before the composition's end", FourCC("mvrt"),
         [](UIPhraseInspectorTest& t)
         {
             PutInspectorPhrase(t.TrackAt(0), "A", 8192 - 256 - 128, 128, 1);
             t.Editor().Options().snap = 1024;
         },
         "Phrases moved right",
         [](UIPhraseInspectorTest& t)
         { EXPECT_EQ(InspectorStarts(t.TrackAt(0)), std::vector<int32_t>{8192 - 256}); }},
        // A C alone in C major: up skips C sharp for D, down is B at once.
        {"mvup transposes to the next fitting step", FourCC("mvup"),
         [](UIPhraseInspectorTest& t) { PutInspectorPhrase(t.TrackAt(0), "A", 1024, 1024, 1); },
         "Phrases transposed up",
         [](UIPhraseInspectorTest& t) { EXPECT_EQ(t.TrackAt(0)->GetPhrase(0)->GetTransposeAmount(), 2); }},
        // Under an A major chord the C sharp borrowed from outside C major fits: up is one semitone.
        {"mvup counts the chord's tones as fitting", FourCC("mvup"),
         [](UIPhraseInspectorTest& t)
         {
             PutInspectorPhrase(t.TrackAt(0), "A", 1024, 1024, 1);
             SongFragment* slot = SongFragment::FindFragmentAt(1024, t.Composition()->GetRootFragment(), -1);
             ASSERT_NE(slot, nullptr);
             slot->chord.SetTriad(9, false);
             t.Composition()->SetStructureChanged(true);
             t.Composition()->UpdateStructure();
         },
         "Phrases transposed up",
         [](UIPhraseInspectorTest& t) { EXPECT_EQ(t.TrackAt(0)->GetPhrase(0)->GetTransposeAmount(), 1); }},
        {"mvdn transposes down", FourCC("mvdn"),
         [](UIPhraseInspectorTest& t) { PutInspectorPhrase(t.TrackAt(0), "A", 1024, 1024, 1); },
         "Phrases transposed down",
         [](UIPhraseInspectorTest& t) { EXPECT_EQ(t.TrackAt(0)->GetPhrase(0)->GetTransposeAmount(), -1); }},
        {"Remo removes the selection", FourCC("Remo"), twoPhrases, "Phrases removed",
         [](UIPhraseInspectorTest& t) { EXPECT_EQ(t.TrackAt(0)->GetPhraseCount(), 0); }},
    };
    for (const inspector_command_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        OnWindow([&] { editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr); });
        OnWindow([&] { row.setUp(*this); });
        Baseline();
        const std::string before = CurrentBody();
        Send(row.code);
        EXPECT_EQ(UndoLabel(), row.label);
        row.check(*this);
        const std::string after = CurrentBody();
        EXPECT_FALSE(SameBody(before, after));
        Post(file_command::kUndo);
        EXPECT_TRUE(SameBody(CurrentBody(), before));
        Post(file_command::kRedo);
        EXPECT_TRUE(SameBody(CurrentBody(), after));
    }
}

TEST_F(UIPhraseInspectorTest, KeyConversionsUseTheirOwnAlgorithms)
{
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{FourCC("Key1"), 0},
                                                                {FourCC("Key2"), 1},
                                                                {FourCC("Key3"), 3},
                                                                {FourCC("Key4"), 5},
                                                                {FourCC("Key5"), 4}};
    OnWindow([&] { PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 3); });
    for (const auto& [code, algorithm] : expected)
    {
        Send(code);
        EXPECT_EQ(TrackAt(0)->GetPhrase(0)->setting_a, algorithm);
    }
}

TEST_F(UIPhraseInspectorTest, RepeatNeedsExactlyOneSelectedPhrase)
{
    OnWindow(
        [&]
        {
            PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 1);
            PutInspectorPhrase(TrackAt(0), "B", 1024, 1024, 1);
        });
    EXPECT_TRUE(Send(FourCC("re00")));
    EXPECT_TRUE(Shows("Please select exactly one phrase to repeat."));
    EXPECT_EQ(TrackAt(0)->GetPhraseCount(), 2);
}

// 'ReGr' gives the rhythm generator a new seed and keeps the note generator's; 'ReGs' does the opposite.
TEST_F(UIPhraseInspectorTest, RhythmOnlyAndShapeOnlyRegenerationReseedOneGenerator)
{
    PhraseInstance* phrase = nullptr;
    OnWindow(
        [&]
        {
            phrase = PutInspectorPhrase(TrackAt(0), "Generated", 0, 1024, 2);
            phrase->definition.flags |= PhraseDef::kGenerated | PhraseDef::kRhythmGenerated;
            phrase->definition.note_generator = std::make_unique<PhraseController>();
            phrase->definition.note_generator->AddParameter();
            phrase->definition.rhythm_generator = std::make_unique<PhraseController>();
            phrase->definition.rhythm_generator->AddParameter();
            // Seeds of their own from the start: an unseeded generator gets one at its first run.
            phrase->definition.note_generator->PrepareForRun();
            phrase->definition.rhythm_generator->PrepareForRun();
        });
    const auto seeds = [&]
    {
        return std::make_pair(phrase->definition.note_generator->parameters[0].random_state,
                              phrase->definition.rhythm_generator->parameters[0].random_state);
    };
    auto start = seeds();
    Send(FourCC("ReGr"));
    auto after = seeds();
    EXPECT_EQ(after.first, start.first);
    EXPECT_NE(after.second, start.second);
    EXPECT_EQ(UndoLabel(), "Selected phrase generators regenerated");
    // Two history states: the one before and the one made.
    EXPECT_EQ(phrase->CountHistory(), 2);

    start = after;
    Send(FourCC("ReGs"));
    after = seeds();
    EXPECT_NE(after.first, start.first);
    EXPECT_EQ(after.second, start.second);

    // The history steps walk back to the first state and forward again.
    Send(FourCC("frst"));
    EXPECT_EQ(phrase->history_index, 0);
    EXPECT_EQ(UndoLabel(), "Phrase replaced");
    Send(FourCC("next"));
    EXPECT_EQ(phrase->history_index, 1);
    Send(FourCC("last"));
    EXPECT_EQ(phrase->history_index, phrase->CountHistory() - 1);
    Send(FourCC("rest"));
    EXPECT_EQ(phrase->CountHistory(), 0);
}

// Phrases copied from 1024 and 2048 (1024 and 512 long) paste at 4096 and 5120; the cursor goes to 5632.
TEST_F(UIPhraseInspectorTest, PasteIntoTheSelectedTrackKeepsTheSpacingAndMovesTheCursor)
{
    OnWindow(
        [&]
        {
            PutInspectorPhrase(TrackAt(0), "A", 1024, 1024, 1);
            PutInspectorPhrase(TrackAt(0), "B", 2048, 512, 1);
        });
    EXPECT_TRUE(Send(FourCC("copy")));
    EXPECT_EQ(inspector->Clipboard().Count(), 2);
    OnWindow(
        [&]
        {
            TrackAt(0)->DeselectAllPhrases();
            TrackAt(1)->selected = 1;
            editor->GetTransportModel().SetCursor(4096);
        });
    Baseline();
    EXPECT_TRUE(Send(FourCC("pasp")));
    EXPECT_EQ(InspectorStarts(TrackAt(1)), (std::vector<int32_t>{4096, 5120}));
    EXPECT_EQ(editor->GetTransportModel().Cursor(), 5632);
    EXPECT_EQ(UndoLabel(), "Phrases pasted");
    // The pasted copies are the selection now.
    EXPECT_EQ(inspector->EditorSelection().size(), 2u);

    // Without a selected track nothing is pasted.
    OnWindow([&] { TrackAt(1)->selected = 0; });
    EXPECT_TRUE(Send(FourCC("pasp")));
    EXPECT_TRUE(Shows("Select a track to paste the phrases in"));
    EXPECT_EQ(TrackAt(1)->GetPhraseCount(), 2);
}

TEST_F(UIPhraseInspectorTest, CutRemovesTheSelectionAndPasteGoesToTheTrackOfTheFirstCopy)
{
    OnWindow([&] { PutInspectorPhrase(TrackAt(1), "A", 1024, 1024, 2); });
    EXPECT_TRUE(Send(FourCC("cut ")));
    EXPECT_EQ(TrackAt(1)->GetPhraseCount(), 0);
    EXPECT_EQ(UndoLabel(), "Phrases cut");
    OnWindow([&] { editor->GetTransportModel().SetCursor(2048); });
    EXPECT_TRUE(Send(FourCC("past")));
    EXPECT_EQ(InspectorStarts(TrackAt(1)), std::vector<int32_t>{2048});
    EXPECT_EQ(TrackAt(1)->GetPhrase(0)->definition.notes.CountEvents(), 2);

    // An empty selection empties the clipboard, and a paste then does nothing.
    OnWindow([&] { TrackAt(1)->DeselectAllPhrases(); });
    Send(FourCC("copy"));
    EXPECT_TRUE(inspector->Clipboard().IsEmpty());
    EXPECT_FALSE(inspector->HasPasteSource());
    Baseline();
    Send(FourCC("past"));
    EXPECT_EQ(UndoLabel(), "Start");
}

// With sharing on, a copy writes the data folder's file and a paste reads it: another inspector (as a second
// running copy would) pastes the same phrases.
TEST_F(UIPhraseInspectorTest, TheSharedClipboardFileCarriesACopyToAnotherInspector)
{
    editor->Preferences().allow_copy_paste_between_applications = 1;
    OnWindow(
        [&]
        {
            PhraseInstance* a = PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 3);
            auto ghost = std::make_unique<PhraseInstance>(*a, false);
            ghost->source = a;
            ghost->selected = 1;
            TrackAt(0)->AddNewPhrase(std::move(ghost), 1024);
        });
    Send(FourCC("copy"));
    EXPECT_EQ(inspector->ClipboardFilePath(), scratch.Path() + "/Settings/clipboardphr");
    EXPECT_TRUE(PhraseClipboard::FilePresent(inspector->ClipboardFilePath()));

    UIPhraseInspector* second = nullptr;
    OnWindow(
        [&]
        {
            TrackAt(0)->DeselectAllPhrases();
            TrackAt(1)->selected = 1;
            editor->GetTransportModel().SetCursor(4096);
            second = new UIPhraseInspector(editor->GetBusContext(), editor.get(), true);
            EXPECT_TRUE(second->HasPasteSource());
            PMessage paste(FourCC("past"));
            second->MessageReceived(&paste);
        });
    ASSERT_EQ(InspectorStarts(TrackAt(1)), (std::vector<int32_t>{4096, 5120}));
    EXPECT_EQ(TrackAt(1)->GetPhrase(0)->definition.notes.CountEvents(), 3);
    EXPECT_EQ(TrackAt(1)->GetPhrase(1)->source, TrackAt(1)->GetPhrase(0));
    OnWindow([&] { delete second; });
}

// A second running copy of the program (this test program again, on the same data folder) pastes the phrases
// a copy here put in the shared file. The test starts itself for that: in the second copy, told the folder,
// it pastes and writes what it pasted (start, note count, whether it follows the phrase before it).
TEST_F(UIPhraseInspectorTest, SecondCopyPastesTheSharedClipboard)
{
    editor->Preferences().allow_copy_paste_between_applications = 1;
    if (const char* folder = std::getenv("VQ_PHRASE_CLIPBOARD_FOLDER"))
    {
        application->SetDataFolder(folder);
        OnWindow(
            [&]
            {
                TrackAt(1)->selected = 1;
                editor->GetTransportModel().SetCursor(4096);
            });
        Send(FourCC("past"));
        std::ofstream out(std::string(folder) + "/pasted.txt");
        for (int32_t i = 0; i < TrackAt(1)->GetPhraseCount(); ++i)
        {
            PhraseInstance* phrase = TrackAt(1)->GetPhrase(i);
            const bool follows = i > 0 && phrase->source == TrackAt(1)->GetPhrase(i - 1);
            out << phrase->start << ' ' << phrase->definition.notes.CountEvents() << ' ' << (follows ? 1 : 0)
                << '\n';
        }
        return;
    }

    OnWindow(
        [&]
        {
            PhraseInstance* a = PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 3);
            auto ghost = std::make_unique<PhraseInstance>(*a, false);
            ghost->source = a;
            ghost->selected = 1;
            TrackAt(0)->AddNewPhrase(std::move(ghost), 1024);
        });
    Send(FourCC("copy"));
    ASSERT_TRUE(PhraseClipboard::FilePresent(inspector->ClipboardFilePath()));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string log;
    ASSERT_EQ(test_support::RunProgramCapturing(
                  {"env", "VQ_PHRASE_CLIPBOARD_FOLDER=" + scratch.Path(), self,
                   "--gtest_filter=UIPhraseInspectorTest.SecondCopyPastesTheSharedClipboard"},
                  scratch / "second.log", &log),
              0)
        << log;
    std::ifstream pasted(scratch / "pasted.txt");
    const std::string text((std::istreambuf_iterator<char>(pasted)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "4096 3 0\n5120 3 1\n");
}

TEST_F(UIPhraseInspectorTest, TheAssistantsRepliesReplaceInsertAndCopy)
{
    OnWindow(
        [&]
        {
            editor->GetPanelRegistry().Fill("UIPhraseInspector", nullptr, false);
            RegisterPhraseInspector(*editor);
            PanelBuildOutput output;
            const EditorPanelRegistry::slot* slot =
                editor->GetPanelRegistry().SlotAt(editor->GetPanelRegistry().IndexOf("UIPhraseInspector"));
            ASSERT_TRUE(slot != nullptr && slot->builder);
            EXPECT_TRUE(slot->builder(*editor, output));
            const EditorPanelRegistry::slot* idea =
                editor->GetPanelRegistry().SlotAt(editor->GetPanelRegistry().IndexOf("UIPhraseInspectorPE"));
            ASSERT_TRUE(idea != nullptr && idea->builder);
            EXPECT_TRUE(idea->builder(*editor, output));
            EXPECT_NE(editor->GetBusContext()->FindChild("IdeaPhraseGen"), nullptr);
            // The slot found the inspector the test made rather than making a second one.
            EXPECT_EQ(editor->GetBusContext()->FindChild("Phrase"), inspector);
        });
    ai_panel_services& services = AIChat::Of(*editor).services;
    PhraseDef reply;
    reply.name = "Reply";
    reply.length = 2048;
    reply.notes.Clear(2048);
    reply.notes.AddEvent(PhraseNoteEvent(0, 256, 64, 100));
    OnWindow([&] { EXPECT_FALSE(services.hasSelectedPhrases()); });
    OnWindow([&] { PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 3); });
    OnWindow([&] { EXPECT_TRUE(services.hasSelectedPhrases()); });
    OnWindow([&] { services.replaceSelectedPhrases(&reply); });
    EXPECT_EQ(std::string(TrackAt(0)->GetPhrase(0)->definition.name.String()), "Reply");
    EXPECT_EQ(TrackAt(0)->GetPhrase(0)->GetLength(), 2048);
    EXPECT_EQ(UndoLabel(), "Selected phrases replaced");

    OnWindow(
        [&]
        {
            TrackAt(1)->selected = 1;
            editor->GetTransportModel().SetCursor(4096);
            services.insertPhrase(&reply, false);
        });
    EXPECT_EQ(InspectorStarts(TrackAt(1)), std::vector<int32_t>{4096});
    EXPECT_EQ(UndoLabel(), "Phrase added");
    OnWindow([&] { services.insertPhrase(&reply, true); });
    ASSERT_EQ(Current()->GetTrackCount(), 3);
    EXPECT_EQ(InspectorStarts(Current()->GetTrack(2)), std::vector<int32_t>{0});

    OnWindow([&] { services.copyPhraseToClipboard(TrackAt(0)->GetPhrase(0)); });
    ASSERT_EQ(inspector->Clipboard().Count(), 1);
    EXPECT_EQ(inspector->Clipboard().At(0).copiedFrom, nullptr);
    EXPECT_EQ(inspector->Clipboard().At(0).copiedFromTrack, TrackAt(0));

    // "Save..." asks in the window of the pressed button, proposing the reply's group and name.
    std::vector<std::string> proposed;
    OnWindow(
        [&]
        {
            services.savePhraseDialog(&reply, window, "AI suggestions", "New Phrase");
            std::function<void(UIElement*)> collect = [&](UIElement* element)
            {
                if (auto* field = dynamic_cast<UITextControl*>(element); field != nullptr && field->GetText())
                    proposed.push_back(field->GetText());
                for (int i = 0; i < element->CountChildren(); ++i)
                    collect(element->ChildAt(i));
            };
            if (window->CountLayers() > 0) collect(window->LayerAt(window->CountLayers() - 1)->element);
        });
    EXPECT_EQ(proposed, (std::vector<std::string>{"AI suggestions", "New Phrase"}));
}

// The regular inspector shows the editor's first selected phrase whatever 'open' names; the idea tool's shows
// exactly its phrase and has three tabs.
TEST_F(UIPhraseInspectorTest, SelectionFollowsTheEditorAndTheIdeaVariantItsOwnPhrase)
{
    PhraseInstance* a = nullptr;
    PhraseInstance* b = nullptr;
    UIPhraseInspector* idea = nullptr;
    OnWindow(
        [&]
        {
            a = PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 1, false);
            b = PutInspectorPhrase(TrackAt(1), "B", 1024, 1024, 1);
            inspector->SetSelection(a, 300, nullptr);
            idea = new UIPhraseInspector(editor->GetBusContext(), editor.get(), true);
            idea->SetSelection(a, 0, nullptr);
        });
    EXPECT_EQ(inspector->CurrentPhrase(), b);
    EXPECT_EQ(inspector->CurrentTrack(), TrackAt(1));
    EXPECT_EQ(inspector->Position(), 300);
    EXPECT_EQ(inspector->LastInspectedPhrase(), a);
    EXPECT_EQ(inspector->PropertiesTabs()->CountTabs(), 6);
    EXPECT_EQ(idea->CurrentPhrase(), a);
    EXPECT_EQ(idea->CurrentTrack(), nullptr);
    EXPECT_EQ(idea->PropertiesTabs()->CountTabs(), 3);
    EXPECT_EQ(idea->ActionsView(), nullptr);

    // A changed song forgets the phrases of the old one.
    OnWindow([&] { editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr); });
    EXPECT_EQ(inspector->LastInspectedPhrase(), nullptr);
    OnWindow([&] { delete idea; });
}

TEST_F(UIPhraseInspectorTest, TheInstrumentTargetIsNeverNull)
{
    for (const int choice : {-5, -1, 0, 7})
        EXPECT_NE(editor->GetInstrumentTarget(choice), nullptr);
}

// 'Har!' writes chords for the inspected melody into the composition's chord slots as one step.
TEST_F(UIPhraseInspectorTest, HarmonizingWritesChordsUnderTheMelody)
{
    OnWindow(
        [&]
        {
            Current()->rootFragment->scale.SetMajorOrMinor(0, false);
            Current()->SetStructureChanged(false);
            Current()->UpdateStructure();
            PhraseInstance* melody = PutInspectorPhrase(TrackAt(0), "Melody", 0, 1024, 4);
            inspector->SetSelection(melody, 0, nullptr);
        });
    PMessage algorithm(FourCC("HrmA"));
    algorithm.AddInt32("algo", 0);
    Send(algorithm);
    EXPECT_EQ(inspector->GetStateInt32("algo", -1), 0);
    const SongFragment* slot = SongFragment::FindFragmentAt(0, Current()->GetRootFragment(), 3);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(BasicChord(slot->chord).intervals.Count(), 0);
    Baseline();
    Send(FourCC("Har!"));
    EXPECT_EQ(UndoLabel(), "Auto-Harmonizing");
    slot = SongFragment::FindFragmentAt(0, Current()->GetRootFragment(), 3);
    ASSERT_NE(slot, nullptr);
    EXPECT_GT(BasicChord(slot->chord).intervals.Count(), 0);
}

// With "Add 'Harmony' Track:" on, the chords are also laid on a track "Harmony" under the melody's span, made
// once and refreshed by the next run; undone with the chords. With the box off no track is added.
TEST_F(UIPhraseInspectorTest, HarmonizingAddsOrRefreshesTheHarmonyTrack)
{
    const auto harmonyTrack = [&]() -> Track*
    {
        for (int i = 0; i < Current()->GetTrackCount(); ++i)
            if (Current()->GetTrack(i)->GetDisplayName() == "Harmony") return Current()->GetTrack(i);
        return nullptr;
    };
    for (const bool add : {true, false})
    {
        SCOPED_TRACE(add ? "box on" : "box off");
        int tracks = 0;
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                Current()->rootFragment->scale.SetMajorOrMinor(0, false);
                Current()->SetStructureChanged(false);
                Current()->UpdateStructure();
                PhraseInstance* melody = PutInspectorPhrase(TrackAt(0), "Melody", 1024, 1024, 4);
                inspector->SetSelection(melody, 0, nullptr);
                tracks = Current()->GetTrackCount();
            });
        PMessage algorithm(FourCC("HrmA"));
        algorithm.AddInt32("algo", 0);
        Send(algorithm);
        PMessage box(FourCC("AddH"));
        box.AddInt32("state", add ? 1 : 0);
        Send(box);
        Baseline();
        const std::string before = CurrentBody();
        Send(FourCC("Har!"));
        EXPECT_EQ(UndoLabel(), "Auto-Harmonizing");
        if (!add)
        {
            EXPECT_EQ(Current()->GetTrackCount(), tracks);
            EXPECT_EQ(harmonyTrack(), nullptr);
            continue;
        }
        ASSERT_EQ(Current()->GetTrackCount(), tracks + 1);
        Track* harmony = harmonyTrack();
        ASSERT_NE(harmony, nullptr);
        ASSERT_GT(harmony->GetPhraseCount(), 0);
        for (int32_t i = 0; i < harmony->GetPhraseCount(); ++i)
        {
            EXPECT_GE(harmony->GetPhrase(i)->start, 1024);
            EXPECT_LT(harmony->GetPhrase(i)->start, 2048);
        }
        // A second run keeps the one track and its phrases under the melody.
        const int32_t id = harmony->GetID();
        Send(FourCC("Har!"));
        EXPECT_EQ(Current()->GetTrackCount(), tracks + 1);
        ASSERT_NE(harmonyTrack(), nullptr);
        EXPECT_EQ(harmonyTrack()->GetID(), id);
        EXPECT_GT(harmonyTrack()->GetPhraseCount(), 0);
        // Both runs undone: neither chords nor track are left.
        Post(file_command::kUndo);
        Post(file_command::kUndo);
        EXPECT_TRUE(SameBody(CurrentBody(), before));
        EXPECT_EQ(harmonyTrack(), nullptr);
    }
}

// The Rule Based search runs off the window thread: meanwhile the Harmonize page offers "Cancel" in place of
// "Auto-Harmonize" and a second 'Har!' starts nothing; its end is written on the window thread as one step.
// Cancelled, it writes nothing, even when the search was already done.
TEST_F(UIPhraseInspectorTest, RuleBasedHarmonizingRunsInTheBackgroundAndCancels)
{
    // The search's state belongs to the window thread: it is read there.
    const auto searching = [&]
    {
        bool running = false;
        OnWindow([&] { running = inspector->HarmonizeRunning(); });
        return running;
    };
    const auto waitForSearch = [&]
    {
        for (int i = 0; i < 200 && searching(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Drain();
        }
        EXPECT_FALSE(searching());
    };
    const auto buttonLabelled = [&](const char* label)
    {
        UIElement* page = inspector->HarmonizePage();
        return page != nullptr && page->FindIf(
                                      [label](UIElement* element)
                                      {
                                          auto* button = dynamic_cast<UIButton*>(element);
                                          return button != nullptr &&
                                                 std::string(button->Label().String()) == label;
                                      }) != nullptr;
    };
    for (const bool cancel : {false, true})
    {
        SCOPED_TRACE(cancel ? "cancelled" : "to the end");
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                Current()->rootFragment->scale.SetMajorOrMinor(0, false);
                Current()->SetStructureChanged(false);
                Current()->UpdateStructure();
                PhraseInstance* melody = PutInspectorPhrase(TrackAt(0), "Melody", 0, 1024, 4);
                inspector->SetSelection(melody, 0, nullptr);
                inspector->UpdateHarmonizationView();
            });
        PMessage algorithm(FourCC("HrmA"));
        algorithm.AddInt32("algo", 1);
        Send(algorithm);
        Baseline();
        const std::string before = CurrentBody();
        bool running = false;
        bool cancelShown = false;
        int32_t searches = 0;
        OnWindow(
            [&]
            {
                PMessage run(FourCC("Har!"));
                inspector->MessageReceived(&run);
                running = inspector->HarmonizeRunning();
                cancelShown = buttonLabelled("Cancel") && !buttonLabelled("Auto-Harmonize");
                // Pressed again while it runs: still the one search.
                inspector->MessageReceived(&run);
                searches = inspector->HarmonizeRunning() ? 1 : 0;
                if (cancel)
                {
                    PMessage stop(FourCC("HarC"));
                    inspector->MessageReceived(&stop);
                }
            });
        EXPECT_TRUE(running);
        EXPECT_TRUE(cancelShown);
        EXPECT_EQ(searches, 1);
        waitForSearch();
        bool offered = false;
        OnWindow([&] { offered = buttonLabelled("Auto-Harmonize"); });
        EXPECT_TRUE(offered);
        if (cancel)
        {
            EXPECT_TRUE(Shows("Auto-Harmonizing cancelled"));
            EXPECT_NE(UndoLabel(), "Auto-Harmonizing");
            EXPECT_TRUE(SameBody(CurrentBody(), before));
        }
        else
        {
            EXPECT_EQ(UndoLabel(), "Auto-Harmonizing");
            EXPECT_FALSE(SameBody(CurrentBody(), before));
        }
    }
}

// The span of the selected phrases becomes the timeline's range; 'PTmR' leaves the cursor, 'PTmL' loops it
// from the span's start.
TEST_F(UIPhraseInspectorTest, TheSelectedPhrasesSpanBecomesTheTimelineRange)
{
    OnWindow(
        [&]
        {
            PutInspectorPhrase(TrackAt(0), "A", 1024, 1024, 1);
            PutInspectorPhrase(TrackAt(1), "B", 2560, 512, 1);
            editor->GetTransportModel().SetCursor(5000);
        });
    EditorTransportModel& model = editor->GetTransportModel();
    EXPECT_TRUE(Send(FourCC("PTmR")));
    EXPECT_TRUE(model.HasValidSelection());
    EXPECT_EQ(model.SelectionStart(), 1024);
    EXPECT_EQ(model.SelectionEnd(), 3072);
    EXPECT_FALSE(model.Loop());
    EXPECT_EQ(model.Cursor(), 5000);
    EXPECT_TRUE(Send(FourCC("PTmL")));
    EXPECT_TRUE(model.Loop());
    EXPECT_EQ(model.Cursor(), 1024);
}

// The Properties tabs as the panel shows them: the regular inspector's six, the General page first.
TEST_F(UIPhraseInspectorTest, PropertiesTabsGolden)
{
    ThemeScope theme("Dark V5");
    OnWindow(
        [&]
        {
            UIElement* tabs = inspector->PropertiesTabs();
            tabs->CalculateGroupLimits();
            const float width = std::max(360.0f, tabs->PreferredWidth());
            const float height = std::max(120.0f, tabs->PreferredHeight());
            tabs->SetFrame(PRect(0, 0, width, height));
            for (int pass = 0; pass < 6 && tabs->LayoutChildren(width, height); ++pass)
                tabs->CalculateGroupLimits();
            PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
            UIWindowBase::DrawDetached(tabs, PRect(0, 0, width, height), &surface);
            EXPECT_TRUE(MatchesGolden(surface, "phrase_inspector_properties"));
        });
}

// 'TCon' adds a library variation to the inspected phrase, or to every selected phrase; 'ReAV' removes them.
TEST_F(UIPhraseInspectorTest, VariationsAreAddedFromTheLibraryAndRemovedAgain)
{
    VariationDB variations(nullptr);
    PhraseInstance* a = nullptr;
    PhraseInstance* b = nullptr;
    OnWindow(
        [&]
        {
            inspector->SetVariationLibrary(&variations);
            a = PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 2);
            inspector->SetSelection(a, 0, nullptr);
        });
    PMessage add(FourCC("TCon"));
    add.AddString("name", "Adjust Note Lengths");
    EXPECT_TRUE(Send(add));
    ASSERT_EQ(a->GetVariationCount(), 1);
    EXPECT_EQ(std::string(a->GetVariation(0)->name.String()), "Adjust Note Lengths");
    EXPECT_EQ(UndoLabel(), "Phrase variation 'Adjust Note Lengths' added");

    OnWindow([&] { b = PutInspectorPhrase(TrackAt(0), "B", 1024, 1024, 2); });
    EXPECT_TRUE(Send(add));
    EXPECT_EQ(a->GetVariationCount(), 2);
    EXPECT_EQ(b->GetVariationCount(), 1);
    // The history keeps 63 bytes of a label.
    EXPECT_EQ(UndoLabel(),
              std::string("Phrase variation 'Adjust Note Lengths' added to multiple phrases").substr(0, 63));

    EXPECT_TRUE(Send(FourCC("ReAV")));
    EXPECT_EQ(a->GetVariationCount(), 0);
    EXPECT_EQ(b->GetVariationCount(), 0);
    EXPECT_EQ(UndoLabel(), "Variations removed");

    // An unknown name adds nothing.
    PMessage unknown(FourCC("TCon"));
    unknown.AddString("name", "No Such Variation");
    EXPECT_TRUE(Send(unknown));
    EXPECT_EQ(a->GetVariationCount(), 0);
}

// The composition's phrase shortcuts reach the inspector while it exists.
TEST_F(UIPhraseInspectorTest, PhraseShortcutsReachTheInspector)
{
    OnWindow([&] { PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 2); });
    OnWindow([&] { editor->ExecuteShortcutAction(FourCC("work"), FourCC("copy")); });
    EXPECT_EQ(inspector->Clipboard().Count(), 1);
    OnWindow([&] { delete inspector; });
    inspector = nullptr;
    EXPECT_FALSE(static_cast<bool>(editor->GetShortcutReceivers().phraseInspector));
}

// 'Abso' and 'Rest' convert the selected phrases of the lane the inspector follows; a lane the song view no
// longer shows is forgotten rather than followed.
TEST_F(UIPhraseInspectorTest, ElementCommandsFollowOnlyALaneTheSongViewStillShows)
{
    PhraseEditorElement2 lane(nullptr, 0, EM_DISPLAY);
    std::vector<ShortcutReceivers::phrase_editor_entry> shown = {{&lane, {}}};
    editor->GetShortcutReceivers().songViewPhraseEditors = [&shown] { return shown; };
    PhraseInstance* a = nullptr;
    OnWindow(
        [&]
        {
            lane.AddTrack(TrackAt(0));
            a = PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 2);
            for (PhraseNoteEvent& note : a->definition.notes.events)
                note.flags = PhraseNoteEvent::kChordTone;
            a->rendered_notes = a->definition.notes;
            inspector->SetSelection(nullptr, 0, &lane);
        });
    EXPECT_EQ(inspector->CurrentTrack(), TrackAt(0));
    Baseline();
    Send(FourCC("Rest"));
    EXPECT_EQ(UndoLabel(), "Phrases converted to absolute");
    for (const PhraseNoteEvent& note : a->definition.notes.events)
        EXPECT_NE(note.flags & PhraseNoteEvent::kAbsolute, 0u);

    shown.clear();
    Baseline();
    Send(FourCC("Abso"));
    EXPECT_EQ(UndoLabel(), "Start");
    EXPECT_EQ(inspector->SourceElement(), nullptr);
    editor->GetShortcutReceivers().songViewPhraseEditors = nullptr;
}

// 'Add!' adds at the inspector's position into the lane's track, one after the other.
TEST_F(UIPhraseInspectorTest, AddingAtTheInspectorsPositionGoesOnFromTheEndOfTheLastOne)
{
    PhraseEditorElement2 lane(nullptr, 0, EM_DISPLAY);
    OnWindow(
        [&]
        {
            lane.AddTrack(TrackAt(1));
            inspector->SetBrowserPhraseSource(
                []
                {
                    auto def = std::make_unique<PhraseDef>();
                    def->name = "Pad";
                    def->length = 512;
                    return def;
                });
            inspector->SetSelection(nullptr, 1024, &lane);
        });
    Send(FourCC("Add!"));
    Send(FourCC("Add!"));
    EXPECT_EQ(InspectorStarts(TrackAt(1)), (std::vector<int32_t>{1024, 1536}));
    EXPECT_EQ(inspector->Position(), 2048);
    EXPECT_EQ(UndoLabel(), "Phrase 'Pad' added at 8.00");
    OnWindow([&] { inspector->SetSelection(nullptr, 0, nullptr); });
}

// Notes copied in the song view's lanes arrive as one phrase "Pasted" from 0, the clipboard's only entry.
TEST_F(UIPhraseInspectorTest, NotesCopiedInTheSongViewsLanesBecomeTheClipboardsOnlyPhrase)
{
    std::unique_ptr<SongView> view;
    size_t notes = 0;
    OnWindow(
        [&]
        {
            PhraseInstance* earlier = PutInspectorPhrase(TrackAt(0), "Earlier", 0, 1024, 1);
            inspector->CopyPhraseToClipboard(earlier);
            PhraseInstance* a = PutInspectorPhrase(TrackAt(0), "A", 2048, 1024, 3);
            view = std::make_unique<SongView>(editor.get(), nullptr);
            view->SetSong(Current());
            view->editing_mode = 1;
            view->RebuildLayout();
            a->CopyNotesToEditList();
            for (int i = 1; i < a->edit_notes.CountEvents(); ++i)
                a->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
            notes = static_cast<size_t>(a->edit_notes.CountEvents() - 1);
            view->CopySelectedNotesToClipboard();
        });
    ASSERT_EQ(inspector->Clipboard().Count(), 1);
    const PhraseInstance& copied = *inspector->Clipboard().At(0).phrase;
    EXPECT_EQ(copied.definition.name, "Pasted");
    ASSERT_EQ(static_cast<size_t>(copied.definition.notes.CountEvents()), notes);
    EXPECT_EQ(copied.definition.notes.EventAt(0).start, 0);
    EXPECT_EQ(copied.definition.notes.EventAt(1).start, 256);
    OnWindow([&] { view.reset(); });
}

namespace
{
// The codes of the Actions view's buttons, in order (each button is named by its code).
std::vector<std::string> ActionCodes(UIElement* view)
{
    std::vector<std::string> codes;
    for (int i = 0; view != nullptr && i < view->CountChildren(); ++i)
        if (const char* name = view->ChildAt(i)->GetName(); name != nullptr && std::strlen(name) == 4)
            codes.push_back(name);
    return codes;
}

std::string InspectorTestWav(const std::string& path)
{
    constexpr uint32_t kFrames = 11025;
    std::string bytes = "RIFF";
    const auto put = [&](uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(36 + kFrames * 2, 4);
    bytes += "WAVEfmt ";
    for (const auto& [value, size] : std::vector<std::pair<uint32_t, int>>{
             {16, 4}, {1, 2}, {1, 2}, {44100, 4}, {88200, 4}, {2, 2}, {16, 2}})
        put(value, size);
    bytes += "data";
    put(kFrames * 2, 4);
    for (uint32_t i = 0; i < kFrames; ++i)
        put((i % 100) * 300, 2);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
} // namespace

// On an audio track the view offers the import at the working position and the commands every track has;
// "Import audio file at …" asks for the file and the file lands on that track at that position. On a MIDI
// track the selection can be opened in the recaster and saved with the view's group and name.
TEST_F(UIPhraseInspectorTest, TheActionsViewOffersWhatTheTrackAndSelectionAllow)
{
    InstallAudioSamplePool();
    PhraseInstance* first = nullptr;
    OnWindow(
        [&]
        {
            TrackAt(1)->type = Track::kTypeAudio;
            first = PutInspectorPhrase(TrackAt(1), "A", 0, 1024, 1);
            PutInspectorPhrase(TrackAt(1), "B", 1024, 1024, 1);
            inspector->SetSelection(first, 3072, nullptr);
        });
    std::vector<std::string> codes;
    OnWindow([&] { codes = ActionCodes(inspector->ActionsView()); });
    EXPECT_EQ(codes, (std::vector<std::string>{"Aud!", "CauM", "Remo", "ExtN", "ReAT", "seal", "dese"}));

    Send(FourCC("Aud!"));
    const std::vector<PMessage> dialogs = Dialogs();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_STREQ(dialogs.back().GetString("title", 0), "Select an audio file to open");
    std::string error = "not run";
    OnWindow([&] { error = editor->ImportAudioFile(InspectorTestWav(scratch / "take.wav").c_str()); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(InspectorStarts(TrackAt(1)), (std::vector<int32_t>{0, 1024, 3072}));

    // The song view's click on an audio lane names its own track and tick.
    PMessage import(FourCC("ImpA"));
    import.AddPointer("track", TrackAt(1));
    import.AddInt32("position", 5120);
    Send(import);
    OnWindow([&] { error = editor->ImportAudioFile((scratch / "take.wav").c_str()); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(InspectorStarts(TrackAt(1)).back(), 5120);

    OnWindow(
        [&]
        {
            for (int32_t i = 0; i < TrackAt(1)->GetPhraseCount(); ++i)
                TrackAt(1)->GetPhrase(i)->selected = 0;
            PhraseInstance* midi = PutInspectorPhrase(TrackAt(0), "M", 0, 1024, 2);
            inspector->SetSelection(midi, 512, nullptr);
            codes = ActionCodes(inspector->ActionsView());
        });
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), "MMo!");
    EXPECT_EQ(codes.back(), "SaSR");
    EXPECT_NE(std::find(codes.begin(), codes.end(), "SaSP"), codes.end());
    EXPECT_EQ(std::find(codes.begin(), codes.end(), "Aud!"), codes.end());
    OnWindow(
        [&]
        {
            ASSERT_NE(inspector->SaveGroupField(), nullptr);
            EXPECT_STREQ(inspector->SaveGroupField()->GetText(), "Saved");
            inspector->RenameField()->SetText("Verse 1");
        });
    // What is typed stays for the next rebuild.
    Send(FourCC("NamX"));
    OnWindow(
        [&]
        {
            inspector->RefreshActions();
            EXPECT_STREQ(inspector->RenameField()->GetText(), "Verse 1");
        });
}

// "Convert to relative form" reads its options: "Set notes to nearest scale/chord note" drops the semitone
// offsets of notes off the scale, and "Replace master track chords" writes the chords heard in the phrase
// into the master track before the notes are fitted to them.
TEST_F(UIPhraseInspectorTest, ConvertToRelativeFollowsItsOptions)
{
    // The chord names the detection gives.
    ChordDB chordNames;
    const std::filesystem::path root =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().parent_path();
    ASSERT_EQ(chordNames.LoadListFile(nullptr, (root / "data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    PhraseEditorElement2 lane(nullptr, 0, EM_DISPLAY);
    std::vector<ShortcutReceivers::phrase_editor_entry> shown = {{&lane, {}}};
    editor->GetShortcutReceivers().songViewPhraseEditors = [&shown] { return shown; };
    const auto convert = [&](std::vector<int> pitches, bool nearest, bool chords, int32_t kind = 0)
    {
        PhraseInstance* phrase = nullptr;
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                lane.tracks.MakeEmpty();
                lane.AddTrack(TrackAt(0));
                phrase = PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 0);
                phrase->definition.notes.Clear(1024);
                for (const int pitch : pitches)
                {
                    PhraseNoteEvent note(0, 1024, pitch, 100);
                    phrase->definition.notes.AddEvent(note);
                }
                phrase->rendered_notes = phrase->definition.notes;
                inspector->set_notes_to_nearest_scale_chord_notes = nearest ? 1 : 0;
                inspector->SetSelection(nullptr, 0, &lane);
            });
        PMessage algorithm(FourCC("Algo"));
        algorithm.AddInt32("value", kind);
        Send(algorithm);
        PMessage replace(FourCC("rEmc"));
        replace.AddInt32("state", chords ? 1 : 0);
        Send(replace);
        Baseline();
        Send(FourCC("Conv"));
        EXPECT_EQ(UndoLabel(), "Phrases converted to relative");
        return phrase;
    };
    const auto offsets = [](PhraseInstance* phrase)
    {
        std::vector<int> semis;
        for (const PhraseNoteEvent& note : phrase->definition.notes.events)
            semis.push_back(note.semi);
        return semis;
    };

    // C sharp in C major keeps its pitch as a scale note and a semitone, unless the offset is dropped.
    PhraseInstance* kept = convert({61}, false, false);
    EXPECT_EQ(kept->definition.notes.EventAt(0).flags & PhraseNoteEvent::kAbsolute, 0u);
    EXPECT_NE(offsets(kept), std::vector<int>{0});
    PhraseInstance* snapped = convert({61}, true, false);
    EXPECT_EQ(offsets(snapped), std::vector<int>{0});

    // Snapping takes the nearer of the nearest scale note and the nearest chord note (C major triad in C
    // major), the chord note on a tie, whatever the description: a chord-relative A sharp lies a semitone
    // from A and B but two from C, so dropping its offset from C would move it too far.
    struct snap_case
    {
        int32_t kind;
        int pitch;
        std::vector<int> expected; // any of these
    };
    const std::vector<snap_case> snaps = {
        {0, 61, {60}}, {2, 61, {60}}, {2, 70, {69, 71}}, {0, 70, {69, 71}},
        {2, 66, {67}}, {1, 63, {64}}, {2, 64, {64}},
    };
    for (const snap_case& c : snaps)
    {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " pitch " + std::to_string(c.pitch));
        PhraseInstance* phrase = convert({c.pitch}, true, false, c.kind);
        const PhraseNoteEvent& note = phrase->definition.notes.EventAt(0);
        EXPECT_EQ(note.semi, 0);
        EXPECT_EQ(note.flags & PhraseNoteEvent::kAbsolute, 0u);
        OnWindow([&] { Composition()->RenderPhrases(); });
        ASSERT_EQ(phrase->rendered_notes.CountEvents(), 1);
        const int heard = phrase->rendered_notes.EventAt(0).note_rendered;
        EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), heard), c.expected.end()) << heard;
    }

    // An A minor triad replaces the master track's chord under it.
    convert({57, 60, 64}, false, true);
    const BasicChord* chord = nullptr;
    OnWindow([&] { chord = Composition()->GetChordAt(0); });
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->root, 9);
    editor->GetShortcutReceivers().songViewPhraseEditors = nullptr;
}

namespace
{
// A stand-in for the recaster's context: it keeps the phrases it is asked to open.
struct recaster_request_log
{
    static std::vector<PhraseInstance*>& Opened()
    {
        static std::vector<PhraseInstance*> opened;
        return opened;
    }
    static bool Handle(Context*, PMessage* message)
    {
        void* pointer = nullptr;
        if (message->what == FourCC("EdPI"))
            for (int32_t i = 0; message->FindPointer("instance", &pointer, i) == 0; ++i)
                Opened().push_back(static_cast<PhraseInstance*>(pointer));
        return true;
    }
};
} // namespace

// "Open in MIDI Recaster" hands the recaster every selected phrase, in the editor's order.
TEST_F(UIPhraseInspectorTest, OpenInTheRecasterHandsOverTheSelection)
{
    Context recaster(nullptr, "midirecaster");
    recaster.SetMessageHandler(&recaster_request_log::Handle);
    recaster_request_log::Opened().clear();
    PhraseInstance* a = nullptr;
    PhraseInstance* b = nullptr;
    OnWindow(
        [&]
        {
            a = PutInspectorPhrase(TrackAt(0), "A", 0, 1024, 2);
            PutInspectorPhrase(TrackAt(0), "unselected", 1024, 1024, 2, false);
            b = PutInspectorPhrase(TrackAt(1), "B", 2048, 1024, 2);
        });
    Send(FourCC("MMo!"));
    EXPECT_EQ(recaster_request_log::Opened(), (std::vector<PhraseInstance*>{a, b}));
}
