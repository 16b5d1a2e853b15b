// Compiled outside the unity batches: it includes Xlib.
// Exclusive keyboard access in the real window on a virtual X server, beside its headless twin: with the
// toolbar's Keyboard button on, a click into the window, and with "Enable keyboard focus when mouse enters
// window" the pointer coming back into it, take X's keyboard focus from another window that held it. There
// is no window manager to give it on a click.
#include "editor/KeyboardAccessOptions.h"
#include "platform/kit/KeyCodes.h"

#include "tests/standalone/WindowTwins.h"

#include "tests/support/Xlib.h"
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace keyboard_focus_xvfb_test
{
namespace
{
using namespace window_twins;

// A window of another program, which takes X's keyboard focus when asked.
class OtherWindow
{
public:
    OtherWindow(int x, int y) : fDisplay(XOpenDisplay(nullptr))
    {
        if (fDisplay == nullptr) return;
        fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), x, y, 200, 150, 0, 0, 0x404040);
        XMapWindow(fDisplay, fWindow);
        XSync(fDisplay, False);
    }
    ~OtherWindow()
    {
        if (fDisplay == nullptr) return;
        if (fWindow != 0) XDestroyWindow(fDisplay, fWindow);
        XCloseDisplay(fDisplay);
    }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    bool Ok() const { return fDisplay != nullptr && fWindow != 0; }
    std::string Id() const { return std::to_string(fWindow); }
    void TakeFocus()
    {
        XSetInputFocus(fDisplay, fWindow, RevertToParent, CurrentTime);
        XSync(fDisplay, False);
    }

private:
    Display* fDisplay;
    Window fWindow = 0;
};

// The window X gives the keys to, as xdotool tells it; waited for up to three seconds to become wanted.
std::string FocusSettlesOn(const std::string& wanted)
{
    std::string focused;
    for (int i = 0; i < 30; ++i)
    {
        focused = xvfb::Capture({"xdotool", "getwindowfocus"});
        focused = focused.substr(0, focused.find('\n'));
        if (focused == wanted) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return focused;
}

// The twin's keyboard access as a new process has it, for the test's run and after it: the switch and its
// options are the test program's own, which other tests of it change too.
class FreshKeyboardAccess
{
public:
    FreshKeyboardAccess() { Reset(); }
    ~FreshKeyboardAccess() { Reset(); }
    FreshKeyboardAccess(const FreshKeyboardAccess&) = delete;
    FreshKeyboardAccess& operator=(const FreshKeyboardAccess&) = delete;

private:
    static void Reset()
    {
        keyboard_access_flags& flags = KeyboardAccessFlags();
        flags.exclusive.store(false);
        flags.onClick.store(1);
        flags.onEnter.store(0);
        flags.offOnExit.store(1);
    }
};

class KeyboardFocusTwins : public WindowTwins
{
protected:
    FreshKeyboardAccess fresh;
    // How often the twin's window asked its platform for the keyboard focus.
    int32_t TwinFocusRequests()
    {
        return OnHeadless([this](UIKitWindow* window)
                          { return Headless()->CountKeyboardFocusRequests(window->GetNativeWindow()); });
    }
    // The same, once it reached wanted or three seconds passed: the twin's window hears posted input on its
    // own thread, which may come to it after the real window already took the keys.
    int32_t TwinFocusRequestsReaching(int32_t wanted)
    {
        int32_t requests = TwinFocusRequests();
        for (int i = 0; i < 30 && requests < wanted; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            requests = TwinFocusRequests();
        }
        return requests;
    }
};

TEST_F(KeyboardFocusTwins, AClickAndThePointerComingInTakeTheKeyboardFromAnotherWindow)
{
    // Right of and below the program's window.
    OtherWindow other(1650, 880);
    ASSERT_TRUE(other.Ok());
    RunTour(
        [&]
        {
            const std::string window =
                xvfb::Capture({"xdotool", "search", "--onlyvisible", "--name", kMainWindowName});
            const std::string real = window.substr(0, window.find('\n'));
            ASSERT_FALSE(real.empty());
            const PPoint button = ElementCentre("Keyboard");
            ASSERT_GE(button.y, 0) << "no Keyboard button";
            const int32_t layers = CountLayers();
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y));
            for (int i = 0; i < 30 && CountLayers() == layers; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), layers) << "no keyboard opened";

            // The keys in the other window, the pointer out: a right click on the button opens its options
            // and takes the keys back.
            LeaveTo(1700, 920);
            other.TakeFocus();
            ASSERT_EQ(FocusSettlesOn(other.Id()), other.Id());
            const int32_t asked = TwinFocusRequests();
            const int32_t options = CountLayers();
            Click(static_cast<int32_t>(button.x), static_cast<int32_t>(button.y), 3);
            EXPECT_EQ(FocusSettlesOn(real), real) << "the click did not take the keyboard";
            for (int i = 0; i < 30 && CountLayers() == options; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_GT(CountLayers(), options) << "no Keyboard Options";
            EXPECT_GT(TwinFocusRequestsReaching(asked + 1), asked);

            const PPoint onEnter = LayerElementCentre("Enable keyboard focus when mouse enters window");
            ASSERT_GE(onEnter.y, 0) << "no option for the pointer coming in";
            Click(static_cast<int32_t>(onEnter.x), static_cast<int32_t>(onEnter.y));
            Key("Escape", key_code::kEscape);
            for (int i = 0; i < 30 && CountLayers() > options; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_EQ(CountLayers(), options) << "the options did not close";

            // The keys in the other window again: the pointer coming back in takes them.
            LeaveTo(1700, 920);
            other.TakeFocus();
            ASSERT_EQ(FocusSettlesOn(other.Id()), other.Id());
            const int32_t before = TwinFocusRequests();
            MoveTo(700, 8);
            EXPECT_EQ(FocusSettlesOn(real), real) << "the pointer coming in did not take the keyboard";
            EXPECT_EQ(TwinFocusRequestsReaching(before + 1), before + 1);
        });
}

} // namespace
} // namespace keyboard_focus_xvfb_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
