#include "playback/RTMidiEventHandler.h"

#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

namespace rt_midi_event_handler_test
{

namespace
{
using namespace hub_test;

constexpr int32_t kRate = 48000;

std::atomic<uint32_t> gMillis{1000};
uint32_t TestMillis()
{
    return gMillis.load();
}

uint32_t Pack(uint8_t status, uint8_t data1, uint8_t data2)
{
    return status | (data1 << 8) | (data2 << 16);
}

using Sent = std::tuple<int, int, int>; // status, data 1, data 2

// A handler on a test clock, playing MIDI targets through an output linked to a hub.
class RTMidiEventHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gMillis = 1000;
        output.LinkToHub(&hub);
        hub.SetInternalClock(true);
        run.withAudio = false;
        midiTrack = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x14, {});
        midiTrack->midiOutputDevice = 2;
    }

    // What reached the host since the last call.
    std::vector<Sent> Sent_()
    {
        run.Block(480);
        std::vector<Sent> sent;
        for (size_t i = seen; i < run.events.size(); ++i)
            sent.emplace_back(run.events[i].status, run.events[i].data1, run.events[i].data2);
        seen = run.events.size();
        return sent;
    }

    RTSongRendererHandler hub{nullptr, kRate};
    AudioRenderer output;
    HostRun run{hub};
    size_t seen = 0;
    std::unique_ptr<Song> song = MakeSong(4);
    Track* midiTrack = nullptr;
    RTMidiEventHandler input{&TestMillis, &output, nullptr};
};

TEST_F(RTMidiEventHandlerTest, NoteOnOfVelocityZeroIsRecordedCountedAndPlayedAsANoteOff)
{
    EXPECT_EQ(input.SetLiveTarget(midiTrack, nullptr), 2);
    input.StartRecording(nullptr, false, 0, 0);
    gMillis += 10;
    input.ProcessMIDIInput(Pack(0x90, 60, 100));
    EXPECT_EQ(input.HeldCount(), 1);
    gMillis += 250;
    input.ProcessMIDIInput(Pack(0x93, 60, 0));
    EXPECT_EQ(input.HeldCount(), 0);
    input.ProcessMIDIInput(Pack(0x80, 61, 0)); // never held: not recorded
    input.ProcessMIDIInput(Pack(0xB0, 7, 90)); // note-ons and -offs only by default

    EXPECT_EQ(Sent_(), (std::vector<Sent>{{0x94, 60, 100}, {0x84, 60, 1}, {0x84, 61, 1}, {0xB4, 7, 90}}));
    EXPECT_EQ(input.RecordedCount(), 2);
    const std::vector<RecordedMIDIEvent> taken = input.TakeRecording();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(std::make_tuple(taken[0].time, taken[0].message), std::make_tuple(10, Pack(0x90, 60, 100)));
    EXPECT_EQ(std::make_tuple(taken[1].time, taken[1].message), std::make_tuple(260, Pack(0x83, 60, 0)));
    EXPECT_EQ(input.RecordedCount(), 0);
    EXPECT_TRUE(input.TakeRecording().empty());
}

TEST_F(RTMidiEventHandlerTest, RecordingWaitsForItsFirstEventAndModeOneKeepsEveryMessage)
{
    input.SetRecordingMode(1);
    input.StartRecording(nullptr, true, 0, 0);
    gMillis += 500;
    input.ProcessMIDIInput(Pack(0xB0, 64, 127)); // the clock has not started: not recorded
    gMillis += 500;
    input.ProcessMIDIInput(Pack(0x90, 62, 80)); // time 0
    gMillis += 40;
    input.ProcessMIDIInput(Pack(0xB0, 64, 0));
    gMillis += 60;
    input.ProcessMIDIInput(Pack(0x80, 62, 0));
    input.StopRecording();
    input.ProcessMIDIInput(Pack(0x90, 63, 80));

    std::vector<std::pair<int32_t, uint32_t>> times;
    for (const RecordedMIDIEvent& e : input.TakeRecording())
        times.emplace_back(e.time, e.message);
    EXPECT_EQ(times, (std::vector<std::pair<int32_t, uint32_t>>{
                         {0, Pack(0x90, 62, 80)}, {40, Pack(0xB0, 64, 0)}, {100, Pack(0x80, 62, 0)}}));
}

TEST_F(RTMidiEventHandlerTest, AFullRingDropsAndCountsInsteadOfGrowing)
{
    input.StartRecording(nullptr, false, 0, 0);
    for (int32_t i = 0; i < RTMidiEventHandler::kRecordRing / 2 + 5; ++i)
    {
        input.ProcessMIDIInput(Pack(0x90, 60, 100));
        input.ProcessMIDIInput(Pack(0x80, 60, 0));
    }
    EXPECT_EQ(input.RecordedCount(), RTMidiEventHandler::kRecordRing);
    EXPECT_EQ(input.DroppedRecordEvents(), 10u);
    // Draining makes room again.
    input.DrainRecording();
    input.ProcessMIDIInput(Pack(0x90, 61, 100));
    EXPECT_EQ(input.TakeRecording().size(), static_cast<size_t>(RTMidiEventHandler::kRecordRing) + 1);
}

struct CallbackLog
{
    std::vector<uint32_t> heard;
    bool consume = false;
    int32_t heldCount = -1;
    bool heldNote60 = false;
};

bool LogCallback(void* user, uint32_t& message, int32_t heldCount, const signed char* heldNotes)
{
    auto* log = static_cast<CallbackLog*>(user);
    log->heard.push_back(message);
    log->heldCount = heldCount;
    log->heldNote60 = heldNotes[60] != 0;
    return log->consume;
}

bool TransposeCallback(void*, uint32_t& message, int32_t, const signed char*)
{
    message += 12 << 8; // an octave up
    return false;
}

TEST_F(RTMidiEventHandlerTest, EveryCallbackHearsTheMessageAndOneConsumingItSilencesTheTarget)
{
    input.SetLiveTarget(midiTrack, nullptr);
    CallbackLog first, second;
    first.consume = true;
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogCallback, &first));
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogCallback, &second));
    input.ProcessMIDIInput(Pack(0x90, 60, 100));
    EXPECT_EQ(first.heard, (std::vector<uint32_t>{Pack(0x90, 60, 100)}));
    EXPECT_EQ(second.heard, first.heard);
    EXPECT_EQ(second.heldCount, 1);
    EXPECT_TRUE(second.heldNote60);
    EXPECT_TRUE(Sent_().empty());

    // A removed entry keeps its place until the next message walks the table.
    input.RemoveMIDIInputCallback(&LogCallback, &first);
    EXPECT_EQ(input.CountInputCallbacks(), 2);
    input.ProcessMIDIInput(Pack(0x80, 60, 0));
    EXPECT_EQ(input.CountInputCallbacks(), 1);
    EXPECT_EQ(first.heard.size(), 1u);
    EXPECT_EQ(Sent_(), (std::vector<Sent>{{0x84, 60, 1}}));

    // A callback may change the message the target plays.
    input.AddMIDIInputCallback(&TransposeCallback, nullptr);
    input.ProcessMIDIInput(Pack(0x90, 60, 100));
    EXPECT_EQ(Sent_(), (std::vector<Sent>{{0x94, 72, 100}}));
}

// An owner registering again (an editor whose window is built anew) is offered each message once, and its
// one removal at its end leaves nothing that a later delivery would call on the owner gone.
TEST_F(RTMidiEventHandlerTest, AnOwnerAddedTwiceHearsOnceAndOneRemovalEndsIt)
{
    CallbackLog owner, other;
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogCallback, &owner, 0));
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogCallback, &other, 0));
    ASSERT_TRUE(input.AddMIDIInputCallback(&LogCallback, &owner, 0));
    EXPECT_EQ(input.CountInputCallbacks(), 2);
    input.ProcessMIDIInput(Pack(0x90, 60, 100));
    EXPECT_EQ(owner.heard, (std::vector<uint32_t>{Pack(0x90, 60, 100)}));

    input.RemoveMIDIInputCallback(&LogCallback, &owner);
    input.ProcessMIDIInput(Pack(0x80, 60, 0));
    EXPECT_EQ(owner.heard.size(), 1u) << "nothing reaches the removed owner";
    EXPECT_EQ(other.heard.size(), 2u) << "the other owner goes on hearing";
    EXPECT_EQ(input.CountInputCallbacks(), 1);
    input.RemoveMIDIInputCallback(&LogCallback, &other);
}

TEST_F(RTMidiEventHandlerTest, TheLiveBendRangeIsTheTargetTracksAndFollowsItsChanges)
{
    EXPECT_EQ(input.LiveBendRange(), RTMidiEventHandler::kDefaultBendRange);
    midiTrack->pitchBendRange = 12;
    input.SetLiveTarget(midiTrack, nullptr);
    EXPECT_EQ(input.LiveBendRange(), 12);
    input.FollowBendRange(&midiTrack->instrument, 5);
    EXPECT_EQ(input.LiveBendRange(), 5);
    // Another track's change leaves the target's alone.
    Track* other = AddNoteTrack(*song, InstrumentKind::kMIDI, 2, {});
    input.FollowBendRange(&other->instrument, 24);
    EXPECT_EQ(input.LiveBendRange(), 5);
    // Without a track the default setting plays at the range every channel starts with.
    input.SetLiveTarget(nullptr, nullptr);
    EXPECT_EQ(input.LiveBendRange(), RTMidiEventHandler::kDefaultBendRange);
}

TEST_F(RTMidiEventHandlerTest, TransportMessagesGoToTheTransportCallbackOnly)
{
    static std::vector<int32_t> states;
    states.clear();
    input.SetTransportCallback([](int32_t state) { states.push_back(state); });
    input.SetLiveTarget(midiTrack, nullptr);
    input.StartRecording(nullptr, false, 0, 0);
    for (const uint32_t message : {Pack(0xFA, 0, 0), Pack(0xFB, 0, 0), Pack(0xFC, 0, 0), Pack(0xF2, 3, 1),
                                   Pack(0xF8, 0, 0), Pack(0xFE, 0, 0)})
        input.ProcessMIDIInput(message);
    EXPECT_EQ(states, (std::vector<int32_t>{2, 2, 0, ((1 << 7) | 3) * 16 + 5}));
    EXPECT_EQ(input.RecordedCount(), 0);
    EXPECT_TRUE(Sent_().empty());
}

TEST_F(RTMidiEventHandlerTest, TimeoutsWaitForSilenceAndForNoHeldNote)
{
    std::atomic<int> timeouts{0};
    input.SetTimeoutCallback([&] { ++timeouts; });

    // Before the first event: 2 s without input.
    input.StartRecording(nullptr, true, 0, 2);
    gMillis += 2000;
    EXPECT_FALSE(input.CheckTimeouts());
    gMillis += 1;
    EXPECT_TRUE(input.CheckTimeouts());

    // After the last event: 3 s of silence with nothing held.
    input.StartRecording(nullptr, false, 3, 0);
    EXPECT_FALSE(input.CheckTimeouts()); // nothing recorded yet
    input.ProcessMIDIInput(Pack(0x90, 60, 100));
    gMillis += 5000;
    EXPECT_FALSE(input.CheckTimeouts()) << "a held note keeps the recording going";
    input.ProcessMIDIInput(Pack(0x80, 60, 0));
    gMillis += 3000;
    EXPECT_FALSE(input.CheckTimeouts());
    gMillis += 1;
    EXPECT_TRUE(input.CheckTimeouts());
    EXPECT_EQ(timeouts.load(), 2);

    // The inactivity thread polls on its own.
    EXPECT_TRUE(input.HasInactivityThread());
    gMillis += 10000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (timeouts.load() == 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(timeouts.load(), 2);
    input.StopRecording();
}

TEST(RTMidiEventHandler, TheTimeoutIsPostedToTheRecordingLooper)
{
    auto* looper = new PLooper("recorder"); // Quit deletes it
    static std::atomic<int> posted{0};
    posted = 0;
    looper->AddHandler(
        RTMidiEventHandler::kTimeoutMessage,
        [](void*, PMessage*)
        {
            ++posted;
            return true;
        },
        nullptr);
    looper->Run();
    gMillis = 1000;
    RTMidiEventHandler input(&TestMillis, nullptr, nullptr);
    input.StartRecording(looper, true, 0, 1);
    gMillis += 1500;
    EXPECT_TRUE(input.CheckTimeouts());
    input.StopRecording();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (posted.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(posted.load(), 1);
    looper->Quit();
}

// Notes held on a synthesiser target are released there when the target changes, also when the target was
// cleared in between (a click on another track clears the selection first), or by their keys while no track
// is the target; on a MIDI target they are left to the instrument.
TEST(RTMidiEventHandler, ChangingTheTargetReleasesHeldSynthesiserNotesOnTheOldChannel)
{
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    constexpr int32_t kChannel = 3;
    roster.SetChannelProgram(font, 19, 0, kChannel); // church organ: sounds while held
    auto song = MakeSong(4);
    Track* organ = AddNoteTrack(*song, InstrumentKind::kSoundFont, kChannel, {});
    Track* midi = AddNoteTrack(*song, InstrumentKind::kMIDI, 0x01, {});

    auto tailAfterSwitch = [&](bool switchTarget, bool clearFirst = false)
    {
        RTMidiEventHandler input(&TestMillis, nullptr, &roster);
        input.SetLiveTarget(organ, nullptr);
        input.ProcessMIDIInput(Pack(0x90, 60, 110));
        input.ProcessMIDIInput(Pack(0x90, 67, 110));
        RenderFrames(roster, kRate / 2, 480);
        const int32_t waiting = roster.Queue().WaitingCount();
        if (clearFirst) input.SetLiveTarget(nullptr, nullptr);
        EXPECT_EQ(roster.Queue().WaitingCount(), waiting);
        if (switchTarget) input.SetLiveTarget(midi, nullptr);
        EXPECT_EQ(roster.Queue().WaitingCount() - waiting, switchTarget ? 2 : 0);
        const SynthOutput after = RenderFrames(roster, 2 * kRate, 480);
        const float tail = PeakOf(after.left, static_cast<size_t>(3 * kRate / 2));
        roster.ResetChannel(kChannel);
        RenderFrames(roster, 480, 480);
        return tail;
    };
    EXPECT_GT(tailAfterSwitch(false), 0.01f);
    EXPECT_LT(tailAfterSwitch(true), 1e-3f);
    EXPECT_LT(tailAfterSwitch(true, true), 1e-3f);

    // With the target cleared, the key's release still ends its note on the old channel.
    {
        RTMidiEventHandler input(&TestMillis, nullptr, &roster);
        input.SetLiveTarget(organ, nullptr);
        input.ProcessMIDIInput(Pack(0x90, 60, 110));
        input.SetLiveTarget(nullptr, nullptr);
        const int32_t waiting = roster.Queue().WaitingCount();
        input.ProcessMIDIInput(Pack(0x80, 60, 0));
        EXPECT_EQ(roster.Queue().WaitingCount() - waiting, 1);
        const SynthOutput after = RenderFrames(roster, 2 * kRate, 480);
        EXPECT_LT(PeakOf(after.left, static_cast<size_t>(3 * kRate / 2)), 1e-3f);
    }

    // From a MIDI target nothing is queued.
    RTMidiEventHandler input(&TestMillis, nullptr, &roster);
    input.SetLiveTarget(midi, nullptr);
    input.ProcessMIDIInput(Pack(0x90, 60, 110));
    const int32_t waiting = roster.Queue().WaitingCount();
    input.SetLiveTarget(organ, nullptr);
    EXPECT_EQ(roster.Queue().WaitingCount(), waiting);
}

// A note the MIDI system stamped plays on the synthesiser a constant delay after its arrival on the device's
// clock (to FluidSynth's 64-frame step); an unstamped one, or any without a device clock, at once.
TEST(RTMidiEventHandler, StampedInputPlaysADelayAfterItsArrival)
{
    constexpr int32_t kChannel = 9;
    constexpr int64_t kLatency = 512;
    const struct
    {
        const char* what;
        bool clock;
        bool stamped;
        int64_t earliest;
    } cases[] = {
        {"stamped, with a device clock", true, true, kLatency},
        {"not stamped", true, false, 0},
        {"no device clock", false, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SF2Roster roster(0.5f, false, false, nullptr, kRate);
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GT(font, 0) << roster.LastError();
        roster.SetChannelProgram(font, 0, 128, kChannel);
        auto song = MakeSong(1);
        Track* drums = AddNoteTrack(*song, InstrumentKind::kSoundFont, kChannel, {});
        RTMidiEventHandler input(&TestMillis, nullptr, &roster);
        input.SetLiveTarget(drums, nullptr);
        // The device began playing the roster's first frame just now.
        const int64_t arrival = vq::os::MonotonicMicros();
        if (c.clock) roster.LiveClock().Publish(arrival, roster.Frame(), kRate, kLatency);
        input.ProcessMIDIInput(Pack(0x90, 75, 110), TestMillis(), c.stamped ? arrival : -1);
        const SynthOutput audio = RenderFrames(roster, 4096, 256);
        const int64_t onset = FirstOnset(audio, 0, 1e-3f);
        EXPECT_GE(onset, c.earliest);
        EXPECT_LT(onset, c.earliest + SF2Roster::kStepFrames + 8);
    }
}

// The device's clock may move between a note and its release (a missed period): the release is still
// queued no earlier than its note, or the note would sound on for ever.
TEST(RTMidiEventHandler, AStampedReleaseNeverPlaysBeforeItsNote)
{
    constexpr int32_t kChannel = 3;
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0) << roster.LastError();
    roster.SetChannelProgram(font, 19, 0, kChannel); // church organ: sounds while held
    auto song = MakeSong(1);
    Track* organ = AddNoteTrack(*song, InstrumentKind::kSoundFont, kChannel, {});
    RTMidiEventHandler input(&TestMillis, nullptr, &roster);
    input.SetLiveTarget(organ, nullptr);
    const int64_t arrival = vq::os::MonotonicMicros();
    roster.LiveClock().Publish(arrival, 0, kRate, 512);
    input.ProcessMIDIInput(Pack(0x90, 60, 110), TestMillis(), arrival + 1'000); // at frame 560
    // The clock now puts the device 300 frames further on: the release would fall at frame 308.
    roster.LiveClock().Publish(arrival, -300, kRate, 512);
    input.ProcessMIDIInput(Pack(0x80, 60, 0), TestMillis(), arrival + 2'000);
    const SynthOutput audio = RenderFrames(roster, kRate, 256);
    EXPECT_LT(PeakOf(audio.left, static_cast<size_t>(kRate / 2)), 1e-3f) << "the note sounds on";
}

TEST(RTMidiEventHandler, WithoutATargetTheDefaultSettingPlays)
{
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    RTMidiEventHandler input(&TestMillis, nullptr, &roster);
    input.ProcessMIDIInput(Pack(0x90, 60, 100)); // neither: nothing
    EXPECT_EQ(roster.Queue().WaitingCount(), 0);

    Instrument sampler;
    sampler.kind = InstrumentKind::kSoundFont;
    EXPECT_EQ(input.SetLiveTarget(nullptr, &sampler), -1);
    uint8_t channel = 99;
    EXPECT_EQ(input.GetLiveTarget(&channel), &sampler);
    EXPECT_EQ(channel, 0);
    input.ProcessMIDIInput(Pack(0x90, 60, 100));
    input.ProcessMIDIInput(Pack(0xD0, 40, 0));
    input.ProcessMIDIInput(Pack(0xA0, 60, 10)); // polyphonic pressure does not reach the synthesiser
    EXPECT_EQ(roster.Queue().WaitingCount(), 2);
}

} // namespace
} // namespace rt_midi_event_handler_test
