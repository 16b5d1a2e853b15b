#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// Whether another thread can take the window's lock right now.
bool LockIsFree(TestWindow& window)
{
    bool free = false;
    std::thread other([&] { free = window.LockIsFree(); });
    other.join();
    return free;
}

} // namespace

TEST(UIElementWindowUpdates, NestedDisablesGiveTheLockBackAtTheOutermostEnable)
{
    for (int depth : {1, 2, 3, 70})
    {
        SCOPED_TRACE(depth);
        TestWindow window;
        for (int i = 0; i < depth; ++i)
            window.DisableUpdates();
        EXPECT_LT(window.UpdateCounter(), 0);
        for (int i = 0; i < depth - 1; ++i)
            window.EnableUpdates();
        // Still inside the outermost level: the lock stays with this thread.
        EXPECT_FALSE(LockIsFree(window));
        window.EnableUpdates();
        EXPECT_EQ(window.UpdateCounter(), 0);
        EXPECT_TRUE(LockIsFree(window));
    }
}

TEST(UIElementWindowUpdates, ALevelThatCouldNotLockGivesNothingBack)
{
    TestWindow window;
    window.DisableUpdates();
    window.BindLockElsewhere();
    window.DisableUpdates(); // refused: this level holds nothing
    window.UnbindLock();
    window.EnableUpdates();
    EXPECT_FALSE(LockIsFree(window));
    window.EnableUpdates();
    EXPECT_TRUE(LockIsFree(window));
}
