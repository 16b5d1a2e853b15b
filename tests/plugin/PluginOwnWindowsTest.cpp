// The inspectors' and the browsers' own windows inside a host: the plug-in object made in the test's process,
// its view attached without a parent window. With "open inspectors in separate window" and "open browsers in
// separate window" on, an inspector and the browsers open in windows of their own beside the editor's; the
// host taking the view away takes the inspector's window with it and the browsers back into the page, and
// the next view shows the browsers' window again and opens the inspector's anew. Keys typed into a field of
// the browsers' window reach the field. The plug-in then ends with the windows shown.
#include "tests/plugin/InProcessPlugin.h"
#include "tests/plugin/VST3TestHost.h"

#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/inspectors/UIInspector.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/KitTextEditor.h"
#include "platform/vst/X11EmbedPlatform.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace plugin_own_windows_test
{
namespace
{
using namespace vst3_test_host;

class PluginOwnWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        plugin.component = owned(in_process_plugin::Create());
        ASSERT_EQ(plugin.component->initialize(&host), kResultOk);
        plugin.processor = FUnknownPtr<IAudioProcessor>(plugin.component);
        plugin.controller = FUnknownPtr<IEditController>(plugin.component);
        ASSERT_TRUE(plugin.Ok());
        ASSERT_TRUE(Attach());
        platform = dynamic_cast<HeadlessPlatform*>(Platform::Current());
        ASSERT_NE(platform, nullptr);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                TESKEditor* editor = Editor();
                return editor != nullptr && editor->IsReady() && SongEditorContext::Of(editor) != nullptr &&
                       SongEditorContext::Of(editor)->BrowserTabs() != nullptr;
            }))
            << "the editor never came up";
        editor = Editor();
        songEditor = SongEditorContext::Of(editor);
        window = editor->GetWindow();
        ASSERT_NE(window, nullptr);
        OnEditorThread(
            [&]
            {
                EditorPreferences& preferences = editor->Preferences();
                preferences.open_inspectors_in_separate_window = 1;
                preferences.open_inspector_windows_on_top = 1;
                preferences.open_browsers_in_separate_window = 1;
                preferences.open_browsers_window_on_top = 1;
            });
    }
    void TearDown() override
    {
        if (view)
        {
            view->removed();
            view = nullptr;
        }
        if (plugin.component) Terminate(plugin);
    }

    TESKEditor* Editor() { return in_process_plugin::EditorOf(plugin.component.get()); }

    bool Attach()
    {
        view = owned(plugin.controller->createView(ViewType::kEditor));
        return view && view->attached(nullptr, "X11EmbedWindowID") == kResultTrue;
    }
    void Remove()
    {
        ASSERT_TRUE(view);
        view->removed();
        view = nullptr;
    }

    // Runs the platform's events and main-thread jobs, as a host's run loop does, until done or 60 s.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (platform != nullptr)
            {
                platform->PumpPendingEvents();
                // The plug-in's platform runs its jobs and the frames asked for where a host's run loop
                // calls it.
                if (auto* x11 = dynamic_cast<X11EmbedPlatform*>(platform))
                    x11->Service();
                else
                    platform->RunFrames();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Work on a window's thread, as the user's clicks come.
    void OnThreadOf(UIWindowBase* of, const std::function<void()>& work)
    {
        std::atomic<bool> done{false};
        of->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.store(true);
                return true;
            });
        ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    }
    void OnEditorThread(const std::function<void()>& work) { OnThreadOf(window, work); }

    // The live window of that name that is shown, or null.
    static UIKitWindow* ShownWindow(const char* name)
    {
        for (UIKitWindow* each : UIKitWindow::LiveWindows())
            if (std::string(each->Name()) == name && !each->IsHidden()) return each;
        return nullptr;
    }
    static int LiveWindowsNamed(const char* name)
    {
        int count = 0;
        for (UIKitWindow* each : UIKitWindow::LiveWindows())
            if (std::string(each->Name()) == name) ++count;
        return count;
    }

    // The transport inspector opened as the song view opens it.
    UIInspector* OpenTransportInspector()
    {
        auto* inspector = dynamic_cast<UIInspector*>(editor->GetBusContext()->FindChild("MasterTrack"));
        EXPECT_NE(inspector, nullptr);
        if (inspector == nullptr) return nullptr;
        OnEditorThread(
            [&]
            {
                PMessage open(FourCC("open"));
                open.AddPoint("pos", PPoint(30, 30));
                open.AddPointer("window", static_cast<UIElementWindow*>(window));
                inspector->MessageReceived(&open);
            });
        return inspector;
    }
    void ShowBrowsers()
    {
        OnEditorThread([&] { songEditor->SetBrowsersConfig(songEditor->browsers_config | 1); });
    }
    bool TabsIn(UIWindowBase* where)
    {
        bool in = false;
        OnEditorThread([&]
                       { in = songEditor->BrowserTabs()->Window() == static_cast<UIElementWindow*>(where); });
        return in;
    }

    void Input(UIKitWindow* to, KitEventType type, PPoint where = PPoint(), int32_t key = 0,
               const char* text = "")
    {
        kit_event made;
        made.type = type;
        made.window = to->GetNativeWindow();
        made.where = where;
        made.key = key;
        made.text = PString(text);
        if (type == KitEventType::MouseDown || type == KitEventType::MouseUp)
        {
            made.button = 1;
            made.clicks = 1;
        }
        platform->Inject(made);
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    NamedHost host{"Test Host"};
    Instance plugin;
    IPtr<IPlugView> view;
    HeadlessPlatform* platform = nullptr;
    TESKEditor* editor = nullptr;
    SongEditorContext* songEditor = nullptr;
    UIWindowBase* window = nullptr;
};

// Over three views: the inspector and the browsers in their own windows, kept above the others; the view
// removed, neither window is left and the browsers are back in the editor's page; the next view shows the
// browsers' window again by itself and the inspector's on its next opening.
TEST_F(PluginOwnWindows, TheInspectorsAndBrowsersWindowsGoWithTheViewAndComeBackWithTheNext)
{
    ShowBrowsers();
    for (int shown = 0; shown < 3; ++shown)
    {
        SCOPED_TRACE(shown);
        UIInspector* inspector = OpenTransportInspector();
        ASSERT_NE(inspector, nullptr);
        ASSERT_TRUE(PumpUntil([] { return ShownWindow("inspector") != nullptr; }))
            << "the inspector did not open in a window of its own";
        UIWindowBase* own = inspector->displayer.separateWindow;
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(ShownWindow("inspector"), own);
        EXPECT_EQ(inspector->displayer.layerId, 0u) << "the inspector opened as a layer too";
        EXPECT_TRUE(inspector->displayer.IsOpen());
        ASSERT_TRUE(PumpUntil([] { return ShownWindow("browsers") != nullptr; }))
            << "the browsers did not show in a window of their own";
        UIKitWindow* browsers = ShownWindow("browsers");
        EXPECT_TRUE(TabsIn(browsers));
        for (UIKitWindow* each : {static_cast<UIKitWindow*>(own), browsers})
            EXPECT_TRUE(platform->IsWindowAlwaysOnTop(each->GetNativeWindow())) << each->Name();

        Remove();
        EXPECT_EQ(LiveWindowsNamed("inspector"), 0) << "the inspector's window outlived the view";
        EXPECT_EQ(inspector->displayer.separateWindow, nullptr);
        EXPECT_EQ(inspector->displayer.window, nullptr);
        EXPECT_FALSE(inspector->displayer.IsOpen());
        EXPECT_EQ(LiveWindowsNamed("browsers"), 0) << "the browsers' window outlived the view";
        EXPECT_TRUE(TabsIn(window)) << "the browsers are not back in the editor's page";
        EXPECT_EQ(songEditor->browsers_config & 1, 1) << "the browsers count as closed";

        ASSERT_TRUE(Attach());
        EXPECT_EQ(Editor(), editor);
        EXPECT_EQ(editor->GetWindow(), window);
        ASSERT_TRUE(PumpUntil([] { return ShownWindow("browsers") != nullptr; }))
            << "the browsers' window did not come back with the view";
        EXPECT_TRUE(TabsIn(ShownWindow("browsers")));
        EXPECT_EQ(ShownWindow("inspector"), nullptr) << "the next view opened with the inspector's window";
    }
}

// A click into the phrase browser's search field in the browsers' own window opens the field's editor there,
// and what is typed is the field's: the keys of a window of ours beside the host's reach its fields.
TEST_F(PluginOwnWindows, KeysTypedInTheBrowsersWindowReachItsSearchField)
{
    ShowBrowsers();
    ASSERT_TRUE(PumpUntil([] { return ShownWindow("browsers") != nullptr; }));
    UIKitWindow* own = ShownWindow("browsers");
    auto* phrases = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild("UIPhraseDB"));
    ASSERT_NE(phrases, nullptr);
    // Where the window showed the field: read just after one of its frames was shown, under its lock and with
    // no layout pending. The search row shown here keeps the 1x1 frame it was made with (at the page's left
    // edge, over the collapse button) until the window's next frame lays it out, and that pass runs on the
    // host's thread beside the window's own: the field's frame read on the window's thread may be either.
    // The first look is asked for in the step that shows the row, before any frame could lay it out.
    struct shown_field
    {
        std::atomic<bool> read{false};
        PPoint centre{-1, -1};
    };
    auto whereShown = [&](const std::function<void()>& before)
    {
        auto seen = std::make_shared<shown_field>();
        OnThreadOf(own,
                   [&]
                   {
                       if (before) before();
                       own->RedrawAll();
                       own->CallAfterNextFrame(
                           [own, phrases, seen]
                           {
                               if (own->LockWindow())
                               {
                                   UITextControl* search = phrases->SearchField();
                                   if (!own->IsRelayoutPending() && search != nullptr &&
                                       search->Window() == static_cast<UIElementWindow*>(own) &&
                                       !search->Parent()->IsHidden())
                                   {
                                       const PRect frame = search->GetFrame();
                                       if (frame.Width() > 0 && frame.left >= 0)
                                           seen->centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                                                 std::floor((frame.top + frame.bottom) / 2));
                                   }
                                   own->UnlockWindow();
                               }
                               seen->read.store(true, std::memory_order_release);
                           });
                   });
        PumpUntil([&] { return seen->read.load(std::memory_order_acquire); });
        return seen->centre;
    };
    PPoint at = whereShown(
        [&]
        {
            songEditor->BrowserTabs()->SelectTab(0, true);
            phrases->SetShowSearch(true);
        });
    ASSERT_TRUE(at.x >= 0 || PumpUntil([&] { return (at = whereShown(nullptr)).x >= 0; }))
        << "no search field shown in the browsers' window";
    auto editing = [&]
    {
        std::shared_ptr<KitTextEditor> typing = own->KitEditor();
        return typing != nullptr && typing->HasFocus();
    };
    Input(own, KitEventType::MouseDown, at);
    Input(own, KitEventType::MouseUp, at);
    ASSERT_TRUE(PumpUntil(editing)) << "the click at (" << at.x << ", " << at.y
                                    << ") did not open the field's editor";
    for (const char* typed : {"p", "a", "d"})
    {
        Input(own, KitEventType::KeyDown, PPoint(), typed[0]);
        Input(own, KitEventType::TextInput, PPoint(), 0, typed);
        Input(own, KitEventType::KeyUp, PPoint(), typed[0]);
    }
    std::string text;
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            OnThreadOf(own, [&] { text = own->GetEditedText().String(); });
            return text == "pad";
        }))
        << "the field holds \"" << text << "\"";
}
} // namespace
} // namespace plugin_own_windows_test
