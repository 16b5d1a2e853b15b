// Audio tracks through the hub: a clip plays on its frames, untouched while playback runs on, crossfaded
// where it jumps and faded out where it stops.
#include "playback/RTSongRendererHandler.h"

#include "fileio/AudioSamplePool.h"
#include "framework/RealTimeScope.h"
#include "model/phrase/AudioSampleSource.h"
#include "playback/RTSongRenderer.h"

#include "tests/fileio/AudioTestFiles.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace rt_song_renderer_audio_tracks_test
{

namespace
{
using namespace hub_test;

constexpr int kRate = 44100;
constexpr int kFrames = 4 * kRate;

// The pool's loader thread, 0 when none runs.
uint32_t LoaderThread()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "clip loader")
            return static_cast<uint32_t>(std::stoul(task.path().filename().string()));
    }
    return 0;
}

std::atomic<int> decodes{0};
std::atomic<int> realTimeDecodes{0};
// While closed, a file about to decode waits: the first block is rendered before any clip can be ready,
// however quickly the loader would decode it on an idle core.
std::atomic<bool> decodeGateOpen{true};

void CountDecode(void*, const char*)
{
    ++decodes;
    if (RealTimeScope::IsRealTimeThread()) ++realTimeDecodes;
    while (!decodeGateOpen.load())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

class RTSongRendererAudioTracks : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        InstallAudioSamplePool();
        AudioSamplePool::Get()->Clear();
        AudioSamplePool::Get()->SetSampleRate(kRate);
        // No output is made here to hold the loader, as the editor's does.
        AudioSamplePool::Get()->HoldLoader();
        // A slow sine: neighbouring samples differ by little, so any cut in the output shows as a step.
        values = SineFrames(kFrames, 1, kRate, 37.25, 0.5);
        path = folder / "tone.wav";
        ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, values));

        hub.SetInternalClock(true);
        auto owned = MakeSong(8);
        Song* song = owned.get();
        track = song->AddAudioTrack();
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
        decodeGateOpen = true;
        AudioSamplePool::Get()->SetDecodeObserver(nullptr, nullptr);
        AudioSamplePool::Get()->ReleaseLoader();
        AudioSamplePool::Get()->Clear();
        SetAudioSampleSource(nullptr);
    }

    // Plays from the song's start after the previous playback's stop has faded out.
    void Restart()
    {
        renderer->Stop();
        HostRun(hub).Run(960, 480);
        renderer->Prepare(0, 0, -1, false);
    }

    // Renders blocks (a millisecond apart, for the loader) until the phrase sounds, the loader decoding
    // only once the first block has asked for the clip; checks that the clip comes in with a later block,
    // fading in from its start over 256 frames as playback does, and then plays at its place in the song.
    // (A loader left free may finish within the first block, between the phrase's two looks at the pool.)
    void ExpectTheClipComesWithALaterBlock()
    {
        HostRun run(hub);
        constexpr size_t kNone = ~size_t{0};
        size_t sounding = kNone;
        decodeGateOpen = false;
        for (int block = 0; block < 400 && sounding == kNone; ++block)
        {
            run.Block(480);
            decodeGateOpen = true;
            for (size_t i = run.left.size() - 480; i < run.left.size() && sounding == kNone; ++i)
                if (run.left[i] != 0.0f) sounding = i;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(sounding, kNone) << "the phrase never sounded";
        const size_t blockStart = sounding - sounding % 480;
        EXPECT_GT(blockStart, 0u) << "the first block cannot have the clip yet";
        EXPECT_LE(sounding - blockStart, 1u);
        run.Block(480);
        for (size_t i = blockStart + 256; i < blockStart + 960; ++i)
            ASSERT_FLOAT_EQ(run.left[i], decoded[i]) << "frame " << i;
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
    Track* track = nullptr;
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

// However the phrase's clip went missing from the pool, the song asks for it as it plays: the loader decodes
// it and the phrase sounds from the block after, at its place in the song, not from the clip's start.
TEST_F(RTSongRendererAudioTracks, APhraseWhoseClipIsNotLoadedSoundsOnceTheLoaderHasIt)
{
    struct Case
    {
        const char* what;
        void (*unload)(PhraseDef& def);
    };
    const Case cases[] = {
        // A new composition empties the pool; a pasted phrase or a restored state still holds its old id.
        {"pool cleared", [](PhraseDef&) { AudioSamplePool::Get()->Clear(); }},
        // A phrase that knows only its file, as one read without its file being loaded.
        {"no id yet",
         [](PhraseDef& def)
         {
             AudioSamplePool::Get()->Clear();
             def.audio_sample = 0;
         }},
        // An entry whose clip was let go, as one whose reload after a rate change did not finish.
        {"clip let go",
         [](PhraseDef& def) { AudioSamplePool::Get()->SetAudioFile(def.audio_sample, nullptr); }},
    };
    // Every file decodes off the audio thread.
    realTimeDecodes = 0;
    AudioSamplePool::Get()->SetDecodeObserver(&CountDecode, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        decodes = 0;
        Restart();
        c.unload(track->phrases.ItemAt(0)->definition);
        ExpectTheClipComesWithALaterBlock();
        EXPECT_EQ(decodes.load(), 1);
    }
    EXPECT_EQ(realTimeDecodes.load(), 0);
    AudioSamplePool::Get()->SetDecodeObserver(nullptr, nullptr);
}

// The song asks for a clip the pool lacks, then a new composition clears the pool before the loader gets to
// the request (here it is stopped; a busy machine does the same): the new pool does not get the file from
// that request, but from the phrase asking again.
TEST_F(RTSongRendererAudioTracks, ARequestMadeBeforeTheClearDoesNotFillTheNewPool)
{
    AudioSamplePool* pool = AudioSamplePool::Get();
    decodes = 0;
    pool->SetDecodeObserver(&CountDecode, nullptr);
    pool->ReleaseLoader();
    ASSERT_EQ(LoaderThread(), 0u) << "the fixture's hold was the only one";
    pool->Clear();
    HostRun(hub).Run(960, 480);

    Restart();
    pool->Clear();
    track->phrases.ItemAt(0)->definition.audio_sample = 0;
    pool->HoldLoader();
    const uint32_t loader = LoaderThread();
    ASSERT_NE(loader, 0u);
    // Waiting for its next request, it has served (or dropped) those of before the clear.
    ASSERT_TRUE(WaitUntilAsleep(loader, [] { return false; }));
    EXPECT_EQ(decodes.load(), 0) << "the stale request was decoded into the new pool";

    ExpectTheClipComesWithALaterBlock();
    EXPECT_EQ(decodes.load(), 1);
    pool->SetDecodeObserver(nullptr, nullptr);
}

} // namespace
} // namespace rt_song_renderer_audio_tracks_test
