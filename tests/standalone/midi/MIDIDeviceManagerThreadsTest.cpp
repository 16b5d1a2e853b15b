// A send on one thread while another closes the port it goes to: the close waits for the send, so a port is
// never freed under a sender. A recording that starts while a message is being placed by the input clock's
// offset from before the start waits for that message, so that the take holds only what the start's offset
// places.
#include "MIDIDeviceRig.h"

#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace
{

// The hub's clock of the recording case, and whether the delivering thread has read it: it does once it has
// placed its message by the offset it had.
std::atomic<uint32_t> gClock{0};
std::atomic<std::thread::id> gDeliverer{};
std::atomic<bool> gDelivererReadTheClock{false};
uint32_t WatchedClock()
{
    if (std::this_thread::get_id() == gDeliverer.load()) gDelivererReadTheClock.store(true);
    return gClock.load();
}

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

TEST(MIDIDeviceManagerThreads, ARecordingsStartWaitsForAMessagePlacedByTheOffsetBeforeIt)
{
    gClock = 1000;
    RTMidiEventHandler hub(&WatchedClock);
    auto backend = std::make_unique<vq::midi::FakeMidiBackend>();
    vq::midi::FakeMidiBackend* fake = backend.get();
    fake->SetInputs({"Keys"});
    // A server at half the computer's pace: the offset a recording's start measures is far from the input's.
    const auto stampAt = [](uint32_t t) { return (t - 1000) / 2; };
    fake->SetInputStampClock([&] { return stampAt(gClock.load()); });
    MIDIDeviceManager::Environment environment;
    environment.applicationExists = [] { return true; };
    environment.hub = &hub;
    MIDIDeviceManager manager(std::move(backend), std::move(environment));
    ASSERT_EQ(manager.SetMIDIInput("Keys"), 0);

    // Another delivering thread (the audio input's pitch tracker) holds the hub's turn for input in a
    // callback.
    struct hold_state
    {
        std::thread::id holder;
        std::mutex lock;
        std::condition_variable gate;
        bool holding = false;
        bool released = false;
    } hold;
    const auto holdCallback = [](void* user, uint32_t&, int32_t, const signed char*)
    {
        auto* state = static_cast<hold_state*>(user);
        if (std::this_thread::get_id() != state->holder) return false;
        std::unique_lock lock(state->lock);
        state->holding = true;
        state->gate.notify_all();
        state->gate.wait(lock, [&] { return state->released; });
        return false;
    };
    ASSERT_TRUE(hub.AddMIDIInputCallback(holdCallback, &hold));
    std::thread holder(
        [&]
        {
            hold.holder = std::this_thread::get_id();
            hub.ProcessMIDIInput(0x1401B0, gClock.load());
        });
    {
        std::unique_lock lock(hold.lock);
        hold.gate.wait(lock, [&] { return hold.holding; });
    }

    // A minute on, a key arrives: placed by the input's offset, it waits for its turn at the hub.
    gClock = 61000;
    std::thread deliverer(
        [&]
        {
            gDeliverer = std::this_thread::get_id();
            EXPECT_TRUE(fake->InjectShort(0, 0x643C90, stampAt(61000)));
        });
    while (!gDelivererReadTheClock.load())
        std::this_thread::yield();
    std::atomic<uint32_t> starterId{0};
    std::atomic<bool> started{false};
    std::thread starter(
        [&]
        {
            starterId.store(vq::os::OsThread::CurrentThreadId());
            hub.StartRecording(nullptr, false, 0, 0);
            started.store(true);
        });
    while (starterId.load() == 0)
        std::this_thread::yield();
    // The start waits for the key placed by the offset from before it.
    EXPECT_TRUE(WaitUntilAsleep(starterId.load(), [&] { return started.load(); }));
    EXPECT_FALSE(started.load());
    {
        std::lock_guard lock(hold.lock);
        hold.released = true;
    }
    hold.gate.notify_all();
    holder.join();
    deliverer.join();
    starter.join();

    gClock = 62000;
    ASSERT_TRUE(fake->InjectShort(0, 0x643E90, stampAt(62000)));
    hub.StopRecording();
    const std::vector<RecordedMIDIEvent> recorded = hub.TakeRecording();
    // Only the key after the start, placed by the server's clock: half a second into the take (a second by
    // the computer's).
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].message, 0x643E90u);
    EXPECT_EQ(recorded[0].time, 500);
    hub.RemoveMIDIInputCallback(holdCallback, &hold);
}

} // namespace
