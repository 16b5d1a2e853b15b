/*
 * Checks the gain a track applies to its audio: the fixture writes a ramp file, hangs it on a
 * track as a phrase, and the test mixes blocks of it under different gain processors. Each output
 * frame is compared with the file's sample times the track's volume times a gain that runs
 * linearly from the start to the end of the block. The sample pool, the sample source and the
 * missing audio report are shared state, so the fixture resets them around the test.
 */
#include "fileio/AudioSamplePool.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/MissingAudioReport.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace track_audio_gain_test
{

namespace
{
constexpr int kRate = 44100;
constexpr int kClipFrames = 44100;

// An audio track at volume 0.5 playing a mono ramp file from tick 0, mixed through its "Audio Gain"
// processor. At the default 120 bpm one second is 512 ticks.
class TrackAudioGain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        InstallAudioSamplePool();
        AudioSamplePool::Get()->Clear();
        // Set to the file's own rate, so output frames can be compared one to one with the file's
        // samples.
        AudioSamplePool::Get()->SetSampleRate(kRate);
        ClearMissingAudioReport();
        values = RampFrames(kClipFrames, 1);
        path = folder / "ramp.wav";
        ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, values));

        song.outputSampleRate = kRate;
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        line->AddChild(slot);
        song.UpdateStructure();
        track = new Track(Track::kTypeAudio, 0, nullptr, &song, false);
        song.AddTrack(track);
        // Leaves the track with no processor, so the gain comes only from what a test inserts.
        track->DeleteAllProcessors();
        track->volume = 0.5f;
        auto* phrase = new PhraseInstance;
        phrase->length = 512;
        ASSERT_EQ(phrase->definition.SetAudioFile(path.c_str(), 120.0f), 0);
        // The phrase takes over the length that the definition has once the file is set.
        phrase->length = phrase->definition.length;
        track->phrases.AddItem(phrase);
    }
    void TearDown() override
    {
        AudioSamplePool::Get()->Clear();
        SetAudioSampleSource(nullptr);
        ClearMissingAudioReport();
    }

    // Scales a 16-bit value to the float range of the mix: 16384 becomes 0.5.
    float Sample(int frame) const { return values[static_cast<size_t>(frame)] / 32768.0f; }

    ScratchFolder folder;
    std::string path;
    std::vector<short> values;
    Song song;
    Track* track = nullptr;
};

// Makes a controller with one "Gain" parameter. setup runs last and can override what is set here;
// flags go to the controller, not to the parameter, and hold the run mode.
PhraseController* MakeGain(std::function<void(PhraseParameter&)> setup, uint32_t flags)
{
    auto* gain = new PhraseController;
    gain->name = "Audio Gain";
    gain->flags = flags;
    PhraseParameter& level = gain->AddParameter();
    level.label = "Gain";
    level.max = 2.0f;
    setup(level);
    return gain;
}
} // namespace

TEST_F(TrackAudioGain, TheFirstProcessorSetsTheGainAtBothEndsOfTheBlock)
{
    struct Case
    {
        const char* label;
        std::function<PhraseController*()> processor; // null: none
        float gainStart;                              // before the track's volume
        float gainEnd;
    };
    const auto fixed = [](float value)
    {
        return [value](PhraseParameter& p)
        {
            p.flags = PhraseParameter::kSingleValue;
            p.value = value;
        };
    };
    // The block runs from 0.5 to 0.75 seconds, ticks 256 to 384. The curve from 0 to 1 over 512
    // ticks thus gives 0.5 and 0.75. In run mode 1 the first point's 0.8 holds for the whole
    // block, wherever the block lies.
    const Case cases[] = {
        {"no processor", nullptr, 1.0f, 1.0f},
        {"fixed value", [&] { return MakeGain(fixed(0.25f), 0); }, 0.25f, 0.25f},
        {"curve over the block",
         [&]
         {
             return MakeGain(
                 [](PhraseParameter& p)
                 {
                     p.flags = 0;
                     p.curve.AddPoint(0, 0.0f);
                     p.curve.AddPoint(512, 1.0f); // one second
                 },
                 0);
         },
         0.5f, 0.75f},
        {"first point, run mode 1",
         [&]
         {
             return MakeGain(
                 [](PhraseParameter& p)
                 {
                     p.flags = 0;
                     p.curve.AddPoint(100, 0.8f);
                     p.curve.AddPoint(400, 0.1f);
                 },
                 1);
         },
         0.8f, 0.8f},
        // A curve without points has nothing to read: the audio passes at the track's volume.
        {"no point, run mode 1", [&] { return MakeGain([](PhraseParameter& p) { p.flags = 0; }, 1); }, 1.0f,
         1.0f},
    };
    constexpr int64_t kPosition = kRate / 2; // half a second in
    constexpr int kFrames = kRate / 4;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Removes the processor of the previous case, since InsertProcessor adds to those present.
        track->DeleteAllProcessors();
        if (c.processor) track->InsertProcessor(c.processor(), 0);
        track->peakLeft = track->peakRight = 0.0f;
        std::vector<float> out(2 * kFrames, 0.0f);
        track->MixAudioPhrases(kPosition, out.data(), kFrames);
        float peak = 0.0f;
        // Steps through 12 frames spread over the block, 0 to 10967.
        for (int k = 0; k < kFrames; k += 997)
        {
            const float gain =
                0.5f * (c.gainStart + static_cast<float>(k) * (c.gainEnd - c.gainStart) / kFrames);
            const float expected = Sample(static_cast<int>(kPosition) + k) * gain;
            ASSERT_NEAR(out[2 * k], expected, 1e-4f) << "frame " << k;
            // The file is mono, so both channels carry the same value.
            ASSERT_NEAR(out[2 * k + 1], expected, 1e-4f) << "frame " << k;
        }
        for (int k = 0; k < kFrames; ++k)
            peak = std::max(peak, std::fabs(out[2 * k]));
        // The track's peak is measured after gain and volume, on the samples it puts out.
        EXPECT_NEAR(track->peakLeft, peak, 1e-4f);
    }

    // The renderer's entry point mixes the same way.
    track->DeleteAllProcessors();
    track->InsertProcessor(MakeGain(fixed(0.25f), 0), 0);
    std::vector<float> out(2 * 16, 0.0f);
    track->RenderAudio(0, out.data(), 16);
    // Volume 0.5 times gain 0.25 gives 0.125; index 10 is the left channel of frame 5.
    EXPECT_NEAR(out[2 * 5], Sample(5) * 0.125f, 1e-5f);
}
} // namespace track_audio_gain_test
