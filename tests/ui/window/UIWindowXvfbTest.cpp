// The window layer in a real X window (Xvfb): the in-place editor takes what the X tools type, a window
// shown later starts where and as large as it was last asked to be, painted whole, and one shown without the
// keys leaves them with the window that has them.
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PFontManager.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/KitTextEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ui_window_xvfb_test
{

namespace
{
using namespace xvfb;

// Fills whatever frame it is given.
class Stretch : public UIElement
{
public:
    Stretch() : UIElement(PRect(0, 0, 16, 16), nullptr, UI_WILL_DRAW, 16, 64000, 16, 64000, 1, 1) {}
    void Draw(PDrawSurface* surface) override { surface->FillRect(fFrame, pixel_mode::Copy, 0xFF30A050); }
};

TEST_F(XvfbFixture, AWindowShownLaterStartsAtTheFrameItWasLastGiven)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    // Made at a placeholder frame in the screen's corner, then sized and placed as its content asks.
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 400, 300), "xvfb later", "Velquor Later", 0,
                                   window_behaviour::kDeferShow);
    window->ResizeTo(520, 420, false);
    window->MoveTo(PPoint(60, 40));
    window->SetRootElement(new Stretch, nullptr, true, false);
    window->Run();
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Later$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    std::string geometry;
    std::optional<XwdImage> picture;
    // Painted whole: the corner past the placeholder's 400 x 300 and the bottom row's start.
    const bool whole = PumpUntil(platform,
                                 [&]
                                 {
                                     geometry = Capture({"xdotool", "getwindowgeometry", id});
                                     picture = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
                                     return picture.has_value() && picture->width == 520 &&
                                            picture->height == 420 &&
                                            (picture->At(519, 419) & 0xFFFFFF) == 0x30A050 &&
                                            (picture->At(5, 419) & 0xFFFFFF) == 0x30A050;
                                 });
    EXPECT_TRUE(whole) << geometry
                       << (picture ? std::to_string(picture->width) + "x" + std::to_string(picture->height)
                                   : std::string("no picture"));
    EXPECT_NE(geometry.find("Position: 60,40"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Geometry: 520x420"), std::string::npos) << geometry;
    window->Quit();
}

// Counts the Return keys a window hears.
bool CountReturn(void* data, PMessage* message)
{
    if (message->GetInt32("key") == key_code::kReturn) static_cast<std::atomic<int>*>(data)->fetch_add(1);
    return true;
}

// Without a window manager SDL hands the keyboard to every window it shows; the second window here, shown
// without the keys, leaves them with the first, whose Return still arrives there.
TEST_F(XvfbFixture, AWindowShownWithoutTheKeysLeavesThemWithTheWindowThatHasThem)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    std::atomic<int> returns{0};
    auto* first = new UIKitWindow(&platform, PRect(20, 30, 320, 230), "xvfb keys", "Velquor Keys");
    first->SetRootElement(new Stretch, nullptr, true, false);
    first->AddHandler(kit_message::kKeyDown, &CountReturn, &returns);
    first->Run();
    first->OpenWindow();
    ASSERT_TRUE(PumpUntil(platform, [&] { return first->HasKeyboardFocus(); }))
        << "the first window never had the keys";

    auto* second = new UIKitWindow(&platform, PRect(400, 30, 700, 230), "xvfb beside", "Velquor Beside", 0,
                                   window_behaviour::kDeferShow);
    second->SetRootElement(new Stretch, nullptr, true, false);
    second->Run();
    second->OpenWindowWithoutKeys();
    ASSERT_TRUE(PumpUntil(
        platform,
        [&] {
            return !Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Beside$"}).empty();
        }))
        << "the second window never became visible";
    platform.PumpEvents(200);
    EXPECT_TRUE(first->HasKeyboardFocus());
    EXPECT_FALSE(second->HasKeyboardFocus());
    Capture({"xdotool", "key", "--delay", "30", "Return"});
    EXPECT_TRUE(PumpUntil(platform, [&] { return returns.load() == 1; }))
        << "Return did not reach the first window";
    second->Quit();
    first->Quit();
}

TEST_F(XvfbFixture, InPlaceEditorTakesTypedTextInARealWindow)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window = new UIKitWindow(&platform, PRect(20, 30, 320, 230), "xvfb editing", "Velquor Editing");
    window->SetRootElement(new dual_platform::Fill(0xFF000000, 300, 200), nullptr, true, false);
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Editing$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));

    std::string result;
    bool accepted = false;
    int ends = 0;
    window->StartEditing(
        PRect(10, 10, 200, 34), "v", nullptr,
        [&](const PString& text, bool ok)
        {
            result = text.String();
            accepted = ok;
            ++ends;
        },
        nullptr, false, nullptr, false, 1);
    ASSERT_NE(window->KitEditor(), nullptr);
    // Without a window manager the keyboard follows the pointer.
    Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", "20"});
    Capture({"xdotool", "type", "--delay", "30", "alues"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return window->GetEditedText() == "values"; }))
        << "typed text never arrived: \"" << window->GetEditedText().String() << "\"";
    Capture({"xdotool", "key", "--delay", "30", "BackSpace", "Return"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return ends > 0; })) << "Return never ended the edit";
    EXPECT_EQ(result, "value");
    EXPECT_TRUE(accepted);
    platform.PumpEvents(10);
    EXPECT_EQ(window->KitEditor(), nullptr);
    window->Quit();
}

} // namespace

namespace
{
// Runs an X client with the text on its standard input while the platform pumps its events, so that our
// window can answer the selection requests the client makes; returns what the client printed.
std::string RunWhilePumping(SdlPlatform& platform, std::vector<std::string> args, const std::string& input)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return {};
    if (pipe2(out, O_CLOEXEC) != 0)
    {
        close(in[0]), close(in[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned == 0 && !input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    std::string printed;
    bool ended = spawned != 0;
    // A client that forks to keep serving its selection (xclip -i) holds the pipe open: the wait ends with
    // the process we started, not with the end of its output.
    for (int i = 0; i < 500; ++i)
    {
        platform.PumpEvents(10);
        char buffer[256];
        pollfd readable{out[0], POLLIN, 0};
        while (poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) != 0)
        {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            printed.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        if (!ended) ended = waitpid(child, &status, WNOHANG) == child;
        if (ended) break;
    }
    if (!ended)
    {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(out[0]);
    return printed;
}

TEST_F(XvfbFixture, EditorCopiesToAndPastesFromOtherXClients)
{
    if (!OnPath("xclip")) GTEST_SKIP() << "xclip is not installed";
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window = new UIKitWindow(&platform, PRect(20, 30, 320, 230), "xvfb clipboard", "Velquor Clipboard");
    window->SetRootElement(new dual_platform::Fill(0xFF000000, 300, 200), nullptr, true, false);
    window->OpenWindow();
    ASSERT_TRUE(PumpUntil(
        platform,
        [&] {
            return !Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Clipboard$"}).empty();
        }));

    const std::string copied = "Caf\xC3\xA9 e\xCC\x81 \xE6\xBC\xA2\xE5\xAD\x97 \xE2\x9D\xA4\xEF\xB8\x8F";
    window->StartEditing(PRect(10, 10, 290, 34), (copied + " tail").c_str(), nullptr, nullptr, nullptr, false,
                         nullptr, false, 1);
    std::shared_ptr<KitTextEditor> editor = window->KitEditor();
    ASSERT_NE(editor, nullptr);
    editor->Select(0, static_cast<int32_t>(copied.size()));
    window->OnKeyDown('C', key_modifier::kControl, false);
    // The window owns the clipboard once the server has taken its claim, a moment after the copy (longer on a
    // busy machine); until then another client reads what the clipboard held before, or nothing.
    std::string read;
    for (int i = 0; i < 50; ++i)
    {
        read = RunWhilePumping(platform, {"xclip", "-o", "-selection", "clipboard"}, "");
        if (read == copied) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(read, copied);

    const std::string pasted = "from xclip \xC3\xBC";
    RunWhilePumping(platform, {"xclip", "-i", "-selection", "clipboard"}, pasted);
    // xclip's background copy takes the selection a moment after the command returns (longer on a busy
    // machine): paste only once another client reads the new text.
    for (int i = 0; i < 50; ++i)
    {
        if (RunWhilePumping(platform, {"xclip", "-o", "-selection", "clipboard"}, "") == pasted) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    editor->Select(0, static_cast<int32_t>(editor->Text().size()));
    window->OnKeyDown('V', key_modifier::kControl, false);
    EXPECT_EQ(window->GetEditedText(), pasted.c_str());
    window->EndEditing(true);
    platform.PumpEvents(10);
    window->Quit();
}

} // namespace
} // namespace ui_window_xvfb_test
