#include "fileio/AudioSamplePool.h"
#include "framework/PBuffer.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/MissingAudioReport.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio_phrase_test
{

namespace
{

constexpr int kRate = 44100;
constexpr int kFrames = 88200; // two seconds

// Audio phrases on real files: a mono and a stereo WAV written by libsndfile, played through the process's
// sample pool at 44.1 kHz.
class AudioPhrase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        InstallAudioSamplePool();
        AudioSamplePool::Get()->Clear();
        AudioSamplePool::Get()->SetSampleRate(kRate);
        ClearMissingAudioReport();
        monoValues = RampFrames(kFrames, 1);
        stereoValues = RampFrames(kFrames, 2);
        mono = folder / "mono.wav";
        stereo = folder / "stereo.wav";
        ASSERT_TRUE(WriteAudioFile(mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, monoValues));
        ASSERT_TRUE(WriteAudioFile(stereo, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, stereoValues));
    }
    void TearDown() override
    {
        AudioSamplePool::Get()->Clear();
        SetAudioSampleSource(nullptr);
        ClearMissingAudioReport();
    }

    float Mono(int frame) const { return monoValues[frame] / 32768.0f; }
    float Stereo(int frame, int channel) const { return stereoValues[2 * frame + channel] / 32768.0f; }

    ScratchFolder folder;
    std::string mono;
    std::string stereo;
    std::vector<short> monoValues;
    std::vector<short> stereoValues;
};

} // namespace

// Two seconds at tempo t last 2 × t / 60 quarter notes of 256 ticks.
TEST_F(AudioPhrase, LoadingMeasuresTheFileAtTheTempoAndNamesThePhraseAfterIt)
{
    struct Case
    {
        float tempo;
        int32_t length;
    };
    for (const Case c : {Case{120.0f, 1024}, Case{90.0f, 768}, Case{60.0f, 512}, Case{137.0f, 1169}})
    {
        SCOPED_TRACE(c.tempo);
        PhraseDef def;
        def.flags = PhraseDef::kGenerated | PhraseDef::kAutoScale;
        def.name = "Old";
        EXPECT_EQ(def.SetAudioFile(mono.c_str(), c.tempo), 0);
        EXPECT_EQ(def.length, c.length);
        EXPECT_EQ(def.flags, PhraseDef::kAudio);
        EXPECT_STREQ(def.name.String(), "mono.wav");
        EXPECT_STREQ(def.audio_path.String(), mono.c_str());
        EXPECT_FLOAT_EQ(def.audio_tempo, c.tempo);
        EXPECT_NE(def.audio_sample, 0);
    }
    EXPECT_EQ(GetMissingAudioReport(), "");

    // One file, one pool entry, whichever phrase loads it.
    PhraseDef a, b;
    a.SetAudioFile(stereo.c_str(), 120.0f);
    b.SetAudioFile(stereo.c_str(), 90.0f);
    EXPECT_EQ(a.audio_sample, b.audio_sample);

    PhraseDef sample;
    sample.audio_tempo = 75.0f;
    sample.SetAudioSample(a.audio_sample);
    EXPECT_EQ(sample.audio_sample, a.audio_sample);
    EXPECT_FLOAT_EQ(sample.audio_tempo, 120.0f);
    EXPECT_EQ(sample.LoadAudio(120.0f), 0);
    EXPECT_EQ(sample.length, 1024);
}

// A phrase whose file is missing or unreadable keeps its path, flags, name and length, plays silence and is
// listed in the missing-audio report.
TEST_F(AudioPhrase, AMissingFileKeepsThePhraseSilentAndIsReported)
{
    const std::string broken = folder / "broken.wav";
    WriteTextFile(broken, "RIFF....WAVEjunk");
    const std::string missing = folder / "gone.wav";
    for (const std::string& path : {missing, broken})
    {
        SCOPED_TRACE(path);
        ClearMissingAudioReport();
        PhraseDef def;
        def.flags = PhraseDef::kAudio | PhraseDef::kAutoScale;
        def.name = "Kept";
        def.length = 700;
        EXPECT_EQ(def.SetAudioFile(path.c_str(), 100.0f), -1);
        EXPECT_STREQ(def.audio_path.String(), path.c_str());
        EXPECT_EQ(def.flags, PhraseDef::kAudio | PhraseDef::kAutoScale);
        EXPECT_STREQ(def.name.String(), "Kept");
        EXPECT_EQ(def.length, 700);
        EXPECT_EQ(GetMissingAudioReport(), "Audio file not found:\n" + path + "\n");

        std::vector<float> out(64, 0.25f);
        float peakLeft = -1.0f, peakRight = -1.0f;
        def.MixAudio(0, out.data(), 32, 1.0f, 1.0f, &peakLeft, &peakRight);
        EXPECT_EQ(out, std::vector<float>(64, 0.25f));
        EXPECT_EQ(peakLeft, -1.0f);
        EXPECT_EQ(peakRight, -1.0f);
    }

    // Without a pool every audio phrase is missing.
    SetAudioSampleSource(nullptr);
    ClearMissingAudioReport();
    PhraseDef def;
    EXPECT_EQ(def.SetAudioFile(mono.c_str(), 120.0f), -1);
    EXPECT_EQ(GetMissingAudioReport(), "Audio file not found:\n" + mono + "\n");
}

// A new composition empties the pool; a phrase kept from before finds its file again by path.
TEST_F(AudioPhrase, APhraseFromBeforeThePoolWasClearedFindsItsFileAgain)
{
    PhraseDef def;
    ASSERT_EQ(def.SetAudioFile(mono.c_str(), 120.0f), 0);
    const int32_t before = def.audio_sample;
    AudioSamplePool::Get()->Clear();
    std::vector<float> out(8, 0.0f);
    def.MixAudio(0, out.data(), 4, 1.0f, 1.0f, nullptr, nullptr);
    EXPECT_NE(def.audio_sample, before);
    EXPECT_EQ(out[2], Mono(1));
}

// Mixing adds the clip's frames into stereo output: a mono clip to both channels, a stereo clip channel by
// channel, over the part of the request that overlaps the clip, with a constant gain or a ramp across the
// overlapping frames.
TEST_F(AudioPhrase, MixingAddsTheOverlappingFramesWithGainAndPeaks)
{
    struct Case
    {
        const char* label;
        bool stereoClip;
        int64_t firstFrame;
        int frames;
        float gainStart;
        float gainEnd;
        int skipped; // output frames before the clip starts
        int mixed;   // output frames that overlap it
    };
    const Case cases[] = {
        {"mono, unity gain", false, 1000, 64, 1.0f, 1.0f, 0, 64},
        {"stereo, half gain", true, 5000, 64, 0.5f, 0.5f, 0, 64},
        {"mono, ramp up", false, 0, 100, 0.0f, 1.0f, 0, 100},
        {"stereo, ramp down", true, 20, 50, 2.0f, 1.0f, 0, 50},
        {"starts 100 frames before the clip", true, -100, 164, 1.0f, 1.0f, 100, 64},
        {"ramp across the clip's start", false, -10, 30, 1.0f, 0.0f, 10, 20},
        {"runs past the clip's end", true, kFrames - 10, 64, 1.0f, 1.0f, 0, 10},
        {"ramp across the clip's end", false, kFrames - 4, 16, 0.0f, 1.0f, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseDef def;
        ASSERT_EQ(def.SetAudioFile(c.stereoClip ? stereo.c_str() : mono.c_str(), 120.0f), 0);
        constexpr float kBed = 0.125f;
        std::vector<float> out(2 * c.frames, kBed);
        float peakLeft = -1.0f, peakRight = -1.0f;
        def.MixAudio(c.firstFrame, out.data(), c.frames, c.gainStart, c.gainEnd, &peakLeft, &peakRight);

        float expectedLeft = 0.0f, expectedRight = 0.0f;
        for (int k = 0; k < c.frames; ++k)
        {
            const int overlap = k - c.skipped;
            if (overlap < 0 || overlap >= c.mixed)
            {
                ASSERT_EQ(out[2 * k], kBed) << "frame " << k;
                ASSERT_EQ(out[2 * k + 1], kBed) << "frame " << k;
                continue;
            }
            const int frame = static_cast<int>(c.firstFrame) + k;
            const float gain = c.gainStart + static_cast<float>(overlap) * (c.gainEnd - c.gainStart) /
                                                 static_cast<float>(c.mixed);
            const float left = (c.stereoClip ? Stereo(frame, 0) : Mono(frame)) * gain;
            const float right = (c.stereoClip ? Stereo(frame, 1) : Mono(frame)) * gain;
            ASSERT_FLOAT_EQ(out[2 * k], kBed + left) << "frame " << k;
            ASSERT_FLOAT_EQ(out[2 * k + 1], kBed + right) << "frame " << k;
            expectedLeft = std::max(expectedLeft, left);
            expectedRight = std::max(expectedRight, right);
        }
        EXPECT_FLOAT_EQ(peakLeft, expectedLeft);
        EXPECT_FLOAT_EQ(peakRight, expectedRight);
    }

    // Requests that miss the clip touch nothing.
    PhraseDef def;
    ASSERT_EQ(def.SetAudioFile(stereo.c_str(), 120.0f), 0);
    for (int64_t first : {int64_t{-64}, int64_t{-1000}, int64_t{kFrames}, int64_t{kFrames + 5}})
    {
        std::vector<float> out(128, 0.5f);
        float peak = -1.0f;
        def.MixAudio(first, out.data(), 64, 1.0f, 1.0f, &peak, &peak);
        EXPECT_EQ(out, std::vector<float>(128, 0.5f)) << first;
        EXPECT_EQ(peak, -1.0f);
    }
}

// A stored audio phrase loads its file as it is read; a missing one still reads, keeps its path and is
// reported.
TEST_F(AudioPhrase, ReadingAStoredAudioPhraseLoadsItsFile)
{
    for (const std::string& path : {stereo, folder / "elsewhere.wav"})
    {
        SCOPED_TRACE(path);
        ClearMissingAudioReport();
        PhraseDef def;
        def.flags = PhraseDef::kAudio;
        def.name = "Stored";
        def.length = 99;
        def.audio_path = path.c_str();
        def.audio_tempo = 90.0f;
        PBuffer buffer;
        def.Flatten(&buffer);
        PBuffer in = buffer.ReadingView();

        PhraseDef back;
        back.audio_sample = 12345; // whatever it played before does not carry over
        ASSERT_EQ(back.Unflatten(&in), 0);
        EXPECT_STREQ(back.audio_path.String(), path.c_str());
        EXPECT_FLOAT_EQ(back.audio_tempo, 90.0f);
        EXPECT_EQ(back.flags, PhraseDef::kAudio);
        if (path == stereo)
        {
            EXPECT_EQ(back.length, 768);
            EXPECT_STREQ(back.name.String(), "stereo.wav");
            EXPECT_EQ(GetMissingAudioReport(), "");
        }
        else
        {
            EXPECT_EQ(back.length, 99);
            EXPECT_STREQ(back.name.String(), "Stored");
            EXPECT_EQ(GetMissingAudioReport(), "Audio file not found:\n" + path + "\n");
        }
    }
}

namespace
{

// A song of two parts of 4 bars, each with its own tempo, and an audio track.
class AudioPhraseSong : public AudioPhrase
{
protected:
    void SetUp() override
    {
        AudioPhrase::SetUp();
        song.outputSampleRate = kRate;
        for (int i = 0; i < 2; ++i)
        {
            auto* part = new SongFragment;
            song.rootFragment->AddChild(part);
            auto* line = new SongFragment;
            part->AddChild(line);
            auto* slot = new SongFragment;
            slot->length = 4096;
            line->AddChild(slot);
            parts.push_back(part);
        }
        song.UpdateStructure();
        audio = new Track(Track::kTypeAudio, 0, nullptr, &song, false);
        song.AddTrack(audio);
    }

    PhraseInstance* AddPhrase(Track* track, const std::string& path, int32_t start)
    {
        auto* phrase = new PhraseInstance;
        phrase->start = start;
        phrase->length = 333;
        phrase->definition.flags = PhraseDef::kAudio;
        phrase->definition.audio_path = path.c_str();
        track->phrases.AddItem(phrase);
        return phrase;
    }

    Song song;
    std::vector<SongFragment*> parts;
    Track* audio = nullptr;
};

} // namespace

// The phrases on audio tracks take the length in ticks that their files last from where they start, under
// the song's tempo map; phrases elsewhere and phrases whose file is missing keep theirs.
TEST_F(AudioPhraseSong, UpdatingFitsAudioPhrasesToTheTempoMap)
{
    struct Case
    {
        const char* label;
        float firstTempo;
        float secondTempo;
        int32_t monoStart;
        int32_t monoLength;
        int32_t stereoStart;
        int32_t stereoLength;
    };
    const Case cases[] = {
        {"120 throughout", 120.0f, 120.0f, 0, 1024, 4096, 1024},
        {"60 throughout", 60.0f, 60.0f, 0, 512, 4096, 512},
        // 0.5 s at 120 reach the second part at tick 4096, then 1.5 s at 60 give 384 ticks more.
        {"120, then 60", 120.0f, 60.0f, 3840, 640, 4096, 512},
    };
    PhraseInstance* monoPhrase = AddPhrase(audio, mono, 0);
    PhraseInstance* stereoPhrase = AddPhrase(audio, stereo, 0);
    PhraseInstance* missingPhrase = AddPhrase(audio, folder / "gone.wav", 100);
    auto* midi = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(midi);
    PhraseInstance* midiPhrase = AddPhrase(midi, mono, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        parts[0]->tempo = c.firstTempo;
        parts[1]->tempo = c.secondTempo;
        monoPhrase->start = c.monoStart;
        stereoPhrase->start = c.stereoStart;
        EXPECT_TRUE(song.UpdateAudioPhrases());
        for (auto [phrase, length] :
             {std::pair{monoPhrase, c.monoLength}, std::pair{stereoPhrase, c.stereoLength}})
        {
            EXPECT_EQ(phrase->length, length);
            EXPECT_EQ(phrase->definition.length, length);
            EXPECT_EQ(phrase->edit_notes.length, length);
        }
        EXPECT_EQ(missingPhrase->length, 333);
        EXPECT_EQ(midiPhrase->length, 333);
    }
    EXPECT_EQ(midiPhrase->definition.audio_sample, 0);

    audio->phrases.MakeEmpty();
    EXPECT_FALSE(song.UpdateAudioPhrases());
}

// Reading a composition starts the missing-audio report afresh.
TEST_F(AudioPhraseSong, ReadingACompositionEmptiesTheReportFirst)
{
    AppendMissingAudioFile("/from/the/last/composition.wav");
    PBuffer buffer;
    ASSERT_EQ(song.FlattenBinary(&buffer), 0);
    PBuffer in = buffer.ReadingView();
    Song other;
    ASSERT_EQ(other.Unflatten(&in), 0);
    EXPECT_EQ(GetMissingAudioReport(), "");
}
} // namespace audio_phrase_test
