// The "Audio" page's test tone through the output interface: a preview song on the real playback hub, heard
// through the standalone's device side on the fake ALSA output as the render thread drives them, read back
// as the device's PCM.
#include "standalone/AudioTestTone.h"

#include "tests/playback/SynthTestSupport.h"
#include "tests/standalone/audio/AudioDeviceRig.h"

#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace
{

TEST(AudioTestTone, TwoSecondsOf440HzAtHalfScaleWithShortFades)
{
    for (const int32_t rate : {44100, 48000})
    {
        const std::shared_ptr<const AudioFile> tone = AudioTestTone::MakeTone(rate);
        ASSERT_NE(tone, nullptr);
        EXPECT_EQ(tone->SampleRate(), rate);
        EXPECT_EQ(tone->Channels(), 2);
        ASSERT_EQ(tone->FrameCount(), static_cast<size_t>(2 * rate));
        const std::span<const float> samples = tone->Samples();
        // Past the 40 ms fade-in: the sine itself, the same on both channels.
        for (const size_t frame : {size_t(rate / 10), size_t(rate / 10 + 17), size_t(rate)})
        {
            const double expected = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(frame) / rate);
            EXPECT_NEAR(samples[2 * frame], expected, 2e-3) << rate << " " << frame;
            EXPECT_EQ(samples[2 * frame], samples[2 * frame + 1]);
        }
        EXPECT_NEAR(samples[0], 0.0f, 1e-6);
        EXPECT_NEAR(samples[samples.size() - 1], 0.0f, 2e-3) << "faded out";
        float loudestInFade = 0;
        for (size_t frame = 0; frame < size_t(rate / 100); ++frame)
            loudestInFade = std::max(loudestInFade, std::fabs(samples[2 * frame]));
        EXPECT_LT(loudestInFade, 0.15f) << "the first 10 ms are still fading in";
    }
}

// 'TSTa' starts the tone as a preview song of its owner on the hub; the device plays it; 'TSTa' again while
// it sounds stops it; once it has ended the next one starts it again, from the clip the pool kept.
TEST(AudioTestTone, PlaysAsAPreviewSongOnTheHubAndToggles)
{
    InstallAudioSamplePool();
    AudioSamplePool* pool = AudioSamplePool::Get();
    pool->Clear();
    SF2Roster roster(0.5f, false, false, nullptr, 48000);
    ASSERT_GT(roster.Load(kGeneralMidiFont.c_str()), 0) << roster.LastError();
    RTSongRendererHandler hub(&roster, 48000);
    hub.SetInternalClock(true); // as the standalone editor plays, with no host transport
    DeviceRig rig;
    rig.renderer.LinkToHub(&hub);
    rig.blocking->framesPerBuffer = 480;
    ASSERT_EQ(rig.renderer.SetDevice("ALSA", "default", 48000, 10, 0, true, nullptr), 0);
    rig.renderer.SetMasterGain(1.0f);
    int owner = 0;

    std::vector<int16_t> pcm(960);
    // The loudest sample of the blocks, and the number of rising zero crossings of the left channel.
    struct heard
    {
        int32_t loudest = 0;
        int32_t crossings = 0;
    };
    const auto play = [&](int blocks)
    {
        heard h;
        int16_t last = 0;
        for (int i = 0; i < blocks; ++i)
        {
            StreamFillCallback(pcm.data(), 480);
            rig.engine->RenderNextBlock();
            for (size_t s = 0; s < pcm.size(); s += 2)
            {
                h.loudest = std::max(h.loudest, std::abs(static_cast<int32_t>(pcm[s])));
                if (last < 0 && pcm[s] >= 0) ++h.crossings;
                last = pcm[s];
            }
        }
        return h;
    };
    play(2);
    EXPECT_EQ(play(10).loudest, 0) << "silence before the tone";

    ASSERT_TRUE(AudioTestTone::Toggle(hub, &owner, 48000));
    RTSongRenderer* preview = hub.FindRenderer(&owner);
    ASSERT_NE(preview, nullptr);
    const Song* song = preview->GetSong();
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->GetTrackCount(), 1) << "the chord track is gone";
    const Track* track = song->GetTrack(0);
    EXPECT_EQ(track->type, Track::kTypeAudio);
    ASSERT_EQ(track->phrases.CountItems(), 1);
    const PhraseDef& def = track->phrases.ItemAt(0)->definition;
    EXPECT_EQ(def.length, 1024) << "two seconds at tempo 120";
    EXPECT_EQ(def.flags, PhraseDef::kAudio);
    EXPECT_STREQ(def.name.String(), "audiotest");
    const std::shared_ptr<const AudioFile> clip = pool->GetAudioFile(pool->AddSample("#audiotest"));
    ASSERT_NE(clip, nullptr) << "the pool keeps the tone";
    EXPECT_EQ(clip->SampleRate(), 48000);
    EXPECT_EQ(clip->FrameCount(), 96000u);

    play(10);                     // the fade-in, and whatever the ring held
    const heard tone = play(100); // one second
    EXPECT_NEAR(tone.loudest, 16384, 300) << "-6 dB";
    EXPECT_NEAR(tone.crossings, 440, 3);

    EXPECT_FALSE(AudioTestTone::Toggle(hub, &owner, 48000)) << "the second press stops it";
    play(10);
    EXPECT_EQ(play(10).loudest, 0);

    // Started again, it runs to its end by itself; a press after that starts it once more.
    EXPECT_TRUE(AudioTestTone::Toggle(hub, &owner, 48000));
    play(220);
    EXPECT_EQ(play(10).loudest, 0) << "two seconds are over";
    EXPECT_TRUE(AudioTestTone::Toggle(hub, &owner, 48000));
    EXPECT_EQ(pool->GetAudioFile(pool->AddSample("#audiotest")), clip) << "made once";
    play(20);
    EXPECT_GT(play(10).loudest, 16000);

    // After the device moved to another rate the next tone is made at that rate.
    EXPECT_FALSE(AudioTestTone::Toggle(hub, &owner, 44100)) << "stops the one sounding";
    play(2);
    EXPECT_TRUE(AudioTestTone::Toggle(hub, &owner, 44100));
    const std::shared_ptr<const AudioFile> remade = pool->GetAudioFile(pool->AddSample("#audiotest"));
    ASSERT_NE(remade, nullptr);
    EXPECT_EQ(remade->SampleRate(), 44100);
    EXPECT_EQ(remade->FrameCount(), 88200u);

    hub.RemoveAllRenderers();
    pool->Clear();
    SetAudioSampleSource(nullptr);
}

} // namespace
