#include "framework/PDrawSurface.h"
#include "platform/kit/SdlPlatform.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"

#include "bench/VirtualXServer.h"

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

// A full-HD window whose root is a tab group of two full pages, each a ground with 60 rows of labels and
// buttons, timed from the SDL event to the end of the pump that painted the frame and copied it to the
// window:
// - a click on the other page's tab (goal: within a 60 Hz frame, 16 ms);
// - the window grown from 1600 x 900 to 1920 x 1080 by the user (goal: two frames, 33 ms); the shrink
//   between two growths is not timed.
// Each runs on SDL's dummy video driver (the copy into the window's shown surface only) and on a real X
// server of the benchmark's own (Xvfb at 1920 x 1080, SDL's X11 driver): there the present puts the pixels
// into the server's window and waits for the server to have them, and the grown size comes back from the
// server as the user's resize does, so the resize is timed from the request to the first present of the whole
// new area.

namespace
{

constexpr int kRows = 60;
constexpr int kButtonsPerRow = 10;

UIElement* DensePage(const char* name)
{
    auto* page = new UIBackground(0xF00000, pixel_mode::Copy);
    page->SetName(name);
    page->SetGroupKind(VERTICAL);
    page->SetMargins(16, 16, 16, 16);
    for (int row = 0; row < kRows; ++row)
    {
        auto* line = new UIElement(HORIZONTAL, "row", 0, 0);
        line->AddChild(new UIString((std::string(name) + " row " + std::to_string(row)).c_str(), true), -1);
        for (int i = 0; i < kButtonsPerRow; ++i)
            line->AddChild(new UIButton(("Option " + std::to_string(i)).c_str(), 0u, nullptr), -1);
        page->AddChild(line, -1);
    }
    page->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 1, 0, 64000, 1, 0), -1);
    return page;
}

struct PagedWindow
{
    SdlPlatform platform;
    UIKitWindow* window = nullptr;
    UITabGroup* tabs = nullptr;
    uint32_t sdlId = 0;

    bool Open()
    {
        if (!platform.IsAvailable()) return false;
        UIColorManager::Acquire(nullptr);
        window = new UIKitWindow(&platform, PRect(0, 0, 1920, 1080), "bench", "Bench");
        auto* root = new UIElement(HORIZONTAL, "root", 1.0f, 0.5f);
        tabs = new UITabGroup(0);
        root->AddChild(tabs, -1);
        tabs->AddTab("Composition", DensePage("Composition"), nullptr);
        tabs->AddTab("Settings", DensePage("Settings"), nullptr);
        window->SetRootElement(root, nullptr, true, false);
        window->OpenWindow();
        window->OnResize(1920, 1080);
        tabs->SelectTab(0, true);
        Settle();
        // An X server maps and exposes the window a little later: those events are taken before timing.
        for (int i = 0; i < 10; ++i)
            platform.PumpEvents(20);
        sdlId = platform.NativeWindowId(window->GetNativeWindow());
        return sdlId != 0;
    }

    void Close()
    {
        if (window != nullptr) window->Quit();
        UIColorManager::Release(nullptr);
    }

    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            platform.PumpEvents(0);
    }

    SDL_Point TabCentre(int index) const
    {
        const ui_tab_record* record = tabs->TabAt(index);
        const PRect b = record->bitmap->Bounds();
        const PRect frame = tabs->GetFrame();
        return SDL_Point{static_cast<int>(std::floor(frame.left + (b.left + b.right) / 2)),
                         static_cast<int>(std::floor(frame.top + (b.top + b.bottom) / 2))};
    }

    void Push(uint32_t type, SDL_Point at)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.button.windowID = sdlId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = at.x;
        event.button.y = at.y;
        SDL_PushEvent(&event);
    }
};

// The video driver the process's SDL uses while it lives (and a virtual X server for SDL's X11 driver); the
// driver named before is given back afterwards.
class VideoDriver
{
public:
    explicit VideoDriver(bool onX) : fOld(Saved("SDL_VIDEODRIVER"))
    {
        if (onX)
        {
            fServer.emplace();
            fReady = fServer->Start("1920x1080x24");
        }
        setenv("SDL_VIDEODRIVER", onX ? "x11" : "dummy", 1);
    }
    ~VideoDriver()
    {
        if (fOld)
            setenv("SDL_VIDEODRIVER", fOld->c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    VideoDriver(const VideoDriver&) = delete;
    VideoDriver& operator=(const VideoDriver&) = delete;
    bool Ready() const { return fReady; }
    const char* Failure() const
    {
        return fServer ? "Xvfb did not start, or SDL's X11 driver did not open on it"
                       : "SDL's dummy video driver did not start";
    }

private:
    static std::optional<std::string> Saved(const char* name)
    {
        const char* value = getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    std::optional<std::string> fOld;
    std::optional<VirtualXServer> fServer;
    bool fReady = true;
};

void PageSwitchFullHD(benchmark::State& state, bool onX)
{
    VideoDriver driver(onX);
    PagedWindow paged;
    if (!driver.Ready() || !paged.Open())
    {
        state.SkipWithError(driver.Failure());
        return;
    }
    int next = 1;
    for (auto _ : state)
    {
        const SDL_Point at = paged.TabCentre(next);
        paged.Push(SDL_MOUSEBUTTONDOWN, at);
        paged.Push(SDL_MOUSEBUTTONUP, at);
        paged.platform.PumpEvents(0); // the click, the page's layout, the frame and the present
        if (paged.tabs->GetSelectedTab() != next)
        {
            state.SkipWithError("the click did not switch the page");
            break;
        }
        next = 1 - next;
    }
    paged.Close();
}

void BM_PageSwitchFullHD(benchmark::State& state)
{
    PageSwitchFullHD(state, false);
}
BENCHMARK(BM_PageSwitchFullHD)->Unit(benchmark::kMillisecond);
void BM_PageSwitchFullHDOnX(benchmark::State& state)
{
    PageSwitchFullHD(state, true);
}
BENCHMARK(BM_PageSwitchFullHDOnX)->Unit(benchmark::kMillisecond);

// Whether the window shows at (x, y) the pixel it drew there.
bool ShowsDrawn(PagedWindow& paged, int32_t x, int32_t y)
{
    const kit_window native = paged.window->GetNativeWindow();
    PDrawSurface* drawn = paged.platform.GetWindowSurface(native);
    uint32_t shown = 0;
    return drawn != nullptr && x < drawn->Width() && y < drawn->Height() &&
           paged.platform.ReadPresentedPixel(native, x, y, &shown) &&
           shown == (drawn->PixelAt(x, y) | 0xFF000000u);
}

// Pumps until the window, at full HD, shows its far corner as drawn (the last pixel of a whole present);
// false when it has not within two seconds.
bool PumpUntilGrownAndShown(PagedWindow& paged)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until)
    {
        paged.platform.PumpEvents(1);
        PRect frame;
        paged.platform.GetWindowFrame(paged.window->GetNativeWindow(), &frame);
        if (frame.Width() == 1920 && frame.Height() == 1080 && ShowsDrawn(paged, 1919, 1079)) return true;
    }
    return false;
}

void ResizeToFullHD(benchmark::State& state, bool onX)
{
    VideoDriver driver(onX);
    PagedWindow paged;
    if (!driver.Ready() || !paged.Open())
    {
        state.SkipWithError(driver.Failure());
        return;
    }
    SDL_Window* native = SDL_GetWindowFromID(paged.sdlId);
    bool gridChecked = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        SDL_SetWindowSize(native, 1600, 900);
        paged.Settle();
        if (onX)
        {
            // The server's answer to the shrink, before the growth is timed.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            PRect frame;
            do
            {
                paged.platform.PumpEvents(1);
                paged.platform.GetWindowFrame(paged.window->GetNativeWindow(), &frame);
            } while (frame.Width() != 1600 && std::chrono::steady_clock::now() < until);
        }
        state.ResumeTiming();
        // The dummy driver reports the new size at once, as a size-changed event; the X server sends it back
        // as the window's new configuration.
        SDL_SetWindowSize(native, 1920, 1080);
        if (!PumpUntilGrownAndShown(paged))
        {
            state.SkipWithError("the window did not grow and show its new area");
            break;
        }
        state.PauseTiming();
        // The whole new area shows what was drawn, not only its corner (a grid of pixels, not timed), after
        // the first growth: on X each pixel read is a round trip to the server, and the grid's 22,000 of them
        // at every iteration kept the benchmark running for minutes around its 1.5 ms growths.
        if (!gridChecked)
            for (int32_t y = 0; y < 1080; y += 7)
                for (int32_t x = 0; x < 1920; x += 13)
                    if (!ShowsDrawn(paged, x, y))
                    {
                        state.SkipWithError("the grown window shows pixels it did not draw");
                        paged.Close();
                        return;
                    }
        gridChecked = true;
        state.ResumeTiming();
    }
    paged.Close();
}

void BM_ResizeToFullHD(benchmark::State& state)
{
    ResizeToFullHD(state, false);
}
BENCHMARK(BM_ResizeToFullHD)->Unit(benchmark::kMillisecond);
void BM_ResizeToFullHDOnX(benchmark::State& state)
{
    ResizeToFullHD(state, true);
}
BENCHMARK(BM_ResizeToFullHDOnX)->Unit(benchmark::kMillisecond);

} // namespace
