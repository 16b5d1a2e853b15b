// The Composition page toolbar's file menu and track menu, opened from their buttons on a headless editor
// window whose looper runs the editor's message handler, with the composition and track inspectors on the
// editor's bus: every kind of entry does what it says (a forwarded file command, a panel beside its row, the
// genre panel, a track list command, the template row, the composite switch), 'NAI!' closing the file menu,
// and the track menu as drawn; a track the track inspector adds, pastes, duplicates or moves is scrolled into
// the song view.
#include "ai/midigen/ModelFiles.h"
#include "editor/EditorCommands.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UICompositionInspector.h"
#include "editor/inspectors/track/UITrackInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "framework/FourCC.h"
#include "framework/PEvent.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

UIElement* ToolbarMenusNamed(UIElement* element, const std::string& name)
{
    if (element == nullptr) return nullptr;
    return element->FindIf([&](UIElement* each)
                           { return each->GetName() != nullptr && name == each->GetName(); });
}

void CollectToolbarMenusTexts(UIElement* element, std::vector<std::string>& out)
{
    if (element == nullptr) return;
    if (auto* text = dynamic_cast<UIString*>(element)) out.emplace_back(text->GetText().String());
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectToolbarMenusTexts(element->ChildAt(i), out);
}

class ToolbarMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        CompositionHistory& history = CompositionHistory::Get();
        history.settingsFolder.SetTo((scratch / "Settings").c_str());
        history.Open(nullptr, true);

        window = new UIKitWindow(&platform, PRect(0, 0, 1000, 700), "editorwindow", "Velquor");
        window->SetTickClock([] { return int64_t(1'000'000'000); }, true);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->AttachWindowAndHub(window, &hub);
        window->AddHandler(looper_code::kAnyCode, mainwindow_message_handler, editor.get());
        window->Run();
        OnWindow(
            [&]
            {
                editor->ReplaceSong(editor->CreateDefaultComposition(), false, nullptr);
                Context* bus = editor->GetBusContext();
                composition = new UICompositionInspector(bus, editor.get());
                tracks = new UITrackInspector(bus, editor.get());
                context = new SongEditorContext(editor.get(), bus, &host);
                context->SetSong(editor->GetSong());
                page = context->CreatePanel();
                window->SetRootElement(page, nullptr, true, false);
            });
        // The window at its size, as the platform tells it.
        kit_event resized;
        resized.type = KitEventType::Resized;
        resized.window = window->GetNativeWindow();
        resized.width = 1000;
        resized.height = 700;
        platform.Inject(resized);
        Drain();
        OnWindow(
            [&]
            {
                window->RecalculateLayout2(true);
                window->RunFrame();
            });
    }
    void TearDown() override
    {
        Drain();
        OnWindow([&] { window->CloseTransientLayer(); });
        hub.RemoveAllRenderers();
        editor.reset();
        window->Quit();
        SF2Roster::DestroyInstance();
        CompositionHistory::Get().Open(nullptr, true);
    }

    void Drain()
    {
        for (int round = 0; round < 3; ++round)
        {
            auto done = std::make_shared<PEvent>();
            window->PostLambda(
                [done](PMessage*, void*)
                {
                    done->Signal();
                    return true;
                });
            ASSERT_TRUE(done->WaitFor(60'000'000));
            if (PLooper* own = context != nullptr ? context->OwnLooper() : nullptr)
            {
                auto heard = std::make_shared<PEvent>();
                own->PostLambda(
                    [heard](PMessage*, void*)
                    {
                        heard->Signal();
                        return true;
                    });
                ASSERT_TRUE(heard->WaitFor(60'000'000));
            }
        }
    }
    template <typename Work> void OnWindow(Work work)
    {
        PEvent done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        ASSERT_TRUE(done.WaitFor(60'000'000));
        Drain();
    }

    // A left click on the toolbar button of that name, then the element of the open layers named so.
    void ClickToolbar(const char* button)
    {
        OnWindow(
            [&]
            {
                auto* found = dynamic_cast<UIButton*>(ToolbarMenusNamed(page, button));
                ASSERT_NE(found, nullptr) << button;
                found->Invoke(1);
            });
    }
    UIElement* InLayers(const char* name)
    {
        UIElement* found = nullptr;
        OnWindow(
            [&]
            {
                for (int i = window->CountLayers() - 1; i >= 0 && found == nullptr; --i)
                    found = ToolbarMenusNamed(window->LayerAt(i)->element, name);
            });
        return found;
    }
    // A click on the entry of that name in the open layers, as its press gives it.
    void ClickEntry(const char* name)
    {
        auto* entry = dynamic_cast<UIButton*>(InLayers(name));
        ASSERT_NE(entry, nullptr) << name;
        OnWindow([&] { entry->Invoke(1); });
    }
    std::vector<std::string> LayerTexts()
    {
        std::vector<std::string> texts;
        OnWindow(
            [&]
            {
                for (int i = 0; i < window->CountLayers(); ++i)
                    CollectToolbarMenusTexts(window->LayerAt(i)->element, texts);
            });
        return texts;
    }
    bool Shows(const std::string& text)
    {
        for (const std::string& each : LayerTexts())
            if (each.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> HistoryLabels()
    {
        std::vector<std::string> labels;
        for (const HistoryEntry& entry : CompositionHistory::Get().Entries())
            labels.emplace_back(entry.label);
        return labels;
    }
    Song& CurrentSong() { return *editor->GetSong(); }

    ThemeScope theme{"Dark V5"};
    ScratchFolder scratch;
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    RTSongRendererHandler hub;
    StandaloneSongViewHost host;
    std::unique_ptr<TESKEditor> editor;
    UICompositionInspector* composition = nullptr;
    UITrackInspector* tracks = nullptr;
    SongEditorContext* context = nullptr;
    UIElement* page = nullptr;
};

// Each kind of the file menu's rows: a command the editor's window performs (a new composition replaces the
// song and the menu closes), a row whose panel opens beside it (the menu stays), and the genre row, whose
// panel takes the menu's place.
TEST_F(ToolbarMenusTest, TheFileMenusRowsDoWhatTheySay)
{
    ClickToolbar("Tracks");
    EXPECT_NE(context->file_menu_layer, 0u) << "the button remembers its layer";
    ASSERT_NE(InLayers("Save composition"), nullptr) << "no file menu";
    Song* before = editor->GetSong();
    ClickEntry("New composition");
    EXPECT_NE(editor->GetSong(), before) << "no new composition";
    EXPECT_EQ(InLayers("Save composition"), nullptr) << "the menu stayed";

    ClickToolbar("Tracks");
    ClickEntry("Open recent composition...");
    EXPECT_TRUE(Shows("Recent Compositions")) << "no recent list";
    EXPECT_NE(InLayers("Save composition"), nullptr) << "the menu closed under its panel";
    // The panel, then the menu.
    OnWindow([&] { window->CloseTransientLayer(); });
    OnWindow([&] { window->CloseTransientLayer(); });
    ASSERT_EQ(InLayers("Save composition"), nullptr);

    // With the language-model functions on (off, the row is disabled).
    OnWindow([&] { editor->Preferences().enable_ai_functions = 1; });
    ClickToolbar("Tracks");
    ClickEntry("New composition for genre");
    EXPECT_EQ(InLayers("Save composition"), nullptr) << "the menu stayed under the genre panel";
    EXPECT_NE(InLayers("genremenu"), nullptr) << "no genre panel";
}

// 'NAI!', the new AI composition, arriving while the file menu is up closes the menu its button opened before
// it goes on to the AI button, which here finds no model.
TEST_F(ToolbarMenusTest, NAIClosesTheFileMenuTheButtonOpened)
{
    PString modelsSetting;
    ModelFileHost files;
    files.modelsFolderSetting = &modelsSetting;
    files.dataFolder = [this] { return PString(scratch.Path().c_str()); };
    SetModelFileHost(files);
    ClickToolbar("Tracks");
    const uint32_t menu = context->file_menu_layer;
    ASSERT_NE(menu, 0u);
    ASSERT_NE(InLayers("Save composition"), nullptr);
    window->PostMessage(FourCC("NAI!"));
    question_answers::asked_question asked;
    const bool answered = question_answers::AnswerQuestion(platform, *window, 0, &asked);
    Drain();
    SetModelFileHost({});
    ASSERT_TRUE(answered);
    EXPECT_EQ(asked.title, "AI model not installed") << "the command went on to the AI button";
    EXPECT_EQ(InLayers("Save composition"), nullptr) << "the file menu stayed open";
    EXPECT_EQ(context->file_menu_layer, 0u);
}

// The track list commands reach the track inspector: one track of each kind added at the end, and the three
// height commands. A command with no track inspector on the bus only closes the menu.
TEST_F(ToolbarMenusTest, TheTrackMenusCommandsReachTheTrackInspector)
{
    const struct
    {
        const char* entry;
        int32_t type;
    } adds[] = {{"Add instrument track", Track::kTypeMIDI},
                {"Add rhythm track", Track::kTypeRhythm},
                {"Add audio track", Track::kTypeAudio},
                {"Add folder track", Track::kTypeFolder}};
    for (const auto& add : adds)
    {
        const int before = CurrentSong().GetTrackCount();
        ClickToolbar("Track menu");
        ClickEntry(add.entry);
        ASSERT_EQ(CurrentSong().GetTrackCount(), before + 1) << add.entry;
        Track* added = CurrentSong().GetTrack(before);
        EXPECT_EQ(added->type, add.type) << add.entry;
        EXPECT_TRUE(added->selected) << add.entry;
        EXPECT_EQ(InLayers("Add rhythm track"), nullptr) << add.entry << ": the menu stayed";
    }

    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    const auto laneHeights = [&]
    {
        std::vector<int32_t> heights;
        for (Track* track : CurrentSong().tracks)
            if (track->type != Track::kTypeFolder) heights.push_back(track->laneHeight);
        return heights;
    };
    ClickToolbar("Track menu");
    ClickEntry("Minimize all tracks");
    const std::vector<int32_t> small = laneHeights();
    ASSERT_FALSE(small.empty());
    for (int32_t height : small)
        EXPECT_EQ(height, small.front()) << "every lane at the smallest height";

    ClickToolbar("Track menu");
    ClickEntry("Zoom all tracks to workspace");
    const std::vector<int32_t> fitted = laneHeights();
    for (int32_t height : fitted)
        EXPECT_EQ(height, fitted.front()) << "the lanes share the view";
    EXPECT_GT(fitted.front(), small.front());
    EXPECT_LE(view->content_height, static_cast<int32_t>(view->GetFrame().Height()) + 1)
        << "all lanes fit the view";

    // Chosen as a click on its header chooses it: the track inspector follows the selection.
    Track* selected = CurrentSong().GetTrack(0);
    OnWindow(
        [&]
        {
            CurrentSong().SelectOnly(selected);
            editor->GetBusContext()->Broadcast("TrackSelectionChanged", nullptr, selected, 0, nullptr, true);
        });
    ClickToolbar("Track menu");
    ClickEntry("Zoom in selection to workspace");
    // The lane grows in steps by the window's timer (its time run out at once here), taken on the thread
    // the window hands its jobs to.
    OnWindow(
        [&]
        {
            window->SetTickClock([] { return int64_t(2'000'000'000); }, true);
            window->RunTick();
        });
    platform.RunMainThreadJobs();
    EXPECT_GT(selected->laneHeight, fitted.front()) << "the selected lane fills the view";
    EXPECT_EQ(CurrentSong().GetTrack(1)->laneHeight, fitted.front()) << "the others keep theirs";

    OnWindow(
        [&]
        {
            tracks->Release();
            tracks = nullptr;
        });
    const int before = CurrentSong().GetTrackCount();
    ClickToolbar("Track menu");
    ClickEntry("Add instrument track");
    EXPECT_EQ(CurrentSong().GetTrackCount(), before);
    EXPECT_EQ(InLayers("Add rhythm track"), nullptr) << "the menu stayed";
}

// The template row: with an empty library nothing is chosen and the row says so; a template in a group
// sits in its group's sub-menu, is chosen from the start and comes in as the last track, alone selected,
// its name (with a percent sign) as it is in the undo label.
TEST_F(ToolbarMenusTest, TheTemplateRowAddsTheChosenTemplate)
{
    const int before = CurrentSong().GetTrackCount();
    {
        TrackTemplateDB empty;
        ClickToolbar("Track menu");
        auto* field = dynamic_cast<UIMenuField*>(InLayers("track template menu"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Label(), "Select");
        ClickEntry("Add track from template");
        EXPECT_TRUE(Shows("Select a track template to add"));
        EXPECT_EQ(CurrentSong().GetTrackCount(), before);
        EXPECT_EQ(InLayers("Add rhythm track"), nullptr) << "the menu stayed";
    }

    TrackTemplateDB templates(scratch.Path().c_str());
    Track* source = nullptr;
    OnWindow(
        [&]
        {
            source = CurrentSong().GetTrack(0);
            source->colour.hue = 200;
        });
    ASSERT_GE(templates.SaveTrack(source, "50% Pad", "Mine\\\\Soft"), 0);
    ClickToolbar("Track menu");
    auto* field = dynamic_cast<UIMenuField*>(InLayers("track template menu"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Label(), "50% Pad");
    UIPopUp* top = field->GetPopUp();
    ASSERT_EQ(top->CountItems(), 1);
    ASSERT_NE(top->ItemAt(0)->SubMenu(), nullptr) << "the group is a sub-menu";
    EXPECT_EQ(top->ItemAt(0)->Label(), "Mine");
    ClickEntry("Add track from template");
    ASSERT_EQ(CurrentSong().GetTrackCount(), before + 1);
    Track* added = CurrentSong().GetTrack(before);
    EXPECT_EQ(added->name, "50% Pad");
    EXPECT_FLOAT_EQ(added->colour.hue, 200);
    for (Track* track : CurrentSong().tracks)
        EXPECT_EQ(track->selected != 0, track == added) << track->name.String();
    EXPECT_EQ(InLayers("Add rhythm track"), nullptr) << "the menu stayed";
    Drain();
    EXPECT_EQ(HistoryLabels().back(), "Track template '50% Pad' added");
}

// The composite box shows the song's flag and switches it, one undo step each way, with the menu open; the
// flag switched by its shortcut's command is shown in the open box.
// The track menu's new instrument track starts with the preset the new-track preference chooses (in the
// standalone too, whose own choice now stands only for percussion).
TEST_F(ToolbarMenusTest, AnAddedInstrumentTrackStartsWithTheChosenDefaultInstrument)
{
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/VQPiano.sf2.vqINST")
        << "name=\"Piano\"; kind=\"SF2\"; file=\"VQPiano.sf2\"; _program=0; \r\n";
    InstrumentDB instruments(folder.c_str());
    ASSERT_EQ(instruments.LoadListFile(folder.c_str(), (folder + "/VQPiano.sf2.vqINST").c_str(), 0), 0);
    const Instrument* piano = instruments.FindInstrument("VQPiano.sf2", "Piano");
    ASSERT_NE(piano, nullptr);
    editor->Preferences().default_instrument_for_new_tracks = 0;

    const int before = CurrentSong().GetTrackCount();
    ClickToolbar("Track menu");
    ClickEntry("Add instrument track");
    ASSERT_EQ(CurrentSong().GetTrackCount(), before + 1);
    EXPECT_EQ(CurrentSong().GetTrack(before)->GetInstrument().record, piano->record);
}

TEST_F(ToolbarMenusTest, TheCompositeBoxSwitchesAndFollowsTheSong)
{
    ClickToolbar("Track menu");
    auto* box = dynamic_cast<UIButton*>(InLayers("Show composite track"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetState(), 0);
    for (const char* label : {"Entered composite mode", "Exited from composite mode"})
    {
        OnWindow([&] { box->MouseDown(box->GetFrame().LeftTop(), 1, 1, 0); });
        Drain();
        EXPECT_EQ(CurrentSong().showCompositeTrack != 0, box->GetState() != 0);
        EXPECT_EQ(HistoryLabels().back(), label);
        EXPECT_NE(InLayers("Show composite track"), nullptr) << "the menu closed";
    }
    OnWindow([&] { tracks->SendMessage(FourCC("Cmps"), false, 0); });
    Drain();
    EXPECT_EQ(CurrentSong().showCompositeTrack, 1);
    EXPECT_EQ(box->GetState(), 1) << "the open box did not follow";

    // A menu closed and opened again reads the flag afresh.
    OnWindow([&] { window->CloseTransientLayer(); });
    OnWindow([&] { tracks->SendMessage(FourCC("Cmps"), false, 0); });
    ClickToolbar("Track menu");
    box = dynamic_cast<UIButton*>(InLayers("Show composite track"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetState(), 0);
}

// The track menu as it opens below its button.
TEST_F(ToolbarMenusTest, TheTrackMenuLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ClickToolbar("Track menu");
    PDrawSurface canvas = WindowCanvas(1000, 700);
    OnWindow(
        [&]
        {
            window->RecalculateLayout2(true);
            window->RunFrame();
            UIElement* layer = window->LayerAt(window->CountLayers() - 1)->element;
            DrawElementTree(&canvas, layer, canvas.Bounds());
        });
    EXPECT_TRUE(MatchesGolden(canvas, "toolbar_track_menu"));
}

} // namespace

// The "Track Guitar Setup" dialog's "Editing:" choice (render every phrase before note editing) cannot change
// while the song view edits notes.
TEST_F(ToolbarMenusTest, TheGuitarEditingChoiceIsOffWhileNotesAreEdited)
{
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    Track* track = CurrentSong().GetTrack(0);
    ASSERT_NE(track, nullptr);
    for (const int32_t mode : {1, 0})
    {
        SCOPED_TRACE(mode);
        OnWindow(
            [&]
            {
                view->SetEditingMode(mode);
                tracks->OpenGuitarSettingsAndUpdateTrack(track);
            });
        UIElement* editing = InLayers("Editing");
        ASSERT_NE(editing, nullptr) << "no set-up dialog";
        EXPECT_EQ(editing->IsEnabled(), mode == 0);
        OnWindow([&] { window->CloseLayer(window->LayerAt(window->CountLayers() - 1)->id, true, true); });
    }
}

// The song is taller than the window: the track a command adds, pastes, duplicates or moves is scrolled into
// the song view from wherever it stood, at the top.
TEST_F(ToolbarMenusTest, TheSongViewScrollsToATrackJustAddedPastedDuplicatedOrMoved)
{
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    OnWindow(
        [&]
        {
            for (int i = 0; i < 16; ++i)
            {
                PMessage add(FourCC("AdTr"));
                tracks->MessageReceived(&add);
            }
        });
    struct scroll_case
    {
        const char* label;
        uint32_t code;
    };
    const scroll_case cases[] = {{"added", FourCC("AdTr")},
                                 {"duplicated", FourCC("2xTr")},
                                 {"pasted", FourCC("Vtrk")},
                                 {"moved up", FourCC("MUTr")}};
    for (const scroll_case& entry : cases)
    {
        float scroll = -1;
        float row = -1;
        float height = 0;
        OnWindow(
            [&]
            {
                Song& song = CurrentSong();
                tracks->ShowTrack(song.GetTrack(song.GetTrackCount() - 1));
                if (entry.code == FourCC("Vtrk"))
                {
                    PMessage copy(FourCC("Ctrk"));
                    tracks->MessageReceived(&copy);
                }
                view->SetContentScroll(PPoint{0, 0}, false);
                PMessage command(entry.code);
                tracks->MessageReceived(&command);
                Track* shown = tracks->CurrentTrack();
                ASSERT_NE(shown, nullptr);
                scroll = view->RoundedScroll().y;
                row = view->fLaneZoom.GetTrackRowY(shown);
                height = window->GetBounds().Height();
            });
        EXPECT_GT(row, height) << entry.label << ": the track lies below the window";
        EXPECT_GT(scroll, 0) << entry.label;
        EXPECT_GE(row - scroll, 0) << entry.label;
        EXPECT_LT(row - scroll, height) << entry.label;
    }
}
