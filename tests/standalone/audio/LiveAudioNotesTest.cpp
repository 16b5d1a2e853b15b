// What the audio input's tracker plays on the live target: a synthesised voice pushed into the input's
// history as the audio thread pushes it, the tracker's thread following it, and the hub playing its notes on
// a track whose MIDI device records what reaches it. Each note's velocity follows the loudness it began
// with, the pitch as it moves is bent within the track's bend range, and a pitch that moves beyond that
// range strikes the note anew.
#include "standalone/audio/LiveAudioNotes.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/audio/LiveAudioInput.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/MIDIDeviceRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string_view>
#include <thread>
#include <vector>

namespace live_audio_notes_test
{

namespace
{
constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 240; // 5 ms, as an audio thread pushes

// A stretch of the voice: a sine from one frequency to another (gliding evenly in pitch), or silence.
struct Segment
{
    int32_t millis;
    double fromHz;
    double toHz;
    float amplitude;
};

std::vector<float> Voice(const std::vector<Segment>& segments)
{
    std::vector<float> samples;
    double phase = 0;
    for (const Segment& s : segments)
    {
        const int32_t frames = s.millis * kRate / 1000;
        for (int32_t i = 0; i < frames; ++i)
        {
            const double hz = s.fromHz * std::pow(s.toHz / s.fromHz, double(i) / frames);
            phase += 2 * std::numbers::pi * hz / kRate;
            samples.push_back(s.amplitude * static_cast<float>(std::sin(phase)));
        }
    }
    return samples;
}

// The semitones of a MIDI note from A4.
double Hz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// What the track's device received from the tracker, in order.
struct Played
{
    struct Message
    {
        std::string_view kind; // "note on", "note off", "bend"
        int note;              // bends: their 14-bit value
        int velocity;
    };
    std::vector<Message> messages;

    std::vector<Message> Of(std::string_view kind) const
    {
        std::vector<Message> found;
        for (const Message& m : messages)
            if (m.kind == kind) found.push_back(m);
        return found;
    }
    // The pitch the device sounds after the last message: the last note struck and the bend after it.
    double FinalPitch(int32_t bendRange) const
    {
        double note = -1;
        double bend = 8192;
        for (const Message& m : messages)
            if (m.kind == "note on")
                note = m.note;
            else if (m.kind == "bend")
                bend = m.note;
        return note + (bend - 8192) / 8192 * bendRange;
    }
};

// The voice through the input, the tracker and the hub to a MIDI track of the bend range.
Played PlayThrough(const std::vector<float>& voice, int16_t bendRange)
{
    RTSongRendererHandler renderer{nullptr, kRate};
    renderer.SetInternalClock(true);
    AudioRenderer output;
    output.LinkToHub(&renderer);
    device_test::DeviceRig devices{renderer};
    std::unique_ptr<Song> song = hub_test::MakeSong(4);
    Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 3, {});
    track->midiOutputDevice = 2;
    track->pitchBendRange = bendRange;
    RTMidiEventHandler hub{nullptr, &output, nullptr};
    hub.SetLiveTarget(track, nullptr);

    LiveAudioInput input;
    input.Prepare(kRate);
    {
        LiveAudioNotes notes(input, &hub);
        notes.Start();
        // The tracker takes the input from its first step on: from the voice's first sample when that step
        // comes before it, so that every run analyses the same frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * LiveAudioNotes::kStepMillis));
        // At the audio thread's pace, so that the tracker follows as it does a device, then a silence for
        // the last note to end in.
        std::vector<float> samples = voice;
        samples.resize(samples.size() + kRate * 3 / 10, 0.0f);
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < samples.size(); at += kBlock)
        {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(at * 1000 / kRate));
            const auto frames = static_cast<int32_t>(std::min<size_t>(kBlock, samples.size() - at));
            input.Push(samples.data() + at, frames, static_cast<int64_t>(at));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        notes.Stop();
    }
    Played played;
    for (const device_test::DeviceCall& call : devices.sink->calls)
    {
        EXPECT_EQ(call.port, 2);
        EXPECT_EQ(call.channel, 3);
        const std::string_view kind = call.kind;
        if (kind == "note on" || kind == "note off" || kind == "bend")
            played.messages.push_back({kind, call.a, call.b});
    }
    return played;
}
} // namespace

TEST(LiveAudioNotes, AGlideOfASemitoneBendsWithinTheTracksRangeOrStrikesAnewWithoutOne)
{
    const std::vector<float> voice =
        Voice({{150, Hz(69), Hz(69), 0.5f}, {200, Hz(69), Hz(70), 0.5f}, {250, Hz(70), Hz(70), 0.5f}});

    // A range of 2 semitones: one note, bent up half the range's way.
    {
        const Played played = PlayThrough(voice, 2);
        const auto ons = played.Of("note on");
        ASSERT_EQ(ons.size(), 1u);
        EXPECT_EQ(ons[0].note, 69);
        EXPECT_EQ(played.Of("note off").size(), 1u);
        const auto bends = played.Of("bend");
        ASSERT_GE(bends.size(), 10u) << "the glide is followed frame by frame";
        EXPECT_NEAR(played.FinalPitch(2), 70.0, 0.1);
        // Rising with the glide, never the other way by more than the tracker's wobble.
        for (size_t i = 1; i < bends.size(); ++i)
            EXPECT_GE(bends[i].note, bends[i - 1].note - 100) << "bend " << i;
    }
    // A track that does not bend: the note is struck anew at the note the pitch has reached.
    {
        const Played played = PlayThrough(voice, 0);
        const auto ons = played.Of("note on");
        ASSERT_EQ(ons.size(), 2u);
        EXPECT_EQ(ons[0].note, 69);
        EXPECT_EQ(ons[1].note, 70);
        EXPECT_EQ(played.messages.back().kind, "note off");
        EXPECT_EQ(played.messages.back().note, 70);
        for (const Played::Message& bend : played.Of("bend"))
            EXPECT_EQ(bend.note, 8192);
    }
}

TEST(LiveAudioNotes, ANoteSungLouderStartsWithAHigherVelocity)
{
    const Played played = PlayThrough(
        Voice({{300, Hz(64), Hz(64), 0.5f}, {300, Hz(64), Hz(64), 0.0f}, {300, Hz(64), Hz(64), 0.08f}}), 2);
    const auto ons = played.Of("note on");
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].note, 64);
    EXPECT_EQ(ons[1].note, 64);
    // The tracker's expression of the onset's level: about 107 for a sine of 0.5, 40 for one of 0.08.
    EXPECT_NEAR(ons[0].velocity, 107, 6);
    EXPECT_NEAR(ons[1].velocity, 40, 6);
}

TEST(LiveAudioNotes, APitchThatJumpsAfterTheNoteBeganIsBentWithinTheRangeAndStruckAnewBeyondIt)
{
    // 60 ms of A4, then three semitones higher.
    const std::vector<float> voice = Voice({{60, Hz(69), Hz(69), 0.4f}, {400, Hz(72), Hz(72), 0.4f}});
    struct Case
    {
        int16_t range;
        size_t noteOns;
        int lastNote;
    };
    for (const Case c : {Case{12, 1, 69}, Case{2, 2, 72}})
    {
        SCOPED_TRACE(testing::Message() << "bend range " << c.range);
        const Played played = PlayThrough(voice, c.range);
        const auto ons = played.Of("note on");
        ASSERT_EQ(ons.size(), c.noteOns);
        EXPECT_EQ(ons.front().note, 69) << "the note began at the pitch it started with";
        EXPECT_EQ(ons.back().note, c.lastNote);
        EXPECT_EQ(ons.back().velocity, ons.front().velocity) << "struck anew as hard as it began";
        EXPECT_NEAR(played.FinalPitch(c.range), 72.0, 0.1);
        // Every note struck is released.
        EXPECT_EQ(played.Of("note off").size(), c.noteOns);
        EXPECT_EQ(played.messages.back().kind, "note off");
    }
}

} // namespace live_audio_notes_test
