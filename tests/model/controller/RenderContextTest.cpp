#include "model/controller/RenderContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace
{
std::unique_ptr<BasicChord> ChordAt(const char* name, int32_t start, int32_t length)
{
    auto chord = std::make_unique<BasicChord>(name);
    chord->start = start;
    chord->length = length;
    return chord;
}

bool IsCMajorTriad(const BasicChord* chord)
{
    return chord != nullptr && chord->root == 0 && chord->GetTriadKind() == kTriadMajor &&
           chord->intervals.Count() == 3;
}
} // namespace

TEST(RenderContext, Defaults)
{
    RenderContext context;
    EXPECT_TRUE(context.extras.empty());
    EXPECT_TRUE(context.chords.IsEmpty());
    EXPECT_TRUE(context.scales.IsEmpty());
    EXPECT_EQ(context.chords_override, nullptr);
    EXPECT_EQ(context.signature.numerator, 4);
    EXPECT_EQ(context.signature.denominator, 4);
    EXPECT_EQ(context.signature_start, 0);
    EXPECT_EQ(context.tempo, 120.0f);
    EXPECT_EQ(context.ticks_per_beat, 256);
}

TEST(RenderContext, ChordInForceAtATick)
{
    RenderContext context;
    context.AddChord(ChordAt("C", 0, 1024));
    context.AddChord(ChordAt("F", 1024, 1024));
    struct Case
    {
        int32_t tick;
        int32_t start;
    };
    constexpr Case kCases[] = {{0, 0}, {1023, 0}, {1024, 1024}, {5000, 1024}, {-50, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(context.GetChordAt(c.tick)->start, c.start);
    }

    RenderContext late;
    late.AddChord(ChordAt("G", 256, 512));
    EXPECT_EQ(late.GetChordAt(100)->start, 256);

    // A long list, with two chords on one tick: the later of the two is in force from there on (the
    // lengths tell the chords apart).
    RenderContext song;
    for (int32_t bar = 0; bar < 1000; ++bar)
        song.AddChord(ChordAt("C", bar * 1024, bar == 500 ? 7 : 1024));
    song.AddChord(ChordAt("G", 1000 * 1024, 1));
    song.AddChord(ChordAt("A", 1000 * 1024, 2));
    EXPECT_EQ(song.GetChordAt(500 * 1024 + 3)->length, 7);
    EXPECT_EQ(song.GetChordAt(1000 * 1024)->length, 2);
    EXPECT_EQ(song.GetChordAt(1000 * 1024 - 1)->start, 999 * 1024);
    EXPECT_EQ(song.GetChordAt(-1)->start, 0);
}

TEST(RenderContext, ScaleInForceAtATick)
{
    RenderContext context;
    auto major = std::make_unique<Scale>("Major", 0, nullptr);
    auto minor = std::make_unique<Scale>("Minor", 0, nullptr);
    minor->start = 2048;
    const Scale* second = minor.get();
    context.AddScale(std::move(major));
    context.AddScale(std::move(minor));
    EXPECT_EQ(context.GetScaleAt(2047)->name, "Major");
    EXPECT_EQ(context.GetScaleAt(2048), second);
}

TEST(RenderContext, EmptyContextAnswersCMajorAndChromatic)
{
    RenderContext context;
    for (int32_t tick : {0, 777, 100000})
    {
        SCOPED_TRACE(tick);
        EXPECT_TRUE(IsCMajorTriad(context.GetChordAt(tick)));
        const Scale* scale = context.GetScaleAt(tick);
        EXPECT_EQ(scale->root, 0);
        EXPECT_EQ(scale->intervals.Count(), 12);
    }
}

TEST(RenderContext, ResetGivesCMajorEverywhere)
{
    RenderContext context;
    context.AddChord(ChordAt("Am", 0, 1024));
    context.AddExtra(RenderContext::kGuitar, 1);
    context.signature = {3, 8};
    context.signature_start = 96;
    context.tempo = 90.0f;
    context.Reset();
    EXPECT_TRUE(context.extras.empty());
    ASSERT_EQ(context.chords.CountItems(), 1);
    EXPECT_EQ(context.chords.ItemAt(0)->length, 1024);
    EXPECT_EQ(context.signature.numerator, 4);
    EXPECT_EQ(context.signature.denominator, 4);
    EXPECT_EQ(context.signature_start, 0);
    EXPECT_EQ(context.tempo, 90.0f);
    for (int32_t tick : {0, 5000})
    {
        EXPECT_TRUE(IsCMajorTriad(context.GetChordAt(tick)));
        const Scale* scale = context.GetScaleAt(tick);
        EXPECT_EQ(scale->root, 0);
        EXPECT_EQ(scale->intervals.Count(), 7);
    }
    EXPECT_EQ(context.GetChordAt(0)->notes[0], 60);
}

TEST(RenderContext, OverridesReplaceTheOwnListsEvenWhenEmpty)
{
    RenderContext context;
    context.AddChord(ChordAt("Am", 0, 1024));
    TObjectList<BasicChord*> song;
    context.chords_override = &song;
    EXPECT_TRUE(IsCMajorTriad(context.GetChordAt(0)));
    song.AddItem(ChordAt("D", 0, 512).release());
    EXPECT_EQ(context.GetChordAt(10), song.ItemAt(0));
    context.chords_override = nullptr;
    EXPECT_EQ(context.GetChordAt(10), context.chords.ItemAt(0));

    TObjectList<Scale*> songScales;
    context.AddScale(std::make_unique<Scale>("Minor", 0, nullptr));
    context.scales_override = &songScales;
    EXPECT_EQ(context.GetScaleAt(0)->intervals.Count(), 12);
}

TEST(RenderContext, AScaleListDeclaredInOrderIsSearchedAndFindsWhatAWalkFinds)
{
    // Starts in order, two of them equal: the later of the two holds from there.
    TObjectList<Scale*> songScales;
    const std::pair<int, int32_t> rootsAndStarts[] = {{0, 0}, {7, 512}, {2, 512}, {9, 2048}};
    for (const auto& [root, start] : rootsAndStarts)
    {
        auto scale = std::make_unique<Scale>("Major", 0, nullptr);
        scale->root = root;
        scale->start = start;
        songScales.AddItem(scale.release());
    }
    RenderContext context;
    context.scales_override = &songScales;
    for (const int32_t tick : {-5, 0, 511, 512, 1000, 2047, 2048, 90000})
    {
        context.scales_override_sorted = false;
        const Scale* walked = context.GetScaleAt(tick);
        context.scales_override_sorted = true;
        EXPECT_TRUE(context.ScalesInUseSorted());
        EXPECT_EQ(context.GetScaleAt(tick), walked) << tick;
    }
    // Each search starts where the one before ended: backwards and in jumps too, it finds what a walk finds.
    for (const int32_t tick : {90000, 2048, -5, 1000, 512, 2047, 0, 511, 90000, 600})
    {
        context.scales_override_sorted = false;
        const Scale* walked = context.GetScaleAt(tick);
        context.scales_override_sorted = true;
        EXPECT_EQ(context.GetScaleAt(tick), walked) << tick;
    }
    context.scales_override_sorted = true;
    EXPECT_EQ(context.GetScaleAt(600)->root, 2);
    EXPECT_EQ(context.GetScaleAt(-5)->root, 0);
}

TEST(RenderContext, ExtrasReadTheFirstEntryOfATag)
{
    RenderContext context;
    EXPECT_EQ(context.GetExtra(RenderContext::kNextNote, 60), 60);
    context.AddExtra(RenderContext::kNextNote, 67);
    context.AddExtra(RenderContext::kNextNote, 72);
    context.AddExtra(RenderContext::kNextFlags, -3);
    EXPECT_EQ(context.GetExtra(RenderContext::kNextNote, 60), 67);
    EXPECT_EQ(context.GetExtra(RenderContext::kNextFlags, 0), -3);
    EXPECT_EQ(context.GetExtra(RenderContext::kNextIndex, 0), 0);
    context.ClearExtras();
    EXPECT_EQ(context.GetExtra(RenderContext::kNextNote, 60), 60);
    static_assert(RenderContext::kNextNote == 0x586E6F74);
}
