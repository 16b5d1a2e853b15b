#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PDrawSurface.h"
#include "framework/PTime.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace ui_window_animation_test
{

namespace
{
using namespace dual_platform;

template <typename Kind> struct Animation : WindowOn<Kind>
{
    // A 50 x 40 layer at (10, 10) that fills red.
    layer_id AddRed(bool* deleted = nullptr, LayerFlag flags = 0, layer_id parent = 0)
    {
        PPoint where(10, 10);
        return this->window->AddLayer(new Fill(0xFFFF0000, 50, 40, deleted), where, 1, flags, 0, false, 0,
                                      parent);
    }
};
TYPED_TEST_SUITE(Animation, Kinds, KindNames);

TYPED_TEST(Animation, CallbacksWithoutDurationRunUntilTheyDeclineAndFutureStartsWait)
{
    std::vector<int64_t> elapsed;
    this->window->AddTimedCallback(0,
                                   [&](int64_t e)
                                   {
                                       elapsed.push_back(e);
                                       return elapsed.size() < 3;
                                   });
    for (int64_t t : {0, 20000, 45000, 60000, 80000})
        this->TickAt(t);
    EXPECT_EQ(elapsed, (std::vector<int64_t>{0, 20000, 45000}));
    EXPECT_EQ(this->window->CountTimedCallbacks(), 0);

    // A fade that starts later is not stepped before its start.
    const layer_id id = this->AddRed();
    this->window->AnimateLayer(id, this->kStart + 100000, 100000, 1, 0.5f, false, false);
    this->TickAt(90000);
    EXPECT_FLOAT_EQ(this->Opacity(id), 1);
    this->TickAt(150000);
    EXPECT_FLOAT_EQ(this->Opacity(id), 0.75f);
}

// A layer animated between two rectangles moves and resizes with its fade, in whole units, and ends exactly
// at the end rectangle; equal rectangles keep it in place, and unusable ones fade the opacity alone.
TYPED_TEST(Animation, ALayerGoesFromItsStartRectangleToItsEndRectangle)
{
    // An element that takes any size.
    auto* element = new UIElement(PRect(0, 0, 50, 40), nullptr, UI_WILL_DRAW, 1, 1000, 1, 1000, 0, 0);
    PPoint where(10, 10);
    const layer_id id = this->window->AddLayer(element, where, 1, 0, 0, false);
    ASSERT_NE(id, 0u);
    this->window->AnimateLayer(id, this->kStart, 100000, 0, 1, PRect(40, 30, 50, 40), PRect(10, 10, 70, 60),
                               false, false);
    struct step
    {
        int64_t at;
        PRect frame;
        float opacity;
    };
    for (const step& s : {step{0, PRect(40, 30, 50, 40), 0}, step{50000, PRect(25, 20, 60, 50), 0.5f},
                          step{75000, PRect(17, 15, 65, 55), 0.75f}, step{130000, PRect(10, 10, 70, 60), 1}})
    {
        this->TickAt(s.at);
        EXPECT_EQ(element->GetFrame(), s.frame) << s.at;
        EXPECT_FLOAT_EQ(this->Opacity(id), s.opacity) << s.at;
    }
    EXPECT_EQ(this->window->CountTimedCallbacks(), 0);

    const PRect still = element->GetFrame();
    const PRect unusable[][2] = {{still, still},
                                 {PRect(), PRect(0, 0, 5, 5)},
                                 {PRect(0, 0, 5, 5), PRect(0, 0, std::nanf(""), 5)},
                                 {PRect(0, 0, 5, 5), PRect(0, 0, 1e9f, 5)}};
    for (const auto& rects : unusable)
    {
        this->window->AnimateLayer(id, this->kStart + 200000, 100000, 1, 0.5f, rects[0], rects[1], false,
                                   false);
        this->TickAt(250000);
        this->TickAt(300000);
        EXPECT_EQ(element->GetFrame(), still);
        EXPECT_FLOAT_EQ(this->Opacity(id), 0.5f);
    }
}

TYPED_TEST(Animation, FadeGetsItsFullDurationOnALateTickThenRemovesAndDeletes)
{
    bool deleted = false;
    const layer_id id = this->AddRed(&deleted);
    std::vector<int64_t> seen;
    this->window->AddTimedCallback(500000,
                                   [&](int64_t e)
                                   {
                                       seen.push_back(e);
                                       return true;
                                   });
    this->window->FadeOutLayer(id, 500000, 1);
    this->TickAt(250000);
    EXPECT_FLOAT_EQ(this->Opacity(id), 0.5f);
    this->TickAt(480000);
    EXPECT_TRUE(this->window->HasLayer(id));
    // The last tick comes 30 ms late: the callback still gets exactly the duration, once.
    this->TickAt(530000);
    this->TickAt(560000);
    EXPECT_EQ(seen, (std::vector<int64_t>{250000, 480000, 500000}));
    EXPECT_FALSE(this->window->HasLayer(id));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(this->window->CountTimedCallbacks(), 0);
}

TYPED_TEST(Animation, FadeWithoutRemovalEndsAtItsTargetAndClearsTheAnimatingMark)
{
    const layer_id id = this->AddRed();
    this->window->AnimateLayer(id, this->kStart, 300000, 0, 0.8f, false, false);
    this->TickAt(0);
    EXPECT_FLOAT_EQ(this->Opacity(id), 0);
    this->TickAt(150000);
    EXPECT_FLOAT_EQ(this->Opacity(id), 0.4f);
    UIWindowBase::layer_info* layer = this->window->FindLayer(id);
    EXPECT_TRUE(layer->animating);
    EXPECT_LT(layer->opacityChange, 1);
    this->TickAt(400000);
    EXPECT_FLOAT_EQ(this->Opacity(id), 0.8f);
    EXPECT_FALSE(layer->animating);
    EXPECT_TRUE(this->window->HasLayer(id));
}

TYPED_TEST(Animation, SecondFadeContinuesFromTheCurrentOpacity)
{
    const layer_id id = this->AddRed();
    this->window->AnimateLayer(id, this->kStart, 1000000, 1, 0, true, true);
    this->TickAt(500000);
    ASSERT_FLOAT_EQ(this->Opacity(id), 0.5f);
    // Fading back in while the fade-out runs merges into it: no jump back to 1.
    this->window->AnimateLayer(id, this->kStart + 500000, 1000000, 0, 1, false, false);
    EXPECT_EQ(this->window->CountTimedCallbacks(), 1);
    this->TickAt(500000);
    EXPECT_FLOAT_EQ(this->Opacity(id), 0.5f);
    this->TickAt(1000000);
    EXPECT_FLOAT_EQ(this->Opacity(id), 0.75f);
    // The merged fade keeps the first one's removal.
    this->TickAt(1500000);
    EXPECT_FALSE(this->window->HasLayer(id));
}

TYPED_TEST(Animation, ClosingAFadingLayerCancelsItsFade)
{
    const layer_id id = this->AddRed();
    this->window->FadeOutLayer(id, 500000, 1);
    this->TickAt(100000);
    this->window->CloseLayer(id, true, true);
    EXPECT_EQ(this->window->CountTimedCallbacks(), 0);
    this->TickAt(600000); // nothing left to step into the freed layer

    // A layer removed with its parent (no RemoveLayer of its own) loses its fade too.
    const layer_id parent = this->AddRed();
    this->window->DismissLayer(parent);
    const layer_id child = this->AddRed(nullptr, layer_flag::kCloseParent, parent);
    this->window->CloseLayer(child, true, true);
    EXPECT_FALSE(this->window->HasLayer(parent));
    EXPECT_EQ(this->window->CountTimedCallbacks(), 0);
    // A new layer may get the freed record's address; no stale fade may touch it.
    const layer_id fresh = this->AddRed();
    this->TickAt(700000);
    EXPECT_FLOAT_EQ(this->Opacity(fresh), 1);
}

TYPED_TEST(Animation, DimmingCoverFadesWithoutElementOtherEmptyLayersStop)
{
    PPoint where(0, 0);
    const layer_id cover = this->window->AddLayer(nullptr, where, 0, layer_flag::kDimming, 0, false);
    this->window->AnimateLayer(cover, this->kStart, 200000, 0, 0.5f, false, false);
    const layer_id empty = this->window->AddLayer(nullptr, where, 1, 0, 0, false);
    this->window->AnimateLayer(empty, this->kStart, 200000, 1, 0, true, true);
    EXPECT_EQ(this->window->CountTimedCallbacks(), 2);
    this->TickAt(100000);
    EXPECT_FLOAT_EQ(this->Opacity(cover), 0.25f);
    EXPECT_EQ(this->window->CountTimedCallbacks(), 1);
    EXPECT_TRUE(this->window->HasLayer(empty));
    this->Frame();
    // A quarter-opaque black cover over the black root leaves it black; the colour is the point elsewhere.
    EXPECT_EQ(this->Pixel(100, 50), 0xFF000000u);
}

TYPED_TEST(Animation, FlashRectShowsHalfGreenAndFadesAwayInTwoSeconds)
{
    this->window->FlashRect(PRect(20, 30, 60, 50));
    ASSERT_EQ(this->window->CountLayers(), 1);
    UIWindowBase::layer_info* layer = this->window->LayerAt(0);
    EXPECT_EQ(layer->flags, 0x818u);
    EXPECT_FLOAT_EQ(layer->opacity, 0.5f);
    EXPECT_EQ(layer->element->GetFrame(), PRect(20, 30, 60, 50));
    this->Frame();
    const uint32_t flash = this->Pixel(30, 40);
    EXPECT_EQ(flash >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((flash >> 8) & 0xFF), 0x80, 2); // half green over black
    EXPECT_EQ(flash & 0xFF00FF, 0u);
    EXPECT_EQ(this->Pixel(70, 40), 0xFF000000u);

    this->TickAt(1000000);
    EXPECT_FLOAT_EQ(layer->opacity, 0.25f);
    this->TickAt(2000000);
    EXPECT_EQ(this->window->CountLayers(), 0);
    this->Frame();
    EXPECT_EQ(this->Pixel(30, 40), 0xFF000000u);
    // Nothing to flash.
    this->window->FlashRect(PRect(5, 5, 5, 20));
    EXPECT_EQ(this->window->CountLayers(), 0);
}

// A switch whose two halves a click sets one after the other, as a press handler changes its element holding
// the input lock but not the window's. Its painting counts the halves it found apart and the paintings that
// ran off the thread that made it (the window's).
class HalfSetSwitch final : public UIElement
{
public:
    HalfSetSwitch()
        : UIElement(PRect(0, 0, 100, 100), nullptr, UI_WILL_DRAW | UI_REQUIRES_MOUSE_DOWN_EVENTS, 100, 100,
                    100, 100, NO_RESIZE, 0)
    {
        fPreferredWidth = 100;
        fPreferredHeight = 100;
    }
    void CalculateLimits() override
    {
        fPreferredWidth = fMinWidth;
        fPreferredHeight = fMinHeight;
        ApplyLimitsAndRules();
    }
    void Draw(PDrawSurface* surface) override
    {
        if (std::this_thread::get_id() != fWindowThread) ++paintedElsewhere;
        if (first != second) ++tornPaints;
        surface->FillRect(fFrame, pixel_mode::Copy, first && second ? 0xFF00FF00 : 0xFFFF0000);
    }
    void MouseDown(PPoint, int, int, int) override
    {
        first = true;
        if (halfway) halfway();
        second = true;
    }

    bool first = false;
    bool second = false;
    std::function<void()> halfway;
    std::atomic<int> paintedElsewhere{0};
    std::atomic<int> tornPaints{0};

private:
    const std::thread::id fWindowThread = std::this_thread::get_id();
};

// A fade's last step runs on the tick thread in the middle of a press handler on the window's thread. The
// step only asks for a frame; the window's thread paints it once the handler is done.
TEST(UIWindowTickThread, LeavesThePaintingOfAFadeToTheWindowsThread)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 100, 100), "ticks", "Ticks");
    std::atomic<int64_t> now{1'000'000'000};
    window->SetTickClock([&now] { return now.load(); }, false);
    auto* button = new HalfSetSwitch;
    window->SetRootElement(button, nullptr, true, false);
    window->RunFrame();
    PPoint where(10, 10);
    const layer_id id = window->AddLayer(new Fill(0xFF0000FF, 20, 20), where, 1, 0, 0, false);
    window->FadeOutLayer(id, 100000, 1);

    bool fadeEnded = false;
    button->halfway = [&]
    {
        now += 200000;
        for (int i = 0; i < 2500 && window->CountTimedCallbacks() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fadeEnded = window->CountTimedCallbacks() == 0;
    };
    window->OnMouseDown(PPoint(70, 70), 1, 1, 0);
    ASSERT_TRUE(fadeEnded);
    EXPECT_FALSE(window->HasLayer(id));
    EXPECT_EQ(button->tornPaints.load(), 0) << "painted between the two halves of the press";
    EXPECT_EQ(button->paintedElsewhere.load(), 0);

    // The frame the step asked for shows the switch where the layer was.
    window->RunFrame();
    EXPECT_EQ(platform.GetWindowSurface(window->GetNativeWindow())->PixelAt(15, 15), 0xFF00FF00u);
    EXPECT_EQ(button->paintedElsewhere.load(), 0);
    window->Quit();
}

// The real tick thread on the system clock.
TEST(UIWindowTickThread, RunsFadesToTheirEndAndStopsWithTheWindow)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 100, 100), "ticks", "Ticks");
    window->SetRootElement(new Fill(0xFF000000, 100, 100), nullptr, true, false);
    PPoint where(0, 0);
    const layer_id id = window->AddLayer(new Fill(0xFFFF0000, 10, 10), where, 1, 0, 0, false);
    window->FadeOutLayer(id, 60000, 1);
    for (int i = 0; i < 1000 && window->HasLayer(id); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(window->HasLayer(id));

    // The thread sleeps while the list is empty and wakes for a new entry.
    std::atomic<int> calls{0};
    window->AddTimer(0, [&](uint64_t) { return ++calls < 1000000; });
    for (int i = 0; i < 1000 && calls.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(calls.load(), 3);
    // An entry that never ends does not keep the window from quitting.
    window->Quit();
}

} // namespace
} // namespace ui_window_animation_test
