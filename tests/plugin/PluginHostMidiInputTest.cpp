// The host's MIDI input plays at its frame: the plug-in object made in the test's process, its editor up,
// is given a note at a sample offset of a block as a host gives it, played live on a track's instrument in
// the plug-in's own synthesiser. The note sounds from that frame of the block's output (to the frame on an
// SFZ instrument, at FluidSynth's first 64-frame step at or after it on a sound font), and a recording
// keeps the frame distances of the host's notes, however fast or slowly the host runs its blocks.
#include "tests/plugin/InProcessPlugin.h"
#include "tests/plugin/VST3TestHost.h"

#include "editor/SongRecording.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/vst/PlugByteChunk.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/SF2Roster.h"
#include "plugin/PluginStateChunk.h"
#include "ui/window/UIWindowBase.h"

#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

namespace plugin_host_midi_input_test
{

namespace
{
using namespace vst3_test_host;

constexpr int32 kBlock = 512;
constexpr int32_t kRate = 48000;
constexpr int32_t kFontChannel = 5;
constexpr int32_t kSfzChannel = 6;

// Two bars and one empty MIDI track, for a take to go to.
std::vector<uint8_t> SongChunk()
{
    auto song = hub_test::MakeSong(2);
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {});
    PBuffer body;
    EXPECT_EQ(song->FlattenBinary(&body), 0);
    IByteChunk chunk;
    AppendStateChunk(chunk, StateGeometry{1300, 700, 10, 20},
                     std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
    return std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end());
}

class PluginHostMidiInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        ASSERT_TRUE(scratch.Ok());
        plugin.component = owned(in_process_plugin::Create());
        ASSERT_EQ(plugin.component->initialize(&host), kResultOk);
        plugin.processor = FUnknownPtr<IAudioProcessor>(plugin.component);
        plugin.controller = FUnknownPtr<IEditController>(plugin.component);
        ASSERT_TRUE(plugin.Ok());
        ASSERT_EQ(SetState(plugin, SongChunk()), kResultOk);
        ASSERT_TRUE(StartProcessing(plugin, kBlock, kRate));
        view = owned(plugin.controller->createView(ViewType::kEditor));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kResultTrue);
        platform = dynamic_cast<HeadlessPlatform*>(Platform::Current());
        ASSERT_NE(platform, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return in_process_plugin::StartupHandedOver(plugin.component.get()); }))
            << "the editor's start-up never took the host's song";
        // The plug-in's synthesiser, with a drum kit on one channel (its claves start at once) and a sine SFZ
        // on another.
        roster = SF2Roster::Instance();
        ASSERT_NE(roster, nullptr);
        font = roster->Load(kGeneralMidiFont.c_str());
        ASSERT_GT(font, 0) << roster->LastError();
        roster->SetChannelProgram(font, 0, 128, kFontChannel);
        sfz_test::WriteWav(scratch / "a440.wav", sfz_test::SineFrames({{440.0, 1.0}}, kRate), kRate);
        std::ofstream(scratch / "sine.sfz")
            << "<region> sample=a440.wav pitch_keycenter=69 ampeg_release=0.01\n";
        sfz = roster->Load((scratch / "sine.sfz").c_str());
        ASSERT_GE(sfz, sound_font_id::kFirstSfzId) << roster->LastError();
        roster->SetChannelProgram(sfz, 0, 0, kSfzChannel);
        targets = hub_test::MakeSong(1);
        pianoTrack = hub_test::AddNoteTrack(*targets, InstrumentKind::kSoundFont, kFontChannel, {});
        sfzTrack = hub_test::AddNoteTrack(*targets, InstrumentKind::kSoundFont, kSfzChannel, {});
    }
    void TearDown() override
    {
        RTMidiEventHandler::Get().StopRecording();
        RTMidiEventHandler::Get().SetLiveTarget(nullptr, nullptr);
        if (roster != nullptr)
        {
            if (font > 0) roster->Unload(font);
            if (sfz > 0) roster->Unload(sfz);
        }
        if (view)
        {
            view->removed();
            view = nullptr;
        }
        if (plugin.component)
        {
            StopProcessing(plugin);
            Terminate(plugin);
        }
    }

    // Runs the platform's main-thread jobs, as a host's run loop does, until done or 60 s.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            platform->PumpPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // One stopped block of the host's, with note-ons of keys at the offsets given (none: a block of
    // silence); its output's left side.
    std::vector<float> Process(std::vector<std::pair<int32, int16>> notes = {})
    {
        Block block(kBlock);
        block.SetTransport(false, 0, 0);
        for (const auto& [offset, key] : notes)
        {
            Event event{};
            event.type = Event::kNoteOnEvent;
            event.sampleOffset = offset;
            event.noteOn.pitch = key;
            event.noteOn.velocity = 0.8f;
            block.inputEvents.addEvent(event);
        }
        EXPECT_EQ(plugin.processor->process(block.data), kResultOk);
        return block.left;
    }
    // The bus of the plug-in's editor: the recording is its own input's, asked for as its code.
    uint64_t EditorBus()
    {
        TESKEditor* editor = in_process_plugin::EditorOf(plugin.component.get());
        return editor != nullptr && editor->GetBusContext() != nullptr ? editor->GetBusContext()->Bus() : 0;
    }
    // Runs a job on the editor's window thread and waits for it.
    void OnWindow(std::function<void(TESKEditor&)> job)
    {
        TESKEditor* editor = in_process_plugin::EditorOf(plugin.component.get());
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->GetWindow(), nullptr);
        std::atomic<bool> done{false};
        editor->GetWindow()->PostLambda(
            [&, editor](PMessage*, void*)
            {
                job(*editor);
                done.store(true);
                return true;
            });
        ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    }
    // Releases every key the cases played and lets them die away.
    void Quiet()
    {
        Block block(kBlock);
        block.SetTransport(false, 0, 0);
        for (int16 key : {int16(60), int16(69), int16(72), int16(75), int16(81)})
        {
            Event event{};
            event.type = Event::kNoteOffEvent;
            event.noteOff.pitch = key;
            block.inputEvents.addEvent(event);
        }
        EXPECT_EQ(plugin.processor->process(block.data), kResultOk);
        for (int i = 0; i < 400; ++i)
            Process();
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    NamedHost host{"Test Host"};
    Instance plugin;
    IPtr<IPlugView> view;
    HeadlessPlatform* platform = nullptr;
    SF2Roster* roster = nullptr;
    int32_t font = -1;
    int32_t sfz = -1;
    std::unique_ptr<Song> targets;
    Track* pianoTrack = nullptr;
    Track* sfzTrack = nullptr;
};

int64_t FirstSound(const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > 1e-4f) return static_cast<int64_t>(i);
    return -1;
}

} // namespace

TEST_F(PluginHostMidiInput, ANoteSoundsFromItsOffsetInTheBlockToTheFrameOnSfzAndAtTheNextStepOnASoundFont)
{
    const struct
    {
        const char* what;
        bool onSfz;
        int32 offset;
        int64_t from;
        int64_t before;
    } cases[] = {
        {"SFZ, offset 300", true, 300, 300, 303},  {"SFZ, offset 0", true, 0, 0, 3},
        {"SFZ, offset 500", true, 500, 500, 503},  {"sound font, offset 300", false, 300, 320, 320 + 16},
        {"sound font, offset 0", false, 0, 0, 16}, {"sound font, offset 320", false, 320, 320, 320 + 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RTMidiEventHandler::Get().SetLiveTarget(c.onSfz ? sfzTrack : pianoTrack, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FirstSound(Process()), -1) << "sound before the note";
        // The sine's A on the SFZ, the claves on the kit.
        const std::vector<float> heard = Process({{c.offset, int16(c.onSfz ? 69 : 75)}});
        const int64_t onset = FirstSound(heard);
        EXPECT_GE(onset, c.from);
        EXPECT_LT(onset, c.before);
        Quiet();
    }
}

// Two notes of one block keep their distance, on a sound font too: the later one does not wait for the
// block's end nor sound with the first.
TEST_F(PluginHostMidiInput, TwoNotesOfABlockStartAtTheirOwnFrames)
{
    RTMidiEventHandler::Get().SetLiveTarget(sfzTrack, nullptr);
    for (int i = 0; i < 4; ++i)
        Process();
    const std::vector<float> heard = Process({{100, 69}, {400, 81}});
    EXPECT_GE(FirstSound(heard), 100);
    EXPECT_LT(FirstSound(heard), 103);
    // Before the second note the first sounds alone: the 880 Hz sine adds its samples from frame 400.
    const double beforeCrossings = [&]
    {
        int n = 0;
        for (size_t i = 201; i < 400; ++i)
            if (heard[i - 1] <= 0.0f && heard[i] > 0.0f) ++n;
        return n * double(kRate) / 199.0;
    }();
    EXPECT_NEAR(beforeCrossings, 440.0, 250.0);
    Quiet();
}

// A recording places the host's notes by their frames: blocks rendered faster than they play, or with a
// pause between them, give a take whose notes lie as far apart as their frames.
TEST_F(PluginHostMidiInput, ARecordingKeepsTheFrameDistancesOfTheHostsNotes)
{
    const Context::BusScope asTheEditor(EditorBus());
    RTMidiEventHandler& input = RTMidiEventHandler::Get();
    input.SetLiveTarget(pianoTrack, nullptr);
    Process();
    input.StartRecording(nullptr, false, 0, 0);
    Process();                     // frames 0-511 of the recording
    Process({{0, 60}, {300, 72}}); // 512 and 812
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    for (int i = 0; i < 20; ++i) // 1,024 to 11,263 at once
        Process();
    Process({{256, 69}}); // 11,520
    input.StopRecording();
    const std::vector<RecordedMIDIEvent> take = input.TakeRecording();
    ASSERT_EQ(take.size(), 3u);
    const auto millisOf = [](int64_t frames)
    { return static_cast<int32_t>(std::lround(frames * 1000.0 / kRate)); };
    EXPECT_EQ(take[1].time - take[0].time, millisOf(300));
    EXPECT_EQ(take[2].time - take[0].time, millisOf(11520) - millisOf(512));
    EXPECT_EQ(take[0].message & 0xFFFF, 0x90u | 60u << 8);
    EXPECT_EQ(take[2].message & 0xFFFF, 0x90u | 69u << 8);
    Quiet();
}

// The editor's recording, with the host stopped: the take's note lies on the tick of its frame in the blocks
// the plug-in rendered from the recording's start, where the editor's own playback began.
TEST_F(PluginHostMidiInput, ARecordedNoteLiesOnTheTickOfItsFrame)
{
    const Context::BusScope asTheEditor(EditorBus());
    RTMidiEventHandler::Get().SetLiveTarget(pianoTrack, nullptr);
    Process();
    OnWindow(
        [](TESKEditor& editor)
        {
            Song* song = editor.GetSong();
            ASSERT_NE(song, nullptr);
            ASSERT_EQ(song->tracks.CountItems(), 1);
            song->tracks.ItemAt(0)->SetSelected(true);
            editor.GetSongViewPort().SetTimelinePosition(0);
            editor.Recording().StartRecording();
        });
    ASSERT_TRUE(RTMidiEventHandler::Get().IsRecording());
    constexpr int32 kPressBlock = 7;
    constexpr int32 kPressOffset = 300;
    for (int32 i = 0; i < kPressBlock; ++i)
        Process();
    Process({{kPressOffset, 72}});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    for (int32 i = 0; i < 10; ++i)
        Process();
    Block release(kBlock);
    release.SetTransport(false, 0, 0);
    Event off{};
    off.type = Event::kNoteOffEvent;
    off.sampleOffset = 100;
    off.noteOff.pitch = 72;
    release.inputEvents.addEvent(off);
    ASSERT_EQ(plugin.processor->process(release.data), kResultOk);
    OnWindow([](TESKEditor& editor) { editor.StopPlayback(false, false); });

    int32_t pressTick = -1;
    int32_t releaseTick = -1;
    int32_t wantedPress = -1;
    int32_t wantedRelease = -1;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            bool found = false;
            OnWindow(
                [&](TESKEditor& editor)
                {
                    Song* song = editor.GetSong();
                    Track* track = song->tracks.ItemAt(0);
                    for (PhraseInstance* phrase : track->phrases)
                        for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                            if (!note.IsDeleted() && note.note_index == 72)
                            {
                                found = true;
                                pressTick = phrase->start + note.start;
                                releaseTick = pressTick + note.length;
                            }
                    wantedPress = song->TimeToTicks(int64_t{kPressBlock} * kBlock + kPressOffset);
                    wantedRelease = song->TimeToTicks(int64_t{kPressBlock + 11} * kBlock + 100);
                });
            return found;
        }))
        << "the take never came in";
    // Ticks of some 94 frames here: the millisecond the hub records in rounds by less than one.
    EXPECT_NEAR(pressTick, wantedPress, 1);
    EXPECT_NEAR(releaseTick, wantedRelease, 1);
    Quiet();
}

} // namespace plugin_host_midi_input_test
