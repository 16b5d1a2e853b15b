#include "playback/AudioSpectrum.h"
#include "playback/PeakList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

std::vector<float> Sine(int32_t n, double frequency, double rate, double amplitude = 1.0, double phase = 0)
{
    std::vector<float> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        values[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate + phase));
    return values;
}

} // namespace

TEST(AudioSpectrum, SizesChooseTheTransformAndItsScaling)
{
    struct Case
    {
        const char* label;
        int32_t count;
        int32_t size;
        int32_t expectedSize;
        bool fast; // scaled by 2/N
    };
    const std::vector<Case> cases = {{"power of two from 64: fast", 256, 0, 256, true},
                                     {"48 is not a power of two: plain", 48, 0, 48, false},
                                     {"32 is below 64: plain", 32, 0, 32, false},
                                     {"zero-padded to the size asked", 10, 128, 128, true},
                                     {"too many samples: 65536 are used", 100000, 0, 65536, true}};
    AudioSpectrum spectrum;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const double rate = 16.0 * c.expectedSize; // 16 Hz bins: the tone sits exactly on bin index 3
        const std::vector<float> samples = Sine(c.count, 4 * rate / c.expectedSize, rate);
        spectrum.Compute(samples.data(), c.count, static_cast<int32_t>(rate), c.size, nullptr);
        EXPECT_EQ(spectrum.size, c.expectedSize);
        ASSERT_EQ(spectrum.bins.size(), static_cast<size_t>(c.expectedSize / 2));
        EXPECT_FLOAT_EQ(spectrum.bins[0].freq, static_cast<float>(rate / c.expectedSize));
        EXPECT_FLOAT_EQ(spectrum.resolution, static_cast<float>(rate / c.expectedSize));
        if (c.count > c.expectedSize || c.count == c.expectedSize)
        {
            const float expected = c.fast ? 1.0f : c.expectedSize / 2.0f;
            EXPECT_NEAR(spectrum.bins[3].ampl, expected, expected * 1e-3);
            EXPECT_NEAR(spectrum.bins[10].ampl, 0.0f, expected * 1e-3);
        }
        for (const SpectrumBin& bin : spectrum.bins)
        {
            ASSERT_GE(bin.dB, -120.0f);
            ASSERT_GE(bin.phase, 0.0f);
            ASSERT_LT(bin.phase, 2 * std::numbers::pi_v<float>);
        }
    }
}

TEST(AudioSpectrum, TheFastTransformMatchesTheDftSumWithItsScaleAndPhase)
{
    const std::vector<float> samples = Sine(64, 3000, 64000, 0.5, 0.3);
    AudioSpectrum fast;
    fast.Compute(samples.data(), 64, 64000, 0, nullptr);
    double re = 0, im = 0;
    for (int j = 0; j < 64; ++j)
    {
        re += samples[static_cast<size_t>(j)] * std::cos(2 * std::numbers::pi * j * 3 / 64);
        im -= samples[static_cast<size_t>(j)] * std::sin(2 * std::numbers::pi * j * 3 / 64);
    }
    EXPECT_NEAR(fast.bins[2].ampl, std::hypot(re, im) * 2 / 64, 1e-5);
    double phase = std::atan2(re, im);
    if (phase < 0) phase += 2 * std::numbers::pi;
    EXPECT_NEAR(fast.bins[2].phase, phase, 1e-4);
}

TEST(AudioSpectrum, PeaksNeedNeighboursAndStayInTheirBand)
{
    AudioSpectrum spectrum;
    PeakList peaks;
    float strongest = -1;
    // 1000 Hz at 64000 Hz in 64 samples: exactly bin 0, which has no left neighbour.
    std::vector<float> samples = Sine(64, 1000, 64000);
    spectrum.Compute(samples.data(), 64, 64000, 0, nullptr);
    spectrum.FindPeaks(peaks, strongest);
    EXPECT_TRUE(peaks.peaks.IsEmpty());
    EXPECT_EQ(strongest, 0.0f);

    // Between bins, with a Hann window: the interpolated frequency lands near the tone.
    const int32_t n = 4096;
    std::vector<float> window(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        window[static_cast<size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1)));
    samples = Sine(n, 443.7, 44100);
    std::vector<float> second = Sine(n, 1250, 44100, 0.5);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += second[i];
    spectrum.Compute(samples.data(), n, 44100, 0, &window);
    spectrum.FindPeaks(peaks, strongest);
    ASSERT_EQ(peaks.peaks.CountItems(), 2);
    EXPECT_NEAR(peaks.peaks.begin()[0].freq, 443.7, 1.0);
    EXPECT_NEAR(peaks.peaks.begin()[1].freq, 1250, 1.0);
    EXPECT_NEAR(strongest, 443.7, 1.0);
    EXPECT_GT(peaks.peaks.begin()[0].ampl, peaks.peaks.begin()[1].ampl);
    EXPECT_GE(peaks.peaks.begin()[0].phase, 0.0f);
    EXPECT_LT(peaks.peaks.begin()[0].phase, 1.0f);

    // Bins at exactly 70 Hz and 2000 Hz are never peaks; 80 Hz is.
    for (const auto& [frequency, found] :
         std::vector<std::pair<double, bool>>{{70, false}, {2000, false}, {80, true}})
    {
        SCOPED_TRACE(frequency);
        const std::vector<float> tone = Sine(1000, frequency, 10000);
        spectrum.Compute(tone.data(), 1000, 10000, 1000, nullptr); // 10 Hz bins, plain transform
        spectrum.FindPeaks(peaks, strongest);
        EXPECT_EQ(!peaks.peaks.IsEmpty(), found);
    }
}
