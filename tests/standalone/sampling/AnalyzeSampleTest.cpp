/*
 * Feeds computed recordings to AnalyzeSample and checks the frames it puts into a list: their
 * partials, their start times and their number. ToneSamples, Tone and Silence build one-channel
 * waveforms of known content, and Times reduces a result to its start times. The first test looks
 * inside the frames, the second compares the schedule of each strategy, and the third counts
 * frames at the edges of length, window size and silence. The expected counts rest on a window of
 * four resolution periods and on a frame at sample P needing P < length − window.
 */
#include "standalone/sampling/AnalyzeSample.h"

#include "fileio/SampleWaveform.h"
#include "playback/PeakList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

// n samples of a tone with harmonics 1…4 (amplitudes 0.5, 0.25, 0.125, 0.0625), silent after soundingSeconds.
SampleWaveform ToneSamples(float rate, int n, double frequency, double soundingSeconds = 1e9)
{
    SampleWaveform waveform;
    waveform.sampleRate = rate;
    TArray<float> samples;
    samples.SetCount(n);
    // Samples past the sounding part are not written here, so the silence after it depends on
    // SetCount filling new elements with zeros.
    for (int i = 0; i < n && i < soundingSeconds * rate; ++i)
    {
        // The four amplitudes add up to 0.9375, so the sum stays inside −1 … 1 whatever the
        // phases.
        double v = 0;
        for (int h = 1; h <= 4; ++h)
            v += 0.5 / (1 << (h - 1)) * std::sin(2 * std::numbers::pi * h * frequency * i / rate);
        samples.begin()[i] = static_cast<float>(v);
    }
    waveform.channels.Add(samples);
    return waveform;
}

SampleWaveform Tone(float rate, double seconds, double frequency, double soundingSeconds = 1e9)
{
    // Rounding matters because a product such as 0.2 · 44100 may land just below the whole number,
    // where a plain cast would drop a sample and could shift a frame count.
    return ToneSamples(rate, static_cast<int>(std::lround(seconds * rate)), frequency, soundingSeconds);
}

SampleWaveform Silence(float rate, int samples)
{
    SampleWaveform waveform;
    waveform.sampleRate = rate;
    TArray<float> values;
    // Nothing is written after this: the zeros SetCount leaves are the silence.
    values.SetCount(samples);
    waveform.channels.Add(values);
    return waveform;
}

std::vector<float> Times(const TObjectList<PeakList*>& frames)
{
    std::vector<float> times;
    for (int i = 0; i < frames.CountItems(); ++i)
        times.push_back(frames.ItemAt(i)->time);
    return times;
}

} // namespace

TEST(AnalyzeSample, PartialsBecomeMultiplesOfTheNoteFrequency)
{
    const SampleWaveform tone = Tone(44100, 1.0, 440);
    TObjectList<PeakList*> frames;
    // The note frequency of 440 turns partials into multiples, so 880 Hz is reported as 2. The
    // other tests pass 1, which leaves them in Hz.
    AnalyzeSample(tone, frames, 0, 0, 20, SamplingStrategy::kEvery100ms, 440, -60, -60);
    // Without this an empty result would skip the loop and pass.
    ASSERT_GT(frames.CountItems(), 3);
    for (int i = 0; i < frames.CountItems(); ++i)
    {
        PeakList& frame = *frames.ItemAt(i);
        SCOPED_TRACE(frame.ToString().String());
        ASSERT_EQ(frame.peaks.CountItems(), 4); // 440 … 1760 Hz; nothing else within 60 dB of the first
        // Harmonic h is looked up at index h − 1, which needs ascending frequencies; the count
        // checked above keeps that index in range.
        frame.SortByFrequencies();
        for (int h = 1; h <= 4; ++h)
        {
            const freq_ampl& peak = frame.peaks.begin()[h - 1];
            // Dividing by h leaves a ratio near 1, which the logarithm turns into cents: 2.001 for
            // h = 2 gives 1200 · log2(1.0005) ≈ 0.87 and passes, 2.002 gives about 1.73 and fails.
            EXPECT_NEAR(1200 * std::log2(peak.freq / h), 0, 1.0) << "harmonic " << h; // within a cent
            EXPECT_LE(peak.dB, 0.0f);
            EXPECT_GE(peak.phase, 0.0f);
            EXPECT_LT(peak.phase, 1.0f);
        }
        EXPECT_EQ(frame.peaks.begin()[0].dB, 0.0f); // levels are relative to the strongest bin
    }
}

TEST(AnalyzeSample, StrategiesScheduleTheFrames)
{
    // 100 Hz resolution at 44100 Hz: a window of 1764 samples, a hop of 220.
    const SampleWaveform tone = Tone(44100, 2.5, 440);
    // A hop of 0 leaves the step to the analysis, other values are seconds. firstTimes is only the
    // beginning of the schedule, and lastStep is the distance between its final two frames, where
    // the later rule of a mixed strategy applies.
    struct Case
    {
        const char* label;
        SamplingStrategy strategy;
        float hop;
        std::vector<float> firstTimes;
        float lastStep;
    };
    const std::vector<Case> cases = {
        {"strategy 10: 50 ms during the first second, then 100 ms",
         SamplingStrategy::k50msThen100ms,
         0,
         {0, 0.05f, 0.1f, 0.15f},
         0.1f},
        {"strategy 11: then 100 ms in the second second and 200 ms after",
         SamplingStrategy::k50msThen100msThen200ms,
         0,
         {0, 0.05f},
         0.2f},
        {"strategy 3: 200 ms throughout", SamplingStrategy::kEvery200ms, 0, {0, 0.2f, 0.4f}, 0.2f},
        {"strategy 0: the hop of half a resolution period",
         SamplingStrategy::kHop,
         0,
         {0, 220 / 44100.0f},
         220 / 44100.0f},
        {"strategy 0 with the caller's hop", SamplingStrategy::kHop, 0.25f, {0, 0.25f, 0.5f}, 0.25f},
        {"an unknown strategy steps by the hop",
         static_cast<SamplingStrategy>(7),
         0,
         {0, 220 / 44100.0f},
         220 / 44100.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TObjectList<PeakList*> frames;
        // The silence level of −120 keeps frames from being dropped as silent, so the strategy and
        // the length alone decide the times.
        AnalyzeSample(tone, frames, 0, c.hop, 100, c.strategy, 1, -60, -120);
        const std::vector<float> times = Times(frames);
        // Besides covering firstTimes, this makes the index size − 2 below valid and puts the last
        // step beyond the listed times.
        ASSERT_GT(times.size(), c.firstTimes.size() + 1);
        for (size_t i = 0; i < c.firstTimes.size(); ++i)
            EXPECT_NEAR(times[i], c.firstTimes[i], 1e-4);
        EXPECT_NEAR(times.back() - times[times.size() - 2], c.lastStep, 1e-4);
        // The last frame's window still fits inside the recording.
        EXPECT_LT(times.back() * 44100 + 1764, 2.5 * 44100);
    }
    // Strategy 10's times around the first second: 0.95, 1.0, then 1.1.
    TObjectList<PeakList*> frames;
    // Twenty steps of 50 ms end at 1.0 s, which is therefore index 20; the step taken from there
    // is already 100 ms.
    AnalyzeSample(tone, frames, 0, 0, 100, SamplingStrategy::k50msThen100ms, 1, -60, -120);
    const std::vector<float> times = Times(frames);
    ASSERT_GT(times.size(), 22u);
    EXPECT_NEAR(times[19], 0.95f, 1e-4);
    EXPECT_NEAR(times[20], 1.0f, 1e-4);
    EXPECT_NEAR(times[21], 1.1f, 1e-4);
}

TEST(AnalyzeSample, SizesSilenceAndShortRecordings)
{
    // frames is the exact count expected, and peaks tells whether the first frame holds any; it is
    // not looked at when no frame is expected.
    struct Case
    {
        const char* label;
        SampleWaveform waveform;
        float resolution;
        float silence;
        int frames;
        bool peaks;
    };
    // 10 Hz at 48000 Hz: window 19200, hop 2400; P = 0, 2400, 4800 and 7200 pass P < 26401 − 19200.
    const std::vector<Case> cases = {
        {"10 Hz at 48 kHz: window 19200, hop 2400", ToneSamples(48000, 26401, 300), 10, -60, 4, true},
        {"one sample less: the frame at 7200 no longer fits", ToneSamples(48000, 26400, 300), 10, -60, 3,
         true},
        {"5 Hz at 44.1 kHz needs a transform of 131072: nothing", Tone(44100, 3, 300), 5, -60, 0, false},
        // Window 35280, hop 4410: P = 0 … 70560 pass P < 110250 − 35280.
        {"the same without a silence level: frames without peaks", Tone(44100, 2.5, 300), 5, -120, 17, false},
        {"a recording one window long", ToneSamples(44100, 1764, 440), 100, -60, 0, false},
        {"silent from its start", Silence(44100, 44100), 100, -60, 0, false},
        // 50 ms steps: the frame at 0.3 s is the first whose 40 ms window is all silent.
        {"a tone that stops after 0.3 s stops the frames", Tone(44100, 1, 440, 0.3), 100, -60, 6, true},
        {"a resolution of 0", Tone(44100, 1, 440), 0, -60, 0, false},
        {"a resolution so coarse that the hop is 0: one frame", Tone(44100, 1, 440), 30000, -120, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TObjectList<PeakList*> frames;
        // The rows at 100 Hz with a silence level use 50 ms steps, since their expected counts are
        // worked out in such steps. The others use the hop derived from the resolution, as in the
        // 2400 samples at 10 Hz.
        const SamplingStrategy strategy =
            c.silence > -120 && c.resolution == 100 ? SamplingStrategy::kEvery50ms : SamplingStrategy::kHop;
        AnalyzeSample(c.waveform, frames, 0, 0, c.resolution, strategy, 1, -60, c.silence);
        // The comparison with the length is strict: for 1764 samples and a window of 1764, P = 0
        // fails 0 < 0, so not even one frame results.
        EXPECT_EQ(frames.CountItems(), c.frames);
        if (frames.CountItems() > 0)
        {
            EXPECT_EQ(!frames.ItemAt(0)->peaks.IsEmpty(), c.peaks);
        }
    }
    // A channel index past the last reads the last channel.
    TObjectList<PeakList*> frames;
    // The tone has a single channel, so index 5 has to fall back to channel 0 to give frames.
    AnalyzeSample(Tone(44100, 0.2, 440), frames, 5, 0, 100, SamplingStrategy::kEvery50ms, 1, -60, -60);
    EXPECT_GT(frames.CountItems(), 0);
}
