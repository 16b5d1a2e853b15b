#include "PhraseEditorFixture.h"

#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <gtest/gtest.h>

namespace phrase_editor_wheel_test
{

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

    // Without a window there is no animation pump, so a plain wheel moves nothing.
    const int16_t low = element->fixedLowPitch;
    element->MouseWheel(PPoint{50, 50}, 1, 0);
    EXPECT_EQ(element->fixedLowPitch, low);
    EXPECT_FALSE(element->IsScrolling());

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

namespace
{
// An element on a window whose animation pump the test runs by hand, and a wheel clock in µs.
struct MomentumScene
{
    TestWindow window;
    std::unique_ptr<PhraseEditorElement2> element = MakeWheelElement(0);
    int64_t now = 1'000'000;

    MomentumScene()
    {
        toolkit_options::Reset();
        element->window = &window;
        element->fixedRowHeight = 10;
        element->scrollClock = [this] { return now; };
    }
    // How far the rows have scrolled up, in pixels.
    int Scrolled() const
    {
        const int low = element->fixedLowPitch < 0 ? 40 : element->fixedLowPitch;
        return (low - 40) * 10 - element->verticalOffset;
    }
    // Runs the pump's frames until the momentum ends; the pixels each frame moved.
    std::vector<int> Frames()
    {
        std::vector<int> moves;
        for (int frame = 0; frame < 100 && !window.timers.empty(); ++frame)
        {
            const int before = Scrolled();
            const bool goesOn = window.timers.front()(static_cast<uint64_t>(frame) * 20000);
            moves.push_back(Scrolled() - before);
            if (!goesOn) window.timers.erase(window.timers.begin());
        }
        return moves;
    }
};
} // namespace

TEST(PhraseEditorWheel, ANotchGivesMomentumThatDecaysFrameByFrame)
{
    MomentumScene scene;
    scene.element->MouseWheel(PPoint{50, 50}, 1, 0);
    EXPECT_EQ(scene.element->ScrollVelocity(), 4.0f);
    ASSERT_EQ(scene.window.timers.size(), 1u);
    EXPECT_EQ(scene.Frames(), (std::vector<int>{4, 3, 2, 2, 2, 1, 0}));
    EXPECT_FALSE(scene.element->IsScrolling());
    EXPECT_EQ(scene.element->ScrollVelocity(), 0.0f);

    // The wheel turned the other way scrolls down as far, and a notch after the end starts a new animation;
    // halves round upwards, so the steps fall differently.
    scene.now += 1'000'000;
    scene.element->MouseWheel(PPoint{50, 50}, -1, 0);
    EXPECT_EQ(scene.element->ScrollVelocity(), -4.0f);
    EXPECT_EQ(scene.Frames(), (std::vector<int>{-3, -3, -3, -2, -1, -1, -1, 0}));
}

TEST(PhraseEditorWheel, NotchesCloserThanTwelveMillisecondsCountOnce)
{
    MomentumScene scene;
    scene.element->MouseWheel(PPoint{50, 50}, 1, 0);
    scene.now += 5000;
    scene.element->MouseWheel(PPoint{50, 50}, 1, 0);
    EXPECT_EQ(scene.element->ScrollVelocity(), 4.0f);
    scene.now += 20000;
    scene.element->MouseWheel(PPoint{50, 50}, 1, 0);
    EXPECT_EQ(scene.element->ScrollVelocity(), 8.0f);
    EXPECT_EQ(scene.window.timers.size(), 1u) << "a running animation is never registered twice";

    // The velocity stops at the maximum speed.
    toolkit_options::SetMaxScrollingDeltaY(10);
    scene.now += 20000;
    scene.element->MouseWheel(PPoint{50, 50}, 1, 0);
    EXPECT_EQ(scene.element->ScrollVelocity(), 10.0f);
    toolkit_options::Reset();
}

TEST(PhraseEditorWheel, TheMomentumEndsAtTheScrollLimitOrWithTheElement)
{
    MomentumScene scene;
    scene.element->fixedLowPitch = 96;
    scene.element->MouseWheel(PPoint{50, 50}, 1, 0);
    EXPECT_EQ(scene.Frames(), (std::vector<int>{0})) << "the highest rows are shown already";
    EXPECT_FALSE(scene.element->IsScrolling());

    // An element deleted while its rows still move: the next frame ends the animation without it.
    MomentumScene gone;
    gone.element->MouseWheel(PPoint{50, 50}, 1, 0);
    ASSERT_EQ(gone.window.timers.size(), 1u);
    gone.element.reset();
    EXPECT_FALSE(gone.window.timers.front()(20000));
}
} // namespace phrase_editor_wheel_test
