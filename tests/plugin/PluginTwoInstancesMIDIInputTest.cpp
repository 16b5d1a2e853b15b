// Two plug-in instances in one host process, both listening to one MIDI device of the process: what the
// device delivers on its own thread reaches each editor as it would reach it alone (a song position moves
// each editor's cursor, played keys are shown as each editor's live input), and an instance that ended hears
// nothing more while the other goes on. Each instance's host input is its own editor's: the keys it holds,
// what its recording takes and the track it plays through are none of the other's, while the device's keys
// count for both. The same holds for twenty instances at once.
#include "plugin/VelquorPluginUnit.h"

#include "editor/EditorLiveMode.h"
#include "editor/EditorTransport.h"
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/Context.h"
#include "framework/PApplication.h"
#include "framework/PString.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/midi/FakeMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plugin_two_instances_midi_input_test
{
namespace
{

// The device's glue to the live MIDI hub, as the program's device layer hands its input over.
void DeliverToHub(void*, const vq::midi::MidiInputMessage& message)
{
    if (!message.isLong) RTMidiEventHandler::Get().ProcessMIDIInput(message.shortMessage);
}

bool OnWindow(TESKEditor* editor, const std::function<void()>& work)
{
    auto done = std::make_shared<std::promise<void>>();
    editor->GetWindow()->RunOnWindowThread(
        [done, work]
        {
            work();
            done->set_value();
        });
    return done->get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// What an editor made of the input so far, read on its window's thread.
struct seen
{
    int32_t cursor = -1;
    int32_t shownInputs = 0;
};

// Until the editor's window has handled what the input posted to it (or 10 s).
seen WaitFor(TESKEditor* editor, const std::atomic<int32_t>& shown, int32_t tick, int32_t inputs)
{
    seen now;
    for (int i = 0; i < 200; ++i)
    {
        OnWindow(editor, [&] { now.cursor = editor->GetSongViewPort().Cursor(); });
        now.shownInputs = shown.load();
        if (now.cursor == tick && now.shownInputs >= inputs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return now;
}

// Song Position Pointer at a number of sixteenth notes (64 ticks each).
constexpr uint32_t SongPosition(uint32_t sixteenths)
{
    return 0xF2u | (sixteenths & 0x7F) << 8 | (sixteenths >> 7) << 16;
}
constexpr uint32_t Note(uint32_t status, uint32_t note)
{
    return status | note << 8 | (status == 0x90 ? 100u : 0u) << 16;
}

// Two plug-in units of one process with their editors up, and a MIDI device of the process that every
// editor hears.
class PluginTwoInstancesMIDIInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        Platform::SetCurrent(&platform);
        application = std::make_unique<PApplication>("", false);
        application->Run();
        OpenEditors(2);
        if (HasFatalFailure()) return;
        system.SetInputs({"Keys"});
        int32_t result = 0;
        keys = system.OpenInput(0, &DeliverToHub, nullptr, result);
        ASSERT_NE(keys, nullptr);
        ASSERT_EQ(keys->Start(), 0);
    }
    void TearDown() override
    {
        keys.reset();
        for (VelquorPluginUnit*& unit : units)
            if (unit != nullptr) std::exchange(unit, nullptr)->Release();
        application.reset();
        ChordPaletteSettings()->SetMidiInEnabled(0);
        Platform::SetCurrent(before);
    }

    // Until count plug-in units have their editors up.
    void OpenEditors(int count)
    {
        for (int i = static_cast<int>(units.size()); i < count; ++i)
        {
            units.push_back(new VelquorPluginUnit(application.get(), i + 1));
            editors.push_back(nullptr);
            units[i]->CreateEditorWindow();
            ASSERT_TRUE(units[i]->WaitForEditorReady(480, 250)) << i;
            editors[i] = units[i]->Editor();
            ASSERT_NE(editors[i]->GetBusContext(), nullptr);
        }
    }
    // The device plays the messages, on its own thread.
    void Play(std::initializer_list<uint32_t> messages)
    {
        std::thread device(
            [&]
            {
                for (const uint32_t message : messages)
                    EXPECT_TRUE(system.InjectShort(0, message));
            });
        device.join();
    }
    // The host hands the messages to instance i's process block, which delivers them for its editor alone.
    void HostInput(int i, std::initializer_list<uint32_t> messages)
    {
        const uint64_t bus = editors[i]->GetBusContext()->Bus();
        std::thread block(
            [&]
            {
                const Context::BusScope onEditorsBus(bus);
                RTMidiEventHandler& input = RTMidiEventHandler::Get();
                for (const uint32_t message : messages)
                    input.ProcessHostInput(message, input.ClockMillis(), 0);
            });
        block.join();
    }
    // The keys editor i's code finds held on the live input.
    std::vector<int32_t> HeldOn(int i)
    {
        std::vector<int32_t> held;
        int32_t count = -1;
        EXPECT_TRUE(OnWindow(editors[i],
                             [&]
                             {
                                 RTMidiEventHandler& input = editors[i]->InputHub();
                                 count = input.HeldCount();
                                 for (int32_t note = 0; note < 128; ++note)
                                     if (input.IsHeld(note)) held.push_back(note);
                             }));
        EXPECT_EQ(count, static_cast<int32_t>(held.size())) << "instance " << i;
        return held;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    Platform* before = Platform::Current();
    std::unique_ptr<PApplication> application;
    std::vector<VelquorPluginUnit*> units;
    std::vector<TESKEditor*> editors;
    vq::midi::FakeMidiBackend system;
    std::unique_ptr<vq::midi::MidiInput> keys;
};

TEST_F(PluginTwoInstancesMIDIInput, EachInstanceHearsTheDevicesInputAndAnEndedOneNoMore)
{
    const uint32_t reception = transport_reception::Get();
    std::atomic<int32_t> shown[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        // Incoming notes are shown as the live chord: each note that reaches the editor is shown once.
        ASSERT_TRUE(OnWindow(editors[i],
                             [editor = editors[i], count = &shown[i]]
                             {
                                 editor->GetSong()->liveChordSwitch = 1;
                                 editor->Live().SetLiveChordShownHook([count](const PString&) { ++*count; });
                             }));
    }
    transport_reception::Set(transport_reception::kSongPosition);

    Play({SongPosition(16), Note(0x90, 60), Note(0x90, 64), Note(0x90, 67)});
    for (int i = 0; i < 2; ++i)
    {
        const seen now = WaitFor(editors[i], shown[i], 1024, 3);
        EXPECT_EQ(now.cursor, 1024) << "instance " << i << " did not follow the song position";
        EXPECT_EQ(now.shownInputs, 3) << "instance " << i << " did not hear the notes";
    }
    Play({Note(0x80, 60), Note(0x80, 64), Note(0x80, 67)});
    EXPECT_EQ(WaitFor(editors[1], shown[1], 1024, 6).shownInputs, 6);

    // The first instance ends; the device goes on playing to the second alone.
    std::exchange(units[0], nullptr)->Release();
    Play({SongPosition(32), Note(0x90, 62), Note(0x80, 62)});
    const seen last = WaitFor(editors[1], shown[1], 2048, 8);
    EXPECT_EQ(last.cursor, 2048);
    EXPECT_EQ(last.shownInputs, 8);
    transport_reception::Set(reception);
}

// Keys held on instance A's host input are A's alone: B's code finds none of them held, and B's Chord
// Selector does not make a chord of them with a key the device adds, which both hear.
TEST_F(PluginTwoInstancesMIDIInput, KeysHeldOnOneInstancesHostInputAreNotHeldForTheOther)
{
    ChordPaletteContext* palettes[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        palettes[i] = dynamic_cast<ChordPaletteContext*>(
            editors[i]->GetBusContext()->FindChild(ChordPaletteContext::kContextName));
        ASSERT_NE(palettes[i], nullptr);
        palettes[i]->Settings().SetMidiInEnabled(1);
        palettes[i]->OpenForFragment(true, nullptr);
        ASSERT_NE(palettes[i]->Window(), nullptr);
        for (int wait = 0; wait < 100 && palettes[i]->Window()->IsHidden(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(palettes[i]->Window()->IsHidden());
    }
    const auto onPalette = [&](int i, const std::function<void()>& work)
    {
        auto done = std::make_shared<std::promise<void>>();
        palettes[i]->Window()->PostLambda(
            [done, work](PMessage*, void*)
            {
                work();
                done->set_value();
                return true;
            });
        return done->get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    const auto chordOf = [&](int i)
    {
        std::string name;
        EXPECT_TRUE(onPalette(i,
                              [&]
                              {
                                  name = palettes[i]
                                             ->currentChord
                                             .GetDisplayNamePlain(0, &palettes[i]->currentScale, true, false)
                                             .String();
                              }));
        return name;
    };
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(onPalette(i, [&, i] { palettes[i]->currentChord.SetFromName("Dm"); }));

    HostInput(0, {Note(0x90, 60), Note(0x90, 64)});
    EXPECT_EQ(HeldOn(0), (std::vector<int32_t>{60, 64}));
    EXPECT_EQ(HeldOn(1), (std::vector<int32_t>{})) << "instance A's host keys count as held for B";

    Play({Note(0x90, 67)});
    EXPECT_EQ(HeldOn(0), (std::vector<int32_t>{60, 64, 67}));
    EXPECT_EQ(HeldOn(1), (std::vector<int32_t>{67}));
    // A's selector takes its three keys as a chord (half a second after the last one); B holds one key only.
    std::string chordA = chordOf(0);
    for (int i = 0; i < 50 && chordA == "Dm"; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        chordA = chordOf(0);
    }
    EXPECT_EQ(chordA, "C");
    EXPECT_EQ(chordOf(1), "Dm") << "B's Chord Selector made a chord of A's held keys";

    HostInput(0, {Note(0x80, 60), Note(0x80, 64)});
    Play({Note(0x80, 67)});
    EXPECT_EQ(HeldOn(0), (std::vector<int32_t>{}));
    EXPECT_EQ(HeldOn(1), (std::vector<int32_t>{}));
}

// Recording on A takes A's host input and the device's, never B's; B records its own at the same time, and
// its recording is none of A's.
TEST_F(PluginTwoInstancesMIDIInput, EachInstanceRecordsItsOwnHostInputAndTheDevicesAlone)
{
    const auto notesOf = [](const std::vector<RecordedMIDIEvent>& events)
    {
        std::vector<std::pair<uint32_t, uint32_t>> notes;
        for (const RecordedMIDIEvent& event : events)
            notes.emplace_back(event.message & 0xF0, event.message >> 8 & 0x7F);
        return notes;
    };
    bool recording = true;
    ASSERT_TRUE(OnWindow(editors[0], [&] { editors[0]->InputHub().StartRecording(nullptr, false, 0, 0); }));
    ASSERT_TRUE(OnWindow(editors[1], [&] { recording = editors[1]->InputHub().IsRecording(); }));
    EXPECT_FALSE(recording) << "A's recording is B's too";

    HostInput(1, {Note(0x90, 62), Note(0x80, 62)});
    ASSERT_TRUE(OnWindow(editors[1], [&] { editors[1]->InputHub().StartRecording(nullptr, false, 0, 0); }));
    HostInput(0, {Note(0x90, 60), Note(0x80, 60)});
    HostInput(1, {Note(0x90, 65), Note(0x80, 65)});
    Play({Note(0x90, 67), Note(0x80, 67)});

    std::vector<RecordedMIDIEvent> taken[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(OnWindow(editors[i],
                             [&, i]
                             {
                                 RTMidiEventHandler& input = editors[i]->InputHub();
                                 EXPECT_TRUE(input.IsRecording()) << i;
                                 input.StopRecording();
                                 taken[i] = input.TakeRecording();
                             }));
    using notes = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(notesOf(taken[0]), (notes{{0x90, 60}, {0x80, 60}, {0x90, 67}, {0x80, 67}}));
    EXPECT_EQ(notesOf(taken[1]), (notes{{0x90, 65}, {0x80, 65}, {0x90, 67}, {0x80, 67}}));
}

// The track A plays through is A's: B's editor finds its own target (none until it sets one), and setting
// B's leaves A's as it was, also once A has ended and B goes on.
TEST_F(PluginTwoInstancesMIDIInput, EachInstanceHasItsOwnLiveTarget)
{
    Track* tracks[2] = {};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(OnWindow(editors[i],
                             [&, i]
                             {
                                 Song* song = editors[i]->GetSong();
                                 tracks[i] = song != nullptr ? song->tracks.ItemAt(0) : nullptr;
                             }));
    ASSERT_NE(tracks[0], nullptr);
    ASSERT_NE(tracks[1], nullptr);
    const auto targetOf = [&](int i)
    {
        const Instrument* target = nullptr;
        EXPECT_TRUE(OnWindow(editors[i], [&] { target = editors[i]->InputHub().GetLiveTarget(nullptr); }));
        return target;
    };

    ASSERT_TRUE(OnWindow(editors[0], [&] { editors[0]->InputHub().SetLiveTarget(tracks[0], nullptr); }));
    EXPECT_EQ(targetOf(0), &tracks[0]->instrument);
    EXPECT_EQ(targetOf(1), nullptr) << "the track A plays through is B's too";

    ASSERT_TRUE(OnWindow(editors[1], [&] { editors[1]->InputHub().SetLiveTarget(tracks[1], nullptr); }));
    EXPECT_EQ(targetOf(0), &tracks[0]->instrument);
    EXPECT_EQ(targetOf(1), &tracks[1]->instrument);

    // A ends with its song: its input goes with it, B's stays.
    std::exchange(units[0], nullptr)->Release();
    EXPECT_EQ(targetOf(1), &tracks[1]->instrument);
    HostInput(1, {Note(0x90, 62)});
    EXPECT_EQ(HeldOn(1), (std::vector<int32_t>{62}));
    HostInput(1, {Note(0x80, 62)});
}

// Twenty editors at once: each follows the device's song position and shows its key, and each keeps its own
// held keys, recording and live track for its instance's host input, the device's key counting in each.
TEST_F(PluginTwoInstancesMIDIInput, EveryOneOfTwentyInstancesHasItsOwnInput)
{
    constexpr int kInstances = 20;
    OpenEditors(kInstances);
    if (HasFatalFailure()) return;
    const uint32_t reception = transport_reception::Get();
    // Kept by the editors' hooks, which a display still queued after the test may call.
    const auto shown = std::make_shared<std::vector<std::atomic<int32_t>>>(kInstances);
    std::vector<Track*> tracks(kInstances);
    for (int i = 0; i < kInstances; ++i)
    {
        ASSERT_TRUE(OnWindow(editors[i],
                             [&, i]
                             {
                                 TESKEditor* editor = editors[i];
                                 Song* song = editor->GetSong();
                                 song->liveChordSwitch = 1;
                                 editor->Live().SetLiveChordShownHook(
                                     [shown, i](const PString&) { ++(*shown)[static_cast<size_t>(i)]; });
                                 tracks[i] = song->tracks.ItemAt(0);
                                 if (tracks[i] == nullptr) return;
                                 editor->InputHub().SetLiveTarget(tracks[i], nullptr);
                                 editor->InputHub().StartRecording(nullptr, false, 0, 0);
                             }));
        ASSERT_NE(tracks[i], nullptr) << i;
    }
    transport_reception::Set(transport_reception::kSongPosition);

    Play({SongPosition(16), Note(0x90, 90)});
    for (int i = 0; i < kInstances; ++i)
    {
        const seen now = WaitFor(editors[i], (*shown)[static_cast<size_t>(i)], 1024, 1);
        EXPECT_EQ(now.cursor, 1024) << "instance " << i << " did not follow the song position";
        EXPECT_EQ(now.shownInputs, 1) << "instance " << i << " did not hear the device's key";
    }
    for (int i = 0; i < kInstances; ++i)
        HostInput(i, {Note(0x90, static_cast<uint32_t>(30 + i))});

    using notes = std::vector<std::pair<uint32_t, uint32_t>>;
    for (int i = 0; i < kInstances; ++i)
    {
        EXPECT_EQ(HeldOn(i), (std::vector<int32_t>{30 + i, 90})) << "instance " << i;
        const Instrument* target = nullptr;
        notes recorded;
        ASSERT_TRUE(OnWindow(editors[i],
                             [&, i]
                             {
                                 RTMidiEventHandler& input = editors[i]->InputHub();
                                 target = input.GetLiveTarget(nullptr);
                                 input.StopRecording();
                                 for (const RecordedMIDIEvent& event : input.TakeRecordedSoFar())
                                     recorded.emplace_back(event.message & 0xF0, event.message >> 8 & 0x7F);
                             }));
        EXPECT_EQ(target, &tracks[i]->instrument) << "instance " << i;
        EXPECT_EQ(recorded, (notes{{0x90, 90}, {0x90, static_cast<uint32_t>(30 + i)}})) << "instance " << i;
    }

    for (int i = 0; i < kInstances; ++i)
        HostInput(i, {Note(0x80, static_cast<uint32_t>(30 + i))});
    Play({Note(0x80, 90)});
    for (int i = 0; i < kInstances; ++i)
        EXPECT_EQ(HeldOn(i), (std::vector<int32_t>{})) << "instance " << i;
    transport_reception::Set(reception);
}

} // namespace
} // namespace plugin_two_instances_midi_input_test
