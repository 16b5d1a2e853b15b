// A list's preview follows its layer: drawn in a layer faded below 0.7 opacity (a pop-up going away), the
// list stops the preview; in an opaque enough layer, or in the window's own tree, it keeps it.
#include "tests/ui/window/DualPlatformWindow.h"
#include "ui/toolkit/UIList.h"

namespace
{

// Shared by both tests through the stop callback. Each zeroes it after selecting a row and just
// before drawing, so the count holds only stops caused by that draw.
int gPreviewStops = 0;
uint32_t StartLayerPreview(UIList*, UIListItem*)
{
    // Any nonzero handle would do: the tests read 7 as a running preview and 0 as a stopped one.
    return 7;
}
void StopLayerPreview(UIList*, uint32_t)
{
    ++gPreviewStops;
}

class PreviewRow : public UIListItem
{
public:
    PreviewRow() : UIListItem(nullptr, nullptr) { SetSizeLimits(1, 64000, 16, 16, 0, 0); }
};

using PreviewWindow = dual_platform::WindowOn<dual_platform::HeadlessKind>;

UIList* PreviewList()
{
    auto* list = new UIList(0);
    list->startPreview = StartLayerPreview;
    list->stopPreview = StopLayerPreview;
    for (int i = 0; i < 3; ++i)
        list->AddItem(new PreviewRow, nullptr);
    return list;
}

TEST_F(PreviewWindow, AListInAFadingLayerStopsItsPreviewBelowSevenTenths)
{
    // 0.7 itself still keeps the preview and 0.69 stops it, so the pair pins the limit as strictly
    // below 0.7.
    const std::pair<float, bool> cases[] = {{1.0f, false}, {0.7f, false}, {0.69f, true}, {0.2f, true}};
    for (auto [opacity, stops] : cases)
    {
        UIList* list = PreviewList();
        auto* holder = new UIElement(PRect(0, 0, 100, 60), "holder", 0, 100, 100, 60, 60, 0, 0);
        holder->AddChild(list, -1);
        PPoint at(10, 10);
        const layer_id id = window->AddLayer(holder, at, opacity, 0, 0, false);
        ASSERT_NE(id, 0u);
        // Same rectangle as the holder's 100 x 60 placed at (10, 10), in window coordinates.
        list->SetFrame(PRect(10, 10, 110, 70));
        list->LayoutItems(true);
        ASSERT_TRUE(window->LockWindow());
        // Selecting the row starts the preview, so the handle must be 7 before the draw can show
        // whether it is dropped.
        list->SelectItem(list->ItemAt(1), false, true, false);
        ASSERT_EQ(list->previewHandle, 7u);
        gPreviewStops = 0;
        list->Draw(nullptr);
        window->UnlockWindow();
        EXPECT_EQ(gPreviewStops, stops ? 1 : 0) << "opacity " << opacity;
        EXPECT_EQ(list->previewHandle, stops ? 0u : 7u) << "opacity " << opacity;
        window->CloseLayer(id, true, false);
    }
}

TEST_F(PreviewWindow, AListInTheWindowsTreeIgnoresTheLayersAbove)
{
    UIList* list = PreviewList();
    root->AddChild(list, -1);
    list->SetFrame(PRect(0, 0, 100, 60));
    list->LayoutItems(true);
    PPoint at(10, 10);
    // Opacity 0.1 would stop a preview inside this layer, but the list hangs from the root, so the
    // layer covering part of it must not count.
    window->AddLayer(new dual_platform::Fill(0xFFFFFFFF, 50, 50), at, 0.1f, 0, 0, false);
    ASSERT_TRUE(window->LockWindow());
    list->SelectItem(list->ItemAt(0), false, true, false);
    gPreviewStops = 0;
    list->Draw(nullptr);
    window->UnlockWindow();
    EXPECT_EQ(gPreviewStops, 0);
    EXPECT_EQ(list->previewHandle, 7u);
}

} // namespace
