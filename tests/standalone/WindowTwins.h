// The rule every view keeps: what the real window shows equals what the program draws. The standalone program
// runs twice from fresh data folders: as the user runs it, in a real window on a virtual X server, driven
// from outside with xdotool and photographed with xwd; and in this process on the headless platform, given
// the same input as kit events. After each step both are left to settle, the headless window is rendered
// afresh (every pixel painted from what it holds now, on a cleared surface) and the two pictures must be
// equal, pixel for pixel: whatever the real window kept from an earlier frame, failed to repaint or failed to
// show differs. Both pictures of every step are kept as PNG files under the build folder, with a difference
// picture beside them when they differ.
#pragma once

#include "editor/TESKEditor.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewSegment.h"
#include "framework/PApplication.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "framework/PngFile.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/os/PlatformAlert.h"
#include "standalone/AlertBox.h"
#include "standalone/ProgramEntry.h"
#include "standalone/StandaloneApp.h"
#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/standalone/ScanOfferAnswered.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace window_twins
{

// The program's last start-up line before its window is built.
inline const std::string kLastStartupLine = "startup: Setting up user interface...|";
// Its title names the open composition once there is one.
inline const std::string kMainWindowName = "^Velquor";

// Where a picture's pixels first and last differ from another's, and how many do.
struct difference
{
    int32_t count = 0;
    program_on_x::Box box{0, 0, -1, -1};
};

// Boxes of a window whose pixels follow something outside the programs' input (a level meter follows the
// sound each program makes on its own clock): left out where two pictures are compared.
using Unsteady = std::vector<program_on_x::Box>;

inline bool InAny(const Unsteady& boxes, int32_t x, int32_t y)
{
    for (const program_on_x::Box& box : boxes)
        if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) return true;
    return false;
}

inline difference Compare(const XwdImage& a, const XwdImage& b, const Unsteady& unsteady = {})
{
    difference found;
    if (a.width != b.width || a.height != b.height)
    {
        found.count = -1;
        return found;
    }
    found.box = program_on_x::Box{INT32_MAX, INT32_MAX, -1, -1};
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
        {
            if ((a.At(x, y) | 0xFF000000u) == (b.At(x, y) | 0xFF000000u)) continue;
            if (!unsteady.empty() && InAny(unsteady, x, y)) continue;
            ++found.count;
            found.box.left = std::min(found.box.left, x);
            found.box.top = std::min(found.box.top, y);
            found.box.right = std::max(found.box.right, x);
            found.box.bottom = std::max(found.box.bottom, y);
        }
    if (found.count == 0) found.box = program_on_x::Box{};
    return found;
}

// Changes the settings of the program whose data folder is under root before it starts; false when they
// could not be written.
inline bool EditSettingsIn(const std::string& root, const std::function<void(PMessage&)>& edit)
{
    PApplication writer("", false);
    writer.SetDataFolder((root + "/VelquorV6").c_str());
    writer.LoadSettings(writer.DefaultSettingsPath().String());
    writer.Settings().Edit(edit);
    return writer.SaveSettings(true) == 0;
}

// The pixels that differ in red over a darkened copy of the real picture.
inline XwdImage DifferencePicture(const XwdImage& real, const XwdImage& drawn)
{
    XwdImage out;
    out.width = std::max(real.width, drawn.width);
    out.height = std::max(real.height, drawn.height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0xFFFF00FFu);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
        {
            const bool inReal = x < real.width && y < real.height;
            const bool inDrawn = x < drawn.width && y < drawn.height;
            if (!inReal || !inDrawn) continue;
            const uint32_t a = real.At(x, y) | 0xFF000000u;
            const uint32_t b = drawn.At(x, y) | 0xFF000000u;
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] =
                a == b ? 0xFF000000u | ((a >> 2) & 0x3F3F3Fu) : 0xFFFF0000u;
        }
    return out;
}

// Keeps the two pictures of a compared step in the folder as <step>-real.png and <step>-drawn.png, with
// <step>-difference.png beside them where they differ, and no difference picture where they are alike. A
// differing pair is kept once more under names of this process's own (<step>-failed-<pid>-...): the test
// runner's retry of a failed case writes the plain names again, and the failure's pictures would be lost, or
// its difference picture left beside the retry's equal pair. Returns the failure's difference picture, or
// nothing for an alike pair.
inline std::string KeepComparedPictures(const std::string& folder, const std::string& step,
                                        const XwdImage& real, const XwdImage& drawn, bool alike)
{
    const std::string plain = folder + "/" + step;
    program_on_x::KeepPhoto(real, plain + "-real.png");
    program_on_x::KeepPhoto(drawn, plain + "-drawn.png");
    std::error_code ignored;
    if (alike)
    {
        std::filesystem::remove(plain + "-difference.png", ignored);
        return {};
    }
    const XwdImage difference = DifferencePicture(real, drawn);
    program_on_x::KeepPhoto(difference, plain + "-difference.png");
    const std::string kept = plain + "-failed-" + std::to_string(::getpid());
    program_on_x::KeepPhoto(real, kept + "-real.png");
    program_on_x::KeepPhoto(drawn, kept + "-drawn.png");
    program_on_x::KeepPhoto(difference, kept + "-difference.png");
    return kept + "-difference.png";
}

class WindowTwins : public xvfb::XvfbFixture
{
protected:
    WindowTwins() { screen = "1920x1080x24"; }

    void SetUp() override
    {
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!xvfb::OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
        ASSERT_TRUE(scratch.Ok());
        // Both start past the first start's plug-in scan offer, which is tested on its own.
        ASSERT_TRUE(scan_offer::MarkAnswered(scratch / "real"));
        ASSERT_TRUE(scan_offer::MarkAnswered(scratch / "drawn"));
        std::filesystem::create_directories(ArtifactFolder());
    }

    // Starts both programs and runs the tour on a thread of its own while this thread runs the headless
    // program's main loop; both programs are ended afterwards. The real program's environment may be
    // changed further (its sound card).
    void RunTour(const std::function<void()>& tour, std::map<std::string, std::string> realEnvironment = {})
    {
        realEnvironment["VELQUOR_DATA_ROOT"] = scratch / "real";
        realEnvironment["VELQUOR_BUNDLED_DATA"] = bundledData;
        program_run::ProgramRun run(realEnvironment);
        ASSERT_TRUE(run.Started());
        fReal = &run;

        // The font manager keeps the interface's line and text heights from their first measurement for the
        // rest of the process, and the test program measured them at the default size before its first test.
        // The program here starts with a manager of its own, as the real one does, so that both measure them
        // at the size their preferences give.
        PFontManager::Destroy();
        const std::string savedRoot = Environment("VELQUOR_DATA_ROOT");
        const std::string savedBundle = Environment("VELQUOR_BUNDLED_DATA");
        setenv("VELQUOR_DATA_ROOT", (scratch / "drawn").c_str(), 1);
        setenv("VELQUOR_BUNDLED_DATA", bundledData.c_str(), 1);
        {
            HeadlessPlatform platform;
            // As SDL reports the usable area of a screen without a window manager.
            platform.SetMaximumWindowSize(PPoint(1920, 1080));
            if (headlessCapsLock) platform.SetModifiers(key_modifier::kCapsLock);
            Platform::SetCurrent(&platform);
            auto application = std::make_unique<PApplication>(StandaloneApp::kInitialSignature, true);
            InstallAlertBoxes(*application, platform,
                              []() -> UIElementWindow*
                              {
                                  StandaloneApp* app = StandaloneApp::Current();
                                  return app != nullptr ? app->AlertOwner() : nullptr;
                              });
            application->PostMessage(app_message::kReadyToRun);
            StandaloneApp::Options options;
            options.alertsInMainWindow = true;
            {
                StandaloneApp app(*application, platform, std::move(options));
                fPlatform = &platform;
                fApp = &app;
                std::thread beside(
                    [&]
                    {
                        const bool before = !beforeStart || (beforeStart(), !HasFatalFailure());
                        if (before && StartBoth()) tour();
                        EndBoth(*application);
                    });
                app.Run();
                beside.join();
                fApp = nullptr;
                fPlatform = nullptr;
            }
            application.reset();
            vq::os::SetAlertHandler(nullptr);
            Platform::SetCurrent(nullptr);
        }
        Restore("VELQUOR_DATA_ROOT", savedRoot);
        Restore("VELQUOR_BUNDLED_DATA", savedBundle);
        fReal = nullptr;
    }

    // ---- the same input to both

    void MoveTo(int32_t x, int32_t y)
    {
        xvfb::Capture(
            {"xdotool", "mousemove", "--sync", "--window", fWindowId, std::to_string(x), std::to_string(y)});
        Post(Mouse(KitEventType::MouseMoved, x, y, 0, 0));
    }

    // The pointer out of the window, to a point of the screen outside it: both windows hear it leave.
    void LeaveTo(int32_t screenX, int32_t screenY)
    {
        xvfb::Capture({"xdotool", "mousemove", "--sync", std::to_string(screenX), std::to_string(screenY)});
        Post(Mouse(KitEventType::MouseLeft, 0, 0, 0, 0));
    }

    // A click of a button (1 left, 3 right, as xdotool numbers them) at a point of the window.
    void Click(int32_t x, int32_t y, int button = 1)
    {
        MoveTo(x, y);
        xvfb::Capture({"xdotool", "click", std::to_string(button)});
        HeadlessClick(x, y, button);
    }
    // The same click to the twin only, for a step that one program turned down and the other did not.
    void HeadlessClick(int32_t x, int32_t y, int button = 1)
    {
        const uint32_t kit = button == 3 ? 4u : button == 2 ? 2u : 1u;
        Post(Mouse(KitEventType::MouseDown, x, y, kit, 1));
        Post(Mouse(KitEventType::MouseUp, x, y, kit, 1));
    }

    // A left-button drag in steps from one point of the window to another.
    void Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int steps = 8)
    {
        DragAndHold(fromX, fromY, toX, toY, steps);
        ReleaseDrag(toX, toY);
    }

    // The same drag, held at its end: the button stays down (a picture of what the drag shows there) until
    // ReleaseDrag.
    void DragAndHold(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, int steps = 8)
    {
        MoveTo(fromX, fromY);
        xvfb::Capture({"xdotool", "mousedown", "1"});
        Post(Mouse(KitEventType::MouseDown, fromX, fromY, 1, 1));
        for (int i = 1; i <= steps; ++i)
        {
            const int32_t x = fromX + (toX - fromX) * i / steps;
            const int32_t y = fromY + (toY - fromY) * i / steps;
            xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", fWindowId, std::to_string(x),
                           std::to_string(y)});
            Post(Mouse(KitEventType::MouseMoved, x, y, 1, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }
    void ReleaseDrag(int32_t x, int32_t y)
    {
        xvfb::Capture({"xdotool", "mouseup", "1"});
        Post(Mouse(KitEventType::MouseUp, x, y, 1, 1));
    }

    // Work on the headless program's thread with its window, for what a tour step needs to find or check.
    template <typename Work> auto OnHeadless(Work work) -> decltype(work(static_cast<UIKitWindow*>(nullptr)))
    {
        return OnMainThread([this, work] { return work(fWindow); });
    }

    // A key by its xdotool name and its program key code.
    void Key(const std::string& name, int32_t code)
    {
        RealKey(name);
        HeadlessKey(code);
    }
    // The same key to one of the programs only, for a step that must happen in one before the other (which
    // of the two takes a name both ask a server for).
    void RealKey(const std::string& name) { xvfb::Capture({"xdotool", "key", name}); }
    void HeadlessKey(int32_t code)
    {
        kit_event down;
        down.type = KitEventType::KeyDown;
        down.window = fNative;
        down.key = code;
        Post(down);
        kit_event up = down;
        up.type = KitEventType::KeyUp;
        Post(up);
    }

    // The window manager's close request to the twin, as its close button sends it.
    void HeadlessClose()
    {
        kit_event close;
        close.type = KitEventType::CloseRequested;
        close.window = fNative;
        Post(close);
    }

    // Files dropped on the twin at a point of its window, as its platform reports another program's drop.
    // As the real window's platform tells of another program's files: only as they are let go, first
    // entering at the drop point, then dropped.
    void DropOnHeadless(int32_t x, int32_t y, std::vector<PString> files)
    {
        kit_event entered = Mouse(KitEventType::FilesEntered, x, y, 0, 0);
        entered.files = files;
        Post(entered);
        kit_event event = Mouse(KitEventType::FilesDropped, x, y, 0, 0);
        event.files = std::move(files);
        Post(event);
    }

    // A key pressed with Control held (xdotool's "ctrl+<name>"), as the real keyboard reports it: Control
    // goes down, the key goes down and up with Control in the modifiers, and Control goes up again, so that
    // the input that follows sees no key held.
    void ControlKey(const std::string& name, int32_t code)
    {
        xvfb::Capture({"xdotool", "key", "ctrl+" + name});
        // SDL's own code of the left Control key, which the program passes on unchanged.
        constexpr int32_t kLeftControlKey = 0x400000E0;
        constexpr uint32_t kHeld = key_modifier::kControl | key_modifier::kLeftControl;
        kit_event event;
        event.type = KitEventType::KeyDown;
        event.window = fNative;
        event.key = kLeftControlKey;
        event.modifierKey = true;
        event.modifiers = kHeld;
        Post(event);
        event.key = code;
        event.modifierKey = false;
        Post(event);
        event.type = KitEventType::KeyUp;
        Post(event);
        event.key = kLeftControlKey;
        event.modifierKey = true;
        event.modifiers = 0;
        Post(event);
    }

    // Notches of the mouse wheel at a point of the window, up (xdotool's button 4) for notches above 0 and
    // down (button 5) below, 60 ms apart, with Control held when asked; the twin gets the same from its
    // platform, Control going down before the notches and up after them as the real keyboard reports it.
    void Wheel(int32_t x, int32_t y, int notches, bool control = false)
    {
        MoveTo(x, y);
        const std::string button = notches > 0 ? "4" : "5";
        std::vector<std::string> command{"xdotool"};
        if (control) command.insert(command.end(), {"keydown", "ctrl"});
        command.insert(command.end(), {"click", "--repeat", std::to_string(notches > 0 ? notches : -notches),
                                       "--delay", "60", button});
        if (control) command.insert(command.end(), {"keyup", "ctrl"});
        xvfb::Capture(command);
        constexpr int32_t kLeftControlKey = 0x400000E0;
        kit_event key;
        key.type = KitEventType::KeyDown;
        key.window = fNative;
        key.key = kLeftControlKey;
        key.modifierKey = true;
        key.modifiers = key_modifier::kControl | key_modifier::kLeftControl;
        if (control) Post(key);
        // As far apart as the real notches: a scroller with momentum counts one impulse in 12 ms.
        for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
        {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
            kit_event wheel = Mouse(KitEventType::MouseWheel, x, y, 0, 0);
            wheel.dy = notches > 0 ? 1.0f : -1.0f;
            Post(wheel);
        }
        key.type = KitEventType::KeyUp;
        key.modifiers = 0;
        if (control) Post(key);
    }

    // A double click of the left button at a point of the window.
    void DoubleClick(int32_t x, int32_t y)
    {
        MoveTo(x, y);
        xvfb::Capture({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
        for (int32_t clicks : {1, 2})
        {
            Post(Mouse(KitEventType::MouseDown, x, y, 1, clicks));
            Post(Mouse(KitEventType::MouseUp, x, y, 1, clicks));
        }
    }

    // Text typed on the keyboard, lower-case letters, digits and spaces: each character as SDL reports it,
    // its key going down, the text it makes, its key going up.
    void Type(const std::string& text)
    {
        xvfb::Capture({"xdotool", "type", "--delay", "30", text});
        for (const char c : text)
        {
            kit_event event;
            event.type = KitEventType::KeyDown;
            event.window = fNative;
            event.key = static_cast<unsigned char>(c);
            Post(event);
            kit_event typed;
            typed.type = KitEventType::TextInput;
            typed.window = fNative;
            typed.text = PString(std::string(1, c).c_str());
            Post(typed);
            event.type = KitEventType::KeyUp;
            Post(event);
        }
    }

    // A double click with Shift held, as the real keyboard and mouse report it: Shift goes down, two clicks,
    // Shift goes up.
    void ShiftDoubleClick(int32_t x, int32_t y)
    {
        MoveTo(x, y);
        xvfb::Capture({"xdotool", "keydown", "shift"});
        xvfb::Capture({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
        xvfb::Capture({"xdotool", "keyup", "shift"});
        // SDL's own code of the left Shift key, which the program passes on unchanged.
        constexpr int32_t kLeftShiftKey = 0x400000E1;
        kit_event shift;
        shift.type = KitEventType::KeyDown;
        shift.window = fNative;
        shift.key = kLeftShiftKey;
        shift.modifierKey = true;
        shift.modifiers = key_modifier::kShift | key_modifier::kLeftShift;
        Post(shift);
        for (int32_t clicks : {1, 2})
        {
            Post(Mouse(KitEventType::MouseDown, x, y, 1, clicks));
            Post(Mouse(KitEventType::MouseUp, x, y, 1, clicks));
        }
        shift.type = KitEventType::KeyUp;
        shift.modifiers = 0;
        Post(shift);
    }

    // A click with Shift held: Shift goes down, the click, Shift goes up.
    void ShiftClick(int32_t x, int32_t y)
    {
        MoveTo(x, y);
        xvfb::Capture({"xdotool", "keydown", "shift"});
        xvfb::Capture({"xdotool", "click", "1"});
        xvfb::Capture({"xdotool", "keyup", "shift"});
        constexpr int32_t kLeftShiftKey = 0x400000E1;
        kit_event shift;
        shift.type = KitEventType::KeyDown;
        shift.window = fNative;
        shift.key = kLeftShiftKey;
        shift.modifierKey = true;
        shift.modifiers = key_modifier::kShift | key_modifier::kLeftShift;
        Post(shift);
        Post(Mouse(KitEventType::MouseDown, x, y, 1, 1));
        Post(Mouse(KitEventType::MouseUp, x, y, 1, 1));
        shift.type = KitEventType::KeyUp;
        shift.modifiers = 0;
        Post(shift);
    }

    // The user makes the window this size.
    void Resize(int32_t width, int32_t height)
    {
        xvfb::Capture(
            {"xdotool", "windowsize", "--sync", fWindowId, std::to_string(width), std::to_string(height)});
        kit_event resized;
        resized.type = KitEventType::Resized;
        resized.window = fNative;
        resized.width = width;
        resized.height = height;
        Post(resized);
    }

    // ---- pictures

    // Both windows once settled: the real one photographed, the headless one rendered afresh. Equal, or the
    // number and bounds of the differing pixels, naming the pictures of the failure (KeepComparedPictures).
    ::testing::AssertionResult SameWindow(const std::string& step, const Unsteady& unsteady = {})
    {
        std::optional<XwdImage> real = SettledRealPicture(unsteady);
        if (!real.has_value())
            return ::testing::AssertionFailure() << step << ": no picture of the real window " << fWindowId
                                                 << "; the server's windows now:\n"
                                                 << xvfb::Capture({"xwininfo", "-root", "-tree"})
                                                 << "of the real program, " << fReal->Account();
        SettleHeadless(unsteady);
        const XwdImage drawn = FreshHeadlessPicture();
        difference found = Compare(*real, drawn, unsteady);
        // Two alike photos 150 ms apart are no proof that the real program has drawn the step: on a loaded
        // machine it may not have run at all in between. A real window that differs is photographed again
        // until it shows what the twin draws, for a bounded time; one that missed a repaint still differs
        // at the end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRealRepaintSeconds);
        while (found.count != 0 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::optional<XwdImage> again = program_on_x::Photo(fWindowId);
            if (!again.has_value()) break;
            real = std::move(again);
            found = Compare(*real, drawn, unsteady);
        }
        const std::string kept = KeepComparedPictures(ArtifactFolder(), step, *real, drawn, found.count == 0);
        if (found.count == 0) return ::testing::AssertionSuccess();
        if (found.count < 0)
            return ::testing::AssertionFailure()
                   << step << ": the real window is " << real->width << "x" << real->height
                   << ", the drawn one " << drawn.width << "x" << drawn.height << "; see " << kept;
        return ::testing::AssertionFailure()
               << step << ": " << found.count << " pixels differ within (" << found.box.left << ","
               << found.box.top << ")-(" << found.box.right << "," << found.box.bottom << "); see " << kept;
    }

    // The headless twin drawn afresh, compared with <source tree>/<folder>/<name>.png, or written there when
    // the environment variable `updateVariable` is "1": the documentation shows the program as it draws.
    ::testing::AssertionResult TwinMatchesPictureFile(const std::string& folder, const std::string& name,
                                                      const char* updateVariable)
    {
        SettleHeadless();
        FreshHeadlessPicture();
        return OnMainThread(
            [&]() -> ::testing::AssertionResult
            {
                PDrawSurface* surface = fPlatform->GetWindowSurface(fNative);
                if (surface == nullptr) return ::testing::AssertionFailure() << "the twin has no surface";
                return MatchesPictureFile(*surface, folder, name, updateVariable);
            });
    }

    // How long a real window that differs from its twin's picture is given to show the step.
    static constexpr int kRealRepaintSeconds = 10;

    // The real window's picture once two photos 150 ms apart are alike.
    std::optional<XwdImage> SettledRealPicture(const Unsteady& unsteady = {})
    {
        std::optional<XwdImage> last = program_on_x::Photo(fWindowId);
        for (int i = 0; i < 60 && last.has_value(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::optional<XwdImage> next = program_on_x::Photo(fWindowId);
            if (!next.has_value()) return next;
            if (Compare(*last, *next, unsteady).count == 0) return next;
            last = std::move(next);
        }
        return last;
    }

    // A message that shows over the page and fades by itself does so on each program's own clock, so that a
    // step taken while it fades can find it gone from one window and not yet from the other. Waits until the
    // message with that text has shown in the twin (it may come a moment after the step that brings it), has
    // gone from the twin's layers, and the real window shows, where the twin's message stood, what the twin
    // draws there now; for up to `seconds` in all.
    ::testing::AssertionResult MessageEnded(const std::string& text, int seconds = 12)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        PRect shown = LayerTextFrame(text);
        for (int i = 0; i < 30 && !shown.IsValid(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            shown = LayerTextFrame(text);
        }
        if (!shown.IsValid())
            return ::testing::AssertionFailure() << "the twin never showed \"" << text << "\"";
        while (LayerTextFrame(text).IsValid())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return ::testing::AssertionFailure() << "the twin still shows \"" << text << "\"";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        SettleHeadless();
        const XwdImage drawn = FreshHeadlessPicture();
        const auto box =
            program_on_x::Box{std::max(static_cast<int32_t>(std::floor(shown.left)), 0),
                              std::max(static_cast<int32_t>(std::floor(shown.top)), 0),
                              std::min(static_cast<int32_t>(std::ceil(shown.right)), drawn.width - 1),
                              std::min(static_cast<int32_t>(std::ceil(shown.bottom)), drawn.height - 1)};
        const auto alikeInBox = [&](const XwdImage& real)
        {
            if (real.width != drawn.width || real.height != drawn.height) return false;
            for (int32_t y = box.top; y <= box.bottom; ++y)
                for (int32_t x = box.left; x <= box.right; ++x)
                    if ((real.At(x, y) | 0xFF000000u) != (drawn.At(x, y) | 0xFF000000u)) return false;
            return true;
        };
        for (;;)
        {
            const std::optional<XwdImage> real = program_on_x::Photo(fWindowId);
            if (real.has_value() && alikeInBox(*real)) return ::testing::AssertionSuccess();
            if (std::chrono::steady_clock::now() >= deadline)
                return ::testing::AssertionFailure() << "the real window still shows \"" << text << "\"";
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    }

    // Lets the headless program work off what it was given: until its window's surface stops changing.
    void SettleHeadless(const Unsteady& unsteady = {})
    {
        std::optional<XwdImage> last = OnMainThread([this] { return SurfacePicture(); });
        for (int i = 0; i < 60; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            XwdImage next = OnMainThread([this] { return SurfacePicture(); });
            if (fPlatform->CountPostedEvents() == 0 && Compare(*last, next, unsteady).count == 0) return;
            last = std::move(next);
        }
    }

    // What the headless window holds, drawn afresh onto a cleared surface, at the window's size.
    XwdImage FreshHeadlessPicture()
    {
        return OnMainThread(
            [this]
            {
                if (fWindow->LockWindow())
                {
                    if (PDrawSurface* surface = fPlatform->GetWindowSurface(fNative))
                        surface->FillRect(surface->Bounds(), pixel_mode::Copy, 0);
                    fWindow->RedrawAll();
                    fWindow->RunFrame();
                    fWindow->UnlockWindow();
                }
                return SurfacePicture();
            });
    }

    // The level meters of the song view's track headers in the headless window, in window pixels: what the
    // programs' own sound moves, each on its own clock (see Unsteady).
    Unsteady TrackMeterBoxes()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                Unsteady boxes;
                if (!window->LockWindow()) return boxes;
                ContextRef context = Context::FindByName("songeditor");
                auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
                SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
                for (size_t i = 0; view != nullptr && i < view->segments.size(); ++i)
                {
                    const segmentinfo& band = view->segments[i];
                    if (band.kind != segment_kind::SEG_TRACK || !band.controls) continue;
                    for (const mini_element_info* item : *band.controls)
                        if (item->id == FourCC("vume") && item->visible != 0 && item->width > 0)
                            boxes.push_back(
                                program_on_x::Box{static_cast<int32_t>(std::floor(item->x)),
                                                  static_cast<int32_t>(std::floor(item->y)),
                                                  static_cast<int32_t>(std::ceil(item->x + item->width)),
                                                  static_cast<int32_t>(std::ceil(item->y + item->height))});
                }
                window->UnlockWindow();
                return boxes;
            });
    }

    // The centre of a tab of any tab group of the headless window, in window pixels; (-1, -1) when none has
    // a tab of that name shown.
    PPoint TabCentre(const char* name)
    {
        return OnMainThread(
            [this, name]
            {
                PPoint found(-1, -1);
                if (!fWindow->LockWindow()) return found;
                FindTab(fWindow->GetRootElement(), name, &found);
                fWindow->UnlockWindow();
                return found;
            });
    }

    // The same for the tabs of the window's layers (a panel's tab groups), the topmost layer first.
    PPoint LayerTabCentre(const char* name)
    {
        return OnMainThread(
            [this, name]
            {
                PPoint found(-1, -1);
                if (!fWindow->LockWindow()) return found;
                for (int32_t i = fWindow->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                    if (UIWindowBase::layer_info* layer = fWindow->LayerAt(i);
                        layer != nullptr && layer->opacity > 0)
                        FindTab(layer->element, name, &found);
                fWindow->UnlockWindow();
                return found;
            });
    }

    // The centre, in window pixels, of the shown element of that name in the topmost layer of the headless
    // window that shows one; (-1, -1) when none does.
    PPoint LayerElementCentre(const char* name)
    {
        return OnMainThread(
            [this, name]
            {
                PPoint found(-1, -1);
                if (!fWindow->LockWindow()) return found;
                for (int32_t i = fWindow->CountLayers() - 1; i >= 0 && found.x < 0; --i)
                    if (UIWindowBase::layer_info* layer = fWindow->LayerAt(i); layer != nullptr)
                        if (const UIElement* element = FindShown(layer->element, name))
                        {
                            const PRect frame = element->GetFrame();
                            found = PPoint(std::floor((frame.left + frame.right) / 2),
                                           std::floor((frame.top + frame.bottom) / 2));
                        }
                fWindow->UnlockWindow();
                return found;
            });
    }

    // Whether a layer (a panel, a pop-up) of the window shows an element of that name.
    bool LayerShows(const char* name)
    {
        return OnMainThread(
            [this, name]
            {
                bool found = false;
                if (!fWindow->LockWindow()) return found;
                for (int32_t i = 0; i < fWindow->CountLayers() && !found; ++i)
                    if (UIWindowBase::layer_info* layer = fWindow->LayerAt(i))
                        found = FindShown(layer->element, name) != nullptr;
                fWindow->UnlockWindow();
                return found;
            });
    }
    // The frame, in window pixels, of the first layer of the headless window with a label of that text (a
    // message shown over the page); an invalid rectangle when none has one.
    PRect LayerTextFrame(const std::string& text)
    {
        return OnMainThread(
            [this, &text]
            {
                PRect frame;
                if (!fWindow->LockWindow()) return frame;
                for (int32_t i = 0; i < fWindow->CountLayers() && !frame.IsValid(); ++i)
                {
                    UIWindowBase::layer_info* layer = fWindow->LayerAt(i);
                    if (layer == nullptr || layer->element == nullptr) continue;
                    const UIElement* label = layer->element->FindIf(
                        [&text](UIElement* e)
                        {
                            auto* shown = dynamic_cast<UIString*>(e);
                            return shown != nullptr && text == shown->GetText().String();
                        });
                    if (label != nullptr) frame = layer->element->GetFrame();
                }
                fWindow->UnlockWindow();
                return frame;
            });
    }
    // The centre of the shown element of that name in the headless window; (-1, -1) when there is none.
    PPoint ElementCentre(const char* name)
    {
        return OnMainThread(
            [this, name]
            {
                PPoint found(-1, -1);
                if (!fWindow->LockWindow()) return found;
                if (UIElement* element = FindShown(fWindow->GetRootElement(), name))
                {
                    const PRect frame = element->GetFrame();
                    found = PPoint(std::floor((frame.left + frame.right) / 2),
                                   std::floor((frame.top + frame.bottom) / 2));
                }
                fWindow->UnlockWindow();
                return found;
            });
    }

    // The frame of the first shown and enabled element of the class in the headless window's tree, in window
    // pixels; an invalid rectangle when there is none.
    template <typename Element> PRect FirstEnabledFrame()
    {
        return OnMainThread(
            [this]
            {
                PRect found;
                if (!fWindow->LockWindow()) return found;
                if (UIElement* element = FindEnabled<Element>(fWindow->GetRootElement()))
                    found = element->GetFrame();
                fWindow->UnlockWindow();
                return found;
            });
    }

    // The first point that at(element) gives (x >= 0) for an element shown in the headless window, its tree
    // walked under the window's lock; (-1, -1) when none gives one.
    template <typename At> PPoint FindShownPoint(At at)
    {
        return OnHeadless(
            [at](UIKitWindow* window)
            {
                PPoint found(-1, -1);
                if (!window->LockWindow()) return found;
                std::vector<UIElement*> open{window->GetRootElement()};
                while (!open.empty() && found.x < 0)
                {
                    UIElement* element = open.back();
                    open.pop_back();
                    if (element == nullptr || element->HideCount() > 0) continue;
                    found = at(element);
                    for (int i = 0; i < element->CountChildren(); ++i)
                        open.push_back(element->ChildAt(i));
                }
                window->UnlockWindow();
                return found;
            });
    }

    // The centre of the shown row of a library record in the headless window's lists; (-1, -1) when none
    // shows it.
    PPoint RowCentre(const void* record)
    {
        return FindShownPoint(
            [record](UIElement* element)
            {
                PPoint found(-1, -1);
                if (auto* list = dynamic_cast<UIList*>(element))
                    for (int i = 0; i < list->CountItems(); ++i)
                    {
                        UIListItem* row = list->ItemAt(i);
                        if (row->data != record || !row->visible) continue;
                        const PRect frame = row->RowElement()->GetFrame();
                        found = PPoint(std::floor((frame.left + frame.right) / 2),
                                       std::floor((frame.top + frame.bottom) / 2));
                    }
                return found;
            });
    }

    // A window point on the first track's lane at a tick, in the middle of its height; (-1, -1) without one.
    PPoint LanePoint(int32_t tick)
    {
        return FindShownPoint(
            [tick](UIElement* element)
            {
                if (auto* view = dynamic_cast<SongView*>(element))
                    for (const segmentinfo& band : view->segments)
                        if (band.kind == segment_kind::SEG_TRACK && band.track != nullptr)
                        {
                            const float x = static_cast<float>(band.x + 6 + view->TicksToPixels(tick)) + 1;
                            const float y = static_cast<float>(band.y) + static_cast<float>(band.height) / 2;
                            return view->ToWindowPoint(PPoint{x, y});
                        }
                return PPoint(-1, -1);
            });
    }

    // The middle of the first shown button with that caption in the twin's window, or (-1, -1).
    PPoint ButtonCentre(const char* caption)
    {
        return OnHeadless(
            [caption](UIKitWindow* window)
            {
                PPoint centre(-1, -1);
                if (!window->LockWindow()) return centre;
                UIElement* found = window->GetRootElement()->FindIf(
                    [caption](UIElement* e)
                    {
                        auto* button = dynamic_cast<UIButton*>(e);
                        return button != nullptr && button->HideCount() == 0 &&
                               button->Label().View() == caption;
                    });
                if (found != nullptr)
                {
                    const PRect frame = found->GetFrame();
                    centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                    std::floor((frame.top + frame.bottom) / 2));
                }
                window->UnlockWindow();
                return centre;
            });
    }

    // Whether a pop-up menu of the twin is open: the menu holds the pointer grab while it is.
    bool HeadlessMenuOpen() { return fPlatform->PointerGrabWindow() != 0; }

    // The number of layers the headless window shows.
    int32_t CountLayers()
    {
        return OnMainThread(
            [this]
            {
                // The window's thread adds and removes layers under the window's lock.
                if (!fWindow->LockWindow()) return 0;
                const int32_t count = fWindow->CountLayers();
                fWindow->UnlockWindow();
                return count;
            });
    }

    // A folder per test: <artifacts>/window-tour/<test name>.
    static std::string ArtifactFolder()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test != nullptr ? test->name() : "unnamed";
        if (name.rfind("DISABLED_", 0) == 0) name.erase(0, 9);
        return std::string(VQ_TEST_ARTIFACTS_DIR) + "/window-tour/" + name;
    }
    static std::string ArtifactPath(const std::string& name) { return ArtifactFolder() + "/" + name; }

    // Makes another window of both programs the one the input goes to and the pictures are taken of: the
    // headless program's window and the real window whose name matches realName (waited for). False when
    // the real one did not show. MainWindowAgain goes back.
    bool SwitchToWindow(UIKitWindow* window, const std::string& realName, int seconds = 20)
    {
        if (window == nullptr) return false;
        const std::string id = program_on_x::WaitForWindow(realName, seconds);
        if (id.empty()) return false;
        if (fMainWindow == nullptr)
        {
            fMainWindow = fWindow;
            fMainNative = fNative;
            fMainWindowId = fWindowId;
        }
        fWindow = window;
        fNative = window->GetNativeWindow();
        fWindowId = id;
        return true;
    }
    void MainWindowAgain()
    {
        if (fMainWindow == nullptr) return;
        fWindow = fMainWindow;
        fNative = fMainNative;
        fWindowId = fMainWindowId;
        fMainWindow = nullptr;
    }
    StandaloneApp* App() const { return fApp; }

    const std::string& WindowId() const { return fWindowId; }
    // Where the X server has the real window the input goes to, on its screen (xwininfo's absolute corner and
    // size); an invalid rectangle when it does not answer.
    PRect RealScreenFrame() const
    {
        const std::string info = xvfb::Capture({"xwininfo", "-id", fWindowId});
        const auto field = [&info](const char* name) -> float
        {
            const size_t at = info.find(name);
            return at == std::string::npos ? -1 : std::stof(info.substr(at + std::strlen(name)));
        };
        const float x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
        const float w = field("Width:"), h = field("Height:");
        if (w <= 0 || h <= 0) return PRect();
        return PRect(x, y, x + w, y + h);
    }
    program_run::ProgramRun& Real() { return *fReal; }

    // A window of both programs shown before the main windows (the troubleshooter) becomes the one the input
    // goes to and the pictures are taken of, until the main windows show.
    void UseWindow(UIKitWindow* window, const std::string& realId)
    {
        fWindow = window;
        fNative = window != nullptr ? window->GetNativeWindow() : 0;
        fWindowId = realId;
    }
    HeadlessPlatform* Headless() const { return fPlatform; }

    ScratchFolder scratch;
    // Run before the programs' main windows are waited for, while their start-up waits (on a window shown
    // before them); a fatal failure in it ends the tour.
    std::function<void()> beforeStart;
    // The headless program starts with Caps Lock on (the real one's is set at its X server).
    bool headlessCapsLock = false;
    // The bundle both programs seed their data folders from; a test may give them one of its own.
    std::string bundledData = VQ_BUNDLED_DATA_DIR;

private:
    static std::string Environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }
    static void Restore(const char* name, const std::string& value)
    {
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }

    // Both programs up with their windows shown. A start-up alert (the first start's missing sound card) is
    // compared while it waits and then answered with Return in both.
    bool StartBoth()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (fApp->MainWindow() == nullptr && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fWindow = dynamic_cast<UIKitWindow*>(fApp->MainWindow());
        EXPECT_NE(fWindow, nullptr) << "the headless program made no window";
        if (fWindow == nullptr) return false;
        fNative = fWindow->GetNativeWindow();
        // A loaded machine starts the program slowly: its window is waited for until the start's deadline.
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(until - std::chrono::steady_clock::now())
                .count());
        fWindowId = program_on_x::WaitForWindow(kMainWindowName, std::max(left, 1));
        EXPECT_FALSE(fWindowId.empty()) << "the real window did not show: " << fReal->Text();
        if (fWindowId.empty()) return false;
        // The real window has the keyboard focus once it is shown (the keyboard follows the pointer without a
        // window manager); so has the headless one.
        kit_event focus;
        focus.type = KitEventType::FocusChanged;
        focus.window = fNative;
        focus.focused = true;
        Post(focus);
        MoveTo(fWindow->GetBounds().Width() > 100 ? 40 : 1, 8);

        bool realUp = false;
        int alerts = 0;
        while (std::chrono::steady_clock::now() < until)
        {
            if (fApp->ShutdownStarted() || fApp->StartupExitCode() != 0) break;
            TESKEditor* editor = fApp->Editor();
            realUp = realUp || fReal->WaitForLine(kLastStartupLine, 1);
            // The audio device opens after the window build, at the start's very end, and may alert then.
            if (realUp && editor != nullptr && editor->IsReady() && fApp->StartupFinished()) return true;
            if (!fWindow->OpenAlertLayers().empty())
            {
                // The real program tells of its alert on stderr as it shows it.
                ++alerts;
                for (int i = 0; i < 20 && CountAlertLines() < alerts; ++i)
                    fReal->WaitForLine("", 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // The texts of both boxes tell a box of another text from one measured or drawn otherwise.
                EXPECT_TRUE(SameWindow("00-start-alert-" + std::to_string(alerts)))
                    << "the real program told of " << AlertLines() << "; the twin shows " << TwinAlertTexts();
                Key("Return", key_code::kReturn);
                for (int i = 0; i < 100 && !fWindow->OpenAlertLayers().empty(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the programs did not start: " << fReal->Text();
        return false;
    }

    // The real program's alerts as it wrote them on stderr, one "[kind] caption: text" a line.
    std::string AlertLines() const
    {
        std::string lines;
        for (const std::string& line : fReal->Lines())
            if (!line.empty() && line[0] == '[' && line.find("] ") != std::string::npos)
                lines += "\"" + line + "\" ";
        return lines;
    }

    // The lines of the twin's open alert boxes.
    std::string TwinAlertTexts()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                std::string texts;
                const std::vector<layer_id> alerts = window->OpenAlertLayers();
                if (!window->LockWindow()) return texts;
                for (int32_t i = 0; i < window->CountLayers(); ++i)
                {
                    UIWindowBase::layer_info* layer = window->LayerAt(i);
                    if (layer == nullptr || layer->element == nullptr ||
                        std::find(alerts.begin(), alerts.end(), layer->id) == alerts.end())
                        continue;
                    layer->element->FindIf(
                        [&texts](UIElement* e)
                        {
                            if (auto* label = dynamic_cast<UIString*>(e))
                                texts += "\"" + std::string(label->GetText().String()) + "\" ";
                            return false;
                        });
                }
                window->UnlockWindow();
                return texts;
            });
    }

    int CountAlertLines() const
    {
        int count = 0;
        for (const std::string& line : fReal->Lines())
            if (!line.empty() && line[0] == '[' && line.find("] ") != std::string::npos) ++count;
        return count;
    }

    void EndBoth(PApplication& application)
    {
        // A start-up alert still waiting (a tour that ended early) would hold the application's looper.
        DismissAlertBoxes();
        MainWindowAgain();
        if (fWindow != nullptr)
        {
            // A tour that changed the composition is asked whether to save it: No, so that the program ends
            // through its shutdown, as the user's would.
            const bool changed = OnMainThread(
                [this]
                {
                    TESKEditor* editor = fApp->Editor();
                    return editor != nullptr && editor->IsCompositionModified();
                });
            fWindow->PostMessage(looper_code::kQuitRequest);
            if (changed) question_answers::PostAnswer(*fPlatform, *fWindow, 1, nullptr, 60);
        }
        for (int i = 0; i < 3000 && !application.IsQuitting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!application.IsQuitting()) application.Quit();
        if (fReal != nullptr && fReal->Started())
        {
            fReal->Signal(SIGTERM);
            fReal->WaitForExit(10);
        }
    }

    kit_event Mouse(KitEventType type, int32_t x, int32_t y, uint32_t button, int32_t clicks) const
    {
        kit_event event;
        event.type = type;
        event.window = fNative;
        event.where = PPoint(static_cast<float>(x), static_cast<float>(y));
        event.button = button;
        event.clicks = clicks;
        return event;
    }

    void Post(const kit_event& event) { fPlatform->Post(event); }

    template <typename Work> auto OnMainThread(Work work) -> decltype(work())
    {
        using Result = decltype(work());
        auto promise = std::make_shared<std::promise<Result>>();
        std::future<Result> result = promise->get_future();
        fPlatform->RunOnMainThread([promise, work] { promise->set_value(work()); });
        return result.get();
    }

    // The window's surface at the window's size. Main thread.
    XwdImage SurfacePicture()
    {
        XwdImage picture;
        PRect frame;
        PDrawSurface* surface = fPlatform->GetWindowSurface(fNative);
        if (surface == nullptr || !fPlatform->GetWindowFrame(fNative, &frame)) return picture;
        picture.width = std::min(static_cast<int32_t>(frame.Width()), surface->Width());
        picture.height = std::min(static_cast<int32_t>(frame.Height()), surface->Height());
        picture.pixels.reserve(size_t(picture.width) * size_t(picture.height));
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                picture.pixels.push_back(surface->PixelAt(x, y) | 0xFF000000u);
        return picture;
    }

    static bool Shown(const UIElement* element)
    {
        for (const UIElement* e = element; e != nullptr; e = e->Parent())
            if (e->HideCount() > 0) return false;
        return true;
    }

    static void FindTab(UIElement* element, const char* name, PPoint* found)
    {
        if (element == nullptr || found->x >= 0) return;
        if (auto* tabs = dynamic_cast<UITabGroup*>(element); tabs != nullptr && Shown(tabs))
        {
            const int index = tabs->FindTab(name);
            const ui_tab_record* record = index >= 0 ? tabs->TabAt(index) : nullptr;
            if (record != nullptr && record->bitmap != nullptr)
            {
                const PRect b = record->bitmap->Bounds();
                const PRect frame = tabs->GetFrame();
                *found = PPoint(std::floor(frame.left + (b.left + b.right) / 2),
                                std::floor(frame.top + (b.top + b.bottom) / 2));
                return;
            }
        }
        for (int i = 0; i < element->CountChildren(); ++i)
            FindTab(element->ChildAt(i), name, found);
    }

    template <typename Element> static UIElement* FindEnabled(UIElement* element)
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (dynamic_cast<Element*>(element) != nullptr && element->IsEnabled()) return element;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = FindEnabled<Element>(element->ChildAt(i))) return found;
        return nullptr;
    }

    static UIElement* FindShown(UIElement* element, const char* name)
    {
        if (element == nullptr || element->HideCount() > 0) return nullptr;
        if (element->GetName() != nullptr && std::string(element->GetName()) == name) return element;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIElement* found = FindShown(element->ChildAt(i), name)) return found;
        return nullptr;
    }

    program_run::ProgramRun* fReal = nullptr;
    HeadlessPlatform* fPlatform = nullptr;
    StandaloneApp* fApp = nullptr;
    UIKitWindow* fWindow = nullptr;
    kit_window fNative = 0;
    std::string fWindowId;
    // The main window while another one is in use (SwitchToWindow).
    UIKitWindow* fMainWindow = nullptr;
    kit_window fMainNative = 0;
    std::string fMainWindowId;
};

} // namespace window_twins
