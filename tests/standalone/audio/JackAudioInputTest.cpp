// The standalone's audio input through a real JACK server (dummy backend, started by the test): a client of
// the test's own plays a sine into the program's input port, and the input's history holds it at the
// positions of the output's clock; the notes the tracker finds in it sound a constant delay after their
// onsets. Not in the ThreadSanitizer build, for the reason JackPlaybackTest gives; the history's threading
// is checked in LiveAudioInputTest.
#include "JackCapture.h"
#include "JackTonePlayer.h"

#include "framework/PString.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/ASIODispatch.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/LiveAudioNotes.h"
#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/JackServer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jack_audio_input_test
{

namespace
{
constexpr const char* kClientName = "vqin";
constexpr int32_t kRate = jack_test::JackServer::kSampleRate;
constexpr int32_t kPeriod = jack_test::JackServer::kPeriod;

struct InputRig
{
    SF2Roster roster;
    RTSongRendererHandler hub;
    std::shared_ptr<ASIODispatch> dispatch = MakeJackDispatch(kClientName);
    std::unique_ptr<AudioRenderer> renderer = std::make_unique<AudioRenderer>();
    AudioDeviceEngine* engine = nullptr;

    // rate: the server's.
    explicit InputRig(int32_t rate = kRate) : roster(0.5f, false, false, nullptr, rate), hub(&roster, rate)
    {
        hub.SetInternalClock(true);
        AudioBackends backends;
        backends.asio = ASIODispatch::AsFunction(dispatch);
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        auto devices =
            std::make_unique<AudioDeviceEngine>(*renderer, std::move(backends), std::move(options));
        engine = devices.get();
        renderer->AttachDevices(std::move(devices));
        renderer->LinkToHub(&hub);
    }
};

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool HasPort(const char* name)
{
    jack_status_t status{};
    jack_client_t* look =
        jack_client_open(jack_test::OwnClientName("vqlook").c_str(), JackNoStartServer, &status);
    if (look == nullptr) return false;
    const bool found = jack_port_by_name(look, name) != nullptr;
    jack_client_close(look);
    return found;
}
} // namespace

TEST(JackAudioInput, NoInputPortOpensUntilTheInputIsChosen)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    InputRig rig;
    ASSERT_EQ(rig.renderer->AttachASIO(nullptr), 1);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    EXPECT_TRUE(HasPort("vqin:out_1"));
    EXPECT_FALSE(HasPort("vqin:in_1"));
    EXPECT_FALSE(rig.engine->IsInputOpen());

    rig.engine->SetInputDevice(AudioDeviceEngine::kJackInputName);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    EXPECT_TRUE(HasPort("vqin:in_1"));
    EXPECT_TRUE(rig.engine->IsInputOpen());

    // "None" again closes the port at the next opening.
    rig.engine->SetInputDevice(AudioDeviceEngine::kNoInputName);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    EXPECT_FALSE(HasPort("vqin:in_1"));
    EXPECT_FALSE(rig.engine->IsInputOpen());
}

TEST(JackAudioInput, ASinePlayedIntoTheInputIsInTheHistoryAtTheOutputClocksPositions)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    InputRig rig;
    rig.engine->SetInputDevice(AudioDeviceEngine::kJackInputName);
    ASSERT_EQ(rig.renderer->AttachASIO(nullptr), 1);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    ASSERT_TRUE(rig.engine->IsInputOpen());
    EXPECT_EQ(rig.engine->Input().SampleRate(), kRate);

    // The player runs before our client in each cycle (it feeds our input), so the output position it
    // notes is the one of the block our client plays in that cycle: the position that cycle's input must be
    // held at. A cycle the server missed (an xrun) moves the server's frames on and not our clock, which the
    // record of every cycle follows.
    AudioDeviceEngine* engine = rig.engine;
    JackTonePlayer player(440.0, 0.5f, [engine] { return engine->OutputPosition(); });
    ASSERT_TRUE(player.Open());
    ASSERT_TRUE(player.ConnectTo(std::string(kClientName) + ":in_1"));
    LiveAudioInput& input = engine->Input();
    const uint64_t connected = input.EndPosition();
    ASSERT_TRUE(WaitFor([&] { return input.EndPosition() > connected + kRate; }, std::chrono::seconds(10)));
    player.Close();

    // The history's end follows the output's clock within a period.
    const int64_t lag = engine->OutputPosition() - static_cast<int64_t>(input.EndPosition());
    EXPECT_GE(lag, 0);
    EXPECT_LE(lag, 2 * kPeriod);

    // Every cycle's block where its output position puts it, sample for sample.
    std::vector<float> held(static_cast<size_t>(kRate));
    const uint64_t from = input.EndPosition() - held.size();
    ASSERT_TRUE(input.ReadAt(from, held));
    const int64_t cycles = std::min<int64_t>(player.Cycles(), JackTonePlayer::kCycles);
    int32_t checked = 0;
    int32_t misplaced = 0;
    for (int64_t c = 0; c < cycles; ++c)
    {
        const JackTonePlayer::Cycle& cycle = player.Record()[static_cast<size_t>(c)];
        if (cycle.clock < static_cast<int64_t>(from) ||
            cycle.clock + kPeriod > static_cast<int64_t>(from + held.size()))
            continue;
        // Two cycles that noted one position: our client missed the first (its position is the next cycle's
        // block), or was late for it, still in its callback when the next cycle began, so that the second
        // noted the position of the first (its block then holds either cycle's input). Neither is judged.
        const auto clockOf = [&](int64_t at) { return player.Record()[static_cast<size_t>(at)].clock; };
        if ((c + 1 < cycles && clockOf(c + 1) == cycle.clock) || (c > 0 && clockOf(c - 1) == cycle.clock))
            continue;
        ++checked;
        float error = 0;
        for (int32_t i = 0; i < kPeriod; ++i)
            error = std::max(
                error, std::fabs(held[static_cast<size_t>(cycle.clock - static_cast<int64_t>(from) + i)] -
                                 player.At(cycle.frame + i)));
        if (error > 1e-4f) ++misplaced;
    }
    // Nearly every block of the second.
    EXPECT_GE(checked, kRate / kPeriod - 4);
    EXPECT_EQ(misplaced, 0) << "of " << checked << " blocks";
    EXPECT_EQ(input.LostFrames(), 0);

    // A position not yet there is refused.
    std::vector<float> one(1);
    EXPECT_FALSE(input.ReadAt(input.EndPosition() + kRate, one));
}

namespace
{
// What reached the hub's input callbacks, as a MIDI keyboard's input does.
struct HeardInput
{
    std::mutex lock;
    std::vector<uint32_t> messages;

    static bool Take(void* user, uint32_t& message, int32_t, const signed char*)
    {
        auto* self = static_cast<HeardInput*>(user);
        const std::lock_guard hold(self->lock);
        self->messages.push_back(RTMidiEventHandler::AsReceived(message));
        return true;
    }
    std::vector<uint32_t> Messages()
    {
        const std::lock_guard hold(lock);
        return messages;
    }
};
} // namespace

TEST(JackAudioInput, A440HzSineOnTheInputPlaysLiveNote69UntilItStops)
{
    jack_test::JackServer server;
    if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    InputRig rig;
    rig.engine->SetInputDevice(AudioDeviceEngine::kJackInputName);
    ASSERT_EQ(rig.renderer->AttachASIO(nullptr), 1);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    ASSERT_TRUE(rig.engine->IsInputOpen());
    RTMidiEventHandler hub(nullptr, rig.renderer.get(), &rig.roster);
    HeardInput heard;
    ASSERT_TRUE(hub.AddMIDIInputCallback(&HeardInput::Take, &heard));
    rig.engine->SetInputPlaysNotes(true, &hub);
    // The tracker's thread ends before the hub it plays to, however the test ends.
    struct NotesOff
    {
        AudioDeviceEngine* engine;
        ~NotesOff() { engine->SetInputPlaysNotes(false); }
    } notesOff{rig.engine};

    JackTonePlayer player(440.0, 0.5f);
    player.SetSounding(false);
    ASSERT_TRUE(player.Open());
    ASSERT_TRUE(player.ConnectTo(std::string(kClientName) + ":in_1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(heard.Messages().empty()) << "silence played a note";

    player.SetSounding(true);
    ASSERT_TRUE(WaitFor([&] { return !heard.Messages().empty(); }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    player.SetSounding(false);
    const auto notes = [&]
    {
        size_t count = 0;
        for (const uint32_t message : heard.Messages())
            count += (message & 0xF0) != 0xE0 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return notes() >= 2; }, std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The notes; the tracker's pitch of a steady sine wavers by a few cents, which the bends between them
    // follow (no track targeted: a range of 2 semitones).
    std::vector<uint32_t> messages;
    for (const uint32_t message : heard.Messages())
        if ((message & 0xF0) != 0xE0)
            messages.push_back(message);
        else
            EXPECT_LT(
                std::abs(static_cast<int32_t>((message >> 16 & 0x7F) << 7 | (message >> 8 & 0x7F)) - 8192),
                8192 / 8)
                << std::hex << message;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0] & 0xFFFF, 0x4590u) << std::hex << messages[0]; // note-on, note 69
    EXPECT_GT((messages[0] >> 16) & 0x7F, 0u);
    EXPECT_EQ(messages[1] & 0xFFFF, 0x4580u) << std::hex << messages[1]; // its note-off
    EXPECT_EQ(rig.engine->InputNotes()->NotesPlayed(), 1);

    // Switched off, the tracker plays nothing more.
    rig.engine->SetInputPlaysNotes(false);
    player.SetSounding(true);
    const size_t heardBefore = heard.Messages().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(heard.Messages().size(), heardBefore);
    player.Close();
}

namespace
{
// One run on a server of its own at rate with periods of period frames: a tone that starts from silence at
// chosen frames of its periods, each heard through the tracker on an SFZ instrument that sounds from a
// note's first frame. What it finds wrong about the onsets goes into problems (the set-up's failures are the
// test's at once).
void PlayTonesAndMeasure(int32_t period, int32_t rate, std::vector<std::string>& problems)
{
    jack_test::JackServer server;
    if (!server.Start(period, true, rate)) VQ_SKIP_WITHOUT_JACK_SERVER(server);
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    sfz_test::WriteWav(folder / "level.wav", std::vector<int16_t>(static_cast<size_t>(rate), 16384), rate);
    std::ofstream(folder / "level.sfz")
        << "<region> sample=level.wav pitch_keycenter=60 ampeg_release=0.005\n";

    InputRig rig(rate);
    const int32_t sfz = rig.roster.Load((folder / "level.sfz").c_str());
    ASSERT_GE(sfz, sound_font_id::kFirstSfzId) << rig.roster.LastError();
    auto song = hub_test::MakeSong(1);
    Track* level = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 4, {});
    rig.roster.SetChannelProgram(sfz, 0, 0, 4);
    RTMidiEventHandler hub(nullptr, rig.renderer.get(), &rig.roster);
    hub.SetLiveTarget(level, nullptr);

    JackCapture capture(int64_t{rate} * 20);
    ASSERT_TRUE(capture.Open());
    rig.engine->SetInputDevice(AudioDeviceEngine::kJackInputName);
    ASSERT_EQ(rig.renderer->AttachASIO(nullptr), 1);
    ASSERT_EQ(rig.renderer->SetDevice("JACK", "", 0, 0, 0, true, nullptr), 0);
    ASSERT_TRUE(rig.engine->IsInputOpen());
    ASSERT_EQ(rig.engine->Input().SampleRate(), rate);
    ASSERT_TRUE(capture.ConnectFrom(kClientName));
    rig.engine->SetInputPlaysNotes(true, &hub);
    struct NotesOff
    {
        AudioDeviceEngine* engine;
        ~NotesOff() { engine->SetInputPlaysNotes(false); }
    } notesOff{rig.engine};
    JackTonePlayer player(440.0, 0.5f);
    player.SetSounding(false);
    ASSERT_TRUE(player.Open());
    ASSERT_TRUE(player.ConnectTo(std::string(kClientName) + ":in_1"));
    ASSERT_TRUE(WaitFor([&] { return capture.Frames() > rate / 4; }, std::chrono::seconds(5)));

    ASSERT_EQ(rig.engine->BlockFrames(), period);
    // Frames of the periods the tones start at (the start, the end and between), twice over: each start
    // also falls elsewhere in the tracker's level blocks and analysis frames.
    std::vector<uint32_t> offsets;
    for (int round = 0; round < 2; ++round)
        for (const int32_t eighths : {0, 1, 4, 6})
            offsets.push_back(static_cast<uint32_t>(period * eighths / 8 + round * 3));
    offsets.push_back(static_cast<uint32_t>(period - 1));
    std::vector<std::pair<uint32_t, int64_t>> started; // offset, the server's frame
    const int32_t xrunsBefore = capture.Xruns();
    const int32_t underrunsBefore = rig.engine->UnderrunCount();
    const int32_t droppedBefore = rig.engine->DroppedBlocks();
    for (const uint32_t offset : offsets)
    {
        player.StartInNextPeriod(offset);
        ASSERT_TRUE(WaitFor([&] { return player.OnsetFrame() >= 0; }, std::chrono::seconds(2)));
        started.emplace_back(offset, player.OnsetFrame());
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        player.SetSounding(false);
        // The note's end and its release, so that every onset rises from silence alike.
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
    }
    capture.Close();
    player.Close();
    const int32_t hiccups = capture.Xruns() - xrunsBefore + rig.engine->UnderrunCount() - underrunsBefore +
                            rig.engine->DroppedBlocks() - droppedBefore;

    SynthOutput heard{capture.Left(), capture.Right()};
    heard.left.resize(static_cast<size_t>(capture.Frames()));
    heard.right.resize(static_cast<size_t>(capture.Frames()));
    // From a tone's first frame to its note's first frame of sound, measured on the first tone judged. The
    // recording's frames are read as the server's: a capture the server went on without (it came late for
    // periods) left those periods out.
    int64_t delay = -1;
    size_t unjudged = 0;
    for (const auto& [offset, frame] : started)
    {
        const std::string what = "the tone started at frame " + std::to_string(offset) + " of its period";
        const int64_t from = capture.IndexOfFrameTime(static_cast<uint32_t>(frame));
        ASSERT_GE(from, 0);
        const int64_t onsetIndex = FirstOnset(heard, static_cast<size_t>(from), 1e-3f);
        // The onset's frames after the tone's first, on the server's clock.
        const int64_t after =
            onsetIndex < 0
                ? -1
                : static_cast<int32_t>(capture.FrameTimeAt(onsetIndex) - static_cast<uint32_t>(frame));
        if (onsetIndex < 0 || after > rate / 5)
        {
            problems.push_back(what + ": no note heard within 200 ms");
            continue;
        }
        // A sound first recorded next to a mark of the capture may have begun in periods it missed, or lie
        // in a period placed a period on.
        if (capture.NearAJump(onsetIndex, period))
        {
            std::printf("%s: not judged, its note lies next to a mark of the capture\n", what.c_str());
            ++unjudged;
            continue;
        }
        if (delay < 0)
        {
            delay = after;
            std::printf("%d-frame periods at %d Hz: heard %lld frames after the tone began\n", period, rate,
                        static_cast<long long>(delay));
            // The notes' own delay, the input's period and the output's lead of one to three periods.
            const int64_t own = int64_t{LiveAudioNotes::NoteDelayMillis(rate)} * rate / 1000;
            if (hiccups == 0 && (delay < own + 2 * period || delay > own + 4 * period + 2))
                problems.push_back(what + ": heard " + std::to_string(delay) + " frames after it");
            continue;
        }
        const int64_t off = after - delay;
        std::printf("%s: %lld frames off the first\n", what.c_str(), static_cast<long long>(off));
        // To the frame on the SFZ instrument. A missed period moves the device's clock against the
        // server's by whole periods: only that the note was heard near its time is judged then.
        const int64_t allowed = hiccups == 0 ? 1 : (hiccups + 1) * int64_t{period};
        if (std::llabs(off) > allowed)
            problems.push_back(what + ": off the constant delay by " + std::to_string(off) + " frames");
    }
    if (unjudged * 4 > started.size())
        problems.push_back(std::to_string(unjudged) + " of " + std::to_string(started.size()) +
                           " notes not judged: they lay next to marks of the capture");
    if (hiccups != 0)
        std::printf("%d hiccups (xruns, underruns, dropped blocks): onsets not judged exactly\n", hiccups);
}
} // namespace

// A note the tracker's thread (not a real-time thread) gets to later than its delay covers plays at once,
// which a machine busy with other tests can cause now and then: the run is tried again on a fresh server
// before its findings count.
TEST(JackAudioInput, TheInputsNotesSoundAConstantDelayAfterTheirOnsetsWhereverTheyFallInAPeriod)
{
    // A small period and one of over 20 ms, across which notes played as found would wander; and half the
    // rate, where the tracker's windows of samples last twice as long and it takes longer to know a note.
    const struct
    {
        int32_t period;
        int32_t rate;
    } runs[] = {{kPeriod, kRate}, {1024, kRate}, {kPeriod, 22050}};
    for (const auto& [period, rate] : runs)
    {
        SCOPED_TRACE(testing::Message() << period << "-frame periods at " << rate << " Hz");
        std::vector<std::string> problems;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            problems.clear();
            PlayTonesAndMeasure(period, rate, problems);
            if (HasFatalFailure() || IsSkipped() || problems.empty()) break;
            std::printf("attempt %d: %zu notes off their time, trying again\n", attempt + 1, problems.size());
        }
        if (HasFatalFailure() || IsSkipped()) return;
        for (const std::string& found : problems)
            ADD_FAILURE() << found;
    }
}

} // namespace jack_audio_input_test
