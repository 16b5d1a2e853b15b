// The Composition page's corner under the track headers: the information icon and the two "Help" buttons, in
// the editor's built window: the editing help toggles its bubble of gestures, the shortcuts help shows the
// "Keyboard Shortcuts" settings page.
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/settings/SettingsWindow.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct help_state
{
    std::vector<std::string> cornerHelp;
    bool informationEnabled = true;
    bool barStartsAtLanes = false;
    int helpLayersAfterFirst = 0;
    int helpLayersAfterSecond = 0;
    bool helpLooksAsItDid = true;
    float optionsLeft = 0;
    float lanesLeft = 0;
    float optionsLeftWider = 0;
    float lanesLeftWider = 0;
    std::string mainTab;
    std::string settingsTab;
};

int CountHelpLayers(UIWindowBase& window)
{
    int count = 0;
    for (int i = 0; i < window.CountLayers(); ++i)
        if (UIElement* element = window.LayerAt(i)->element)
            if (element->FindIf(
                    [](UIElement* e)
                    {
                        const char* name = e->GetName();
                        return name != nullptr && std::string(name) == "keyhelp";
                    }) != nullptr)
                ++count;
    return count;
}

std::string SelectedTabName(const UITabGroup* tabs)
{
    if (tabs == nullptr || tabs->GetSelectedTab() < 0) return "";
    return tabs->TabAt(tabs->GetSelectedTab())->name.String();
}

TEST(SongViewHelpButtons, TheEditingHelpTogglesItsBubbleAndTheShortcutsHelpShowsTheirSettingsPage)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    HeadlessPlatform platform;
    Platform::SetCurrent(&platform);
    PApplication application{"", false};
    ASSERT_EQ(application.ChooseDataFolder(), 0);
    application.Settings().SetInt32("updchkint", 0);
    // Neither a first start nor the first after an update. The build posts that start's notice to the window,
    // which shows it at its first frame after that, so that it could come before the help's bubble and lie
    // over its picture. The window is built here without the start that reads the preferences: the version
    // they were last saved by is set as the start would have read it.
    application.Settings().SetInt32("firsttimeV2", 0);

    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    editor->Options().lastVersion.SetTo(kEditorVersionText);
    RegisterSongEditorPanel(*editor, nullptr);
    RegisterSettingsWindow(*editor, SettingsDeliverable::Plugin, nullptr);
    editor->BuildEditorWindow();
    UIWindowBase* window = editor->GetWindow();
    ASSERT_NE(window, nullptr);

    std::promise<help_state> read;
    window->PostLambda(
        [&](PMessage*, void*)
        {
            help_state state;
            SongView* view = SongEditorContext::SongViewOf(editor);
            UIScrollGroup* scroll = view != nullptr ? view->scroll_group : nullptr;
            if (scroll == nullptr)
            {
                read.set_value(state);
                return true;
            }
            for (UIElement* extra : scroll->extras)
                if (auto* button = dynamic_cast<UIButton*>(extra))
                    state.cornerHelp.emplace_back(button->HelpText().String());
            if (auto* information = dynamic_cast<UIButton*>(scroll->extras[0]))
                state.informationEnabled = information->IsEnabled();
            // The bar leaves the corner to the buttons: it starts where the lanes do.
            state.barStartsAtLanes =
                scroll->GetScrollbar(false)->GetFrame().left > scroll->extras[2]->GetFrame().right;

            // The toolbar's editing options start where the lanes do, also after the header column widens.
            window->RecalculateLayout2(true);
            UIElement* options = view->idea_tool_group;
            const auto lanes = [&] {
                return view->GetFrame().left + static_cast<float>(view->header_width) +
                       view->idea_column_width;
            };
            state.optionsLeft = options->GetFrame().left;
            state.lanesLeft = lanes();
            view->header_width += 40;
            SongEditorContext::Of(editor)->AlignToolbarSpacer();
            window->RecalculateLayout2(true);
            state.optionsLeftWider = options->GetFrame().left;
            state.lanesLeftWider = lanes();
            view->header_width -= 40;
            SongEditorContext::Of(editor)->AlignToolbarSpacer();
            window->RecalculateLayout2(true);

            view->help_keys_button->Invoke(1);
            state.helpLayersAfterFirst = CountHelpLayers(*window);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
            // Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
            if (window->CountLayers() > 0)
            {
                window->RecalculateLayout2(true);
                UIElement* bubble = window->LayerAt(window->CountLayers() - 1)->element;
                const PRect frame = bubble->GetFrame();
                const PPoint at(frame.left, frame.top);
                bubble->MoveTo(PPoint(0, 0), false);
                PDrawSurface surface =
                    WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
                DrawElementTree(&surface, bubble, surface.Bounds());
                bubble->MoveTo(at, false);
                state.helpLooksAsItDid = MatchesGolden(surface, "songview_keyboard_help");
            }
#endif
            view->help_keys_button->Invoke(1);
            state.helpLayersAfterSecond = CountHelpLayers(*window);

            view->help_keyboard_button->Invoke(1);
            UITabGroup* mainTabs = editor->MainTabs();
            state.mainTab = SelectedTabName(mainTabs);
            const int settings = mainTabs != nullptr ? mainTabs->FindTab("Settings") : -1;
            if (settings >= 0)
                state.settingsTab =
                    SelectedTabName(dynamic_cast<UITabGroup*>(mainTabs->TabAt(settings)->page));
            read.set_value(state);
            return true;
        });
    const help_state state = read.get_future().get();
    EXPECT_EQ(state.cornerHelp,
              (std::vector<std::string>{"Show help", "Show help for editing", "Show keyboard shortcuts"}));
    EXPECT_FALSE(state.informationEnabled) << "the information icon is a label";
    EXPECT_TRUE(state.barStartsAtLanes);
    // Six pixels into the lanes, as the spacer is set.
    EXPECT_NEAR(state.optionsLeft, state.lanesLeft + 6, 1);
    EXPECT_NEAR(state.optionsLeftWider, state.lanesLeftWider + 6, 1);
    EXPECT_GT(state.lanesLeftWider, state.lanesLeft);
    EXPECT_EQ(state.helpLayersAfterFirst, 1);
    EXPECT_EQ(state.helpLayersAfterSecond, 0) << "a second click closes the help";
    EXPECT_TRUE(state.helpLooksAsItDid);
    EXPECT_EQ(state.mainTab, "Settings");
    EXPECT_EQ(state.settingsTab, "Keyboard Shortcuts");

    ShutDownEditor(editor);
    Platform::SetCurrent(nullptr);
}

// What the settings show of the model's download row: the pages selected, the row's frame and the frame of
// the list's view.
struct download_row_view
{
    std::string mainTab, settingsTab;
    bool rowFound = false;
    PRect row, shown;
    bool InView() const { return rowFound && row.top >= shown.top && row.bottom <= shown.bottom; }
};

// Read on the window's thread after laying the window out.
download_row_view ReadDownloadRow(UIKitWindow& window, TESKEditor& editor)
{
    download_row_view state;
    std::promise<void> read;
    window.PostLambda(
        [&](PMessage*, void*)
        {
            window.RecalculateLayout2(true);
            UITabGroup* mainTabs = editor.MainTabs();
            state.mainTab = SelectedTabName(mainTabs);
            const int settings = mainTabs != nullptr ? mainTabs->FindTab("Settings") : -1;
            auto* pages =
                settings >= 0 ? dynamic_cast<UITabGroup*>(mainTabs->TabAt(settings)->page) : nullptr;
            state.settingsTab = SelectedTabName(pages);
            UIElement* page = pages != nullptr && pages->GetSelectedTab() >= 0
                                  ? pages->TabAt(pages->GetSelectedTab())->page
                                  : nullptr;
            UIElement* list = page != nullptr
                                  ? page->FindIf([](UIElement* element)
                                                 { return dynamic_cast<UIList*>(element) != nullptr; })
                                  : nullptr;
            UIElement* row = list != nullptr
                                 ? list->FindIf(
                                       [](UIElement* element) {
                                           return element->GetName() != nullptr &&
                                                  std::string(element->GetName()) == "local_model_row";
                                       })
                                 : nullptr;
            if (row != nullptr && list->Parent() != nullptr)
            {
                state.rowFound = true;
                state.row = row->GetFrame();
                state.shown = list->Parent()->GetFrame();
            }
            read.set_value();
            return true;
        });
    read.get_future().get();
    return state;
}

// The page scrolls the row into view once its list is laid out, on the window's thread after the answer:
// read until it has (a loaded machine may take a while).
download_row_view WaitForDownloadRowInView(UIKitWindow& window, TESKEditor& editor)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        const download_row_view state = ReadDownloadRow(window, editor);
        if (state.InView() || std::chrono::steady_clock::now() >= deadline) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ExpectDownloadRowInView(const download_row_view& state)
{
    EXPECT_EQ(state.mainTab, "Settings");
    EXPECT_EQ(state.settingsTab, "Miscellaneous");
    ASSERT_TRUE(state.rowFound) << "the page lists no model download row";
    EXPECT_GE(state.row.top, state.shown.top) << "the download row lies above the list's view";
    EXPECT_LE(state.row.bottom, state.shown.bottom) << "the download row lies below the list's view";
}

TESKEditor* BuildEditorWithoutTheModel(PApplication& application)
{
    application.Settings().SetInt32("updchkint", 0);
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    RegisterSongEditorPanel(*editor, nullptr);
    RegisterSettingsWindow(*editor, SettingsDeliverable::Standalone, nullptr);
    editor->BuildEditorWindow();
    return editor;
}

// Without the phrase model the "AI suggestions" say where to install it, and the settings show that place:
// the "Miscellaneous" page, scrolled so that the model's download row is in view.
TEST(SongViewHelpButtons, WithoutTheModelAISuggestionsShowTheModelsDownloadRow)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    HeadlessPlatform platform;
    Platform::SetCurrent(&platform);
    PApplication application{"", false};
    ASSERT_EQ(application.ChooseDataFolder(), 0);
    TESKEditor* editor = BuildEditorWithoutTheModel(application);
    auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
    ASSERT_NE(window, nullptr);
    window->PostLambda(
        [&](PMessage*, void*)
        {
            SongEditorContext::Of(editor)->AIButton()->Invoke(1);
            return true;
        });
    question_answers::asked_question asked;
    ASSERT_TRUE(question_answers::AnswerQuestion(platform, *window, 0, &asked));
    EXPECT_EQ(asked.title, "AI model not installed");
    ExpectDownloadRowInView(WaitForDownloadRowInView(*window, *editor));

    ShutDownEditor(editor);
    Platform::SetCurrent(nullptr);
}

// The click is handled on the window's thread and the window is laid out at the main thread's frames: a
// loaded machine can hold the main thread until after the click, which then finds a window not laid out yet.
// Here the main thread runs no frame until the click has asked its question: the row is in view all the same.
TEST(SongViewHelpButtons, AISuggestionsClickedBeforeTheWindowsLayoutShowTheModelsDownloadRow)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    HeadlessPlatform platform;
    Platform::SetCurrent(&platform);
    PApplication application{"", false};
    ASSERT_EQ(application.ChooseDataFolder(), 0);
    TESKEditor* editor = BuildEditorWithoutTheModel(application);
    auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
    ASSERT_NE(window, nullptr);
    // What the build left for the main thread runs first; nothing of it lays the window out.
    platform.RunMainThreadJobs();
    std::atomic<float> pagesWidthAtClick{0};
    window->PostLambda(
        [&](PMessage*, void*)
        {
            pagesWidthAtClick = editor->MainTabs()->GetFrame().Width();
            SongEditorContext::Of(editor)->AIButton()->Invoke(1);
            return true;
        });
    // The main thread's jobs alone (the question's layer opens in one), no frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window->OpenQuestionLayers().empty() && std::chrono::steady_clock::now() < deadline)
    {
        platform.RunMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(window->OpenQuestionLayers().empty()) << "the click asked no question";
    EXPECT_LT(pagesWidthAtClick.load(), window->GetBounds().Width())
        << "the window was laid out before the click";
    question_answers::asked_question asked;
    ASSERT_TRUE(question_answers::AnswerQuestion(platform, *window, 0, &asked));
    EXPECT_EQ(asked.title, "AI model not installed");
    ExpectDownloadRowInView(WaitForDownloadRowInView(*window, *editor));

    ShutDownEditor(editor);
    Platform::SetCurrent(nullptr);
}
} // namespace
