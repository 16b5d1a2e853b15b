// The song that plays the metronome while a phrase is recorded: one line of 102,400 ticks at any tempo, and
// its clicks rendered by the fluidsynth program with the Debian sound font come one beat apart.
#include "playback/MetronomeSong.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int16_t kStrongClick = 76;
constexpr int16_t kWeakClick = 77;
constexpr int32_t kRenderRate = 22050;

// The click notes of the song's track as song ticks.
std::vector<int32_t> ClickTicks(Song& song)
{
    std::vector<int32_t> ticks;
    for (PhraseInstance* phrase : song.tracks.ItemAt(0)->phrases)
        for (int i = 0; i < phrase->definition.notes.CountEvents(); ++i)
            ticks.push_back(phrase->start + phrase->definition.notes.EventAt(i).start);
    return ticks;
}

// Mono magnitude of a rendered file; empty when it cannot be read.
std::vector<float> ReadMagnitude(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> magnitude(static_cast<size_t>(read));
    for (sf_count_t i = 0; i < read; ++i)
        for (int c = 0; c < info.channels; ++c)
            magnitude[static_cast<size_t>(i)] =
                std::max(magnitude[static_cast<size_t>(i)],
                         std::fabs(frames[static_cast<size_t>(i) * static_cast<size_t>(info.channels) +
                                          static_cast<size_t>(c)]));
    return magnitude;
}

// The frames where the sound rises out of silence (after at least a tenth of a beat of quiet).
std::vector<double> Onsets(const std::vector<float>& magnitude, size_t quiet)
{
    float peak = 0;
    for (float m : magnitude)
        peak = std::max(peak, m);
    const float threshold = peak * 0.2f;
    std::vector<double> onsets;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t i = 0; i < magnitude.size(); ++i)
        if (magnitude[i] >= threshold)
        {
            if (!any || i - lastLoud > quiet) onsets.push_back(static_cast<double>(i));
            lastLoud = i;
            any = true;
        }
    return onsets;
}
} // namespace

TEST(MetronomeSong, OneLineOfAHundredBarsWhateverTheTempo)
{
    for (float tempo : {60.0f, 120.0f, 200.0f})
    {
        SCOPED_TRACE(tempo);
        std::unique_ptr<Song> song = BuildMetronomeSong(tempo, TimeSignature::FourFour().Packed(), nullptr,
                                                        kStrongClick, kWeakClick, 120, 60);
        ASSERT_NE(song, nullptr);
        SongFragment* root = song->rootFragment;
        EXPECT_STREQ(song->name.String(), "metronome");
        EXPECT_STREQ(root->name.String(), "metronome");
        EXPECT_EQ(root->tempo, tempo);
        EXPECT_EQ(root->length, 102400);
        ASSERT_EQ(root->CountChildren(), 1);
        const SongFragment* line = root->ChildAt(0);
        EXPECT_EQ(line->start, 0);
        EXPECT_EQ(line->length, 102400);
        EXPECT_EQ(line->chord.intervals.Count(), 3) << "a C major triad";
        EXPECT_EQ(line->chord.root, 0);
        ASSERT_EQ(song->tracks.CountItems(), 1);
        const std::vector<int32_t> ticks = ClickTicks(*song);
        ASSERT_EQ(ticks.size(), 400u) << "a click on every beat";
        for (size_t i = 0; i < ticks.size(); ++i)
            ASSERT_EQ(ticks[i], static_cast<int32_t>(i) * 256) << i;
    }
}

TEST(MetronomeSong, RenderedByFluidSynthTheClicksComeOneBeatApart)
{
    if (access("/usr/bin/fluidsynth", X_OK) != 0) GTEST_SKIP() << "the fluidsynth program is not installed";
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    for (float tempo : {90.0f, 120.0f, 180.0f})
    {
        SCOPED_TRACE(tempo);
        std::unique_ptr<Song> song = BuildMetronomeSong(tempo, TimeSignature::FourFour().Packed(), nullptr,
                                                        kStrongClick, kWeakClick, 120, 90);
        const std::string name = "metronome" + std::to_string(static_cast<int>(tempo));
        const std::string midi = folder / (name + ".mid");
        const std::string wav = folder / (name + ".wav");
        // Eight bars are plenty to see the beat; the whole song would take minutes of audio.
        ASSERT_EQ(song->ExportMIDI(midi.c_str(), 0, 8 * 1024, true, false), 0);
        ASSERT_EQ(test_support::RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.8",
                                            "-r", std::to_string(kRenderRate), "-T", "wav", "-F", wav,
                                            kGeneralMidiFont, midi}),
                  0);
        const std::vector<float> magnitude = ReadMagnitude(wav);
        ASSERT_FALSE(magnitude.empty());
        const double beat = 60.0 / tempo * kRenderRate;
        const std::vector<double> onsets = Onsets(magnitude, static_cast<size_t>(beat / 10));
        ASSERT_GE(onsets.size(), 30u) << "clicks heard";
        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR(onsets[i] - onsets[i - 1], beat, kRenderRate / 100.0) << "click " << i;
    }
}
