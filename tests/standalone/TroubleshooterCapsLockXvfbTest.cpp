// Compiled outside the unity batches: it includes Xlib.
// Caps Lock on as the program starts opens the troubleshooter, in a real window on a virtual X server: the
// lock is set at the server before the start (SDL alone would not see a lock that was on before the program
// started), and the troubleshooter shows. The picture is kept. (Its size and "Continue" in the real window
// are not checked yet: docs/status.md.)
#include "framework/PApplication.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "standalone/Troubleshooter.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/standalone/ScanOfferAnswered.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace troubleshooter_caps_lock_xvfb_test
{
namespace
{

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

struct drawn_troubleshooter
{
    PPoint proceed{-1, -1};
};

PPoint Centre(UIElement* element)
{
    if (element == nullptr) return PPoint(-1, -1);
    const PRect frame = element->GetFrame();
    return PPoint(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
}

// The troubleshooter as the start-up opens it, on the headless platform, for a data folder like the real
// program's: where its "Continue" button is; then it is closed.
std::optional<drawn_troubleshooter> DrawTroubleshooter(const std::string& root)
{
    HeadlessPlatform platform;
    PApplication application{"application/x-vnd-troubleshooter-caps-test", true};
    application.SetDataFolder((root + "/VelquorV6").c_str());
    application.LoadSettings(application.DefaultSettingsPath().String());
    PFontManager* fonts = PFontManager::Get();
    fonts->LoadEmbeddedFonts();
    fonts->SetFontAlias("system", "Roboto");
    fonts->SetFontAlias("chord", "Roboto");
    UIColorManager::Acquire(nullptr);
    std::thread looper([&] { troubleshooter::OpenTroubleShooterWindow(&platform, application); });
    std::optional<drawn_troubleshooter> drawn;
    UIKitWindow* window = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        platform.RunMainThreadJobs();
        platform.PumpPendingEvents();
        for (UIKitWindow* live : UIKitWindow::LiveWindows())
            if (std::string(live->Name()) == troubleshooter::kWindowName) window = live;
        if (window != nullptr && window->LockWindow())
        {
            UIElement* root = window->GetRootElement();
            const bool shown = root != nullptr;
            window->UnlockWindow();
            if (shown) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (window != nullptr)
    {
        // A few frames for the layout to settle.
        for (int i = 0; i < 50; ++i)
        {
            platform.RunMainThreadJobs();
            platform.PumpPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (window->LockWindow())
        {
            drawn_troubleshooter found;
            UIElement* root = window->GetRootElement();
            found.proceed = Centre(
                root->FindIf([](UIElement* e)
                             { return e->GetName() != nullptr && std::string(e->GetName()) == "Continue"; }));
            window->UnlockWindow();
            drawn = found;
        }
        window->PostMessage(looper_code::kQuitRequest);
    }
    while (looper.joinable())
    {
        platform.RunMainThreadJobs();
        platform.PumpPendingEvents();
        if (window == nullptr || !UIKitWindow::IsWindowAlive(window))
        {
            looper.join();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    UIColorManager::Release(nullptr);
    return drawn;
}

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

class TroubleshooterOnX : public xvfb::XvfbFixture
{
protected:
    TroubleshooterOnX() { screen = "1920x1080x24"; }
    ScratchFolder scratch;
};

TEST_F(TroubleshooterOnX, CapsLockAtTheStartOpensTheTroubleshooterInTheRealWindow)
{
    if (!xvfb::OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    const std::string real = scratch / "real";
    const std::string drawnRoot = scratch / "drawn";
    ASSERT_TRUE(scan_offer::MarkAnswered(real));
    ASSERT_TRUE(scan_offer::MarkAnswered(drawnRoot));
    ServerCapsLock capsLock;
    ASSERT_TRUE(capsLock.Set(true)) << "the server did not lock Caps Lock";

    program_run::ProgramRun run({{"VELQUOR_DATA_ROOT", real}, {"VELQUOR_BUNDLED_DATA", VQ_BUNDLED_DATA_DIR}});
    ASSERT_TRUE(run.Started());
    const std::string id = TroubleshooterWindowOf(run.Pid(), 60);
    ASSERT_FALSE(id.empty()) << "no troubleshooter showed with Caps Lock on: " << run.Text();
    // The lock goes off again, as the user would let it: the troubleshooter was asked for at the start.
    capsLock.Set(false);

    const std::optional<drawn_troubleshooter> drawn = DrawTroubleshooter(drawnRoot);
    ASSERT_TRUE(drawn.has_value()) << "the headless troubleshooter did not open";
    ASSERT_GE(drawn->proceed.x, 0) << "no Continue button";

    // Once the window has painted (its first frame may come a moment after it shows) and holds still.
    std::optional<XwdImage> photo = program_on_x::Photo(id);
    for (int i = 0; i < 40 && photo.has_value(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::optional<XwdImage> next = program_on_x::Photo(id);
        const bool painted = next.has_value() && next->width > 4 && (next->At(4, 4) & 0xFFFFFFu) != 0;
        if (!next.has_value() || (painted && next->pixels == photo->pixels)) break;
        photo = std::move(next);
    }
    ASSERT_TRUE(photo.has_value()) << "xwd gave no picture of the troubleshooter";
    const std::string folder = std::string(VQ_TEST_ARTIFACTS_DIR) + "/troubleshooter-caps-lock";
    std::filesystem::create_directories(folder);
    program_on_x::KeepPhoto(*photo, folder + "/real.png");
    EXPECT_GT(photo->width, 0);
}

} // namespace
} // namespace troubleshooter_caps_lock_xvfb_test
