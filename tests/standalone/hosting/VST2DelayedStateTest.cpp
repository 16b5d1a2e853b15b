// A plug-in named "Battery" takes a state only a second after it was given: the caller goes on at once, the
// main thread applies the copy later, its state reads as the copy meanwhile, and a plug-in deleted before
// then never gets it. Any other plug-in takes its state before the call returns.
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST2Roster.h"

#include "framework/PApplication.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/plugins/TestVST2Log.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vst2_delayed_state_test
{

namespace
{
TestVST2Log* VST2Log()
{
    void* handle = ::dlopen(VQ_TEST_VST2, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto function = reinterpret_cast<TestVST2Log* (*)()>(::dlsym(handle, "VQTestVST2Log"));
    ::dlclose(handle);
    return function != nullptr ? function() : nullptr;
}

class VST2DelayedStateTest : public ::testing::Test
{
protected:
    VST2DelayedStateTest() { app.Run(); }
    ~VST2DelayedStateTest() override { app.Quit(); }

    VST2Plugin* Load(const char* mode)
    {
        const ScopedEnv env("VQ_TEST_VST2_MODE", mode);
        VST2Plugin* plugin = VST2Roster::Get()->LoadPlugin(VQ_TEST_VST2, false, true);
        log = VST2Log();
        return plugin;
    }
    // A chunk other than the one the plug-in holds, so that it is applied.
    static std::vector<uint8_t> Chunk(uint8_t mark)
    {
        std::vector<uint8_t> chunk = {'T', 'V', 'S', 'T', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        chunk[4] = mark;
        return chunk;
    }
    // Waits up to five seconds for the plug-in to have taken count chunks. This thread made the application,
    // so it is the main thread: it runs the jobs the roster queues for it meanwhile.
    bool ChunksReach(int32_t count)
    {
        for (int i = 0; i < 500 && log->setChunks < count; ++i)
        {
            RunPendingJobs(&app);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return log->setChunks >= count;
    }

    PApplication app{"", false};
    TestVST2Log* log = nullptr;
};

TEST_F(VST2DelayedStateTest, ABatteryTakesItsStateASecondLaterAndAnyOtherAtOnce)
{
    VST2Roster* roster = VST2Roster::Get();
    VST2Plugin* plain = Load("");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(log, nullptr);
    const int32_t before = log->setChunks;
    const std::vector<uint8_t> first = Chunk(50);
    roster->SetPluginState(plain, first.data(), static_cast<int32_t>(first.size()));
    EXPECT_EQ(log->setChunks, before + 1) << "applied before the call returned";
    roster->DeletePlugin(plain);

    VST2Plugin* battery = Load("battery");
    ASSERT_NE(battery, nullptr);
    ASSERT_EQ(battery->GetName(), "VQ Test Battery");
    const int32_t given = log->setChunks;
    const auto start = std::chrono::steady_clock::now();
    {
        // The caller's buffer may go at once: the roster keeps its own copy.
        std::vector<uint8_t> second = Chunk(60);
        roster->SetPluginState(battery, second.data(), static_cast<int32_t>(second.size()));
        second.assign(second.size(), 0);
    }
    EXPECT_EQ(log->setChunks, given) << "not yet";
    EXPECT_EQ(roster->CountDelayedStates(), 1);
    // A save or a history step in that second keeps what the plug-in was given, not what it still holds.
    const std::string pending = roster->GetPluginState(battery);
    ASSERT_EQ(pending.size(), 16u);
    EXPECT_EQ(static_cast<uint8_t>(pending[4]), 60);
    EXPECT_EQ(log->setChunks, given) << "reading it applies nothing";
    ASSERT_TRUE(ChunksReach(given + 1));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(roster->CountDelayedStates(), 0);
    const std::string state = roster->GetPluginState(battery);
    ASSERT_EQ(state.size(), 16u);
    EXPECT_EQ(static_cast<uint8_t>(state[4]), 60) << "the copy, not the caller's cleared buffer";

    // Deleted before its second is up: the state is dropped with it, nothing touches the plug-in.
    const std::vector<uint8_t> third = Chunk(70);
    roster->SetPluginState(battery, third.data(), static_cast<int32_t>(third.size()));
    ASSERT_EQ(roster->CountDelayedStates(), 1);
    EXPECT_EQ(static_cast<uint8_t>(roster->GetPluginState(battery)[4]), 70);
    roster->DeletePlugin(battery);
    EXPECT_EQ(roster->CountDelayedStates(), 0);
}
} // namespace
} // namespace vst2_delayed_state_test
