#include "generate/variations/NoteLengthVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/generate/variations/VariationCaseNotes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace note_length_variations_test
{
using Notes = std::vector<CaseNote>;

std::vector<int> LengthsAfter(PhraseController& variation, const Notes& notes, int32_t length,
                              int32_t position)
{
    PhraseInstance instance;
    instance.start = position;
    instance.length = length;
    instance.rendered_notes = CaseList(notes, length);
    RenderContext context;
    ResetTwoBarContext(context);
    variation.Run(&instance, context);
    std::vector<int> lengths;
    for (const PhraseNoteEvent& note : instance.rendered_notes.events)
        lengths.push_back(note.length);
    return lengths;
}

std::unique_ptr<PhraseController> V2(float mode, float amount)
{
    std::unique_ptr<PhraseController> variation = BuildVariation("Adjust Note Lengths v2");
    variation->SetParamValueByKey("notelengths", mode);
    variation->SetParamValueByKey("parameter", amount);
    return variation;
}

TEST(AdjustNoteLengthsV2Test, SetsScalesAndMovesLengths)
{
    const Notes notes{Chord(0, 100, 0), Degree(256, 256, 2), Abs(512, 600, 64)};
    struct Case
    {
        float mode, amount;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Equal lengths: v × 1024 below 0.5, else 512 + (v - 0.5) × 3072.
        {0, 0.5f, {512, 512, 512}},
        {0, 0.25f, {256, 256, 256}},
        {0, 1.0f, {2048, 2048, 2048}},
        {0, 0.0f, {16, 16, 16}},
        // Percentage: × 2v below 0.5, else × ((v - 0.5) × 14 + 1).
        {1, 0.5f, {100, 256, 600}},
        {1, 0.25f, {50, 128, 300}},
        {1, 1.0f, {800, 2048, 4800}},
        {1, 0.0f, {16, 16, 16}},
        // Offset: v × 2048 - 1024 ticks, never below 16.
        {2, 0.5f, {100, 256, 600}},
        {2, 0.75f, {612, 768, 1112}},
        {2, 0.25f, {16, 16, 88}},
        // Outside the menu nothing changes.
        {3, 0.9f, {100, 256, 600}},
        {-1, 0.9f, {100, 256, 600}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", value " << c.amount);
        EXPECT_EQ(LengthsAfter(*V2(c.mode, c.amount), notes, 1024, 1024), c.expected);
    }
}

TEST(AdjustNoteLengthsV2Test, AnEnvelopeShapesTheLengthsNoteByNote)
{
    // Read at each note's song tick: the phrase starts at 1024.
    std::unique_ptr<PhraseController> variation = V2(0, 0);
    PhraseParameter& amount = *variation->ParameterAt(note_lengths_param::kAmount);
    amount.flags &= ~PhraseParameter::kSingleValue;
    amount.curve.AddPoint(1024, 0.25f);
    amount.curve.AddPoint(1536, 0.75f);
    EXPECT_EQ(LengthsAfter(*variation, {Abs(0, 100, 60), Abs(512, 100, 62)}, 1024, 1024),
              (std::vector<int>{256, 512 + 768}));
    // With only the menu the slider reads 0: equal lengths of 16, and percentages of 0 raised to 16.
    variation->parameters.pop_back();
    EXPECT_EQ(LengthsAfter(*variation, {Abs(0, 100, 60)}, 1024, 1024), (std::vector<int>{16}));
}

std::unique_ptr<PhraseController> Legacy(float mode)
{
    std::unique_ptr<PhraseController> variation = BuildVariation("Adjust Note Lengths");
    variation->SetParamValueByKey("notelengths", mode);
    return variation;
}

TEST(AdjustNoteLengthsTest, SustainsToTheNextEqualNoteOrSetsAFixedLength)
{
    // C, E, C as quarter notes in a one-bar phrase.
    const Notes cec{Abs(0, 256, 60), Abs(256, 256, 64), Abs(512, 256, 60)};
    // The second C starts inside the first: the first keeps looking and sustains to the third.
    const Notes inside{Abs(0, 300, 60), Abs(256, 100, 60), Abs(512, 100, 60)};
    const Notes spread{Chord(0, 50, 0), Chord(96, 50, 1), Chord(256, 50, 2)};
    struct Case
    {
        const char* what;
        float mode;
        Notes notes;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"sustain", 0, cec, {512, 768, 512}},
        {"sustain, at most 4 quarters", 1, cec, {512, 768, 512}},
        {"sustain, at most 3/4", 2, cec, {512, 768, 512}},
        {"sustain, at most 2/4", 3, cec, {512, 512, 512}},
        {"sustain, at most 1/4", 4, cec, {256, 256, 256}},
        {"equal note inside", 0, inside, {512, 256, 512}},
        // A chord note and a scale degree are not the same note even with one index.
        {"kinds differ", 0, {Chord(0, 10, 1), Degree(256, 10, 1), Chord(512, 10, 1)}, {512, 768, 512}},
        {"shortest division", 5, spread, {96, 96, 96}},
        {"shortest division of one note", 5, {Abs(0, 50, 60)}, {10'000'000}},
        {"2/4", 6, spread, {512, 512, 512}},
        {"3/8", 7, spread, {384, 384, 384}},
        {"1/4", 8, spread, {256, 256, 256}},
        {"1/8", 9, spread, {128, 128, 128}},
        {"1/16", 10, spread, {64, 64, 64}},
        {"1/32", 11, spread, {32, 32, 32}},
        {"1/64", 12, spread, {16, 16, 16}},
        {"past the menu", 13, spread, {50, 50, 50}},
        {"stored maximum", 15, spread, {50, 50, 50}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LengthsAfter(*Legacy(c.mode), c.notes, 1024, 1024), c.expected);
    }
}

// A track range of phrases placed one after another.
struct RangeOf
{
    std::vector<std::unique_ptr<PhraseInstance>> instances;
    std::vector<RangePhrase> phrases;

    void Add(int32_t start, int32_t length, const Notes& notes)
    {
        auto instance = std::make_unique<PhraseInstance>();
        instance->start = start;
        instance->length = length;
        instance->rendered_notes = CaseList(notes, length);
        phrases.push_back({instance.get(), start, 0, length});
        instances.push_back(std::move(instance));
    }
    std::vector<int> Run(PhraseController& variation)
    {
        const TrackRange range{phrases, nullptr, 0, 1 << 20, nullptr, nullptr};
        RenderContext context;
        ResetTwoBarContext(context);
        variation.Run(range, context);
        std::vector<int> lengths;
        for (const auto& instance : instances)
            for (const PhraseNoteEvent& note : instance->rendered_notes.events)
                lengths.push_back(note.length);
        return lengths;
    }
};

TEST(AdjustNoteLengthsTest, OnATrackNotesSustainIntoTheFollowingPhrases)
{
    {
        SCOPED_TRACE("sustain across phrases");
        RangeOf range;
        range.Add(0, 1024, {Abs(0, 256, 60), Abs(256, 256, 64)});
        range.Add(1024, 1024, {Abs(512, 256, 60)});
        // The C sustains to the next C at 1536; E and the last C to the ends of their phrases.
        EXPECT_EQ(range.Run(*Legacy(0)), (std::vector<int>{1536, 768, 512}));
        RangeOf capped;
        capped.Add(0, 1024, {Abs(0, 256, 60), Abs(256, 256, 64)});
        capped.Add(1024, 1024, {Abs(512, 256, 60)});
        EXPECT_EQ(capped.Run(*Legacy(1)), (std::vector<int>{1024, 768, 512}));
    }
    {
        SCOPED_TRACE("shortest division of one note");
        RangeOf range;
        range.Add(0, 1024, {Abs(0, 50, 60)});
        EXPECT_EQ(range.Run(*Legacy(5)), (std::vector<int>{4096}));
    }
    {
        SCOPED_TRACE("shortest division over the phrases");
        RangeOf range;
        range.Add(0, 1024, {Abs(0, 50, 60), Abs(512, 50, 62)});
        range.Add(1024, 1024, {Abs(0, 50, 60), Abs(192, 50, 62)});
        EXPECT_EQ(range.Run(*Legacy(5)), (std::vector<int>{192, 192, 192, 192}));
    }
    {
        SCOPED_TRACE("v2 on a track");
        RangeOf range;
        range.Add(0, 1024, {Abs(0, 50, 60)});
        range.Add(1024, 1024, {Abs(0, 50, 60)});
        EXPECT_EQ(range.Run(*V2(1, 1.0f)), (std::vector<int>{400, 400}));
    }
}
} // namespace note_length_variations_test
