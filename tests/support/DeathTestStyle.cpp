// Linked into every test program. A case that expects its statement to end the process (EXPECT_EXIT,
// EXPECT_DEATH) runs the statement in a child. GoogleTest's default child is a fork of the whole test
// process that goes on running our code without exec: when another thread of the parent (a window's looper,
// a loader, a sanitizer's own) held a lock at the fork, such as the allocator's or the log's, the child waits
// on it forever. Each program so runs such a statement in a fresh process of its own, started by exec, which
// holds no lock of the parent's.

#include <gtest/gtest.h>

namespace
{
class FreshProcessDeathTests : public testing::Environment
{
public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Registered before main: GoogleTest's main sets the environments up after reading the command line, and
// before the first case.
testing::Environment* const gFreshProcessDeathTests =
    testing::AddGlobalTestEnvironment(new FreshProcessDeathTests);
} // namespace
