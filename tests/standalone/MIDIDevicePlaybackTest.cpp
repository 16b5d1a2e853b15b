#include "standalone/MIDIDevicePlayback.h"
#include "standalone/StandalonePlayback.h"

#include "editor/EditorVariableRegistry.h"
#include "editor/TESKEditor.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/standalone/midi/MIDIDeviceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace midi_device_playback_test
{

// The standalone's MIDI devices as the playback hub reaches them: the device manager over the in-memory MIDI
// system, attached with its sequencer and the real 1 ms timer, so that everything between a song and the
// bytes a device receives runs as in the program.
namespace
{
using midi_rig::Bytes;
using midi_rig::MIDIDeviceRig;

// Polls until done answers true, for at most the given time.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The note-ons and note-offs among the messages, as status, note and whether a note-on had a velocity.
std::vector<Bytes> NoteMessages(const std::vector<Bytes>& messages)
{
    std::vector<Bytes> notes;
    for (const Bytes& m : messages)
        if (m.size() == 3 && ((m[0] & 0xF0) == 0x90 || (m[0] & 0xF0) == 0x80))
            notes.push_back({m[0], m[1], static_cast<uint8_t>(m[2] > 0 && (m[0] & 0xF0) == 0x90)});
    return notes;
}

class MIDIDevicePlaybackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devices.manager->SetDefaultOutput("Synth A"), 0);
        trackPort = devices.manager->OpenPort("Synth B");
        ASSERT_EQ(trackPort, 1);
        ASSERT_TRUE(playback.Attach(hub, *devices.manager));
    }

    // A MIDI-device track of quarter-note clicks on the port and channel.
    Track* AddDeviceTrack(int pitch, int32_t channel, int32_t port)
    {
        Track* track =
            hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, channel, hub_test::Clicks(*song, pitch));
        track->midiOutputDevice = port;
        return track;
    }

    RTSongRenderer* Start(int32_t endTick)
    {
        auto* renderer = new RTSongRenderer(song.get(), false, false);
        hub.AddRenderer(renderer, this);
        renderer->Play(0, 0, endTick, false, true);
        return renderer;
    }

    std::unique_ptr<Song> song = hub_test::MakeSong(1);
    MIDIDeviceRig devices;
    RTSongRendererHandler hub{nullptr, 48000};
    MIDIDevicePlayback playback;
    int32_t trackPort = -1;
};

TEST_F(MIDIDevicePlaybackTest, ASongOnMIDIDeviceTracksArrivesAtEachDeviceAsNotesInOrder)
{
    AddDeviceTrack(60, 2, 0); // the default output by its id
    AddDeviceTrack(64, 5, trackPort);
    RTSongRenderer* renderer = Start(512); // two clicks, 1 s
    ASSERT_TRUE(renderer->IsOnWallClock()) << "a MIDI-only song runs on the devices' clock";
    ASSERT_TRUE(WaitFor([&] { return !renderer->IsPlaying(); })) << "the song never ended";

    EXPECT_EQ(NoteMessages(devices.Messages(0)),
              (std::vector<Bytes>{{0x92, 60, 1}, {0x82, 60, 0}, {0x92, 60, 1}, {0x82, 60, 0}}));
    EXPECT_EQ(NoteMessages(devices.Messages(1)),
              (std::vector<Bytes>{{0x95, 64, 1}, {0x85, 64, 0}, {0x95, 64, 1}, {0x85, 64, 0}}));
    EXPECT_EQ(devices.manager->NoteBits(0, 60), 0) << "nothing is left sounding";
    EXPECT_TRUE(playback.Timer().Running()) << "the platform's MIDI timer drives the sequencer";
}

TEST_F(MIDIDevicePlaybackTest, APreviewNoteOfAMIDIDeviceInstrumentReachesItsPort)
{
    AudioRenderer output;
    output.LinkToHub(&hub);
    Instrument setting;
    setting.kind = InstrumentKind::kMIDI;
    int32_t port = trackPort;
    setting.BindPort(&port);

    output.PlayPreviewEvent(&setting, 4, 60, 100, AudioRenderer::kNoArticulation);
    output.PlayPreviewEvent(&setting, 4, 60, 0, AudioRenderer::kNoArticulation);
    ASSERT_TRUE(WaitFor([&] { return devices.Messages(1).size() >= 2; }));
    EXPECT_EQ(devices.Messages(1), (std::vector<Bytes>{{0x94, 60, 100}, {0x84, 60, 0}}));
    EXPECT_TRUE(devices.Messages(0).empty()) << "the default output hears nothing of another port";
    output.LinkToHub(nullptr);
}

struct StopCase
{
    bool midiStart;
    bool mmc;
};

TEST_F(MIDIDevicePlaybackTest, StoppingASongSendsMIDIStopAndMMCStopToEveryPortItUsesAsTheOptionsSay)
{
    const Bytes midiStop{0xFC};
    const Bytes mmcStop{0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7};
    const StopCase cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    AddDeviceTrack(60, 0, 0);
    AddDeviceTrack(64, 1, trackPort);
    for (const StopCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "send_midistart " << c.midiStart << ", send_mmc " << c.mmc);
        devices.fake->ClearSent();
        devices.manager->SetStopMessages(c.midiStart, c.mmc);
        RTSongRenderer* renderer = Start(-1);
        // Into the first click, so that the stop has a note to end.
        ASSERT_TRUE(WaitFor([&] { return !NoteMessages(devices.Messages(1)).empty(); }));
        renderer->Finish(false);
        if (c.mmc)
        {
            ASSERT_TRUE(WaitFor([&] { return devices.Messages(1).back() == mmcStop; }));
        }
        // Whatever else was due at the stop has gone out by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        for (const int32_t device : {0, 1})
        {
            const std::vector<Bytes> sent = devices.Messages(device);
            std::vector<Bytes> tail;
            if (c.midiStart) tail.push_back(midiStop);
            if (c.mmc) tail.push_back(mmcStop);
            ASSERT_GE(sent.size(), tail.size());
            EXPECT_EQ(std::vector<Bytes>(sent.end() - static_cast<std::ptrdiff_t>(tail.size()), sent.end()),
                      tail)
                << "device " << device;
            const size_t stops = std::count(sent.begin(), sent.end(), midiStop) +
                                 std::count(sent.begin(), sent.end(), mmcStop);
            EXPECT_EQ(stops, tail.size()) << "device " << device;
        }
        EXPECT_EQ(devices.manager->NoteBits(trackPort, 64), 0) << "the stop ended the sounding note";
        hub.RemoveAllRenderers();
    }
}

TEST_F(MIDIDevicePlaybackTest, DetachingEndsTheSoundingNotesAndThenNothingReachesTheDevices)
{
    hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 3, {{0, 1024, 67}})->midiOutputDevice =
        0; // held all bar
    RTSongRenderer* renderer = Start(-1);
    ASSERT_TRUE(WaitFor([&] { return devices.manager->NoteBits(0, 67) != 0; }));
    playback.Detach();
    EXPECT_EQ(devices.manager->NoteBits(0, 67), 0);
    EXPECT_EQ(NoteMessages(devices.Messages(0)), (std::vector<Bytes>{{0x93, 67, 1}, {0x83, 67, 0}}));
    EXPECT_FALSE(renderer->IsOnWallClock());
    EXPECT_EQ(hub.MIDIDevices(), nullptr);
    EXPECT_FALSE(playback.Timer().Running());
    const size_t sent = devices.fake->Sent().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(devices.fake->Sent().size(), sent) << "the song's note-off stays unsent";
}

struct StartCase
{
    const char* label;
    DeviceStartOptions options;
    int32_t position;
    int32_t timeline;
    std::vector<Bytes> sync; // after the program change, on each port
    int resets;              // controller resets after them, per channel
};

TEST_F(MIDIDevicePlaybackTest, AStartSendsProgramsThenTheSyncMessagesAndResetsToEachPortTheSongUses)
{
    const Bytes mmcPlay{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7};
    const Bytes locatePrefix{0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01};
    const Bytes fullFramePrefix{0xF0, 0x7F, 0x7F, 0x01, 0x01};
    DeviceStartOptions all;
    all.mmc = all.songPosition = all.start = true;
    all.resets = ControllerResets(PlaybackOptions{});
    DeviceStartOptions panOnly;
    PlaybackOptions panAlone;
    panAlone.sendMidiResetAllControllers = panAlone.sendMidiResetVolume = 0;
    panOnly.resets = ControllerResets(panAlone);
    const StartCase cases[] = {
        {"nothing asked", {}, 0, 0, {}, 0},
        {"everything from the song start", all, 0, 0, {{}, mmcPlay, {}, {0xF2, 0, 0}, {0xFA}}, 3},
        // 2,000,000 ticks: the pointer holds at its 14-bit top.
        {"everything at a later loop start",
         all,
         2000000,
         512,
         {{}, mmcPlay, {}, {0xF2, 0x7F, 0x7F}, {0xFA}},
         0},
        {"the pointer in sixteenths", {false, true}, 8256, 8256, {{0xF2, 1, 1}}, 0},
        {"the pan reset alone", panOnly, 0, 0, {}, 1},
    };
    AddDeviceTrack(60, 2, 0)->instrument.program = 5;
    AddDeviceTrack(64, 3, trackPort)->instrument.program = 6;
    AddDeviceTrack(67, 4, trackPort)->instrument.program = 7; // the same port, named once
    AudioRenderer output;
    output.LinkToHub(&hub);
    for (const StartCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        devices.fake->ClearSent();
        SendDeviceStartMessages(*song, output, c.options, c.position, c.timeline);
        const size_t expected = 1 + c.sync.size() + static_cast<size_t>(16 * c.resets);
        for (const int32_t device : {0, 1})
        {
            ASSERT_TRUE(WaitFor([&] { return devices.Messages(device).size() >= expected + (device == 1); }))
                << "device " << device << " heard " << devices.Messages(device).size();
            std::vector<Bytes> sent = devices.Messages(device);
            // The program changes go out at once, before anything the sequencer carries.
            const size_t programs = device == 1 ? 2 : 1;
            for (size_t i = 0; i < programs; ++i)
                EXPECT_EQ(sent[i][0] & 0xF0, 0xC0) << "device " << device << " message " << i;
            sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(programs));
            ASSERT_EQ(sent.size(), c.sync.size() + static_cast<size_t>(16 * c.resets)) << "device " << device;
            for (size_t i = 0; i < c.sync.size(); ++i)
            {
                if (!c.sync[i].empty())
                {
                    EXPECT_EQ(sent[i], c.sync[i]) << "device " << device << " message " << i;
                    continue;
                }
                // Locate and full frame carry the position's timecode, which the song's tempo map gives.
                const Bytes& prefix = i == 0 ? locatePrefix : fullFramePrefix;
                ASSERT_GE(sent[i].size(), prefix.size());
                EXPECT_EQ(
                    Bytes(sent[i].begin(), sent[i].begin() + static_cast<std::ptrdiff_t>(prefix.size())),
                    prefix)
                    << "device " << device << " message " << i;
            }
            for (size_t i = c.sync.size(); i < sent.size(); ++i)
                EXPECT_EQ(sent[i][0] & 0xF0, 0xB0) << "device " << device << " message " << i;
        }
    }
    output.LinkToHub(nullptr);
}

// The timecode settings change on the editor window's thread, stored as the MIDI page's command stores them,
// while the device sequencer's thread sends MMC Locate and the MTC full frame of one start after another: the
// markers read the copies the editor hands on (never the preferences the window writes), and once the
// changes are over the next start carries the last rate and song start.
TEST_F(MIDIDevicePlaybackTest, TimecodeSettingsChangedOnTheWindowsThreadReachTheMarkersTheSequencerSends)
{
    constexpr int32_t kHour = 0x1000000;
    const Bytes locatePrefix{0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01};
    const Bytes fullFramePrefix{0xF0, 0x7F, 0x7F, 0x01, 0x01};
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 300, 200), "editorwindow", "Velquor", 0,
                                   window_behaviour::kHideOnClose);
    window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
    auto editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
    window->RunAndOpen();

    MIDIDeviceManager::Environment environment;
    environment.hub = &devices.hub;
    environment.song = [this] { return song.get(); };
    UseEditorTimecodeSettings(environment, [&editor] { return editor.get(); });
    devices.manager->SetEnvironment(std::move(environment));
    AddDeviceTrack(60, 0, 0);
    AudioRenderer output;
    output.LinkToHub(&hub);
    DeviceStartOptions mmc;
    mmc.mmc = true;

    EditorVariableRegistry& variables = editor->Variables();
    const auto store = [&](int32_t format, int32_t start)
    {
        variables.SetWord(variables.Find("midi_smpte_format"), uint32_t(format));
        variables.SetWord(variables.Find("song_start_timecode"), uint32_t(start));
        editor->ApplyPlaybackPreferences();
    };
    std::atomic<bool> changing{true};
    std::promise<void> changed;
    window->PostLambda(
        [&](PMessage*, void*)
        {
            for (int i = 0; i < 100; ++i)
            {
                store(i % 2 == 0 ? 25 : 29, i % 2 == 0 ? 0 : kHour);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            store(30, kHour);
            changing.store(false);
            changed.set_value();
            return true;
        });
    int starts = 0;
    while (changing.load())
    {
        SendDeviceStartMessages(*song, output, mmc, 0, 1);
        ++starts;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    changed.get_future().wait();

    devices.fake->ClearSent();
    SendDeviceStartMessages(*song, output, mmc, 0, 1);
    const auto markers = [&]
    {
        std::vector<Bytes> found;
        for (const Bytes& m : devices.Messages(0))
            for (const Bytes* prefix : {&locatePrefix, &fullFramePrefix})
                if (m.size() > prefix->size() && std::equal(prefix->begin(), prefix->end(), m.begin()))
                    found.push_back(Bytes(m.begin() + static_cast<std::ptrdiff_t>(prefix->size()), m.end()));
        return found;
    };
    ASSERT_TRUE(WaitFor([&] { return markers().size() >= 2; })) << "after " << starts << " starts";
    // 01:00:00:00 at 30 fps: the hours byte carries the rate code 3 in bits 5-6.
    for (const Bytes& time : markers())
        EXPECT_EQ(time.front(), 0x61) << "Locate and full frame at the song start";
    output.LinkToHub(nullptr);
    editor.reset();
    window->Quit();
}

} // namespace
} // namespace midi_device_playback_test
