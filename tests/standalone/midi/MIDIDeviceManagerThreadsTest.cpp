// A send on one thread while another closes the port it goes to: the close waits for the send, so a port is
// never freed under a sender.
#include "MIDIDeviceRig.h"

#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace
{

TEST(MIDIDeviceManagerThreads, ClosingAPortWaitsForASendInProgress)
{
    midi_rig::MIDIDeviceRig rig;
    ASSERT_EQ(rig.manager->OpenPort("Synth B"), 1);

    std::mutex gateLock;
    std::condition_variable gate;
    bool sending = false;
    bool released = false;
    rig.fake->SetSendHook(
        [&](int32_t)
        {
            std::unique_lock lock(gateLock);
            sending = true;
            gate.notify_all();
            gate.wait(lock, [&] { return released; });
        });

    std::thread sender([&] { rig.manager->NoteOn(0, 60, 100, 1); });
    {
        std::unique_lock lock(gateLock);
        gate.wait(lock, [&] { return sending; });
    }
    std::atomic<uint32_t> closerId{0};
    std::atomic<bool> closed{false};
    std::thread closer(
        [&]
        {
            closerId.store(vq::os::OsThread::CurrentThreadId());
            rig.manager->ClosePort(1);
            closed.store(true);
        });
    while (closerId.load() == 0)
        std::this_thread::yield();
    // The close must block behind the send held at the gate.
    EXPECT_TRUE(WaitUntilAsleep(closerId.load(), [&] { return closed.load(); }));
    EXPECT_FALSE(closed.load());
    {
        std::lock_guard lock(gateLock);
        released = true;
    }
    gate.notify_all();
    sender.join();
    closer.join();
    EXPECT_EQ(rig.fake->ClosedDuringSend(), 0);
    EXPECT_EQ(rig.Messages(1), (midi_rig::Messages{{0x90, 60, 100}}));
    EXPECT_EQ(rig.manager->OpenPortCount(), 0);
    rig.fake->SetSendHook(nullptr);
}

} // namespace
