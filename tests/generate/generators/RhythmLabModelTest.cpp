/*
 * Checks how the rhythm model fills three layers of hits, resizes them and joins them into one
 * result. A layer is tiled from a preset or a custom pattern, choosing one drops the other, and
 * SetLength then cuts or continues the layer at its end. Combine starts from layer 1, joins layer
 * 2 and then layer 3 by their operators, applies the timing offsets and, on request, reshapes the
 * weights by the expectedness. Ticks count 256 to a quarter note, so 1024 is a bar of 4/4.
 */
#include "generate/generators/RhythmLabModel.h"

#include "RhythmLabTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace rhythm_lab_model_test
{

using namespace rhythm_lab_test;

namespace
{
using Ticks = std::vector<int32_t>;

// A model whose layers 2 and 3 take no part unless a test joins them.
SuperRhythm ModelWith(const char* preset1, int32_t length)
{
    // SetLength fills all three layers from their default presets, and the selection then replaces
    // the source of layer 1. Layers 2 and 3 do hold hits, but both operators start at 0, which
    // ignores a layer in the join.
    SuperRhythm model;
    model.SetLength(length);
    SelectRhythmLabPreset(model, preset1);
    return model;
}
} // namespace

TEST(RhythmLabModel, ConstructionDefaults)
{
    const SuperRhythm model;
    EXPECT_EQ(model.length, 0);
    EXPECT_EQ(model.note_count, 0);
    EXPECT_EQ(model.expectedness, 0.5f);
    EXPECT_EQ(model.random_state, RandomState{});
    EXPECT_EQ(model.operators[0], 0);
    EXPECT_EQ(model.operators[1], 0);
    EXPECT_EQ(model.level_modes[0], 0);
    EXPECT_EQ(model.level_modes[1], 0);
    ASSERT_NE(model.presets[0], nullptr);
    EXPECT_EQ(model.presets[0]->name, "1/4 and 1/8 accented in 4/4");
    EXPECT_EQ(model.presets[1]->name, "1/4T accented in 2/4");
    EXPECT_EQ(model.presets[2]->name, "4 in 3/4");
    for (int layer = 0; layer < SuperRhythm::kLayerCount; ++layer)
    {
        EXPECT_EQ(model.layers[layer].CountEvents(), 0);
        EXPECT_EQ(model.custom_patterns[layer].CountEvents(), 0);
    }
}

TEST(RhythmLabModel, FirstLengthFillsTheLayersFromTheirPresets)
{
    SuperRhythm model;
    model.SetLength(1024);
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{0, 128, 256, 384, 512, 640, 768, 896}));
    EXPECT_EQ(Levels(model.layers[0]), (std::vector<int>{120, 90, 100, 90, 100, 90, 100, 90}));
    EXPECT_EQ(Starts(model.layers[1]), (Ticks{0, 170, 340, 512, 682, 852}));
    // The 768-tick preset is cut in its second cycle: 768 and 960 fit, while 768 + 384 = 1152 lies
    // past the end at 1024.
    EXPECT_EQ(Starts(model.layers[2]), (Ticks{0, 192, 384, 576, 768, 960}));
    for (const PhraseNoteList& layer : model.layers)
    {
        EXPECT_EQ(layer.length, 1024);
        for (const PhraseNoteEvent& hit : layer.events)
        {
            EXPECT_EQ(hit.length, 512);
            EXPECT_EQ(hit.start_offset, 0);
        }
    }
}

TEST(RhythmLabModel, PresetTilesWithAFullAccentAtTickZero)
{
    const SuperRhythm model = ModelWith("1/4 and 1/8", 1024);
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{0, 128, 256, 384, 512, 640, 768, 896}));
    // Preset weights are hundredths, so 80 becomes 0.8. Only the hit at tick 0 of the model is
    // raised to 1.0; the same step repeated at 256 stays at 0.8, so the accent does not recur with
    // the cycle.
    EXPECT_EQ(Weights(model.layers[0]), (std::vector<float>{1.0f, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f}));
    EXPECT_EQ(Levels(model.layers[0]), (std::vector<int>{120, 100, 120, 100, 120, 100, 120, 100}));

    // A pattern that does not start at 0 has no full accent.
    const SuperRhythm clave = ModelWith("Clave 2:3 (2 bar pattern)", 2560);
    // The 2048-tick pattern starts again with 2048 + 256 = 2304. Its next hit would fall on 2048 +
    // 512 = 2560, which equals the model length, and the end is exclusive.
    EXPECT_EQ(Starts(clave.layers[0]), (Ticks{256, 512, 1024, 1408, 1792, 2304}));
    EXPECT_EQ(clave.layers[0].EventAt(0).expr, 0.8f);
}

TEST(RhythmLabModel, SelectingAPresetDropsTheCustomPattern)
{
    SuperRhythm model;
    model.SetLength(512);
    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    pattern.length = 128;
    pattern.AddEvent(PhraseNoteEvent(0, 64, 60, 90));
    // The last argument is the tick from which the layer is refilled; 0 replaces the whole layer.
    // The null preset afterwards tells that the layer now draws on its custom pattern.
    model.SetCustomPattern(0, pattern, 0);
    EXPECT_EQ(model.presets[0], nullptr);
    EXPECT_EQ(model.custom_patterns[0].CountEvents(), 1);

    SelectRhythmLabPreset(model, "1/4");
    EXPECT_EQ(model.presets[0]->name, "1/4");
    EXPECT_EQ(model.custom_patterns[0].CountEvents(), 0);
    EXPECT_EQ(model.custom_patterns[0].length, 0);
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{0, 256}));

    SelectRhythmLabPreset(model, "no such preset");
    EXPECT_EQ(model.presets[0]->name, "1/4");
}

TEST(RhythmLabModel, CustomPatternFromTickZeroRepeatsWithItsOwnValues)
{
    SuperRhythm model;
    model.SetLength(1000);
    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    pattern.length = 384;
    PhraseNoteEvent hit(32, 300, 60, 77);
    hit.expr = 0.3f;
    pattern.AddEvent(hit);
    pattern.AddEvent(PhraseNoteEvent(200, 100, 60, 66));
    model.SetCustomPattern(1, pattern, 0);

    const PhraseNoteList& layer = model.layers[1];
    // Cycles begin at 0, 384 and 768, which puts the hit at 32 on 416 and 800 and the one at 200
    // on 584 and 968. At the end, 800 + 300 is cut to 200 ticks and 968 + 100 to 32.
    EXPECT_EQ(Starts(layer), (Ticks{32, 200, 416, 584, 800, 968}));
    // Own lengths, repeats cut at the model length.
    EXPECT_EQ(Lengths(layer), (std::vector<int32_t>{300, 100, 300, 100, 200, 32}));
    EXPECT_EQ(layer.EventAt(2).expr, 0.3f);
    EXPECT_EQ(layer.EventAt(3).level, 66);
    EXPECT_EQ(model.custom_patterns[1].length, 384);
}

TEST(RhythmLabModel, SetLengthKeepsEditsAndContinuesThePreset)
{
    SuperRhythm model = ModelWith("1/4", 1024);
    model.layers[0].EventAt(1).level = 33; // an edit in the first bar
    model.layers[0].EventAt(1).start_offset = 16;

    // Growing only appends: hits below the old end stay as edited, and the preset goes on with
    // 1024 and 1280 at its own level of 120. Refilling from tick 0 would lose the edits.
    model.SetLength(1536);
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{0, 256, 512, 768, 1024, 1280}));
    EXPECT_EQ(model.layers[0].EventAt(1).level, 33);
    EXPECT_EQ(model.layers[0].EventAt(1).start_offset, 16);
    EXPECT_EQ(model.layers[0].EventAt(4).level, 120);
    EXPECT_EQ(model.layers[0].length, 1536);

    model.SetLength(1024);
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{0, 256, 512, 768}));
    EXPECT_EQ(model.layers[0].EventAt(1).level, 33);
    EXPECT_EQ(model.layers[0].length, 1024);

    // Unchanged length: nothing happens, not even a re-fit of an emptied layer.
    model.layers[2].Clear();
    model.SetLength(1024);
    EXPECT_EQ(model.layers[2].CountEvents(), 0);
}

TEST(RhythmLabModel, SetLengthContinuesACustomPattern)
{
    SuperRhythm model;
    model.SetLength(512);
    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    pattern.length = 256;
    PhraseNoteEvent hit(64, 50, 60, 70);
    hit.expr = 0.4f;
    pattern.AddEvent(hit);
    model.SetCustomPattern(0, pattern, 0);
    EXPECT_EQ(Lengths(model.layers[0]), (std::vector<int32_t>{50, 50}));

    // From the old length on the pattern is tiled as a preset is: hits of 512 ticks.
    model.SetLength(1024);
    // Continuing keeps the pattern's phase: 2 * 256 + 64 = 576 and 3 * 256 + 64 = 832. Weight and
    // level still come from the pattern hit, unlike the length of the added hits.
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{64, 320, 576, 832}));
    EXPECT_EQ(Lengths(model.layers[0]), (std::vector<int32_t>{50, 50, 512, 512}));
    EXPECT_EQ(model.layers[0].EventAt(3).expr, 0.4f);
    EXPECT_EQ(model.layers[0].EventAt(3).level, 70);
}

TEST(RhythmLabModel, HugeLengthIsBounded)
{
    SuperRhythm model;
    // At 64 ticks a step, a span of INT32_MAX would take about 33.5 million hits, so the layer
    // stops at kMaxLayerEvents.
    model.SetLength(INT32_MAX);
    SelectRhythmLabPreset(model, "1/16");
    EXPECT_EQ(model.layers[0].CountEvents(), SuperRhythm::kMaxLayerEvents);
}

TEST(RhythmLabModel, SignatureRhythms)
{
    struct Case
    {
        const char* label;
        // Numerator in the low byte, read as signed, denominator in the high byte: 0x0806 is 6/8,
        // 0x100A is 10/16 and 0x04FF is -1/4.
        uint32_t word;
        int32_t length;
        int32_t noteCount;
        Ticks starts;
    };
    // A beat is 1024 / denominator ticks, so 6/8 steps by 128. It is stored as 3 * 128 = 384
    // ticks, half its bar, while 7/8 keeps all seven beats. Denominator 17 is handled as quarters,
    // with off-beats as in 4/4; the note count leaves off-beats out. A numerator of zero or less
    // gives an empty pattern of length 0.
    const Case cases[] = {
        {"4/4: beats and off-beats", 0x0404, 1024, 4, {0, 128, 256, 384, 512, 640, 768, 896}},
        {"6/8: three eighths", 0x0806, 384, 3, {0, 128, 256}},
        {"12/8 as 4 eighths", 0x080C, 512, 4, {0, 128, 256, 384}},
        {"7/8 stays 7", 0x0807, 896, 7, {0, 128, 256, 384, 512, 640, 768}},
        {"10/16 as 5 sixteenths", 0x100A, 320, 5, {0, 64, 128, 192, 256}},
        {"2/2 halves", 0x0202, 1024, 2, {0, 512}},
        {"3/1 wholes", 0x0103, 3072, 3, {0, 1024, 2048}},
        {"denominator 17 not honoured", 0x1102, 512, 2, {0, 128, 256, 384}},
        {"0/4 empty", 0x0400, 0, 0, {}},
        {"-1/4 empty", 0x04FF, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        SuperRhythm model;
        model.SetLength(4096);
        model.SetSignatureRhythm(c.word);
        const PhraseNoteList& pattern = model.custom_patterns[0];
        EXPECT_EQ(model.presets[0], nullptr) << c.label;
        EXPECT_EQ(pattern.length, c.length) << c.label;
        EXPECT_EQ(model.note_count, c.noteCount) << c.label;
        EXPECT_EQ(Starts(pattern), c.starts) << c.label;
    }

    SuperRhythm model;
    model.SetLength(1024);
    model.SetSignatureRhythm(0x0404);
    EXPECT_EQ(Weights(model.layers[0]), (std::vector<float>{1.0f, 0.2f, 0.5f, 0.2f, 0.5f, 0.2f, 0.5f, 0.2f}));
    EXPECT_EQ(Levels(model.layers[0]), (std::vector<int>{120, 90, 100, 90, 100, 90, 100, 90}));
    model.SetSignatureRhythm(0x0806);
    // The three eighths fill the bar by repetition.
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{0, 128, 256, 384, 512, 640, 768, 896}));
}

TEST(RhythmLabModel, Operators)
{
    struct Case
    {
        const char* label;
        const char* layer1;
        const char* layer2;
        uint8_t op;
        Ticks starts;
    };
    // Hits count as the same when their starts are equal. 1/4 and 1/4T share 0 and 512: an add
    // keeps one hit at each, while operator 4 leaves both ticks out. The value 9, which no
    // operator has, behaves like ignore.
    const Case cases[] = {
        {"ignore", "1/4", "1/8", 0, {0, 256, 512, 768}},
        {"add", "1/4", "1/4T", 1, {0, 170, 256, 340, 512, 682, 768, 852}},
        {"subtract", "1/8", "1/4", 2, {128, 384, 640, 896}},
        {"keep same", "1/8", "1/4", 3, {0, 256, 512, 768}},
        {"add new, remove same", "1/4", "1/4T", 4, {170, 256, 340, 682, 768, 852}},
        {"unknown operator ignored", "1/4", "1/8", 9, {0, 256, 512, 768}},
    };
    for (const Case& c : cases)
    {
        SuperRhythm model = ModelWith(c.layer1, 1024);
        model.SelectPreset(1, FindRhythmLabPreset(c.layer2), 0);
        model.operators[0] = c.op;
        PhraseNoteList result(PhraseNoteList::kEmpty);
        model.Combine(result, false);
        EXPECT_EQ(Starts(result), c.starts) << c.label;
        EXPECT_EQ(result.length, 1024) << c.label;
    }

    // Layer 3 joins the result of the first join.
    SuperRhythm model = ModelWith("1/8", 1024);
    model.SelectPreset(1, FindRhythmLabPreset("1/4"), 0);
    model.SelectPreset(2, FindRhythmLabPreset("1/4T"), 0);
    // The subtraction runs first and leaves 128, 384, 640 and 896. The add then brings in the
    // triplets, so 0 and 512 are back in the result although layer 2 took them out.
    model.operators = {2, 1};
    PhraseNoteList result(PhraseNoteList::kEmpty);
    model.Combine(result, false);
    EXPECT_EQ(Starts(result), (Ticks{0, 128, 170, 340, 384, 512, 640, 682, 852, 896}));
}

TEST(RhythmLabModel, LevelModesOfAnAdd)
{
    struct Case
    {
        uint8_t mode;
        int at128;
        int at512;
    };
    // Layer 1 has 90 at 128 and 100 at 512; layer 2 has 100 and 120 there.
    const Case cases[] = {{0, 100, 120}, {1, 95, 110}, {2, 90, 100}};
    // Mode 0 takes the higher level, 1 the mean and 2 the lower: 90 and 100 give 100, 95 and 90.
    // Layer 2 has 120 at 512 because its 512-tick preset begins again there.
    for (const Case& c : cases)
    {
        SuperRhythm model = ModelWith("1/4 and 1/8 accented in 4/4", 1024);
        model.SelectPreset(1, FindRhythmLabPreset("1/8 accented in 4/8"), 0);
        model.operators[0] = 1;
        model.level_modes[0] = c.mode;
        PhraseNoteList result(PhraseNoteList::kEmpty);
        model.Combine(result, false);
        ASSERT_EQ(result.CountEvents(), 8);
        EXPECT_EQ(result.EventAt(1).level, c.at128) << "mode " << int{c.mode};
        EXPECT_EQ(result.EventAt(4).level, c.at512) << "mode " << int{c.mode};
        // The layer itself is left as it was.
        EXPECT_EQ(model.layers[1].EventAt(4).level, 120);
    }
}

// An add over layers out of start order, with several hits at one start in either: the joined hits are layer
// 1's and layer 2's at the starts layer 1 has none at, in start order and each layer's in its own order at a
// start, every layer 1 hit at a start layer 2 also has taking the level the mode gives. The timing offsets
// then move them, and hits that meet at a start keep the order of the join.
TEST(RhythmLabModel, AnAddKeepsEachLayersOrderAtEveryStart)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round)
    {
        SuperRhythm model = ModelWith("1/4", 1024);
        // Writing the field directly leaves the layers alone, where SetLength would refit them.
        // The end at 16,777,216 lies far above the highest start the loop can make, 74,999 * 16 +
        // 32 = 1,200,016, so no hit is lost past it.
        model.length = 1 << 24;
        // Few starts, with many hits at each, or starts far apart, some of them negative (a stored layer).
        const int spread = 1 + static_cast<int>(random() % (round % 2 == 0 ? 40 : 100'000));
        for (int layer = 0; layer < 2; ++layer)
        {
            PhraseNoteList& hits = model.layers[static_cast<size_t>(layer)];
            hits.Clear(1 << 24);
            const int count = static_cast<int>(random() % 120);
            for (int i = 0; i < count; ++i)
            {
                PhraseNoteEvent& hit = hits.AddEvent();
                // The draw is cast to a signed type before spread / 4 is taken off, or the
                // difference would wrap instead of going below 0.
                hit.start =
                    (static_cast<int32_t>(random() % static_cast<unsigned>(spread)) - spread / 4) * 16;
                hit.length = 8;
                hit.level = static_cast<int8_t>(random() % 128);
                hit.start_offset = static_cast<int32_t>(random() % 5) * 16 - 32;
                // The layer and place the hit comes from, to tell hits of one start apart.
                hit.note_rendered = static_cast<int16_t>(layer * 100 + i);
            }
        }
        model.operators = {1, 0};
        model.level_modes[0] = static_cast<uint8_t>(random() % 3);

        struct Expected
        {
            int32_t start;
            int16_t source;
            int level;
            int32_t offset;
        };
        std::vector<Expected> expected;
        const PhraseNoteList& first = model.layers[0];
        const PhraseNoteList& second = model.layers[1];
        for (const PhraseNoteEvent& own : first.events)
        {
            int level = own.level;
            // Several layer 2 hits at one start are folded in one after another, in stored order,
            // which matters for the mean: 100 with 80 and then 60 gives 90 and then 75, not the
            // overall mean of 80.
            for (const PhraseNoteEvent& other : second.events)
                if (other.start == own.start)
                    level = model.level_modes[0] == 0   ? std::max(level, int{other.level})
                            : model.level_modes[0] == 1 ? (level + other.level) / 2
                                                        : std::min(level, int{other.level});
            expected.push_back({own.start, own.note_rendered, level, own.start_offset});
        }
        for (const PhraseNoteEvent& other : second.events)
            if (std::none_of(first.events.begin(), first.events.end(),
                             [&](const PhraseNoteEvent& own) { return own.start == other.start; }))
                expected.push_back({other.start, other.note_rendered, other.level, other.start_offset});
        const auto byStart = [](const Expected& a, const Expected& b) { return a.start < b.start; };
        // Two sorts are needed. A hit at 32 moved by 16 and one at 16 moved by 32 both land on 48,
        // and this first pass puts the one from 16 ahead. Sorting only after the move would leave
        // them in the order they were collected.
        std::stable_sort(expected.begin(), expected.end(), byStart);
        for (Expected& hit : expected)
            hit.start = std::max(hit.start + hit.offset, 0);
        std::stable_sort(expected.begin(), expected.end(), byStart);

        PhraseNoteList result(PhraseNoteList::kEmpty);
        model.Combine(result, false);
        ASSERT_EQ(result.CountEvents(), static_cast<int>(expected.size())) << "round " << round;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const PhraseNoteEvent& hit = result.EventAt(static_cast<int>(i));
            EXPECT_EQ(hit.start, expected[i].start) << "round " << round << " hit " << i;
            EXPECT_EQ(hit.note_rendered, expected[i].source) << "round " << round << " hit " << i;
            EXPECT_EQ(hit.level, expected[i].level) << "round " << round << " hit " << i;
        }
    }
}

TEST(RhythmLabModel, CombineAppliesTimingOffsetsAndMarksSources)
{
    SuperRhythm model = ModelWith("1/4", 1024);
    model.layers[0].EventAt(0).start_offset = -40; // cannot move before 0
    model.layers[0].EventAt(1).start_offset = 300; // moves past the next beat
    model.layers[0].EventAt(3).start_offset = 256; // moves out of the pattern
    PhraseNoteList result(PhraseNoteList::kEmpty);
    model.Combine(result, false);
    // From 0, 256, 512 and 768 the hits move to 0, 556, 512 and 1024. The last lands on the
    // exclusive end and is dropped, and the rest are sorted again, so the second hit falls behind
    // the third.
    EXPECT_EQ(Starts(result), (Ticks{0, 512, 556}));
    for (const PhraseNoteEvent& hit : result.events)
        EXPECT_EQ(hit.start_offset, 0);
    // Each result hit knows its position in its layer.
    EXPECT_EQ(result.EventAt(1).label_number, 2);
    EXPECT_EQ(result.EventAt(2).label_number, 1);
}

TEST(RhythmLabModel, CombineNumbersTheLayersOwnHits)
{
    // The editor finds a layer hit by its number, so the numbers belong on the layers, not only on the
    // result.
    SuperRhythm model = ModelWith("1/8", 1024);
    model.SelectPreset(1, FindRhythmLabPreset("1/4"), 0);
    model.SelectPreset(2, FindRhythmLabPreset("1/4T"), 0);
    // No position is negative, so a -7 that survives shows a hit Combine did not number. Both
    // operators are 0 here: layers left out of the join must be numbered too.
    for (PhraseNoteList& layer : model.layers)
        for (PhraseNoteEvent& hit : layer.events)
            hit.label_number = -7;
    PhraseNoteList result(PhraseNoteList::kEmpty);
    model.Combine(result, false);
    for (const PhraseNoteList& layer : model.layers)
    {
        ASSERT_GT(layer.CountEvents(), 2);
        for (int i = 0; i < layer.CountEvents(); ++i)
            EXPECT_EQ(layer.EventAt(i).label_number, i);
    }
}

TEST(RhythmLabModel, Expectedness)
{
    // Weights 1.0 0.5 0.8 0.5 0.8 0.5 0.8 0.5: mean 0.675.
    struct Case
    {
        // At 0.5 the weights stay. Towards 1.0 they move away from the mean, to 1 when above it
        // and to 0 when below; towards 0.25 they shrink to the mean, and below 0.25 they cross
        // over, so weak hits become strong.
        float e;
        std::vector<float> weights;
    };
    // At 0.75, 0.8 goes half the way to 1 and becomes 0.9, and 0.5 half the way to 0 and becomes
    // 0.25. At 0.2, a fifth of the way from the mean towards the opposite end, 0.8 becomes 0.54
    // and 0.5 becomes 0.74. Nothing goes below 0.01.
    const Case cases[] = {
        {0.5f, {1.0f, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f}},
        {1.0f, {1.0f, 0.01f, 1.0f, 0.01f, 1.0f, 0.01f, 1.0f, 0.01f}},
        {0.25f, {0.675f, 0.675f, 0.675f, 0.675f, 0.675f, 0.675f, 0.675f, 0.675f}},
        {0.0f, {0.01f, 1.0f, 0.01f, 1.0f, 0.01f, 1.0f, 0.01f, 1.0f}},
        {0.2f, {0.54f, 0.74f, 0.54f, 0.74f, 0.54f, 0.74f, 0.54f, 0.74f}},
        {0.375f, {0.8375f, 0.5875f, 0.7375f, 0.5875f, 0.7375f, 0.5875f, 0.7375f, 0.5875f}},
        {0.75f, {1.0f, 0.25f, 0.9f, 0.25f, 0.9f, 0.25f, 0.9f, 0.25f}},
    };
    for (const Case& c : cases)
    {
        SuperRhythm model = ModelWith("1/4 and 1/8", 1024);
        model.expectedness = c.e;
        PhraseNoteList result(PhraseNoteList::kEmpty);
        model.Combine(result, true);
        const std::vector<float> weights = Weights(result);
        ASSERT_EQ(weights.size(), c.weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.weights[i], 1e-6f) << "expectedness " << c.e << ", hit " << i;

        // Without expectedness the weights stay.
        model.Combine(result, false);
        // Exact comparison works because the layers still hold their own weights: the reshaping
        // went into the result, and the second Combine replaced its content.
        EXPECT_EQ(Weights(result), (std::vector<float>{1.0f, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f, 0.8f, 0.5f}));
    }
}

TEST(RhythmLabModel, RenewDrawsANewState)
{
    SuperRhythm model;
    model.Renew();
    const RandomState first = model.random_state;
    EXPECT_NE(first, RandomState{});
    model.Renew();
    EXPECT_NE(model.random_state, first);

    const std::unique_ptr<ControllerCompanion> copy = model.Clone();
    auto* cloned = dynamic_cast<SuperRhythm*>(copy.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->random_state, model.random_state);
}

TEST(RhythmLabModel, ContinuingALongCustomPatternIsQuick)
{
    SuperRhythm model;
    // Leaves room for two hits after the first tick used below, as the end at INT32_MAX - 2 is
    // exclusive. Stepping through one-tick cycles from 0 would take over two billion turns to get
    // there.
    model.SetLength(INT32_MAX - 2);
    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    pattern.length = 1;
    pattern.AddEvent(PhraseNoteEvent(0, 1, 60, 70));
    model.layers[0].Clear(); // the hits kept before the first tick
    model.SetCustomPattern(0, pattern, INT32_MAX - 4);
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{INT32_MAX - 4, INT32_MAX - 3}));
}

// A stored pattern whose hits lie far outside its cycle (one two billion ticks before it, one past its end):
// the cycles whose hits all start before the first tick are passed over, not walked.
TEST(RhythmLabModel, ContinuingAPatternWithHitsOutsideItsCycleIsQuick)
{
    SuperRhythm model;
    model.SetLength(INT32_MAX - 2);
    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    pattern.length = 1;
    // No cycle inside the model brings this hit into view: even a cycle starting at the model's
    // end puts it near 147 million, far before the first tick.
    pattern.AddEvent(PhraseNoteEvent(-2'000'000'000, 1, 60, 70));
    pattern.AddEvent(PhraseNoteEvent(3, 1, 60, 80));
    model.layers[0].Clear();
    model.SetCustomPattern(0, pattern, INT32_MAX - 4);
    EXPECT_EQ(Starts(model.layers[0]), (Ticks{INT32_MAX - 4, INT32_MAX - 3}));
    EXPECT_EQ(model.layers[0].EventAt(1).level, 80);
}
} // namespace rhythm_lab_model_test
