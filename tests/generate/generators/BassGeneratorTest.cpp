/*
 * Checks the generator that turns a rhythm into a bass line, first through its two helpers and
 * then through whole phrases. The helper tests call the grouping of events into levels and the
 * picking of spread notes directly, with no phrase. The phrase tests build a phrase with a chosen
 * movement, note list and seed, then generate or render it over a song. Results are mostly turned
 * back into indices of the allowed note list, so that a movement can be read apart from the
 * chords, while rendered pitches serve where harmony or transposition matters. Seeds are fixed, so
 * a failing run can be repeated.
 */
#include "../PitchGeneratorFixture.h"

#include "generate/generators/BassGenerator.h"
#include "model/phrase/AllowedNotes.h"

#include <gtest/gtest.h>

#include <string>

namespace bass_generator_test
{

namespace
{
using namespace pitch_generator_test;

// Listed from low to high: the bass, four scale steps above it, six steps above it, and the
// octave. The expected tables below are indices into this list, so reordering it changes their
// meaning.
constexpr const char* kDefaultNotes = "B,B+IV,B+VI,B+1oct";

// The index of each note's description in the allowed notes (-1 when it is none of them).
std::vector<int> Entries(const PhraseNoteList& notes, const char* spec)
{
    TArray<PhraseNoteEvent> allowed;
    ParseAllowedNotes(allowed, PString(spec));
    std::vector<int> entries;
    for (const PhraseNoteEvent& note : notes.events)
    {
        int found = -1;
        // The search stops at the first match, so a description listed twice reports its lower
        // index.
        for (int i = 0; i < allowed.CountItems() && found < 0; ++i)
            if (note.IsSameNote(*allowed.ItemAt(i))) found = i;
        entries.push_back(found);
    }
    return entries;
}

// Pitch class of the scale note steps scale degrees above pc (pc in the scale).
int ScaleStepAbove(const Progression& song, int pc, int steps)
{
    const auto& scale = song.scalePcs;
    const auto at = std::find(scale.begin(), scale.end(), pc) - scale.begin();
    // The modulo wraps past the end of the scale: in 0 2 4 5 7 9 11, pc 9 is at index 5, and four
    // steps up give 9 % 7 = 2, which is pc 4.
    return scale[static_cast<size_t>((at + steps) % static_cast<long>(scale.size()))];
}

class BassGeneratorTest : public PitchGeneratorFixture
{
protected:
    // Movement 0 is up, 1 down, 2 up-down, 3 down-up and 4 random. The seed is fixed here, so a
    // test that wants other draws must overwrite random_state after this call and before
    // generating.
    std::unique_ptr<PhraseInstance> Bass(int movement, int alternating, const PhraseNoteList& rhythm,
                                         const char* spec = kDefaultNotes)
    {
        auto phrase = Phrase("Bass Generator", rhythm);
        PhraseController& generator = Generator(*phrase);
        generator.ParameterAt(0)->format = PString(spec);
        generator.SetParamValueByKey("gmove", static_cast<float>(movement));
        generator.SetParamValueByKey("lmove", static_cast<float>(alternating));
        // Turned off so that the octave shift doesn't mix with what a test measures;
        // TransposeAndSingleNote uses this as its baseline.
        generator.SetParamValueByKey("transpose", 0);
        generator.ParameterAt(0)->random_state = kSeedA;
        return phrase;
    }
};

// Events lie end to end and the phrase ends with the last one, without rounding up to a bar: four
// events of 256 fill 1024 ticks.
PhraseNoteList EqualEvents(int count, int32_t each = 256)
{
    std::vector<std::pair<int32_t, int32_t>> hits;
    for (int i = 0; i < count; ++i)
        hits.emplace_back(i * each, each);
    return RhythmOf(hits, count * each);
}
} // namespace

TEST(BassGeneratorLevels, GroupingBalancesDurations)
{
    struct Case
    {
        const char* label;
        std::vector<int32_t> lengths;
        int32_t levels;
        std::vector<int32_t> expected;
    };
    // Levels are filled by duration, not by event count: 512 + 4 * 128 = 1024 ticks over two
    // levels is 512 each, so the long event takes level 0 alone.
    const Case cases[] = {
        {"as many levels as events", {256, 256, 256}, 3, {0, 1, 2}},
        {"more levels than events", {256, 256}, 4, {0, 1}},
        {"eight equal events, four levels", std::vector<int32_t>(8, 128), 4, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"one long event, then four short", {512, 128, 128, 128, 128}, 2, {0, 1, 1, 1, 1}},
        {"one level", {100, 200, 300}, 1, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupEventsIntoLevels(static_cast<int32_t>(c.lengths.size()), c.lengths, c.levels),
                  c.expected)
            << c.label;
}

// Whatever the lengths, the levels rise by at most one at a time from 0 to the last level.
TEST(BassGeneratorLevels, GroupingUsesEveryLevelInOrder)
{
    RandomState state = kSeedB;
    for (int round = 0; round < 200; ++round)
    {
        const int32_t k = 2 + static_cast<int32_t>(RandomDouble(&state) * 30);
        // Keeps n from exceeding k. With more levels than events the last level can't be reached,
        // as {256, 256} with four levels shows above, and the check on levels.back() would fail.
        const int32_t n = 1 + static_cast<int32_t>(RandomDouble(&state) * static_cast<float>(k - 1));
        std::vector<int32_t> lengths;
        for (int32_t i = 0; i < k; ++i)
            lengths.push_back(32 + static_cast<int32_t>(RandomDouble(&state) * 1000));
        const std::vector<int32_t> levels = GroupEventsIntoLevels(k, lengths, n);
        ASSERT_EQ(levels.size(), static_cast<size_t>(k));
        EXPECT_EQ(levels.front(), 0);
        EXPECT_EQ(levels.back(), n - 1) << "k " << k << " n " << n;
        for (size_t i = 1; i < levels.size(); ++i)
            EXPECT_TRUE(levels[i] == levels[i - 1] || levels[i] == levels[i - 1] + 1);
    }
}

TEST(BassGeneratorLevels, SpreadNotesKeepTheFirstAndStayAscending)
{
    for (uint64_t seed = 0; seed < 30; ++seed)
    {
        RandomState state = SeedNumber(seed);
        const std::vector<int32_t> kept = PickSpreadNotes(3, 7, &state);
        ASSERT_EQ(kept.size(), 3u);
        EXPECT_EQ(kept[0], 0);
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
        EXPECT_LT(kept.back(), 7);
        // In an ascending list equal values are neighbours, so finding no adjacent pair proves the
        // three picks distinct.
        EXPECT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end());
    }
}

// The movements over four allowed notes, as entries into them.
TEST_F(BassGeneratorTest, MovementsOverTheAllowedNotes)
{
    struct Case
    {
        const char* label;
        int movement;
        int alternating;
        int events;
        std::vector<int> expected;
    };
    // Alternating reorders the levels and not the single events, so with eight events each pair
    // stays together: 0 0 2 2 1 1 3 3. Up-down over four notes takes 2 * 4 - 1 = 7 events because
    // the top note isn't repeated at the turn. A lone event takes entry 0 even when the movement
    // is down.
    const Case cases[] = {
        {"up, four events", 0, 0, 4, {0, 1, 2, 3}},
        {"down, four events", 1, 0, 4, {3, 2, 1, 0}},
        {"up, eight events", 0, 0, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"up, eight events, alternating", 0, 1, 8, {0, 0, 2, 2, 1, 1, 3, 3}},
        {"down, four events, alternating", 1, 1, 4, {3, 1, 2, 0}},
        {"up-down, seven events", 2, 0, 7, {0, 1, 2, 3, 2, 1, 0}},
        {"down-up, seven events", 3, 0, 7, {3, 2, 1, 0, 1, 2, 3}},
        {"one event", 1, 0, 1, {0}},
    };
    for (const Case& c : cases)
    {
        auto phrase = Bass(c.movement, c.alternating, EqualEvents(c.events));
        EXPECT_EQ(Entries(Generate(*phrase, CMajorSong()), kDefaultNotes), c.expected) << c.label;
    }
}

// With fewer events than notes the first note stays and the others are a random choice among the rest.
TEST_F(BassGeneratorTest, FewerEventsThanNotesKeepTheFirstNote)
{
    std::set<int> seconds;
    for (uint64_t seed = 0; seed < 40; ++seed)
    {
        auto phrase = Bass(0, 0, EqualEvents(2));
        Generator(*phrase).ParameterAt(0)->random_state = SeedNumber(seed);
        const std::vector<int> entries = Entries(Generate(*phrase, CMajorSong()), kDefaultNotes);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], 0);
        EXPECT_GE(entries[1], 1);
        seconds.insert(entries[1]);
    }
    // All three remaining entries must turn up across the 40 seeds, which rules out a fixed second
    // note.
    EXPECT_EQ(seconds, (std::set<int>{1, 2, 3}));
}

TEST_F(BassGeneratorTest, RandomAlternatingNeverRepeatsANote)
{
    for (uint64_t seed = 0; seed < 30; ++seed)
    {
        auto phrase = Bass(4, 1, FixedRhythm());
        Generator(*phrase).ParameterAt(0)->random_state = SeedNumber(seed);
        const std::vector<int> entries = Entries(Generate(*phrase, AMinorSong()), kDefaultNotes);
        ASSERT_EQ(entries.size(), 24u);
        EXPECT_EQ(entries[0], 0);
        for (size_t i = 1; i < entries.size(); ++i)
            EXPECT_NE(entries[i], entries[i - 1]) << "seed " << seed << " event " << i;
    }
}

// Over both songs, every movement and many seeds: each note is one of the allowed notes built on the bass
// of the chord in force (checked against the facts), and rising or falling movements never turn back.
TEST_F(BassGeneratorTest, NotesAreBuiltOnTheBassInForceAndMoveOneWay)
{
    for (const Progression* song : Songs())
        for (int movement = 0; movement <= 4; ++movement)
            for (uint64_t seed = 0; seed < 10; ++seed)
            {
                SCOPED_TRACE(std::string(song->label) + " movement " + std::to_string(movement) + " seed " +
                             std::to_string(seed));
                auto phrase = Bass(movement, 0, FixedRhythm());
                Generator(*phrase).ParameterAt(0)->random_state = SeedNumber(seed);
                const PhraseNoteList notes = Render(*phrase, *song);
                ASSERT_EQ(notes.CountEvents(), 24);
                for (const PhraseNoteEvent& note : notes.events)
                {
                    const int bass = ChordAt(*song, note.start).pcs[0];
                    // Three pitch classes cover four allowed notes, since B+1oct falls on the
                    // bass's own class. For bass A in A minor they are A, E and G.
                    const std::set<int> allowed = {bass, ScaleStepAbove(*song, bass, 4),
                                                   ScaleStepAbove(*song, bass, 6)};
                    EXPECT_TRUE(allowed.count(PitchClass(note.note_rendered)) == 1)
                        << note.note_rendered << " at " << note.start;
                }
                // Direction is judged on entries because pitches may fall at a chord change even
                // while the walk rises. The order must hold across the whole phrase, not just
                // within a bar.
                const std::vector<int> entries = Entries(phrase->definition.notes, kDefaultNotes);
                if (movement == 0)
                {
                    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
                }
                if (movement == 1)
                {
                    EXPECT_TRUE(std::is_sorted(entries.rbegin(), entries.rend()));
                }
            }
}

// "Transpose" lowers the notes by whole octaves (two by default); one allowed note plays everywhere.
TEST_F(BassGeneratorTest, TransposeAndSingleNote)
{
    auto plain = Bass(0, 0, FixedRhythm());
    const std::vector<int> untransposed = Pitches(Render(*plain, CMajorSong()));
    auto lowered = Bass(0, 0, FixedRhythm());
    Generator(*lowered).SetParamValueByKey("transpose", 2);
    const std::vector<int> transposed = Pitches(Render(*lowered, CMajorSong()));
    ASSERT_EQ(transposed.size(), untransposed.size());
    // Both phrases share a seed and so pick the same notes, which lets them be compared event by
    // event: 2 octaves * 12 = 24 semitones.
    for (size_t i = 0; i < transposed.size(); ++i)
        EXPECT_EQ(untransposed[i] - transposed[i], 24);

    auto single = Bass(0, 0, FixedRhythm(), "B");
    EXPECT_EQ(Entries(Generate(*single, CMajorSong()), "B"), std::vector<int>(24, 0));
}

// Chord notes the chord at the phrase start lacks are dropped first: with a triad "#4" goes, and the walk
// runs over the two notes left.
TEST_F(BassGeneratorTest, ChordNotesOutsideTheChordAreDropped)
{
    auto phrase = Bass(0, 0, EqualEvents(4), "#1,#4,#3");
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    // Indices refer to the full list, so the surviving "#3" is still 2, and four events over two
    // notes give two each.
    EXPECT_EQ(Entries(notes, "#1,#4,#3"), (std::vector<int>{0, 0, 2, 2}));

    // With nothing left the events stay plain rhythm hits on middle C.
    auto none = Bass(0, 0, EqualEvents(4), "#5,#6");
    const PhraseNoteList hits = Render(*none, CMajorSong());
    EXPECT_EQ(Pitches(hits), std::vector<int>(4, 60));
}

TEST_F(BassGeneratorTest, SeedTable)
{
    // Built without Bass(), so the note list, "lmove" and "transpose" keep their defaults. Each
    // bar has six events: the first plays 45, 52 and 55 (A, E, G), the second moves to 41, 48 and
    // 52 (F, C, E). A change in the order or number of random draws shows up here.
    auto phrase = Phrase("Bass Generator");
    Generator(*phrase).SetParamValueByKey("gmove", 4);
    Generator(*phrase).ParameterAt(0)->random_state = kSeedA;
    EXPECT_EQ(Pitches(Render(*phrase, AMinorSong())),
              (std::vector<int>{45, 45, 55, 55, 52, 55, 41, 52, 41, 52, 48, 41,
                                50, 45, 45, 45, 50, 50, 52, 50, 50, 47, 40, 50}));
}
} // namespace bass_generator_test
