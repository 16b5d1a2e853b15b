// A control surface's Select button in the running program hands the live MIDI input to the track it selects,
// with its instrument on its channel, however the press reaches the song: at once under the window's lock,
// under the song's own lock while the window is busy, or on the window's thread while both are held.
#include "tests/standalone/StandaloneRunFixture.h"

#include "framework/Context.h"
#include "model/song/Track.h"
#include "playback/RTMidiEventHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace surface_select_live_input_test
{

using namespace standalone_run;

TEST_F(StandaloneRun, TheSurfacesSelectButtonHandsItsTrackTheLiveInput)
{
    {
        PApplication writer("", false);
        writer.SetDataFolder((scratch / "root/VelquorV6").c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetString("mcu_input_midi_port", "Fake Surface");
        writer.Settings().SetInt8("receive_midi_mcu", 1);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    enum class Held
    {
        kNothing,
        kWindow,
        kWindowAndSong,
    };
    const struct
    {
        const char* way;
        Held held;
    } rows[] = {
        {"the window free", Held::kNothing},
        {"the window busy", Held::kWindow},
        {"the window and the song held", Held::kWindowAndSong},
    };
    struct Seen
    {
        bool selected = false;
        const Instrument* target = nullptr;
        uint8_t channel = 0xFF;
        const Instrument* expected = nullptr;
        const Instrument* elsewhere = nullptr; // the input of no bus, which a device's notes also reach
    };
    Seen seen[std::size(rows)];

    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            RTMidiEventHandler& input = editor->InputHub();
            // A device's notes reach every bus's input: the editor's own and the one of no bus.
            const auto target = [&](uint8_t* channel, bool editorsBus)
            {
                const Context::BusScope scope(editorsBus ? editor->GetBusContext()->Bus() : 0);
                return input.GetLiveTarget(channel);
            };
            Track* first = nullptr;
            Track* second = nullptr;
            OnWindowThread(editor,
                           [&]
                           {
                               Song* song = editor->GetSong();
                               while (song->GetMixerTrack(1) == nullptr)
                                   song->AddTrack(new Track(Track::kTypeMIDI, 0, nullptr, song, false));
                               first = song->GetMixerTrack(0);
                               second = song->GetMixerTrack(1);
                               second->channel = 6;
                           });
            for (size_t i = 0; i < std::size(rows); ++i)
            {
                // The input starts on the first strip's track, selected in the window.
                OnWindowThread(editor, [&] { editor->GetSong()->SelectOnly(first); });
                if (target(nullptr, true) != &first->instrument) return;

                std::promise<void> busy;
                std::atomic<bool> free{false};
                UIWindowBase* window = editor->GetWindow();
                if (rows[i].held != Held::kNothing)
                {
                    const bool song = rows[i].held == Held::kWindowAndSong;
                    window->PostLambda(
                        [&, window, song](PMessage*, void*)
                        {
                            const bool locked = window->LockWindow();
                            const bool tracks = song && editor->GetSong()->trackLock.Lock();
                            busy.set_value();
                            while (!free.load())
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            if (tracks) editor->GetSong()->trackLock.Unlock();
                            if (locked) window->UnlockWindow();
                            return true;
                        });
                    busy.get_future().wait();
                }
                fakeMidi->InjectShort(1, 0x7F0090u | (24u + 1u) << 8); // Select, strip 2
                // A press that waits for the window's thread is given a moment to get there first.
                if (rows[i].held == Held::kWindowAndSong)
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                free.store(true);
                // The input's thread may take the press a moment later (longer under a thread checker).
                for (int wait = 0; wait < 500 && target(nullptr, true) == &first->instrument; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                OnWindowThread(editor, [&] { seen[i].selected = second->GetSelected() != 0; });
                seen[i].target = target(&seen[i].channel, true);
                seen[i].expected = &second->instrument;
                seen[i].elsewhere = target(nullptr, false);
            }
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].way);
        ASSERT_NE(seen[i].expected, nullptr) << "the input was not on the first track to begin with";
        EXPECT_TRUE(seen[i].selected);
        EXPECT_EQ(seen[i].target, seen[i].expected);
        EXPECT_EQ(seen[i].channel, 6);
        // Its own setting (a default for no track) aside, it plays no track: else a note would sound twice.
        EXPECT_NE(seen[i].elsewhere, seen[i].expected);
    }
}

} // namespace surface_select_live_input_test
