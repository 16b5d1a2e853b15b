#include "editor/inspectors/UIInspector.h"

#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// An inspector with a Properties and an Actions view that records the panel's open and close messages.
class TwoViewInspector : public UIInspector
{
public:
    TwoViewInspector(Context* parent, const char* name) : UIInspector(parent, name, 1)
    {
        title = "Transport";
        properties = Resizable("properties");
        actions = Resizable("actions");
        AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), properties);
        AddViewButton("Actions", kActionsKind, FourCC("gear"), actions);
    }
    bool MessageReceived(PMessage* message) override
    {
        if (message->what == FourCC("opn!") || message->what == FourCC("cls!")) seen.push_back(message->what);
        return UIInspector::MessageReceived(message);
    }
    static UIElement* Resizable(const char* name)
    {
        auto* view = new UIElement(PRect(0, 0, 100, 100), name, 0, 10, 64000, 10, 64000, 1, 1);
        view->SetPreferredSize(120, 80);
        return view;
    }

    UIElement* properties;
    UIElement* actions;
    std::vector<uint32_t> seen;
};

class UIInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 900, 700), "editor", "Test");
        window->SetRootElement(new UIElement(PRect(0, 0, 900, 700), "root", 0, 1, 64000, 1, 64000, 1, 1),
                               nullptr, true, false);
        window->RunFrame();
    }
    void TearDown() override { window->Quit(); }

    bool Select(UIInspector& inspector, int index)
    {
        PMessage message(FourCC("Sele"));
        message.AddInt32("index", index);
        return inspector.MessageReceived(&message);
    }
    UIElement* ShownView(UIInspector& inspector)
    {
        UIElement* root = inspector.displayer.root;
        return root != nullptr ? root->ChildAt(root->CountChildren() - 1) : nullptr;
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    Context top{nullptr, "app", 1};
};

// A first panel opens at the stored default frame: 400 x 400 at (100, 100).
TEST_F(UIInspectorTest, FirstPanelOpensAtTheDefaultFrame)
{
    TwoViewInspector inspector(&top, "Transport");
    EXPECT_EQ(inspector.layerFrames[0].left, 100);
    EXPECT_EQ(inspector.layerFrames[0].bottom, 500);
    EXPECT_FALSE(inspector.displayer.IsOpen());

    inspector.displayer.Go(window, PPoint(5, 5), UILayerDisplayer::kStoredPosition);
    ASSERT_TRUE(inspector.displayer.IsOpen());
    PPoint topLeft;
    float opacity = 0;
    UIElement* shown = window->GetLayerElement(inspector.displayer.layerId, &topLeft, &opacity);
    EXPECT_EQ(shown, inspector.displayer.root);
    EXPECT_EQ(topLeft.x, 100);
    EXPECT_EQ(topLeft.y, 100);
    EXPECT_EQ(inspector.displayer.root->GetFrame().Width(), 400);
    EXPECT_EQ(inspector.displayer.root->GetFrame().Height(), 400);
    EXPECT_EQ(ShownView(inspector), inspector.properties);
    EXPECT_EQ(inspector.seen, (std::vector<uint32_t>{FourCC("opn!")}));
}

// Closing hides the layer and keeps it; the next Go shows the same layer again.
TEST_F(UIInspectorTest, CloseHidesAndGoShowsTheSameLayer)
{
    TwoViewInspector inspector(&top, "Transport");
    inspector.displayer.Go(window, PPoint(50, 60), 0);
    const uint32_t layer = inspector.displayer.layerId;
    PMessage close(FourCC("Clos"));
    EXPECT_TRUE(inspector.MessageReceived(&close));
    EXPECT_FALSE(inspector.displayer.IsOpen());
    EXPECT_TRUE(window->HasLayer(layer));
    inspector.displayer.Go(window, PPoint(50, 60), 0);
    EXPECT_TRUE(inspector.displayer.IsOpen());
    EXPECT_EQ(inspector.displayer.layerId, layer);
    EXPECT_EQ(inspector.seen, (std::vector<uint32_t>{FourCC("opn!"), FourCC("cls!"), FourCC("opn!")}));
}

// Clicking "Actions" shows it; only a second click on it makes "Actions" the default of every inspector, and
// the default lives in the topmost context's state.
TEST_F(UIInspectorTest, SecondClickMakesTheViewKindTheDefault)
{
    {
        TwoViewInspector inspector(&top, "Transport");
        inspector.displayer.Go(window, PPoint(0, 0), 0);
        EXPECT_TRUE(Select(inspector, 1));
        EXPECT_EQ(ShownView(inspector), inspector.actions);
        EXPECT_EQ(inspector.buttons.ItemAt(1)->GetState(), 1);
        EXPECT_EQ(inspector.buttons.ItemAt(0)->GetState(), 0);
        EXPECT_EQ(inspector.activeButton, UIInspector::kPropertiesKind);

        TwoViewInspector other(&top, "Timeline");
        other.displayer.Go(window, PPoint(0, 0), 0);
        EXPECT_EQ(ShownView(other), other.properties);

        EXPECT_TRUE(Select(inspector, 1));
        EXPECT_EQ(inspector.activeButton, UIInspector::kActionsKind);
        EXPECT_EQ(top.EffectiveState()->GetInt32("active_button"), UIInspector::kActionsKind);
    }
    TwoViewInspector later(&top, "Track");
    later.displayer.Go(window, PPoint(0, 0), 0);
    EXPECT_EQ(ShownView(later), later.actions);
}

// A panel asked to open near an edge moves inside the window, never to negative coordinates.
TEST_F(UIInspectorTest, PanelsStayInsideTheWindow)
{
    TwoViewInspector inspector(&top, "Transport");
    inspector.displayer.Go(window, PPoint(850, 650), 0);
    PPoint topLeft;
    float opacity = 0;
    window->GetLayerElement(inspector.displayer.layerId, &topLeft, &opacity);
    EXPECT_EQ(topLeft.x, 500);
    EXPECT_EQ(topLeft.y, 300);

    TwoViewInspector single(&top, "Keyboard");
    single.layerFrames[0] = PRect(0, 0, -1, -1);
    single.displayer.Go(window, PPoint(-30, -30), 0);
    window->GetLayerElement(single.displayer.layerId, &topLeft, &opacity);
    EXPECT_EQ(topLeft.x, 0);
    EXPECT_EQ(topLeft.y, 0);
}
} // namespace
