// Several editors of one process (plug-in instances in one host) on the one live MIDI hub: each callback and
// transport listener hears the input of its own editor's bus, as that editor's code, and stops hearing it at
// once when it is removed, also while a message is being handed to it.
#include "playback/RTMidiEventHandler.h"

#include "framework/Context.h"
#include "platform/os/OsThread.h"

#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace rt_midi_event_handler_buses_test
{

namespace
{

constexpr uint64_t kBusA = 11;
constexpr uint64_t kBusB = 22;

// The bus the calling thread worked for at each call.
struct BusLog
{
    std::mutex lock;
    std::vector<uint64_t> buses;
    void Note()
    {
        std::lock_guard guard(lock);
        buses.push_back(Context::CurrentBus());
    }
    std::vector<uint64_t> Take()
    {
        std::lock_guard guard(lock);
        std::vector<uint64_t> taken;
        taken.swap(buses);
        return taken;
    }
};

bool LogInput(void* user, uint32_t&, int32_t, const signed char*)
{
    static_cast<BusLog*>(user)->Note();
    return true;
}

void LogTransport(void* user, int32_t)
{
    static_cast<BusLog*>(user)->Note();
}

// Delivers on a thread of its own that works for the bus (0: none, as a MIDI device's thread).
void DeliverFrom(uint64_t bus, const std::function<void()>& deliver)
{
    std::thread thread(
        [&]
        {
            const Context::BusScope scope(bus);
            deliver();
        });
    thread.join();
}

TEST(RTMidiEventHandlerBuses, EachCallbackHearsTheInputOfItsBusAsThatBussCode)
{
    RTMidiEventHandler input;
    BusLog none, a, b, caller;
    BusLog noneTransport, aTransport, bTransport;
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogInput, &none, 0));
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogInput, &a, kBusA));
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogInput, &b, kBusB));
    {
        // Registered by code that works for bus B: on bus B.
        const Context::BusScope scope(kBusB);
        ASSERT_TRUE(input.AddMIDIInputCallback(&LogInput, &caller));
    }
    ASSERT_TRUE(input.AddTransportListener(&LogTransport, &noneTransport, 0));
    ASSERT_TRUE(input.AddTransportListener(&LogTransport, &aTransport, kBusA));
    ASSERT_TRUE(input.AddTransportListener(&LogTransport, &bTransport, kBusB));

    struct heard_case
    {
        const char* what;
        uint64_t from;
        std::vector<uint64_t> none, a, b;
    };
    const heard_case cases[] = {
        // A device's thread: every editor hears it, each on its own bus.
        {"a device's input", 0, {0}, {kBusA}, {kBusB}},
        // An instance's process block: its editor alone (and what works for no editor).
        {"instance A's host input", kBusA, {kBusA}, {kBusA}, {}},
        {"instance B's host input", kBusB, {kBusB}, {}, {kBusB}},
    };
    for (const heard_case& c : cases)
    {
        DeliverFrom(c.from, [&] { input.ProcessMIDIInput(0x90 | 60 << 8 | 100 << 16); });
        EXPECT_EQ(none.Take(), c.none) << c.what;
        EXPECT_EQ(a.Take(), c.a) << c.what;
        EXPECT_EQ(b.Take(), c.b) << c.what;
        EXPECT_EQ(caller.Take(), c.b) << c.what;

        // MIDI Start through the input, and a control surface's request handed over directly.
        DeliverFrom(c.from,
                    [&]
                    {
                        input.ProcessMIDIInput(0xFA);
                        input.RequestTransport(0);
                    });
        const auto twice = [](const std::vector<uint64_t>& once)
        {
            std::vector<uint64_t> both = once;
            both.insert(both.end(), once.begin(), once.end());
            return both;
        };
        EXPECT_EQ(noneTransport.Take(), twice(c.none)) << c.what;
        EXPECT_EQ(aTransport.Take(), twice(c.a)) << c.what;
        EXPECT_EQ(bTransport.Take(), twice(c.b)) << c.what;
    }

    input.RemoveTransportListener(&LogTransport, &aTransport);
    DeliverFrom(0, [&] { input.RequestTransport(2); });
    EXPECT_TRUE(aTransport.Take().empty());
    EXPECT_EQ(bTransport.Take(), (std::vector<uint64_t>{kBusB}));
}

// A callback that holds its delivery until the test lets it go.
struct HeldDelivery
{
    std::atomic<int> calls{0};
    std::promise<void> entered;
    std::shared_future<void> release;
};

bool HoldInput(void* user, uint32_t&, int32_t, const signed char*)
{
    auto* held = static_cast<HeldDelivery*>(user);
    if (held->calls.fetch_add(1) == 0)
    {
        held->entered.set_value();
        held->release.wait();
    }
    return true;
}

void HoldTransport(void* user, int32_t)
{
    uint32_t message = 0;
    HoldInput(user, message, 0, nullptr);
}

// An editor that closes while a device's message is being handed to it: its removal returns only once that
// delivery has ended, and nothing reaches it afterwards, so it may be freed at once.
TEST(RTMidiEventHandlerBuses, RemovalWaitsForTheDeliveryInProgressAndNothingFollows)
{
    for (const bool transport : {false, true})
    {
        SCOPED_TRACE(transport ? "transport listener" : "input callback");
        RTMidiEventHandler input;
        HeldDelivery held;
        std::promise<void> release;
        held.release = release.get_future().share();
        const auto remove = [&]
        {
            if (transport)
                input.RemoveTransportListener(&HoldTransport, &held);
            else
                input.RemoveMIDIInputCallback(&HoldInput, &held);
        };
        if (transport)
            ASSERT_TRUE(input.AddTransportListener(&HoldTransport, &held, kBusA));
        else
            ASSERT_TRUE(input.AddMIDIInputCallback(&HoldInput, &held, kBusA));
        const uint32_t message = transport ? 0xFAu : (0x90u | 60u << 8 | 100u << 16);

        std::thread device([&] { input.ProcessMIDIInput(message); });
        held.entered.get_future().wait();

        std::atomic<uint32_t> removerId{0};
        std::atomic<bool> removed{false};
        std::thread closing(
            [&]
            {
                removerId.store(vq::os::OsThread::CurrentThreadId());
                remove();
                removed.store(true);
            });
        while (removerId.load() == 0)
            std::this_thread::yield();
        EXPECT_TRUE(WaitUntilAsleep(removerId.load(), [&] { return removed.load(); }))
            << "the removal returned while its callback was still running";
        EXPECT_FALSE(removed.load());

        release.set_value();
        device.join();
        closing.join();
        EXPECT_TRUE(removed.load());
        input.ProcessMIDIInput(message);
        input.RequestTransport(2);
        EXPECT_EQ(held.calls.load(), 1) << "a removed callback was called";
    }
}

} // namespace
} // namespace rt_midi_event_handler_buses_test
