// The plug-in unit's editor window across host views: closing the host's view closes the panels the
// inspectors show and hides the editor's other windows, so that the next view opens on the editor alone.
#include "plugin/VelquorPluginUnit.h"

#include "editor/EditorLibraryShare.h"
#include "editor/EditorViewCallbacks.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordPreviewStopper.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/inspectors/UIInspector.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UITimelineInspector.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/RunAsync.h"
#include "generate/generators/PhraseDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{
class OneViewInspector : public UIInspector
{
public:
    OneViewInspector(Context* parent, const char* name) : UIInspector(parent, name, 1)
    {
        auto* view = new UIElement(PRect(0, 0, 100, 100), "view", 0, 10, 64000, 10, 64000, 1, 1);
        view->SetPreferredSize(120, 80);
        AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), view);
    }
};

TEST(PluginUnitWindow, ClosingTheHostsViewClosesTheInspectorsPanelsAndHidesTheChatAndChordSelectorWindows)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    Platform* before = Platform::Current();
    Platform::SetCurrent(&platform);
    {
        PApplication application{"", false};
        application.Run();
        auto* unit = new VelquorPluginUnit(&application, 1);
        unit->CreateEditorWindow();
        ASSERT_TRUE(unit->WaitForEditorReady(480, 250));
        TESKEditor* editor = unit->Editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->GetBusContext(), nullptr);
        // Two panels, one open and one closed, below the editor's own inspectors.
        auto* shown = new OneViewInspector(editor->GetBusContext(), "Shown");
        auto* hidden = new OneViewInspector(editor->GetBusContext(), "Hidden");
        shown->displayer.Go(editor->GetWindow(), PPoint(10, 10), 0);
        ASSERT_TRUE(shown->displayer.IsOpen());
        ASSERT_FALSE(hidden->displayer.IsOpen());

        // The AI chat, a window of its own.
        AIChat& chat = AIChat::Of(*editor);
        chat.OpenChatWindow();
        ASSERT_NE(chat.window, nullptr);
        ASSERT_FALSE(chat.window->IsHidden());
        // The Chord Selector, another.
        auto* palette = dynamic_cast<ChordPaletteContext*>(
            editor->GetBusContext()->FindChild(ChordPaletteContext::kContextName));
        ASSERT_NE(palette, nullptr);
        palette->OpenForFragment(true, nullptr);
        ASSERT_NE(palette->Window(), nullptr);
        // The opening is posted to the selector's window.
        for (int i = 0; i < 100 && palette->Window()->IsHidden(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(palette->Window()->IsHidden());

        unit->CloseEditorWindow();
        EXPECT_FALSE(shown->displayer.IsOpen());
        EXPECT_FALSE(hidden->displayer.IsOpen());
        EXPECT_TRUE(unit->IsWindowClosed());
        ASSERT_NE(chat.window, nullptr);
        EXPECT_TRUE(chat.window->IsHidden()) << "the chat window stayed open after the host's view closed";
        EXPECT_TRUE(palette->Window()->IsHidden())
            << "the Chord Selector stayed open after the host's view closed";

        // The next view shows the editor again, its panels still closed.
        unit->CreateEditorWindow();
        EXPECT_FALSE(shown->displayer.IsOpen());
        unit->Release();
    }
    Platform::SetCurrent(before);
}
// The editor's own inspectors, and one made outside its context tree, across two host views: every panel
// shown closes with the view, and each opens and works again in the next one on the window that lives on.
TEST(PluginUnitWindow, EveryInspectorsPanelClosesWithTheViewAndOpensAgainInTheNext)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    Platform* before = Platform::Current();
    Platform::SetCurrent(&platform);
    {
        PApplication application{"", false};
        application.Run();
        auto* unit = new VelquorPluginUnit(&application, 1);
        unit->CreateEditorWindow();
        ASSERT_TRUE(unit->WaitForEditorReady(480, 250));
        TESKEditor* editor = unit->Editor();
        ASSERT_NE(editor, nullptr);
        Context* bus = editor->GetBusContext();
        ASSERT_NE(bus, nullptr);
        UIWindowBase* window = editor->GetWindow();
        ASSERT_NE(window, nullptr);
        std::vector<UIInspector*> inspectors;
        for (const char* name : {"Transport", "Timeline", "MasterTrack"})
        {
            auto* inspector = dynamic_cast<UIInspector*>(bus->FindChild(name));
            ASSERT_NE(inspector, nullptr) << name << " is not registered in the plug-in";
            inspectors.push_back(inspector);
        }
        auto* stray = new OneViewInspector(nullptr, "Stray");
        inspectors.push_back(stray);
        const auto openAll = [&]
        {
            for (UIInspector* inspector : inspectors)
            {
                SCOPED_TRACE(inspector->Name());
                if (inspector == stray)
                    stray->displayer.Go(window, PPoint(30, 30), 0);
                else
                {
                    // As the song view sends it.
                    PMessage open(FourCC("open"));
                    open.AddPoint("pos", PPoint(30, 30));
                    open.AddPointer("window", static_cast<UIElementWindow*>(window));
                    inspector->MessageReceived(&open);
                }
                EXPECT_TRUE(inspector->displayer.IsOpen());
                EXPECT_EQ(inspector->displayer.window, window);
            }
        };

        for (int view = 0; view < 2; ++view)
        {
            SCOPED_TRACE(view);
            openAll();
            unit->CloseEditorWindow();
            for (UIInspector* inspector : inspectors)
                EXPECT_FALSE(inspector->displayer.IsOpen())
                    << inspector->Name() << " stayed over the closed view";
            unit->CreateEditorWindow();
            EXPECT_EQ(editor->GetWindow(), window) << "the editor keeps its window between views";
        }
        // Used again in the last view; the unit then ends with the panels shown.
        openAll();
        PMessage move(FourCC("MosR"));
        inspectors[1]->MessageReceived(&move);
        stray->Release();
        unit->Release();
    }
    Platform::SetCurrent(before);
}
// A host saving while the editor's window is too busy to answer gets the newest state it had, never an empty
// song: the host would write that into its project in place of the user's song.
TEST(PluginUnitWindow, ASaveTheBusyWindowCannotAnswerGivesTheLastStateAgain)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    Platform* before = Platform::Current();
    Platform::SetCurrent(&platform);
    {
        PApplication application{"", false};
        application.Run();
        auto* unit = new VelquorPluginUnit(&application, 1);
        unit->CreateEditorWindow();
        ASSERT_TRUE(unit->WaitForEditorReady(480, 250));
        UIWindowBase* window = unit->Editor()->GetWindow();
        ASSERT_NE(window, nullptr);

        PBuffer answered;
        unit->GetState(&answered);
        ASSERT_GT(answered.Length(), 0);

        // The window's thread is held by a job of its own until the save has given up on it.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        window->PostLambda(
            [released](PMessage*, void*)
            {
                released.wait();
                return true;
            });
        PBuffer busy;
        unit->GetState(&busy);
        release.set_value();
        ASSERT_EQ(busy.Length(), answered.Length());
        EXPECT_EQ(std::memcmp(busy.Data(), answered.Data(), static_cast<size_t>(answered.Length())), 0);
        unit->Release();
    }
    Platform::SetCurrent(before);
}
// Two plug-in instances in one host process: a topic one editor's song view sends reaches that editor's
// inspectors and none of the other's, and the libraries both editors show stay until the last one ends.
TEST(PluginUnitWindow, TwoInstancesInOneProcessEachHearOnlyTheirOwnEditorsTopics)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    Platform* before = Platform::Current();
    Platform::SetCurrent(&platform);
    {
        PApplication application{"", false};
        application.Run();
        VelquorPluginUnit* units[2] = {new VelquorPluginUnit(&application, 1),
                                       new VelquorPluginUnit(&application, 2)};
        RecordingContext* heard[2] = {};
        SongEditorContext* songEditors[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            units[i]->CreateEditorWindow();
            ASSERT_TRUE(units[i]->WaitForEditorReady(480, 250)) << i;
            TESKEditor* editor = units[i]->Editor();
            ASSERT_NE(editor, nullptr);
            songEditors[i] = SongEditorContext::Of(editor);
            ASSERT_NE(songEditors[i], nullptr);
            // As an inspector of that editor listens.
            heard[i] = new RecordingContext(editor->GetBusContext(), "listener");
            heard[i]->Subscribe("FragmentSelectionChanged");
        }
        ASSERT_NE(units[0]->Editor()->GetBusContext()->Bus(), units[1]->Editor()->GetBusContext()->Bus());
        for (int from = 0; from < 2; ++from)
        {
            SCOPED_TRACE(from);
            const int counts[2] = {heard[0]->Count(), heard[1]->Count()};
            // Under the window's lock, as the song view sends it: the inspectors that hear it redraw.
            UIWindowBase* window = units[from]->Editor()->GetWindow();
            ASSERT_NE(window, nullptr);
            const bool locked = window->LockWindow();
            songEditors[from]->Broadcast("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
            if (locked) window->UnlockWindow();
            EXPECT_EQ(heard[from]->Count(), counts[from] + 1) << "the own editor's topic";
            EXPECT_EQ(heard[1 - from]->Count(), counts[1 - from]) << "the other instance's topic";
        }
        // Code run for one editor's window, and the jobs it starts, finds that editor, its Chord Selector and
        // its own contexts by name, not the other instance's: before, the editor made last and the first
        // instance's contexts, for both.
        struct Found
        {
            TESKEditor* current = nullptr;
            Context* songEditor = nullptr;
            TESKEditor* fromJob = nullptr;
            ChordPaletteContext* palette = nullptr;
        };
        auto lookFrom = [](UIWindowBase* window)
        {
            auto found = std::make_shared<std::promise<Found>>();
            window->RunOnWindowThread(
                [found]
                {
                    Found seen;
                    seen.current = TESKEditor::Current();
                    seen.songEditor = Context::FindByName("songeditor").Get();
                    seen.palette = ChordPaletteContext::Current();
                    auto fromJob = std::make_shared<std::promise<TESKEditor*>>();
                    auto jobFound = fromJob->get_future();
                    if (!RunAsync([fromJob] { fromJob->set_value(TESKEditor::Current()); }))
                        fromJob->set_value(nullptr);
                    seen.fromJob = jobFound.get();
                    found->set_value(seen);
                });
            auto future = found->get_future();
            return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? future.get()
                                                                                          : Found{};
        };
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            const Found found = lookFrom(units[i]->Editor()->GetWindow());
            EXPECT_EQ(found.current, units[i]->Editor());
            EXPECT_EQ(found.songEditor, songEditors[i]);
            EXPECT_EQ(found.fromJob, units[i]->Editor());
            EXPECT_EQ(found.palette,
                      units[i]->Editor()->GetBusContext()->FindChild(ChordPaletteContext::kContextName))
                << "F10 and the chord tools open this instance's Chord Selector";
        }
        EXPECT_EQ(TESKEditor::Current(), units[1]->Editor())
            << "a thread that works for no editor: the last one";

        // The libraries are the process's: the first instance's end leaves them to the second, whose browsers
        // still show them (and read them as they end), and only the last instance's end deletes them.
        PhraseDB* phrases = GetPhraseDB();
        ASSERT_NE(phrases, nullptr);
        EXPECT_EQ(EditorLibraryHolders(), 2);
        units[0]->Release();
        EXPECT_EQ(GetPhraseDB(), phrases) << "the first instance's end deleted the libraries the second uses";
        EXPECT_EQ(lookFrom(units[1]->Editor()->GetWindow()).current, units[1]->Editor())
            << "the other instance's end leaves this one its editor";
        EXPECT_EQ(EditorLibraryHolders(), 1);
        units[1]->Release();
        EXPECT_EQ(GetPhraseDB(), nullptr);
        EXPECT_EQ(EditorLibraryHolders(), 0);
    }
    Platform::SetCurrent(before);
}
// Two plug-in instances in one host process preview apart: each editor keeps its own chord preview timing and
// stopper (which goes on for the second instance after the first one's end), and the button a preview started
// from belongs to the editor of the thread that set it. Before, one stopper made for the first editor polled
// a timing both shared, and went on with the first editor after its end; the second instance's button took
// the first one's place.
TEST(PluginUnitWindow, TwoInstancesInOneProcessEachStopTheirOwnPreviews)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    Platform* before = Platform::Current();
    Platform::SetCurrent(&platform);
    {
        PApplication application{"", false};
        application.Run();
        VelquorPluginUnit* units[2] = {new VelquorPluginUnit(&application, 1),
                                       new VelquorPluginUnit(&application, 2)};
        for (VelquorPluginUnit* unit : units)
        {
            unit->CreateEditorWindow();
            ASSERT_TRUE(unit->WaitForEditorReady(480, 250));
        }
        const auto onWindow = [](VelquorPluginUnit* unit, std::function<void()> work)
        {
            auto done = std::make_shared<std::promise<void>>();
            unit->Editor()->GetWindow()->RunOnWindowThread(
                [done, work]
                {
                    work();
                    done->set_value();
                });
            return done->get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        };
        UIButton buttons[2];
        for (int i = 0; i < 2; ++i)
        {
            TESKEditor* editor = units[i]->Editor();
            EXPECT_EQ(PreviewTimeoutThreadUsers(editor), 2) << "the song editor and the Chord Selector";
            ASSERT_TRUE(onWindow(units[i],
                                 [&, i, editor]
                                 {
                                     EXPECT_EQ(&ChordPreviewTiming(), &editor->ChordTiming()) << i;
                                     SetPreviewButton(&buttons[i], editor->GetWindow());
                                 }));
        }
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(onWindow(units[i], [&, i] { EXPECT_EQ(GetPreviewButton(), &buttons[i]) << i; }));

        TESKEditor* first = units[0]->Editor();
        ASSERT_TRUE(onWindow(units[0], [] { SetPreviewButton(nullptr, nullptr); }));
        units[0]->Release();
        EXPECT_EQ(PreviewTimeoutThreadUsers(first), 0);
        // A short click's preview on the second instance, due at once: its own stopper ends it.
        TESKEditor* second = units[1]->Editor();
        using namespace chord_preview_option;
        ASSERT_TRUE(onWindow(units[1],
                             [&]
                             {
                                 SetPreviewButton(nullptr, nullptr);
                                 ChordPreviewTiming().lastStart.store(1);
                                 ScheduleChordPreviewStop(kWithActiveTrack | kChord, 1);
                             }));
        EXPECT_EQ(second->ChordTiming().stopDeadline.load(), 2);
        for (int i = 0; i < 100 && second->ChordTiming().stopDeadline.load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(second->ChordTiming().stopDeadline.load(), 0)
            << "the second instance's preview was not stopped";
        units[1]->Release();
    }
    Platform::SetCurrent(before);
}
} // namespace
