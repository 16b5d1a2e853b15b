// MIDI input keeps its driver's time stamps: converted once, at delivery, to the live hub's clock through the
// offset measured when the input started, and again where each recording starts when the stamps count a clock
// of their own; a driver clock running ahead is pulled back (a clock the song plays by, as JACK's frames,
// only while nothing is recorded), and no message is placed before the one delivered ahead of it.
#include "platform/midi/FakeMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
std::atomic<uint32_t> gHubClock{0};
uint32_t HubClock()
{
    return gHubClock.load();
}

TEST(MIDIInputTiming, TheDriversStampsPlaceInputOnTheHubsClock)
{
    gHubClock = 1000;
    RTMidiEventHandler hub(&HubClock);
    auto backend = std::make_unique<vq::midi::FakeMidiBackend>();
    vq::midi::FakeMidiBackend* fake = backend.get();
    fake->SetInputs({"Keys"});
    MIDIDeviceManager::Environment environment;
    environment.applicationExists = [] { return true; };
    environment.hub = &hub;
    MIDIDeviceManager manager(std::move(backend), std::move(environment));
    ASSERT_EQ(manager.SetMIDIInput("Keys"), 0); // the input starts at hub time 1000
    hub.StartRecording(nullptr, false, 0, 0);   // and so does the recording

    struct Step
    {
        uint32_t hubNow; // when the delivery gets to it
        uint32_t stamp;  // the driver's time, from the input's start
        uint32_t message;
        int32_t recorded; // where the recording places it
    };
    const Step steps[] = {
        // Delivered late, all at once: each keeps its own moment.
        {1400, 100, 0x643C90, 100},
        {1400, 150, 0x003C80, 150},
        {1400, 260, 0x643E90, 260},
        // A stamp earlier than the last: not before it.
        {1500, 240, 0x003E80, 260},
        // A driver clock ahead of the hub's: placed now, and the offset follows.
        {1500, 900, 0x644090, 500},
        {1510, 905, 0x004080, 505},
    };
    for (const Step& step : steps)
    {
        gHubClock = step.hubNow;
        ASSERT_TRUE(fake->InjectShort(0, step.message, step.stamp));
    }
    hub.StopRecording();
    const std::vector<RecordedMIDIEvent> recorded = hub.TakeRecording();
    ASSERT_EQ(recorded.size(), std::size(steps));
    for (size_t i = 0; i < recorded.size(); ++i)
    {
        EXPECT_EQ(recorded[i].message, steps[i].message) << i;
        EXPECT_EQ(recorded[i].time, steps[i].recorded) << i;
    }

    // An input opened again measures its offset anew.
    ASSERT_EQ(manager.SetMIDIInput("None"), 0);
    gHubClock = 5000;
    ASSERT_EQ(manager.SetMIDIInput("Keys"), 0);
    hub.StartRecording(nullptr, false, 0, 0);
    gHubClock = 5100;
    ASSERT_TRUE(fake->InjectShort(0, 0x643C90, 40));
    hub.StopRecording();
    const std::vector<RecordedMIDIEvent> again = hub.TakeRecording();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].time, 40);
}

TEST(MIDIInputTiming, AClockTheSongPlaysByIsFollowedOnlyBetweenRecordings)
{
    gHubClock = 1000;
    RTMidiEventHandler hub(&HubClock);
    auto backend = std::make_unique<vq::midi::FakeMidiBackend>();
    vq::midi::FakeMidiBackend* fake = backend.get();
    fake->SetInputs({"Keys"});
    fake->SetInputStampsMayLead(true);
    MIDIDeviceManager::Environment environment;
    environment.applicationExists = [] { return true; };
    environment.hub = &hub;
    MIDIDeviceManager manager(std::move(backend), std::move(environment));
    ASSERT_EQ(manager.SetMIDIInput("Keys"), 0); // the offset: 1000
    // Before the recording, a stamp 10 ms ahead: the offset follows, to 990.
    gHubClock = 1200;
    ASSERT_TRUE(fake->InjectShort(0, 0x643090, 210));
    ASSERT_TRUE(fake->InjectShort(0, 0x003080, 210));
    gHubClock = 1300;
    hub.StartRecording(nullptr, false, 0, 0);

    struct Step
    {
        uint32_t hubNow;
        uint32_t stamp;
        uint32_t message;
        int32_t recorded; // from the recording's start at 1300
    };
    const Step steps[] = {
        {1400, 400, 0x643C90, 90},
        // Ahead of the hub (a server catching up on periods it was late with): kept, and nothing after it
        // moves.
        {1400, 415, 0x003C80, 105},
        {1402, 418, 0x643E90, 108},
        {1600, 600, 0x003E80, 290},
        // A stamp earlier than the last: still not before it.
        {1600, 590, 0x644090, 290},
    };
    for (const Step& step : steps)
    {
        gHubClock = step.hubNow;
        ASSERT_TRUE(fake->InjectShort(0, step.message, step.stamp));
    }
    hub.StopRecording();
    const std::vector<RecordedMIDIEvent> recorded = hub.TakeRecording();
    ASSERT_EQ(recorded.size(), std::size(steps));
    for (size_t i = 0; i < recorded.size(); ++i)
    {
        EXPECT_EQ(recorded[i].message, steps[i].message) << i;
        EXPECT_EQ(recorded[i].time, steps[i].recorded) << i;
    }
}

// A server whose frames run slower or faster than the computer's clock (the hub's): each recording sets the
// frame count against the hub's clock where it starts, so that its first note lands where it was played
// however far the two have drifted apart since the input opened, and the notes after it keep their distances
// in frames to the recording's end, across its loop passes.
TEST(MIDIInputTiming, EachRecordingSetsTheServersFramesAgainstTheHubsClockWhereItStarts)
{
    // 100 millionths apart: 6 ms a minute.
    const double ratios[] = {1.0 - 100e-6, 1.0 + 100e-6};
    for (const double ratio : ratios)
    {
        SCOPED_TRACE(ratio);
        constexpr uint32_t kOpened = 1000;
        constexpr uint32_t kMinute = 60'000;
        // The stamp a note played at hub time t carries.
        const auto stampAt = [ratio](uint32_t t)
        { return static_cast<uint32_t>(std::floor((t - kOpened) * ratio)); };
        gHubClock = kOpened;
        RTMidiEventHandler hub(&HubClock);
        auto backend = std::make_unique<vq::midi::FakeMidiBackend>();
        vq::midi::FakeMidiBackend* fake = backend.get();
        fake->SetInputs({"Keys"});
        fake->SetInputStampsMayLead(true);
        fake->SetInputStampClock([&] { return stampAt(gHubClock.load()); });
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &hub;
        MIDIDeviceManager manager(std::move(backend), std::move(environment));
        ASSERT_EQ(manager.SetMIDIInput("Keys"), 0);
        // Played at hub time t, delivered 3 ms later.
        const auto play = [&](uint32_t t, uint32_t message)
        {
            gHubClock = t + 3;
            ASSERT_TRUE(fake->InjectShort(0, message, stampAt(t)));
        };
        // A key outside a recording a minute in (which a faster server's clock is followed to).
        play(kOpened + kMinute, 0x643090);
        play(kOpened + kMinute + 100, 0x003080);

        for (const uint32_t start : {kOpened + 10 * kMinute, kOpened + 30 * kMinute})
        {
            gHubClock = start;
            hub.StartRecording(nullptr, false, 0, 0);
            const uint32_t played[] = {start + 1500, start + 1750, start + 4 * kMinute,
                                       start + 4 * kMinute + 250};
            play(played[0], 0x643C90);
            play(played[1], 0x003C80);
            // A loop pass takes the first take's notes: the recording, and its clock, go on.
            std::vector<RecordedMIDIEvent> recorded = hub.TakeRecordedSoFar();
            play(played[2], 0x643E90);
            play(played[3], 0x003E80);
            hub.StopRecording();
            for (const RecordedMIDIEvent& event : hub.TakeRecording())
                recorded.push_back(event);
            ASSERT_EQ(recorded.size(), std::size(played));
            // Where it was played, to the millisecond the stamps count.
            EXPECT_NEAR(recorded[0].time, 1500, 1);
            for (size_t i = 0; i < recorded.size(); ++i)
                EXPECT_EQ(recorded[i].time, static_cast<int32_t>(stampAt(played[i]) - stampAt(start))) << i;
        }
    }
}
} // namespace
