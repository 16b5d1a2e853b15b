/*
 * Checks a colour swatch control from its arithmetic up to its selector layers and its token
 * menus. ColorControlTest opens a 400 by 300 window on a headless platform; tests add a swatch to
 * its root, open a selector by a press or a direct call, and reach the sliders through the bubble
 * of the control's open layer. Slider changes are simulated by setting a value and then calling
 * the slider's callback. ColorTokenTest adds a colour manager with three entries, where choices
 * made in the menus must end up as links or colours in that manager. Golden images cover the
 * drawing.
 */
#include "ui/controls/UIColorControl.h"

#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(ColorTransform, AmountsAndPercentages)
{
    struct row
    {
        int32_t percent;
        uint32_t amount;
    };
    // The rows fit 2.6 per percent, capped at 255: 50 gives 130, while 100 would give 260 and
    // stops at 255. Negative percentages count down from 255, so -10 gives 255 - 26 = 229 and -50
    // gives 125. Each row is checked in both directions, so an amount must lead back to its
    // percentage.
    const row rows[] = {{0, 0}, {5, 13}, {10, 26}, {50, 130}, {100, 255}, {-10, 229}, {-50, 125}};
    for (const row& r : rows)
    {
        EXPECT_EQ(ColorTransformAmount(r.percent), r.amount) << r.percent;
        EXPECT_EQ(ColorTransformPercent(r.amount), r.percent) << r.amount;
    }
    // Amounts that no row above produces still convert to a percentage, so a caller has to
    // recognise special amounts before asking for one.
    EXPECT_EQ(ColorTransformPercent(1), -100);
    EXPECT_EQ(ColorTransformPercent(140), -40) << "the black-or-white amount is no percentage";
}

// A window on the headless platform, for the selector layers.
class ColorControlTest : public ::testing::Test
{
protected:
    ColorControlTest() : theme("Dark V5")
    {
        // The window is given a pointer to the platform member, which therefore has to outlive it.
        window = new UIKitWindow(&platform, PRect(0, 0, 400, 300), "colours", "Colours");
        root = new UIElement(0, "root", 0, 0);
        window->SetRootElement(root, nullptr, true, false);
    }
    // Quit runs in the destructor body, while the platform and theme members still exist.
    ~ColorControlTest() override { window->Quit(); }

    // Adds a swatch at (10, 10) whose root deletes it on removal. A width of 0 asks for a circle,
    // and the frame then takes the height for both sides: Swatch(0, 20) covers 10 to 30 each way.
    UIColorControl* Swatch(float width, float height)
    {
        auto* control = new UIColorControl(nullptr, width, height, false, false, false, nullptr, 0);
        root->AddChild(control);
        control->SetFrame(PRect(10, 10, 10 + (width > 0 ? width : height), 10 + height));
        return control;
    }

    // The bubble of the control's open layer.
    UIElement* Bubble(UIColorControl* control)
    {
        PPoint at;
        float opacity = 0;
        // The lookup also fills in a position and an opacity, which the tests do not use. The
        // result belongs to the layer open at the time of the call, so ask again after opening
        // another one.
        return window->GetLayerElement(control->OpenLayer(), &at, &opacity);
    }

    ThemeScope theme;
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;
};

TEST_F(ColorControlTest, TheSwatchFrameIsDarkerOnLightColours)
{
    struct row
    {
        uint32_t colour;
        uint32_t frame;
    };
    // The frame moves a quarter of the way towards black or white. White gives 255 * 3 / 4 = 191
    // (BF), black gives 255 / 4 = 63 (3F), and 8C, which is 140, gives 140 + 115 / 4 = 168 (A8).
    // Only a luma above 140 counts as light.
    const row rows[] = {
        {0xFFFFFFFF, 0xFFBFBFBF}, // light: darker
        {0xFF000000, 0xFF3F3F3F}, // dark: lighter
        {0xFF8C8C8C, 0xFFA8A8A8}, // luma exactly 140: lighter
        {0x00FFFFFF, 0xFFBFBFBF}, // drawn opaque
    };
    for (const row& r : rows)
    {
        UIColorControl control(nullptr, 10, 10, false, false, false, nullptr, 0);
        control.SetFrame(PRect(0, 0, 10, 10));
        control.SetColor(r.colour, false);
        PDrawSurface canvas = WindowCanvas(10, 10);
        control.Draw(&canvas);
        // Pixel (0, 0) is a corner and (9, 5) lies on the right edge, so both belong to the frame;
        // (5, 5) is well inside and shows the colour itself with full alpha.
        EXPECT_EQ(canvas.PixelAt(0, 0), r.frame) << std::hex << r.colour;
        EXPECT_EQ(canvas.PixelAt(9, 5), r.frame);
        EXPECT_EQ(canvas.PixelAt(5, 5), r.colour | 0xFF000000u);
    }
}

TEST_F(ColorControlTest, ACircleTakesClicksInItsSquare)
{
    UIColorControl* control = Swatch(0, 20);
    control->SetColor(0xFF336699, false);
    // The event goes straight to the control without hit testing by the window, so the control has
    // to turn down the point itself.
    control->MouseDown(PPoint{35, 15}, 1, 1, 0);
    EXPECT_EQ(control->OpenLayer(), 0u) << "right of the square";
    // This point lies inside the square but outside the circle: from the centre (20, 20) it is
    // about 11.3 away, with a radius of 10. It must still open the layer.
    control->MouseDown(PPoint{28, 28}, 1, 1, 0);
    EXPECT_NE(control->OpenLayer(), 0u);
}

TEST_F(ColorControlTest, SelectorLayersHoldTheSlidersAsked)
{
    struct row
    {
        bool hcl, both, transparency;
        std::vector<std::string> labels;
    };
    // Hue is there in each case, both adds the two middle sliders and transparency adds the last
    // one. Other tests rely on this order when they take child 1 as chroma or child 2 as
    // brightness.
    const row rows[] = {
        {false, false, false, {"Hue: %.0f"}},
        {false, true, true, {"Hue: %.0f", "Saturation: %.0f", "Brightness: %.0f", "Transparency: %.0f"}},
        {true, false, true, {"Hue: %.0f", "Transparency: %.0f"}},
        {true, true, false, {"Hue: %.0f", "Chroma: %.0f", "Lightness: %.0f"}}};
    for (const row& r : rows)
    {
        UIColorControl* control = Swatch(10, 10);
        if (r.hcl)
            control->OpenHCLColorSelectorLayer({}, window, PPoint{20, 15}, r.both, r.transparency, nullptr);
        else
            control->OpenHSVColorSelectorLayer(0, window, PPoint{20, 15}, r.both, r.transparency, nullptr);
        UIElement* bubble = Bubble(control);
        ASSERT_NE(bubble, nullptr);
        ASSERT_EQ(bubble->CountChildren(), int(r.labels.size()));
        for (int i = 0; i < bubble->CountChildren(); ++i)
            EXPECT_EQ(static_cast<UISliderControl*>(bubble->ChildAt(i))->LabelFormat().String(),
                      r.labels[size_t(i)]);
        // Removing the control also closes its layer, so the next row starts without one left
        // over.
        root->RemoveChild(control); // deletes it
    }
}

TEST_F(ColorControlTest, TheChromaSliderReportsTheWholeColour)
{
    UIColorControl* control = Swatch(10, 10);
    std::vector<ui_hcl_color> heard;
    control->OpenHCLColorSelectorLayer({120, 0.2f, 0.6f, 1}, window, PPoint{20, 15}, true, false,
                                       [&](UIColorControl*, ui_hcl_color c) { heard.push_back(c); });
    auto* chroma = static_cast<UISliderControl*>(Bubble(control)->ChildAt(1));
    // The slider works in hundredths of the colour's chroma: 0.2 is shown as 20, and 55 is
    // reported as 0.55.
    EXPECT_FLOAT_EQ(chroma->GetValue(), 20);
    // Setting the value this way does not report by itself; the explicit callback below accounts
    // for the single entry in heard. The other three parts must come back as they were passed in.
    chroma->SetValue(55, 3);
    chroma->changeCallback(chroma, UI_ACTION_CHANGED);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FLOAT_EQ(heard[0].chroma, 0.55f);
    EXPECT_FLOAT_EQ(heard[0].hue, 120);
    EXPECT_FLOAT_EQ(heard[0].lightness, 0.6f);
    EXPECT_FLOAT_EQ(heard[0].alpha, 1);
}

TEST_F(ColorControlTest, PickedHSVColoursAreOpaqueWithoutAlpha)
{
    UIColorControl* control = Swatch(10, 10);
    int changes = 0;
    control->onChange = [&](UIColorControl*) { ++changes; };
    control->SetColor(0xFF000000, false);
    control->MouseDown(PPoint{15, 15}, 1, 1, 0);
    // Child 2 is the brightness slider. Black has no saturation, so raising its brightness to 255
    // runs through the greys to white, and the alpha must stay FF.
    auto* value = static_cast<UISliderControl*>(Bubble(control)->ChildAt(2));
    value->SetValue(255, 3);
    // CHANGING is the report made during a drag, so the control's colour and onChange must follow
    // at once and not wait for the end.
    value->changeCallback(value, UI_ACTION_CHANGING);
    EXPECT_EQ(control->color, 0xFFFFFFFFu);
    EXPECT_EQ(changes, 1);
}

TEST_F(ColorControlTest, ALayerClosesWithItsControlAndARefusedOneIsDeleted)
{
    UIColorControl* control = Swatch(10, 10);
    control->SetColor(0xFF336699, false);
    control->MouseDown(PPoint{15, 15}, 1, 1, 0);
    // The id is kept because the control is gone by the time the layer is looked up.
    const uint32_t id = control->OpenLayer();
    ASSERT_NE(id, 0u);
    root->RemoveChild(control); // deletes it
    EXPECT_FALSE(window->HasLayer(id));

    UIColorControl* other = Swatch(10, 10);
    // Counted after the first layer has closed, so an equal count below means that the failed
    // attempt left nothing in the window.
    const int layers = window->CountLayers();
    // While another thread is named as blocking, the window lock is refused here and the layer
    // cannot be added. It is reset to 0 right after the attempt, or later work on the window, Quit
    // included, would still run with the block set.
    window->GetWindowLock().SetBlockingThread(0x7FFFFFF0);
    other->OpenHSVColorSelectorLayer(0, window, PPoint{-5, -5}, true, true, nullptr);
    window->GetWindowLock().SetBlockingThread(0);
    EXPECT_EQ(other->OpenLayer(), 0u);
    EXPECT_EQ(window->CountLayers(), layers);
}

TEST_F(ColorControlTest, APointOutsideTheWindowKeepsTheBubbleInside)
{
    UIColorControl* control = Swatch(10, 10);
    control->OpenHSVColorSelectorLayer(0, window, PPoint{-30, -20}, true, true, nullptr);
    UIElement* bubble = Bubble(control);
    ASSERT_NE(bubble, nullptr);
    EXPECT_GE(bubble->GetFrame().left, 0);
    EXPECT_EQ(bubble->GetFrame().top, 0);
    // The same control opens a second layer, after which OpenLayer names the new one. The bubble
    // pointer from above must not be used any more, so it is fetched again.
    control->OpenHSVColorSelectorLayer(0, window, PPoint{390, 290}, true, true, nullptr);
    bubble = Bubble(control);
    EXPECT_LE(bubble->GetFrame().right, 400);
    EXPECT_LE(bubble->GetFrame().bottom, 300);
}

// Near the window's edges the bubble moves inside and its arrow moves along it, still pointing at the spot:
// down its left edge at the bottom, to its right edge where the right has no room.
TEST_F(ColorControlTest, TheArrowKeepsPointingAtItsSpotNearTheEdges)
{
    // An arrow on the left means that the bubble lies to the right of its spot. At x 390 and 395
    // the 400 wide window has no room there, so the bubble changes sides; at y 270 it has to move
    // up as well.
    const struct
    {
        PPoint point;
        int32_t side;
    } cases[] = {{{20, 100}, UIBubbleLayer::kLeft},
                 {{60, 270}, UIBubbleLayer::kLeft},
                 {{390, 100}, UIBubbleLayer::kRight},
                 {{395, 270}, UIBubbleLayer::kRight}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
        UIColorControl* control = Swatch(10, 10);
        control->OpenHSVColorSelectorLayer(0, window, c.point, true, true, nullptr);
        // The cast checks the type and passes a null through, so the assertion below covers a
        // layer that did not open as well as one of another kind.
        auto* bubble = dynamic_cast<UIBubbleLayer*>(Bubble(control));
        ASSERT_NE(bubble, nullptr);
        const PRect frame = bubble->GetFrame();
        EXPECT_GE(frame.left, 0);
        EXPECT_GE(frame.top, 0);
        EXPECT_LE(frame.right, 400);
        EXPECT_LE(frame.bottom, 300);
        EXPECT_EQ(bubble->pointerSide, c.side);
        const PPoint tip = bubble->GetPointerTip();
        // The tip is given relative to the bubble, so the frame's origin is added to compare it
        // with the point in window coordinates. One unit of tolerance allows for rounding.
        EXPECT_NEAR(frame.left + tip.x, c.point.x, 1);
        EXPECT_NEAR(frame.top + tip.y, c.point.y, 1);
    }
}

// The bubble pushed in at the window's bottom-right corner: left of its spot, its arrow on its right edge and
// moved down that edge to the spot.
TEST_F(ColorControlTest, TheBubbleInTheCornerDrawsItsArrowMovedToTheSpot)
{
    UIColorControl* control = Swatch(10, 10);
    control->OpenHSVColorSelectorLayer(0xFF80C0A0, window, PPoint{395, 285}, true, false, nullptr);
    UIElement* bubble = Bubble(control);
    ASSERT_NE(bubble, nullptr);
    const PRect frame = bubble->GetFrame();
    PDrawSurface layer;
    // The surface takes over the bubble's frame in window coordinates, so the tree can be drawn at
    // its real position. It is filled first, because the bubble need not cover its whole frame.
    layer.InitFromRect(frame);
    layer.FillRect(frame, pixel_mode::Copy, ThemeColor(0xF00000));
    DrawElementTree(&layer, bubble, frame);
    EXPECT_TRUE(MatchesGolden(layer, "colour_selector_corner"));
}

// Token mode on a manager of our own: A is a colour, B follows A, C is a colour.
class ColorTokenTest : public ColorControlTest
{
protected:
    ColorTokenTest()
    {
        entries.RegisterColor(kA, 0xFF204080, "Alpha");
        // Registering a token as the value makes B a link to A, while the values of A and C with
        // FF in the top byte are colours.
        entries.RegisterColor(kB, kA, "Beta");
        entries.RegisterColor(kC, 0xFF808000, "");
        control = new UIColorControl(&entries, 0, 12, false, true, true, "Color", 40);
        root->AddChild(control);
    }

    // Reads the labels as the menu was last built, so BuildTokenMenu has to run first.
    std::vector<std::string> Offered()
    {
        std::vector<std::string> labels;
        UIPopUp* popUp = control->tokenMenu->GetPopUp();
        for (int i = 0; i < popUp->CountItems(); ++i)
            labels.push_back(popUp->ItemAt(i)->Label().String());
        return labels;
    }

    UIMenuItem* ItemLabelled(UIPopUp* popUp, const char* label)
    {
        for (int i = 0; i < popUp->CountItems(); ++i)
            if (popUp->ItemAt(i)->Label() == label) return popUp->ItemAt(i);
        // Null means that no item has this label; the transformation test checks for it before
        // using the item.
        return nullptr;
    }

    // The low sixteen bits of a token are zero, which leaves room in a link for a transformation
    // in bits 8 to 15 and its amount in bits 0 to 7. A with transformation 11 and amount 229 is
    // 0x010BE5.
    static constexpr uint32_t kA = 0x010000, kB = 0x020000, kC = 0x030000;
    UIColorManager entries;
    UIColorControl* control = nullptr;
};

TEST_F(ColorTokenTest, TheEntryMenuOffersNeitherItselfNorItsFollowers)
{
    control->SetColorToken(kA);
    EXPECT_STREQ(control->tokenMenu->Label().String(), "Custom");
    // A holds a colour of its own, so there is no link that a transformation could be stored in.
    EXPECT_FALSE(control->modifierMenu->IsEnabled());
    // If A could follow B, the links would run in a circle, as B already follows A. The offers
    // depend on the current token, so the menu is built again after each switch.
    control->BuildTokenMenu(control->tokenMenu->GetPopUp());
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Custom:", "Same As '(Unnamed)'"}))
        << "A itself and B, which follows A, are left out";

    control->SetColorToken(kB);
    EXPECT_STREQ(control->tokenMenu->Label().String(), "Same As 'Alpha'");
    EXPECT_TRUE(control->modifierMenu->IsEnabled());
    EXPECT_STREQ(control->modifierMenu->Label().String(), "+");
    control->BuildTokenMenu(control->tokenMenu->GetPopUp());
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Custom:", "Same As 'Alpha'", "Same As '(Unnamed)'"}));
    EXPECT_STREQ(control->tokenMenu->GetPopUp()->FindMarkedItem()->Label().String(), "Same As 'Alpha'");

    // "Custom:" keeps the colour that is shown and disables the "+" menu.
    const uint32_t shown = entries.GetColor(kB);
    control->TokenChosen(control->tokenMenu->GetPopUp()->ItemAt(0));
    EXPECT_EQ(entries.GetLink(kB), 0u);
    EXPECT_EQ(entries.GetColor(kB), shown);
    EXPECT_FALSE(control->modifierMenu->IsEnabled());

    // Following C again enables it.
    control->BuildTokenMenu(control->tokenMenu->GetPopUp());
    control->TokenChosen(ItemLabelled(control->tokenMenu->GetPopUp(), "Same As '(Unnamed)'"));
    EXPECT_EQ(entries.GetLink(kB), kC);
    EXPECT_TRUE(control->modifierMenu->IsEnabled());
}

TEST_F(ColorTokenTest, TransformationsAreStoredAndShown)
{
    struct row
    {
        const char* item;
        uint32_t value;
        const char* shown;
    };
    // Amounts use the percentage scale tested above: -10% is 229, 5% is 13 and 100% is 255. The
    // rows share one manager, so each choice must replace the previous transformation; the last
    // row has to clear it and leave the bare link.
    const row rows[] = {{"Change Hue By -10%", kA | 11u << 8 | 229, "Change Hue By -10%"},
                        {"Set Opacity To 100%", kA | 3u << 8 | 255, "Set Opacity To 100%"},
                        {"Lighten By 5%", kA | 1u << 8 | 13, "Lighten By 5%"},
                        {"Auto Black Or White", kA | 8u << 8 | 140, "Auto Black Or White"},
                        {"No Change", kA, "+"}};
    UIPopUp* transforms = control->modifierMenu->GetPopUp();
    for (const row& r : rows)
    {
        control->SetColorToken(kB);
        control->BuildModifierMenu(transforms);
        UIMenuItem* item = ItemLabelled(transforms, r.item);
        ASSERT_NE(item, nullptr) << r.item;
        control->ModifierChosen(item);
        EXPECT_EQ(entries.GetLink(kB), r.value) << r.item;
        // Setting the token again makes the control read the entry back, so the label is checked
        // against what was stored and not against what was just clicked.
        control->SetColorToken(kB);
        EXPECT_STREQ(control->modifierMenu->Label().String(), r.shown);
        control->BuildModifierMenu(transforms);
        ASSERT_NE(transforms->FindMarkedItem(), nullptr);
        EXPECT_STREQ(transforms->FindMarkedItem()->Label().String(), r.item)
            << "the menu marks what is stored";
    }
}

TEST_F(ColorControlTest, Goldens)
{
    PDrawSurface canvas = WindowCanvas(40, 20);
    UIColorControl square(nullptr, 16, 16, false, false, false, nullptr, 0);
    square.SetFrame(PRect(2, 2, 18, 18));
    square.SetColor(0xFF3A7BD5, false);
    square.Draw(&canvas);
    UIColorControl circle(nullptr, 0, 16, false, false, false, nullptr, 0);
    // The circle gets a square frame of its height, as its width of 0 gives no size.
    circle.SetFrame(PRect(22, 2, 38, 18));
    circle.SetColor(0xFFE0A030, false);
    circle.Draw(&canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "colour_control_swatches"));

    for (const bool hcl : {false, true})
    {
        UIColorControl* control = Swatch(10, 10);
        if (hcl)
            control->OpenHCLColorSelectorLayer({200, 0.15f, 0.6f, 1}, window, PPoint{20, 15}, true, true,
                                               nullptr);
        else
            control->OpenHSVColorSelectorLayer(0xFF80C0A0, window, PPoint{20, 15}, true, true, nullptr);
        UIElement* bubble = Bubble(control);
        ASSERT_NE(bubble, nullptr);
        const PRect frame = bubble->GetFrame();
        PDrawSurface layer;
        layer.InitFromRect(frame);
        layer.FillRect(frame, pixel_mode::Copy, ThemeColor(0xF00000));
        DrawElementTree(&layer, bubble, frame);
        EXPECT_TRUE(MatchesGolden(layer, hcl ? "colour_selector_hcl" : "colour_selector_hsv"));
    }
}

} // namespace
