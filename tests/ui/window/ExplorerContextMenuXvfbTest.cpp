// The trash's context menu in a real window on an X server (Xvfb): the user clicks "Empty Trash" in the
// menu's own pop-up window, the window's question shows over the window as the headless platform draws it,
// and Return, Escape or a click on Yes or No answers it there. Only Yes empties the trash (the stand-in for
// gio records what was started). The pictures of the open question are kept.
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PngFile.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/ExplorerContextMenu.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace explorer_context_menu_xvfb_test
{

namespace
{
using namespace xvfb;

constexpr int32_t kWidth = 420;
constexpr int32_t kHeight = 240;
constexpr const char* kName = "Velquor Trash";

enum class answer_way
{
    kReturn,
    kEscape,
    kClickYes,
    kClickNo,
};

struct answer_row
{
    const char* name;
    answer_way way;
    bool emptied;
};

// A plain window at the same place on either platform; the menu opens at its top-left corner.
UIKitWindow* OpenTrashWindow(Platform* platform)
{
    auto* window = new UIKitWindow(platform, PRect(20, 30, 20 + kWidth, 30 + kHeight), kName, kName);
    window->SetRootElement(new dual_platform::Fill(0xFF20262E, kWidth, kHeight), nullptr, true, false);
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
    return window;
}

TList<char*>* TrashPaths()
{
    auto* list = new TList<char*>();
    list->AddItem(strdup("#trash"));
    return list;
}

// What the function gives on the window's thread (which runs it between the events of a menu or question).
template <typename T> std::optional<T> OnWindowThread(UIKitWindow* window, std::function<T()> function)
{
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    window->RunOnWindowThread([promise, function] { promise->set_value(function()); });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    try
    {
        return future.get();
    }
    catch (const std::future_error&)
    {
        return std::nullopt;
    }
}

bool WaitUntil(const std::function<bool()>& done, int tries = 400)
{
    for (int i = 0; i < tries; ++i)
    {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool QuestionOpen(UIKitWindow* window)
{
    return !window->OpenQuestionLayers().empty();
}

// The window's surface as opaque pixels, taken on its thread once two takes 150 ms apart are alike.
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

// The real window's photo once two photos 150 ms apart are alike.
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
    const std::string folder = std::string(VQ_TEST_ARTIFACTS_DIR) + "/explorer-menu";
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> png = EncodePng(pixels.data(), kWidth, kHeight);
    std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// The middle of the open question's button of that caption, in window pixels; (-1, -1) when it has none.
PPoint QuestionButtonCentre(UIKitWindow* window, const char* caption)
{
    return OnWindowThread<PPoint>(window,
                                  [window, caption]
                                  {
                                      PPoint centre(-1, -1);
                                      const auto open = window->OpenQuestionLayers();
                                      if (open.empty()) return centre;
                                      UIElement* layer =
                                          window->GetLayerElement(open.back().id, nullptr, nullptr);
                                      if (layer == nullptr) return centre;
                                      layer->FindIf(
                                          [&](UIElement* element)
                                          {
                                              auto* button = dynamic_cast<UIButton*>(element);
                                              if (button == nullptr || button->Label().View() != caption)
                                                  return false;
                                              const PRect frame = button->GetFrame();
                                              centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                                              std::floor((frame.top + frame.bottom) / 2));
                                              return true;
                                          });
                                      return centre;
                                  })
        .value_or(PPoint(-1, -1));
}

class TrashMenuOnX : public XvfbFixture, public ::testing::WithParamInterface<answer_row>
{
protected:
    void SetUp() override
    {
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    }

    // The headless window's picture of the open question: the menu's choice and the answer come as keys.
    std::vector<uint32_t> HeadlessQuestion()
    {
        HeadlessPlatform headless;
        UIKitWindow* window = OpenTrashWindow(&headless);
        const auto key = [&](int32_t code)
        {
            kit_event event;
            event.type = KitEventType::KeyDown;
            event.window = window->GetNativeWindow();
            event.key = code;
            headless.Post(event);
        };
        // Down lights "Open Trash", a second Down "Empty Trash".
        for (int32_t code : {key_code::kDown, key_code::kDown, key_code::kReturn})
            key(code);
        std::vector<uint32_t> pixels;
        std::thread user(
            [&]
            {
                if (WaitUntil([&] { return QuestionOpen(window); }))
                    pixels = SettledSurface(window, &headless);
                key(key_code::kEscape);
            });
        window->OpenExplorerContextMenu(PPoint(0, 0), TrashPaths());
        user.join();
        window->Quit();
        return pixels;
    }
};

TEST_P(TrashMenuOnX, EmptyTrashIsAskedInTheRealWindowAndOnlyYesEmptiesIt)
{
    const answer_row row = GetParam();
    ThemeScope theme{"Dark V5"};
    const std::vector<uint32_t> drawn = HeadlessQuestion();
    ASSERT_EQ(drawn.size(), size_t(kWidth) * size_t(kHeight)) << "the headless window asked nothing";

    // The stand-in for gio comes first on PATH; the X tools stay on it behind.
    const std::string tools = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
    FakeDesktopPrograms programs;
    setenv("PATH", (std::string(getenv("PATH")) + ":" + tools).c_str(), 1);

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    UIKitWindow* window = OpenTrashWindow(&platform);
    std::string id;
    ASSERT_TRUE(PumpUntil(
        platform,
        [&]
        {
            id = Capture({"xdotool", "search", "--onlyvisible", "--name", std::string("^") + kName + "$"});
            return !id.empty();
        }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);

    // Where "Empty Trash" shows in the menu's window.
    UIPopUp measured;
    const std::vector<explorer_menu::entry> entries =
        explorer_menu::Entries(explorer_menu::Resolve({"#trash"}));
    for (size_t i = 0; i < entries.size(); ++i)
        measured.AddItem(new UIMenuItem(entries[i].label.c_str(), static_cast<uint32_t>(i + 1)));
    measured.BuildNative();
    measured.SetBuilt(true);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(entries[1].label, "Empty Trash");
    const PRect emptyRow = UIMenuLayout::Measure(kit_menus::Entries(measured.NativeMenu())).rows[1];
    const std::string rowX = std::to_string(static_cast<int>((emptyRow.left + emptyRow.right) / 2));
    const int rowY = static_cast<int>((emptyRow.top + emptyRow.bottom) / 2);

    std::atomic<bool> menuShown{false};
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    std::optional<XwdImage> photo;
    std::thread user(
        [&]
        {
            std::string menu;
            for (int i = 0; i < 250 && menu.empty(); ++i)
            {
                menu = Capture({"xdotool", "search", "--onlyvisible", "--name", "^menu$"});
                if (menu.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (menu.empty())
            {
                Capture({"xdotool", "key", "Escape"});
                return;
            }
            menuShown = true;
            menu = menu.substr(0, menu.find('\n'));
            Capture({"xdotool", "mousemove", "--sync", "--window", menu, rowX, std::to_string(rowY - 2)});
            Capture({"xdotool", "mousemove", "--sync", "--window", menu, rowX, std::to_string(rowY)});
            Capture({"xdotool", "click", "1"});
            if (!WaitUntil([&] { return QuestionOpen(window); }))
            {
                Capture({"xdotool", "key", "Escape"});
                return;
            }
            asked = true;
            // The pointer rests on the window's plain corner, where it lights nothing.
            Capture({"xdotool", "mousemove", "--sync", "--window", id, "4", "4"});
            photo = SettledPhoto(id);
            switch (row.way)
            {
            case answer_way::kReturn:
                Capture({"xdotool", "key", "Return"});
                break;
            case answer_way::kEscape:
                Capture({"xdotool", "key", "Escape"});
                break;
            case answer_way::kClickYes:
            case answer_way::kClickNo:
            {
                const PPoint at =
                    QuestionButtonCentre(window, row.way == answer_way::kClickYes ? "Yes" : "No");
                if (at.x < 0)
                {
                    Capture({"xdotool", "key", "Escape"});
                    return;
                }
                Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(int(at.x)),
                         std::to_string(int(at.y))});
                Capture({"xdotool", "click", "1"});
                break;
            }
            }
            answered = WaitUntil([&] { return !QuestionOpen(window); });
            if (!answered) Capture({"xdotool", "key", "Escape"});
        });
    window->OpenExplorerContextMenu(PPoint(0, 0), TrashPaths());
    user.join();

    EXPECT_TRUE(menuShown.load()) << "the menu's window never showed";
    ASSERT_TRUE(asked.load()) << "choosing \"Empty Trash\" asked nothing";
    EXPECT_TRUE(answered.load()) << "the answer did not close the question";
    ASSERT_TRUE(photo.has_value()) << "xwd gave no picture of the window";
    ASSERT_EQ(photo->width, kWidth);
    ASSERT_EQ(photo->height, kHeight);
    Keep(photo->pixels, std::string(row.name) + "-real.png");
    Keep(drawn, std::string(row.name) + "-drawn.png");
    int differing = 0;
    std::string first;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (photo->pixels[i] != drawn[i] && differing++ == 0)
            first = std::to_string(i % kWidth) + "," + std::to_string(i / kWidth);
    EXPECT_EQ(differing, 0) << "the real window's question differs from the drawn one, first at " << first;

    if (row.emptied)
    {
        const auto calls = programs.Calls(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].program, "gio");
        EXPECT_EQ(calls[0].args, (std::vector<std::string>{"trash", "--empty"}));
    }
    else
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(programs.Calls().empty()) << "the trash was emptied without a Yes";
    }
    window->Quit();
}

INSTANTIATE_TEST_SUITE_P(Answers, TrashMenuOnX,
                         ::testing::Values(answer_row{"Return", answer_way::kReturn, true},
                                           answer_row{"Escape", answer_way::kEscape, false},
                                           answer_row{"ClickYes", answer_way::kClickYes, true},
                                           answer_row{"ClickNo", answer_way::kClickNo, false}),
                         [](const ::testing::TestParamInfo<answer_row>& info)
                         { return std::string(info.param.name); });

} // namespace
} // namespace explorer_context_menu_xvfb_test
