// The MIDI import page in the main editor: made with the window as its "MIDI Import" tab, answering the file
// dialog and the recent-files panel, and handing its compositions to the editor.
#include "editor/midiimport/MidiImportPage.h"

#include "editor/EditorShutdown.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "editor/midiimport/MidiImportPanel.h"
#include "fileio/MIDITrackImport.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using midi_event_builder::TrackBytes;

// Two tracks of four bars: chords and a bass.
std::string WriteTune(const std::string& path)
{
    TrackBytes chords;
    TrackBytes bass;
    for (int bar = 0; bar < 4; ++bar)
    {
        const uint32_t at = static_cast<uint32_t>(bar * 1024);
        for (int key : {60, 64, 67})
            chords.Note(at, 1024, key + (bar % 2) * 5, 0);
        bass.Note(at, 1024, 36 + (bar % 2) * 5, 1);
    }
    const std::vector<uint8_t> bytes = SMFImage(1, 256, {chords.Build(), bass.Build()});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void DrainWindow(UIWindowBase* window)
{
    std::promise<void> drained;
    window->PostLambda(
        [&drained](PMessage*, void*)
        {
            drained.set_value();
            return true;
        });
    drained.get_future().wait();
}

// Runs on the window's thread and waits for it.
template <typename F> void OnWindow(UIWindowBase* window, F&& work)
{
    std::promise<void> done;
    window->PostLambda(
        [&](PMessage*, void*)
        {
            work();
            done.set_value();
            return true;
        });
    done.get_future().wait();
}

class MidiImportPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        Platform::SetCurrent(&platform);
        ASSERT_EQ(application.ChooseDataFolder(), 0);
        application.LoadSettings(application.DefaultSettingsPath().String());
        application.Settings().SetInt32("updchkint", 0);
        // Neither a first start nor the first after an update: their notices would lie over the page's own
        // layers.
        application.Settings().SetInt32("firsttimeV2", 0);
        application.Settings().SetString("lastver", "6.2.0");
        application.AddHandler(FourCC("open"), &MidiImportPageTest::RecordDialog, this);
        application.Run();
        editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(editor->GetWindow(), nullptr);
        RegisterMidiImportPage(*editor);
        editor->RunStartupJob(nullptr);
        editor->CustomLoaders().JoinCustomLoaders();
        DrainWindow(editor->GetWindow());
        page = dynamic_cast<MidiImportPage*>(
            editor->GetBusContext()->FindChild(MidiImportSettings::kContextName));
        ASSERT_NE(page, nullptr);
        tune = WriteTune(scratch / "Tune.mid");
    }
    void TearDown() override
    {
        ShutDownEditor(editor);
        RemoveStartupLogCallback();
        Platform::SetCurrent(nullptr);
        application.Quit();
    }
    static bool RecordDialog(void* data, PMessage* message)
    {
        auto* self = static_cast<MidiImportPageTest*>(data);
        std::lock_guard guard(self->dialogMutex);
        self->dialogs.push_back(*message);
        return true;
    }
    std::vector<PMessage> Dialogs()
    {
        std::promise<void> done;
        application.PostLambda(
            [&](PMessage*, void*)
            {
                done.set_value();
                return true;
            });
        done.get_future().wait();
        std::lock_guard guard(dialogMutex);
        return dialogs;
    }
    // The message the desktop's file dialog answers with, as the application sends it.
    void AnswerFileDialog(const std::string& path)
    {
        PMessage answer(MidiImportPage::kOpenFile);
        answer.AddString("file", path.c_str());
        answer.callback = &MidiImportPage::HandleAnswer;
        answer.callback_data = page;
        editor->GetWindow()->PostMessage(&answer);
        DrainWindow(editor->GetWindow());
    }

    // The button of the top layer (the recent-files panel) with this label, found on the window's thread.
    UIButton* TopLayerButton(const char* label)
    {
        UIWindowBase* window = editor->GetWindow();
        UIButton* found = nullptr;
        OnWindow(window,
                 [&]
                 {
                     window->LayerAt(window->CountLayers() - 1)
                         ->element->FindIf(
                             [&](UIElement* e)
                             {
                                 auto* button = dynamic_cast<UIButton*>(e);
                                 if (button != nullptr && button->Label() == label) found = button;
                                 return found != nullptr;
                             });
                 });
        return found;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    PApplication application{"", false};
    TESKEditor* editor = nullptr;
    MidiImportPage* page = nullptr;
    std::string tune;
    std::mutex dialogMutex;
    std::vector<PMessage> dialogs;
};

TEST_F(MidiImportPageTest, ThePageIsAMainTabAndLoadsWhatTheFileDialogAnswers)
{
    UITabGroup* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_GE(tabs->FindTab("MIDI Import"), 0);

    // "Open..." asks the application for the desktop's file dialog, answered on the window by the page.
    OnWindow(editor->GetWindow(), [&] { page->Panel()->OpenButton()->Invoke(1); });
    const std::vector<PMessage> asked = Dialogs();
    ASSERT_EQ(asked.size(), 1u);
    const PMessage& request = asked[0];
    EXPECT_EQ(static_cast<uint32_t>(request.GetInt32("message")), MidiImportPage::kOpenFile);
    EXPECT_STREQ(request.GetString("title", 0), "Select a MIDI file to open");
    EXPECT_STREQ(request.GetString("filters", 0), "MIDI Files (*.mid, *.midi):*.mid;*.midi:All Files:*.*");
    EXPECT_EQ(request.GetPointer("looper"), static_cast<PLooper*>(editor->GetWindow()));
    EXPECT_EQ(request.GetPointer("handler"), reinterpret_cast<void*>(&MidiImportPage::HandleAnswer));
    EXPECT_EQ(request.GetPointer("handlerdata"), static_cast<void*>(page));

    AnswerFileDialog(tune);
    EXPECT_EQ(page->Import().data.records.size(), 2u);
    EXPECT_TRUE(page->Panel()->ImportButton(0)->IsEnabled());
    const std::vector<MidiImportRecent> recents = page->Recents();
    ASSERT_EQ(recents.size(), 1u);
    EXPECT_EQ(std::string(recents[0].path.String()), tune);
    EXPECT_EQ(std::string(recents[0].info2.String()), "2 tracks");
}

TEST_F(MidiImportPageTest, TheWindowsImportCommandShowsThePageAndItsFileDialog)
{
    UITabGroup* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    // The composition menu's "Import MIDI file..." posts 'MiIm' to the window.
    editor->GetWindow()->PostMessage(FourCC("MiIm"));
    DrainWindow(editor->GetWindow());
    DrainWindow(editor->GetWindow());
    EXPECT_EQ(tabs->GetSelectedTab(), tabs->FindTab("MIDI Import"));
    const std::vector<PMessage> asked = Dialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_STREQ(asked[0].GetString("title", 0), "Select a MIDI file to open");
    EXPECT_EQ(asked[0].GetPointer("handlerdata"), static_cast<void*>(page));
}

// A switch that restarts the analysis job: the page shows what the job found once it ends, not at its next
// rebuild.
TEST_F(MidiImportPageTest, TheAnalysisJobsResultShowsWhenItEnds)
{
    AnswerFileDialog(tune);
    UIWindowBase* window = editor->GetWindow();
    const std::string before = page->Panel()->ChordsLine()->GetText().String();
    ASSERT_NE(before, "(None)");
    const int32_t runs = page->Import().completedRuns.load();
    // Both tracks out of the analysis: no chords.
    for (int record : {0, 1})
        OnWindow(window, [&] { page->Panel()->AnalyseBox(record)->Invoke(1); });
    for (int i = 0; i < 500 && page->Import().completedRuns.load() < runs + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    page->Import().WaitForDetection();
    DrainWindow(window);
    DrainWindow(window);
    EXPECT_EQ(std::string(page->Import().chordsText.String()), "(None)");
    EXPECT_EQ(std::string(page->Panel()->ChordsLine()->GetText().String()), "(None)");
}

TEST_F(MidiImportPageTest, ARecentFileOpensFromItsPanelAndCanBeRemovedThere)
{
    AnswerFileDialog(tune);
    page->Reset();
    ASSERT_TRUE(page->Import().data.records.empty());

    UIWindowBase* window = editor->GetWindow();
    const int32_t layersBefore = window->CountLayers();
    OnWindow(window, [&] { page->Panel()->RecentsButton()->Invoke(1); });
    ASSERT_EQ(window->CountLayers(), layersBefore + 1) << "the recent-files panel opens";
    UIButton* row = TopLayerButton("Tune.mid  (2 tracks)");
    ASSERT_NE(row, nullptr);
    OnWindow(window, [&] { row->Invoke(1); });
    DrainWindow(window);
    EXPECT_EQ(window->CountLayers(), layersBefore);
    EXPECT_EQ(page->Import().data.records.size(), 2u) << "the chosen file is loaded again";

    // The panel's Remove takes the entry out of the recent files.
    OnWindow(window, [&] { page->Panel()->RecentsButton()->Invoke(1); });
    UIButton* remove = TopLayerButton("Remove");
    ASSERT_NE(remove, nullptr);
    OnWindow(window, [&] { remove->Invoke(1); });
    EXPECT_TRUE(page->Recents().empty());
}

TEST_F(MidiImportPageTest, ImportsReachTheEditorAndWaitForPlaybackToStop)
{
    AnswerFileDialog(tune);
    UIWindowBase* window = editor->GetWindow();
    // Imported tracks get the editor's defaults for new tracks, their height among them.
    editor->Options().newCreatedTrackHeight = 123;
    const float scale = window->GetUIScale();
    const uint64_t changes = editor->SongChangeCount();
    OnWindow(window, [&] { page->Panel()->ImportButton(0)->Invoke(1); });
    DrainWindow(window);
    EXPECT_EQ(editor->SongChangeCount(), changes + 1) << "the imported composition becomes the current one";
    Song* imported = editor->GetSong();
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->tracks.CountItems(), 2);
    for (int t = 0; t < imported->tracks.CountItems(); ++t)
        EXPECT_EQ(imported->GetTrack(t)->GetLaneHeight(), static_cast<int32_t>(scale * 123)) << t;

    // Into the current composition: its tracks join, one undo step.
    OnWindow(window, [&] { page->Panel()->ImportButton(1)->Invoke(1); });
    DrainWindow(window);
    EXPECT_EQ(editor->GetSong(), imported);
    EXPECT_EQ(imported->tracks.CountItems(), 4);

    // While the song plays every import is refused, and says so.
    ASSERT_NE(editor->GetHub(), nullptr);
    RTSongRenderer* main = editor->GetHub()->GetRenderer(0);
    ASSERT_NE(main, nullptr);
    main->Prepare(0, 0, -1, false);
    ASSERT_TRUE(main->IsPlaying());
    for (int button : {0, 1, 2})
    {
        OnWindow(window, [&] { page->Panel()->ImportButton(button)->Invoke(1); });
        DrainWindow(window);
        EXPECT_EQ(editor->GetSong(), imported) << button;
        EXPECT_EQ(imported->tracks.CountItems(), 4) << button;
    }
    main->Stop();
}
} // namespace

namespace
{
TEST_F(MidiImportPageTest, EachImportTakesTheRedundantControllerSettingOfItsMoment)
{
    AnswerFileDialog(tune);
    UIWindowBase* window = editor->GetWindow();
    for (int32_t value : {0, 1, 0})
    {
        editor->Preferences().pref_throw_away_redundant_cc = value;
        OnWindow(window, [&] { page->Panel()->ImportButton(0)->Invoke(1); });
        DrainWindow(window);
        EXPECT_EQ(page->Import().throwAwayRedundantCC, value);
    }
}
} // namespace
