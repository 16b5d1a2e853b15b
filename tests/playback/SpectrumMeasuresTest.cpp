/*
 * Holds the spectrum, peak list and time frame measures to numbers that can be worked out by hand.
 * Small builders make the inputs directly, while windowed tones and seeded noise go through
 * AudioSpectrum::Compute where the transform itself matters. The tests share no state, but order
 * counts inside a test: normalising, sorting, dividing and truncating change the object in place,
 * and later checks read what they left. Several results come back through reference arguments,
 * often preset to a marker value so that a write can be told from no write.
 */
#include "framework/PBuffer.h"
#include "playback/AudioSpectrum.h"
#include "playback/PeakList.h"
#include "playback/TimeFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <unistd.h>

namespace
{

// A spectrum built by hand: magnitudes at bins spaced 10 Hz apart from 10 Hz on.
void SetMagnitudes(AudioSpectrum& spectrum, std::initializer_list<float> magnitudes)
{
    // Old bins are dropped, so the helper can be used again on the same spectrum. Rate and size
    // are 0 because no transform made these bins; the spacing alone is set to match the
    // frequencies below.
    spectrum.bins.clear();
    spectrum.sampleRate = 0;
    spectrum.size = 0;
    spectrum.resolution = 10;
    int k = 1;
    for (float m : magnitudes)
    {
        // The logarithm of 0 is minus infinity, so zero magnitudes take the floor of -120 dB
        // directly and tiny ones are clamped to it. Example: 0.1 gives -20 dB.
        const float level = m > 0 ? std::max(20 * std::log10(m), -120.0f) : -120.0f;
        spectrum.bins.push_back({10.0f * k++, m, level, 0});
    }
}

// Gives all peaks amplitude 1, so the energy of such a list equals its number of peaks. The order
// of the arguments is kept, which the index checks rely on.
PeakList Peaks(std::initializer_list<float> frequencies)
{
    PeakList list;
    for (float f : frequencies)
        list.peaks.Add({f, 1, 0, 0});
    return list;
}

time_frame Frame(std::initializer_list<partial_point> points)
{
    time_frame frame;
    for (const partial_point& p : points)
        frame.points.Add(p);
    return frame;
}

// Sums sines given as pairs of frequency in Hz and amplitude, all starting at phase 0. The sum is
// not scaled: amplitudes 1, 0.5, 0.3 and 0.2 could reach up to 2.
std::vector<float> Tone(int n, double rate, std::initializer_list<std::pair<double, double>> partials)
{
    std::vector<float> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (const auto& [f, a] : partials)
            samples[static_cast<size_t>(i)] +=
                static_cast<float>(a * std::sin(2 * std::numbers::pi * f * i / rate));
    return samples;
}

// Symmetric form: dividing by n - 1 puts a zero at both ends. It needs n of at least 2, as n = 1
// would divide by zero.
std::vector<float> Hann(int n)
{
    std::vector<float> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1)));
    return w;
}

// Its side lobes stay below -90 dB, so a -40 dB peak threshold sees the partials only.
std::vector<float> BlackmanHarris(int n)
{
    std::vector<float> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double x = 2 * std::numbers::pi * i / (n - 1);
        w[static_cast<size_t>(i)] = static_cast<float>(0.35875 - 0.48829 * std::cos(x) +
                                                       0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x));
    }
    return w;
}

// Builds a path without creating the file; the process id keeps test runs that go on at the same
// time from writing over one another. The caller removes what it writes there.
std::filesystem::path TempFile(const char* name)
{
    return std::filesystem::temp_directory_path() /
           (std::string("vq-spectrum-") + std::to_string(::getpid()) + "-" + name);
}

} // namespace

// The corner cases that pin the thresholds and bounds of the harmonic tests and normalisations.
TEST(SpectrumMeasures, EdgeCases)
{
    // One row of the table: the label is shown with a failure and the check holds the
    // expectations. Checks use EXPECT rather than ASSERT, so a failure does not keep the rest of a
    // check from running.
    struct Case
    {
        const char* label;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"four harmonics give the base",
         [] {
             EXPECT_FLOAT_EQ(Peaks({100, 200, 300, 400}).FindHarmonicBase(), 100.0f);
         }},
        {"three matches are not enough, and there are then no harmonic indices",
         []
         {
             const PeakList list = Peaks({100, 200, 300});
             EXPECT_EQ(list.FindHarmonicBase(), 0.0f);
             EXPECT_TRUE(list.GetHarmonicIndices().IsEmpty());
         }},
        {"201 Hz is within 1 Hz of 200; 201.5 Hz is not",
         []
         {
             EXPECT_EQ(Peaks({100, 201, 300, 400}).FindHarmonicBase(), 100.0f);
             // With 201.5 out, only 100, 300 and 400 match, one short of the four needed.
             EXPECT_EQ(Peaks({100, 201.5f, 300, 400}).FindHarmonicBase(), 0.0f);
             // The added 500 Hz brings the matches back to four, so 100 Hz is the base again.
             // Index 1, the 201.5 Hz peak, is left out of the result.
             const TArray<int> indices = Peaks({100, 201.5f, 300, 400, 500}).GetHarmonicIndices();
             EXPECT_EQ(std::vector<int>(indices.begin(), indices.end()), (std::vector<int>{0, 2, 3, 4}));
         }},
        {"SumHarmonics counts 199 Hz (r = 1.99) but not 303 Hz (0.03 off), and empties the points",
         []
         {
             TArray<partial_point> points{{100, 1, 0}, {199, 0.5f, 0}, {303, 0.25f, 0}, {50, 2, 0}};
             float sum = -1;
             // 100 Hz (r = 1) and 199 Hz count, giving 1 + 0.5 = 1.5. The point at 50 Hz is the
             // loudest but lies below the base, so its 2 must not show up in the sum.
             EXPECT_EQ(SumHarmonics(points, 100, sum), 2);
             EXPECT_FLOAT_EQ(sum, 1.5f);
             EXPECT_TRUE(points.IsEmpty());
             // The storage goes too, not just the items.
             EXPECT_EQ(points.Capacity(), 0);
         }},
        {"a silent frame's fundamental and runners-up are all 1.0",
         []
         {
             float second = 0, third = 0;
             EXPECT_EQ(GetTimeframeFundamental(Frame({{100, 0, 0}, {200, 0, 0}}), second, third), 1.0f);
             EXPECT_EQ(second, 1.0f);
             EXPECT_EQ(third, 1.0f);
         }},
        {"three bins have no strongest peak",
         []
         {
             AudioSpectrum spectrum;
             SetMagnitudes(spectrum, {0.1f, 1, 0.1f});
             float frequency = -1;
             // The middle bin is a clear maximum and the limits are wide open, so it is the number
             // of bins that rules it out. The frequency is written as 0 rather than left at -1.
             spectrum.StrongestPeakFrequency(frequency, -200, 1e9f);
             EXPECT_EQ(frequency, 0.0f);
         }},
        {"NormalizeByLevel(true) puts the loudest bin at 0 dB and magnitude 1",
         []
         {
             AudioSpectrum spectrum;
             SetMagnitudes(spectrum, {0, 0, 0});
             // Levels are set apart from the magnitudes, which stay 0, to show that the levels
             // decide and the magnitudes are worked out from them. The loudest, -4 dB, moves
             // everything up by 4: -10 becomes -6 dB, a magnitude of 10^(-6/20) = 0.501187.
             spectrum.bins[0].dB = -10;
             spectrum.bins[1].dB = -4;
             spectrum.bins[2].dB = -20;
             spectrum.NormalizeByLevel(true);
             EXPECT_FLOAT_EQ(spectrum.bins[1].dB, 0.0f);
             EXPECT_FLOAT_EQ(spectrum.bins[1].ampl, 1.0f);
             EXPECT_FLOAT_EQ(spectrum.bins[2].dB, -16.0f);
             EXPECT_NEAR(spectrum.bins[0].ampl, 0.501187f, 1e-5);
         }},
        {"NormalizeLevels of -6 and 0 dB gives 0.501 and 1.0",
         []
         {
             // The amplitude field holds decibels on entry and a linear amplitude afterwards, so a
             // second call would misread it. The -130 dB point becomes exactly 0, not the 3.2e-7
             // that the conversion alone would give.
             time_frame frame = Frame({{100, -6, 0}, {200, 0, 0}, {300, -130, 0}});
             frame.NormalizeLevels();
             EXPECT_NEAR(frame.points.begin()[0].ampl, 0.501f, 1e-3);
             EXPECT_FLOAT_EQ(frame.points.begin()[1].ampl, 1.0f);
             EXPECT_EQ(frame.points.begin()[2].ampl, 0.0f);
         }},
        {"an empty spectrum measures 0 everywhere and has no fundamental",
         []
         {
             AudioSpectrum spectrum;
             EXPECT_EQ(spectrum.Flatness(), 0.0f);
             EXPECT_EQ(spectrum.PeakEnergyRatio(), 0.0f);
             EXPECT_EQ(spectrum.Harmonicity(), 0.0f);
             EXPECT_EQ(spectrum.FindFundamental(), 0.0f);
             float offset = 5, height = 7, curvature = 9;
             // Without a bin to fit, offset and curvature are cleared while the height passed in
             // stays as it was.
             spectrum.InterpolatePeak(0, offset, height, curvature);
             EXPECT_EQ(offset, 0.0f);
             EXPECT_EQ(curvature, 0.0f);
             EXPECT_EQ(height, 7.0f);
         }},
        {"peaks at or below 0 Hz are no harmonic base",
         []
         {
             // Four peaks at 0 Hz would be enough by count, so it is the frequency that keeps them
             // from being a base.
             EXPECT_EQ(Peaks({0, 0, 0, 0, -5}).FindHarmonicBase(), 0.0f);
             EXPECT_EQ(Peaks({0, 100, 200}).CountHarmonicsOf(0, 1), 0);
         }},
        {"empty lists: no strongest peak, loudest and densest frame 0, energy ratio 0",
         []
         {
             PeakList empty;
             EXPECT_EQ(empty.GetStrongestPeak(), nullptr);
             EXPECT_EQ(empty.EnergyRatio(Peaks({1})), 0.0f);
             // Index 0 is returned even though there is no frame 0, so a caller has to check for
             // an empty list before using it.
             EXPECT_EQ(LoudestFrameIndex({}), 0);
             EXPECT_EQ(DensestFrameIndex({}), 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        c.check();
    }
}

TEST(SpectrumMeasures, PeakListOperations)
{
    PeakList list(1.25f);
    list.peaks = {{300, 0.5f, 0, 0}, {100, 2, 0, 0}, {200, 2, 0, 0}, {400, 1, 0, 0}};
    EXPECT_EQ(list.TimeString(), "1.250 sec: ");
    EXPECT_EQ(list.ToString(), "1.250s: 4 peaks  ");
    EXPECT_EQ(list.GetStrongestPeak(), list.peaks.begin() + 1); // the first of the two loudest
    // 0.5 + 2 + 2 + 1 = 5.5; the energy sums the squares, 0.25 + 4 + 4 + 1 = 9.25.
    EXPECT_FLOAT_EQ(list.SumAmplitudes(), 5.5f);
    EXPECT_FLOAT_EQ(list.Energy(), 9.25f);
    // The list passed in is the numerator and the list called on is the divisor, here two peaks of
    // amplitude 1 with energy 2.
    EXPECT_FLOAT_EQ(Peaks({1, 2}).EnergyRatio(list), 9.25f / 2);
    EXPECT_EQ(list.CountHarmonicsOf(100, 1), 4);
    EXPECT_EQ(list.CountHarmonicsOf(150, 1),
              1); // 300 only: 100 lies below the base, 200 and 400 between multiples
    // The second argument is the number of matches required: all four peaks are multiples of 100
    // Hz, so asking for five finds no base.
    EXPECT_EQ(list.FindHarmonicBaseTolerance(0.5, 4), 100.0);
    EXPECT_EQ(list.FindHarmonicBaseTolerance(0.5, 5), 0.0);

    list.SortByFrequencies();
    for (int i = 1; i < 4; ++i)
        EXPECT_LT(list.peaks.begin()[i - 1].freq, list.peaks.begin()[i].freq);
    list.SortByAmplitudes();
    // The sort runs from loud to quiet, so the 0.5 peak at 300 Hz comes last. The tied peaks at
    // 100 and 200 Hz are not checked, as their order is not part of what is pinned here.
    EXPECT_EQ(list.peaks.begin()[3].freq, 300.0f);
    list.DivideFrequencies(100);
    EXPECT_FLOAT_EQ(list.peaks.begin()[3].freq, 3.0f);

    // The tolerance is inclusive: a difference of exactly 0.5 still passes.
    EXPECT_TRUE(IsWithin(1.0, 1.5, 0.5));
    EXPECT_FALSE(IsWithin(1.0, 1.51, 0.5));
    // 299 / 100 = 2.99 is 0.01 away from 3 and passes; 3.03 is 0.03 away and does not.
    EXPECT_TRUE(IsNearHarmonic(100, 299, 0.02f));
    EXPECT_FALSE(IsNearHarmonic(100, 303, 0.02f));
    EXPECT_FALSE(IsNearHarmonic(100, 99, 0.5f)); // below the base
}

TEST(SpectrumMeasures, FrameOperations)
{
    TArray<freq_ampl> source{{100, 0.5f, -6, 0.25f}, {200, 1, 0, 0.5f}};
    const time_frame frame(2.5f, source);
    // Building a frame empties the list it is built from and releases its storage, so the source
    // cannot be read afterwards.
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.Capacity(), 0);
    ASSERT_EQ(frame.points.CountItems(), 2);
    EXPECT_EQ(frame.time, 2.5f);
    EXPECT_EQ(frame.points.begin()[0].phase, 0.25f);
    EXPECT_FLOAT_EQ(frame.SumAmplitudes(), 1.5f);

    // 220 Hz averages 0.8 over its three harmonics; 440 Hz also scores 0.8 (itself alone) and, not being
    // strictly better, takes the second rank; 660 Hz the third. 165 Hz, with only 660 among its multiples and
    // itself, averages (0.1 + 0.6) / 2 and ranks nowhere.
    float second = 0, third = 0;
    const time_frame harmonic =
        Frame({{220, 1, 0}, {440, 0.8f, 0}, {660, 0.6f, 0}, {1000, 0.05f, 0}, {165, 0.1f, 0}});
    EXPECT_EQ(GetTimeframeFundamental(harmonic, second, third), 220.0f);
    EXPECT_EQ(second, 440.0f);
    EXPECT_EQ(third, 660.0f);
    // With a single loud point only one rank fills.
    EXPECT_EQ(GetTimeframeFundamental(Frame({{300, 1, 0}}), second, third), 300.0f);
    // Both variables still held 440 and 660 from the call before, so 1.0 shows that unfilled ranks
    // are overwritten.
    EXPECT_EQ(second, 1.0f);
    EXPECT_EQ(third, 1.0f);

    // Frames 1 and 2 tie for the loudest, and frames 2 and 3 tie with three points each. In both
    // cases the earlier frame has to win.
    TArray<time_frame> frames;
    frames.Add(Frame({{1, 1, 0}}));
    frames.Add(Frame({{1, 3, 0}, {2, 0, 0}}));
    frames.Add(Frame({{1, 3, 0}, {2, 0, 0}, {3, 0, 0}}));
    frames.Add(Frame({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}));
    EXPECT_EQ(LoudestFrameIndex(frames), 1);
    EXPECT_EQ(DensestFrameIndex(frames), 2);
}

TEST(SpectrumMeasures, MeasuresOfAHarmonicToneAndOfNoise)
{
    // Bins are 44100 / 8192 = 5.38 Hz apart, which puts neighbouring partials about 41 bins from
    // each other, far enough for the wide main lobes of the window not to merge.
    const int n = 8192;
    const double rate = 44100;
    const std::vector<float> window = BlackmanHarris(n);
    AudioSpectrum spectrum;
    const std::vector<float> tone = Tone(n, rate, {{220, 1}, {440, 0.5}, {660, 0.3}, {880, 0.2}});
    spectrum.Compute(tone.data(), n, 44100, 0, &window);
    spectrum.NormalizeByMagnitude(true);
    EXPECT_FLOAT_EQ(spectrum.MaxMagnitude(), 1.0f);
    // The window spreads each partial over about two bins' worth of energy.
    EXPECT_GT(spectrum.PeakEnergyRatio(), 0.4f);
    EXPECT_LT(spectrum.Flatness(), 0.1f);
    // Of the six pairs of the four partials, 1:2, 1:3, 1:4 and 2:4 are whole ratios; over four peaks.
    EXPECT_FLOAT_EQ(spectrum.Harmonicity(), 4.0f / 4.0f);
    float strongest = 0;
    spectrum.StrongestPeakFrequency(strongest, -40, 2000);
    EXPECT_NEAR(strongest, 220, 1.0);
    // The same, through a frame whose first harmonic is missing: the strongest is then 440.
    const std::vector<float> upper = Tone(n, rate, {{440, 1}, {660, 0.3}});
    spectrum.Compute(upper.data(), n, 44100, 0, &window);
    spectrum.StrongestPeakFrequency(strongest, -40, 2000);
    EXPECT_NEAR(strongest, 440, 1.0);
    spectrum.StrongestPeakFrequency(strongest, -40, 430); // the upper bound keeps it out
    // Both partials lie above 430 Hz. The 440 found before is replaced by 0, so an old result
    // cannot pass for a new one.
    EXPECT_EQ(strongest, 0.0f);

    // White noise is flat and has no harmonic structure to speak of.
    std::vector<float> noise(static_cast<size_t>(n));
    // A fixed seed gives the same noise on each run, which keeps the bounds below from failing by
    // chance.
    uint32_t state = 12345;
    for (float& v : noise)
    {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and scale to 0 up to just under 1; taking off 0.5
        // centres the noise on zero, so it has little constant offset.
        v = static_cast<float>(state >> 8) / float(1 << 24) - 0.5f;
    }
    spectrum.Compute(noise.data(), n, 44100, 0, nullptr);
    spectrum.NormalizeByMagnitude(true);
    EXPECT_GT(spectrum.Flatness(), 0.5f);
    EXPECT_LT(spectrum.PeakEnergyRatio(), 0.2f);
}

TEST(SpectrumMeasures, InterpolationFindsAToneBetweenBins)
{
    const int n = 4096;
    const double rate = 44100;
    const double f = 443.7; // between bins 41 and 42 (10.77 Hz apart)
    const std::vector<float> window = Hann(n);
    const std::vector<float> tone = Tone(n, rate, {{f, 0.8}});
    AudioSpectrum spectrum;
    spectrum.Compute(tone.data(), n, 44100, 0, &window);
    // Finds the loudest bin as the start for the fits. Bin 41 is at 441.4 Hz, the nearest to the
    // tone, and both its neighbours exist, which the fits need.
    int top = 0;
    for (int k = 1; k < static_cast<int>(spectrum.bins.size()); ++k)
        if (spectrum.bins[static_cast<size_t>(k)].ampl > spectrum.bins[static_cast<size_t>(top)].ampl)
            top = k;

    float offset = 0, height = 0, curvature = 0;
    spectrum.InterpolatePeak(top, offset, height, curvature);
    // The offset is counted in bins, hence the factor of the resolution: the tone lies about 0.2
    // bins above bin 41, or some 2.3 Hz.
    EXPECT_NEAR(spectrum.bins[static_cast<size_t>(top)].freq + offset * spectrum.resolution, f, 0.5);
    EXPECT_GE(height, spectrum.bins[static_cast<size_t>(top)].ampl);
    // Negative curvature means the fitted parabola opens downwards, so its vertex is a maximum.
    EXPECT_LT(curvature, 0.0f);

    float frequency = 0, amplitude = 0;
    spectrum.InterpolatePeakLog(top, frequency, amplitude);
    // The fit on logarithmic magnitudes is held to a tighter bound than the plain one above, 0.2
    // Hz instead of 0.5.
    EXPECT_NEAR(frequency, f, 0.2);
    // A Hann window halves the amplitude; the fitted vertex is never below the bin it refines.
    EXPECT_NEAR(amplitude, 0.4, 0.01);
    EXPECT_GE(amplitude, spectrum.bins[static_cast<size_t>(top)].ampl);
    float untouched = -3;
    // Unlike InterpolatePeak, which clears its outputs, this one leaves them alone when it cannot
    // fit. A caller has to preset them.
    spectrum.InterpolatePeakLog(0, untouched, untouched); // no left neighbour
    EXPECT_EQ(untouched, -3.0f);

    // The general peak finder with the same fit, and its bounds.
    PeakList peaks;
    float strongest = 0;
    spectrum.FindPeaks(peaks, strongest, -60, 30, 2000, true, true);
    ASSERT_FALSE(peaks.peaks.IsEmpty());
    EXPECT_NEAR(strongest, f, 0.2);
    EXPECT_NEAR(peaks.GetStrongestPeak()->ampl, 0.4, 0.01);
    // The upper bound of 440 Hz is below both the tone and its loudest bin. The list still held
    // the peaks of the previous call, so finding it empty also shows that FindPeaks starts the
    // list afresh.
    spectrum.FindPeaks(peaks, strongest, -60, 30, 440, true, true);
    EXPECT_TRUE(peaks.peaks.IsEmpty());
}

TEST(SpectrumMeasures, FindFundamentalVotesOnSpacings)
{
    // One point: itself.
    int index = -5;
    // A single point has no spacing to vote with, so its own frequency is the answer and the index
    // is set to its position.
    EXPECT_EQ(AudioSpectrum::FindFundamental(TArray<freq_ampl>{{440, 1, 0, 0}}, &index), 440.0f);
    EXPECT_EQ(index, 0);
    // An even series: every spacing, neighbour or second neighbour, lands on a candidate voted for; the
    // candidate list is then {100 (3 votes), 200 (2 votes)} and the fewer-voted spacing 200 picks 200 Hz.
    AudioSpectrum spectrum;
    spectrum.bins = {{100, 1, 0, 0}, {200, 1, 0, 0}, {300, 1, 0, 0}, {400, 1, 0, 0}};
    EXPECT_EQ(spectrum.FindFundamental(), 200.0f);
    // The member form also stores its result in the spectrum, besides returning it.
    EXPECT_EQ(spectrum.fundamental, 200.0f);
    EXPECT_EQ(AudioSpectrum::FindFundamental(TArray<freq_ampl>{}, &index), 0.0f);
}

TEST(SpectrumMeasures, LevelsTextAndCSV)
{
    const auto levels = TempFile("levels.txt");
    {
        // Binary mode keeps the line ends as written on any platform. The text mixes a header,
        // both kinds of line end, a tab, runs of spaces and a blank line, and just the three pairs
        // may become bins.
        std::ofstream out(levels, std::ios::binary);
        out << "Frequency Level\r\n100\t-6\r\n200 0\n\n300   -130\n";
    }
    AudioSpectrum spectrum;
    spectrum.bins.push_back({50, 0, -20, 0}); // appended to, and refreshed with the others
    ASSERT_EQ(spectrum.LoadLevelsText(levels.c_str()), 0);
    ASSERT_EQ(spectrum.bins.size(), 4u);
    // The bin that was there before came with magnitude 0; it now has 10^(-20/20) = 0.1, worked
    // out from its level.
    EXPECT_FLOAT_EQ(spectrum.bins[0].ampl, 0.1f);
    EXPECT_EQ(spectrum.bins[1].freq, 100.0f);
    EXPECT_NEAR(spectrum.bins[1].ampl, 0.501f, 1e-3);
    EXPECT_EQ(spectrum.bins[2].ampl, 1.0f);
    EXPECT_EQ(spectrum.bins[3].dB, -130.0f);
    EXPECT_EQ(spectrum.bins[3].ampl, 0.0f);
    // This is the spacing of the lines read from the file, not the 50 Hz between the first two
    // bins.
    EXPECT_EQ(spectrum.resolution, 100.0f);

    const auto csv = TempFile("levels.csv");
    // Keeps the first two bins, 50 and 100 Hz, which are the two rows expected in the files below.
    spectrum.Truncate(2);
    spectrum.SaveCSV(csv.c_str(), true);
    PBuffer written;
    ASSERT_EQ(written.ReadFile(csv.c_str(), true), 0);
    EXPECT_STREQ(
        reinterpret_cast<const char*>(written.Data()),
        "Frequency,dB,Phase(Radian)\n50.000000, -20.000000, 0.000000\n100.000000, -6.000000, 0.000000\n");
    spectrum.SaveCSV(csv.c_str(), false);
    ASSERT_EQ(written.ReadFile(csv.c_str(), true), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(written.Data()),
                 "Frequency,dB\n50.000000, -20.000000\n100.000000, -6.000000\n");
    // What SaveCSV writes does not read back as pairs: the comma stops the level.
    AudioSpectrum reread;
    // Loading still reports success: each row makes a bin with the right frequency, but its level
    // comes out as 0 dB instead of the -20 dB written.
    ASSERT_EQ(reread.LoadLevelsText(csv.c_str()), 0);
    ASSERT_EQ(reread.bins.size(), 2u);
    EXPECT_EQ(reread.bins[0].freq, 50.0f);
    EXPECT_EQ(reread.bins[0].dB, 0.0f);

    EXPECT_EQ(spectrum.LoadLevelsText(TempFile("missing.txt").c_str()), -1);
    // On Linux a folder can be opened for reading and fails only when it is read, so this covers a
    // different failure from the missing file.
    EXPECT_EQ(spectrum.LoadLevelsText(std::filesystem::temp_directory_path().c_str()), -1); // a folder
    std::filesystem::remove(levels);
    std::filesystem::remove(csv);
}
