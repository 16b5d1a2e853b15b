// A scene recalled while a song plays on FluidSynth, as each synthesiser slot sounds: the recalled tracks'
// mutes change what is heard from the next notes on, and a track the scene does not know plays on as it did.
#include "editor/EditorScenes.h"
#include "editor/TESKEditor.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/SongScenes.h"
#include "model/song/Track.h"
#include "model/song/TrackSoundOutput.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int32_t kRecallRate = 48000;
constexpr int32_t kRecallBlock = 512;
// A bar at 120 is two seconds.
constexpr int64_t kRecallBar = 2 * kRecallRate;

class SceneRecallHeardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        hub.SetInternalClock(true);
        song = hub_test::MakeSong(8);
        song->outputSampleRate = kRecallRate;
        // An organ note on every beat of every track, each track on a slot and pitch of its own.
        for (int slot = 0; slot < 3; ++slot)
        {
            std::vector<hub_test::NoteSpec> notes;
            for (int32_t tick = 0; tick < song->rootFragment->length; tick += 256)
                notes.push_back({tick, 200, 60 + 4 * slot});
            Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, slot, notes);
            track->instrument.fontId = font;
            track->program = 20;
            roster.SetChannelProgram(font, 19, 0, slot);
            tracks.push_back(track);
        }
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        editor->SetSong(song.get());
        renderer = new RTSongRenderer(song.get(), false, false);
        hub.AddRenderer(renderer, song.get());
        renderer->Prepare(0, 0, -1, false);
    }
    void TearDown() override
    {
        if (renderer != nullptr) hub.RemoveRenderer(renderer);
        if (editor != nullptr) editor->SetSong(nullptr);
        editor.reset();
        if (font >= 0) roster.Unload(font);
    }
    // Each slot's loudest sample over the next bar (its first beat left out, while a change takes hold).
    std::vector<float> SlotPeaksOverABar()
    {
        run.Run(run.frame + kRecallBar / 4, kRecallBlock);
        for (int i = 0; i < 200; ++i)
            roster.DecayPeaks();
        run.Run(run.frame + kRecallBar * 3 / 4, kRecallBlock);
        std::vector<float> peaks;
        for (int slot = 0; slot < 3; ++slot)
            peaks.push_back(std::max(roster.ChannelPeak(slot, 0), roster.ChannelPeak(slot, 1)));
        return peaks;
    }

    // The song outlives the hub, which may still hold a renderer of it that it has let go of.
    std::unique_ptr<Song> song;
    SF2Roster roster{0.5f, false, false, nullptr, kRecallRate};
    RTSongRendererHandler hub{&roster, kRecallRate};
    hub_test::HostRun run{hub};
    std::vector<Track*> tracks;
    std::unique_ptr<TESKEditor> editor;
    RTSongRenderer* renderer = nullptr;
    int32_t font = -1;
};

TEST_F(SceneRecallHeardTest, TheRecalledMutesAreHeardAndTheOtherTrackPlaysOn)
{
    editor->Preferences().scene_functions_to_store = scene_setting::kTrackMuted;
    // The scene: the first track muted, the second playing. The third track's record names a track that is
    // gone by the recall: the track now in its place came after the scene.
    tracks[0]->SetMute(true);
    tracks[2]->SetMute(true);
    ASSERT_TRUE(StoreEditorScene(*editor, 0));
    tracks[2]->id = 9999;
    tracks[2]->SetMute(false);
    tracks[0]->SetMute(false);
    tracks[1]->SetMute(true);

    const std::vector<float> before = SlotPeaksOverABar();
    ASSERT_GT(before[0], 0.01f);
    ASSERT_LT(before[1], 1e-4f);
    ASSERT_GT(before[2], 0.01f);

    ASSERT_TRUE(RecallEditorScene(*editor, 0));
    const std::vector<float> after = SlotPeaksOverABar();
    EXPECT_LT(after[0], 1e-4f);
    EXPECT_GT(after[1], 0.01f);
    EXPECT_NEAR(after[2], before[2], before[2] * 0.05f) << "a track the scene does not know is left alone";
}
} // namespace

namespace
{
// The level of the mix between two frames of the run.
double MixRms(const hub_test::HostRun& run, int64_t from, int64_t to)
{
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i)
    {
        const auto k = static_cast<size_t>(i);
        sum += run.left[k] * run.left[k] + run.right[k] * run.right[k];
    }
    return std::sqrt(sum / (2.0 * static_cast<double>(to - from)));
}

// The tracks' gains go to their synthesiser slots while the scene is in use.
struct TrackSoundOutputScope
{
    explicit TrackSoundOutputScope(TrackSoundOutput* output) { SetTrackSoundOutput(output); }
    ~TrackSoundOutputScope() { SetTrackSoundOutput(nullptr); }
};
} // namespace

// The recalled audio gains are heard from the next notes on: the mix of the one track left playing is four
// times as loud after its gain goes from 0.25 back to the stored 1.0, and the other recalled track's slot
// takes its stored gain too.
TEST_F(SceneRecallHeardTest, TheRecalledAudioGainsAreHeard)
{
    TrackSoundOutputScope output(&roster);
    editor->Preferences().scene_functions_to_store = scene_setting::kTrackAudioGain;
    tracks[1]->SetMute(true);
    tracks[2]->SetMute(true);
    tracks[1]->SetVolume(0.5f);
    ASSERT_TRUE(StoreEditorScene(*editor, 2));
    tracks[0]->SetVolume(0.25f);
    tracks[1]->SetVolume(2.0f);
    EXPECT_FLOAT_EQ(roster.ChannelGain(0), 0.25f);

    // A bar at each gain, its first beat left out.
    const int64_t beforeFrom = run.frame + kRecallBar / 4;
    SlotPeaksOverABar();
    const double before = MixRms(run, beforeFrom, run.frame);
    ASSERT_GT(before, 1e-4);

    ASSERT_TRUE(RecallEditorScene(*editor, 2));
    EXPECT_FLOAT_EQ(tracks[0]->volume, 1.0f);
    EXPECT_FLOAT_EQ(roster.ChannelGain(0), 1.0f);
    EXPECT_FLOAT_EQ(roster.ChannelGain(1), 0.5f);
    const int64_t afterFrom = run.frame + kRecallBar / 4;
    SlotPeaksOverABar();
    const double after = MixRms(run, afterFrom, run.frame);
    EXPECT_NEAR(after / before, 4.0, 0.12);
}
