// Whether the host renders offline (an export, a bounce) is read from its set-up and from every block, so
// that the plug-in's synthesiser waits for its helpers in a render nobody hears as it is made.
#include "platform/vst/PlugShellVST3.h"

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(PlugShellProcessMode, TheSetUpAndEachBlockSayWhetherTheHostRendersOffline)
{
    PlugConfig config;
    config.plugType = 1;
    auto* shell = new PlugShellVST3(config);
    EXPECT_FALSE(shell->IsRenderingOffline());

    ProcessSetup setup{kOffline, kSample32, 512, 48000.0};
    ASSERT_EQ(shell->setupProcessing(setup), kResultOk);
    EXPECT_TRUE(shell->IsRenderingOffline());

    // A block's own mode holds from that block on, whatever the set-up said (a host that switches to real
    // time for its next block), an empty block too.
    ProcessData data;
    data.numSamples = 0;
    data.processMode = kRealtime;
    ASSERT_EQ(shell->process(data), kResultOk);
    EXPECT_FALSE(shell->IsRenderingOffline());
    data.processMode = kPrefetch;
    ASSERT_EQ(shell->process(data), kResultOk);
    EXPECT_FALSE(shell->IsRenderingOffline());
    data.processMode = kOffline;
    ASSERT_EQ(shell->process(data), kResultOk);
    EXPECT_TRUE(shell->IsRenderingOffline());

    setup.processMode = kRealtime;
    ASSERT_EQ(shell->setupProcessing(setup), kResultOk);
    EXPECT_FALSE(shell->IsRenderingOffline());
    shell->release();
}

} // namespace
