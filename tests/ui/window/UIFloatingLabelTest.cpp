#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIFloatingLabel.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ui_floating_label_test
