#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "platform/os/OsThread.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIDrawingSuspension.h"
#include "ui/window/UIFloatingLabel.h"

#include <gtest/gtest.h>

#include <thread>

namespace ui_floating_label_test
{

namespace
{
using namespace dual_platform;

template <typename Kind> struct FloatingLabel : WindowOn<Kind>
{
    ThemeScope theme{"Dark V5"};

    UIRoundedBackground* Box(const UIFloatingLabel& label)
    {
        return dynamic_cast<UIRoundedBackground*>(
            this->window->GetLayerElement(label.Layer(), nullptr, nullptr));
    }
};
TYPED_TEST_SUITE(FloatingLabel, Kinds, KindNames);

TYPED_TEST(FloatingLabel, FloatsOnTopNeverTakesTheMouseAndFollowsItsText)
{
    PPoint where(20, 30);
    UIFloatingLabel label(this->window, where, "C4", 0xFFFFEE88, nullptr, 0, 8, 2);
    ASSERT_NE(label.Layer(), 0u);
    UIRoundedBackground* box = this->Box(label);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(this->window->FindLayer(label.Layer())->flags, 0x818u);
    EXPECT_EQ(box->Margins(), PRect(2, 2, 4, 2));
    EXPECT_EQ(box->GetFrame().LeftTop(), PPoint(20, 30));
    auto* text = dynamic_cast<UIString*>(box->ChildAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->color, 0xFF000000u);
    // Transparent to the mouse, even where its elements would take a press.
    box->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    text->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    UIElement* hit = this->window->FindElement(PPoint(22, 32), UISearchKind::MouseDown, 0);
    EXPECT_NE(hit, box);
    EXPECT_NE(hit, text);

    const float narrow = box->GetFrame().Width();
    label.SetText("C4 to G#5, velocity 100", 0);
    EXPECT_GT(box->GetFrame().Width(), narrow);
    EXPECT_EQ(box->GetFrame().Width(), box->PreferredWidth());
    EXPECT_EQ(box->colorToken, 0xFFFFEE88u);
    label.SetText("G5", 0xFF88FF88);
    EXPECT_EQ(box->colorToken, 0xFF88FF88u);

    label.MoveTo(PPoint(50, 40));
    EXPECT_EQ(box->GetFrame().LeftTop(), PPoint(50, 40));
    this->Frame();
    EXPECT_EQ(this->Pixel(51 + static_cast<int>(box->GetFrame().Width()) / 2, 40 + 1) >> 24, 0xFFu);

    // Once its owner closed the layer, the label does nothing.
    this->window->CloseLayer(label.Layer(), true, true);
    label.SetText("gone", 0xFF0000FF);
    label.MoveTo(PPoint(0, 0));
    EXPECT_EQ(this->window->CountLayers(), 0);
}

// Counts whole-window repaints.
class CountingWindow : public UIKitWindow
{
public:
    using UIKitWindow::UIKitWindow;
    void RedrawAll() override
    {
        ++redraws;
        UIKitWindow::RedrawAll();
    }
    int redraws = 0;
};

TEST(UIDrawingSuspension, NestedSuspensionsRepaintOnceAndHoldTheLock)
{
    HeadlessPlatform platform;
    auto* window = new CountingWindow(&platform, PRect(0, 0, 100, 100), "suspended", "Suspended");
    window->SetRootElement(new Fill(0xFF000000, 100, 100), nullptr, true, false);
    window->redraws = 0;
    {
        UIDrawingSuspension outer(window);
        EXPECT_TRUE(outer.HoldsLock());
        {
            UIDrawingSuspension inner(window);
            PRect area(0, 0, 10, 10);
            window->Invalidate(area, false);
            EXPECT_FALSE(window->IsDirty());
        }
        EXPECT_EQ(window->redraws, 0);
        bool other = true;
        std::thread([&] { other = window->GetWindowLock().TryLock(); }).join();
        EXPECT_FALSE(other);
    }
    EXPECT_EQ(window->redraws, 1);
    EXPECT_EQ(window->UpdateCounter(), 0);
    EXPECT_TRUE(window->IsDirty());

    // Without a window nothing happens; with a lock bound elsewhere drawing is still suspended.
    {
        UIDrawingSuspension none(nullptr);
    }
    std::thread([&] { window->BindLockToThread(vq::os::OsThread::CurrentThreadId()); }).join();
    {
        UIDrawingSuspension refused(window);
        EXPECT_FALSE(refused.HoldsLock());
        EXPECT_EQ(window->UpdateCounter(), -1);
    }
    EXPECT_EQ(window->UpdateCounter(), 0);
    window->BindLockToThread(0);
    window->Quit();
}

} // namespace
} // namespace ui_floating_label_test
