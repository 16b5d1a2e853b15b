// A stepped sweep of tones written as a WAV file in the test, transcribed offline: its pitches exactly and
// its onsets within 30 ms, at the file's rate or one halved on the way; quiet audio is normalised first;
// files the reader refuses and clips without samples convert to nothing; a channel read a window at a time
// converts as the whole channel at once does.
#include "playback/MonophonicAudioToMIDI.h"

#include "fileio/AudioFile.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseDef.h"
#include "playback/MIDIOutputEvent.h"
#include "playback/VocalProcessor.h"
#include "playback/VocalProcessorSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include <utility>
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

// A file converted from its first channel, read from it a window at a time, gives the phrase of the whole
// clip loaded first: the same notes and the same curve points, at a rate that is halved too.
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

namespace
{
// A sung line on the first channel, frames long: a tone every half second, 0.2 to 0.5 s long (the longest
// run straight into the next one), with vibrato, a glide into every other tone and every third tone louder
// than the rest; a line a fifth higher on the second channel, which the method never reads.
std::vector<float> SungLine(int32_t rate, int32_t channels, size_t frames, double amplitude)
{
    std::vector<float> out(frames * static_cast<size_t>(channels), 0.0f);
    for (int32_t c = 0; c < channels; ++c)
    {
        double phase = 0;
        for (size_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const int index = static_cast<int>(t * 2);
            const double since = t - index * 0.5;
            const double length = 0.2 + 0.1 * ((index * 3) % 4);
            if (since >= length) continue;
            double key =
                52 + (index * 5) % 17 + (c == 0 ? 0 : 7) + 0.3 * std::sin(2 * std::numbers::pi * 5.5 * t);
            if (index % 2 == 1 && since < 0.04) key -= 1.0 - since / 0.04;
            phase += 2 * std::numbers::pi * 440.0 * std::pow(2.0, (key - 69) / 12.0) / rate;
            const double envelope = std::min({1.0, since / 0.005, (length - since) / 0.01}) *
                                    std::exp(-2 * since) * (index % 3 == 0 ? 1.0 : 0.5);
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(
                amplitude * envelope * (0.7 * std::sin(phase) + 0.2 * std::sin(2 * phase)));
        }
    }
    return out;
}

// The conversion over the whole first channel at once: copied out, its rate reduced, low-passed and made
// louder whole, and through the processor in one run.
std::vector<MIDIOutputEvent> WholeChannelEvents(const AudioFile& clip, const VocalProcessorSettings& settings,
                                                int32_t* rate)
{
    AudioFile mono(clip.FrameCount(), 1, clip.SampleRate());
    for (size_t i = 0; i < clip.FrameCount(); ++i)
        mono.Samples()[i] = clip.Samples()[i * static_cast<size_t>(clip.Channels())];
    if (mono.SampleRate() >= 192000)
        mono.QuarterRate();
    else if (mono.SampleRate() >= 96000)
        mono.HalveRate();
    if (settings.prefilter != 0)
        mono.LowPass(static_cast<float>(440.0 * std::pow(2.0, (settings.highestPitch - 69) / 12.0)));
    const double level =
        std::pow(10.0, std::max(static_cast<double>(settings.normalizeLevel), -120.0) / 20.0);
    float peak = 0;
    for (const float sample : mono.Samples())
        peak = std::max(peak, std::fabs(sample));
    if (peak > 0 && level / peak >= 1.0)
        for (float& sample : mono.Samples())
            sample = static_cast<float>(sample * (level / peak));
    VocalProcessor processor;
    processor.ApplySettings(settings);
    processor.SetOffline(true);
    processor.SetExpressionController(11);
    processor.Prepare(mono.SampleRate());
    processor.Process(mono.SampleRate(), static_cast<int32_t>(mono.FrameCount()), mono.Samples().data());
    std::vector<MIDIOutputEvent> events;
    processor.TakeEvents(events);
    *rate = mono.SampleRate();
    return events;
}

using event_row = std::tuple<int32_t, int32_t, int, int, int>;

std::vector<event_row> EventRows(const std::vector<MIDIOutputEvent>& events)
{
    std::vector<event_row> rows;
    for (const MIDIOutputEvent& e : events)
        rows.emplace_back(e.deltaFrames, e.noteOffset, e.status, e.data1, e.data2);
    return rows;
}

// Notes, then every curve's points, of a phrase.
using phrase_rows = std::pair<std::vector<std::tuple<int32_t, int32_t, int, int>>,
                              std::vector<std::tuple<int, int32_t, float>>>;

phrase_rows PhraseRows(const PhraseDef& phrase)
{
    phrase_rows rows;
    for (int32_t i = 0; i < phrase.notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = phrase.notes.EventAt(i);
        rows.first.emplace_back(note.start, note.length, note.note_fixed, note.expr);
    }
    if (phrase.curves != nullptr)
        for (const int controller : {11, 16, 128})
            if (const MIDICCCurve* curve = phrase.curves->FindCurve(controller, -1))
                for (int p = 0; p < curve->CountPoints(); ++p)
                    rows.second.emplace_back(controller, curve->PointAt(p).tick, curve->PointAt(p).value);
    return rows;
}
} // namespace

// The first channel read a window at a time, from a clip in memory and from a file, gives exactly the events
// and the phrase of the whole channel converted at once: takes of many windows at the file's rate, halved
// and quartered (the decimation's pieces meeting at every window, an odd number of frames leaving outputs its
// filter cannot reach at the end), made louder or left as they are, low-passed or not, with restarts for
// changes of frequency.
TEST_F(MonophonicAudioToMIDITest, AChannelReadInWindowsGivesTheEventsOfTheWholeChannel)
{
    struct window_case
    {
        int32_t rate;
        int32_t channels;
        double seconds;
        size_t extraFrames;
        double amplitude;
        bool prefilter;
        bool newNoteForFrequencyChange;
    };
    const window_case cases[] = {
        {44100, 2, 9.0, 3, 0.3, false, true},
        {96000, 2, 8.0, 5, 0.9, true, false},
        {192000, 1, 6.0, 7, 0.3, true, false},
    };
    for (const window_case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const size_t frames = static_cast<size_t>(c.seconds * c.rate) + c.extraFrames;
        AudioFile clip(frames, c.channels, c.rate);
        const std::vector<float> values = SungLine(c.rate, c.channels, frames, c.amplitude);
        std::copy(values.begin(), values.end(), clip.Samples().begin());
        VocalProcessorSettings settings;
        settings.prefilter = c.prefilter ? 1 : 0;
        settings.newNoteForFrequencyChange = c.newNoteForFrequencyChange ? 1 : 0;
        std::string error;

        int32_t wholeRate = 0;
        const std::vector<MIDIOutputEvent> whole = WholeChannelEvents(clip, settings, &wholeRate);
        std::vector<MIDIOutputEvent> windowed;
        int32_t rate = 0;
        ASSERT_TRUE(AnalyseMonophonicAudio(AudioClipOf(clip), settings, &windowed, &rate, &error)) << error;
        EXPECT_EQ(rate, wholeRate);
        EXPECT_GT(whole.size(), 1000u);
        EXPECT_EQ(EventRows(windowed), EventRows(whole));

        PhraseDef fromClip, fromWhole;
        ASSERT_TRUE(TranscribeMonophonicAudio(clip, settings, 120.0f, &fromClip, &error)) << error;
        MonophonicEventsToPhrase(whole, wholeRate, 120.0f, &fromWhole);
        EXPECT_GT(fromWhole.notes.CountEvents(), static_cast<int32_t>(c.seconds * 2) - 2);
        EXPECT_EQ(PhraseRows(fromClip), PhraseRows(fromWhole));
        EXPECT_EQ(fromClip.length, fromWhole.length);

        // The same take as a 16-bit file, against the file loaded whole.
        const std::string path = PathOf("take.wav");
        WriteWav(path, values, c.rate, c.channels, 16);
        const AudioFile loaded(path.c_str(), 0);
        ASSERT_TRUE(loaded.IsLoaded());
        const std::vector<MIDIOutputEvent> wholeFile = WholeChannelEvents(loaded, settings, &wholeRate);
        std::vector<MIDIOutputEvent> fromFileEvents;
        ASSERT_TRUE(AnalyseMonophonicFile(path.c_str(), settings, &fromFileEvents, &rate, &error)) << error;
        EXPECT_EQ(rate, wholeRate);
        EXPECT_EQ(EventRows(fromFileEvents), EventRows(wholeFile));
        PhraseDef fromFile, fromLoaded;
        ASSERT_TRUE(TranscribeMonophonicFile(path.c_str(), settings, 120.0f, &fromFile, &error)) << error;
        MonophonicEventsToPhrase(wholeFile, wholeRate, 120.0f, &fromLoaded);
        EXPECT_EQ(PhraseRows(fromFile), PhraseRows(fromLoaded));
        EXPECT_EQ(fromFile.length, fromLoaded.length);
    }
}

// The stop is asked before every window of both passes; a true answer ends the conversion with its reason
// and the phrase as it was.
TEST_F(MonophonicAudioToMIDITest, AStopEndsTheConversionBeforeItsNextWindow)
{
    constexpr int32_t kRate = 44100;
    const size_t frames = static_cast<size_t>(4.0 * kRate);
    AudioFile clip(frames, 1, kRate);
    const std::vector<float> values = SungLine(kRate, 1, frames, 0.3);
    std::copy(values.begin(), values.end(), clip.Samples().begin());
    const VocalProcessorSettings settings;
    std::string error;
    int windows = 0;
    PhraseDef whole;
    ASSERT_TRUE(TranscribeMonophonicAudio(AudioClipOf(clip), settings, 120.0f, &whole, &error,
                                          [&] { return ++windows < 0; }))
        << error;
    ASSERT_GE(windows, 4) << "the conversion asked too seldom";
    // In the first pass, at the second pass's start and in its last window.
    for (const int stopAt : {1, windows / 2 + 1, windows})
    {
        SCOPED_TRACE("stopped at window " + std::to_string(stopAt));
        int asked = 0;
        PhraseDef phrase;
        phrase.name = "kept";
        error.clear();
        EXPECT_FALSE(TranscribeMonophonicAudio(AudioClipOf(clip), settings, 120.0f, &phrase, &error,
                                               [&] { return ++asked == stopAt; }));
        EXPECT_EQ(error, kMonophonicConversionStopped);
        EXPECT_EQ(asked, stopAt) << "the conversion went on after its stop";
        EXPECT_EQ(phrase.notes.CountEvents(), 0);
        EXPECT_EQ(phrase.name, "kept");
    }
}
