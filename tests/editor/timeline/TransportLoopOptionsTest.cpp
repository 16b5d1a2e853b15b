// The transport inspector's "Loop Options" on an editor with a window: a right click on Loop opens them, what
// they change is the timeline range the timeline inspector and the song view show, and they follow the range
// while open. The inspector's panel is shown again in place when the range changes.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/timeline/UITimecodeView2.h"
#include "editor/timeline/UITimelineInspector.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"

#include <string>

namespace
{
class TransportLoopOptionsTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        Context* bus = editor->GetBusContext();
        timeline = new UITimelineInspector(bus, editor.get());
        transport = new UITransportInspector(bus, editor.get());
        OnWindow([&] { window->GetRootElement()->AddChild(transport->CreateTransportView(), -1); });
    }
    void TearDown() override
    {
        transport->Release();
        timeline->Release();
        EditorFilesTest::TearDown();
    }

    // The open modal layer's element named name; null when no layer holds one.
    UIElement* InLayers(const char* name)
    {
        UIElement* found = nullptr;
        OnWindow(
            [&]
            {
                for (int32_t i = 0; i < window->CountLayers() && found == nullptr; ++i)
                    if (UIElement* element = window->LayerAt(i)->element) found = element->FindChild(name);
            });
        return found;
    }

    UITimelineInspector* timeline = nullptr;
    UITransportInspector* transport = nullptr;
};

TEST_F(TransportLoopOptionsTest, ARightClickOnLoopOpensTheRangeAndItsChangesReachTheTimeline)
{
    EditorTransportModel& model = editor->GetTransportModel();
    model.SetSelection(1024, 2048);
    OnWindow([&] { transport->LoopButton()->Invoke(2); });
    auto* region = dynamic_cast<UIUniversalControllerT<int>*>(InLayers("Region:"));
    auto* start = dynamic_cast<UITimecodeView2*>(InLayers("loop start"));
    auto* end = dynamic_cast<UITimecodeView2*>(InLayers("loop end"));
    ASSERT_NE(region, nullptr) << "the Loop Options layer is open";
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(region->GetValue(), 1);
    EXPECT_EQ(start->GetPosition(), 1024);
    EXPECT_EQ(end->GetPosition(), 2048);
    EXPECT_FALSE(model.Loop()) << "the right click only opens the options";

    // "Region:" set to No through the control: the range keeps its span and is off.
    OnWindow(
        [&]
        {
            region->SetValue(0);
            region->fOnAction(region, 0);
        });
    EXPECT_FALSE(model.HasSelectionFlag());
    EXPECT_EQ(model.SelectionEnd(), 2048);

    // A typed end moves the range's end, and the timeline hears of it.
    OnWindow(
        [&]
        {
            region->SetValue(1);
            region->fOnAction(region, 0);
            end->SetTime(3072, end->GetFormat(), true, false);
            end->onChange(end);
        });
    EXPECT_TRUE(model.HasValidSelection());
    EXPECT_EQ(model.SelectionStart(), 1024);
    EXPECT_EQ(model.SelectionEnd(), 3072);
    int32_t s = 0;
    int32_t e = 0;
    EXPECT_TRUE(timeline->GetRange(&s, &e));
    EXPECT_EQ(e, 3072);

    // The timeline inspector's moves show in the open options.
    OnWindow(
        [&]
        {
            for (uint32_t code : {FourCC("MosR"), FourCC("EnRa")})
            {
                PMessage message(code);
                message.AddInt32("state", 0);
                timeline->MessageReceived(&message);
            }
        });
    EXPECT_EQ(start->GetPosition(), 1280);
    EXPECT_EQ(end->GetPosition(), 3328);
    EXPECT_EQ(region->GetValue(), 0);
}

// Shown again, the panel is as it opened, where it stands (here it was faded in between).
TEST_F(TransportLoopOptionsTest, ItsPanelIsShownAgainInPlaceWhenTheRangeChanges)
{
    OnWindow(
        [&]
        {
            PMessage open(FourCC("open"));
            open.AddPoint("pos", PPoint(60, 40));
            open.AddPointer("window", window);
            transport->MessageReceived(&open);
        });
    ASSERT_TRUE(transport->displayer.IsOpen());
    const uint32_t layer = transport->displayer.layerId;
    PPoint opened;
    float opacity = 0;
    int32_t layers = 0;
    OnWindow(
        [&]
        {
            window->GetLayerElement(layer, &opened, &opacity);
            layers = window->CountLayers();
            window->FindLayer(layer)->opacity = opacity / 2;
        });

    OnWindow(
        [&]
        {
            PMessage move(FourCC("MosR"));
            timeline->MessageReceived(&move);
        });
    EXPECT_TRUE(transport->displayer.IsOpen());
    OnWindow(
        [&]
        {
            PPoint shown;
            float now = 0;
            window->GetLayerElement(layer, &shown, &now);
            EXPECT_FLOAT_EQ(now, opacity);
            EXPECT_EQ(shown.x, opened.x);
            EXPECT_EQ(shown.y, opened.y);
            EXPECT_EQ(window->CountLayers(), layers) << "shown again, not opened twice";
        });
}
} // namespace
