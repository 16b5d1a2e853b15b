// A file panel without an owner window on a desktop without zenity or kdialog, in a real X window (Xvfb): its
// window of its own shows the prompt exactly as the headless platform draws it, and the user's typing there
// (a name and Return) gives the panel its path, while Escape gives it nothing. The pictures are kept.
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include "framework/PngFile.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/SdlPlatform.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/window/PathPromptWindow.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ui_file_panel_prompt_xvfb_test
{

namespace
{
using namespace xvfb;

constexpr int32_t kWidth = static_cast<int32_t>(kPathPromptWindowWidth);
constexpr int32_t kHeight = static_cast<int32_t>(kPathPromptWindowHeight);
constexpr const char* kTitle = "Open a take";

bool WaitUntil(const std::function<bool()>& done, int tries = 400)
{
    for (int i = 0; i < tries; ++i)
    {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// The panel's own window, known by its title; null while there is none.
UIKitWindow* PromptWindow()
{
    for (UIKitWindow* live : UIKitWindow::LiveWindows())
        if (std::string(live->GetTitle().String()) == kTitle) return live;
    return nullptr;
}

// What the function gives on the window's thread.
template <typename T> std::optional<T> OnWindowThread(UIKitWindow* window, std::function<T()> function)
{
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    window->RunOnWindowThread([promise, function] { promise->set_value(function()); });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return future.get();
}

bool InEdit(UIKitWindow* window)
{
    return OnWindowThread<bool>(window, [window] { return window->KitEditor() != nullptr; }).value_or(false);
}

// The window's surface as opaque pixels, once two takes 150 ms apart are alike (the cover has faded in).
std::vector<uint32_t> SettledSurface(UIKitWindow* window, Platform* platform)
{
    const auto take = [window, platform]
    {
        return OnWindowThread<std::vector<uint32_t>>(
                   window,
                   [window, platform]
                   {
                       std::vector<uint32_t> pixels;
                       PDrawSurface* surface = platform->GetWindowSurface(window->GetNativeWindow());
                       if (surface == nullptr) return pixels;
                       for (int32_t y = 0; y < kHeight; ++y)
                           for (int32_t x = 0; x < kWidth; ++x)
                               pixels.push_back(surface->PixelAt(x, y) | 0xFF000000u);
                       return pixels;
                   })
            .value_or(std::vector<uint32_t>());
    };
    std::vector<uint32_t> last = take();
    for (int i = 0; i < 40; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<uint32_t> next = take();
        if (next == last) return next;
        last = std::move(next);
    }
    return last;
}

std::optional<XwdImage> SettledPhoto(const std::string& id)
{
    std::optional<XwdImage> last = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    for (int i = 0; i < 40 && last.has_value(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::optional<XwdImage> next = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
        if (!next.has_value() || next->pixels == last->pixels) return next;
        last = std::move(next);
    }
    return last;
}

void Keep(const std::vector<uint32_t>& pixels, const std::string& name)
{
    if (pixels.size() != size_t(kWidth) * size_t(kHeight)) return;
    const std::string folder = std::string(VQ_TEST_ARTIFACTS_DIR) + "/file-panel-prompt";
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> png = EncodePng(pixels.data(), kWidth, kHeight);
    std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

class OwnPromptWindowOnX : public XvfbFixture
{
protected:
    void SetUp() override
    {
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
        std::filesystem::create_directory(folder / "takes");
        std::ofstream(folder / "song.vqs") << "x";
        // Only the X tools are on PATH: no dialog program is found, whatever the machine has.
        for (const char* tool : {"xdotool", "xwd"})
            for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
                if (std::filesystem::exists(std::string(dir) + "/" + tool))
                {
                    std::filesystem::create_symlink(std::string(dir) + "/" + tool, tools / tool);
                    break;
                }
        const char* path = getenv("PATH");
        oldPath = path != nullptr ? path : "";
        setenv("PATH", tools.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (!oldPath.empty()) setenv("PATH", oldPath.c_str(), 1);
        Platform::SetCurrent(nullptr);
        XvfbFixture::TearDown();
    }

    // Runs the panel on a thread of its own while this thread serves the platform, and the user's part on a
    // third; the panel's result.
    template <typename Serve> int32_t Ask(UIFilePanel& panel, Serve serve, const std::function<void()>& user)
    {
        std::atomic<bool> done{false};
        int32_t result = 1;
        std::thread asker(
            [&]
            {
                result = panel.Go(nullptr);
                done = true;
            });
        std::thread person(user);
        while (!done)
            serve();
        asker.join();
        person.join();
        return result;
    }

    ScratchFolder folder;
    ScratchFolder tools;
    std::string oldPath;
};

TEST_F(OwnPromptWindowOnX, ThePromptWindowShowsWhatIsDrawnAndTakesTheTypedPathOrEscape)
{
    ThemeScope theme{"Dark V5"};
    const std::string base = folder.Path();

    // The headless platform's picture of the prompt up in its window.
    std::vector<uint32_t> drawn;
    {
        HeadlessPlatform headless;
        Platform::SetCurrent(&headless);
        UIFilePanel panel(file_panel_mode::kOpenFile, base.c_str(), nullptr, kTitle, nullptr);
        const int32_t result = Ask(
            panel,
            [&]
            {
                headless.RunMainThreadJobs();
                headless.DeliverPostedEvents();
                headless.RunFrames();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            [&]
            {
                UIKitWindow* window = nullptr;
                if (!WaitUntil([&] { return (window = PromptWindow()) != nullptr && InEdit(window); }))
                    return;
                drawn = SettledSurface(window, &headless);
                // Escape, as the user gives the prompt up: the window's own key handling closes it (closing
                // its layers from here raced with the asking thread's quit of the window).
                kit_event escape;
                escape.type = KitEventType::KeyDown;
                escape.window = window->GetNativeWindow();
                escape.key = key_code::kEscape;
                headless.Post(escape);
            });
        EXPECT_EQ(result, -1);
        Platform::SetCurrent(nullptr);
    }
    ASSERT_EQ(drawn.size(), size_t(kWidth) * size_t(kHeight)) << "the headless panel asked nowhere";
    Keep(drawn, "drawn.png");

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    Platform::SetCurrent(&platform);
    struct row
    {
        const char* keys;
        int32_t result;
        std::string path;
    };
    const row rows[] = {{"Return", 0, base + "/song.vqs"}, {"Escape", -1, ""}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.keys);
        UIFilePanel panel(file_panel_mode::kOpenFile, base.c_str(), nullptr, kTitle, nullptr);
        std::optional<XwdImage> photo;
        std::atomic<bool> asked{false};
        const int32_t result = Ask(
            panel, [&] { platform.PumpEvents(10); },
            [&]
            {
                std::string id;
                WaitUntil(
                    [&]
                    {
                        id = Capture({"xdotool", "search", "--onlyvisible", "--name",
                                      std::string("^") + kTitle + "$"});
                        return !id.empty();
                    });
                UIKitWindow* window = nullptr;
                if (id.empty() ||
                    !WaitUntil([&] { return (window = PromptWindow()) != nullptr && InEdit(window); }))
                {
                    if (window != nullptr) window->RunOnWindowThread([window] { window->CloseTopLayer(); });
                    return;
                }
                asked = true;
                id = id.substr(0, id.find('\n'));
                Capture({"xdotool", "windowfocus", "--sync", id});
                Capture({"xdotool", "mousemove", "--sync", "--window", id, "4", "4"});
                photo = SettledPhoto(id);
                // The field starts with the start folder: the typed name follows it.
                if (std::string(r.keys) == "Return")
                    Capture({"xdotool", "type", "--delay", "20", "song.vqs"});
                Capture({"xdotool", "key", r.keys});
                // A key the window never heard leaves the panel waiting: the test ends it.
                if (!WaitUntil([&] { return PromptWindow() == nullptr; }, 200))
                    window->RunOnWindowThread([window] { window->CloseTopLayer(); });
            });
        ASSERT_TRUE(asked.load()) << "no window of its own showed the prompt";
        EXPECT_EQ(result, r.result);
        EXPECT_EQ(std::string(panel.GetPath().String()), r.path);
        EXPECT_EQ(PromptWindow(), nullptr) << "the window went with the answer";
        ASSERT_TRUE(photo.has_value()) << "xwd gave no picture of the window";
        ASSERT_EQ(photo->width, kWidth);
        ASSERT_EQ(photo->height, kHeight);
        Keep(photo->pixels, std::string(r.keys) + "-real.png");
        int differing = 0;
        std::string first;
        for (size_t i = 0; i < drawn.size(); ++i)
            if (photo->pixels[i] != drawn[i] && differing++ == 0)
                first = std::to_string(i % kWidth) + "," + std::to_string(i / kWidth);
        EXPECT_EQ(differing, 0) << "the real window differs from the drawn one, first at " << first;
    }
    Platform::SetCurrent(nullptr);
}

} // namespace
} // namespace ui_file_panel_prompt_xvfb_test
