// A stepped sweep of tones written as a WAV file in the test, transcribed offline: its pitches exactly and
// its onsets within 30 ms, at the file's rate or one halved on the way; quiet audio is normalised first;
// files the reader refuses and clips without samples convert to nothing.
#include "playback/MonophonicAudioToMIDI.h"

#include "fileio/AudioFile.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "playback/VocalProcessorSettings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
// (start s, length s, MIDI key) of each tone of the sweep.
struct sweep_tone
{
    double start;
    double seconds;
    int key;
};

const std::vector<sweep_tone> kSweep = {{0.25, 0.4, 57}, {0.85, 0.4, 60}, {1.45, 0.4, 64}, {2.05, 0.4, 67}};

// channels interleaved: the sweep on the first channel, silence on the others.
std::vector<float> RenderSweep(int32_t rate, int32_t channels, double amplitude)
{
    const size_t frames = static_cast<size_t>(2.8 * rate);
    std::vector<float> out(frames * static_cast<size_t>(channels), 0.0f);
    for (const sweep_tone& tone : kSweep)
    {
        const double frequency = 440.0 * std::pow(2.0, (tone.key - 69) / 12.0);
        const size_t from = static_cast<size_t>(tone.start * rate);
        const size_t count = static_cast<size_t>(tone.seconds * rate);
        for (size_t i = 0; i < count && from + i < frames; ++i)
        {
            const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
            // A short fade at both ends, and a few harmonics, as an instrument has.
            const double fade = std::min({1.0, static_cast<double>(i) / (0.005 * rate),
                                          static_cast<double>(count - i) / (0.005 * rate)});
            out[(from + i) * static_cast<size_t>(channels)] = static_cast<float>(
                amplitude * fade *
                (0.7 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)));
        }
    }
    return out;
}

// A WAV file of the samples: 16 or 24-bit PCM, or 32-bit float.
void WriteWav(const std::string& path, const std::vector<float>& samples, int32_t rate, int32_t channels,
              int bits)
{
    std::string bytes = "RIFF";
    const auto put = [&](uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const uint32_t sampleBytes = static_cast<uint32_t>(bits / 8);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * sampleBytes;
    put(36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(bits == 32 ? 3 : 1, 2); // 32 bits: IEEE float
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * sampleBytes, 4);
    put(static_cast<uint32_t>(channels) * sampleBytes, 2);
    put(static_cast<uint32_t>(bits), 2);
    bytes += "data";
    put(dataBytes, 4);
    const double full = bits == 16 ? 32767.0 : 8388607.0;
    for (const float sample : samples)
        if (bits == 32)
            put(std::bit_cast<uint32_t>(sample), 4);
        else
            put(static_cast<uint32_t>(static_cast<int32_t>(std::lround(sample * full))),
                static_cast<int>(sampleBytes));
    std::ofstream(path, std::ios::binary) << bytes;
}

class MonophonicAudioToMIDITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("vq-mono-a2m-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string PathOf(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};
} // namespace

// At 120 BPM a second is 512 ticks: every tone is one note of its key, starting within 30 ms (about 15
// ticks) of the tone; the bend and expression curves are there, and the length ends on a beat after the last
// note.
TEST_F(MonophonicAudioToMIDITest, ASweepBecomesItsNotesAtEitherRate)
{
    struct rate_case
    {
        int32_t rate;
        int32_t channels;
    };
    for (const rate_case& row : {rate_case{44100, 1}, rate_case{96000, 1}, rate_case{44100, 2}})
    {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, " + std::to_string(row.channels) + " channels");
        const std::string path = PathOf("sweep.wav");
        WriteWav(path, RenderSweep(row.rate, row.channels, 0.5), row.rate, row.channels, 16);
        PhraseDef phrase;
        std::string error;
        ASSERT_TRUE(TranscribeMonophonicFile(path.c_str(), VocalProcessorSettings(), 120.0f, &phrase, &error))
            << error;
        ASSERT_EQ(phrase.notes.CountEvents(), static_cast<int32_t>(kSweep.size()));
        int32_t lastEnd = 0;
        for (size_t i = 0; i < kSweep.size(); ++i)
        {
            SCOPED_TRACE(i);
            const PhraseNoteEvent& note = phrase.notes.EventAt(static_cast<int32_t>(i));
            EXPECT_EQ(note.note_rendered, kSweep[i].key);
            EXPECT_NE(note.flags & 0xC000u, 0u);
            const double onset = kSweep[i].start * 512;
            EXPECT_NEAR(note.start, onset, 0.030 * 512);
            EXPECT_GT(note.length, 0);
            lastEnd = std::max(lastEnd, note.start + note.length);
        }
        EXPECT_EQ(phrase.length % 256, 0);
        EXPECT_GE(phrase.length, lastEnd);
        EXPECT_LT(phrase.length, lastEnd + 256 + 64);
        ASSERT_NE(phrase.curves, nullptr);
        ASSERT_NE(phrase.curves->FindCurve(128, -1), nullptr) << "the pitch bends";
        EXPECT_EQ(phrase.curves->FindCurve(128, -1)->Flags(), 2);
        EXPECT_NE(phrase.curves->FindCurve(11, -1), nullptr) << "the expression";
    }
}

// A sweep far under the note-on level is made louder up to the normalising level and converts the same.
TEST_F(MonophonicAudioToMIDITest, QuietAudioIsNormalisedFirst)
{
    AudioFile quiet(static_cast<size_t>(2.8 * 44100), 1, 44100);
    const std::vector<float> samples = RenderSweep(44100, 1, 0.01);
    std::copy(samples.begin(), samples.end(), quiet.Samples().begin());
    PhraseDef phrase;
    std::string error;
    ASSERT_TRUE(TranscribeMonophonicAudio(quiet, VocalProcessorSettings(), 120.0f, &phrase, &error));
    EXPECT_EQ(phrase.notes.CountEvents(), static_cast<int32_t>(kSweep.size()));

    VocalProcessorSettings low;
    low.normalizeLevel = -200.0f; // taken as -120 dB: nothing is made louder
    PhraseDef untouched;
    ASSERT_TRUE(TranscribeMonophonicAudio(quiet, low, 120.0f, &untouched, &error));
    EXPECT_EQ(untouched.notes.CountEvents(), 0);
}

// A zero-length WAV, an eight-channel 24-bit WAV, a cut one and a clip without frames give no phrase and
// leave the definition as it was.
TEST_F(MonophonicAudioToMIDITest, RefusedAudioConvertsToNothing)
{
    std::ofstream(PathOf("empty.wav")).flush();
    WriteWav(PathOf("eight.wav"), RenderSweep(44100, 8, 0.5), 44100, 8, 24);
    WriteWav(PathOf("whole.wav"), RenderSweep(44100, 1, 0.5), 44100, 1, 16);
    {
        std::ifstream in(PathOf("whole.wav"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(PathOf("cut.wav"), std::ios::binary) << bytes.substr(0, 30);
    }
    for (const char* name : {"empty.wav", "cut.wav", "missing.wav"})
    {
        SCOPED_TRACE(name);
        PhraseDef phrase;
        phrase.name = "kept";
        phrase.length = 768;
        std::string error;
        EXPECT_FALSE(TranscribeMonophonicFile(PathOf(name).c_str(), VocalProcessorSettings(), 120.0f, &phrase,
                                              &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(phrase.length, 768);
        EXPECT_EQ(phrase.notes.CountEvents(), 0);
    }
    // Eight channels: refused by the reader, or (when read) converted from the first channel only.
    PhraseDef eight;
    std::string error;
    if (TranscribeMonophonicFile(PathOf("eight.wav").c_str(), VocalProcessorSettings(), 120.0f, &eight,
                                 &error))
        EXPECT_EQ(eight.notes.CountEvents(), static_cast<int32_t>(kSweep.size()));
    else
        EXPECT_FALSE(error.empty());

    AudioFile none(0, 1, 44100);
    PhraseDef phrase;
    EXPECT_FALSE(TranscribeMonophonicAudio(none, VocalProcessorSettings(), 120.0f, &phrase, &error));
}

// Samples that are not numbers read as notes everywhere (a float file of infinities, or a tone with a few
// NaNs, gave several notes): such a file is refused with the reason, and so is such a clip in memory, while
// the same tone without them converts to its one note.
TEST_F(MonophonicAudioToMIDITest, SamplesThatAreNotNumbersConvertToNothing)
{
    const std::vector<float> tone = RenderSweep(44100, 1, 0.5);
    std::vector<float> infinite(tone.size(), std::numeric_limits<float>::infinity());
    std::vector<float> holed = tone;
    for (size_t i = 1000; i < holed.size(); i += 20000)
        holed[i] = std::numeric_limits<float>::quiet_NaN();
    WriteWav(PathOf("tone.wav"), tone, 44100, 1, 32);
    WriteWav(PathOf("infinite.wav"), infinite, 44100, 1, 32);
    WriteWav(PathOf("holed.wav"), holed, 44100, 1, 32);

    PhraseDef clean;
    std::string error;
    ASSERT_TRUE(TranscribeMonophonicFile(PathOf("tone.wav").c_str(), VocalProcessorSettings(), 120.0f, &clean,
                                         &error))
        << error;
    EXPECT_EQ(clean.notes.CountEvents(), static_cast<int32_t>(kSweep.size()));
    for (const char* name : {"infinite.wav", "holed.wav"})
    {
        SCOPED_TRACE(name);
        PhraseDef phrase;
        phrase.length = 768;
        error.clear();
        EXPECT_FALSE(TranscribeMonophonicFile(PathOf(name).c_str(), VocalProcessorSettings(), 120.0f, &phrase,
                                              &error));
        EXPECT_EQ(error, audio_status::kNonFiniteText);
        EXPECT_EQ(phrase.length, 768);
        EXPECT_EQ(phrase.notes.CountEvents(), 0);
    }
    AudioFile clip(holed.size(), 1, 44100);
    std::copy(holed.begin(), holed.end(), clip.Samples().begin());
    PhraseDef phrase;
    EXPECT_FALSE(TranscribeMonophonicAudio(clip, VocalProcessorSettings(), 120.0f, &phrase, &error));
    EXPECT_EQ(error, audio_status::kNonFiniteText);
}

// A file converted from its first channel alone, decoded into memory without the other, gives the phrase
// of the whole clip loaded first: the same notes and the same curve points, at a rate that is halved too.
TEST_F(MonophonicAudioToMIDITest, AFileGivesThePhraseOfItsWholeClip)
{
    for (const int32_t rate : {44100, 96000})
    {
        SCOPED_TRACE(rate);
        const std::string path = PathOf("stereo.wav");
        WriteWav(path, RenderSweep(rate, 2, 0.4), rate, 2, 16);
        VocalProcessorSettings settings;
        settings.prefilter = 1;
        PhraseDef fromFile, fromClip;
        std::string error;
        ASSERT_TRUE(TranscribeMonophonicFile(path.c_str(), settings, 120.0f, &fromFile, &error)) << error;
        const AudioFile clip(path.c_str(), 0);
        ASSERT_TRUE(TranscribeMonophonicAudio(clip, settings, 120.0f, &fromClip, &error)) << error;

        ASSERT_EQ(fromFile.notes.CountEvents(), static_cast<int32_t>(kSweep.size()));
        ASSERT_EQ(fromFile.notes.CountEvents(), fromClip.notes.CountEvents());
        for (int32_t i = 0; i < fromFile.notes.CountEvents(); ++i)
        {
            const PhraseNoteEvent& a = fromFile.notes.EventAt(i);
            const PhraseNoteEvent& b = fromClip.notes.EventAt(i);
            EXPECT_EQ(std::tie(a.start, a.length, a.note_fixed, a.expr),
                      std::tie(b.start, b.length, b.note_fixed, b.expr));
        }
        EXPECT_EQ(fromFile.length, fromClip.length);
        ASSERT_NE(fromFile.curves, nullptr);
        ASSERT_NE(fromClip.curves, nullptr);
        for (const int controller : {11, 128})
        {
            SCOPED_TRACE(controller);
            const MIDICCCurve* a = fromFile.curves->FindCurve(controller, -1);
            const MIDICCCurve* b = fromClip.curves->FindCurve(controller, -1);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(a->CountPoints(), b->CountPoints());
            for (int p = 0; p < a->CountPoints(); ++p)
                EXPECT_EQ(std::tie(a->PointAt(p).tick, a->PointAt(p).value),
                          std::tie(b->PointAt(p).tick, b->PointAt(p).value));
        }
    }
}
