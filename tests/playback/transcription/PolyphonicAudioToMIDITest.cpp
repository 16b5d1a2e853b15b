#include "playback/transcription/PolyphonicAudioToMIDI.h"

#include "fileio/AudioFile.h"
#include "fileio/AudioResampling.h"
#include "model/phrase/PhraseDef.h"
#include "playback/VocalProcessorSettings.h"
#include "playback/transcription/PolyphonicTranscriber.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

// The clip's channel is converted to 22050 Hz as it is read: the notes are those of the channel converted
// whole first, for a clip at another rate and one at 22050 Hz, either channel.
TEST(PolyphonicAudioToMIDI, ChannelConvertedAsItIsReadGivesTheNotesOfTheWholeChannel)
{
    for (const int32_t rate : {44100, 22050})
        for (const int32_t channel : {0, 1})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, channel " + std::to_string(channel));
            // Tones a fifth apart on the left and a third apart on the right, a new pair every half second.
            AudioFile clip(static_cast<size_t>(6 * rate), 2, rate);
            std::span<float> samples = clip.Samples();
            for (size_t i = 0; i < clip.FrameCount(); ++i)
                for (size_t c = 0; c < 2; ++c)
                {
                    const double t = double(i) / rate;
                    const int step = static_cast<int>(t * 2);
                    const double root = 220 * std::pow(2.0, (step % 5) / 12.0);
                    const double upper = root * (c == 0 ? 1.5 : 1.26);
                    samples[i * 2 + c] = static_cast<float>(0.3 * std::exp(-3 * (t - step * 0.5)) *
                                                            (std::sin(2 * std::numbers::pi * root * t) +
                                                             std::sin(2 * std::numbers::pi * upper * t)));
                }
            VocalProcessorSettings settings;
            settings.rightChannel = channel;
            PolyphonicTranscriber streamed;
            std::string error;
            ASSERT_TRUE(AnalysePolyphonicAudio(clip, settings, &streamed, &error)) << error;

            std::vector<float> picked(clip.FrameCount());
            for (size_t i = 0; i < picked.size(); ++i)
                picked[i] = samples[i * 2 + static_cast<size_t>(channel)];
            const std::vector<float> whole = ResampleTo22050(picked, static_cast<float>(rate));
            PolyphonicTranscriber direct;
            ASSERT_TRUE(direct.LoadBuiltIn(&error)) << error;
            direct.SetParameters(settings.noteConfidence, settings.noteSegmentation,
                                 settings.polyphonicMinimumNoteDuration, settings.melodyTrick != 0,
                                 settings.inferOnsets != 0);
            ASSERT_TRUE(direct.Transcribe(whole.data(), static_cast<int64_t>(whole.size()), &error)) << error;

            const auto rows = [](const PolyphonicTranscriber& transcriber)
            {
                std::vector<std::tuple<int32_t, int32_t, int32_t, double>> out;
                for (const NoteEvent& note : transcriber.Notes())
                    out.emplace_back(note.startFrame, note.endFrame, note.pitch, note.amplitude);
                return out;
            };
            EXPECT_EQ(streamed.Frames(), direct.Frames());
            EXPECT_GT(streamed.Notes().size(), 8u);
            EXPECT_EQ(rows(streamed), rows(direct));
        }
}

// Audio the method cannot take gives no phrase and says why; the phrase it was to fill keeps what it held.
TEST(PolyphonicAudioToMIDI, RefusedAudioConvertsToNothing)
{
    struct refused_case
    {
        const char* what;
        size_t frames;
        int32_t channels;
        int32_t rate;
        const char* error;
    };
    const refused_case cases[] = {
        {"no frames", 0, 1, 44100, "The audio has no samples to convert."},
        {"no rate", 4410, 1, 0, "The audio has no samples to convert."},
        {"eight channels", 4410, 8, 44100, "Bad channel count (only mono or stereo files are supported)"},
    };
    for (const refused_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioFile audio(c.frames, c.channels, c.rate);
        PhraseDef phrase;
        phrase.notes.Clear(512);
        phrase.notes.AddEvent(PhraseNoteEvent(0, 128, 60, 100));
        phrase.length = 512;
        std::string error;
        EXPECT_FALSE(TranscribePolyphonicAudio(audio, VocalProcessorSettings(), 120.0f, &phrase, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(phrase.notes.CountEvents(), 1);
        EXPECT_EQ(phrase.length, 512);
    }
}
