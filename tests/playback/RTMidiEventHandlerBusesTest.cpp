// Several editors of one process (plug-in instances in one host) on the one live MIDI hub: each callback and
// transport listener hears the input of its own editor's bus, as that editor's code, and stops hearing it at
// once when it is removed, also while a message is being handed to it. Each bus keeps its own held keys,
// recording and live target, however many buses there are and also when a bus opens while a delivery walks
// the buses' inputs, and a bus's input that ends waits for the delivery that is using it.
#include "playback/RTMidiEventHandler.h"

#include "framework/Context.h"
#include "platform/os/OsThread.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"

#include "tests/playback/HubTestSupport.h"

#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>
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

// MIDI targets of a song, played through an output linked to a hub whose host run shows what they sent.
class BusTargets
{
public:
    using Sent = std::tuple<int, int>; // status, note
    explicit BusTargets(int count = 3)
    {
        output.LinkToHub(&hub);
        hub.SetInternalClock(true);
        run.withAudio = false;
        for (int i = 0; i < count; ++i)
            tracks.push_back(hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, Channel(i), {}));
    }
    // Track i's channel byte: channels 1 to 16 of the first port, over again from the 17th track.
    static int32_t Channel(int i) { return 0x10 | ((i + 1) % 16); }
    // What reached the host since the last call, in the order of the statuses and notes.
    std::vector<Sent> Take()
    {
        run.Block(480);
        std::vector<Sent> sent;
        for (size_t i = seen; i < run.events.size(); ++i)
            sent.emplace_back(run.events[i].status, run.events[i].data1);
        seen = run.events.size();
        std::sort(sent.begin(), sent.end());
        return sent;
    }

    RTSongRendererHandler hub{nullptr, 48000};
    AudioRenderer output;
    hub_test::HostRun run{hub};
    size_t seen = 0;
    std::unique_ptr<Song> song = hub_test::MakeSong(4);
    std::vector<Track*> tracks;
};

constexpr uint32_t NoteOn(uint32_t note)
{
    return 0x90 | note << 8 | 100u << 16;
}

// The held keys a callback was last offered.
struct HeldLog
{
    std::atomic<bool> consume{false};
    std::atomic<int32_t> calls{0};
    std::vector<int32_t> held;
    std::atomic<int32_t> heldCount{-1};
};

bool LogHeld(void* user, uint32_t&, int32_t heldCount, const signed char* heldNotes)
{
    auto* log = static_cast<HeldLog*>(user);
    log->held.clear();
    for (int32_t note = 0; note < 128; ++note)
        if (heldNotes[note] != 0) log->held.push_back(note);
    log->heldCount.store(heldCount);
    ++log->calls;
    return log->consume.load();
}

// Runs work as code of the bus.
template <typename Work> auto OnBus(uint64_t bus, const Work& work)
{
    const Context::BusScope scope(bus);
    return work();
}

// The keys the bus's code finds held.
std::vector<int32_t> HeldOn(RTMidiEventHandler& input, uint64_t bus)
{
    return OnBus(bus,
                 [&]
                 {
                     std::vector<int32_t> held;
                     for (int32_t note = 0; note < 128; ++note)
                         if (input.IsHeld(note)) held.push_back(note);
                     EXPECT_EQ(input.HeldCount(), static_cast<int32_t>(held.size())) << bus;
                     return held;
                 });
}

// The notes of the bus's recording, taken.
std::vector<uint32_t> RecordedOn(RTMidiEventHandler& input, uint64_t bus)
{
    return OnBus(bus,
                 [&]
                 {
                     std::vector<uint32_t> notes;
                     for (const RecordedMIDIEvent& event : input.TakeRecording())
                         notes.push_back(event.message >> 8 & 0x7F);
                     return notes;
                 });
}

TEST(RTMidiEventHandlerBuses, EachBusHasItsOwnHeldKeysRecordingAndLiveTarget)
{
    BusTargets targets;
    RTMidiEventHandler input{nullptr, &targets.output, nullptr};
    HeldLog logA, logB;
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogHeld, &logA, kBusA));
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogHeld, &logB, kBusB));
    const auto onBus = [](uint64_t bus, const auto& work) { return OnBus(bus, work); };
    const auto heldOn = [&](uint64_t bus) { return HeldOn(input, bus); };
    onBus(kBusA,
          [&]
          {
              input.SetLiveTarget(targets.tracks[0], nullptr);
              input.StartRecording(nullptr, false, 0, 0);
          });
    onBus(kBusB, [&] { input.SetLiveTarget(targets.tracks[1], nullptr); });
    onBus(0, [&] { EXPECT_EQ(input.GetLiveTarget(nullptr), nullptr) << "a bus's target is the process's"; });

    using held = std::vector<int32_t>;
    using sent = std::vector<BusTargets::Sent>;
    struct input_case
    {
        const char* what;
        uint64_t from;
        uint32_t note;
        bool bConsumes;
        held a, b;
        sent played;
    };
    const input_case cases[] = {
        {"A's host input", kBusA, 60, false, {60}, {}, {{0x91, 60}}},
        {"B's host input", kBusB, 62, false, {60}, {62}, {{0x92, 62}}},
        {"a device's input", 0, 64, false, {60, 64}, {62, 64}, {{0x91, 64}, {0x92, 64}}},
        // B's callback takes the key: B's target stays silent, A's plays it.
        {"a device's key B consumes", 0, 65, true, {60, 64, 65}, {62, 64, 65}, {{0x91, 65}}},
    };
    for (const input_case& c : cases)
    {
        logB.consume.store(c.bConsumes);
        DeliverFrom(c.from, [&] { input.ProcessMIDIInput(NoteOn(c.note)); });
        EXPECT_EQ(heldOn(kBusA), c.a) << c.what;
        EXPECT_EQ(heldOn(kBusB), c.b) << c.what;
        EXPECT_EQ(targets.Take(), c.played) << c.what;
        // Each bus's callbacks are offered that bus's keys.
        if (c.from != kBusB)
        {
            EXPECT_EQ(logA.held, c.a) << c.what;
        }
        if (c.from != kBusA)
        {
            EXPECT_EQ(logB.held, c.b) << c.what;
        }
    }
    // What works for no editor hears all of it.
    EXPECT_EQ(heldOn(0), (held{60, 62, 64, 65}));

    onBus(kBusB, [&] { EXPECT_FALSE(input.IsRecording()) << "A's recording is B's"; });
    std::vector<uint32_t> recorded;
    onBus(kBusA,
          [&]
          {
              EXPECT_TRUE(input.IsRecording());
              for (const RecordedMIDIEvent& event : input.TakeRecording())
                  recorded.push_back(event.message >> 8 & 0x7F);
              // The take forgets A's held keys, not B's.
              EXPECT_EQ(input.HeldCount(), 0);
          });
    EXPECT_EQ(recorded, (std::vector<uint32_t>{60, 64, 65}));
    EXPECT_EQ(heldOn(kBusB), (held{62, 64, 65}));

    // B's input ends (its editor closed): A keeps its target; input B's thread delivers plays nowhere.
    input.RemoveMIDIInputCallback(&LogHeld, &logB);
    input.ReleaseBus(kBusB);
    onBus(kBusA, [&] { EXPECT_EQ(input.GetLiveTarget(nullptr), &targets.tracks[0]->instrument); });
    onBus(kBusB, [&] { EXPECT_EQ(input.GetLiveTarget(nullptr), nullptr); });
    DeliverFrom(kBusB, [&] { input.ProcessMIDIInput(NoteOn(67)); });
    EXPECT_TRUE(targets.Take().empty());
    EXPECT_EQ(heldOn(kBusA), (held{}));
}

// An editor's input that ends while its instance's host input is being delivered: the release returns only
// once that delivery has ended, so that the delivery never plays on the target of a bus that took the slot
// over meanwhile.
TEST(RTMidiEventHandlerBuses, ReleasingABusWaitsForTheDeliveryThatUsesItsInput)
{
    using InputCallback = RTMidiEventHandler::InputCallback;
    constexpr uint64_t kBusC = 33;
    BusTargets targets;
    RTMidiEventHandler input{nullptr, &targets.output, nullptr};
    HeldDelivery held;
    std::promise<void> release;
    held.release = release.get_future().share();
    // Held, then left to play on A's target.
    const InputCallback holdThenPlay =
        [](void* user, uint32_t& message, int32_t count, const signed char* keys)
    { return !HoldInput(user, message, count, keys); };
    ASSERT_TRUE(input.AddMIDIInputCallback(holdThenPlay, &held, kBusA));
    {
        const Context::BusScope scope(kBusA);
        input.SetLiveTarget(targets.tracks[0], nullptr);
    }

    std::thread block(
        [&]
        {
            const Context::BusScope scope(kBusA);
            input.ProcessHostInput(NoteOn(60), input.ClockMillis(), 0);
        });
    held.entered.get_future().wait();

    const auto startThread =
        [](std::atomic<uint32_t>& id, std::atomic<bool>& done, std::function<void()> work)
    {
        return std::thread(
            [&id, &done, work]
            {
                id.store(vq::os::OsThread::CurrentThreadId());
                work();
                done.store(true);
            });
    };
    std::atomic<uint32_t> releaserId{0}, takerId{0};
    std::atomic<bool> released{false}, taken{false};
    std::thread releaser = startThread(releaserId, released, [&] { input.ReleaseBus(kBusA); });
    while (releaserId.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(WaitUntilAsleep(releaserId.load(), [&] { return released.load(); }))
        << "the release returned while a delivery used the bus's input";
    // Another editor's input, on the slot A leaves, with a target of its own.
    std::thread taker = startThread(takerId, taken,
                                    [&]
                                    {
                                        const Context::BusScope scope(kBusC);
                                        input.SetLiveTarget(targets.tracks[2], nullptr);
                                    });
    while (takerId.load() == 0)
        std::this_thread::yield();
    WaitUntilAsleep(takerId.load(), [&] { return taken.load(); });

    release.set_value();
    block.join();
    releaser.join();
    taker.join();
    input.RemoveMIDIInputCallback(holdThenPlay, &held);
    EXPECT_EQ(targets.Take(), (std::vector<BusTargets::Sent>{{0x91, 60}}))
        << "A's host input played on the target of the bus that took its slot";
    {
        const Context::BusScope scope(kBusC);
        EXPECT_EQ(input.HeldCount(), 0) << "C's input has A's held key";
    }
}

// Twenty editors at once, more than a chunk of slots holds: each has its own held keys, recording and live
// target, its instance's host input its own and a device's key in each; editors that end leave their slots to
// the next ones, which start with nothing of theirs.
TEST(RTMidiEventHandlerBuses, EveryOneOfTwentyBusesKeepsItsOwnInput)
{
    constexpr int kBuses = 20;
    const auto busOf = [](int i) { return static_cast<uint64_t>(100 + i); };
    const auto status = [](int i) { return 0x90 | (BusTargets::Channel(i) & 0x0F); };
    BusTargets targets(kBuses);
    RTMidiEventHandler input{nullptr, &targets.output, nullptr};
    std::array<HeldLog, kBuses> logs;
    for (int i = 0; i < kBuses; ++i)
    {
        ASSERT_TRUE(input.AddMIDIInputCallback(&LogHeld, &logs[static_cast<size_t>(i)], busOf(i))) << i;
        OnBus(busOf(i),
              [&]
              {
                  input.SetLiveTarget(targets.tracks[static_cast<size_t>(i)], nullptr);
                  input.StartRecording(nullptr, false, 0, 0);
              });
    }

    // Each instance's host input: a key of its own, on its own track.
    std::vector<BusTargets::Sent> played;
    for (int i = 0; i < kBuses; ++i)
    {
        DeliverFrom(busOf(i), [&] { input.ProcessHostInput(NoteOn(30 + i), input.ClockMillis(), 0); });
        played.emplace_back(status(i), 30 + i);
    }
    std::sort(played.begin(), played.end());
    EXPECT_EQ(targets.Take(), played);
    // A device's key, which every editor hears and plays on its own track.
    DeliverFrom(0, [&] { input.ProcessMIDIInput(NoteOn(90)); });
    played.clear();
    for (int i = 0; i < kBuses; ++i)
        played.emplace_back(status(i), 90);
    std::sort(played.begin(), played.end());
    EXPECT_EQ(targets.Take(), played);

    for (int i = 0; i < kBuses; ++i)
    {
        const std::vector<int32_t> own{30 + i, 90};
        EXPECT_EQ(HeldOn(input, busOf(i)), own) << "bus " << i;
        EXPECT_EQ(logs[static_cast<size_t>(i)].held, own) << "the keys offered to bus " << i << "'s callback";
        OnBus(busOf(i),
              [&]
              {
                  EXPECT_EQ(input.GetLiveTarget(nullptr), &targets.tracks[static_cast<size_t>(i)]->instrument)
                      << "bus " << i;
              });
        EXPECT_EQ(RecordedOn(input, busOf(i)), (std::vector<uint32_t>{static_cast<uint32_t>(30 + i), 90}))
            << "bus " << i;
    }

    // The first ten end; ten more come, on the slots the first left, and find none of their input.
    for (int i = 0; i < 10; ++i)
    {
        input.RemoveMIDIInputCallback(&LogHeld, &logs[static_cast<size_t>(i)]);
        input.ReleaseBus(busOf(i));
    }
    for (int i = kBuses; i < kBuses + 10; ++i)
    {
        OnBus(busOf(i),
              [&]
              {
                  input.SetRecordingMode(0);
                  EXPECT_EQ(input.HeldCount(), 0) << "bus " << i;
                  EXPECT_FALSE(input.IsRecording()) << "bus " << i;
                  EXPECT_EQ(input.GetLiveTarget(nullptr), nullptr) << "bus " << i;
                  EXPECT_EQ(input.RecordedCount(), 0) << "bus " << i;
              });
    }
    DeliverFrom(busOf(kBuses), [&] { input.ProcessMIDIInput(NoteOn(91)); });
    EXPECT_EQ(HeldOn(input, busOf(kBuses)), (std::vector<int32_t>{91}));
    // Bus 15's keys went with its take; the new bus's host key is not among them.
    EXPECT_EQ(HeldOn(input, busOf(15)), (std::vector<int32_t>{})) << "another bus's host input";
}

// A recording listener that holds the delivery that reached it until the test lets it go.
struct HeldRecording
{
    std::atomic<int> calls{0};
    std::promise<void> entered;
    std::shared_future<void> release;
};

void HoldRecorded(void* user, int32_t, uint32_t)
{
    auto* held = static_cast<HeldRecording*>(user);
    if (held->calls.fetch_add(1) != 0) return;
    held->entered.set_value();
    held->release.wait();
}

// Editors that open while a device's key is being delivered, its walk over the buses' inputs held at the
// first editor's slot: they do not wait for the delivery, and the walk, going on, reaches each new editor's
// input (in slots made meanwhile) and counts the key there.
TEST(RTMidiEventHandlerBuses, BusesOpenedWhileADeliveryWalksTheInputsAreReachedByIt)
{
    constexpr int kOpened = 40;
    RTMidiEventHandler input;
    HeldRecording held;
    std::promise<void> release;
    held.release = release.get_future().share();
    OnBus(kBusA,
          [&]
          {
              input.StartRecording(nullptr, false, 0, 0);
              input.SetRecordingListener(&HoldRecorded, &held);
          });

    std::thread device([&] { input.ProcessMIDIInput(NoteOn(60)); });
    held.entered.get_future().wait();
    // Every bus opened now lies after A's slot in the walk.
    for (int i = 0; i < kOpened; ++i)
        OnBus(static_cast<uint64_t>(200 + i), [&] { input.StartRecording(nullptr, false, 0, 0); });
    release.set_value();
    device.join();

    EXPECT_EQ(HeldOn(input, kBusA), (std::vector<int32_t>{60}));
    for (int i = 0; i < kOpened; ++i)
    {
        const uint64_t bus = static_cast<uint64_t>(200 + i);
        EXPECT_EQ(HeldOn(input, bus), (std::vector<int32_t>{60})) << "bus " << i;
        EXPECT_EQ(RecordedOn(input, bus), (std::vector<uint32_t>{60})) << "bus " << i;
    }
    OnBus(kBusA, [&] { input.SetRecordingListener(nullptr, nullptr); });
}

} // namespace
} // namespace rt_midi_event_handler_buses_test
