#include "PhraseEditorFixture.h"

#include "platform/kit/KeyCodes.h"

#include <gtest/gtest.h>

using namespace editing_flags;

namespace
{
// Records what reaches the scroll bar of the scroll group around the element.
class RecordingBar : public UIElement
{
public:
    RecordingBar() : UIElement(PRect{0, 0, 10, 10}, "bar", 0, 1, 100, 1, 100, 0, 0) {}
    void MouseWheel(PPoint, float delta, int) override { wheel.push_back(delta); }
    void Trackpad(PPoint, float dx, float, int) override { trackpad.push_back(dx); }
    std::vector<float> wheel, trackpad;
};

std::unique_ptr<PhraseEditorElement2> MakeWheelElement(EditingFlags2 flags)
{
    auto element = std::make_unique<PhraseEditorElement2>(nullptr, flags, EM_EDIT_NOTES);
    element->SetFrame(PRect{0, 0, 400, 200});
    element->bottomVisiblePitch = 40;
    element->rowHeight = 10;
    element->rowHeightBase = 16;
    return element;
}
} // namespace

TEST(PhraseEditorWheel, ModifiersChooseBetweenZoomScrollAndTheScrollBar)
{
    auto element = MakeWheelElement(0);
    element->MouseWheel(PPoint{50, 50}, 1, key_modifier::kControl);
    EXPECT_EQ(element->fixedRowHeight, 11);
    element->MouseWheel(PPoint{50, 50}, -1, key_modifier::kAlt);
    EXPECT_EQ(element->fixedRowHeight, 10);

    const int16_t low = element->fixedLowPitch;
    const int32_t offset = element->verticalOffset;
    element->MouseWheel(PPoint{50, 50}, 1, 0);
    EXPECT_TRUE(element->fixedLowPitch != low || element->verticalOffset != offset);

    // Shift goes sideways, to the bar of the group holding the element, and nothing else moves.
    UIElement group(PRect{0, 0, 500, 300}, "group", 0, 1, 1000, 1, 1000, 0, 0);
    RecordingBar bar;
    group.MakeDataPosition();
    group.SetScrollBars(&bar, nullptr);
    PhraseEditorElement2* child = MakeWheelElement(0).release();
    group.AddChild(child);
    child->MouseWheel(PPoint{50, 50}, 3, key_modifier::kShift);
    EXPECT_EQ(bar.wheel, std::vector<float>{3});
    EXPECT_EQ(child->fixedLowPitch, -1);
    child->Trackpad(PPoint{50, 50}, 7, 0, 0);
    EXPECT_EQ(bar.trackpad, std::vector<float>{7});
    group.SetScrollBars(nullptr, nullptr);
}

TEST(PhraseEditorWheel, TrackpadScrollsByPixelsAndTheNoWheelFlagIgnoresBoth)
{
    auto element = MakeWheelElement(0);
    element->Trackpad(PPoint{50, 50}, 0, 24.4f, 0); // two rows and 4 pixels up
    EXPECT_EQ(element->fixedLowPitch, 43);
    EXPECT_EQ(element->verticalOffset, 6);

    auto deaf = MakeWheelElement(EF_NO_WHEEL);
    deaf->MouseWheel(PPoint{50, 50}, 1, key_modifier::kControl);
    deaf->Trackpad(PPoint{50, 50}, 0, 30, 0);
    EXPECT_EQ(deaf->fixedRowHeight, -1);
    EXPECT_EQ(deaf->fixedLowPitch, -1);
}
