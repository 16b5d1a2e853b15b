#include "model/melody/NoteList.h"

#include "NoteListTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace note_list_rhythm_mapping_test
{

namespace
{

using namespace notelist_test;
using MapOption = NoteList::MapOption;

std::vector<int32_t> ToVector(const TArray<int32_t>& values)
{
    return {values.begin(), values.end()};
}

TArray<int32_t> Starts(std::initializer_list<int32_t> values)
{
    return TArray<int32_t>(values);
}

TEST(PairOnsets, Table)
{
    struct Case
    {
        const char* label;
        TArray<int32_t> a;
        TArray<int32_t> b;
        std::vector<int32_t> pairs;
    };
    const std::vector<Case> cases = {
        {"empty a", Starts({}), Starts({0, 256}), {}},
        {"equal sizes pair one to one, whatever the starts", Starts({0, 900}), Starts({500, 600}), {0, 1}},
        {"a single entry takes the first", Starts({700}), Starts({0, 256, 768}), {0}},
        {"nearest starts", Starts({0, 512}), Starts({0, 256, 512, 768}), {0, 2}},
        {"inner entries stay between the outer partners",
         Starts({0, 5, 10}),
         Starts({0, 100, 200, 300}),
         {0, 1, 2}},
        {"more a than b leaves no room to keep pairs apart: no partners",
         Starts({0, 100, 200, 300}),
         Starts({0, 300}),
         {-1, -1, -1, -1}},
        // The nearest partners of the outer entries (0 and 10) leave no room for the inner two: of the pairs
        // far enough apart, 0 with 2000 is the nearest in sum.
        {"crossing partners: the nearest pair that leaves room",
         Starts({0, 100, 200, 300}),
         Starts({-3000, -2000, 0, 10, 1000, 2000}),
         {2, 3, 4, 5}},
        {"crossing again once the outer pair is taken",
         Starts({0, 40, 80, 120, 160, 200}),
         Starts({-900, -800, -700, 0, 10, 190, 200, 900, 1000, 1100}),
         {1, 2, 3, 4, 5, 6}},
        {"crossing partners among equal starts take the first of them",
         Starts({0, 64, 128, 192}),
         Starts({-64, -64, 0, 0, 192, 192, 256, 256}),
         {2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ToVector(PairOnsets(c.a, c.b)), c.pairs);
    }
}

TEST(NoteListRhythmMapping, MapRhythmToNotes2)
{
    const NoteList fiveGroups = ListOf(
        2048, {Note(0, 128, 0), Note(256, 128, 1), Note(512, 128, 2), Note(768, 100, 3), Note(1024, 100, 4)});
    const NoteList threeBeats = ListOf(1024, {Note(100, 64), Note(300, 10), Note(700, 300)});
    struct Case
    {
        const char* label;
        NoteList melody;
        NoteList rhythm;
        MapOption option;
        int tolerance;
        Spans after;
    };
    const std::vector<Case> cases = {
        {"only as many groups as rhythm notes move; the rest keep starts and lengths",
         fiveGroups,
         threeBeats,
         MapOption::PreserveOriginalLength,
         8,
         {{100, 128}, {300, 128}, {700, 128}, {768, 100}, {1024, 100}}},
        {"from the rhythm, never below 16 ticks",
         fiveGroups,
         threeBeats,
         MapOption::FromRhythm,
         8,
         {{100, 64}, {300, 16}, {700, 300}, {768, 100}, {1024, 100}}},
        {"preserve or shorten",
         fiveGroups,
         threeBeats,
         MapOption::PreserveLengthOrShorten,
         8,
         {{100, 64}, {300, 16}, {700, 128}, {768, 100}, {1024, 100}}},
        {"scaled: an end inside its own slot scales by the rhythm note's length over the slot",
         ListOf(1024, {Note(0, 128), Note(256, 256), Note(512, 128)}),
         ListOf(1024, {Note(0, 512), Note(512, 128), Note(640, 384)}),
         MapOption::ScaleToNewLength,
         8,
         // 0..128 of a 256-tick slot on a 512-tick note: 256. The other two end where no later group
         // starts, so no rhythm note can take their ends: their lengths stay.
         {{0, 256}, {512, 256}, {640, 128}}},
        {"a tolerance gathers notes into one group",
         ListOf(1024, {Note(0, 100, 0), Note(6, 100, 1)}),
         ListOf(1024, {Note(512, 100)}),
         MapOption::PreserveOriginalLength,
         8,
         {{512, 100}, {512, 100}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const NoteList mapped = c.melody.MapRhythmToNotes2(c.rhythm, c.option, c.tolerance);
        EXPECT_EQ(SpansOf(mapped), c.after);
        EXPECT_EQ(mapped.length, c.melody.length);
    }
}

TEST(NoteListRhythmMapping, FitStartGroups)
{
    const NoteList source = ListOf(256, {Note(0, 64, 1), Note(128, 128, 2)});
    const TArray<BasicNote> targets({Note(512, 128)});
    struct Case
    {
        const char* label;
        int mode;
        Spans after;
    };
    // The source notes at 0 and 128 are two start groups; only the first (duration 128) is fitted.
    const std::vector<Case> cases = {
        {"scaled", 0, {{512, 64}}},
        {"clipped", 1, {{512, 64}}},
        {"kept", 2, {{512, 64}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        NoteList src = source;
        NoteList out(2048);
        NoteList::FitStartGroups(targets, src, out, c.mode);
        EXPECT_EQ(SpansOf(out), c.after);
    }

    // One source group of 256 ticks (a chord at 0) fitted into 512..640.
    const NoteList chord = ListOf(256, {Note(0, 64, 1), Note(0, 256, 2)});
    const struct
    {
        int mode;
        Spans after;
    } chordCases[] = {{0, {{512, 32}, {512, 128}}}, {1, {{512, 64}, {512, 128}}}};
    for (const auto& c : chordCases)
    {
        NoteList src = chord;
        NoteList out(2048);
        NoteList::FitStartGroups(targets, src, out, c.mode);
        std::vector<std::pair<int32_t, int32_t>> spans = SpansOf(out);
        std::sort(spans.begin(), spans.end());
        EXPECT_EQ(spans, c.after) << "mode " << c.mode;
    }
}

TEST(NoteListRhythmMapping, FitStartGroupsMovesInsideTheGroup)
{
    // Groups of 256 ticks fitted into slots of 128 halve the lengths.
    NoteList source = ListOf(512, {Note(0, 64, 1), Note(256, 128, 2)});
    const TArray<BasicNote> targets({Note(512, 128), Note(640, 128)});
    NoteList out(2048);
    NoteList::FitStartGroups(targets, source, out, 0);
    EXPECT_EQ(SpansOf(out), (Spans{{512, 32}, {640, 64}}));
}

TEST(NoteListRhythmMapping, FitStartGroupsLeavesOutUnchangedWithoutAFit)
{
    const TArray<BasicNote> targets({Note(512, 128), Note(640, 128)});
    struct Case
    {
        const char* label;
        NoteList source;
    };
    const std::vector<Case> cases = {
        {"the last source group lasts no time", ListOf(256, {Note(0, 64), Note(256, 64)})},
        {"fewer source groups than targets", ListOf(256, {Note(0, 64)})},
        {"no source notes", NoteList(256)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        NoteList source = c.source;
        NoteList out = ListOf(2048, {Note(5, 5, 9)});
        NoteList::FitStartGroups(targets, source, out, 0);
        EXPECT_EQ(SpansOf(out), (Spans{{5, 5}}));
    }
}

TEST(NoteListRhythmMapping, FitToRhythmSameCountMapsGroupByGroup)
{
    NoteList melody =
        ListOf(1024, {Note(0, 256, 0), Note(256, 256, 1), Note(512, 256, 2), Note(768, 256, 3)});
    const NoteList rhythm = ListOf(1024, {Note(100, 50), Note(200, 50), Note(300, 50), Note(900, 124)});
    const NoteList fitted = melody.FitToRhythm(rhythm, 0);
    EXPECT_EQ(SpansOf(fitted), (Spans{{100, 50}, {200, 50}, {300, 50}, {900, 124}}));
    EXPECT_EQ(SourcesOf(fitted), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(fitted.length, 1024);
}

TEST(NoteListRhythmMapping, FitToRhythmWithMoreOnsetsRestrikesAndSilences)
{
    NoteList melody = ListOf(1024, {Note(0, 512, 1), Note(512, 512, 2)});
    // The note at 256 ends exactly on the next onset; the one at 512 leaves a gap before 768.
    const NoteList rhythm = ListOf(1024, {Note(0, 256), Note(256, 256), Note(512, 128), Note(768, 256)});
    const NoteList fitted = melody.FitToRhythm(rhythm, 0);
    EXPECT_EQ(SpansOf(fitted), (Spans{{0, 256}, {256, 256}, {512, 128}, {768, 256}}));
    EXPECT_EQ(SourcesOf(fitted), (std::vector<int32_t>{1, 1, 2, 2}));
}

// Notes as (start, length, source), in list order: the order of notes of one start is part of the result.
using Struck = std::vector<std::tuple<int32_t, int32_t, int32_t>>;

Struck StruckOf(const NoteList& list)
{
    Struck struck;
    for (const BasicNote& note : list.notes)
        struck.emplace_back(note.start, note.length, note.source);
    return struck;
}

TEST(NoteListRhythmMapping, FitToRhythmWithMoreOnsetsTable)
{
    struct Case
    {
        const char* label;
        NoteList melody;
        NoteList rhythm;
        int option;
        Struck expected;
    };
    const std::vector<Case> cases = {
        {"each rest silences the held note",
         ListOf(1024, {Note(0, 1024, 7)}),
         ListOf(1024, {Note(0, 100), Note(256, 100), Note(512, 100), Note(768, 100)}),
         0,
         {{0, 100, 7}, {256, 100, 7}, {512, 100, 7}, {768, 100, 7}}},
        {"a chord is struck again note by note",
         ListOf(1024, {Note(0, 512, 1, 60), Note(0, 512, 2, 64), Note(512, 512, 3, 67)}),
         ListOf(1024, {Note(0, 256), Note(256, 256), Note(512, 256), Note(768, 256)}),
         0,
         {{0, 256, 1}, {0, 256, 2}, {256, 256, 1}, {256, 256, 2}, {512, 256, 3}, {768, 256, 3}}},
        {"long rhythm notes make the groups' spans overlap",
         ListOf(1024, {Note(0, 512, 1), Note(512, 512, 2)}),
         ListOf(1024, {Note(0, 600), Note(256, 100), Note(512, 700), Note(768, 100)}),
         0,
         {{0, 356, 1}, {512, 356, 2}}},
        {"notes of no length stay unless a rest begins on them",
         ListOf(1024, {Note(0, 0, 1), Note(0, 1024, 2), Note(512, 0, 3)}),
         ListOf(1024, {Note(0, 200), Note(256, 200), Note(512, 256), Note(768, 100)}),
         0,
         {{0, 0, 1}, {0, 200, 2}, {256, 200, 2}, {512, 0, 3}, {512, 256, 2}, {768, 100, 2}}},
        {"the first rest purges rests and notes of negative length",
         ListOf(1024, {Rest(0, 512, 1), Note(0, 1024, 2), Note(512, -40, 3)}),
         ListOf(1024, {Note(0, 256), Note(256, 100), Note(512, 256), Note(768, 256)}),
         0,
         {{0, 256, 2}, {256, 100, 2}, {512, 200, 2}}},
        {"onsets before 0 and a last one that ends early; a cut's rest lands at the end",
         ListOf(2048, {Note(0, 1024, 1), Note(1024, 1024, 2)}),
         ListOf(2048, {Note(-300, 300), Note(0, 500), Note(700, 100), Note(1200, 300)}),
         0,
         {{0, 500, 1}, {1200, 300, 2}, {700, 100, 1}}},
        {"a rhythm note over later onsets neither splits nor silences there",
         ListOf(1024, {Note(0, 512, 1), Note(512, 512, 2)}),
         ListOf(1024, {Note(0, 1024), Note(128, 64), Note(512, 64), Note(640, 64), Note(900, 50)}),
         1,
         {{0, 192, 1}, {512, 64, 2}, {640, 64, 2}, {900, 50, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        NoteList melody = c.melody;
        EXPECT_EQ(StruckOf(melody.FitToRhythm(c.rhythm, c.option)), c.expected);
    }
}

// Thirty-two touching eighths under four quarter-note groups: each onset strikes the group whose span holds
// it. With one note a group every start holds one note; with two, the notes of a start come in the order the
// sort over the whole list leaves them after each split.
TEST(NoteListRhythmMapping, FitToRhythmOnManyTouchingOnsets)
{
    NoteList rhythm(4096);
    for (int k = 0; k < 32; ++k)
        rhythm.AddNote(Note(k * 128, 128));
    NoteList single(1024);
    NoteList pairs(1024);
    for (int i = 0; i < 4; ++i)
    {
        single.AddNote(Note(i * 256, 256, i));
        pairs.AddNote(Note(i * 256, 256, 2 * i, 60));
        pairs.AddNote(Note(i * 256, 256, 2 * i + 1, 64));
    }
    Struck singles;
    for (int k = 0; k < 32; ++k)
        singles.emplace_back(k * 128, 128, std::min(k / 2, 3));
    EXPECT_EQ(StruckOf(single.FitToRhythm(rhythm, 0)), singles);

    const std::vector<int32_t> pairSources = {
        0, 1, 1, 0, 2, 3, 2, 3, 5, 4, 5, 4, 7, 6, 7, 6, 6, 7, 7, 6, 7, 6, 7, 6, 6, 7, 6, 7, 7, 6, 6, 7,
        7, 6, 6, 7, 7, 6, 7, 6, 6, 7, 7, 6, 7, 6, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7};
    const NoteList fitted = pairs.FitToRhythm(rhythm, 0);
    EXPECT_EQ(SourcesOf(fitted), pairSources);
    Spans spans;
    for (int k = 0; k < 64; ++k)
        spans.emplace_back(k / 2 * 128, 128);
    EXPECT_EQ(SpansOf(fitted), spans);
}

TEST(NoteListRhythmMapping, FitToRhythmWithFewerOnsetsKeepsTheNearestGroups)
{
    NoteList melody =
        ListOf(1024, {Note(0, 256, 0), Note(256, 256, 1), Note(512, 256, 2), Note(768, 256, 3)});
    const NoteList rhythm = ListOf(1024, {Note(0, 128), Note(512, 512)});
    const NoteList fitted = melody.FitToRhythm(rhythm, 1);
    // Groups 0 and 2 are chosen; clipping keeps the lengths inside the 128- and 512-tick spans.
    EXPECT_EQ(SpansOf(fitted), (Spans{{0, 128}, {512, 256}}));
    EXPECT_EQ(SourcesOf(fitted), (std::vector<int32_t>{0, 2}));
}

} // namespace
} // namespace note_list_rhythm_mapping_test
