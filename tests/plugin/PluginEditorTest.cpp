// The bundle with its editor running: the view opens the editor (painting in memory, the host giving no X11
// window here), a song given before the editor existed is applied after its start-up, and the process block
// follows the host's transport, sending the song's notes on the bus and channel of their port.
#include "tests/plugin/VST3TestHost.h"

#include "editor/recaster/MIDIRecasterContext.h"
#include "framework/PBuffer.h"
#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastStateChunk.h"
#include "model/song/KeyedValueTable.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/PluginStateChunk.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

namespace plugin_editor_test
{

namespace
{
using namespace vst3_test_host;

int32_t CountThreads()
{
    int32_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

constexpr int32_t kTopChannel = 0xFF; // port 15, channel 16

// The test's song; with recasterState, the recaster's state chunk in its editor state.
std::vector<uint8_t> SongChunk(const PBuffer* recasterState = nullptr)
{
    auto song = hub_test::MakeSong(4);
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, kTopChannel, {{0, 256, 60}, {1024, 256, 62}});
    if (recasterState != nullptr)
        song->viewState.Set(MIDIRecasterContext::kStateKey,
                            KeyedValue(KeyedByteBlock(recasterState->Data(),
                                                      recasterState->Data() + recasterState->Length())));
    PBuffer body;
    EXPECT_EQ(song->FlattenBinary(&body), 0);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20},
                     std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

// Whether the plug-in's saved state holds the test's song (it does once the editor restored it).
bool StateHoldsTestSong(const std::vector<uint8_t>& state)
{
    const ParsedStateChunk parsed = ParseStateChunk(state, 0);
    if (parsed.result <= 0 || parsed.stateLength == 0) return false;
    PBuffer body = PBuffer::Borrow(state.data() + parsed.stateStart, parsed.stateLength);
    Song song;
    if (song.Unflatten(&body) != 0) return false;
    for (Track* track : song.tracks)
        if (track != nullptr && track->GetChannel() == kTopChannel) return true;
    return false;
}

// The recaster's options in the plug-in's saved state; none when it holds no recaster state that reads.
std::optional<RecastOptions> RecastOptionsIn(const std::vector<uint8_t>& state)
{
    const ParsedStateChunk parsed = ParseStateChunk(state, 0);
    if (parsed.result <= 0 || parsed.stateLength == 0) return std::nullopt;
    PBuffer body = PBuffer::Borrow(state.data() + parsed.stateStart, parsed.stateLength);
    Song song;
    if (song.Unflatten(&body) != 0) return std::nullopt;
    const KeyedValue* stored = song.viewState.Find(MIDIRecasterContext::kStateKey);
    const KeyedByteBlock* block = stored != nullptr ? std::get_if<KeyedByteBlock>(stored) : nullptr;
    if (block == nullptr) return std::nullopt;
    PBuffer chunk = PBuffer::Borrow(block->data(), static_cast<int32_t>(block->size()));
    RecastEngine engine;
    RecastRestoredState restored;
    if (UnflattenRecastState(engine, chunk, restored) != 0) return std::nullopt;
    return engine.options;
}

class PluginEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A sanitizer's runtime starts a thread of its own at the process's first thread start (the thread
        // checker's background thread) and keeps it to the end: one started and joined here puts it among
        // the threads before the test, so that the count at its end compares only the plug-in's threads.
        std::thread([] {}).join();
        threadsBefore = CountThreads();
        ASSERT_TRUE(scratch.Ok());
        std::string error;
        module = VST3::Hosting::Module::create(BundlePath(), error);
        ASSERT_TRUE(module) << error;
        plugin = Create(*module, &host);
        ASSERT_TRUE(plugin.Ok());
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(hostDirectory.c_str()), 0);
        if (view)
        {
            view->removed();
            view = nullptr;
        }
        if (plugin.component) Terminate(plugin);
        module.reset();
    }

    // Opens the view as a Linux host does and waits until the editor has applied the song given before.
    void OpenEditorWithSong(const std::vector<uint8_t>& chunk = SongChunk())
    {
        ASSERT_EQ(SetState(plugin, chunk), kResultOk);
        view = owned(plugin.controller->createView(ViewType::kEditor));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
        ASSERT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kResultTrue);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultTrue);
        EXPECT_EQ(size.getWidth(), 1300);
        EXPECT_EQ(size.getHeight(), 700);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool restored = false;
        while (!restored && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            restored = StateHoldsTestSong(GetState(plugin));
        }
        ASSERT_TRUE(restored) << "the editor never applied the stored song";
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    // The SDK's host application counts no references: it lives as long as the fixture.
    NamedHost host{"Test Host"};
    std::unique_ptr<NamedHost> namedHost; // a test's own host name, kept until the plug-in is terminated
    VST3::Hosting::Module::Ptr module;
    Instance plugin;
    IPtr<IPlugView> view;
    int32_t threadsBefore = 0;
    std::string hostDirectory = std::filesystem::current_path().string();
};

struct Sent
{
    int32 bus;
    int32 channel;
    int32 offset;
    uint16 type;
    int32 pitch;
};

std::vector<Sent> Notes(Block& block)
{
    std::vector<Sent> notes;
    for (const Event& event : block.Events())
    {
        if (event.type == Event::kNoteOnEvent)
            notes.push_back(
                {event.busIndex, event.noteOn.channel, event.sampleOffset, event.type, event.noteOn.pitch});
        else if (event.type == Event::kNoteOffEvent)
            notes.push_back(
                {event.busIndex, event.noteOff.channel, event.sampleOffset, event.type, event.noteOff.pitch});
    }
    return notes;
}

TEST_F(PluginEditor, ASongNoteLeavesOnItsPortsBusAndChannelAndTheStopReleasesIt)
{
    // The host's current directory is one of its own; the plug-in resolves every path explicitly.
    ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
    char* startDir = get_current_dir_name();
    const std::string cwd = startDir;
    free(startDir);
    OpenEditorWithSong();
    ASSERT_TRUE(StartProcessing(plugin, 512));

    // The editor renders the restored song's phrases after it became current; until then a start plays
    // nothing, so the host stops and starts again until it does (a slow checking build may need a few
    // rounds).
    std::vector<Sent> notes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (notes.empty() && std::chrono::steady_clock::now() < deadline)
    {
        Block stopped(512);
        stopped.SetTransport(false, 0, 0);
        ASSERT_EQ(plugin.processor->process(stopped.data), kResultOk);
        // The host starts 3 samples late: that is the song's start.
        Block start(512);
        start.SetTransport(true, 3, 3.0 / 24000.0);
        ASSERT_EQ(plugin.processor->process(start.data), kResultOk);
        notes = Notes(start);
        if (notes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(notes[0].bus, 15);
    EXPECT_EQ(notes[0].channel, 15);
    EXPECT_EQ(notes[0].offset, 0);
    EXPECT_EQ(notes[0].pitch, 60);

    Block playing(512);
    playing.SetTransport(true, 515, 515 / 24000.0);
    ASSERT_EQ(plugin.processor->process(playing.data), kResultOk);

    // The stop edge releases what sounds.
    Block stop(512);
    stop.SetTransport(false, 1027, 1027 / 24000.0);
    ASSERT_EQ(plugin.processor->process(stop.data), kResultOk);
    bool released = false;
    for (const Sent& note : Notes(stop))
        if (note.type == Event::kNoteOffEvent && note.pitch == 60 && note.bus == 15 && note.channel == 15)
            released = true;
    EXPECT_TRUE(released);
    StopProcessing(plugin);

    // Closing the view keeps the editor; ending the plug-in and unloading the module ends every thread it
    // made (the application looper, the editor's window, meter and loader threads, the start-up job).
    view->removed();
    view = nullptr;
    Terminate(plugin);
    module.reset();
    EXPECT_EQ(CountThreads(), threadsBefore);
    char* now = get_current_dir_name();
    EXPECT_EQ(std::string(now), cwd);
    free(now);
}

TEST_F(PluginEditor, TheEditorFollowsHostResizesOfThreePixelsOrMoreAndSavesItsSize)
{
    OpenEditorWithSong();
    struct row
    {
        int32 width;
        int32 height;
        int32 expectedWidth;
        int32 expectedHeight;
    };
    const row rows[] = {
        {1302, 701, 1300, 700}, // a host's rounding is no resize
        {1500, 800, 1500, 800},
        {1498, 802, 1500, 800},
        {1500, 803, 1500, 803},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.width);
        ViewRect requested(0, 0, r.width, r.height);
        ASSERT_EQ(view->onSize(&requested), kResultTrue);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultTrue);
        EXPECT_EQ(size.getWidth(), r.expectedWidth);
        EXPECT_EQ(size.getHeight(), r.expectedHeight);
    }
    // What the host may ask for stays within the editor's limits.
    ViewRect wanted(0, 0, 100, 50000);
    ASSERT_EQ(view->checkSizeConstraint(&wanted), kResultTrue);
    EXPECT_EQ(wanted.getWidth(), 630);
    EXPECT_EQ(wanted.getHeight(), 10000);
    EXPECT_EQ(view->canResize(), kResultTrue);

    // Closing the view stores the window's size; the next save carries it.
    view->removed();
    view = nullptr;
    const std::vector<uint8_t> state = GetState(plugin);
    const ParsedStateChunk parsed = ParseStateChunk(state, 0);
    EXPECT_GT(parsed.result, 0);
    EXPECT_EQ(parsed.geometry.width, 1500);
    EXPECT_EQ(parsed.geometry.height, 803);
}

// The recaster's state rides in the host's state with the song: each Modern division, "1/32" among them,
// that a state from the host holds reaches the editor's recaster, and the state the host saves next holds it
// again.
TEST_F(PluginEditor, EachModernDivisionInTheHostsStateComesBackInTheNextSave)
{
    // Each case's strong accent tells its state from the one before.
    auto recasterState = [](int16_t division)
    {
        RecastEngine engine;
        engine.options.fModernDivision = division;
        engine.options.fStrongAccent = static_cast<int16_t>(40 + division);
        PBuffer out;
        FlattenRecastState(engine, out);
        return out;
    };
    bool opened = false;
    for (const int16_t division : {int16_t{0}, int16_t{1}, int16_t{2}, int16_t{3}})
    {
        SCOPED_TRACE(division);
        const PBuffer given = recasterState(division);
        if (!opened)
        {
            OpenEditorWithSong(SongChunk(&given));
            opened = true;
        }
        else
        {
            ASSERT_EQ(SetState(plugin, SongChunk(&given)), kResultOk);
        }
        std::optional<RecastOptions> saved;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline)
        {
            saved = RecastOptionsIn(GetState(plugin));
            if (saved && saved->fStrongAccent == 40 + division) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(saved && saved->fStrongAccent == 40 + division) << "the editor never took the state";
        EXPECT_EQ(saved->fModernDivision, division);
    }
}

TEST_F(PluginEditor, ASampleRateSetBeforeTheEditorExistedIsTheOneItPlaysAt)
{
    // The host sets up 44.1 kHz before the window was ever opened.
    ASSERT_TRUE(StartProcessing(plugin, 512, 44100));
    OpenEditorWithSong();
    constexpr double kSamplesPerQuarter = 22050.0;
    auto play = [&](int64 samples)
    {
        Block block(512);
        block.SetTransport(true, samples, static_cast<double>(samples) / kSamplesPerQuarter);
        block.context.sampleRate = 44100;
        EXPECT_EQ(plugin.processor->process(block.data), kResultOk);
        return Notes(block);
    };
    std::vector<Sent> first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (first.empty() && std::chrono::steady_clock::now() < deadline)
    {
        Block stopped(512);
        stopped.SetTransport(false, 0, 0);
        ASSERT_EQ(plugin.processor->process(stopped.data), kResultOk);
        first = play(0);
        if (first.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(first.empty());
    // The second note starts on bar 2: 4 quarter notes, 88200 samples at 44.1 kHz (96000 at 48 kHz). The
    // blocks come at the pace a host's audio thread asks for them, which the song's render ahead is made for.
    // A machine too busy to keep that pace can make the render miss the note, or send it a block late: such a
    // pass is run again from the start. What is judged is the rate: at 48 kHz the note would come 7,800
    // samples later, far outside the two blocks a late render can cost.
    constexpr int64 kAt44100 = 88200;
    int64 found = -1;
    for (int pass = 0; pass < 3 && found != kAt44100; ++pass)
    {
        if (found >= 0 && std::abs(found - kAt44100) > 2 * 512) break; // a wrong place, not a late one
        found = -1;
        Block stopped(512);
        stopped.SetTransport(false, 0, 0);
        ASSERT_EQ(plugin.processor->process(stopped.data), kResultOk);
        play(0);
        const auto began = std::chrono::steady_clock::now();
        for (int64 start = 512; start < 100000 && found < 0; start += 512)
        {
            std::this_thread::sleep_until(began + std::chrono::microseconds(start * 1'000'000 / 44100));
            for (const Sent& note : play(start))
                if (note.type == Event::kNoteOnEvent && note.pitch == 62) found = start + note.offset;
        }
    }
    EXPECT_NEAR(static_cast<double>(found), static_cast<double>(kAt44100), 2 * 512.0);
    StopProcessing(plugin);
}

TEST_F(PluginEditor, MovingTheHostCursorWhileStoppedMovesTheEditorsCursor)
{
    OpenEditorWithSong();
    ASSERT_TRUE(StartProcessing(plugin, 512));
    // One second at 120 and 48 kHz: two quarter notes, tick 512.
    auto cursorInState = [&]
    {
        const std::vector<uint8_t> state = GetState(plugin);
        const ParsedStateChunk parsed = ParseStateChunk(state, 0);
        if (parsed.result <= 0) return -1;
        PBuffer body = PBuffer::Borrow(state.data() + parsed.stateStart, parsed.stateLength);
        Song song;
        return song.Unflatten(&body) == 0 ? song.GetViewState().timelinePosition : -1;
    };
    int32_t cursor = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cursor != 512 && std::chrono::steady_clock::now() < deadline)
    {
        Block stopped(512);
        stopped.SetTransport(false, 48000, 2.0);
        ASSERT_EQ(plugin.processor->process(stopped.data), kResultOk);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cursor = cursorInState();
    }
    EXPECT_EQ(cursor, 512);
    StopProcessing(plugin);
}

TEST_F(PluginEditor, TheHostLoopSplitsTheBlockExceptInTheHostsThatLoopThemselves)
{
    struct row
    {
        const char* hostName;
        int32 pitch; // what sounds at the loop's end, 256 frames into the block
    };
    // A loop over bar 1 (quarter notes 0 to 4, samples 0 to 96000): the block at 95744 crosses its end.
    const row rows[] = {{"Test Host", 60}, {"Cubase Pro 13", 62}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.hostName);
        if (view)
        {
            view->removed();
            view = nullptr;
        }
        Terminate(plugin);
        // The plug-in holds its host until it is terminated (perhaps in TearDown): the host outlives the row.
        namedHost = std::make_unique<NamedHost>(r.hostName);
        plugin = Create(*module, namedHost.get());
        ASSERT_TRUE(plugin.Ok());
        OpenEditorWithSong();
        ASSERT_TRUE(StartProcessing(plugin, 512));
        auto play = [&](int64 samples)
        {
            Block block(512);
            block.SetTransport(true, samples, static_cast<double>(samples) / 24000.0);
            block.context.state |= ProcessContext::kCycleActive | ProcessContext::kCycleValid;
            block.context.cycleStartMusic = 0;
            block.context.cycleEndMusic = 4;
            EXPECT_EQ(plugin.processor->process(block.data), kResultOk);
            return Notes(block);
        };
        // The blocks come at a host's pace, which the song's render ahead is made for. A machine too busy to
        // keep it can make the render miss the loop's start: such a pass (nothing at the loop's end) is run
        // again; a wrong note is not.
        std::vector<int32> onsets;
        for (int pass = 0; pass < 3 && onsets.empty(); ++pass)
        {
            std::vector<Sent> first;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Each try restarts the render ahead from the song's start: a machine slower than the pause
            // would never catch up, so the pause grows.
            auto pause = std::chrono::milliseconds(100);
            while (first.empty() && std::chrono::steady_clock::now() < deadline)
            {
                Block stopped(512);
                stopped.SetTransport(false, 0, 0);
                ASSERT_EQ(plugin.processor->process(stopped.data), kResultOk);
                std::this_thread::sleep_for(pause);
                first = play(0);
                pause = std::min(pause * 2, std::chrono::milliseconds(3200));
            }
            ASSERT_FALSE(first.empty());
            const auto began = std::chrono::steady_clock::now();
            const auto due = [&](int64 start)
            { std::this_thread::sleep_until(began + std::chrono::microseconds(start * 1'000'000 / 48000)); };
            for (int64 start = 512; start < 95744; start += 512)
            {
                due(start);
                play(start);
            }
            due(95744);
            for (const Sent& note : play(95744))
                if (note.type == Event::kNoteOnEvent && note.offset == 256) onsets.push_back(note.pitch);
        }
        EXPECT_EQ(onsets, std::vector<int32>{r.pitch});
        StopProcessing(plugin);
        view->removed();
        view = nullptr;
        Terminate(plugin);
    }
}

} // namespace
} // namespace plugin_editor_test
