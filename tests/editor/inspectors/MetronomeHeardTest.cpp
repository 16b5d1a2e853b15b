// The song metronome as it is heard: the options view picks a General MIDI woodblock from the library, the
// Metronome switch turns it on, and the editor plays a two-bar song at 150 BPM through the hub into the
// FluidSynth synthesiser with the sound font the system ships. The clicks are measured in the audio: one
// onset per beat and none between, the first beat of each bar louder or softer as its accent velocity says,
// a velocity moved while the song plays heard from the next bar on, and nothing at all with the switch off.
#include "editor/inspectors/UIMetronomeInspector.h"

#include "editor/EditorPlaybackLinks.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/variations/DynamicsProcessors.h"
#include "library/InstrumentDB.h"
#include "library/SoundFontRoster.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/HostBlockDriver.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int32_t kHeardRate = 48000;
constexpr float kHeardTempo = 150.0f;
constexpr int64_t kHeardBeatFrames = 19200; // 0.4 s a beat at 150 BPM
constexpr int32_t kHeardBeats = 8;          // two bars of 4/4
constexpr int64_t kHeardWindow = 240;       // 5 ms
constexpr float kHeardFloor = 1e-3f;
constexpr int32_t kHeardBlock = 512;

UIMenuItem* FindHeardGroupItem(UIPopUp* menu, const char* group)
{
    for (UIMenuItem* item : menu->Items())
    {
        if (item->SubMenu() != nullptr)
            if (UIMenuItem* inner = FindHeardGroupItem(item->SubMenu(), group)) return inner;
        const char* name = nullptr;
        if (item->Message() != nullptr && item->Message()->FindString("group", &name) == 0 &&
            std::string(name) == group)
            return item;
    }
    return nullptr;
}

// The editor linked to a hub whose synthesiser holds the General MIDI font, with the song metronome's
// inspector and its options view open.
class MetronomeHeardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.SetSong(song);
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        ASSERT_TRUE(scratch.Ok());
        // The accents become velocities through the track's expression variation.
        RegisterPhraseBuiltIns();
        SetSoundFontRoster(&roster);
        const std::string folder = scratch / "Instruments";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/TimGM6mb.sf2.vqINST")
            << "name=\"Woodblock\"; _file=\"" << kGeneralMidiFont
            << "\"; kind=\"SF2\"; _program=115; _bank=0; function=8; category=Percussive; \r\n";
        std::ofstream(folder + "/Devices.vqINST") << "name=\"Drum Machine\"; kind=\"MIDI\"; \r\n";
        instruments = std::make_unique<InstrumentDB>(folder.c_str());
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            ASSERT_EQ(instruments->LoadListFile(folder.c_str(), entry.path().c_str(), 0), 0);

        song->outputSampleRate = kHeardRate;
        renderer = new RTSongRenderer(song, false, false);
        hub.AddRenderer(renderer, &editor);
        // The hub the inspectors ask whether the song plays, and the links the playback commands use.
        editor.AttachWindowAndHub(nullptr, &hub);
        EditorPlaybackLinks links;
        links.hub = &hub;
        links.output = &output;
        links.song = [this] { return song; };
        driver.SetupProcessing(kHeardRate, kHeardBlock);
        editor.ConnectPlayback(links);
        hub.SetInternalClock(true);

        inspector = std::make_unique<UIMetronomeInspector>(&top, &editor);
        view.reset(inspector->PrepareMetronomePropertiesView());
        UIInstrumentController* controller = inspector->instrumentController;
        ASSERT_NE(controller, nullptr);
        UIMenuItem* group = FindHeardGroupItem(controller->instrumentMenu->GetPopUp(), "TimGM6mb.sf2");
        ASSERT_NE(group, nullptr);
        controller->InstrumentChosen(group);
        ASSERT_TRUE(inspector->instrument.name == "Woodblock");
    }
    void TearDown() override
    {
        inspector.reset();
        view.reset();
        // The renderer goes before the editor deletes the song it plays.
        hub.RemoveAllRenderers();
        if (GetSoundFontRoster() == &roster) SetSoundFontRoster(nullptr);
    }

    UISliderControl2* Slider(const char* name)
    {
        return dynamic_cast<UISliderControl2*>(view->FindIf(
            [name](UIElement* element)
            { return element->GetName() != nullptr && std::string(element->GetName()) == name; }));
    }
    // Moves the named velocity slider as the user does.
    void MoveVelocity(const char* name, float value)
    {
        UISliderControl2* slider = Slider(name);
        ASSERT_NE(slider, nullptr) << name;
        slider->SetValue(value);
        ASSERT_TRUE(slider->changeCallback);
        slider->changeCallback(slider, ui_action{});
    }
    void Switch(bool on)
    {
        PMessage click(UIMetronomeInspectorBase::kMetronomeCode);
        click.AddInt32("buttons", 1);
        click.AddInt32("state", on ? 1 : 0);
        inspector->MessageReceived(&click);
    }
    // Host blocks, as the plug-in's host runs them with its transport stopped.
    void Render(int64_t frames)
    {
        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        const int64_t until = run.frame + frames;
        while (run.frame < until)
        {
            HostBlock block;
            block.frames = static_cast<int32_t>(std::min<int64_t>(kHeardBlock, until - run.frame));
            std::vector<float> left(static_cast<size_t>(block.frames)), right(left.size());
            int32_t count = 0;
            driver.Process(block, events.data(), static_cast<int32_t>(events.size()), &count, left.data(),
                           right.data());
            sent.insert(sent.end(), events.begin(), events.begin() + count);
            run.left.insert(run.left.end(), left.begin(), left.end());
            run.right.insert(run.right.end(), right.begin(), right.end());
            run.frame += block.frames;
        }
    }
    // The frames where the level jumps: a 5 ms window four times louder than the two before it.
    std::vector<int64_t> Onsets() const
    {
        std::vector<float> peaks;
        for (size_t at = 0; at + kHeardWindow <= run.left.size(); at += kHeardWindow)
            peaks.push_back(
                std::max(PeakOf(run.left, at, at + kHeardWindow), PeakOf(run.right, at, at + kHeardWindow)));
        std::vector<int64_t> onsets;
        for (size_t i = 0; i < peaks.size(); ++i)
        {
            const float before = std::max(i >= 1 ? peaks[i - 1] : 0.0f, i >= 2 ? peaks[i - 2] : 0.0f);
            if (peaks[i] > kHeardFloor && peaks[i] > 4.0f * before)
                onsets.push_back(static_cast<int64_t>(i) * kHeardWindow);
        }
        return onsets;
    }
    // The loudest sample of the click on that beat.
    float ClickPeak(int beat) const
    {
        const auto from = static_cast<size_t>(beat * kHeardBeatFrames);
        const auto to = from + static_cast<size_t>(50 * kHeardRate / 1000);
        return std::max(PeakOf(run.left, from, to), PeakOf(run.right, from, to));
    }
    void ExpectOneOnsetPerBeat()
    {
        const std::vector<int64_t> onsets = Onsets();
        ASSERT_EQ(onsets.size(), static_cast<size_t>(kHeardBeats));
        for (int beat = 0; beat < kHeardBeats; ++beat)
        {
            // Within the window the click starts in, allowing the synthesiser's 64-frame steps.
            const int64_t expected = beat * kHeardBeatFrames;
            EXPECT_LE(std::llabs(onsets[static_cast<size_t>(beat)] - expected), kHeardWindow + 64)
                << "beat " << beat << " heard at frame " << onsets[static_cast<size_t>(beat)];
        }
    }

    ScratchFolder scratch;
    std::unique_ptr<InstrumentDB> instruments;
    SF2Roster roster{0.5f, false, false, nullptr, kHeardRate};
    Song* song = hub_test::MakeSong(2, 0, kHeardTempo).release(); // the editor's
    RTSongRendererHandler hub{&roster, kHeardRate};
    AudioRenderer output;
    RTMidiEventHandler input{nullptr, &output, nullptr};
    HostBlockDriver driver{hub, output, &input};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RTSongRenderer* renderer = nullptr; // the hub's
    Context top{nullptr, "app", 1};
    std::unique_ptr<UIMetronomeInspector> inspector;
    std::unique_ptr<UIElement> view;
    hub_test::HostRun run{hub};
    std::vector<MIDIOutputEvent> sent; // what the host's MIDI output got
};
} // namespace

TEST_F(MetronomeHeardTest, EachBeatClicksAtTheSongsTempoWithTheFirstOfEachBarAccented)
{
    const struct
    {
        float strong, weak;
        bool strongLouder;
    } cases[] = {{127, 60, true}, {25, 110, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("strong " + std::to_string(c.strong) + ", weak " + std::to_string(c.weak));
        run.left.clear();
        run.right.clear();
        run.frame = 0;
        MoveVelocity("strong velocity", c.strong);
        MoveVelocity("weak velocity", c.weak);
        Switch(true);
        editor.GetTransportModel().SetCursor(0);
        editor.PlaySong(nullptr);
        ASSERT_TRUE(editor.IsSongPlaying());
        Render(kHeardBeats * kHeardBeatFrames);
        editor.StopPlayback(false, false);
        Render(kHeardRate / 2); // the last click's tail, and any click that should not be there
        ExpectOneOnsetPerBeat();
        for (int beat = 0; beat < kHeardBeats; ++beat)
        {
            if (beat % 4 == 0) continue;
            for (int first : {0, 4})
                if (c.strongLouder)
                    EXPECT_GT(ClickPeak(first), 1.3f * ClickPeak(beat))
                        << "beat " << first << " over " << beat;
                else
                    EXPECT_LT(1.3f * ClickPeak(first), ClickPeak(beat))
                        << "beat " << first << " under " << beat;
        }
    }
}

namespace
{
// The velocities the metronome track's clicks go out with, strong and weak apart, as its "Expression"
// processor turns their accents into them when the track renders.
struct click_velocities
{
    std::set<int> strong, weak;
};

click_velocities ClickVelocities(const Track& track)
{
    click_velocities out;
    if (track.processors.IsEmpty()) return out;
    const PhraseController& expression = *track.processors.ItemAt(0);
    for (PhraseInstance* phrase : track.phrases)
    {
        PhraseNoteList notes = phrase->definition.notes;
        ApplyExpression(expression, notes, phrase->GetPosition());
        for (const PhraseNoteEvent& note : notes.events)
            (note.level == PhraseNoteEvent::kStrongAccent ? out.strong : out.weak)
                .insert(note.MidiVelocity());
    }
    return out;
}
} // namespace

TEST_F(MetronomeHeardTest, TheClicksGoOutWithTheVelocitiesTheSlidersShow)
{
    MoveVelocity("strong velocity", 127);
    MoveVelocity("weak velocity", 60);
    Switch(true);
    editor.PlaySong(nullptr);
    ASSERT_TRUE(editor.IsSongPlaying());
    const Track* track = song->GetTrackByID(Track::kPreviewTrackId);
    ASSERT_NE(track, nullptr);
    ASSERT_FALSE(track->processors.IsEmpty());
    ASSERT_TRUE(track->processors.ItemAt(0)->name == "Expression");
    click_velocities heard = ClickVelocities(*track);
    EXPECT_EQ(heard.strong, (std::set<int>{127}));
    EXPECT_EQ(heard.weak, (std::set<int>{60})) << "the weak accent is not scaled a second time";

    // While the song plays, a slider at 100.7 reaches the clicks as the 101 it shows; so does every
    // whole value on the way down (none lands one below).
    MoveVelocity("strong velocity", 100.7f);
    EXPECT_EQ(ClickVelocities(*track).strong, (std::set<int>{101}));
    for (int velocity = 0; velocity <= 127; ++velocity)
    {
        MoveVelocity("weak velocity", float(velocity));
        EXPECT_EQ(ClickVelocities(*track).weak, (std::set<int>{velocity}));
    }
    editor.StopPlayback(false, false);
}

TEST_F(MetronomeHeardTest, AVelocityMovedDuringPlaybackReachesTheNextClicks)
{
    MoveVelocity("strong velocity", 127);
    MoveVelocity("weak velocity", 60);
    Switch(true);
    editor.PlaySong(nullptr);
    ASSERT_TRUE(editor.IsSongPlaying());
    // Half a bar in, the strong accent drops far below the weak one.
    Render(2 * kHeardBeatFrames + kHeardBeatFrames / 2);
    MoveVelocity("strong velocity", 20);
    Render(kHeardBeats * kHeardBeatFrames - run.frame);
    editor.StopPlayback(false, false);
    Render(kHeardRate / 2);
    ExpectOneOnsetPerBeat();
    EXPECT_GT(ClickPeak(0), 1.3f * ClickPeak(1)) << "before the change";
    EXPECT_LT(1.3f * ClickPeak(4), ClickPeak(5)) << "the next bar's first beat plays the new velocity";
    EXPECT_GT(ClickPeak(0), 1.5f * ClickPeak(4));
}

TEST_F(MetronomeHeardTest, WithTheSwitchOffNothingIsHeard)
{
    // The instrument choice built the metronome track; off, it stays muted through the whole song.
    ASSERT_NE(song->GetTrackByID(Track::kPreviewTrackId), nullptr);
    Switch(false);
    editor.PlaySong(nullptr);
    ASSERT_TRUE(editor.IsSongPlaying());
    Render(kHeardBeats * kHeardBeatFrames);
    EXPECT_LT(std::max(PeakOf(run.left), PeakOf(run.right)), 1e-5f);

    // The same song and settings sound once the switch is on: the silence was the switch's.
    editor.StopPlayback(false, false);
    run.left.clear();
    run.right.clear();
    run.frame = 0;
    Switch(true);
    editor.GetTransportModel().SetCursor(0);
    editor.PlaySong(nullptr);
    Render(kHeardBeats * kHeardBeatFrames);
    EXPECT_GT(ClickPeak(0), 0.01f);
}

// A MIDI metronome clicks on the channel picked from the options' menu: channel 20 is the fourth channel of
// the second MIDI output, and every click of the two bars goes out there.
TEST_F(MetronomeHeardTest, AMIDIMetronomeClicksOnTheChannelPickedFromItsMenu)
{
    UIInstrumentController* controller = inspector->instrumentController;
    UIMenuItem* group = FindHeardGroupItem(controller->instrumentMenu->GetPopUp(), "Devices");
    ASSERT_NE(group, nullptr);
    controller->InstrumentChosen(group);
    ASSERT_EQ(inspector->instrument.kind, InstrumentKind::kMIDI);
    ASSERT_TRUE(inspector->channelMenu->IsEnabled());
    UIMenuItem* picked = nullptr;
    for (UIMenuItem* item : inspector->channelMenu->GetPopUp()->Items())
        if (item->Label() == "20") picked = item;
    ASSERT_NE(picked, nullptr);
    // What the menu field does with the item the user picks.
    inspector->MessageReceived(picked->Message());
    EXPECT_EQ(inspector->channel, 19);

    Switch(true);
    editor.GetTransportModel().SetCursor(0);
    editor.PlaySong(nullptr);
    ASSERT_TRUE(editor.IsSongPlaying());
    Render(kHeardBeats * kHeardBeatFrames);
    editor.StopPlayback(false, false);
    int clicks = 0;
    for (const MIDIOutputEvent& e : sent)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0)
        {
            ++clicks;
            EXPECT_EQ(e.status, 0x93);
            EXPECT_EQ(e.port, 1);
        }
    EXPECT_EQ(clicks, kHeardBeats);
}
