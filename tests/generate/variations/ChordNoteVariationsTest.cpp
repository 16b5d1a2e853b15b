#include "generate/variations/ChordNoteVariations.h"
#include "tests/generate/variations/PhraseVariationFixture.h"

#include "framework/PRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <set>
#include <string>

namespace chord_note_variations_test
{

namespace
{
using namespace phrase_variation_fixture;

constexpr uint32_t kC = Event::kChordTone;
constexpr uint32_t kTop = Event::kChordTone | Event::kFromTop;
constexpr uint32_t kS = Event::kScaleDegree;
constexpr uint32_t kA = Event::kAbsoluteNote;

// ---- "Spread Out Chord Notes"

struct SpreadCase
{
    const char* what;
    float scheme;
    std::vector<Event> input;
    std::vector<Row> expected; // sorted
};

TEST(ChordNoteVariationsTest, SpreadOutChordNotesOnAPhrase)
{
    const std::vector<Event> triad{Chord(0, 256, 0), Chord(0, 256, 1), Chord(0, 256, 2)};
    const SpreadCase cases[] = {
        {"None leaves the phrase", 0, triad, Sorted(Rows(triad))},
        // [0,-1;1;0]: note 0 at octaves 0 and -1, note 1 an octave up, note 2 where it was.
        {"scheme 1 on a triad", 1, triad,
         Sorted({{0, 256, kC, 0, 0, 0, 60},
                 {0, 256, kC, 0, -1, 0, 60},
                 {0, 256, kC, 1, 1, 0, 60},
                 {0, 256, kC, 2, 0, 0, 60}})},
        // Chord note 3 has no group in a three-group scheme; other kinds are never spread.
        {"index beyond the groups, scheme 1",
         1,
         {Chord(0, 256, 3), Degree(256, 256, 0), Absolute(512, 256, 64), Chord(768, 256, -1)},
         Sorted(Rows({Chord(0, 256, 3), Degree(256, 256, 0), Absolute(512, 256, 64), Chord(768, 256, -1)}))},
        {"index beyond the groups, scheme 6", 6, {Chord(0, 256, 3)}, Sorted(Rows({Chord(0, 256, 3)}))},
        // [1,0,-1,-2;0,-1;0] on the lowest note: four copies.
        {"scheme 6 on the lowest note",
         6,
         {Chord(512, 128, 0)},
         Sorted({{512, 128, kC, 0, 1, 0, 60},
                 {512, 128, kC, 0, 0, 0, 60},
                 {512, 128, kC, 0, -1, 0, 60},
                 {512, 128, kC, 0, -2, 0, 60}})},
        // On a phrase the copy's octave is the scheme's, whatever the note had.
        {"a note an octave up, scheme 1",
         1,
         {Chord(0, 256, 0, 1)},
         Sorted({{0, 256, kC, 0, 0, 0, 60}, {0, 256, kC, 0, -1, 0, 60}})},
        // A value the menu does not have plays the first scheme.
        {"unknown scheme", 42, {Chord(0, 256, 1)}, Sorted({{0, 256, kC, 1, 1, 0, 60}})},
    };
    for (const SpreadCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto instance = InstanceOf(c.input);
        auto context = TwoBarContext();
        Variation("Spread Out Chord Notes", {c.scheme})->Run(instance.get(), *context);
        EXPECT_EQ(Sorted(RowsOf(instance->rendered_notes)), c.expected);
    }
}

TEST(ChordNoteVariationsTest, SpreadOutChordNotesOnATrackMovesFromTheSoundingOctave)
{
    // On a track the copies move from the note's own octave, and their rendered pitch moves with them.
    auto first = InstanceOf({Chord(0, 256, 0, 1, 72), Degree(256, 256, 2)}, 0);
    auto second = InstanceOf({Chord(0, 256, 1, 0, 64)}, 1024);
    auto context = TwoBarContext();
    RangeOf range({first.get(), second.get()});
    Variation("Spread Out Chord Notes", {1})->Run(range.range, *context);
    EXPECT_EQ(Sorted(RowsOf(first->rendered_notes)),
              Sorted({{0, 256, kC, 0, 1, 0, 72}, {0, 256, kC, 0, 0, 0, 60}, RowOf(Degree(256, 256, 2))}));
    EXPECT_EQ(RowsOf(second->rendered_notes), (std::vector<Row>{{0, 256, kC, 1, 1, 0, 76}}));
}

// ---- "Show/Hide Non-Existent Chord Notes"

TEST(ChordNoteVariationsTest, ShowHideSetsAndClearsTheFlagOfEveryNote)
{
    const std::vector<Event> notes{Chord(0, 256, 3), Degree(256, 256, 0), Absolute(512, 256, 64)};
    auto context = TwoBarContext();
    auto instance = InstanceOf(notes);
    Variation("Show/Hide Non-Existent Chord Notes", {1})->Run(instance.get(), *context);
    for (const Event& e : instance->rendered_notes.events)
        EXPECT_NE(e.flags & Event::kNonExistent, 0u);
    Variation("Show/Hide Non-Existent Chord Notes", {0})->Run(instance.get(), *context);
    EXPECT_EQ(RowsOf(instance->rendered_notes), Rows(notes));

    // What the flag does: a seventh under a triad is silent when hidden, and plays as the root an octave
    // up when shown.
    BasicChord triad = *context->GetChordAt(0);
    Scale scale;
    scale.SetMajor();
    auto seventh = InstanceOf({Chord(0, 256, 3)});
    Variation("Show/Hide Non-Existent Chord Notes", {1})->Run(seventh.get(), *context);
    EXPECT_EQ(seventh->rendered_notes.EventAt(0).CalculatePitch(&triad, &scale, false, false, 0, 0, false),
              Event::kSilentPitch);
    Variation("Show/Hide Non-Existent Chord Notes", {0})->Run(seventh.get(), *context);
    EXPECT_EQ(seventh->rendered_notes.EventAt(0).CalculatePitch(&triad, &scale, false, false, 0, 0, false),
              72);

    // On a track every phrase of the window is treated.
    auto a = InstanceOf(notes, 0);
    auto b = InstanceOf(notes, 1024);
    RangeOf range({a.get(), b.get()});
    Variation("Show/Hide Non-Existent Chord Notes", {1})->Run(range.range, *context);
    for (const PhraseInstance* instance : {a.get(), b.get()})
        for (const Event& e : instance->rendered_notes.events)
            EXPECT_NE(e.flags & Event::kNonExistent, 0u);
}

// ---- "Extract Notes"

TEST(ChordNoteVariationsTest, ExtractNotesKeepsWhatTheSelectorsName)
{
    // A chord note and a scale note that sound at 60 next to an absolute 60.
    const std::vector<Event> mixed{Chord(0, 128, 0, 0, 60),
                                   Chord(0, 128, 1, 0, 64),
                                   Chord(0, 128, 2, 0, 67),
                                   Degree(128, 128, 0, 0, 60),
                                   Degree(128, 128, 2, 0, 64),
                                   Absolute(256, 128, 60),
                                   Absolute(256, 128, 62),
                                   Bass(384, 128),
                                   Hit(512, 128),
                                   Chord(640, 128, -1)};
    struct Case
    {
        const char* what;
        std::vector<float> selectors;
        std::vector<Event> kept;
    };
    const Case cases[] = {
        // The initial values: chord notes 0 and 2.
        {"initial values", {}, {mixed[0], mixed[2]}},
        {"an absolute pitch only", {60, -1, -1, -1}, {mixed[5]}},
        {"the bass", {128, -1, -1, -1}, {mixed[7]}},
        {"scale degree 2 and chord note 1", {132, 151, -1, -1}, {mixed[1], mixed[4]}},
        {"nothing", {-1, -1, -1, -1}, {}},
        // Codes just outside the chord and degree blocks select nothing.
        {"outside the blocks", {129, 142, 149, 160}, {}},
    };
    auto context = TwoBarContext();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto instance = InstanceOf(mixed);
        Variation("Extract Notes", c.selectors)->Run(instance.get(), *context);
        EXPECT_EQ(RowsOf(instance->rendered_notes), Rows(c.kept));
    }

    // On a track, with the values at tick 0.
    auto a = InstanceOf(mixed, 0);
    auto b = InstanceOf(mixed, 1024);
    RangeOf range({a.get(), b.get()});
    Variation("Extract Notes", {62, -1, -1, -1})->Run(range.range, *context);
    EXPECT_EQ(RowsOf(a->rendered_notes), Rows({mixed[6]}));
    EXPECT_EQ(RowsOf(b->rendered_notes), Rows({mixed[6]}));
}

// ---- "Swap Chord Notes"

TEST(ChordNoteVariationsTest, SwapChordNotesByPair)
{
    // Bottom-counted indices 0 to 3, the highest-note marker, a top-counted 1 and 2, and two other kinds.
    const std::vector<Event> notes{Chord(0, 64, 0),        Chord(64, 64, 1),        Chord(128, 64, 2),
                                   Chord(192, 64, 3),      Note(kTop, 256, 64, -1), Note(kTop, 320, 64, 1),
                                   Note(kTop, 384, 64, 2), Degree(448, 64, 0),      Absolute(512, 64, 62)};
    struct Case
    {
        const char* what;
        int32_t position; // 0: under the triad, 1024: under the seventh chord
        float selection;
        std::vector<std::pair<uint32_t, int>> expected; // kind and index per note
    };
    const std::vector<std::pair<uint32_t, int>> rest{{kS, 0}, {kA, 62}};
    const auto with = [&](std::vector<std::pair<uint32_t, int>> chordPart)
    {
        chordPart.insert(chordPart.end(), rest.begin(), rest.end());
        return chordPart;
    };
    const Case cases[] = {
        {"First-Second", 0, 0, with({{kC, 1}, {kC, 0}, {kC, 2}, {kC, 3}, {kTop, -1}, {kTop, 1}, {kTop, 2}})},
        {"First-Third", 0, 1, with({{kC, 2}, {kC, 1}, {kC, 0}, {kC, 3}, {kTop, -1}, {kTop, 1}, {kTop, 2}})},
        // The lowest note becomes the highest; the third note of a triad and the highest-note marker, and a
        // top-counted note whose index + 1 is the chord size, become the lowest.
        {"First-Last on a triad", 0, 2,
         with({{kTop, -1}, {kC, 1}, {kC, 0}, {kC, 3}, {kC, 0}, {kTop, 1}, {kC, 0}})},
        {"Second-Third", 0, 3, with({{kC, 0}, {kC, 2}, {kC, 1}, {kC, 3}, {kTop, -1}, {kTop, 1}, {kTop, 2}})},
        // Under four notes the last is index 3: index 2 stays.
        {"Second-Last on a seventh chord", 1024, 4,
         with({{kC, 0}, {kTop, -1}, {kC, 2}, {kC, 1}, {kC, 1}, {kTop, 1}, {kTop, 2}})},
        {"Third-Last on a seventh chord", 1024, 5,
         with({{kC, 0}, {kC, 1}, {kTop, -1}, {kC, 2}, {kC, 2}, {kTop, 1}, {kTop, 2}})},
        {"an unknown pair swaps the first two", 0, 9,
         with({{kC, 1}, {kC, 0}, {kC, 2}, {kC, 3}, {kTop, -1}, {kTop, 1}, {kTop, 2}})},
    };
    auto context = TwoBarContext();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto instance = InstanceOf(notes, c.position);
        Variation("Swap Chord Notes", {c.selection})->Run(instance.get(), *context);
        std::vector<std::pair<uint32_t, int>> got;
        for (const Event& e : instance->rendered_notes.events)
            got.emplace_back(e.flags & kRowFlags, e.note_index);
        EXPECT_EQ(got, c.expected);
    }
}

// ---- "Permute Chord Notes"

// The permutation the rules give for a stored state and chord size k, drawn here from a copy of the state.
std::array<int, 12> ExpectedPermutation(RandomState state, int k)
{
    std::array<int, 12> table{};
    std::iota(table.begin(), table.end(), 0);
    for (int i = 0; i < k; ++i)
    {
        const float r = RandomDouble(&state);
        int j = static_cast<int>(r * static_cast<float>(k));
        if (j >= k) j = k - 1;
        std::swap(table[static_cast<size_t>(i)], table[static_cast<size_t>(j)]);
    }
    std::array<int, 12> identity{};
    std::iota(identity.begin(), identity.end(), 0);
    if (table == identity) std::swap(table[0], table[1]);
    return table;
}

TEST(ChordNoteVariationsTest, PermuteChordNotesFollowsTheStoredState)
{
    const std::vector<Event> notes{Chord(0, 64, 0),    Chord(64, 64, 1),     Chord(128, 64, 2),
                                   Chord(192, 64, 3),  Chord(256, 64, 5),    Note(kTop, 320, 64, -1),
                                   Degree(384, 64, 1), Absolute(448, 64, 64)};
    auto context = TwoBarContext();
    std::set<std::vector<int>> seen;
    for (int position : {0, 1024})
    {
        const int k = position == 0 ? 3 : 4;
        for (int seed = 0; seed < 24; ++seed)
        {
            SCOPED_TRACE(::testing::Message() << "k " << k << " seed " << seed);
            auto permute = Variation("Permute Chord Notes");
            permute->PrepareForRun();
            const RandomState stored = permute->ParameterAt(0)->random_state;
            const std::array<int, 12> table = ExpectedPermutation(stored, k);

            auto instance = InstanceOf(notes, position);
            permute->Run(instance.get(), *context);
            std::vector<int> got;
            for (const Event& e : instance->rendered_notes.events)
                got.push_back(e.note_index);
            // Bottom-counted indices below the table's end follow it; the rest keep theirs.
            const std::vector<int> expected{table[0], table[1], table[2], table[3], table[5], -1, 1, 64};
            EXPECT_EQ(got, expected);
            // Indices at or above k keep their place; the phrase always changes.
            EXPECT_EQ(got[4], 5);
            if (k == 3)
            {
                EXPECT_EQ(got[3], 3);
            }
            EXPECT_NE(std::vector<int>(got.begin(), got.begin() + 3), (std::vector<int>{0, 1, 2}));

            // A second run from the same stored state gives the same notes and leaves the state as it was.
            auto again = InstanceOf(notes, position);
            permute->Run(again.get(), *context);
            EXPECT_EQ(RowsOf(again->rendered_notes), RowsOf(instance->rendered_notes));
            EXPECT_EQ(permute->ParameterAt(0)->random_state.s0, stored.s0);
            EXPECT_EQ(permute->ParameterAt(0)->random_state.s1, stored.s1);
            seen.insert(got);
        }
    }
    // New seeds give other permutations.
    EXPECT_GT(seen.size(), 3u);
}

TEST(ChordNoteVariationsTest, PermuteChordNotesSeedsAZeroStateOnce)
{
    auto permute = Variation("Permute Chord Notes");
    permute->ParameterAt(0)->random_state = RandomState{};
    auto context = TwoBarContext();
    auto instance = InstanceOf({Chord(0, 64, 0), Chord(64, 64, 1), Chord(128, 64, 2)});
    permute->Run(instance.get(), *context);
    const RandomState seeded = permute->ParameterAt(0)->random_state;
    EXPECT_NE(seeded.s0, 0u);
    auto again = InstanceOf({Chord(0, 64, 0), Chord(64, 64, 1), Chord(128, 64, 2)});
    permute->Run(again.get(), *context);
    EXPECT_EQ(permute->ParameterAt(0)->random_state.s0, seeded.s0);
    EXPECT_EQ(RowsOf(again->rendered_notes), RowsOf(instance->rendered_notes));
}
} // namespace
} // namespace chord_note_variations_test
