// The device manager on JACK MIDI: what it sends is read back by a JACK client of the test, and what that
// client plays reaches the live MIDI hub.
#include "platform/midi/JackMidiBackend.h"
#include "platform/os/SystemTime.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSequencer.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <thread>

namespace
{

using Bytes = std::vector<uint8_t>;

// A computer's clock that runs a chosen ratio faster than the server's frames (the dummy backend keeps the
// monotonic clock's pace), from a chosen moment.
std::atomic<int64_t> gDriftOrigin{0};
std::atomic<double> gDriftRatio{1.0};
uint32_t DriftingMillis()
{
    const int64_t origin = gDriftOrigin.load();
    const double since = static_cast<double>(vq::os::MonotonicMicros() - origin);
    return static_cast<uint32_t>((static_cast<double>(origin) + since * gDriftRatio.load()) / 1000.0);
}

class MIDIDeviceJackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
        ASSERT_TRUE(peer.Open());
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &hub;
        manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                      std::move(environment));
        hub.AddMIDIInputCallback(&MIDIDeviceJackTest::Heard, this);
    }

    void TearDown() override { manager.reset(); }

    static bool Heard(void* user, uint32_t& message, int32_t, const signed char*)
    {
        auto* test = static_cast<MIDIDeviceJackTest*>(user);
        std::lock_guard guard(test->heardLock);
        test->heard.push_back(message);
        return true;
    }

    std::vector<uint32_t> WaitForHeard(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            {
                std::lock_guard guard(heardLock);
                if (heard.size() >= count || std::chrono::steady_clock::now() > deadline) return heard;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    jack_test::JackServer server;
    jack_test::JackMidiPeer peer;
    RTMidiEventHandler hub;
    std::unique_ptr<MIDIDeviceManager> manager;
    std::mutex heardLock;
    std::vector<uint32_t> heard;
};

TEST_F(MIDIDeviceJackTest, MessagesSentToTheDefaultOutputAreReadBackByAJackClient)
{
    ASSERT_EQ(manager->SetDefaultOutput(peer.InputName().c_str()), 0);
    manager->NoteOn(0, 60, 100, -1);
    manager->ControlChange(1, 7, 90, -1);
    manager->PitchBend(2, 0x2000, -1);
    SequencerSlot play;
    play.user = static_cast<MIDIDeviceSink*>(manager.get());
    play.device = -1;
    play.status = 0xF0;
    play.data1 = 2;
    MIDIDeviceManager::SendEventCallback(play);
    SequencerSlot allOff = play;
    allOff.status = 0xB0;
    allOff.data1 = 123;
    MIDIDeviceManager::SendEventCallback(allOff);
    EXPECT_EQ(peer.WaitForReceived(5), (std::vector<Bytes>{{0x90, 60, 100},
                                                           {0xB1, 7, 90},
                                                           {0xE2, 0x00, 0x40},
                                                           {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7},
                                                           {0x80, 60, 0}}));
}

TEST_F(MIDIDeviceJackTest, ATrackPortOpenedByNameReachesItsDevice)
{
    const int32_t port = manager->OpenPort(peer.InputName().c_str());
    ASSERT_GE(port, 0);
    manager->SendProgramChange(3, 12, 0, -1, port);
    manager->SendStop(port);
    EXPECT_EQ(peer.WaitForReceived(3), (std::vector<Bytes>{{0xB3, 0, 0}, {0xC3, 12}, {0xFC}}));
    manager->ClosePort(port);
    EXPECT_EQ(manager->OpenPortCount(), 0);
}

// At start-up the previews are set up before the MIDI devices: a preview instrument on the device that then
// becomes the default output opens its port first. The default output shares that connection rather than
// opening a second, unused one; the port keeps it when the default output goes elsewhere, and the device is
// let go with the last of the two.
TEST_F(MIDIDeviceJackTest, APortOpenedBeforeTheDefaultOutputOnItsDeviceIsItsOnlyConnection)
{
    const auto connections = [&]
    {
        // A connection made or ended shows in the port's list at once; a little time for a second one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return peer.InputConnections();
    };
    const int32_t port = manager->OpenPort(peer.InputName().c_str());
    ASSERT_GE(port, 0);
    EXPECT_EQ(connections(), 1);
    ASSERT_EQ(manager->SetDefaultOutput(peer.InputName().c_str()), 0);
    EXPECT_EQ(connections(), 1);
    EXPECT_EQ(peer.SendUntilReceived(2,
                                     [&]
                                     {
                                         manager->NoteOn(0, 60, 100, port);
                                         manager->NoteOn(0, 62, 100, -1);
                                     }),
              (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 62, 100}}));

    ASSERT_EQ(manager->SetDefaultOutput("None"), 0);
    EXPECT_EQ(connections(), 1);
    EXPECT_EQ(peer.SendUntilReceived(1, [&] { manager->NoteOff(0, 60, 0, port); }),
              (std::vector<Bytes>{{0x80, 60, 0}}));
    manager->ClosePort(port);
    EXPECT_EQ(connections(), 0);

    // And the other way round: the port closes first, the default output keeps the connection.
    ASSERT_GE(manager->OpenPort(peer.InputName().c_str()), 0);
    ASSERT_EQ(manager->SetDefaultOutput(peer.InputName().c_str()), 0);
    manager->ClosePort(port);
    EXPECT_EQ(connections(), 1);
    EXPECT_EQ(peer.SendUntilReceived(1, [&] { manager->NoteOn(1, 64, 90, -1); }),
              (std::vector<Bytes>{{0x91, 64, 90}}));
}

// The program's end: every device closes, what was sent last still goes out, then the client leaves the
// server; nothing opens after it.
TEST_F(MIDIDeviceJackTest, ClosingTheSystemSendsTheLastMessagesThenEndsTheClient)
{
    auto& backend = static_cast<vq::midi::JackMidiBackend&>(manager->Backend());
    ASSERT_EQ(manager->SetDefaultOutput(peer.InputName().c_str()), 0);
    ASSERT_GE(manager->OpenPort(peer.InputName().c_str()), 0);
    ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
    const std::string ours = backend.ClientName();
    ASSERT_FALSE(ours.empty());
    manager->NoteOn(0, 60, 100, -1);
    manager->NoteOff(0, 60, 0, -1);
    manager->CloseSystem();
    EXPECT_EQ(peer.WaitForReceived(2), (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 0}}));
    EXPECT_FALSE(manager->IsDefaultOutputOpen());
    EXPECT_FALSE(manager->IsMIDIInputOpen());
    EXPECT_EQ(manager->OpenPortCount(), 0);
    EXPECT_EQ(peer.InputConnections(), 0);
    EXPECT_EQ(backend.ClientName(), "");
    EXPECT_EQ(manager->SetDefaultOutput(peer.InputName().c_str()), -1);
    // A late send reaches nothing.
    manager->NoteOn(0, 62, 100, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(peer.WaitForReceived(3, std::chrono::milliseconds(100)).size(), 2u);
}

TEST_F(MIDIDeviceJackTest, JackMIDIInputReachesLiveInput)
{
    ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
    ASSERT_TRUE(peer.WaitForOutputConnected());
    peer.Play({0x90, 64, 100});
    peer.Play({0x90, 64, 0});
    peer.Play({0xFE}); // active sensing: not for the hub
    peer.Play({0xB0, 1, 20});
    EXPECT_EQ(WaitForHeard(3), (std::vector<uint32_t>{0x644090, 0x004080, 0x1401B0}));
}

// Notes played at known frames of several periods reach the hub at those moments, within one period, and in
// their order: the recording holds the driver's times, not those of the delivery.
TEST_F(MIDIDeviceJackTest, InputKeepsTheDriversTimesAndItsOrder)
{
    ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
    ASSERT_TRUE(peer.WaitForOutputConnected());
    hub.StartRecording(nullptr, true, 0, 0);
    constexpr int64_t kRate = jack_test::JackServer::kSampleRate;
    constexpr int64_t kPeriodMillis = (jack_test::JackServer::kPeriod * 1000 + kRate - 1) / kRate;
    // Until the peer has played what was queued: the first frame of the period it went out in (0 when the
    // server stopped playing).
    const auto played = [&](uint64_t before) -> uint64_t
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (peer.LastPlayedPeriodStart() == before)
        {
            if (std::chrono::steady_clock::now() > deadline) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return peer.LastPlayedPeriodStart();
    };
    const std::vector<std::vector<uint32_t>> batches = {{0, 100, 255}, {10, 200}, {128}, {1, 2, 3}};
    std::vector<int64_t> frames;
    uint8_t note = 40;
    for (const std::vector<uint32_t>& batch : batches)
    {
        uint64_t before = peer.LastPlayedPeriodStart();
        for (const uint32_t frame : batch)
            peer.PlayAt(frame, {0x90, note++, 100});
        const uint64_t start = played(before);
        ASSERT_NE(start, 0u) << "the peer stopped playing";
        for (const uint32_t frame : batch)
            frames.push_back(static_cast<int64_t>(start) + frame);
        // A few periods between the batches, marked by active sensing (which the hub never sees).
        for (int gap = 0; gap < 3; ++gap)
        {
            before = peer.LastPlayedPeriodStart();
            peer.Play({0xFE});
            ASSERT_NE(played(before), 0u);
        }
    }
    ASSERT_EQ(WaitForHeard(frames.size()).size(), frames.size());
    hub.StopRecording();
    const std::vector<RecordedMIDIEvent> recorded = hub.TakeRecording();
    ASSERT_EQ(recorded.size(), frames.size());
    for (size_t i = 0; i < recorded.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorded[i].message & 0xFFFF, 0x90u | (40u + static_cast<uint32_t>(i)) << 8) << "in order";
        if (i > 0)
        {
            EXPECT_GE(recorded[i].time, recorded[i - 1].time) << "never back in time";
        }
        const int64_t expected = (frames[i] - frames[0]) * 1000 / kRate;
        EXPECT_LE(std::abs(recorded[i].time - expected), kPeriodMillis) << "at " << recorded[i].time << " ms";
    }
}

// Ten thousand events in one period: what the server's buffer holds arrives in its order (the rest the
// server drops), nothing hangs, and the input plays on in the next period.
TEST_F(MIDIDeviceJackTest, TenThousandEventsInOnePeriodArriveInOrderAndInputGoesOn)
{
    ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
    ASSERT_TRUE(peer.WaitForOutputConnected());
    std::vector<uint32_t> got;
    // A period the program's client missed on a loaded server (an xrun) never reaches it, the flood's among
    // them: the flood is played again then.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        {
            std::lock_guard guard(heardLock);
            heard.clear();
        }
        const int32_t xrunsBefore = peer.Xruns();
        const uint64_t before = peer.LastPlayedPeriodStart();
        std::vector<std::pair<uint32_t, jack_test::JackMidiPeer::Message>> flood;
        for (uint32_t i = 0; i < 10000; ++i)
            flood.push_back({i * jack_test::JackServer::kPeriod / 10000,
                             {static_cast<uint8_t>(0xB0 | (i >> 14 & 0x0F)),
                              static_cast<uint8_t>(i >> 7 & 0x7F), static_cast<uint8_t>(i & 0x7F)}});
        peer.PlayAllAt(std::move(flood));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (peer.LastPlayedPeriodStart() == before)
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the peer stopped playing";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        peer.Play({0x90, 100, 1}); // the next period's note: the end of what arrives
        const auto heardBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            {
                std::lock_guard guard(heardLock);
                got = heard;
            }
            if ((!got.empty() && got.back() == 0x016490u) || std::chrono::steady_clock::now() > heardBy)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (got.size() > 1 || peer.Xruns() == xrunsBefore) break;
        std::printf("the flood's period was missed (%d xruns): playing it again\n",
                    peer.Xruns() - xrunsBefore);
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), 0x016490u) << "the input goes on after the flood";
    got.pop_back();
    EXPECT_FALSE(got.empty());
    uint32_t previous = 0;
    for (size_t i = 0; i < got.size(); ++i)
    {
        const uint32_t index = ((got[i] & 0x0F) << 14) | ((got[i] >> 8 & 0x7F) << 7) | (got[i] >> 16 & 0x7F);
        if (i > 0)
        {
            ASSERT_GT(index, previous) << "out of order at " << i;
        }
        previous = index;
    }
}

// A server whose frames run 0.5 % slower or faster than the computer's clock (the hub's clock here): a
// recording started seconds after the input opened, with nothing played before it, places its first note
// where it was played on the server's frames, counted from where Record was pressed, and the notes after it
// by their frames, not by the computer's clock.
TEST_F(MIDIDeviceJackTest, ARecordingSetsTheServersFramesAgainstTheComputersClockWhereItStarts)
{
    constexpr double kRate = jack_test::JackServer::kSampleRate;
    constexpr int64_t kPeriod = jack_test::JackServer::kPeriod;
    for (const double ratio : {1.005, 0.995})
    {
        SCOPED_TRACE(ratio);
        gDriftOrigin = vq::os::MonotonicMicros();
        gDriftRatio = ratio;
        RTMidiEventHandler drifting(&DriftingMillis);
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &drifting;
        MIDIDeviceManager recorder(std::make_unique<vq::midi::JackMidiBackend>("vqdrift"),
                                   std::move(environment));
        ASSERT_EQ(recorder.SetMIDIInput(peer.OutputName().c_str()), 0);
        ASSERT_TRUE(peer.WaitForOutputConnected());
        // Four seconds: the clocks drift 20 ms apart.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const uint64_t recordFrame = peer.FrameNow();
        drifting.StartRecording(nullptr, false, 0, 0);
        // The frames of the notes; each is stamped a period before its own frame, as a device's message
        // handed on a period after it was played.
        std::vector<int64_t> frames;
        // A period the recorder's client missed on a loaded server (an xrun) never reaches it: a note not
        // recorded within 200 ms after an xrun is played again, and its frame is the new one.
        const auto playAt = [&](uint32_t frame, uint8_t note, uint8_t velocity)
        {
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                const int32_t xrunsBefore = peer.Xruns();
                const uint64_t before = peer.LastPlayedPeriodStart();
                peer.PlayAt(frame, {0x90, note, velocity});
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (peer.LastPlayedPeriodStart() == before && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const int64_t played = static_cast<int64_t>(peer.LastPlayedPeriodStart()) + frame - kPeriod;
                const auto heardBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                while (static_cast<size_t>(drifting.RecordedCount()) <= frames.size() &&
                       std::chrono::steady_clock::now() < heardBy)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (static_cast<size_t>(drifting.RecordedCount()) > frames.size() ||
                    peer.Xruns() == xrunsBefore || attempt == 2)
                {
                    frames.push_back(played);
                    return;
                }
                std::printf("a note's period was missed (%d xruns): playing it again\n",
                            peer.Xruns() - xrunsBefore);
            }
        };
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        playAt(100, 60, 100);
        playAt(7, 60, 0);
        // A second later: on the computer's clock 5 ms more or less.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        playAt(250, 62, 100);
        playAt(128, 62, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (drifting.RecordedCount() < 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        drifting.StopRecording();
        const std::vector<RecordedMIDIEvent> recorded = drifting.TakeRecording();
        ASSERT_EQ(recorded.size(), frames.size());
        const auto millisSince = [&](int64_t from, int64_t to) { return double(to - from) * 1000.0 / kRate; };
        // The stamps count whole milliseconds, and so does the hub's clock they are set against.
        EXPECT_NEAR(recorded[0].time, millisSince(static_cast<int64_t>(recordFrame), frames[0]), 1.5);
        for (size_t i = 1; i < recorded.size(); ++i)
            EXPECT_NEAR(recorded[i].time - recorded[0].time, millisSince(frames[0], frames[i]), 1.0) << i;
    }
}

} // namespace
