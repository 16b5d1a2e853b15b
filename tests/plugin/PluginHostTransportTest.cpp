// The plug-in's own process path under a host's transport: the bundle with its editor running (its view open,
// or never opened, as a session played back or rendered without it), fed block by block with the process
// context a host gives, and what leaves on its event outputs. The song is four bars of
// one note per beat (beat b sounds pitch 60 + b for half a beat) whose tempo follows the host's; the host
// rolls, stops, pre-rolls, jumps back, loops and changes its tempo, with relative sync off and on.
#include "tests/plugin/InProcessPlugin.h"
#include "tests/plugin/VST3TestHost.h"

#include "editor/TESKEditor.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/HostTransportState.h"
#include "plugin/PluginStateChunk.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace plugin_host_transport_test
{

namespace
{
using namespace vst3_test_host;

constexpr int32 kFrames = 512;
constexpr double kRate = 48000;
constexpr int32_t kBeatTicks = 256;
constexpr int32_t kFirstPitch = 60;

// The pitches of a chord on channel 2, held under the beats from the middle of the first beat to the end of
// the first bar.
constexpr int32_t kHeldChord[] = {40, 44, 47};
constexpr int32_t kHeldChordStart = kBeatTicks / 2;

// cursorTick: where the song view's cursor rests in the saved song.
std::vector<uint8_t> FourBarChunk(int32_t firstPitch = kFirstPitch, bool heldChord = false,
                                  int32_t cursorTick = 0)
{
    auto song = hub_test::MakeSong(4);
    if (cursorTick != 0)
    {
        SongViewState view = song->GetViewState();
        view.timelinePosition = cursorTick;
        song->SetViewState(view);
    }
    // The master tempo follows the host's.
    song->rootFragment->tempo = -1.0f;
    std::vector<hub_test::NoteSpec> notes;
    for (int32_t beat = 0; beat < 16; ++beat)
        notes.push_back({beat * kBeatTicks, kBeatTicks / 2, firstPitch + beat});
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, notes);
    if (heldChord)
    {
        std::vector<hub_test::NoteSpec> chord;
        for (const int32_t pitch : kHeldChord)
            chord.push_back({kHeldChordStart, 4 * kBeatTicks - kHeldChordStart, pitch});
        hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 1, chord);
    }
    PBuffer body;
    EXPECT_EQ(song->FlattenBinary(&body), 0);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20},
                     std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

std::unique_ptr<Song> SongInState(const std::vector<uint8_t>& state)
{
    const ParsedStateChunk parsed = ParseStateChunk(state, 0);
    if (parsed.result <= 0 || parsed.stateLength == 0) return nullptr;
    PBuffer body = PBuffer::Borrow(state.data() + parsed.stateStart, parsed.stateLength);
    auto song = std::make_unique<Song>();
    if (song->Unflatten(&body) != 0) return nullptr;
    return song;
}

// One note event as the host saw it: at the host's running sample count since the scenario began (the
// "wall" time, which a host's jumps do not change).
struct Heard
{
    bool on;
    int32 pitch;
    int64 at;
    int32 bus;

    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << (h.on ? "on " : "off ") << h.pitch << " @" << h.at << " bus " << h.bus;
}

using Heards = std::vector<Heard>;

Heard On(int32 beat, int64 at)
{
    return {true, kFirstPitch + beat, at, 0};
}

Heards OnsetsOf(const Heards& heard)
{
    Heards ons;
    for (const Heard& h : heard)
        if (h.on) ons.push_back(h);
    return ons;
}

// The host's side: one block at a time, with the transport the block reports.
struct HostTransport
{
    bool playing = true;
    int64 samples = 0;
    double ppq = 0;
    double tempo = 120;
    bool cycle = false;
    double cycleStart = 0;
    double cycleEnd = 0;
};

class PluginHostTransport : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        // The plug-in object made in this process, with the test's own copy of the program, reaches its
        // editor's windows directly.
        if (inProcess) return;
        std::string error;
        module = VST3::Hosting::Module::create(BundlePath(), error);
        ASSERT_TRUE(module) << error;
    }
    void TearDown() override
    {
        Close();
        module.reset();
    }

    // A plug-in with the four bars restored, processing, its editor's view open or never opened (a session
    // played back or rendered without it); relative sync as the settings file says.
    void Open(bool relativeSync, bool withView = true, std::optional<std::vector<uint8_t>> earlierChunk = {})
    {
        {
            PApplication writer("", false);
            writer.SetDataFolder((scratch / "root/VelquorV6").c_str());
            writer.LoadSettings((scratch / "root/VelquorV6/Settings/settings").c_str());
            writer.Settings().SetInt32("vst_use_relative_sync_to_host", relativeSync ? 1 : 0);
            writer.Settings().SetInt32("vst_reset_playback_position_when_relative_sync",
                                       keepSyncStart ? 1 : 0);
            ASSERT_EQ(writer.SaveSettings(true), 0);
        }
        plugin = inProcess ? CreateHere() : Create(*module, &host);
        ASSERT_TRUE(plugin.Ok());
        // A chunk the host replaces at once (a session reverted while it loads) starts the engine; the one
        // after it must be the song that plays, however far the engine's start has got by then.
        if (earlierChunk)
        {
            ASSERT_EQ(SetState(plugin, *earlierChunk), kResultOk);
        }
        givenChunk = FourBarChunk(kFirstPitch, heldChord);
        ASSERT_EQ(SetState(plugin, givenChunk), kResultOk);
        if (withView)
        {
            ASSERT_NO_FATAL_FAILURE(OpenView());
            ASSERT_TRUE(SongRestored()) << "the editor never applied the stored song";
        }
        ASSERT_TRUE(StartProcessing(plugin, kFrames, kRate));
        // The editor renders the restored song's phrases on its own threads after it became current: until
        // then a roll plays what is ready. Once the whole song plays, it is.
        Heards all;
        for (int32_t beat = 0; beat < 16; ++beat)
        {
            all.push_back(On(beat, static_cast<int64>(beat) * 24000));
            if (beat == 0 && heldChord)
                for (const int32_t pitch : kHeldChord)
                    all.push_back({true, pitch, 12000, 0});
        }
        Eventually(
            [&]
            {
                Stop(0);
                heard.clear();
                wall = 0;
                Roll(0, 16 * 24000);
            },
            all);
        ASSERT_EQ(OnsetsOf(heard).size(), all.size()) << ::testing::PrintToString(heard);
        Stop(0);
    }
    Instance CreateHere()
    {
        Instance instance;
        instance.component = owned(in_process_plugin::Create());
        if (instance.component->initialize(&host) != kResultOk) return {};
        instance.processor = FUnknownPtr<IAudioProcessor>(instance.component);
        instance.controller = FUnknownPtr<IEditController>(instance.component);
        return instance;
    }
    void OpenView()
    {
        view = owned(plugin.controller->createView(ViewType::kEditor));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kResultTrue);
    }
    // The saved state holds the four bars as the editor keeps them (with a view open).
    bool SongRestored()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const std::unique_ptr<Song> song = SongInState(GetState(plugin));
            if (song && !song->tracks.IsEmpty() && song->rootFragment->tempo < 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void Close()
    {
        if (!plugin.component) return;
        StopProcessing(plugin);
        if (view)
        {
            view->removed();
            view = nullptr;
        }
        Terminate(plugin);
    }

    // One block; its notes go into heard at the wall time.
    void Process(const HostTransport& t, int32 frames = kFrames)
    {
        Block block(frames);
        block.SetTransport(t.playing, t.samples, t.ppq, t.tempo);
        block.context.sampleRate = kRate;
        if (t.cycle)
        {
            block.context.state |= ProcessContext::kCycleActive | ProcessContext::kCycleValid;
            block.context.cycleStartMusic = t.cycleStart;
            block.context.cycleEndMusic = t.cycleEnd;
        }
        ASSERT_EQ(plugin.processor->process(block.data), kResultOk);
        for (const Event& event : block.Events())
        {
            if (event.type == Event::kNoteOnEvent)
                heard.push_back({true, event.noteOn.pitch, wall + event.sampleOffset, event.busIndex});
            else if (event.type == Event::kNoteOffEvent)
                heard.push_back({false, event.noteOff.pitch, wall + event.sampleOffset, event.busIndex});
        }
        lastBlockEvents = block.Events().size();
        wall += frames;
    }

    // The host stopped at a position (two blocks: the edge and one more), at a tempo.
    void Stop(int64 samples, double tempo = 120)
    {
        const double ppq = static_cast<double>(samples) / QuarterSamples(tempo);
        Process({.playing = false, .samples = samples, .ppq = ppq, .tempo = tempo});
        Process({.playing = false, .samples = samples, .ppq = ppq, .tempo = tempo});
    }

    // The host stopped at 0 at a tempo before the scenario's roll: the scenario's time starts after it.
    void StartStopped(double tempo)
    {
        Stop(0, tempo);
        heard.clear();
        wall = 0;
    }

    static double QuarterSamples(double tempo) { return kRate * 60.0 / tempo; }

    // The host rolls from a position for a number of wall samples. A host loop jumps back at its end, as
    // hosts that loop do: the block that would cross it ends there, and the next starts at the loop's start.
    void Roll(int64 from, int64 length, double tempo = 120,
              std::optional<std::pair<double, double>> loop = {})
    {
        const double quarter = QuarterSamples(tempo);
        int64 samples = from;
        const int64 end = wall + length;
        while (wall < end)
        {
            HostTransport t{
                .samples = samples, .ppq = static_cast<double>(samples) / quarter, .tempo = tempo};
            int32 frames = kFrames;
            if (loop)
            {
                t.cycle = true;
                t.cycleStart = loop->first;
                t.cycleEnd = loop->second;
                const auto loopEnd = static_cast<int64>(std::llround(loop->second * quarter));
                if (samples < loopEnd && samples + frames > loopEnd)
                    frames = static_cast<int32>(loopEnd - samples);
            }
            Process(t, frames);
            samples += frames;
            if (loop && samples >= static_cast<int64>(std::llround(loop->second * quarter)))
                samples = static_cast<int64>(std::llround(loop->first * quarter));
        }
    }

    // Runs a scenario from a stopped host until its onsets are the expected ones (the editor takes in a
    // restored song and a host tempo on its own thread, a moment after the host asked), and gives what was
    // heard the last time.
    Heards Eventually(const std::function<void()>& scenario, const Heards& expectedOnsets, int32 slack = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;)
        {
            heard.clear();
            wall = 0;
            scenario();
            const Heards ons = OnsetsOf(heard);
            bool match = ons.size() >= expectedOnsets.size();
            for (size_t i = 0; match && i < expectedOnsets.size(); ++i)
                match = ons[i].pitch == expectedOnsets[i].pitch && ons[i].bus == expectedOnsets[i].bus &&
                        std::llabs(ons[i].at - expectedOnsets[i].at) <= slack;
            if (match || std::chrono::steady_clock::now() > deadline) return heard;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // The editor's cursor (ticks), as its saved state holds it.
    int32_t Cursor()
    {
        const std::unique_ptr<Song> song = SongInState(GetState(plugin));
        return song ? song->GetViewState().timelinePosition : -1;
    }
    bool CursorBecomes(const std::function<bool(int32_t)>& wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (wanted(Cursor())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool inProcess = false;
    // The song also holds a chord through its first bar.
    bool heldChord = false;
    // The setting that keeps relative sync's start over the host's stops.
    bool keepSyncStart = false;
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    NamedHost host{"Test Host"};
    VST3::Hosting::Module::Ptr module;
    Instance plugin;
    std::vector<uint8_t> givenChunk;
    IPtr<IPlugView> view;
    Heards heard;
    int64 wall = 0;
    size_t lastBlockEvents = 0;
};

TEST_F(PluginHostTransport, TheSongFollowsTheHostsRollsJumpsLoopsAndTempos)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    struct row
    {
        const char* label;
        std::function<void(PluginHostTransport&)> scenario;
        Heards onsets; // the first onsets, at the host's wall time
        int32 slack = 0;
    };
    const row rows[] = {
        {"a roll from the start at 120",
         [](PluginHostTransport& t) { t.Roll(0, 100000); },
         {On(0, 0), On(1, 24000), On(2, 48000), On(3, 72000), On(4, 96000)}},
        {"a roll at 90",
         [](PluginHostTransport& t)
         {
             t.StartStopped(90);
             t.Roll(0, 100000, 90);
         },
         {On(0, 0), On(1, 32000), On(2, 64000), On(3, 96000)}},
        {"a roll at 140",
         [](PluginHostTransport& t)
         {
             t.StartStopped(140);
             t.Roll(0, 90000, 140);
         },
         {On(0, 0), On(1, 20571), On(2, 41143), On(3, 61714), On(4, 82286)},
         1},
        {"a roll from bar 3 starts with bar 3",
         [](PluginHostTransport& t) { t.Roll(8 * 24000, 30000); },
         {On(8, 0), On(9, 24000)}},
        {"a pre-roll: nothing before the host's 0, then the song from its start",
         [](PluginHostTransport& t) { t.Roll(-1024 - 300, 30000); },
         {On(0, 1324), On(1, 25324)}},
        // Ardour's window program splits its first cycle of a roll at its latency pre-roll: a block of 752
        // frames before the roll's position, then the cycle's last 272 frames from it. The note at the
        // position leaves at the start of the second block, where the host is at it.
        {"a first cycle split at the pre-roll's end, from the start and from bar 3",
         [](PluginHostTransport& t)
         {
             for (const int64 from : {int64{0}, int64{8 * 24000}})
             {
                 t.Process({.samples = from - 752, .ppq = (from - 752) / 24000.0}, 752);
                 t.Process({.samples = from, .ppq = from / 24000.0}, 272);
                 t.Roll(from + 272, 56 * kFrames);
                 if (from == 0) t.Stop(272 + 56 * kFrames);
             }
         },
         // The second roll's pre-roll starts at wall 1024 + 58 blocks.
         {On(0, 752), On(1, 24752), On(8, 1024 + 58 * kFrames + 752), On(9, 1024 + 58 * kFrames + 24752)}},
        {"the host jumps back to the start",
         [](PluginHostTransport& t)
         {
             t.Roll(0, 50000);
             t.Roll(0, 30000);
         },
         {On(0, 0), On(1, 24000), On(2, 48000), On(0, 50176), On(1, 74176)}},
        {"a host loop over bar 1 plays bar 1 again",
         [](PluginHostTransport& t) { t.Roll(0, 125000, 120, std::make_pair(0.0, 4.0)); },
         {On(0, 0), On(1, 24000), On(2, 48000), On(3, 72000), On(0, 96000), On(1, 120000)}},
        {"a tempo change mid-roll: from 120 to 90 on beat 1.5",
         [](PluginHostTransport& t)
         {
             t.Roll(0, 71 * kFrames);
             // The host's quarter notes last 32000 samples from here on. A host takes real time for its
             // blocks: the editor takes the tempo in meanwhile.
             const int64 s0 = 71 * kFrames;
             const double ppq0 = s0 / 24000.0;
             for (int64 i = 0; i < 100; ++i)
             {
                 const int64 s = s0 + i * kFrames;
                 t.Process({.samples = s, .ppq = ppq0 + static_cast<double>(s - s0) / 32000.0, .tempo = 90});
                 if (i < 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
             }
         },
         // Beat 2 at 36352 + (2 - 1.5147) * 32000, beat 3 one quarter of 32000 later.
         {On(0, 0), On(1, 24000), On(2, 51883), On(3, 83883)},
         2},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.label);
        Eventually(
            [&]
            {
                Stop(0);
                wall = 0;
                heard.clear();
                r.scenario(*this);
            },
            r.onsets, r.slack);
        const Heards ons = OnsetsOf(heard);
        ASSERT_GE(ons.size(), r.onsets.size()) << ::testing::PrintToString(heard);
        for (size_t i = 0; i < r.onsets.size(); ++i)
        {
            EXPECT_EQ(ons[i].pitch, r.onsets[i].pitch) << i;
            EXPECT_NEAR(static_cast<double>(ons[i].at), static_cast<double>(r.onsets[i].at), r.slack) << i;
            EXPECT_EQ(ons[i].bus, 0) << i;
        }
        // Every note that started ends: half a beat later, at a jump, or with the host's stop.
        Stop(0);
        for (const Heard& on : ons)
        {
            int32 offs = 0;
            for (const Heard& off : heard)
                if (!off.on && off.pitch == on.pitch && off.at > on.at) ++offs;
            EXPECT_GE(offs, 1) << on;
        }
    }
}

TEST_F(PluginHostTransport, AStopReleasesWhatSoundsOnceAndTheCursorStaysWhereTheHostStopped)
{
    heldChord = true;
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // Beat 2 sounds from 48000 to 60000, over the chord of the first bar; the host stops at 50176, in the
    // middle of it.
    Heards ons{On(0, 0)};
    for (const int32_t pitch : kHeldChord)
        ons.push_back({true, pitch, 12000, 0});
    ons.push_back(On(1, 24000));
    ons.push_back(On(2, 48000));
    Eventually([&] { Roll(0, 50176); }, ons);
    const Heards rolled = heard;
    heard.clear();
    Process({.playing = false, .samples = 50176, .ppq = 50176 / 24000.0});
    EXPECT_TRUE(OnsetsOf(heard).empty());
    // The stop is sent once: the blocks after it are quiet, also once the editor has taken the stop in.
    for (int i = 0; i < 6; ++i)
    {
        Process({.playing = false, .samples = 50176, .ppq = 50176 / 24000.0});
        EXPECT_EQ(lastBlockEvents, 0u) << "block " << i << " after the stop";
        if (i == 2) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Each note sounding at the stop gets exactly one note-off, in the stop's block; nothing else does.
    std::map<int32, int32_t> offs;
    for (const Heard& h : heard)
        if (!h.on)
        {
            ++offs[h.pitch];
            EXPECT_EQ(h.at, wall - 7 * kFrames) << h;
        }
    std::map<int32, int32_t> sounding{{kFirstPitch + 2, 1}};
    for (const int32_t pitch : kHeldChord)
        sounding[pitch] = 1;
    EXPECT_EQ(offs, sounding) << ::testing::PrintToString(heard) << " after the roll "
                              << ::testing::PrintToString(rolled);
    // The cursor rests where the host stopped: tick 535 of 50176 samples at 120.
    constexpr int32_t kStoppedAt = 50176 * kBeatTicks / 24000;
    EXPECT_TRUE(CursorBecomes([](int32_t tick) { return tick == kStoppedAt; })) << Cursor();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Cursor(), kStoppedAt);
}

TEST_F(PluginHostTransport, WithoutEverOpeningItsViewTheSongPlaysAndTheHostGetsItsStateBackByteForByte)
{
    // Open has heard all sixteen beats of a roll from the start, with no view ever made.
    ASSERT_NO_FATAL_FAILURE(Open(false, false));
    // A locate to bar 3 plays bar 3; the stop in the middle of its second beat releases that beat. The
    // editor takes the host's earlier stop in on its own thread: a window the song is busy for then goes out
    // a block late (never lost), so the roll is tried until the song is free at the locate, as Open's is.
    Eventually(
        [&]
        {
            Stop(0);
            heard.clear();
            wall = 0;
            Roll(8 * 24000, 30000);
            Process({.playing = false, .samples = 8 * 24000 + 30000, .ppq = 8 + 30000 / 24000.0});
        },
        {On(8, 0), On(9, 24000)});
    const Heards ons = OnsetsOf(heard);
    ASSERT_GE(ons.size(), 2u) << ::testing::PrintToString(heard);
    EXPECT_EQ(ons[0], On(8, 0));
    EXPECT_EQ(ons[1], On(9, 24000));
    EXPECT_NE(std::find(heard.begin(), heard.end(), Heard{false, kFirstPitch + 9, wall - kFrames, 0}),
              heard.end())
        << ::testing::PrintToString(heard);
    // Nobody could change the song without a view: a save gives the host's bytes back exactly.
    EXPECT_EQ(GetState(plugin), givenChunk);

    // The host opens the view later: the editor shows that song at the geometry of the state.
    ASSERT_NO_FATAL_FAILURE(OpenView());
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 1300);
    EXPECT_EQ(size.getHeight(), 700);
    EXPECT_TRUE(SongRestored());
}

TEST_F(PluginHostTransport, AStateGivenWhileTheEngineStartsIsTheOneThatPlaysAndIsSaved)
{
    // Open hears all sixteen beats of the second chunk; none of the first (pitches 30 to 45) may sound.
    ASSERT_NO_FATAL_FAILURE(Open(false, false, FourBarChunk(30)));
    for (const Heard& h : heard)
        EXPECT_GE(h.pitch, kFirstPitch) << h;
    heard.clear();
    wall = 0;
    Roll(0, 16 * 24000);
    for (const Heard& h : heard)
        EXPECT_GE(h.pitch, kFirstPitch) << h;
    EXPECT_EQ(GetState(plugin), givenChunk);
}

TEST_F(PluginHostTransport, RelativeSyncStartsFromTheEditorsCursorWhereverTheHostStarts)
{
    struct row
    {
        bool relative;
        int32 firstBeat; // of the roll from host beat 2 with the editor's cursor on beat 4
    };
    for (const row& r : {row{true, 4}, row{false, 2}})
    {
        SCOPED_TRACE(r.relative ? "relative sync on" : "relative sync off");
        ASSERT_NO_FATAL_FAILURE(Open(r.relative));
        // The host's cursor, moved while stopped, puts the editor's on beat 4 (bar 2); the host then starts
        // from its beat 2. The editor takes the start in on its own thread: a first window the song is busy
        // for goes out a block late (never lost), so the scenario is tried until the song is free at the
        // start.
        bool cursorMoved = true;
        Eventually(
            [&]
            {
                Stop(0);
                Process({.playing = false, .samples = 96000, .ppq = 4});
                cursorMoved =
                    cursorMoved && CursorBecomes([](int32_t tick) { return tick == 4 * kBeatTicks; });
                heard.clear();
                wall = 0;
                Roll(48000, 30000);
            },
            {On(r.firstBeat, 0), On(r.firstBeat + 1, 24000)});
        ASSERT_TRUE(cursorMoved) << Cursor();
        const Heards ons = OnsetsOf(heard);
        ASSERT_GE(ons.size(), 2u) << ::testing::PrintToString(heard);
        EXPECT_EQ(ons[0], On(r.firstBeat, 0));
        EXPECT_EQ(ons[1], On(r.firstBeat + 1, 24000));
        Stop(0);
        Close();
    }
}

// The plug-in object made in the test's process: the user's hand reaches its song view.
class PluginHostTransportHere : public PluginHostTransport
{
public:
    PluginHostTransportHere() { inProcess = true; }

    // A left click on the song view's timeline, in the lower half of the row, just past the cursor's grab,
    // handed to the view on the editor window's thread as the window hands it a press; the cursor after it.
    int32_t ClickTimelinePastTheCursor()
    {
        TESKEditor* editor = in_process_plugin::EditorOf(plugin.component.get());
        UIWindowBase* window = editor != nullptr ? editor->GetWindow() : nullptr;
        if (window == nullptr) return -1;
        std::atomic<int32_t> cursor{-2};
        window->PostLambda(
            [&](PMessage*, void*)
            {
                auto* view = dynamic_cast<SongView*>(window->GetRootElement()->FindIf(
                    [](UIElement* element) { return dynamic_cast<SongView*>(element) != nullptr; }));
                if (view == nullptr || view->timeline_segment_index < 0)
                {
                    cursor.store(-1);
                    return true;
                }
                segmentinfo& row = view->segments[static_cast<size_t>(view->timeline_segment_index)];
                const int32_t at = view->timeline_position.load();
                // Clear of the cursor's grab, near enough for the click to snap back onto its beat.
                const int32_t past =
                    view->PixelsToTicks(static_cast<int32_t>(PFontManager::ScaleSize(0.5f))) + 24;
                const float x = static_cast<float>(view->header_width) + view->idea_column_width + 6 +
                                static_cast<float>(view->TicksToPixels(at + past - row.start)) + 1;
                const float y = static_cast<float>(row.y + row.height - 2);
                view->HandleTimelinePress(&row, PPoint{x, y}, SongView::kLeftButton, 1, 0);
                cursor.store(view->timeline_position.load());
                return true;
            });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (cursor.load() == -2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return cursor.load();
    }

    // Where relative sync would start and why, for the reader of a start that played nothing: the start tick
    // it keeps (-1: taken from the cursor at the next start), the editor's cursor, how many cursor moves the
    // editor counted as the user's (each makes the next start read the cursor again), and where the song
    // played last.
    std::string SyncState()
    {
        TESKEditor* editor = in_process_plugin::EditorOf(plugin.component.get());
        const HostTransportState& state = GetHostTransport();
        std::string text = "kept start tick " + std::to_string(state.cachedStartTick.load()) +
                           ", song position " + std::to_string(state.songPosition.load());
        if (editor == nullptr) return text + ", no editor";
        return text + ", the editor's cursor " + std::to_string(editor->GetTransportModel().Cursor()) +
               ", user moves " + std::to_string(editor->CursorMovesByUser()) +
               (editor->IsReady() ? "" : ", the editor not ready");
    }
};

TEST_F(PluginHostTransportHere, ATimelineClickMakesRelativeSyncStartFromTheCursorAgainWhereverItWas)
{
    // Relative sync keeps the start it took (the cursor at the first roll, 0) over the host's stops, until
    // the user clicks the timeline.
    keepSyncStart = true;
    ASSERT_NO_FATAL_FAILURE(Open(true));
    // A first window the song is busy for goes out a block late (never lost): the host's stop and start are
    // tried until the song is free at the start.
    auto rollFromHostStart = [&](int64 stoppedAt, const Heards& expected)
    {
        Eventually(
            [&]
            {
                Stop(stoppedAt);
                heard.clear();
                wall = 0;
                Roll(0, 30000);
            },
            expected);
        return OnsetsOf(heard);
    };
    // The host stops on its beat 3: the editor's cursor follows it there, and the start is kept.
    Stop(72000);
    ASSERT_TRUE(CursorBecomes([](int32_t tick) { return tick == 3 * kBeatTicks; })) << Cursor();
    Heards ons = rollFromHostStart(72000, {On(0, 0)});
    ASSERT_GE(ons.size(), 1u) << ::testing::PrintToString(heard) << "; " << SyncState();
    EXPECT_EQ(ons[0], On(0, 0)) << "the kept start; " << SyncState();

    // The host stops on its beat 4; a click beside the cursor leaves it there, and the next start is it.
    Stop(96000);
    ASSERT_TRUE(CursorBecomes([](int32_t tick) { return tick == 4 * kBeatTicks; })) << Cursor();
    ASSERT_EQ(ClickTimelinePastTheCursor(), 4 * kBeatTicks) << "the click snaps onto the cursor's beat";
    ons = rollFromHostStart(96000, {On(4, 0), On(5, 24000)});
    ASSERT_GE(ons.size(), 2u) << ::testing::PrintToString(heard) << "; " << SyncState();
    EXPECT_EQ(ons[0], On(4, 0)) << "the start is taken from the cursor again; " << SyncState();
    EXPECT_EQ(ons[1], On(5, 24000));
    Stop(0);
}

// The host puts its state in place again (a session reverted) after relative sync took its start, its song's
// cursor resting on beat 2: that is no move of the user's, and the next start is still the kept one.
TEST_F(PluginHostTransportHere, AHostsStateTakenAfterTheStartLeavesRelativeSyncsKeptStart)
{
    keepSyncStart = true;
    ASSERT_NO_FATAL_FAILURE(Open(true));
    Stop(72000);
    ASSERT_TRUE(CursorBecomes([](int32_t tick) { return tick == 3 * kBeatTicks; })) << Cursor();
    ASSERT_EQ(SetState(plugin, FourBarChunk(kFirstPitch, false, 2 * kBeatTicks)), kResultOk);
    ASSERT_TRUE(CursorBecomes([](int32_t tick) { return tick == 2 * kBeatTicks; }))
        << "the host's song was not taken: " << Cursor();
    Eventually(
        [&]
        {
            Stop(72000);
            heard.clear();
            wall = 0;
            Roll(0, 30000);
        },
        {On(0, 0)});
    const Heards ons = OnsetsOf(heard);
    ASSERT_GE(ons.size(), 1u) << ::testing::PrintToString(heard) << "; " << SyncState();
    EXPECT_EQ(ons[0], On(0, 0)) << "the kept start; " << SyncState();
    Stop(0);
}

// The song's end of playback reaches a held-up window only after the host's locate that followed it: the
// cursor stays at the host's place, and the move is no user's, so relative sync keeps its start.
TEST_F(PluginHostTransportHere, AnEndOfPlaybackTakenAfterALaterHostLocateLeavesTheCursorAndTheKeptStart)
{
    keepSyncStart = true;
    ASSERT_NO_FATAL_FAILURE(Open(true));
    TESKEditor* editor = in_process_plugin::EditorOf(plugin.component.get());
    ASSERT_NE(editor, nullptr);
    UIWindowBase* window = editor->GetWindow();
    ASSERT_NE(window, nullptr);
    const uint32_t locatesAtEnd = editor->HostLocatesPosted();
    const uint32_t moves = editor->CursorMovesByUser();
    Stop(72000);
    ASSERT_TRUE(CursorBecomes([](int32_t tick) { return tick == 3 * kBeatTicks; })) << Cursor();
    PMessage ended(FourCC("Sto0"));
    ended.AddInt32("newpos", 16 * kBeatTicks);
    ended.AddInt32("locates", static_cast<int32_t>(locatesAtEnd));
    window->PostMessage(&ended);
    std::atomic<bool> taken{false};
    window->PostLambda(
        [&](PMessage*, void*)
        {
            taken.store(true);
            return true;
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!taken.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(taken.load());
    EXPECT_EQ(Cursor(), 3 * kBeatTicks) << "the late end of playback moved the cursor over the host's locate";
    EXPECT_EQ(editor->CursorMovesByUser(), moves) << SyncState();
    Eventually(
        [&]
        {
            Stop(72000);
            heard.clear();
            wall = 0;
            Roll(0, 30000);
        },
        {On(0, 0)});
    const Heards ons = OnsetsOf(heard);
    ASSERT_GE(ons.size(), 1u) << ::testing::PrintToString(heard) << "; " << SyncState();
    EXPECT_EQ(ons[0], On(0, 0)) << "the kept start; " << SyncState();
    Stop(0);
}

} // namespace
} // namespace plugin_host_transport_test
