#include "playback/AnalysisWindows.h"
#include "fileio/AudioFile.h"
#include "fileio/SampleWaveform.h"
#include "playback/AudioSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

SampleWaveform Ramp(int n, float rate)
{
    SampleWaveform waveform;
    waveform.sampleRate = rate;
    TArray<float> samples;
    for (int i = 0; i < n; ++i)
        samples.Add(static_cast<float>(i) / n);
    waveform.channels.Add(samples);
    return waveform;
}

} // namespace

TEST(AnalysisWindows, ShapesAreSymmetricWithTheirKnownEndsAndCentres)
{
    struct Case
    {
        const char* label;
        void (*make)(float*, int32_t);
        float end;
        float centre;
    };
    const Case cases[] = {
        {"Blackman-Harris", MakeBlackmanHarrisWindow, 0.00006f, 1.0f},
        {"Blackman", MakeBlackmanWindow, 0.0f, 1.0f},
        {"Hamming", MakeHammingWindow, 0.08f, 1.0f},
        {"Hann", MakeHannWindow, 0.0f, 1.0f},
        {"triangular", MakeTriangularWindow, 0.0f, 1.0f},
        {"rectangular", MakeRectangularWindow, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<float> w(9, -1.0f);
        c.make(w.data(), 9);
        EXPECT_NEAR(w.front(), c.end, 1e-5);
        EXPECT_NEAR(w[4], c.centre, 1e-5);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(w[static_cast<size_t>(i)], w[static_cast<size_t>(8 - i)], 1e-6);
        float one = -1;
        c.make(&one, 1);
        EXPECT_EQ(one, 1.0f);
    }
    std::vector<float> triangle(5);
    MakeTriangularWindow(triangle.data(), 5);
    EXPECT_EQ(triangle, (std::vector<float>{0, 0.5f, 1, 0.5f, 0}));
}

TEST(AnalysisWindows, SegmentsStayInsideTheChannelAndRefuseOversizedTransforms)
{
    const SampleWaveform ramp = Ramp(1000, 8000);
    AudioSpectrum spectrum;
    // A segment running past the end moves back: its largest sample is the channel's last.
    EXPECT_FLOAT_EQ(spectrum.AnalyzeSegment(ramp, 0, 900, 256, 0, nullptr), 999.0f / 1000);
    EXPECT_EQ(spectrum.size, 256);
    EXPECT_EQ(spectrum.count, 256);
    EXPECT_EQ(spectrum.sampleRate, 8000.0f);
    EXPECT_EQ(spectrum.bins.size(), 128u);
    // A negative first sample starts at 0; a negative channel reads channel 0; the size pads with zeros.
    EXPECT_FLOAT_EQ(spectrum.AnalyzeSegment(ramp, -1, -50, 100, 512, nullptr), 99.0f / 1000);
    EXPECT_EQ(spectrum.size, 512);
    EXPECT_EQ(spectrum.count, 100);
    // The largest sample is taken before windowing.
    const std::vector<float> zeros(100, 0.0f);
    EXPECT_FLOAT_EQ(spectrum.AnalyzeSegment(ramp, 0, 0, 100, 128, &zeros), 99.0f / 1000);
    EXPECT_EQ(spectrum.MaxMagnitude(), 0.0f);

    // A missing channel, an oversized transform and a segment longer than the channel.
    EXPECT_EQ(spectrum.AnalyzeSegment(ramp, 1, 0, 100, 0, nullptr), 0.0f);
    EXPECT_EQ(spectrum.AnalyzeSegment(ramp, 0, 0, 100, 131072, nullptr), 0.0f);
    EXPECT_EQ(spectrum.size, 128); // unchanged
    EXPECT_FLOAT_EQ(spectrum.AnalyzeSegment(ramp, 0, 0, 4096, 0, nullptr), 999.0f / 1000);
    EXPECT_EQ(spectrum.size, 4096);
}

TEST(AnalysisWindows, SegmentsAndBuffersFindTheirTone)
{
    const int n = 4096;
    AudioFile clip(static_cast<size_t>(n), 1, 44100);
    clip.MakeSine(1000);
    SampleWaveform waveform;
    waveform.sampleRate = 44100;
    waveform.channels.Add(TArray<float>(clip.Samples().begin(), clip.Samples().end()));
    std::vector<float> window(static_cast<size_t>(n));
    MakeHannWindow(window.data(), n);
    AudioSpectrum fromSegment;
    fromSegment.AnalyzeSegment(waveform, 0, 0, n, 0, &window);
    AudioSpectrum fromBuffer;
    fromBuffer.AnalyzeBuffer(clip, 44100, 0, &window);
    float a = 0, b = 0;
    fromSegment.StrongestPeakFrequency(a, -60, 20000);
    fromBuffer.StrongestPeakFrequency(b, -60, 20000);
    EXPECT_NEAR(a, 1000, 2);
    EXPECT_EQ(a, b);
}
