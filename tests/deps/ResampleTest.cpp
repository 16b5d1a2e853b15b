/*
 * Converts one second of a 1 kHz sine from 44100 to 48000 Hz with libresample, feeding and
 * draining it in a loop. Length, peak and zero crossings show that duration, level and pitch
 * survive.
 */
#include <gtest/gtest.h>
#include <libresample.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

TEST(ResampleDependency, ResamplesASineFrom44100To48000)
{
    constexpr double kFactor = 48000.0 / 44100.0;
    constexpr int kIn = 44100;
    std::vector<float> in(kIn);
    for (int i = 0; i < kIn; ++i)
        in[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 44100.0));

    void* handle = resample_open(1, kFactor, kFactor);
    ASSERT_NE(handle, nullptr);
    std::vector<float> out(kIn * 2);
    int consumed = 0, produced = 0;
    bool flushed = false;
    for (int call = 0; call < 10000 && !flushed; ++call)
    {
        int used = 0;
        // Taken before the call, so the end of input is signalled only once everything has been
        // consumed. The loop then goes on until such a call yields nothing, which drains the
        // filter's tail.
        const bool last = consumed == kIn;
        const int n = resample_process(handle, kFactor, in.data() + consumed, kIn - consumed, last, &used,
                                       out.data() + produced, static_cast<int>(out.size()) - produced);
        ASSERT_GE(n, 0);
        consumed += used;
        produced += n;
        flushed = n == 0 && last;
    }
    resample_close(handle);

    ASSERT_TRUE(flushed);
    EXPECT_EQ(consumed, kIn);
    // 44100 · 48000 / 44100 = 48000, give or take 0.1 %.
    EXPECT_NEAR(produced, 48000, 48);
    // Still a 1 kHz sine at the same level: check the middle, away from the filter's edges.
    float peak = 0.0f;
    int crossings = 0;
    for (int i = 12000; i < 36000; ++i)
    {
        peak = std::max(peak, std::fabs(out[i]));
        // Adds 1 at each change of sign, twice per period.
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
    }
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    EXPECT_NEAR(crossings, 1000, 2); // 24000 samples at 48 kHz = 0.5 s = 500 periods
}
