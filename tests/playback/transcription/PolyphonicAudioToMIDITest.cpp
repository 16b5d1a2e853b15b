#include "playback/transcription/PolyphonicAudioToMIDI.h"

#include "fileio/AudioFile.h"
#include "fileio/AudioResampling.h"
#include "model/phrase/PhraseDef.h"
#include "playback/VocalProcessorSettings.h"
#include "playback/transcription/PolyphonicTranscriber.h"

#include "../../fileio/AudioTestFiles.h"
#include "../../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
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

namespace
{
// Tones a fifth apart on the left and a third apart on the right, a new pair every half second.
float TwoTones(size_t frame, size_t channel, int32_t rate)
{
    const double t = double(frame) / rate;
    const int step = static_cast<int>(t * 2);
    const double root = 220 * std::pow(2.0, (step % 5) / 12.0);
    const double upper = root * (channel == 0 ? 1.5 : 1.26);
    return static_cast<float>(
        0.3 * std::exp(-3 * (t - step * 0.5)) *
        (std::sin(2 * std::numbers::pi * root * t) + std::sin(2 * std::numbers::pi * upper * t)));
}

std::vector<std::tuple<int32_t, int32_t, int32_t, double>> NoteRows(const PolyphonicTranscriber& transcriber)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t, double>> out;
    for (const NoteEvent& note : transcriber.Notes())
        out.emplace_back(note.startFrame, note.endFrame, note.pitch, note.amplitude);
    return out;
}
} // namespace

// A file read a window at a time gives exactly the notes of the same file loaded whole: a take of three of
// the transcriber's pieces, converted from 44.1 kHz with the converter's edges at every block, and a short
// one read at the transcriber's rate, from either channel and from a compressed file opened again for the
// second pass.
TEST(PolyphonicAudioToMIDI, AFileReadInWindowsGivesTheNotesOfTheWholeClip)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    struct file_case
    {
        const char* name;
        int format;
        int32_t rate;
        int channels;
        double seconds;
        int32_t channel;
    };
    const file_case cases[] = {
        {"long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 50.0, 1},
        {"short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 4.0, 0},
        {"short.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1, 4.0, 0},
    };
    for (const file_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto frames = static_cast<size_t>(c.seconds * c.rate);
        std::vector<short> values(frames * static_cast<size_t>(c.channels));
        for (size_t i = 0; i < frames; ++i)
            for (size_t k = 0; k < static_cast<size_t>(c.channels); ++k)
                values[i * static_cast<size_t>(c.channels) + k] =
                    static_cast<short>(std::lround(TwoTones(i, k, c.rate) * 32767));
        const std::string path = folder / c.name;
        ASSERT_TRUE(WriteAudioFile(path, c.format, c.rate, c.channels, values));

        VocalProcessorSettings settings;
        settings.rightChannel = c.channel;
        std::string error;
        PolyphonicTranscriber windowed;
        ASSERT_TRUE(AnalysePolyphonicFile(path.c_str(), settings, &windowed, &error)) << error;
        const AudioFile whole(path.c_str(), 0);
        ASSERT_TRUE(whole.IsLoaded());
        PolyphonicTranscriber direct;
        ASSERT_TRUE(AnalysePolyphonicAudio(whole, settings, &direct, &error)) << error;

        EXPECT_EQ(windowed.Frames(), direct.Frames());
        EXPECT_GT(windowed.Notes().size(), static_cast<size_t>(c.seconds));
        EXPECT_EQ(NoteRows(windowed), NoteRows(direct));
        EXPECT_EQ(windowed.Bends().bends.size(), direct.Bends().bends.size());

        PhraseDef fromFile, fromClip;
        ASSERT_TRUE(TranscribePolyphonicFile(path.c_str(), settings, 120.0f, &fromFile, &error)) << error;
        ASSERT_TRUE(TranscribePolyphonicAudio(whole, settings, 120.0f, &fromClip, &error)) << error;
        EXPECT_EQ(fromFile.length, fromClip.length);
        ASSERT_EQ(fromFile.notes.CountEvents(), fromClip.notes.CountEvents());
        for (int32_t i = 0; i < fromFile.notes.CountEvents(); ++i)
        {
            const PhraseNoteEvent& a = fromFile.notes.EventAt(i);
            const PhraseNoteEvent& b = fromClip.notes.EventAt(i);
            EXPECT_EQ(std::tie(a.start, a.length, a.note_fixed, a.expr, a.level),
                      std::tie(b.start, b.length, b.note_fixed, b.expr, b.level));
        }
    }
}

// A file the method cannot take gives no phrase and says why in the decoder's words; the phrase it was to
// fill keeps what it held.
TEST(PolyphonicAudioToMIDI, AFileThatCannotBeReadConvertsToNothing)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::vector<float> values(30000, 0.25f);
    values[20000] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(WriteAudioFile(folder / "nan.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, values));
    ASSERT_TRUE(WriteAudioFile(folder / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                               std::vector<short>()));
    WriteTextFile(folder / "text.wav", "not audio at all");
    struct refused_case
    {
        const char* name;
        const char* error;
    };
    const refused_case cases[] = {
        {"missing.wav", "File does not exist"},
        {"text.wav", "Unsupported audio format"},
        {"nan.wav", audio_status::kNonFiniteText},
        {"empty.wav", "The audio has no samples to convert."},
    };
    for (const refused_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseDef phrase;
        phrase.notes.Clear(512);
        phrase.notes.AddEvent(PhraseNoteEvent(0, 128, 60, 100));
        phrase.length = 512;
        std::string error;
        EXPECT_FALSE(TranscribePolyphonicFile((folder / c.name).c_str(), VocalProcessorSettings(), 120.0f,
                                              &phrase, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(phrase.notes.CountEvents(), 1);
        EXPECT_EQ(phrase.length, 512);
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
