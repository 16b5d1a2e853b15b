#include "ui/toolkit/WheelInertia.h"
#include "framework/PMessage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class WheelInertiaTest : public ::testing::Test
{
protected:
    void SetUp() override { toolkit_options::Reset(); }
    void TearDown() override { toolkit_options::Reset(); }

    // A virtual clock in µs; far from 0 so that the first event is never too close to "the last one".
    int64_t now = 1'000'000'000;
    TestWindow window;
    WheelInertia inertia;
    void Wheel(float delta, int64_t afterMicros)
    {
        now += afterMicros;
        inertia.OnWheelAt(now, delta, &window, [](uint64_t) { return true; });
    }
};

TEST_F(WheelInertiaTest, EventsCloserThanTwelveMillisecondsCountOnce)
{
    Wheel(-1, 0);
    Wheel(-1, 5000);
    EXPECT_EQ(inertia.velocity.load(), 4);
    Wheel(-1, 12000);
    EXPECT_EQ(inertia.velocity.load(), 8);
    // Positive deltas scroll towards the start; only the sign counts.
    Wheel(0.01f, 20000);
    EXPECT_EQ(inertia.velocity.load(), 4);
}

TEST_F(WheelInertiaTest, VelocityStaysWithinTheMaximum)
{
    for (int i = 0; i < 40; ++i)
        Wheel(3, 20000);
    EXPECT_EQ(inertia.velocity.load(), -50);
    for (int i = 0; i < 60; ++i)
        Wheel(-3, 20000);
    EXPECT_EQ(inertia.velocity.load(), 50);
}

TEST_F(WheelInertiaTest, OneEventCoastsToRestInEightFramesAndEndsOnTheNinth)
{
    Wheel(1, 0);
    EXPECT_EQ(inertia.velocity.load(), -4);
    ASSERT_EQ(window.timers.size(), 1u);
    EXPECT_NE(inertia.animation.load(), nullptr);
    const float expected[] = {-3.5f, -3, -2.5f, -2, -1.5f, -1, -0.5f, 0};
    for (float v : expected)
    {
        EXPECT_TRUE(inertia.Step());
        EXPECT_EQ(inertia.velocity.load(), v);
    }
    EXPECT_FALSE(inertia.Step());
    EXPECT_EQ(inertia.animation.load(), nullptr);
}

TEST_F(WheelInertiaTest, CrossingZeroEndsAtOnce)
{
    inertia.velocity = 0.3f;
    inertia.remainder = 0.7f;
    inertia.animation = &window;
    EXPECT_FALSE(inertia.Step());
    EXPECT_EQ(inertia.velocity.load(), 0);
    EXPECT_EQ(inertia.remainder.load(), 0);
    EXPECT_EQ(inertia.animation.load(), nullptr);
}

TEST_F(WheelInertiaTest, ARunningMotionGetsNoSecondTimer)
{
    Wheel(-1, 0);
    Wheel(-1, 20000);
    EXPECT_EQ(window.timers.size(), 1u);
    inertia.Clear();
    Wheel(-1, 20000);
    EXPECT_EQ(window.timers.size(), 2u);
}

TEST_F(WheelInertiaTest, AccelerationModesPushTowardsTheirSide)
{
    inertia.mode = WheelInertia::kAcceleratePositive;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(inertia.Step());
    EXPECT_EQ(inertia.velocity.load(), 1);
    inertia.mode = WheelInertia::kAccelerateNegative;
    for (int i = 0; i < 400; ++i)
        inertia.Step();
    EXPECT_EQ(inertia.velocity.load(), -50);
    inertia.mode = 7; // unknown: runs on unchanged
    EXPECT_TRUE(inertia.Step());
    EXPECT_EQ(inertia.velocity.load(), -50);
}

TEST_F(WheelInertiaTest, TheWheelSettingIsReadAtEveryEvent)
{
    toolkit_options::SetScrollingDeltaMousewheel(10);
    Wheel(-1, 0);
    Wheel(-1, 20000);
    EXPECT_EQ(inertia.velocity.load(), 20);
}

TEST(ToolkitOptions, DefaultsUnlessTheEditorRegistered)
{
    toolkit_options::Reset();
    PMessage settings;
    settings.AddFloat(toolkit_options::kScrollingDeltaMousewheel, 6);
    settings.AddInt32(toolkit_options::kChordNotation, 2);
    EXPECT_TRUE(toolkit_options::RegisterDefaults(&settings));
    EXPECT_EQ(toolkit_options::ScrollingDeltaMousewheel(), 6);
    EXPECT_EQ(toolkit_options::ChordNotation(), 2);
    EXPECT_EQ(toolkit_options::MaxScrollingDeltaY(), 50);
    EXPECT_EQ(toolkit_options::ScrollingDeltaDecelerate(), 0.5f);
    EXPECT_EQ(toolkit_options::ScrollingDeltaAccelerate(), 0.25f);
    EXPECT_FALSE(toolkit_options::RegisterDefaults(nullptr));

    toolkit_options::Reset();
    toolkit_options::Register(1, 30, 3, 1, 1);
    EXPECT_FALSE(toolkit_options::RegisterDefaults(nullptr));
    EXPECT_EQ(toolkit_options::MaxScrollingDeltaY(), 30);

    PMessage stored;
    toolkit_options::Store(&stored);
    float max = 0;
    ASSERT_EQ(stored.FindFloat(toolkit_options::kMaxScrollingDeltaY, &max), 0);
    EXPECT_EQ(max, 30);
    toolkit_options::Reset();
}

} // namespace
