#include "framework/PDrawSurface.h"
#include "platform/kit/SdlPlatform.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>

// A full-HD window on SDL's dummy video driver whose root is a tab group of two full pages, each a ground
// with 60 rows of labels and buttons. Timed from the SDL event to the end of the pump that painted the frame
// and copied it to the window's shown surface:
// - a click on the other page's tab (goal: within a 60 Hz frame, 16 ms);
// - the window grown from 1600 x 900 to 1920 x 1080 by the user (goal: two frames, 33 ms); the shrink
//   between two growths is not timed.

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

void BM_PageSwitchFullHD(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    PagedWindow paged;
    if (!paged.Open())
    {
        state.SkipWithError("SDL's dummy video driver did not start");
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
BENCHMARK(BM_PageSwitchFullHD)->Unit(benchmark::kMillisecond);

void BM_ResizeToFullHD(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    PagedWindow paged;
    if (!paged.Open())
    {
        state.SkipWithError("SDL's dummy video driver did not start");
        return;
    }
    SDL_Window* native = SDL_GetWindowFromID(paged.sdlId);
    for (auto _ : state)
    {
        state.PauseTiming();
        SDL_SetWindowSize(native, 1600, 900);
        paged.Settle();
        state.ResumeTiming();
        // The dummy driver reports the new size as the user's resize: a size-changed event.
        SDL_SetWindowSize(native, 1920, 1080);
        paged.platform.PumpEvents(0);
    }
    PRect frame;
    paged.platform.GetWindowFrame(paged.window->GetNativeWindow(), &frame);
    if (frame.Width() != 1920 || frame.Height() != 1080) state.SkipWithError("the window did not grow");
    paged.Close();
}
BENCHMARK(BM_ResizeToFullHD)->Unit(benchmark::kMillisecond);

} // namespace
