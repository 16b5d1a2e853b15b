#include "model/song/TimeSignature.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The external values and generation length are process-wide: every test puts back the start values.
class TimeSignatureGlobals : public ::testing::Test
{
protected:
    void TearDown() override
    {
        external_time::SetTempo(120.0f);
        external_time::SetSignature(4, 4);
        generation_length::Set(1, 0);
    }
};

struct TickCase
{
    const char* label;
    TimeSignature signature;
    int32_t perBeat;
    int32_t perBar;
};

constexpr TickCase kTickCases[] = {
    {"4/4", {4, 4}, 256, 1024},
    {"6/8", {6, 8}, 128, 768},
    {"3/4", {3, 4}, 256, 768},
    {"1/1", {1, 1}, 1024, 1024},
    {"5/2", {5, 2}, 512, 2560},
    {"16/16", {16, 16}, 64, 1024},
    {"0/4 numerator too small", {0, 4}, 256, 256},
    {"17/4 numerator too large", {17, 4}, 256, 256},
    {"-3/4 negative numerator", {-3, 4}, 256, 256},
    {"4/3 denominator not a power of two", {4, 3}, 256, 256},
    {"4/32 denominator too small a note", {4, 32}, 256, 256},
    {"0/255 external marker", {0, 255}, 256, 256},
};
} // namespace

TEST(TimeSignature, TicksPerBeatAndBarWithInvalidSignaturesCountingOneQuarter)
{
    for (const TickCase& c : kTickCases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.signature.TicksPerBeat(), c.perBeat);
        EXPECT_EQ(c.signature.TicksPerBar(), c.perBar);
    }
}

TEST(TimeSignature, PacksNumeratorIntoTheLowByte)
{
    EXPECT_EQ(TimeSignature(4, 4).Packed(), 0x0404);
    EXPECT_EQ(TimeSignature(6, 8).Packed(), 0x0806);
    EXPECT_EQ(TimeSignature::ExternalMarker().Packed(), 0xFF00);
    EXPECT_EQ(TimeSignature::FromPacked(0x0803), TimeSignature(3, 8));
    EXPECT_TRUE(TimeSignature::FromPacked(0xFF00).IsExternalMarker());
    // The numerator keeps its sign through the packed form.
    EXPECT_EQ(TimeSignature::FromPacked(TimeSignature(-2, 4).Packed()).numerator, -2);
}

TEST_F(TimeSignatureGlobals, ExternalDefaultSignatureRepairsWhatTheHostSent)
{
    struct Case
    {
        const char* label;
        int32_t numerator;
        int32_t denominator;
        TimeSignature expected;
    };
    const Case cases[] = {
        {"as sent", 3, 8, {3, 8}},
        {"numerator 0", 0, 8, {4, 4}},
        {"negative numerator", -5, 8, {4, 4}},
        {"denominator 5", 7, 5, {7, 4}},
        {"denominator 0", 2, 0, {2, 4}},
        {"numerator 384 is -128 as a byte", 384, 8, {4, 8}},
        {"numerator 259 is 3 as a byte", 259, 2, {3, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        external_time::SetSignature(c.numerator, c.denominator);
        EXPECT_EQ(external_time::DefaultSignature(), c.expected);
    }
}

TEST_F(TimeSignatureGlobals, TempoOrDefaultFallsBackTo120AtOrBelowOne)
{
    external_time::SetTempo(93.5f);
    EXPECT_FLOAT_EQ(external_time::TempoOrDefault(), 93.5f);
    external_time::SetTempo(1.0f);
    EXPECT_FLOAT_EQ(external_time::TempoOrDefault(), 120.0f);
    external_time::SetTempo(-2.0f);
    EXPECT_FLOAT_EQ(external_time::TempoOrDefault(), 120.0f);
}

TEST_F(TimeSignatureGlobals, GenerationLengthFromBarsAndBeatsAtLeastOneBar)
{
    struct Case
    {
        const char* label;
        int32_t bars;
        int32_t beats;
        TimeSignature signature;
        int32_t expected;
    };
    const Case cases[] = {
        {"2 bars 1 beat of 3/4", 2, 1, {3, 4}, 1792},        {"1 bar of 6/8", 1, 0, {6, 8}, 768},
        {"nothing gives one bar", 0, 0, {3, 4}, 768},        {"negative gives one bar", -2, 1, {4, 4}, 1024},
        {"invalid signature counts 256", 2, 0, {0, 0}, 512},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        generation_length::Set(c.bars, c.beats);
        int32_t cache = 0;
        EXPECT_EQ(GetGenerationLength(&cache, c.signature.Packed()), c.expected);
        EXPECT_EQ(cache, c.expected);
    }
}

TEST_F(TimeSignatureGlobals, GenerationLengthKeepsACachedValueUntilReset)
{
    generation_length::Set(2, 0);
    int32_t cache = 4096;
    EXPECT_EQ(GetGenerationLength(&cache, TimeSignature(4, 4).Packed()), 4096);
    cache = 0;
    EXPECT_EQ(GetGenerationLength(&cache, TimeSignature(4, 4).Packed()), 2048);
}

// The host thread switches between two signatures while the editor reads the default one: every read is one
// of the two, never one's numerator over the other's denominator. The host goes on switching until the
// reader has seen the signature change under it many times, so that the writes fall among the reads
// (a fixed number of switches was over before the reader had read much). On a single core the two threads
// seldom overlap, and the reads stop after two seconds.
TEST_F(TimeSignatureGlobals, TheHostSignatureIsReadWhole)
{
    constexpr int kChangesSeen = 20000;
    constexpr auto kLongest = std::chrono::seconds(2);
    std::atomic<bool> stop{false};
    std::thread host(
        [&]
        {
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i)
                external_time::SetSignature(i % 2 == 0 ? 3 : 7, i % 2 == 0 ? 8 : 2);
        });
    int mixed = 0;
    int reads = 0;
    int changes = 0;
    TimeSignature last = TimeSignature::FourFour();
    const auto until = std::chrono::steady_clock::now() + kLongest;
    while (changes < kChangesSeen && std::chrono::steady_clock::now() < until)
    {
        const TimeSignature seen = external_time::DefaultSignature();
        if (seen != TimeSignature(3, 8) && seen != TimeSignature(7, 2) && seen != TimeSignature(4, 4))
            ++mixed;
        if (seen != last) ++changes;
        last = seen;
        ++reads;
    }
    stop = true;
    host.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads, " << changes << " changes seen";
}
