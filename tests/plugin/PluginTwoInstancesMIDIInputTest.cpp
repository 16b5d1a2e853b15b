// Two plug-in instances in one host process, both listening to one MIDI device of the process: what the
// device delivers on its own thread reaches each editor as it would reach it alone (a song position moves
// each editor's cursor, played keys are shown as each editor's live input), and an instance that ended hears
// nothing more while the other goes on.
#include "plugin/VelquorPluginUnit.h"

#include "editor/EditorLiveMode.h"
#include "editor/EditorTransport.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PString.h"
#include "model/song/Song.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/midi/FakeMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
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

TEST(PluginTwoInstancesMIDIInput, EachInstanceHearsTheDevicesInputAndAnEndedOneNoMore)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    Platform* before = Platform::Current();
    Platform::SetCurrent(&platform);
    const uint32_t reception = transport_reception::Get();
    std::atomic<int32_t> shown[2] = {0, 0};
    {
        PApplication application{"", false};
        application.Run();
        VelquorPluginUnit* units[2] = {new VelquorPluginUnit(&application, 1),
                                       new VelquorPluginUnit(&application, 2)};
        TESKEditor* editors[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            units[i]->CreateEditorWindow();
            ASSERT_TRUE(units[i]->WaitForEditorReady(480, 250)) << i;
            editors[i] = units[i]->Editor();
            // Incoming notes are shown as the live chord: each note that reaches the editor is shown once.
            ASSERT_TRUE(OnWindow(editors[i],
                                 [editor = editors[i], count = &shown[i]]
                                 {
                                     editor->GetSong()->liveChordSwitch = 1;
                                     editor->Live().SetLiveChordShownHook([count](const PString&)
                                                                          { ++*count; });
                                 }));
        }
        transport_reception::Set(transport_reception::kSongPosition);

        vq::midi::FakeMidiBackend system;
        system.SetInputs({"Keys"});
        int32_t result = 0;
        std::unique_ptr<vq::midi::MidiInput> keys = system.OpenInput(0, &DeliverToHub, nullptr, result);
        ASSERT_NE(keys, nullptr);
        ASSERT_EQ(keys->Start(), 0);
        const auto play = [&](std::initializer_list<uint32_t> messages)
        {
            std::thread device(
                [&]
                {
                    for (const uint32_t message : messages)
                        EXPECT_TRUE(system.InjectShort(0, message));
                });
            device.join();
        };

        play({SongPosition(16), Note(0x90, 60), Note(0x90, 64), Note(0x90, 67)});
        for (int i = 0; i < 2; ++i)
        {
            const seen now = WaitFor(editors[i], shown[i], 1024, 3);
            EXPECT_EQ(now.cursor, 1024) << "instance " << i << " did not follow the song position";
            EXPECT_EQ(now.shownInputs, 3) << "instance " << i << " did not hear the notes";
        }
        play({Note(0x80, 60), Note(0x80, 64), Note(0x80, 67)});
        EXPECT_EQ(WaitFor(editors[1], shown[1], 1024, 6).shownInputs, 6);

        // The first instance ends; the device goes on playing to the second alone.
        units[0]->Release();
        play({SongPosition(32), Note(0x90, 62), Note(0x80, 62)});
        const seen last = WaitFor(editors[1], shown[1], 2048, 8);
        EXPECT_EQ(last.cursor, 2048);
        EXPECT_EQ(last.shownInputs, 8);
        keys.reset();
        units[1]->Release();
    }
    transport_reception::Set(reception);
    Platform::SetCurrent(before);
}

} // namespace
} // namespace plugin_two_instances_midi_input_test
