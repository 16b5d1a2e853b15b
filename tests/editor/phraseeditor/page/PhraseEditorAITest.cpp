// The Phrase Editor page's "AI suggestions": the request and prompt it hands the local generator, what it
// makes of the answer, the options panel, and the command on a running window (no model installed, the
// options layer and "Create/Continue", Ctrl-click with the last settings, a real generation with the tiny
// models the build writes, and its undo).
#include "ai/midigen/MIDIGenModels.h"
#include "ai/midigen/MIDIGenParameters.h"
#include "ai/midigen/ModelFiles.h"
#include "editor/phraseeditor/EditingFlags2.h"
#include "editor/phraseeditor/page/PhraseGeneratorRequest.h"
#include "editor/timeline/UILengthController.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PEvent.h"
#include "framework/PMessage.h"
#include "library/GeneralMIDI.h"
#include "model/phrase/PitchResolution.h"
#include "platform/kit/KeyCodes.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace phrase_editor_page_test;
namespace kind = midi_event_kind;

namespace
{
PhraseNoteList Notes(std::initializer_list<PhraseNoteEvent> notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    for (const PhraseNoteEvent& note : notes)
        list.AddEventCopy(note);
    list.SortEvents();
    return list;
}

std::vector<int32_t> StartsOf(const PhraseNoteList& list)
{
    std::vector<int32_t> starts;
    for (const PhraseNoteEvent& note : list.events)
        if (!note.IsDeleted()) starts.push_back(note.start);
    return starts;
}

TEST(PhraseGeneratorRequest, ThePromptHoldsTheNotesBeforeTheContinuationPoint)
{
    const PhraseNoteList notes =
        Notes({PhrasePageNote(0, 256, 60, PhraseNoteEvent::kStrongAccent),
               PhrasePageNote(512, 128, 64, PhraseNoteEvent::kWeakAccent),
               PhrasePageNote(768, 64, 65, PhraseNoteEvent::kMediumAccent), PhrasePageNote(1024, 256, 67, 90),
               PhrasePageNote(1536, 256, 72, 90)});
    const struct
    {
        const char* label;
        int32_t at;
        bool drums;
        std::vector<AIMIDIEvent> expected;
    } rows[] = {
        {"melodic, to 1024",
         1024,
         false,
         {{kind::kNote, 0, 1, 0, 60, 127, 256},
          {kind::kNote, 512, 1, 0, 64, 76, 128},
          {kind::kNote, 768, 1, 0, 65, 100, 64}}},
        {"drums on channel 9",
         600,
         true,
         {{kind::kNote, 0, 1, 9, 60, 127, 256}, {kind::kNote, 512, 1, 9, 64, 76, 128}}},
        {"nothing before the first note", 0, false, {}},
    };
    for (const auto& r : rows)
    {
        const TArray<AIMIDIEvent> prompt = BuildPhraseGeneratorPrompt(notes, r.at, r.drums);
        EXPECT_EQ(std::vector<AIMIDIEvent>(prompt.begin(), prompt.end()), r.expected) << r.label;
    }
}

TEST(PhraseGeneratorRequest, KeySignatureTempoAndProgramOfTheRequest)
{
    Scale dMinor;
    dMinor.SetMajorOrMinor(2, true);
    Scale dDorian;
    dDorian.root = 2;
    dDorian.intervals.Clear();
    for (const int16_t interval : {0, 2, 3, 5, 7, 9, 10})
        dDorian.intervals.Add(interval);
    Scale fMajor;
    fMajor.SetMajorOrMinor(5, false);
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    EditorPreferences& settings = editor.Preferences();
    settings.midigen_length = 2048;
    settings.midigen_instrument = 33;
    settings.midigen_top_k = 7;
    settings.midigen_use_last_seed = 1;
    const PhraseNoteList notes = Notes({PhrasePageNote(0, 256, 60), PhrasePageNote(512, 256, 62)});
    const struct
    {
        const char* label;
        const Scale* scale;
        uint8_t denominator;
        bool drums;
        int32_t continueAt;
        uint8_t key, minor, code, program;
        int prompt;
    } rows[] = {
        {"D minor", &dMinor, 4, false, 0, 2, 1, 2, 33, 0},
        {"D Dorian is minor too", &dDorian, 8, false, 0, 2, 1, 3, 33, 0},
        {"F major, drums ask for a kit", &fMajor, 16, true, 1024, 5, 0, 4, 33 | 0x80, 2},
    };
    for (const auto& r : rows)
    {
        settings.midigen_continue = r.continueAt;
        MIDIGenParameters p;
        FillPhraseGeneratorParameters(settings, 6, r.denominator, *r.scale, 97.9f, r.drums, notes, p);
        EXPECT_EQ(p.key, r.key) << r.label;
        EXPECT_EQ(p.minor, r.minor) << r.label;
        EXPECT_EQ(p.numerator, 6) << r.label;
        EXPECT_EQ(p.denominator_exp, r.code) << r.label;
        EXPECT_EQ(p.tempo, 97) << "truncated: " << r.label;
        EXPECT_EQ(p.length, 2048);
        EXPECT_EQ(p.top_k, 7);
        EXPECT_EQ(p.reuse_seed, 1);
        EXPECT_EQ(std::vector<uint8_t>(p.programs.begin(), p.programs.end()), std::vector<uint8_t>{r.program})
            << r.label;
        EXPECT_EQ(p.prompt.CountItems(), r.prompt) << r.label;
    }

    const struct
    {
        int denominator;
        uint8_t code;
    } codes[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {3, 2}, {0, 2}, {64, 2}};
    for (const auto& c : codes)
        EXPECT_EQ(PhraseGeneratorDenominatorCode(c.denominator), c.code) << c.denominator;
}

TEST(PhraseGeneratorRequest, TheContinuationKeepsTheNotesBeforeItAndTheNotesTakeTheNoteMapping)
{
    Scale cMajor;
    cMajor.SetMajor();
    BasicChord cTriad;
    cTriad.SetTriad(0, false);
    const PhraseNoteList working =
        Notes({PhrasePageNote(0, 256, 60), PhrasePageNote(512, 256, 64), PhrasePageNote(1536, 256, 67)});

    PhraseDef generated;
    generated.length = 2048;
    PhraseNoteEvent selected = PhrasePageNote(1100, 100, 62);
    selected.flags |= PhraseNoteEvent::kSelected | PhraseNoteEvent::kFrozen;
    generated.notes = Notes({PhrasePageNote(1024, 200, 69), selected});
    MergeGeneratedPhrase(generated, working, 1024, pitch_encoding::kAbsolute, cMajor, cTriad);
    EXPECT_EQ(StartsOf(generated.notes), (std::vector<int32_t>{0, 512, 1024, 1100}));
    EXPECT_EQ(generated.notes.EventAt(2).flags, PhraseNoteEvent::kAbsoluteNote) << "absolute stays as made";

    PhraseDef fresh;
    fresh.length = 1024;
    fresh.notes = Notes({selected});
    MergeGeneratedPhrase(fresh, working, 0, pitch_encoding::kScaleRelative, cMajor, cTriad);
    ASSERT_EQ(fresh.notes.CountEvents(), 1) << "a new phrase takes nothing of the old one";
    const PhraseNoteEvent& note = fresh.notes.EventAt(0);
    EXPECT_EQ(note.flags & (PhraseNoteEvent::kSelected | PhraseNoteEvent::kFrozen),
              PhraseNoteEvent::kSelected | PhraseNoteEvent::kFrozen);
    EXPECT_EQ(note.flags & PhraseNoteEvent::kAbsolute, 0u) << "described against the scale";
    EXPECT_NE(note.flags & PhraseNoteEvent::kScaleDegree, 0u);
    EXPECT_EQ(note.note_rendered, 62);
}

// The page of the fixture on a running window, with a models folder in a scratch data folder.
class PhrasePageAI : public PhraseEditorPageFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        ModelFileHost files;
        files.modelsFolderSetting = &modelsSetting;
        files.dataFolder = [this] { return PString(scratch.Path().c_str()); };
        SetModelFileHost(files);
        PhraseEditorPageFixture::SetUp();
        window->SetTickClock([] { return int64_t(1'000'000'000); }, true);
        window->Run();
    }
    void TearDown() override
    {
        WaitForGenerator();
        Drain();
        PhraseEditorPageFixture::TearDown();
        SetModelFileHost({});
        UnloadMIDIGenModels();
    }

    // The tiny models as the installed generator, with the sizes a download would have verified.
    void InstallModels()
    {
        const std::string folder = scratch / "Models";
        std::filesystem::create_directories(folder);
        std::ofstream record(folder + "/models.verified");
        for (const auto& [from, to] :
             {std::pair{"base.ort", "model1.ort"}, std::pair{"token.ort", "model2.ort"}})
        {
            const std::string source = std::string(VQ_MIDIGEN_MODELS_DIR) + "/" + from;
            std::filesystem::copy_file(source, folder + "/" + to,
                                       std::filesystem::copy_options::overwrite_existing);
            record << to << ' ' << std::filesystem::file_size(source) << '\n';
        }
        record.close();
        ASSERT_TRUE(ModelsInstalled());
    }
    void Drain()
    {
        for (int round = 0; round < 2; ++round)
        {
            auto done = std::make_shared<PEvent>();
            window->PostLambda(
                [done](PMessage*, void*)
                {
                    done->Signal();
                    return true;
                });
            ASSERT_TRUE(done->WaitFor(60'000'000));
        }
    }
    template <typename Work> void OnWindow(Work work)
    {
        PEvent done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                // Under the window's lock, as the window's own handlers: the feedback looper changes the
                // window's layers under it.
                const bool locked = window->LockWindow();
                work();
                if (locked) window->UnlockWindow();
                done.Signal();
                return true;
            });
        ASSERT_TRUE(done.WaitFor(60'000'000));
        Drain();
    }
    // Until the worker has handed its result on, then until the window has taken it.
    void WaitForGenerator()
    {
        // Asked on the window's thread, which starts the runs.
        const auto generating = [this]
        {
            bool busy = false;
            OnWindow([&] { busy = page->IsGenerating(); });
            return busy;
        };
        for (int i = 0; i < 3000 && generating(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(generating());
        Drain();
    }
    void ClickAI(int buttons = 1)
    {
        OnWindow([&] { page->AIButton()->Invoke(buttons); });
    }
    UIElement* InOptions(const char* name)
    {
        UIElement* found = nullptr;
        OnWindow(
            [&]
            {
                UIElement* layer = window->GetLayerElement(page->AIOptionsLayer(), nullptr, nullptr);
                if (layer != nullptr)
                    found = layer->FindIf(
                        [&](UIElement* element)
                        { return element->GetName() != nullptr && std::string(element->GetName()) == name; });
            });
        return found;
    }
    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts;
        OnWindow(
            [&]
            {
                for (int i = 0; i < window->CountLayers(); ++i)
                    Collect(window->LayerAt(i)->element, texts);
            });
        return texts;
    }
    static void Collect(UIElement* element, std::vector<std::string>& out)
    {
        if (element == nullptr) return;
        if (auto* label = dynamic_cast<UIString*>(element)) out.emplace_back(label->GetText().String());
        for (int i = 0; i < element->CountChildren(); ++i)
            Collect(element->ChildAt(i), out);
    }
    std::vector<int32_t> WorkStarts()
    {
        std::vector<int32_t> starts;
        OnWindow([&] { starts = Starts(); });
        return starts;
    }

    ScratchFolder scratch;
    PString modelsSetting;
};

TEST_F(PhrasePageAI, WithoutTheModelTheClickTellsWhereToInstallIt)
{
    ASSERT_TRUE(page->AIButton()->IsEnabled());
    // Under the window's lock, as the window's input presses it: the test's own thread draws the frames.
    window->PostLambda(
        [&](PMessage*, void*)
        {
            const bool locked = window->LockWindow();
            page->AIButton()->Invoke(1);
            if (locked) window->UnlockWindow();
            return true;
        });
    question_answers::asked_question asked;
    ASSERT_TRUE(question_answers::AnswerQuestion(platform, *window, 0, &asked));
    Drain();
    EXPECT_EQ(asked.title, "AI model not installed");
    EXPECT_THAT(asked.text, testing::HasSubstr("phrase generation"));
    EXPECT_THAT(asked.text, testing::HasSubstr("'Talvek Phrase Engine model'"));
    EXPECT_EQ(page->AIOptionsLayer(), 0u);
}

// A left click opens the options at the ruler's cursor and the phrase's length; "Create/Continue" closes them
// and posts the job, which finds the model files gone by then and says so.
TEST_F(PhrasePageAI, AClickOpensTheOptionsAndCreatePostsTheJob)
{
    InstallModels();
    OnWindow(
        [&]
        {
            PutNotes({PhrasePageNote(0, 256, 60)});
            page->SetPhraseLengthInBeats(8);
            page->TimelineView()->ruler->SetPosition(1024, false, true);
        });
    ClickAI();
    ASSERT_NE(page->AIOptionsLayer(), 0u);
    EXPECT_EQ(editor.Preferences().midigen_continue, 1024);
    EXPECT_EQ(editor.Preferences().midigen_length, 2048);
    auto* create = dynamic_cast<UIButton*>(InOptions("Create/Continue"));
    ASSERT_NE(create, nullptr);
    auto* length = dynamic_cast<UILengthController*>(InOptions("phrase length"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->Length(), 2048);

    std::filesystem::remove(scratch / "Models/models.verified");
    OnWindow([&] { create->Invoke(1); });
    EXPECT_EQ(page->AIOptionsLayer(), 0u);
    EXPECT_THAT(ShownTexts(), testing::Contains("MIDI generator model not installed"));
    EXPECT_EQ(WorkStarts(), std::vector<int32_t>{0}) << "the phrase stays";
}

// The real generation on the generator's worker: the continuation keeps the notes before the cursor in front
// of what the model wrote; Ctrl-click repeats the request without the panel (the last position, not the
// cursor); each result is one undo step. The tiny models write a note only every few hundred beats: the
// panel's phrase length is set that long.
TEST_F(PhrasePageAI, ContinuingKeepsTheNotesBeforeTheCursorAndUndoRemovesTheResult)
{
    InstallModels();
    editor.Options().phraseEditorAlgorithm = pitch_encoding::kAbsolute;
    editor.Preferences().midigen_use_last_seed = 1;
    SetLastMIDIGenSeed(3);
    OnWindow(
        [&]
        {
            page->SetPhraseLengthInBeats(16);
            PutNotes(
                {PhrasePageNote(0, 256, 60), PhrasePageNote(512, 256, 64), PhrasePageNote(1536, 256, 67)});
            page->TimelineView()->ruler->SetPosition(1024, false, true);
        });
    const std::vector<int32_t> before = WorkStarts();
    ClickAI();
    auto* create = dynamic_cast<UIButton*>(InOptions("Create/Continue"));
    auto* length = dynamic_cast<UILengthController*>(InOptions("phrase length"));
    ASSERT_TRUE(create != nullptr && length != nullptr);
    constexpr int32_t kLong = 256 * 256;
    OnWindow([&] { length->SetLength(kLong, true, 4); });
    EXPECT_EQ(editor.Preferences().midigen_length, kLong);
    OnWindow([&] { create->Invoke(1); });
    WaitForGenerator();
    const std::vector<int32_t> made = WorkStarts();
    ASSERT_EQ(made.size(), 3u) << testing::PrintToString(made) << testing::PrintToString(ShownTexts());
    EXPECT_EQ(made[0], 0);
    EXPECT_EQ(made[1], 512);
    EXPECT_GE(made[2], 1024) << "the model writes from the cursor on";
    EXPECT_EQ(Edited().length, kLong);
    EXPECT_STREQ(page->libraryGroup.String(), "Edited");

    OnWindow([&] { page->TimelineView()->ruler->SetPosition(0, false, true); });
    platform.SetModifiers(key_modifier::kControl);
    ClickAI();
    platform.SetModifiers(0);
    EXPECT_EQ(page->AIOptionsLayer(), 0u) << "no options are shown";
    EXPECT_EQ(editor.Preferences().midigen_continue, 1024) << "the last position, not the cursor";
    WaitForGenerator();
    EXPECT_EQ(WorkStarts(), made) << "the same request gives the same phrase";

    OnWindow([&] { page->PhraseEditorUndo(); });
    EXPECT_EQ(WorkStarts(), made);
    OnWindow([&] { page->PhraseEditorUndo(); });
    EXPECT_EQ(WorkStarts(), before) << "Undo brings the phrase back as it was before the model";
    EXPECT_EQ(Edited().length, 4096);
}

// A request the model answers with nothing keeps the phrase and says so.
TEST_F(PhrasePageAI, AnEmptyAnswerKeepsThePhrase)
{
    InstallModels();
    editor.Preferences().midigen_use_last_seed = 1;
    SetLastMIDIGenSeed(4242);
    OnWindow([&] { PutNotes({PhrasePageNote(0, 256, 60)}); });
    platform.SetModifiers(key_modifier::kControl);
    ClickAI();
    platform.SetModifiers(0);
    WaitForGenerator();
    EXPECT_THAT(ShownTexts(), testing::Contains("An empty phrase was created by AI"));
    EXPECT_EQ(WorkStarts(), std::vector<int32_t>{0});
}

// A model file that arrived whole but does not load: the window says why, not that the model made nothing.
TEST_F(PhrasePageAI, AModelThatCannotRunSaysSoAndKeepsThePhrase)
{
    InstallModels();
    const std::filesystem::path base = scratch / "Models/model1.ort";
    const auto size = std::filesystem::file_size(base);
    std::ofstream(base, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
    OnWindow([&] { PutNotes({PhrasePageNote(0, 256, 60)}); });
    platform.SetModifiers(key_modifier::kControl);
    ClickAI();
    platform.SetModifiers(0);
    WaitForGenerator();
    const std::vector<std::string> texts = ShownTexts();
    EXPECT_THAT(texts, testing::Not(testing::Contains("An empty phrase was created by AI")));
    EXPECT_THAT(texts, testing::Contains(testing::Not(testing::IsEmpty()))) << "no reason was shown";
    EXPECT_EQ(WorkStarts(), std::vector<int32_t>{0});
    EXPECT_EQ(editor.PhraseHistory().Count(), 2) << "no step was added";
}

class PhrasePageAIOptions : public PhraseEditorPageFixture
{
};

// The panel of the options: the signature falls back to the composition's when it is no signature, and the
// two lengths count in its denominator.
TEST_F(PhrasePageAIOptions, FollowTheSignatureAndStoreTheirValues)
{
    SongFragment* root = editor.GetSong()->GetRootFragment();
    root->signature = TimeSignature(6, 8);
    const struct
    {
        const char* label;
        uint8_t numerator, denominator;
        uint8_t shownNumerator, shownDenominator;
    } rows[] = {{"unset", 0, 0, 6, 8},
                {"5/8 stays", 5, 8, 5, 8},
                {"5/6 is no signature", 5, 6, 6, 8},
                {"17/4 is too long", 17, 4, 6, 8}};
    for (const auto& r : rows)
    {
        editor.midigenNumerator = r.numerator;
        editor.midigenDenominator = r.denominator;
        std::unique_ptr<UIElement> panel(editor.PrepareOptionsForAIMIDIGenerator(768, 1536));
        auto* signature = dynamic_cast<UISignatureController*>(panel->FindIf(
            [](UIElement* e)
            { return e->GetName() != nullptr && std::string(e->GetName()) == "time signature"; }));
        ASSERT_NE(signature, nullptr);
        EXPECT_EQ(signature->Signature().numerator, r.shownNumerator) << r.label;
        EXPECT_EQ(signature->Signature().denominator, r.shownDenominator) << r.label;
        EXPECT_EQ(editor.midigenDenominator, r.shownDenominator) << r.label;
    }

    editor.midigenNumerator = 0;
    std::unique_ptr<UIElement> panel(editor.PrepareOptionsForAIMIDIGenerator(768, 1536));
    EXPECT_EQ(editor.Preferences().midigen_continue, 768);
    EXPECT_EQ(editor.Preferences().midigen_length, 1536);
    const auto named = [&](const char* name)
    {
        return panel->FindIf([name](UIElement* e)
                             { return e->GetName() != nullptr && std::string(e->GetName()) == name; });
    };
    auto* length = dynamic_cast<UILengthController*>(named("phrase length"));
    auto* position = dynamic_cast<UILengthController*>(named("continue from"));
    auto* signature = dynamic_cast<UISignatureController*>(named("time signature"));
    ASSERT_TRUE(length != nullptr && position != nullptr && signature != nullptr);
    EXPECT_STREQ(length->UnitText(), "/8") << "counted in eighths in 6/8";
    EXPECT_STREQ(length->CountText(), "12");
    EXPECT_STREQ(position->CountText(), "6");
    signature->SetSignature(TimeSignature(3, 4), true);
    EXPECT_EQ(editor.midigenNumerator, 3);
    EXPECT_EQ(editor.midigenDenominator, 4);
    EXPECT_EQ(editor.Preferences().midigen_length, 1536) << "the ticks stay";
    EXPECT_STREQ(length->UnitText(), "/4");
    EXPECT_STREQ(length->CountText(), "6");
    length->SetLength(2048, true, 4);
    EXPECT_EQ(editor.Preferences().midigen_length, 2048);

    // The instrument menu: programs 0 to 95, the chosen one marked; a choice stores its number.
    auto* instrument = dynamic_cast<UIMenuField*>(named("instrument"));
    ASSERT_NE(instrument, nullptr);
    UIPopUp* menu = instrument->GetPopUp();
    ASSERT_EQ(menu->CountItems(), 96);
    EXPECT_TRUE(menu->ItemAt(0)->IsMarked());
    EXPECT_STREQ(menu->ItemAt(95)->Label().String(), GetGMProgramName(95));
}

TEST_F(PhrasePageAIOptions, LookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    editor.midigenNumerator = 0;
    UIElement* shown = editor.PrepareOptionsForAIMIDIGenerator(1024, 2048);
    auto* layer =
        new UIKitWindow(&platform, PRect(0, 0, 640, 420), "generatoroptions", "Talvek Phrase Engine");
    layer->SetRootElement(shown, nullptr, true, false);
    layer->RecalculateLayout2(true);
    PDrawSurface surface = WindowCanvas(640, 420);
    DrawElementTree(&surface, shown, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "phrase_editor_ai_options"));
    layer->Quit();
}
} // namespace
