// Recording from a JACK MIDI port of `jackd -d dummy` while the song plays in a loop: a JACK client of the
// test plays notes at chosen frames of its periods, the device manager hands them to the editor's input hub,
// and the editor's takes hold them where they were played. Each pass of the loop ends a take at the loop's
// end; with record-to-new-track each take is on a track of its own.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/EditorCommandTable.h"
#include "editor/EditorLiveCommands.h"
#include "editor/TESKEditor.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/midi/JackMidiBackend.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "standalone/audio/ASIODispatch.h"
#include "standalone/audio/AudioBackends.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace
{
// 240 BPM: a beat of 256 ticks lasts 250 ms, so a tick is a little under a millisecond.
constexpr double kTicksPerMilli = 256.0 / 250.0;
constexpr int32_t kLoopStart = 1024;
constexpr int32_t kLoopEnd = 2048; // one bar: a second
constexpr double kLoopMillis = 1000.0;

class SongRecordingJack : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        // The window's commands run the passes that the renderer's loop callback posts.
        AddRecordingCommands(table);
        if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
        ASSERT_TRUE(peer.Open("vqkeys"));
        // The song plays through the server: its periods run the renderer, as the program's output does.
        AudioBackends backends;
        backends.asio = ASIODispatch::AsFunction(MakeJackDispatch("vqrecord"));
        AudioDeviceEngine::Options options;
        options.sleep = [](int32_t) {};
        output = std::make_unique<AudioRenderer>();
        auto devices = std::make_unique<AudioDeviceEngine>(*output, std::move(backends), std::move(options));
        engine = devices.get();
        // A callback held up as a loaded server's xrun leaves periods without us, when a case asks for it.
        // Blocks of silence put in the ring where the device reads it, when a case asks: the output keeps
        // that much more latency, as after a render thread held up before, until it sheds it.
        engine->SetCallbackHook(
            [this]
            {
                // The server's frame at this period's start less the output's position before its buffer,
                // read in the same period: what the song has fallen behind the server, to the frame.
                cycleFrameLag.store(static_cast<int64_t>(peer.CycleFrame()) - engine->OutputPosition());
                if (const int32_t blocks = topUpBlocks.exchange(0); blocks > 0)
                {
                    const std::vector<float> silence(static_cast<size_t>(engine->BlockFrames()) * 2 * blocks,
                                                     0.0f);
                    engine->Ring().Write(silence.data(), engine->BlockFrames() * blocks);
                    toppedUp.store(true);
                }
                // A render thread late for its blocks: for dryCallbacks callbacks the device finds the ring
                // empty and plays silence, and the next one finds the blocks rendered meanwhile in order, so
                // that the song goes on from where it stood, that much later.
                if (dryCallbacks.load() > 0 || !keptBack.empty())
                {
                    AudioRingBuffer& ring = engine->Ring();
                    std::vector<float> frames(4096 * 2);
                    for (int32_t read = 1; read > 0;)
                    {
                        ring.Read(frames.data(), 4096, &read);
                        keptBack.insert(keptBack.end(), frames.begin(), frames.begin() + 2 * read);
                    }
                    if (dryCallbacks.load() > 0)
                        dryCallbacks.fetch_sub(1);
                    else
                    {
                        ring.Write(keptBack.data(), static_cast<int32_t>(keptBack.size() / 2));
                        keptBack.clear();
                        dryEndFrame.store(peer.CycleFrame());
                        wentDry.store(true);
                    }
                }
                const int32_t millis = holdCallbackMillis.exchange(0);
                if (millis <= 0) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(millis));
                callbackHeld.store(true);
            });
        output->AttachDevices(std::move(devices));
        output->LinkToHub(&hub);
        ASSERT_EQ(output->AttachASIO(nullptr), 1);
        PString chosen;
        ASSERT_EQ(output->SetDevice("JACK", "", 0, 0, 0, true, &chosen), 0);
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &input;
        manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                      std::move(environment));
        ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
        ASSERT_TRUE(peer.WaitForOutputConnected());
        editor->SetInputHub(&input);
        OnWindow(
            [&]
            {
                Song* song = Current();
                song->rootFragment->tempo = 240.0f;
                song->outputSampleRate = jack_test::JackServer::kSampleRate;
                song->InvalidateTempoMap();
                track = song->tracks.ItemAt(0);
                if (track == nullptr) return;
                track->SetSelected(true);
                track->SetName("Keys");
                EditorTransportModel& model = editor->GetTransportModel();
                model.SetSelection(kLoopStart, kLoopEnd);
                model.SetLoop(true);
                model.SetCursor(kLoopStart);
            });
        ASSERT_NE(track, nullptr);
    }
    void TearDown() override
    {
        if (editor != nullptr && editor->Recording().IsRecording())
            OnWindow([&] { editor->StopPlayback(false, false); });
        if (editor != nullptr) editor->SetInputHub(nullptr);
        manager.reset();
        output.reset();
        EditorFilesTest::TearDown();
    }

    // Plays the message at that frame of the next period; the server's frame it was played at.
    uint64_t PlayAt(uint32_t frame, std::initializer_list<uint8_t> bytes)
    {
        const uint64_t before = peer.LastPlayedPeriodStart();
        peer.PlayAt(frame, std::vector<uint8_t>(bytes));
        for (int wait = 0; wait < 2000 && peer.LastPlayedPeriodStart() == before; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return peer.LastPlayedPeriodStart() + frame;
    }

    // Plays the message as PlayAt does until the recording has taken it in: the server's frame of the play
    // it took. What a client of a loaded server misses a period of (an xrun) is lost to it, so such a
    // message is played again, while it can still be before latest; one lost without an xrun stays lost.
    uint64_t PlayHeard(uint32_t frame, std::initializer_list<uint8_t> bytes,
                       std::chrono::steady_clock::time_point latest)
    {
        for (;;)
        {
            const int32_t heardBefore = recorded.load();
            const int32_t xrunsBefore = peer.Xruns();
            const uint64_t at = PlayAt(frame, bytes);
            // Input reaches the recording within a few periods, even on a loaded machine.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (recorded.load() == heardBefore && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const bool heard = recorded.load() != heardBefore;
            if (heard || peer.Xruns() == xrunsBefore || std::chrono::steady_clock::now() > latest)
            {
                plays.push_back({at, heard, peer.Xruns()});
                return at;
            }
            ++replays;
        }
    }

    // The notes of the take on the track named name: pitch and position in ticks.
    std::vector<std::pair<int, double>> TakeOn(const char* name)
    {
        std::vector<std::pair<int, double>> notes;
        OnWindow(
            [&]
            {
                for (Track* t : Current()->tracks)
                    if (std::string(t->GetName().String()) == name)
                        for (PhraseInstance* phrase : t->phrases)
                            for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                                if (!note.IsDeleted())
                                    notes.emplace_back(note.note_index, phrase->start + note.start);
            });
        return notes;
    }

    // How far the song has fallen behind the server (ms), by the server's frames: what it missed of them
    // (xruns) since the output started. The program places a take's input by the same frames.
    double FrameLagMillis() const
    {
        return double(cycleFrameLag.load()) * 1000.0 / jack_test::JackServer::kSampleRate;
    }
    // The same by JACK's estimates of its periods' times (ms): the moment the output's position 0 would have
    // begun. On a loaded server the estimates drift some milliseconds from the frames within a take (its
    // dummy backend, waking late, takes up its pace again from the late wake-up), so this is only told.
    double PeriodTimeLagMillis() const { return double(engine->ArrivalMicrosAt(0)) / 1000.0; }
    // For a failure: each note's lags, both ways, relative to the first note's, and the blocks shed by then.
    std::string Seen() const
    {
        std::string text = "\nthe song behind by (ms, by period times):";
        for (const double lag : periodLags)
            text += " " + std::to_string(lag - periodLags[0]);
        text += "\nthe song behind by (ms, by frames):";
        for (const double lag : frameLags)
            text += " " + std::to_string(lag - frameLags[0]);
        text +=
            "\nplays (the server's frame, whether the recording took it in within 200 ms, xruns by then):";
        for (const play& p : plays)
            text += " " + std::to_string(p.frame) + (p.heard ? " taken" : " not taken") + " " +
                    std::to_string(p.xruns) + ",";
        text += "\nmessages the recording took in: " + std::to_string(recorded.load());
        text += "\nblocks shed:";
        for (const int32_t count : shedBy)
            text += " " + std::to_string(count);
        text += "\nframes of silence from a short ring:";
        for (const int64_t count : silentBy)
            text += " " + std::to_string(count);
        // What the output logged of the periods it missed (ms), which the recording takes off.
        std::vector<output_gap> gaps;
        output->Values().gaps.CopyEndingAfter(-1, gaps);
        text += "\nthe output's gaps (ms):";
        for (const output_gap& gap : gaps)
        {
            text += " " + std::to_string((gap.toMicros - gap.fromMicros) / 1000.0);
            if (gap.quietToMicros > gap.quietFromMicros)
                text += "+" + std::to_string((gap.quietToMicros - gap.quietFromMicros) / 1000.0) + "q";
            if (gap.aheadMicros != 0) text += "+" + std::to_string(gap.aheadMicros / 1000.0) + "a";
        }
        return text;
    }
    void NoteSeen()
    {
        frameLags.push_back(FrameLagMillis());
        periodLags.push_back(PeriodTimeLagMillis());
        shedBy.push_back(engine->DroppedBlocks());
        silentBy.push_back(engine->MissingFrames());
    }
    // The silence the output played between the first note and note index, its ring having run short (ms).
    double SilentMillis(size_t index) const
    {
        return double(silentBy[index] - silentBy[0]) * 1000.0 / jack_test::JackServer::kSampleRate;
    }
    // What the output shed between the first note and note index moved the song on by (ms).
    double ShedMillis(size_t index) const
    {
        return (shedBy[index] - shedBy[0]) * 1000.0 * engine->BlockFrames() /
               jack_test::JackServer::kSampleRate;
    }
    std::vector<double> frameLags;
    std::vector<double> periodLags;
    std::vector<int32_t> shedBy;
    std::vector<int64_t> silentBy;
    // How near a note lies to where the song was when it was played: a millisecond (the input's stamps
    // count whole ones) and a tick (each position rounds to one); after xruns a period more, as the
    // recording places the periods the output missed by JACK's times of them, which the server estimates
    // afresh then.
    double ToleranceTicks(int32_t xrunsBefore) const
    {
        const double period = 1000.0 * jack_test::JackServer::kPeriod / jack_test::JackServer::kSampleRate;
        return kTicksPerMilli + 1.0 + (peer.Xruns() > xrunsBefore ? period * kTicksPerMilli : 0.0);
    }
    using Take = std::vector<std::pair<int, double>>;
    // What the takes hold, for a failure.
    static std::string TakesText(std::span<const Take> takes)
    {
        std::string text;
        for (size_t take = 0; take < takes.size(); ++take)
        {
            text += "\ntake " + std::to_string(take) + ":";
            for (const auto& [pitch, tick] : takes[take])
                text += " " + std::to_string(pitch) + " at " +
                        std::to_string((tick - kLoopStart) / kTicksPerMilli) + " ms";
        }
        return text;
    }
    template <typename Plan> static std::vector<int> PitchesOf(const Plan& plan)
    {
        std::vector<int> pitches;
        for (const auto& p : plan)
            pitches.push_back(p.pitch);
        return pitches;
    }
    // Each note of the takes, in the order played (pitches), where the song was when it was played: the first
    // note's place and what the server played since, less what the song fell behind the server's frames and
    // the silence of a short ring, more the blocks shed, less the loop passes before its take.
    void ExpectWhereTheSongWas(std::span<const Take> takes, const std::vector<int>& pitches,
                               const std::vector<uint64_t>& frames, int32_t xrunsBefore,
                               const std::string& text) const
    {
        const double first = (takes[0][0].second - kLoopStart) / kTicksPerMilli;
        const double tolerance = ToleranceTicks(xrunsBefore);
        size_t index = 0;
        for (size_t take = 0; take < takes.size(); ++take)
            for (const auto& [pitch, tick] : takes[take])
            {
                ASSERT_LT(index, pitches.size()) << text;
                EXPECT_EQ(pitch, pitches[index]);
                const double playedMillis =
                    double(frames[index] - frames[0]) * 1000.0 / jack_test::JackServer::kSampleRate;
                const double songMillis = first + playedMillis - (frameLags[index] - frameLags[0]) +
                                          ShedMillis(index) - SilentMillis(index) -
                                          double(take) * kLoopMillis;
                EXPECT_NEAR(tick, kLoopStart + songMillis * kTicksPerMilli, tolerance)
                    << "note " << pitch << " of take " << take << text;
                ++index;
            }
    }

    jack_test::JackServer server;
    jack_test::JackMidiPeer peer;
    // The messages the recording took in, counted on the thread that delivers the input; outlives the hub.
    std::atomic<int32_t> recorded{0};
    int32_t replays = 0;
    // Each message played, in order, for a failure.
    struct play
    {
        uint64_t frame;
        bool heard;
        int32_t xruns;
    };
    std::vector<play> plays;
    RTMidiEventHandler input;
    std::unique_ptr<MIDIDeviceManager> manager;
    std::unique_ptr<AudioRenderer> output;
    AudioDeviceEngine* engine = nullptr;
    std::atomic<int32_t> holdCallbackMillis{0};
    std::atomic<bool> callbackHeld{false};
    std::atomic<int32_t> topUpBlocks{0};
    std::atomic<int32_t> dryCallbacks{0};
    std::atomic<bool> wentDry{false};
    std::atomic<uint64_t> dryEndFrame{0}; // the server's period in which the ring was whole again
    std::vector<float> keptBack;          // the callback thread's own
    std::atomic<bool> toppedUp{false};
    std::atomic<int64_t> cycleFrameLag{0};
    Track* track = nullptr;
};

TEST_F(SongRecordingJack, NotesPlayedInWhileTheLoopPlaysAreInTheirTakesWhereTheyWerePlayed)
{
    editor->Recording().SetRecordToNewTrack(true);
    // Nothing is played before the take: its first note is placed where it was played as surely as the rest,
    // although the input's stamps, frames of the period being processed, lie up to a period ahead of the
    // moment they are delivered.
    OnWindow(
        [&]
        {
            editor->Recording().StartRecording();
            input.SetRecordingListener([](void* user, int32_t, uint32_t)
                                       { static_cast<std::atomic<int32_t>*>(user)->fetch_add(1); },
                                       &recorded);
        });
    ASSERT_TRUE(editor->Recording().IsRecording());
    RTSongRenderer* main = editor->GetMainRenderer();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->IsPlaying()) << "recording plays the song";
    const auto started = std::chrono::steady_clock::now();
    const auto sinceStart = [&]
    { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(); };
    const auto waitUntil = [&](double millis)
    {
        while (sinceStart() < millis)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    // Pitch, the moment in the recording (ms from its start) and the frame inside its period: two notes in
    // the first pass, two in the second, one in the third, each away from the passes' ends. A message played
    // again after an xrun is played at least kPassMargin before its pass ends.
    struct planned
    {
        int pitch;
        double at;
        uint32_t frame;
    };
    const planned plan[] = {{60, 150, 17}, {62, 620, 201}, {64, 1250, 3}, {65, 1700, 130}, {67, 2300, 77}};
    constexpr double kPassMargin = 200.0;
    const int32_t xrunsBefore = peer.Xruns();
    std::vector<uint64_t> frames;
    for (const planned& p : plan)
    {
        waitUntil(p.at);
        const double passEnd = (std::floor(p.at / kLoopMillis) + 1.0) * kLoopMillis;
        const auto latest =
            started + std::chrono::microseconds(static_cast<int64_t>((passEnd - kPassMargin) * 1000.0));
        frames.push_back(PlayHeard(p.frame, {0x90, static_cast<uint8_t>(p.pitch), 90}, latest));
        NoteSeen();
        PlayHeard(p.frame, {0x80, static_cast<uint8_t>(p.pitch), 0}, latest);
    }
    waitUntil(2600);
    // Both passes have been heard by now: the loop callback posted them to the window.
    Drain();
    OnWindow([&] { editor->StopPlayback(false, false); });
    Drain();
    EXPECT_FALSE(editor->Recording().IsRecording());

    const std::vector<std::pair<int, double>> takes[] = {TakeOn("Keys"), TakeOn("Keys 2"), TakeOn("Keys 3")};
    const size_t perTake[] = {2, 2, 1};
    // What the takes hold and where the notes were played, for a failure.
    std::string played = TakesText(takes);
    played += "\nplayed at frames:";
    for (size_t i = 0; i < frames.size(); ++i)
        played += " " + std::to_string(plan[i].pitch) + " at " + std::to_string(frames[i]);
    played += Seen();
    played += "\n" + std::to_string(peer.Xruns()) + " xruns, " + std::to_string(replays) +
              " messages played again after one";
    if (replays > 0) std::printf("%s\n", played.c_str());
    for (size_t pass = 0; pass < 3; ++pass)
        ASSERT_EQ(takes[pass].size(), perTake[pass]) << "take " << pass << played;
    // Where the song was when the first note came: the other notes are where the song was at their frames,
    // what it fell behind (xruns) and the loop's passes taken off, the blocks shed added.
    const double first = (takes[0][0].second - kLoopStart) / kTicksPerMilli;
    EXPECT_GT(first, 0.0);
    EXPECT_LT(first, 400.0);
    ExpectWhereTheSongWas(takes, PitchesOf(plan), frames, xrunsBefore, played);
    OnWindow(
        [&]
        {
            for (Track* t : Current()->tracks)
            {
                const std::string name = t->GetName().String();
                if (name == "Keys" || name == "Keys 2")
                {
                    EXPECT_TRUE(t->IsMuted()) << name;
                }
                if (name == "Keys 3")
                {
                    EXPECT_FALSE(t->IsMuted());
                }
            }
        });
}

// The program's output missed a stretch of the server's periods (held up here for 0.4 s in its callback, as a
// loaded server's xrun leaves it out): the song stood still for them while the server's clock, which stamps
// the input, went on. Each note is in the take of the loop pass that was playing when it was played, at its
// place in the song: the note played 1.15 s after Record, the song then 0.75 s into its one-second loop, is
// in the first take, not the second, and so on.
TEST_F(SongRecordingJack, NotesPlayedAfterTheOutputMissedPeriodsLieWhereTheSongWas)
{
    editor->Recording().SetRecordToNewTrack(true);
    OnWindow(
        [&]
        {
            editor->Recording().StartRecording();
            input.SetRecordingListener([](void* user, int32_t, uint32_t)
                                       { static_cast<std::atomic<int32_t>*>(user)->fetch_add(1); },
                                       &recorded);
        });
    ASSERT_TRUE(editor->Recording().IsRecording());
    const auto started = std::chrono::steady_clock::now();
    const auto waitUntil = [&](double millis)
    {
        while (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() <
               millis)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const int32_t xrunsBefore = peer.Xruns();

    // Pitch, the moment after Record (ms) and the take it belongs to: the hold comes after the first.
    struct planned
    {
        int pitch;
        double at;
        size_t take;
    };
    const planned plan[] = {{60, 150, 0}, {62, 1150, 0}, {64, 1600, 1}, {65, 2200, 1}};
    std::vector<uint64_t> frames;
    for (const planned& p : plan)
    {
        if (p.pitch == 62)
        {
            waitUntil(300);
            holdCallbackMillis.store(400);
            ASSERT_TRUE(WaitUntil([&] { return callbackHeld.load(); }, std::chrono::seconds(5)));
        }
        waitUntil(p.at);
        const auto latest = started + std::chrono::milliseconds(static_cast<int64_t>(p.at) + 150);
        frames.push_back(PlayHeard(17, {0x90, static_cast<uint8_t>(p.pitch), 90}, latest));
        NoteSeen();
        PlayHeard(17, {0x80, static_cast<uint8_t>(p.pitch), 0}, latest);
    }
    // The song, 0.4 s behind, is in its third pass by now.
    waitUntil(2700);
    Drain();
    OnWindow([&] { editor->StopPlayback(false, false); });
    Drain();
    EXPECT_GT(frameLags[1] - frameLags[0], 350.0) << "the hold did not keep the song back";

    const std::vector<std::pair<int, double>> takes[] = {TakeOn("Keys"), TakeOn("Keys 2")};
    std::string held = TakesText(takes);
    held += Seen();
    held += "\n" + std::to_string(peer.Xruns()) + " xruns";
    ASSERT_EQ(takes[0].size(), 2u) << held;
    ASSERT_EQ(takes[1].size(), 2u) << held;
    ExpectWhereTheSongWas(takes, PitchesOf(plan), frames, xrunsBefore, held);
}

// The output's ring holds four blocks more than its lead when Record is pressed (as a render thread held up
// before leaves it), so the output sheds one after twenty-one periods: from then on the song heard is a block
// (5.3 ms) further on than the server's clock says. The note played before the shed and the notes played
// after it each lie where the song was: the later ones that block further on in the song, in their takes.
TEST_F(SongRecordingJack, NotesPlayedAfterTheOutputShedABlockLieWhereTheSongWas)
{
    editor->Recording().SetRecordToNewTrack(true);
    const int32_t droppedBefore = engine->DroppedBlocks();
    topUpBlocks.store(4);
    ASSERT_TRUE(WaitUntil([&] { return toppedUp.load(); }, std::chrono::seconds(5)));
    OnWindow(
        [&]
        {
            editor->Recording().StartRecording();
            input.SetRecordingListener([](void* user, int32_t, uint32_t)
                                       { static_cast<std::atomic<int32_t>*>(user)->fetch_add(1); },
                                       &recorded);
        });
    ASSERT_TRUE(editor->Recording().IsRecording());
    const auto started = std::chrono::steady_clock::now();
    const auto waitUntil = [&](double millis)
    {
        while (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() <
               millis)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const int32_t xrunsBefore = peer.Xruns();

    // Pitch, the moment after Record (ms) and the take it belongs to: the first before the shed.
    struct planned
    {
        int pitch;
        double at;
        size_t take;
    };
    const planned plan[] = {{60, 40, 0}, {62, 600, 0}, {64, 1400, 1}};
    std::vector<uint64_t> frames;
    std::vector<int32_t> dropped;
    for (const planned& p : plan)
    {
        waitUntil(p.at);
        const auto latest = started + std::chrono::milliseconds(static_cast<int64_t>(p.at) + 150);
        frames.push_back(PlayHeard(17, {0x90, static_cast<uint8_t>(p.pitch), 90}, latest));
        NoteSeen();
        dropped.push_back(engine->DroppedBlocks() - droppedBefore);
        PlayHeard(17, {0x80, static_cast<uint8_t>(p.pitch), 0}, latest);
    }
    waitUntil(2100);
    Drain();
    OnWindow([&] { editor->StopPlayback(false, false); });
    Drain();
    ASSERT_EQ(dropped[0], 0) << "the block went before the first note";
    ASSERT_GT(dropped[1], 0) << "no block shed";

    const std::vector<std::pair<int, double>> takes[] = {TakeOn("Keys"), TakeOn("Keys 2")};
    std::string shed = TakesText(takes);
    shed += Seen();
    shed += "\n" + std::to_string(peer.Xruns() - xrunsBefore) + " xruns";
    ASSERT_EQ(takes[0].size(), 2u) << shed;
    ASSERT_EQ(takes[1].size(), 1u) << shed;
    ExpectWhereTheSongWas(takes, PitchesOf(plan), frames, xrunsBefore, shed);
}

// The output's render thread is late for four blocks during the take (its ring runs dry, and the device plays
// silence for them), and the song then goes on from where it stood: from then on the song heard is those
// blocks (21 ms) behind the server's clock. The ring then holds five blocks, so the output sheds one after
// twenty-one periods. Each note lies where the song was: the one after the silence that much earlier in the
// song, the one after the shed a block less so, in their takes.
TEST_F(SongRecordingJack, NotesPlayedAfterTheRingRanDryAndABlockWasShedLieWhereTheSongWas)
{
    editor->Recording().SetRecordToNewTrack(true);
    const int32_t droppedBefore = engine->DroppedBlocks();
    OnWindow(
        [&]
        {
            editor->Recording().StartRecording();
            input.SetRecordingListener([](void* user, int32_t, uint32_t)
                                       { static_cast<std::atomic<int32_t>*>(user)->fetch_add(1); },
                                       &recorded);
        });
    ASSERT_TRUE(editor->Recording().IsRecording());
    const auto started = std::chrono::steady_clock::now();
    const auto waitUntil = [&](double millis)
    {
        while (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() <
               millis)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const int32_t xrunsBefore = peer.Xruns();

    // Pitch, the moment after Record (ms) and the take it belongs to: the silence after the first note, the
    // second a period after it, the shed 0.11 s after the silence, before the third.
    struct planned
    {
        int pitch;
        double at;
        size_t take;
    };
    const planned plan[] = {{60, 40, 0}, {62, 0, 0}, {64, 700, 0}, {65, 1400, 1}};
    std::vector<uint64_t> frames;
    std::vector<int32_t> dropped;
    for (const planned& p : plan)
    {
        if (p.pitch == 62)
        {
            dryCallbacks.store(4);
            ASSERT_TRUE(WaitUntil([&] { return wentDry.load(); }, std::chrono::seconds(5)));
            // Input is stamped a period before its frame (a device's input of one period reaches the server's
            // clients in the next): played in the period after the silence's last buffer, the note would have
            // come while the ring was still dry, where the song stood. The server's next period is later.
            ASSERT_TRUE(
                WaitUntil([&] { return peer.CycleFrame() != dryEndFrame.load(); }, std::chrono::seconds(5)));
        }
        waitUntil(p.at);
        const auto latest = started + std::chrono::milliseconds(static_cast<int64_t>(p.at) + 150);
        frames.push_back(PlayHeard(17, {0x90, static_cast<uint8_t>(p.pitch), 90}, latest));
        NoteSeen();
        dropped.push_back(engine->DroppedBlocks() - droppedBefore);
        PlayHeard(17, {0x80, static_cast<uint8_t>(p.pitch), 0}, latest);
    }
    waitUntil(2100);
    Drain();
    OnWindow([&] { editor->StopPlayback(false, false); });
    Drain();
    EXPECT_GE(SilentMillis(1), 4 * 1000.0 * engine->BlockFrames() / jack_test::JackServer::kSampleRate)
        << "the ring did not run dry";
    ASSERT_EQ(dropped[1], 0) << "a block went before the second note";
    ASSERT_GT(dropped[2], 0) << "no block shed";

    const std::vector<std::pair<int, double>> takes[] = {TakeOn("Keys"), TakeOn("Keys 2")};
    std::string seen = TakesText(takes);
    seen += Seen();
    seen += "\n" + std::to_string(peer.Xruns() - xrunsBefore) + " xruns";
    ASSERT_EQ(takes[0].size(), 3u) << seen;
    ASSERT_EQ(takes[1].size(), 1u) << seen;
    ExpectWhereTheSongWas(takes, PitchesOf(plan), frames, xrunsBefore, seen);
}
} // namespace
