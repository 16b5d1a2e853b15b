#include "ui/window/HelpTextPopup.h"

#include "framework/PFontManager.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIRoundedBackground.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

namespace help_text_popup_test
{

namespace
{

struct HelpPopupFixture : MouseSuite<HeadlessKind>
{
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        MouseSuite<HeadlessKind>::SetUp();
    }
};

TEST_F(HelpPopupFixture, StaysInsideTheWindowAndFadesIn)
{
    int64_t now = 0;
    window->SetTickClock([&] { return now; }, true);
    struct row
    {
        PPoint point;
        bool rightEdge, bottomEdge;
    };
    // The window is 200 x 100.
    for (const row& r : {row{{10, 10}, false, false}, row{{190, 10}, true, false}, row{{10, 95}, false, true},
                         row{{-20, -5}, false, false}})
    {
        const HelpTextPopup popup(window, r.point, "Sets the tempo.", nullptr);
        ASSERT_NE(popup.layerId, 0u);
        const PRect frame = popup.background->GetFrame();
        if (r.rightEdge)
            EXPECT_EQ(frame.right, 200) << "moved left to end at the right edge";
        else
            EXPECT_EQ(frame.left, std::max(r.point.x, 0.0f));
        if (r.bottomEdge)
            EXPECT_EQ(frame.bottom, 100);
        else
            EXPECT_EQ(frame.top, std::max(r.point.y, 0.0f));
        auto* text = dynamic_cast<UIString*>(popup.background->ChildAt(0));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(), "Sets the tempo.");
        const PRect inner = text->GetFrame();
        EXPECT_TRUE(inner.left > frame.left && inner.top > frame.top && inner.right < frame.right &&
                    inner.bottom < frame.bottom)
            << "inside the margins";
        window->CloseLayer(popup.layerId, true, false);
    }

    const HelpTextPopup popup(window, PPoint(10, 10), "x", nullptr);
    float opacity = -1;
    window->GetLayerElement(popup.layerId, nullptr, &opacity);
    EXPECT_EQ(opacity, 0);
    now += 300000;
    window->RunTick();
    window->GetLayerElement(popup.layerId, nullptr, &opacity);
    EXPECT_FLOAT_EQ(opacity, 1) << "the help colour is opaque";
    window->CloseLayer(popup.layerId, true, false);
}

TEST_F(HelpPopupFixture, AWindowShowsAHelpElementInTheBubble)
{
    window->SetHelpTextMode(2);
    auto* content = new UIElement(PRect(0, 0, 30, 12), "content", 0, 30, 30, 12, 12, 0, 0);
    window->ShowHelpText(nullptr, PPoint(20, 20), content);
    const layer_id id = window->HelpToolTipLayer();
    ASSERT_NE(id, 0u);
    UIElement* bubble = window->GetLayerElement(id, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<UIRoundedBackground*>(bubble), nullptr);
    EXPECT_EQ(bubble->ChildAt(0), content);
    EXPECT_EQ(bubble->GetFrame().LeftTop(), PPoint(36, 36));
}

TEST_F(HelpPopupFixture, AHelpElementThatIsNotShownIsFreed)
{
    // An element built for one showing, as a widget's help builder makes it.
    struct Watched : UIElement
    {
        explicit Watched(bool* gone)
            : UIElement(PRect(0, 0, 30, 12), "content", 0, 30, 30, 12, 12, 0, 0), fGone(gone)
        {
        }
        ~Watched() override { *fGone = true; }
        bool* fGone;
    };
    bool gone = false;
    window->SetHelpTextMode(1);
    window->ShowHelpText(nullptr, PPoint(20, 20), new Watched(&gone));
    EXPECT_TRUE(gone) << "the help target takes texts only";

    // An element of the tree handed over with a text stays its owner's.
    UIElement anchor(PRect(0, 0, 30, 12), "anchor", 0, 30, 30, 12, 12, 0, 0);
    window->ShowHelpText("A text", PPoint(20, 20), &anchor);
}

} // namespace
} // namespace help_text_popup_test
