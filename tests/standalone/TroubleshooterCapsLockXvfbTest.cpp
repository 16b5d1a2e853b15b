// Compiled outside the unity batches: it includes Xlib.
// Caps Lock on as the program starts opens the troubleshooter, in a real window on a virtual X server beside
// the headless twin: the lock is set at the server before the start (SDL alone would not see a lock that was
// on before the program started). The real window shows the troubleshooter whole, as the twin draws it; the
// user skips the last composition and the audio and clicks "Continue" in both; the troubleshooter goes, the
// start goes on, and the main window's start notes tell what was skipped. The pictures are kept.
#include "editor/EditorWindowCommands.h"
#include "platform/kit/KeyCodes.h"
#include "standalone/Troubleshooter.h"
#include "ui/toolkit/UIString.h"

#include "tests/standalone/WindowTwins.h"

#include "tests/support/Xlib.h"
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace troubleshooter_caps_lock_xvfb_test
{
namespace
{
using namespace window_twins;

// Caps Lock at the X server, locked as a keyboard's lock key locks it, on a connection the test keeps open
// while it runs: a server whose last client goes resets its keyboard, and the lock with it.
class ServerCapsLock
{
public:
    ServerCapsLock() : fDisplay(XOpenDisplay(nullptr)) {}
    ~ServerCapsLock()
    {
        if (fDisplay != nullptr) XCloseDisplay(fDisplay);
    }
    ServerCapsLock(const ServerCapsLock&) = delete;
    ServerCapsLock& operator=(const ServerCapsLock&) = delete;
    // Whether the lock is on afterwards.
    bool Set(bool on)
    {
        if (fDisplay == nullptr) return false;
        XkbLockModifiers(fDisplay, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(fDisplay, False);
        XkbStateRec state{};
        XkbGetState(fDisplay, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    }

private:
    Display* fDisplay;
};

// The visible window of the process whose name is not the main window's, looked for at least once and for
// up to that many seconds; empty when there is none.
std::string TroubleshooterWindowOf(pid_t pid, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        const std::string printed =
            xvfb::Capture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        size_t start = 0;
        while (start < printed.size())
        {
            size_t end = printed.find('\n', start);
            if (end == std::string::npos) end = printed.size();
            const std::string id = printed.substr(start, end - start);
            start = end + 1;
            if (id.empty()) continue;
            const std::string name = xvfb::Capture({"xdotool", "getwindowname", id});
            if (name.rfind("Velquor", 0) != 0) return id;
        }
        if (std::chrono::steady_clock::now() >= until) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The twin's troubleshooter once its content is set, waited for up to that many seconds.
UIKitWindow* HeadlessTroubleshooter(int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        for (UIKitWindow* live : UIKitWindow::LiveWindows())
        {
            // The root is set on the window's own thread: read it under the window's lock.
            if (std::string(live->Name()) != troubleshooter::kWindowName || !live->LockWindow()) continue;
            const bool built = live->GetRootElement() != nullptr;
            live->UnlockWindow();
            if (built) return live;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

class TroubleshooterOnX : public WindowTwins
{
protected:
    // Whether a layer of the twin's main window shows that text.
    bool LayerShowsText(const std::string& text)
    {
        return OnHeadless(
            [&text](UIKitWindow* window)
            {
                bool found = false;
                if (!window->LockWindow()) return found;
                for (int32_t i = 0; i < window->CountLayers() && !found; ++i)
                {
                    UIWindowBase::layer_info* layer = window->LayerAt(i);
                    if (layer == nullptr || layer->element == nullptr) continue;
                    found =
                        layer->element->FindIf(
                            [&text](UIElement* e)
                            {
                                auto* label = dynamic_cast<UIString*>(e);
                                return label != nullptr &&
                                       std::string(label->GetText().String()).find(text) != std::string::npos;
                            }) != nullptr;
                }
                window->UnlockWindow();
                return found;
            });
    }
    // A point of the window's red border, where the pointer rests between steps without touching anything.
    static constexpr int32_t kRest = 1;
};

TEST_F(TroubleshooterOnX, CapsLockOpensItWholeAndItsSkipsShowInTheStartNotes)
{
    ServerCapsLock capsLock;
    ASSERT_TRUE(capsLock.Set(true)) << "the server did not lock Caps Lock";
    headlessCapsLock = true;
    beforeStart = [&]
    {
        UIKitWindow* drawn = HeadlessTroubleshooter(60);
        ASSERT_NE(drawn, nullptr) << "the twin opened no troubleshooter";
        const std::string id = TroubleshooterWindowOf(Real().Pid(), 60);
        ASSERT_FALSE(id.empty()) << "no troubleshooter showed with Caps Lock on: " << Real().Text();
        // The lock goes off again, as the user would let it: the troubleshooter was asked for at the start.
        capsLock.Set(false);
        Headless()->SetModifiers(0);
        UseWindow(drawn, id);
        MoveTo(kRest, kRest);
        // Whole: every row, down to "Continue", painted as the twin draws it.
        EXPECT_TRUE(SameWindow("01-troubleshooter"));

        for (const char* skip :
             {"Skip loading the most recently edited composition", "Skip audio initialization"})
        {
            const PPoint box = ButtonCentre(skip);
            ASSERT_GE(box.x, 0) << "no box " << skip;
            Click(static_cast<int32_t>(box.x), static_cast<int32_t>(box.y));
        }
        MoveTo(kRest, kRest);
        EXPECT_TRUE(SameWindow("02-skips-checked"));

        const PPoint proceed = ButtonCentre("Continue");
        ASSERT_GE(proceed.x, 0) << "no Continue button";
        Click(static_cast<int32_t>(proceed.x), static_cast<int32_t>(proceed.y));
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i)
        {
            gone = TroubleshooterWindowOf(Real().Pid(), 0).empty();
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(gone) << "\"Continue\" did not close the real troubleshooter";
        bool closed = false;
        for (int i = 0; i < 200 && !closed; ++i)
        {
            closed = !UIKitWindow::IsWindowAlive(drawn);
            if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(closed) << "\"Continue\" did not close the twin's troubleshooter";
        UseWindow(nullptr, "");
    };
    RunTour(
        [&]
        {
            // The start went on past the troubleshooter in both, and the main window says what it skipped.
            const std::string notes =
                std::string(start_notice_text::kSkippedLast) + start_notice_text::kAudioDisabled;
            bool shown = false;
            for (int i = 0; i < 100 && !shown; ++i)
            {
                shown = LayerShowsText(notes);
                if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_TRUE(shown) << "the start notes do not tell of the skips";
            MoveTo(815, 8);
            EXPECT_TRUE(SameWindow("03-start-notes"));
        });
}

} // namespace
} // namespace troubleshooter_caps_lock_xvfb_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
