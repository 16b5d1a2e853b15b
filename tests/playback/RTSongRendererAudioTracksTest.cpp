// Audio tracks through the hub: a clip plays on its frames, untouched while playback runs on, crossfaded
// where it jumps and faded out where it stops.
#include "playback/RTSongRendererHandler.h"

#include "fileio/AudioSamplePool.h"
#include "model/phrase/AudioSampleSource.h"
#include "playback/RTSongRenderer.h"

#include "tests/fileio/AudioTestFiles.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rt_song_renderer_audio_tracks_test
{

namespace
{
using namespace hub_test;

constexpr int kRate = 44100;
constexpr int kFrames = 4 * kRate;

class RTSongRendererAudioTracks : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        InstallAudioSamplePool();
        AudioSamplePool::Get()->Clear();
        AudioSamplePool::Get()->SetSampleRate(kRate);
        // A slow sine: neighbouring samples differ by little, so any cut in the output shows as a step.
        values = SineFrames(kFrames, 1, kRate, 37.25, 0.5);
        path = folder / "tone.wav";
        ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, values));

        hub.SetInternalClock(true);
        auto owned = MakeSong(8);
        Song* song = owned.get();
        Track* track = song->AddAudioTrack();
        ASSERT_NE(track, nullptr);
        PhraseDef def;
        ASSERT_EQ(def.SetAudioFile(path.c_str(), 120.0f), 0);
        auto p = std::make_unique<PhraseInstance>(&def);
        p->start = 0;
        p->track = track;
        track->phrases.AddItem(p.release());
        renderer = new RTSongRenderer(owned.release(), true, false);
        hub.AddRenderer(renderer, this);
        renderer->Prepare(0, 0, -1, false);
        // The pool holds the clip before the audio thread asks for it.
        AudioClip clip;
        ASSERT_TRUE(track->phrases.ItemAt(0)->definition.FindAudioClip(&clip));
        ASSERT_EQ(clip.channels, 1);
        decoded.assign(clip.samples.get(), clip.samples.get() + clip.frames);
    }
    void TearDown() override
    {
        AudioSamplePool::Get()->Clear();
        SetAudioSampleSource(nullptr);
    }

    // The largest step between neighbouring output samples in [from, to).
    static float LargestStep(const std::vector<float>& audio, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
            step = std::max(step, std::fabs(audio[i] - audio[i - 1]));
        return step;
    }

    ScratchFolder folder;
    std::vector<float> values;
    std::vector<float> decoded; // as the pool holds the clip
    std::string path;
    RTSongRendererHandler hub{nullptr, kRate};
    RTSongRenderer* renderer = nullptr;
};

TEST_F(RTSongRendererAudioTracks, PlaysTheClipOnItsFramesAndCrossfadesAJump)
{
    HostRun run(hub);
    run.Run(kRate, 480);
    // Playback starts with a fade-in from silence over 256 frames, then the clip plays as it is.
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR(run.left[i], decoded[i] * static_cast<float>(i) / 256.0f, 1e-6f) << "frame " << i;
    for (size_t i = 256; i < static_cast<size_t>(kRate); ++i)
        ASSERT_FLOAT_EQ(run.left[i], decoded[i]) << "frame " << i;
    EXPECT_EQ(run.left, run.right) << "a mono clip feeds both sides";

    // A second in, the song jumps back to its second beat, half a second in; the step between the two places
    // is spread over 256 frames.
    const float cut =
        std::fabs(decoded[static_cast<size_t>(kRate)] - decoded[static_cast<size_t>(kRate / 2)]);
    ASSERT_GT(cut, 0.3f);
    renderer->MoveTo(256);
    run.Run(2 * kRate, 480);
    const float smooth = LargestStep(decoded, 0, decoded.size());
    EXPECT_LT(LargestStep(run.left, kRate - 8, kRate + 300), smooth + cut / 100.0f);
    const size_t after = static_cast<size_t>(kRate) + 480;
    EXPECT_FLOAT_EQ(run.left[after], decoded[static_cast<size_t>(kRate / 2 + 480)])
        << "after the crossfade the clip plays from the new place";

    // A stop fades the block after it out instead of cutting the sound.
    renderer->Stop();
    const size_t stopAt = run.left.size();
    run.Block(480);
    run.Block(480);
    EXPECT_LT(LargestStep(run.left, stopAt - 4, stopAt + 960), smooth + 0.01f);
    EXPECT_EQ(run.left.back(), 0.0f);
}

} // namespace
} // namespace rt_song_renderer_audio_tracks_test
