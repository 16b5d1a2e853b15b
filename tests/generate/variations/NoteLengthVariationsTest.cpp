#include "generate/variations/NoteLengthVariations.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/generate/variations/VariationCaseNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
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

// Sustaining looks up each note's next equal note in a table of the list instead of searching every later
// note; the lengths must be the ones the search gives, also where the lists are out of start order, notes
// hold several kinds (which PhraseNoteEvent::IsSameNote compares one way only) and nominal starts differ from
// the starts.
namespace
{
PhraseNoteList RandomList(std::mt19937& random, int count, int32_t length)
{
    static constexpr uint32_t kFlags[] = {PhraseNoteEvent::kAbsolute,
                                          PhraseNoteEvent::kChordTone,
                                          PhraseNoteEvent::kScaleDegree,
                                          PhraseNoteEvent::kBass,
                                          PhraseNoteEvent::kChordTone | PhraseNoteEvent::kScaleDegree,
                                          PhraseNoteEvent::kScaleDegree | PhraseNoteEvent::kBass |
                                              PhraseNoteEvent::kAbsolute,
                                          0};
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent note(below(length), below(400), 60, 100);
        note.flags = kFlags[below(static_cast<int>(std::size(kFlags)))];
        note.note_index = static_cast<int8_t>(below(3));
        note.steps = static_cast<int8_t>(below(4) == 0 ? 1 : 0);
        note.semi = static_cast<int8_t>(below(5) == 0 ? -1 : 0);
        note.start_offset = below(3) == 0 ? below(200) - 100 : 0;
        list.AddEvent(note);
    }
    // Mostly in start order, as rendered notes are, and now and then two swapped.
    list.SortEvents();
    for (int swaps = below(3); swaps > 0 && count > 1; --swaps)
        std::swap(list.EventAt(below(count)), list.EventAt(below(count)));
    return list;
}

int64_t Capped(int32_t mode, int64_t length)
{
    static constexpr int64_t kCaps[] = {0, 1024, 768, 512, 256};
    if (kCaps[mode] > 0) length = std::min(length, kCaps[mode]);
    return std::clamp<int64_t>(length, 0, INT32_MAX);
}

// The rule as a search of every later note: a note lasts to the first later note in list order that equals
// it and starts at or after its end.
std::vector<int> SearchedInPhrase(const PhraseNoteList& notes, int32_t mode)
{
    std::vector<int> lengths;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = notes.EventAt(i);
        int64_t until = notes.length;
        for (int j = i + 1; j < notes.CountEvents(); ++j)
            if (notes.EventAt(j).start >= PhraseNoteList::EndOf(note) && notes.EventAt(j).IsSameNote(note))
            {
                until = notes.EventAt(j).start;
                break;
            }
        lengths.push_back(static_cast<int>(Capped(mode, until - note.start)));
    }
    return lengths;
}

// On a track: to the earliest equal note of a later nominal start after it in its phrase or in a phrase that
// follows (searched until a phrase starts past what was found), else to its phrase's end.
std::vector<int> SearchedOnTrack(const std::vector<const PhraseNoteList*>& lists,
                                 const std::vector<int32_t>& starts, int32_t mode)
{
    std::vector<int> lengths;
    for (size_t p = 0; p < lists.size(); ++p)
        for (int i = 0; i < lists[p]->CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = lists[p]->EventAt(i);
            const int64_t nominal = starts[p] + PhraseNoteList::NominalStartOf(note);
            bool found = false;
            int64_t until = 0;
            for (size_t q = p; q < lists.size(); ++q)
            {
                if (q > p && found && starts[q] > until) break;
                for (int j = q == p ? i + 1 : 0; j < lists[q]->CountEvents(); ++j)
                {
                    const PhraseNoteEvent& other = lists[q]->EventAt(j);
                    if (starts[q] + PhraseNoteList::NominalStartOf(other) <= nominal ||
                        !other.IsSameNote(note))
                        continue;
                    const int64_t at = int64_t{starts[q]} + other.start;
                    if (!found || at < until) until = at;
                    found = true;
                }
            }
            if (!found) until = int64_t{starts[p]} + lists[p]->length;
            lengths.push_back(static_cast<int>(Capped(mode, until - (starts[p] + note.start))));
        }
    return lengths;
}
} // namespace

TEST(AdjustNoteLengthsTest, SustainGivesTheLengthsOfASearchOfEveryLaterNote)
{
    std::mt19937 random(20270102);
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        const int32_t mode = round % 5;
        const int count = 1 + static_cast<int>(random() % 60);
        const PhraseNoteList list = RandomList(random, count, 2048);
        PhraseInstance instance;
        instance.start = 4096;
        instance.length = list.length;
        instance.rendered_notes = list;
        RenderContext context;
        ResetTwoBarContext(context);
        Legacy(static_cast<float>(mode))->Run(&instance, context);
        std::vector<int> lengths;
        for (const PhraseNoteEvent& note : instance.rendered_notes.events)
            lengths.push_back(note.length);
        EXPECT_EQ(lengths, SearchedInPhrase(list, mode));

        RangeOf range;
        std::vector<PhraseNoteList> copies;
        std::vector<int32_t> starts;
        for (int p = 0; p < 3; ++p)
        {
            copies.push_back(RandomList(random, 1 + static_cast<int>(random() % 40), 1024));
            starts.push_back(p * 1024);
        }
        for (int p = 0; p < 3; ++p)
        {
            range.Add(starts[static_cast<size_t>(p)], 1024, {});
            range.instances.back()->rendered_notes = copies[static_cast<size_t>(p)];
        }
        EXPECT_EQ(range.Run(*Legacy(static_cast<float>(mode))),
                  SearchedOnTrack({&copies[0], &copies[1], &copies[2]}, starts, mode));
    }
}
} // namespace note_length_variations_test
