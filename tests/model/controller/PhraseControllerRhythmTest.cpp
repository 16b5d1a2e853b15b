#include "framework/PBuffer.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RhythmFitterHook.h"
#include "model/phrase/PhraseNoteList.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Ticks = std::vector<int>;

struct SourceNote
{
    int start;
    int length;
    int pitch;
    int level;
};

PhraseNoteList SourceList(int length, std::initializer_list<SourceNote> notes)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const SourceNote& note : notes)
        list.AddEvent(PhraseNoteEvent(note.start, note.length, note.pitch, note.level));
    return list;
}

// What every stored hit is, whatever the source note was.
void ExpectStoredHits(const PhraseNoteList& rhythm, const char* label)
{
    for (const PhraseNoteEvent& hit : rhythm.events)
    {
        EXPECT_EQ(hit.flags, PhraseNoteEvent::kAbsoluteNote) << label;
        EXPECT_EQ(hit.note_index, 60) << label;
        EXPECT_EQ(hit.note_rendered, 60) << label;
        EXPECT_EQ(hit.note_fixed, 60) << label;
        EXPECT_EQ(hit.steps + hit.semi + hit.oct + hit.start_offset, 0) << label;
        EXPECT_EQ(hit.expr, 1.0f) << label;
        EXPECT_EQ(hit.colour, PhraseNoteEvent::kDefaultColour) << label;
        EXPECT_EQ(hit.curves, nullptr) << label;
    }
}
} // namespace

TEST(ControllerRhythm, SetRhythmMergesChordsAndRepeats)
{
    struct Case
    {
        const char* label;
        PhraseNoteList source;
        int32_t repeat;
        Ticks starts;
        Ticks lengths;
        Ticks levels;
        int32_t rhythmLength;
        int32_t listLength;
    };
    const Case cases[] = {
        {"an empty list of length 0 gives one strong 64-tick hit",
         SourceList(0, {}),
         0,
         {0},
         {64},
         {-1},
         64,
         64},
        {"two chords give two hits, the first cut where the second starts",
         SourceList(1024, {{0, 600, 60, 80},
                           {2, 200, 64, 90},
                           {5, 150, 67, 70},
                           {512, 128, 60, 60},
                           {515, 256, 64, 40},
                           {517, 100, 67, 50}}),
         0,
         {0, 512},
         {512, 256},
         {90, 60},
         1024,
         1024},
        {"a short note alone is moved to 0 and made 64 ticks long",
         SourceList(0, {{10, 32, 60, 100}}),
         0,
         {0},
         {64},
         {100},
         64,
         64},
        {"hits that land on one start after the move are stored once",
         SourceList(0, {{0, 20, 60, 100}, {30, 20, 60, 90}}),
         0,
         {0},
         {20},
         {100},
         64,
         64},
        {"a 512-tick rhythm repeated to 2048 ticks, hit by hit",
         SourceList(512, {{0, 128, 60, -1}, {256, 128, 60, -2}}),
         2048,
         {0, 512, 1024, 1536, 256, 768, 1280, 1792},
         {128, 128, 128, 128, 128, 128, 128, 128},
         {-1, -1, -1, -1, -2, -2, -2, -2},
         2048,
         512},
        {"a repeat length shorter than the rhythm cuts it",
         SourceList(512, {{0, 128, 60, -1}, {256, 128, 60, -2}}),
         200,
         {0},
         {128},
         {-1},
         200,
         512},
    };
    for (const Case& c : cases)
    {
        PhraseController controller;
        PhraseNoteList source = c.source;
        controller.SetRhythm(source, c.repeat);
        ASSERT_NE(controller.note_list, nullptr) << c.label;
        const PhraseNoteList& rhythm = *controller.note_list;
        EXPECT_EQ(Starts(rhythm), c.starts) << c.label;
        EXPECT_EQ(Lengths(rhythm), c.lengths) << c.label;
        EXPECT_EQ(Levels(rhythm), c.levels) << c.label;
        EXPECT_EQ(controller.rhythm_length, c.rhythmLength) << c.label;
        EXPECT_EQ(rhythm.length, c.listLength) << c.label;
        EXPECT_EQ(source.length, c.listLength) << c.label;
        ExpectStoredHits(rhythm, c.label);
    }
}

TEST(ControllerRhythm, SetRhythmReplacesTheOldRhythmAndKeepsOddSourcesToTheirHits)
{
    PhraseController controller;
    PhraseNoteList first = SourceList(1024, {{0, 256, 60, -1}, {256, 256, 60, -1}, {512, 256, 60, -1}});
    controller.SetRhythm(first, 0);
    ASSERT_EQ(controller.note_list->CountEvents(), 3);

    // A source note with its own offsets, expression, kind and colour still becomes a plain hit.
    PhraseNoteList odd(PhraseNoteList::kEmpty);
    odd.length = 768;
    PhraseNoteEvent& note = odd.AddEvent();
    note.start = 128;
    note.start_offset = 7;
    note.length = 64;
    note.expr = 0.5f;
    note.flags = PhraseNoteEvent::kChordTone;
    note.note_index = 2;
    note.steps = 1;
    note.semi = 3;
    note.oct = -1;
    note.note_rendered = 67;
    note.colour = 0x123456;
    note.level = -3;
    controller.SetRhythm(odd, 0);
    ASSERT_EQ(controller.note_list->CountEvents(), 1);
    EXPECT_EQ(Starts(*controller.note_list), Ticks({128}));
    EXPECT_EQ(Levels(*controller.note_list), Ticks({-3}));
    EXPECT_EQ(controller.rhythm_length, 768);
    ExpectStoredHits(*controller.note_list, "odd source");

    // A repeat length past what a stored list may hold stops at that many hits.
    PhraseNoteList tiny = SourceList(64, {{0, 32, 60, -1}});
    controller.SetRhythm(tiny, 2'000'000'000);
    EXPECT_EQ(controller.note_list->CountEvents(), PhraseNoteList::kMaxStoredEvents);
    EXPECT_EQ(controller.rhythm_length, 2'000'000'000);
}

TEST(ControllerRhythm, SetRhythmFromPitchTakesOneDrum)
{
    // Kick on 36 at every half, snare on 38 on beats 2 and 4.
    const PhraseNoteList drums =
        SourceList(1024, {{0, 64, 36, -1}, {256, 64, 38, -2}, {512, 64, 36, -1}, {768, 64, 38, -2}});
    struct Case
    {
        int16_t pitch;
        Ticks starts;
        Ticks lengths;
        Ticks levels;
        int32_t rhythmLength;
    };
    const Case cases[] = {
        {36, {0, 512}, {64, 64}, {-1, -1}, 1024},
        {38, {256, 768}, {64, 64}, {-2, -2}, 1024},
        {50, {0}, {64}, {-1}, 1024}, // no such note: the single default hit
    };
    for (const Case& c : cases)
    {
        PhraseController controller;
        controller.rhythm_length = 4096;
        PhraseNoteList source = drums;
        controller.SetRhythmFromPitch(source, c.pitch);
        ASSERT_NE(controller.note_list, nullptr) << c.pitch;
        EXPECT_EQ(Starts(*controller.note_list), c.starts) << c.pitch;
        EXPECT_EQ(Lengths(*controller.note_list), c.lengths) << c.pitch;
        EXPECT_EQ(Levels(*controller.note_list), c.levels) << c.pitch;
        EXPECT_EQ(controller.rhythm_length, c.rhythmLength) << c.pitch;
        ExpectStoredHits(*controller.note_list, "drum row");
    }
}

TEST(ControllerRhythm, GetRhythmCopiesTheHitsAtTheLengthAsked)
{
    struct Case
    {
        const char* label;
        int32_t fixed;
        int32_t stored;
        int32_t expected;
    };
    const Case cases[] = {
        {"no length: the last end in whole quarters", 0, 0, 768},
        {"a stored length", 0, 2048, 2048},
        {"a stored count of bars is not a length", 0, -2, 768},
        {"the reader's fixed length wins", 512, 2048, 512},
    };
    for (const Case& c : cases)
    {
        PhraseController controller;
        controller.note_list = std::make_unique<PhraseNoteList>(PhraseNoteList::kEmpty);
        PhraseNoteEvent& first = controller.note_list->AddEvent();
        first.start = 0;
        first.length = 256;
        first.level = -1;
        first.note_rendered = 60;
        first.colour = 0xABCDEF;
        PhraseNoteEvent& last = controller.note_list->AddEvent();
        last.start = 600;
        last.length = 100; // ends at 700
        last.level = 90;
        last.note_index = 60;
        last.flags = PhraseNoteEvent::kChordTone;
        last.expr = 0.25f;
        last.start_offset = -4;
        last.steps = 2;
        controller.rhythm_length_fixed = c.fixed;
        controller.rhythm_length = c.stored;
        const PhraseController before = controller;

        PhraseNoteList out; // starts with the default bar of eighths
        controller.GetRhythm(out);
        EXPECT_EQ(out.length, c.expected) << c.label;
        EXPECT_EQ(Starts(out), Ticks({0, 600})) << c.label;
        EXPECT_EQ(Lengths(out), Ticks({256, 100})) << c.label;
        EXPECT_EQ(Levels(out), Ticks({-1, 90})) << c.label;
        for (const PhraseNoteEvent& hit : out.events)
        {
            EXPECT_EQ(hit.flags, PhraseNoteEvent::kAbsoluteNote) << c.label;
            EXPECT_EQ(hit.note_index, 0) << c.label;
            EXPECT_EQ(hit.steps + hit.semi + hit.oct + hit.start_offset, 0) << c.label;
            EXPECT_EQ(hit.expr, 1.0f) << c.label;
        }
        EXPECT_EQ(out.EventAt(0).colour, 0xABCDEFu) << c.label;
        EXPECT_EQ(out.EventAt(0).note_rendered, 60) << c.label;
        EXPECT_EQ(Starts(*controller.note_list), Starts(*before.note_list)) << c.label;
        EXPECT_EQ(controller.note_list->EventAt(1).flags, PhraseNoteEvent::kChordTone) << c.label;
    }

    // Without hits (or without a list at all) the output is empty, with length 0 unless one is set.
    PhraseController bare;
    PhraseNoteList out;
    bare.GetRhythm(out);
    EXPECT_EQ(out.CountEvents(), 0);
    EXPECT_EQ(out.length, 0);
    bare.rhythm_length = 1536;
    bare.GetRhythm(out);
    EXPECT_EQ(out.length, 1536);
}

TEST(ControllerRhythm, TheRhythmTravelsWithCopiesAndTheChunk)
{
    PhraseController controller;
    controller.name = PString("Rhythm Holder");
    controller.AddParameter().key = "snap";
    const PhraseController blank = controller;
    PhraseNoteList source = SourceList(512, {{0, 128, 60, -1}, {256, 128, 60, -2}});
    controller.SetRhythm(source, 1024);
    controller.rhythm_length_fixed = 2048;

    const PhraseController copy = controller;
    PBuffer stored;
    ASSERT_EQ(controller.Flatten(&stored), 0);
    PBuffer in = stored.ReadingView();
    PhraseController read = blank;
    ASSERT_EQ(read.Unflatten(&in), 0);

    for (const PhraseController* other : {&copy, static_cast<const PhraseController*>(&read)})
    {
        PhraseNoteList expected;
        PhraseNoteList got;
        controller.GetRhythm(expected);
        other->GetRhythm(got);
        EXPECT_EQ(Starts(got), Starts(expected));
        EXPECT_EQ(Levels(got), Levels(expected));
        EXPECT_EQ(got.length, 2048);
        EXPECT_EQ(other->rhythm_length, 1024);
    }
}

TEST(ControllerRhythm, FitRhythmHandsTheFitterTheSpanAndCountToFit)
{
    struct Call
    {
        int32_t length;
        int32_t count;
    };
    static std::vector<Call> calls;
    calls.clear();
    rhythm_fitter::Install(
        [](PhraseController*, int32_t length, int32_t count) {
            calls.push_back({length, count});
        });

    struct Case
    {
        const char* label;
        int32_t length;
        int32_t count;
        int32_t pattern;
        Call expected;
        int32_t rhythmLength; // 77 when untouched
    };
    const Case cases[] = {
        {"a short phrase is fitted over a quarter", 100, 4, 0, {256, 4}, 77},
        {"the count is scaled to the pattern", 2048, 8, 1024, {1024, 4}, 1024},
        {"a pattern longer than the phrase is not used", 512, 8, 1024, {512, 8}, 77},
        {"a scaled count of 0 becomes 1", 2048, 0, 1024, {1024, 1}, 1024},
        {"a scaled count rounds up", 3000, 5, 1024, {1024, 2}, 1024},
    };
    for (const Case& c : cases)
    {
        calls.clear();
        PhraseController controller;
        controller.rhythm_length = 77;
        controller.FitRhythm(c.length, c.count, c.pattern);
        ASSERT_EQ(calls.size(), 1u) << c.label;
        EXPECT_EQ(calls[0].length, c.expected.length) << c.label;
        EXPECT_EQ(calls[0].count, c.expected.count) << c.label;
        EXPECT_EQ(controller.rhythm_length, c.rhythmLength) << c.label;
    }

    // Without a fitter nothing is fitted, but the pattern still becomes the rhythm length.
    rhythm_fitter::Install(nullptr);
    calls.clear();
    PhraseController controller;
    controller.FitRhythm(2048, 8, 1024);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(controller.rhythm_length, 1024);
}
