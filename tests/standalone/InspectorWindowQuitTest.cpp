// The standalone program with inspectors in windows of their own: an inspector opened while the option is on
// shows in a second window, and the program still ends cleanly when its main window is closed with that
// window open (the inspector's window goes first, with the panel it shows) or hidden by its own close button.
#include "tests/standalone/StandaloneRunFixture.h"

#include "editor/EditorPreferences.h"
#include "editor/inspectors/UIInspector.h"
#include "framework/Context.h"
#include "framework/PLooper.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

namespace inspector_window_quit_test
{
namespace
{
using namespace standalone_run;

class InspectorWindowQuit : public StandaloneRun
{
protected:
    // Opens the transport inspector with the option on; its own window, or null.
    UIWindowBase* OpenTransportInWindow()
    {
        TESKEditor* editor = app->Editor();
        UIWindowBase* own = nullptr;
        OnWindowThread(editor,
                       [&]
                       {
                           editor->Preferences().open_inspectors_in_separate_window = 1;
                           Context* bus = editor->GetBusContext();
                           auto* inspector = bus != nullptr
                                                 ? dynamic_cast<UIInspector*>(bus->FindChild("Transport"))
                                                 : nullptr;
                           if (inspector == nullptr) return;
                           inspector->displayer.Go(editor->GetWindow(), PPoint(40, 40), 0x49);
                           own = inspector->displayer.separateWindow;
                       });
        return own;
    }
};

TEST_F(InspectorWindowQuit, TheProgramEndsWithAnInspectorOpenInItsOwnWindow)
{
    int32_t windowsWhileOpen = 0;
    int32_t windowsBefore = 0;
    const int32_t result = RunWith(
        [&]
        {
            windowsBefore = UIKitWindow::CountLiveWindows();
            UIWindowBase* own = OpenTransportInWindow();
            ASSERT_NE(own, nullptr);
            windowsWhileOpen = UIKitWindow::CountLiveWindows();
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(windowsWhileOpen, windowsBefore + 1);
    EXPECT_EQ(app->Editor(), nullptr);
    EXPECT_TRUE(application.SettingsSaved());
    EXPECT_TRUE(WaitFor([] { return UIKitWindow::CountLiveWindows() == 0; }))
        << UIKitWindow::CountLiveWindows() << " windows left";
}

TEST_F(InspectorWindowQuit, AnInspectorWindowHiddenByItsCloseButtonDoesNotHoldTheProgram)
{
    const int32_t result = RunWith(
        [&]
        {
            UIWindowBase* own = OpenTransportInWindow();
            ASSERT_NE(own, nullptr);
            own->PostMessage(looper_code::kQuitRequest);
            ASSERT_TRUE(WaitFor([own] { return own->IsHidden(); }));
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(WaitFor([] { return UIKitWindow::CountLiveWindows() == 0; }))
        << UIKitWindow::CountLiveWindows() << " windows left";
}
} // namespace
} // namespace inspector_window_quit_test
