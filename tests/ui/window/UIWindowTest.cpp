#include "framework/PDrawSurface.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/OsThread.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{

// A plain element that fills its frame with one colour.
class Fill : public UIElement
{
public:
    Fill(uint32_t colour, float w, float h)
        : UIElement(PRect(0, 0, w, h), nullptr, UI_WILL_DRAW, w, w, h, h, NO_RESIZE, 0), fColour(colour)
    {
        fPreferredWidth = w;
        fPreferredHeight = h;
    }
    void CalculateLimits() override
    {
        fPreferredWidth = fMinWidth;
        fPreferredHeight = fMinHeight;
        ApplyLimitsAndRules();
    }
    void Draw(PDrawSurface* surface) override { surface->FillRect(fFrame, pixel_mode::Copy, fColour); }
    void SetColour(uint32_t colour) { fColour = colour; }

private:
    uint32_t fColour;
};

// A window of the headless platform with a plain root, deleted by Quit as windows are.
struct WindowFixture : ::testing::Test
{
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;

    void SetUp() override
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "test window", "Test");
        root = new UIElement(VERTICAL, "root", 0, 0);
        root->SetSpacing(0);
        window->SetRootElement(root, nullptr, true, false);
        platform.TakeRequestedFrame(window->GetNativeWindow());
    }
    void TearDown() override { window->Quit(); }

    kit_window Native() { return window->GetNativeWindow(); }
    uint32_t Pixel(int x, int y) { return platform.GetWindowSurface(Native())->PixelAt(x, y); }
    void Flush()
    {
        window->RunFrame();
        platform.TakeRequestedFrame(Native());
    }
};

TEST_F(WindowFixture, RootIsAttachedAndSizedToTheWindow)
{
    EXPECT_EQ(root->Window(), window);
    EXPECT_TRUE(root->IsAttached());
    EXPECT_EQ(root->GetFrame(), PRect(0, 0, 200, 100));
    EXPECT_EQ(window->GetRootElement(), root);
}

TEST_F(WindowFixture, InvalidateClipsMergesAndIgnoresOutside)
{
    PRect outside(500, 500, 510, 510);
    window->Invalidate(outside, false);
    EXPECT_EQ(outside, PRect());
    EXPECT_FALSE(platform.TakeRequestedFrame(Native()).IsValid());

    PRect a(0, 0, 10, 10);
    PRect b(100, 50, 110, 60);
    window->Invalidate(a, false);
    window->Invalidate(b, false);
    EXPECT_EQ(window->PendingDirtyRect(), PRect(0, 0, 110, 60));
    EXPECT_EQ(platform.TakeRequestedFrame(Native()), PRect(0, 0, 110, 60));

    PRect partly(190, 90, 250, 250);
    window->Invalidate(partly, false);
    EXPECT_EQ(partly, PRect(190, 90, 200, 100));
}

// Each way of holding drawing back and letting it go again, on the window's thread or on one of its own.
struct suspension_case
{
    const char* name;
    std::function<void(UIKitWindow*)> suspend;
    std::function<void(UIKitWindow*)> resume;
    bool ownThread; // suspend, invalidate and resume all on one other thread
    PRect queued;   // what is queued on resuming
};

std::vector<suspension_case> SuspensionCasesForWindowTest()
{
    auto suspend = [](UIKitWindow* w) { w->SuspendDrawing(); };
    auto resume = [](UIKitWindow* w) { w->ResumeDrawing(); };
    return {
        {"suspend and resume", suspend, resume, false, PRect(0, 0, 110, 60)},
        {"nested suspensions",
         [](UIKitWindow* w)
         {
             w->SuspendDrawing();
             w->SuspendDrawing();
         },
         [](UIKitWindow* w)
         {
             w->ResumeDrawing();
             w->ResumeDrawing();
         },
         false, PRect(0, 0, 200, 100)}, // the inner resume clears the record: the whole window, as ever
        {"counter moved by a guard", [](UIKitWindow* w) { w->AdjustUpdateCounter(-1); },
         [](UIKitWindow* w) { w->AdjustUpdateCounter(1); }, false, PRect(0, 0, 110, 60)},
        {"all on another thread", suspend, resume, true, PRect(0, 0, 110, 60)},
    };
}

TEST_F(WindowFixture, InvalidationsWhileSuspendedAreDrawnWhenDrawingResumes)
{
    auto* left = new Fill(0xFFFF0000, 200, 40);
    auto* right = new Fill(0xFF0000FF, 200, 60);
    root->AddChildren(left, right);
    for (const suspension_case& test : SuspensionCasesForWindowTest())
    {
        SCOPED_TRACE(test.name);
        left->SetColour(0xFFFF0000);
        right->SetColour(0xFF0000FF);
        window->RedrawAll();
        Flush();
        ASSERT_EQ(Pixel(5, 5), 0xFFFF0000u);

        // Two small areas, one in each element: the union of both is kept.
        auto change = [&]
        {
            test.suspend(window);
            left->SetColour(0xFF00FF00);
            right->SetColour(0xFFFFFF00);
            PRect a(0, 0, 10, 10);
            PRect b(100, 50, 110, 60);
            window->Invalidate(a, false);
            window->Invalidate(b, false);
            EXPECT_FALSE(window->IsDirty()) << "nothing is queued while drawing is held back";
            EXPECT_EQ(window->SuspendedInvalidations(), PRect(0, 0, 110, 60));
            test.resume(window);
        };
        if (test.ownThread)
            std::thread(change).join();
        else
            change();
        EXPECT_EQ(window->PendingDirtyRect(), test.queued);
        EXPECT_FALSE(window->SuspendedInvalidations().IsValid());
        Flush();
        EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u) << "the area is painted anew";
        EXPECT_EQ(Pixel(105, 55), 0xFFFFFF00u);
        const bool whole = test.queued == window->GetBounds();
        EXPECT_EQ(Pixel(150, 80), whole ? 0xFFFFFF00u : 0xFF0000FFu)
            << "beyond what is queued nothing is drawn";
    }
}

TEST_F(WindowFixture, InvalidationFromAnotherThreadWhileSuspendedRedrawsTheWholeWindow)
{
    Flush();
    window->SuspendDrawing();
    std::thread(
        [&]
        {
            PRect r(0, 0, 10, 10);
            window->Invalidate(r, false);
        })
        .join();
    EXPECT_FALSE(window->IsDirty());
    window->ResumeDrawing();
    EXPECT_EQ(window->PendingDirtyRect(), PRect(0, 0, 200, 100));
    EXPECT_FALSE(window->SuspendedInvalidations().IsValid()) << "the whole window holds the kept area";
}

// A full redraw asked for while drawing is held back (by the window's own thread or another) is drawn when
// drawing resumes, however it was held back: a closed layer's area must not keep its old pixels.
TEST_F(WindowFixture, AFullRedrawAskedWhileSuspendedIsDrawnWhenDrawingResumes)
{
    auto* fill = new Fill(0xFFFF0000, 200, 100);
    root->AddChild(fill);
    for (const suspension_case& test : SuspensionCasesForWindowTest())
    {
        SCOPED_TRACE(test.name);
        fill->SetColour(0xFFFF0000);
        window->RedrawAll();
        Flush();
        ASSERT_EQ(Pixel(150, 80), 0xFFFF0000u);
        for (const bool fromOtherThread : {false, true})
        {
            SCOPED_TRACE(fromOtherThread ? "redraw from another thread"
                                         : "redraw from the suspending thread");
            const uint32_t colour = fromOtherThread ? 0xFF00FF00u : 0xFF0000FFu;
            auto change = [&]
            {
                test.suspend(window);
                fill->SetColour(colour);
                if (fromOtherThread)
                    std::thread([&] { window->RedrawAll(); }).join();
                else
                    window->RedrawAll();
                EXPECT_FALSE(window->IsDirty()) << "nothing is queued while drawing is held back";
                test.resume(window);
            };
            if (test.ownThread)
                std::thread(change).join();
            else
                change();
            EXPECT_EQ(window->PendingDirtyRect(), window->GetBounds());
            Flush();
            EXPECT_EQ(Pixel(150, 80), colour) << "the whole window is painted anew";
        }
    }
}

TEST_F(WindowFixture, AnInnerResumeQueuesNothingWhileAnOuterSuspensionHolds)
{
    Flush();
    window->SuspendDrawing();
    window->SuspendDrawing();
    PRect r(0, 0, 10, 10);
    window->Invalidate(r, false);
    window->ResumeDrawing();
    EXPECT_FALSE(window->IsDirty());
    EXPECT_EQ(window->SuspendedInvalidations(), PRect(0, 0, 10, 10));
    window->ResumeDrawing();
    EXPECT_EQ(window->PendingDirtyRect(), PRect(0, 0, 200, 100));
}

TEST_F(WindowFixture, FramePaintsTheTreeAfterALayoutPass)
{
    auto* top = new Fill(0xFFFF0000, 200, 40);
    auto* bottom = new Fill(0xFF0000FF, 200, 60);
    root->AddChildren(top, bottom);
    Flush();
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(5, 70), 0xFF0000FFu);
    EXPECT_EQ(bottom->GetFrame().top, 40);

    // A hidden element is not painted: its area shows the empty ground, not what it showed before.
    bottom->Hide();
    bottom->Invalidate(false);
    root->Invalidate(false);
    Flush();
    EXPECT_EQ(Pixel(5, 70), 0u);
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
}

TEST_F(WindowFixture, NowInvalidationPaintsAtOnce)
{
    root->AddChild(new Fill(0xFF00FF00, 200, 100), -1);
    window->RecalculateLayout2(true);
    const int32_t presented = platform.CountPresented(Native());
    PRect r(0, 0, 20, 20);
    window->Invalidate(r, true);
    EXPECT_EQ(Pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(platform.CountPresented(Native()), presented + 1);
}

// Drawing now also draws what a full redraw left pending; the screen must get all of it, or it keeps the old
// picture everywhere outside the small rectangle while the surface already holds the new one.
TEST_F(WindowFixture, NowInvalidationPresentsThePendingRedrawToo)
{
    auto* fill = new Fill(0xFF00FF00, 200, 100);
    root->AddChild(fill, -1);
    window->RecalculateLayout2(true);
    window->RedrawAll();
    Flush();
    uint32_t shown = 0;
    ASSERT_TRUE(platform.ReadPresentedPixel(Native(), 150, 80, &shown));
    ASSERT_EQ(shown, 0xFF00FF00u);

    fill->Hide();
    window->RedrawAll();
    PRect corner(0, 0, 20, 20);
    window->Invalidate(corner, true);
    ASSERT_TRUE(platform.ReadPresentedPixel(Native(), 150, 80, &shown));
    EXPECT_EQ(shown, Pixel(150, 80)) << "the screen kept what the surface no longer holds";
    EXPECT_EQ(shown, 0u);
}

TEST_F(WindowFixture, LayersStackByClassAndIdsKeepRising)
{
    PPoint at(0, 0);
    const layer_id top =
        window->AddLayer(new Fill(0xFF000000, 10, 10), at, 1, layer_flag::kTopClass, 0, false);
    const layer_id upper =
        window->AddLayer(new Fill(0xFF000000, 10, 10), at, 1, layer_flag::kUpperClass, 0, false);
    const layer_id normal = window->AddLayer(new Fill(0xFF000000, 10, 10), at, 1, 0, 0, false);
    ASSERT_EQ(window->CountLayers(), 3);
    EXPECT_EQ(window->LayerAt(0)->id, normal);
    EXPECT_EQ(window->LayerAt(1)->id, upper);
    EXPECT_EQ(window->LayerAt(2)->id, top);
    EXPECT_LT(top, upper);
    EXPECT_LT(upper, normal);

    auto* other = new UIKitWindow(&platform, PRect(0, 0, 50, 50), "other", "Other");
    other->SetRootElement(new UIElement(VERTICAL, nullptr, 0, 0), nullptr, true, false);
    PPoint there(0, 0);
    const layer_id elsewhere = other->AddLayer(new Fill(0xFF000000, 5, 5), there, 1, 0, 0, false);
    EXPECT_GT(elsewhere, normal);
    other->Quit();

    window->CloseLayer(999999, true, true); // no such layer
    EXPECT_EQ(window->CountLayers(), 3);
    EXPECT_FALSE(window->HasLayer(0));
    EXPECT_TRUE(window->HasLayer(upper));
}

TEST_F(WindowFixture, AddLayerKeepsTheElementInsideByDefault)
{
    auto* panel = new Fill(0xFF000000, 30, 20);
    PPoint at(-5, -5);
    window->AddLayer(panel, at, 1, 0, 0, false);
    EXPECT_EQ(at, PPoint(0, 0));
    EXPECT_EQ(panel->GetFrame().LeftTop(), PPoint(0, 0));
    EXPECT_EQ(panel->Window(), window);

    auto* corner = new Fill(0xFF000000, 30, 20);
    PPoint end(195, 95);
    window->AddLayer(corner, end, 1, 0, 0, false);
    EXPECT_EQ(end, PPoint(170, 80));

    auto* edge = new Fill(0xFF000000, 30, 20);
    PPoint right(100, 50);
    window->AddLayer(edge, right, 1, 0, position_hint::kRightEdge | position_hint::kBottomEdge, false);
    EXPECT_EQ(right, PPoint(70, 30));
}

TEST_F(WindowFixture, ClosingANotifyingLayerCallsTheParentWithItsOwnId)
{
    PPoint at(0, 0);
    std::vector<layer_id> parentCalls;
    const layer_id parent = window->AddLayer(new Fill(0xFF000000, 10, 10), at, 1, 0, 0, false);
    window->SetHandlerById(parent, [&](layer_id id) { parentCalls.push_back(id); });
    const layer_id modal =
        window->AddLayer(new Fill(0xFF000000, 10, 10), at, 1, layer_flag::kModal | layer_flag::kNotifyParent,
                         0, false, 0, parent);
    window->CloseLayer(modal, true, true);
    ASSERT_EQ(parentCalls.size(), 1u);
    EXPECT_EQ(parentCalls[0], modal);
    EXPECT_TRUE(window->HasLayer(parent));

    const layer_id child =
        window->AddLayer(new Fill(0xFF000000, 10, 10), at, 1, layer_flag::kCloseParent, 0, false, 0, parent);
    window->CloseLayer(child, true, true);
    EXPECT_FALSE(window->HasLayer(parent));
}

TEST_F(WindowFixture, RemovingALayerForgetsItsPressedElement)
{
    auto* panel = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* button = new Fill(0xFF000000, 10, 10);
    panel->AddChild(button, -1);
    PPoint at(0, 0);
    const layer_id id = window->AddLayer(panel, at, 1, 0, 0, true);
    window->fPressedElement = button;
    window->fHoverElement = panel;
    window->CloseLayer(id, true, true);
    EXPECT_EQ(window->fPressedElement, nullptr);
    EXPECT_EQ(window->fHoverElement, nullptr);
}

TEST_F(WindowFixture, LayersAreSearchedFromTheTopBeforeTheRoot)
{
    auto* below = new Fill(0xFF000000, 200, 100);
    below->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    root->AddChild(below, -1);
    window->RecalculateLayout2(true);
    EXPECT_EQ(window->FindElement(PPoint(5, 5), UISearchKind::MouseDown, 0), below);

    auto* popup = new Fill(0xFF000000, 20, 20);
    popup->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    PPoint at(0, 0);
    const layer_id id = window->AddLayer(popup, at, 1, 0, 0, false);
    EXPECT_EQ(window->FindElement(PPoint(5, 5), UISearchKind::MouseDown, 0), popup);
    EXPECT_EQ(window->FindElement(PPoint(50, 50), UISearchKind::MouseDown, 0), below);
    window->FindLayer(id)->opacity = 0.1f; // faded: not hit
    EXPECT_EQ(window->FindElement(PPoint(5, 5), UISearchKind::MouseDown, 0), below);
    EXPECT_TRUE(window->ContainsElement(popup));
    EXPECT_EQ(window->FindLayerOf(popup), id);
    EXPECT_EQ(window->FindLayerOf(below), 0u);
}

TEST_F(WindowFixture, DimmingLayerDarkensWithItsOpacity)
{
    root->AddChild(new Fill(0xFFFFFFFF, 200, 100), -1);
    Flush();
    PPoint at(0, 0);
    window->AddLayer(nullptr, at, 0.4f, layer_flag::kDimming, 0, false);
    window->RedrawAll();
    Flush();
    // White under black at alpha 102 (0.4 x 255), as the renderer blends it.
    PDrawSurface reference;
    ASSERT_TRUE(reference.InitFromRect(PRect(0, 0, 1, 1)));
    reference.FillRect(PRect(0, 0, 1, 1), pixel_mode::Copy, 0xFFFFFFFF);
    reference.FillRect(PRect(0, 0, 1, 1), pixel_mode::Blend, 0x66000000);
    EXPECT_EQ(Pixel(10, 10), reference.PixelAt(0, 0));
    EXPECT_NE(Pixel(10, 10), 0xFFFFFFFFu);
}

TEST_F(WindowFixture, LayerSnapshotsAreComposedByOpacityAndGroup)
{
    root->AddChild(new Fill(0xFF000000, 200, 100), -1);
    PPoint at(10, 10);
    const layer_id id = window->AddLayer(new Fill(0xFFFFFFFF, 20, 20), at, 1, 0, 0, false);
    Flush();
    // The renderer's blend of an opaque pixel lands one step short of it.
    EXPECT_GE(Pixel(15, 15) & 0xFF, 0xFEu);
    EXPECT_EQ(Pixel(5, 5), 0xFF000000u);

    window->FindLayer(id)->group = 2; // not in the mask: neither snapshotted nor composed
    window->RedrawAll();
    Flush();
    EXPECT_EQ(Pixel(15, 15), 0xFF000000u);
    window->SetLayerGroupMask(2);
    Flush();
    EXPECT_GE(Pixel(15, 15) & 0xFF, 0xFEu);
}

// A layer shows what the elements inside it draw, also when the layer's own element draws nothing, and a
// layer in which nothing draws leaves what lies under it. Layers draw one after another into the same
// pixels: a later layer does not show what an earlier one drew.
TEST_F(WindowFixture, LayersShowWhatTheirElementsDrawAndNothingMore)
{
    root->AddChild(new Fill(0xFF000000, 200, 100), -1);
    PPoint first(0, 0);
    window->AddLayer(new Fill(0xFFFFFFFF, 60, 60), first, 1, 0, 0, false);
    auto* holder = new UIElement(PRect(0, 0, 40, 40), "holder", 0, 40, 40, 40, 40, 0, 0);
    auto* inner = new Fill(0xFFFFFFFF, 10, 10);
    holder->AddChild(inner, -1);
    PPoint second(100, 10);
    window->AddLayer(holder, second, 1, 0, 0, false);
    auto* empty = new UIElement(PRect(0, 0, 40, 40), "empty", 0, 40, 40, 40, 40, 0, 0);
    auto* hidden = new Fill(0xFFFFFFFF, 40, 40);
    empty->AddChild(hidden, -1);
    hidden->Hide();
    PPoint third(150, 10);
    window->AddLayer(empty, third, 1, 0, 0, false);
    window->RedrawAll();
    Flush();

    EXPECT_GE(Pixel(30, 30) & 0xFF, 0xFEu);
    const PRect held = holder->GetFrame();
    const PRect drawn = inner->GetFrame();
    ASSERT_TRUE(held.Contains(drawn.LeftTop()));
    EXPECT_GE(Pixel(static_cast<int>(drawn.left) + 5, static_cast<int>(drawn.top) + 5) & 0xFF, 0xFEu);
    // Where the holder's child is not, the holder shows the root, not the first layer's white.
    for (const PPoint corner : {PPoint(held.left + 2, held.top + 2), PPoint(held.right - 3, held.bottom - 3)})
    {
        if (!drawn.Contains(corner))
        {
            EXPECT_EQ(Pixel(static_cast<int>(corner.x), static_cast<int>(corner.y)), 0xFF000000u);
        }
    }
    EXPECT_EQ(Pixel(170, 30), 0xFF000000u);
}

TEST_F(WindowFixture, LayoutRequestsKeepAPendingSizingMode)
{
    window->RequestLayout(nullptr, 1, 0);
    window->RequestLayout(root, 0, 0);
    EXPECT_EQ(window->SizingMode(), 1);

    auto* panel = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* inner = new Fill(0xFF000000, 10, 10);
    panel->AddChild(inner, -1);
    PPoint at(0, 0);
    const layer_id id = window->AddLayer(panel, at, 1, 0, 0, true);
    UIElement::RequestRelayout(inner, 2, nullptr);
    EXPECT_EQ(window->SizingMode(), 1);
    EXPECT_TRUE(window->FindLayer(id)->needsLayout);
}

TEST_F(WindowFixture, ModeZeroInsideTheLimitsChangesNothing)
{
    root->AddChild(new UIElement(PRect(0, 0, 10, 10), nullptr, 0, 50, 64000, 20, 64000, 0, 0), -1);
    window->RequestLayout(nullptr, 0, 0);
    EXPECT_FALSE(window->RecalculateLayout2(true));
    PRect frame;
    platform.GetWindowFrame(Native(), &frame);
    EXPECT_EQ(frame.Width(), 200);
    float minW, maxW, minH, maxH;
    platform.GetWindowSizeLimits(Native(), &minW, &maxW, &minH, &maxH);
    EXPECT_EQ(minW, 50);
    EXPECT_EQ(minH, 20);
}

TEST_F(WindowFixture, MinimumOverrideAndSizingToTheRoot)
{
    root->AddChild(new UIElement(PRect(0, 0, 10, 10), nullptr, 0, 200, 64000, 20, 64000, 0, 0), -1);
    window->SetMinimumSizeOverride(300, 0);
    window->RequestLayout(nullptr, 0, 0);
    EXPECT_TRUE(window->RecalculateLayout2(true));
    float minW;
    platform.GetWindowSizeLimits(Native(), &minW, nullptr, nullptr, nullptr);
    EXPECT_EQ(minW, 300);
    PRect frame;
    platform.GetWindowFrame(Native(), &frame);
    EXPECT_EQ(frame.Width(), 300);
    EXPECT_EQ(root->GetFrame().Width(), 300);

    // Mode 1 sizes the window by the root's natural size.
    window->SetMinimumSizeOverride(0, 0);
    root->RemoveAllChildren(false, true);
    root->AddChild(new Fill(0xFF000000, 120, 30), -1);
    window->RequestLayout(nullptr, 1, 0);
    window->RecalculateLayout2(true);
    platform.GetWindowFrame(Native(), &frame);
    EXPECT_EQ(frame.Width(), 120);
    EXPECT_EQ(frame.Height(), 30);
}

TEST_F(WindowFixture, FitToWindowLayersFollowResizes)
{
    auto* cover = new UIElement(VERTICAL, nullptr, 0, 0);
    PPoint at(0, 0);
    window->AddLayer(cover, at, 1, layer_flag::kFitToWindow, 0, false);
    window->OnResize(320, 240);
    EXPECT_EQ(cover->GetFrame().Width(), 320);
    EXPECT_EQ(cover->GetFrame().Height(), 240);
    EXPECT_EQ(root->GetFrame(), PRect(0, 0, 320, 240));
}

TEST_F(WindowFixture, InitialSizeRoundsUp)
{
    window->SetInitialSize(100.5f, 20);
    EXPECT_EQ(window->GetInitialFrame(), PRect(-1, -1, 100, 19));
}

TEST_F(WindowFixture, TimedCallbacksRunUntilTheyDecline)
{
    int calls = 0;
    ASSERT_NE(window->AddTimer(0, [&](uint64_t) { return ++calls < 3; }), nullptr);
    // The tick thread runs them about every 20 ms; wait for it rather than for a fixed time.
    for (int i = 0; i < 500 && window->CountTimedCallbacks() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(window->CountTimedCallbacks(), 0);
    EXPECT_EQ(calls, 3);
}

TEST_F(WindowFixture, LockBoundToAnotherThreadRefusesAtOnce)
{
    window->BindLockToThread(vq::os::OsThread::CurrentThreadId());
    bool other = true;
    std::thread([&] { other = window->LockWindow(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(window->LockWindow());
    window->UnlockWindow();
    window->BindLockToThread(0);
}

} // namespace
