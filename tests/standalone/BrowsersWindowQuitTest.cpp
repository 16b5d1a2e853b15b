// The standalone program with the browsers in a window of their own: the program still ends cleanly when its
// main window is closed with that window shown: the browsers come back into the page first and go with it.
#include "tests/standalone/StandaloneRunFixture.h"

#include "editor/EditorPreferences.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/PLooper.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace browsers_window_quit_test
{
namespace
{
using namespace standalone_run;

// Runs the whole program once, with a callback that presses the "Browsers" button and then closes
// the main window. The callback only records window counts and where the tabs ended up in locals;
// these are judged after RunWith has returned, together with the exit result, the saved settings
// and the windows left.
class BrowsersWindowQuit : public StandaloneRun
{
};

TEST_F(BrowsersWindowQuit, TheProgramEndsWithTheBrowsersShownInTheirOwnWindow)
{
    int32_t windowsBefore = 0;
    int32_t windowsWhileOpen = 0;
    bool tabsInOwnWindow = false;
    const int32_t result = RunWith(
        [&]
        {
            windowsBefore = UIKitWindow::CountLiveWindows();
            TESKEditor* editor = app->Editor();
            OnWindowThread(editor,
                           [&]
                           {
                               // Set before the press below, so that the button is invoked with
                               // the option already on.
                               editor->Preferences().open_browsers_in_separate_window = 1;
                               SongEditorContext* songEditor = SongEditorContext::Of(editor);
                               UITabGroup* tabs = editor->MainTabs();
                               auto* button =
                                   tabs != nullptr && tabs->cornerElement != nullptr
                                       ? dynamic_cast<UIButton*>(tabs->cornerElement->FindChild("Browsers"))
                                       : nullptr;
                               // Leaving here keeps tabsInOwnWindow false, so a missing button
                               // fails the expectation after the run instead of crashing inside
                               // it.
                               if (songEditor == nullptr || button == nullptr) return;
                               button->Invoke(1);
                               UIElementWindow* shownIn = songEditor->BrowserTabs()->Window();
                               // Tabs attached to no window do not count as shown in their own.
                               tabsInOwnWindow = shownIn != nullptr && shownIn != editor->GetWindow();
                           });
            // Counted before the close, while both windows should exist: with 1 before, 2 is
            // expected here.
            windowsWhileOpen = UIKitWindow::CountLiveWindows();
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(tabsInOwnWindow);
    EXPECT_EQ(windowsWhileOpen, windowsBefore + 1);
    EXPECT_EQ(app->Editor(), nullptr);
    EXPECT_TRUE(application.SettingsSaved());
    // Waits for the count to reach zero, rather than reading it once.
    EXPECT_TRUE(WaitFor([] { return UIKitWindow::CountLiveWindows() == 0; }))
        << UIKitWindow::CountLiveWindows() << " windows left";
}
} // namespace
} // namespace browsers_window_quit_test
