#include "editor/inspectors/UIInspector.h"

#include "editor/TESKEditor.h"

#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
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
// Selecting a kind moves the selection without exchanging the shown view; the next Go shows it. The
// Properties view is found by its button's kind, wherever it stands.
TEST_F(UIInspectorTest, SelectingByKindTakesEffectAtTheNextGo)
{
    TwoViewInspector inspector(&top, "Transport");
    inspector.displayer.Go(window, PPoint(0, 0), 0);
    inspector.displayer.SelectButtonOfKind(UIInspector::kActionsKind);
    EXPECT_EQ(inspector.activeIndex, 1);
    EXPECT_EQ(inspector.buttons.ItemAt(1)->GetState(), 1);
    EXPECT_EQ(inspector.buttons.ItemAt(0)->GetState(), 0);
    EXPECT_EQ(ShownView(inspector), inspector.properties);
    inspector.displayer.Go(window, PPoint(0, 0), 0x19);
    EXPECT_EQ(ShownView(inspector), inspector.actions);

    inspector.displayer.SelectButtonOfKind(7);
    EXPECT_EQ(inspector.activeIndex, 1);

    inspector.displayer.SelectPropertiesView();
    EXPECT_EQ(inspector.activeIndex, 0);
    EXPECT_EQ(ShownView(inspector), inspector.properties);
    EXPECT_EQ(inspector.activeButton, UIInspector::kPropertiesKind);
}

bool WaitForInspectorWindowHidden(UIWindowBase* window)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!window->IsHidden() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return window->IsHidden();
}

// With the separate-window option on, Go opens the panel in a window of its own; a quit request hides that
// window instead of ending it; with the option off again the panel returns to a layer and the window goes.
// The composition inspector always opens as a layer.
TEST_F(UIInspectorTest, SeparateWindowModeAndBack)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.Preferences().open_inspectors_in_separate_window = 1;
    const int32_t before = UIKitWindow::CountLiveWindows();
    TwoViewInspector inspector(&top, "Transport");
    inspector.displayer.Go(window, PPoint(40, 40), 0x49);
    UIWindowBase* own = inspector.displayer.separateWindow;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(UIKitWindow::CountLiveWindows(), before + 1);
    EXPECT_EQ(inspector.displayer.window, own);
    EXPECT_EQ(inspector.displayer.layerId, 0u);
    EXPECT_EQ(own->GetRootElement(), inspector.displayer.root);
    EXPECT_STREQ(own->Name(), "inspector");
    EXPECT_TRUE(inspector.displayer.IsOpen());
    EXPECT_EQ(inspector.seen, (std::vector<uint32_t>{FourCC("opn!")}));

    // The window's close request only hides it.
    own->PostMessage(FourCC("_QRQ"));
    ASSERT_TRUE(WaitForInspectorWindowHidden(own));
    EXPECT_TRUE(UIKitWindow::IsWindowAlive(static_cast<UIKitWindow*>(own)));
    EXPECT_FALSE(inspector.displayer.IsOpen());

    // Shown again in the same window; Close hides it again.
    inspector.displayer.Go(window, PPoint(40, 40), 0x49);
    EXPECT_EQ(inspector.displayer.separateWindow, own);
    EXPECT_FALSE(own->IsHidden());
    PMessage close(FourCC("Clos"));
    inspector.MessageReceived(&close);
    ASSERT_TRUE(WaitForInspectorWindowHidden(own));

    TwoViewInspector composition(&top, "Composition");
    composition.displayer.Go(window, PPoint(0, 0), 0);
    EXPECT_EQ(composition.displayer.separateWindow, nullptr);
    EXPECT_NE(composition.displayer.layerId, 0u);

    editor.Preferences().open_inspectors_in_separate_window = 0;
    inspector.displayer.Go(window, PPoint(40, 40), 0);
    EXPECT_EQ(inspector.displayer.separateWindow, nullptr);
    EXPECT_NE(inspector.displayer.layerId, 0u);
    EXPECT_EQ(window->GetLayerElement(inspector.displayer.layerId, nullptr, nullptr),
              inspector.displayer.root);
    EXPECT_TRUE(inspector.displayer.IsOpen());
    EXPECT_EQ(UIKitWindow::CountLiveWindows(), before);
}

// An inspector destroyed while its window exists takes the window with it.
TEST_F(UIInspectorTest, SeparateWindowGoesWithItsInspector)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.Preferences().open_inspectors_in_separate_window = 1;
    const int32_t before = UIKitWindow::CountLiveWindows();
    {
        TwoViewInspector inspector(&top, "Track");
        inspector.displayer.Go(window, PPoint(0, 0), 0);
        ASSERT_NE(inspector.displayer.separateWindow, nullptr);
    }
    EXPECT_EQ(UIKitWindow::CountLiveWindows(), before);
}
// A leaf that asks for more than its smallest size.
class RoomyLeaf : public UIElement
{
public:
    RoomyLeaf(float minWidth, float minHeight)
        : UIElement(PRect(0, 0, 100, 100), "roomy", 0, minWidth, 64000, minHeight, 64000, 1, 1)
    {
    }
    void CalculateLimits() override { SetPreferredSize(1000, 900); }
};

// An inspector whose one view asks for more than the screen has; below its least size it scrolls.
class LargeViewInspector : public UIInspector
{
public:
    LargeViewInspector(Context* parent, const char* name, PPoint least) : UIInspector(parent, name, 1)
    {
        title = "Track";
        content = new UIElement(VERTICAL, "content", 0, 0);
        content->AddChild(new RoomyLeaf(least.x, least.y));
        body = dynamic_cast<UIScrollGroup*>(ScrollingView(content));
        AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), body);
    }

    UIElement* content;
    UIScrollGroup* body;
};

// In a window of its own a panel opens no larger than the work area of its screen, the window's frame
// counted, and its view scrolls there both ways; shown again, a stored size that fits is kept, and one
// stored on a larger screen is cut to this one's.
TEST_F(UIInspectorTest, SeparateWindowFitsTheScreensWorkArea)
{
    platform.SetMaximumWindowSize(PPoint(700, 500));
    window_frame_extents extents;
    extents.top = 24;
    extents.left = extents.right = extents.bottom = 2;
    platform.SetFrameExtents(extents);
    const PPoint room(700 - 4, 500 - 26);
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    editor.Preferences().open_inspectors_in_separate_window = 1;
    // The window's size on the screen and the panel's frame, with whether the view shows its bars.
    struct shown
    {
        PRect window;
        PRect panel;
        bool upright = false;
        bool sideways = false;
    };
    // Closed at the size given (as the user left it), then shown again.
    const auto show = [&](LargeViewInspector& inspector, std::optional<PPoint> size)
    {
        if (UIWindowBase* own = inspector.displayer.separateWindow; own != nullptr && size)
        {
            EXPECT_TRUE(own->LockWindow());
            inspector.displayer.root->ResizeTo(size->x, size->y, true);
            own->UnlockWindow();
            inspector.displayer.Close();
            EXPECT_TRUE(WaitForInspectorWindowHidden(own));
        }
        inspector.displayer.Go(window, PPoint(40, 40), 0x49);
        UIWindowBase* own = inspector.displayer.separateWindow;
        shown result;
        if (own == nullptr) return result;
        EXPECT_TRUE(own->LockWindow());
        platform.GetWindowFrame(own->GetNativeWindow(), &result.window);
        result.panel = inspector.displayer.root->GetFrame();
        result.upright = !inspector.body->GetScrollbar(true)->IsHidden();
        result.sideways = !inspector.body->GetScrollbar(false)->IsHidden();
        own->UnlockWindow();
        return result;
    };

    // Its least size larger than the screen, the view scrolls both ways.
    LargeViewInspector large(&top, "Track", PPoint(900, 800));
    // The panel takes its content's size, which the screen does not have.
    large.layerFrames[0] = PRect(0, 0, -1, -1);
    const shown first = show(large, std::nullopt);
    ASSERT_NE(large.displayer.separateWindow, nullptr);
    EXPECT_EQ(first.window.Width(), room.x);
    EXPECT_EQ(first.window.Height(), room.y);
    EXPECT_EQ(first.panel.Width(), room.x);
    EXPECT_EQ(first.panel.Height(), room.y);
    EXPECT_TRUE(first.upright);
    EXPECT_TRUE(first.sideways);

    LargeViewInspector inspector(&top, "Phrase", PPoint(300, 200));
    inspector.layerFrames[0] = PRect(0, 0, -1, -1);
    const shown preferred = show(inspector, std::nullopt);
    EXPECT_EQ(preferred.window.Width(), room.x);
    EXPECT_EQ(preferred.window.Height(), room.y);

    // Left at a size that fits, it opens at that size again.
    const shown kept = show(inspector, PPoint(500, 400));
    EXPECT_EQ(kept.window.Width(), 500);
    EXPECT_EQ(kept.window.Height(), 400);
    EXPECT_EQ(kept.panel.Width(), 500);
    EXPECT_EQ(kept.panel.Height(), 400);
    EXPECT_EQ(inspector.layerFrames[0].Width(), 500);

    // Left larger than this screen (as on a larger one), it opens cut to the work area.
    const shown cut = show(inspector, PPoint(1600, 1200));
    EXPECT_EQ(cut.window.Width(), room.x);
    EXPECT_EQ(cut.window.Height(), room.y);
    EXPECT_EQ(cut.panel.Width(), room.x);
    EXPECT_EQ(cut.panel.Height(), room.y);
}
} // namespace
