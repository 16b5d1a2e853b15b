#include "../PitchGeneratorFixture.h"

#include "generate/generators/Arpeggiator.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>

namespace arpeggiator_test
{

namespace
{
using namespace pitch_generator_test;

// The walk as positions in the note list: note index plus seven per octave climbed.
std::vector<int> Walk(const PhraseNoteList& notes)
{
    std::vector<int> walk;
    for (const PhraseNoteEvent& note : notes.events)
        walk.push_back(note.note_index + 7 * note.oct);
    return walk;
}

PhraseNoteList Eighths(int count)
{
    std::vector<std::pair<int32_t, int32_t>> hits;
    for (int i = 0; i < count; ++i)
        hits.emplace_back(i * 128, 128);
    return RhythmOf(hits, ((count * 128 + 1023) / 1024) * 1024);
}

class ArpeggiatorTest : public PitchGeneratorFixture
{
protected:
    std::unique_ptr<PhraseInstance> Arp(int shape, int keyRange, int retrigger, const PhraseNoteList& rhythm)
    {
        auto phrase = Phrase("Arpeggiator", rhythm);
        PhraseController& generator = Generator(*phrase);
        generator.SetParamValueByKey("shape", static_cast<float>(shape));
        generator.SetParamValueByKey("keyrange", static_cast<float>(keyRange));
        generator.SetParamValueByKey("retrigger", static_cast<float>(retrigger));
        generator.ParameterAt(1)->random_state = kSeedA;
        return phrase;
    }
};
} // namespace

// Every fixed shape walks in the order written out here from the shapes' descriptions.
TEST_F(ArpeggiatorTest, ShapesWalkInTheirOrder)
{
    struct Case
    {
        const char* label;
        int shape;
        int keyRange;
        std::vector<int> walk; // the first events of a continuous walk
    };
    const Case cases[] = {
        {"Up", 0, 3, {0, 1, 2, 0, 1, 2, 0, 1}},
        {"Down", 1, 4, {3, 2, 1, 0, 3, 2, 1, 0}},
        {"Up-Down", 2, 3, {0, 1, 2, 1, 0, 1, 2, 1, 0}},
        {"Up&Down", 3, 3, {0, 1, 2, 2, 1, 0, 0, 1, 2}},
        {"Down-Up", 4, 3, {2, 1, 0, 1, 2, 1, 0, 1}},
        {"Down&Up", 5, 3, {2, 1, 0, 0, 1, 2, 2, 1}},
        {"Converge", 6, 4, {0, 3, 1, 2, 0, 3, 1, 2}},
        {"Converge, odd", 6, 5, {0, 4, 1, 3, 2, 0}},
        {"Diverge", 7, 4, {2, 1, 3, 0, 2, 1, 3, 0}},
        {"Con&Diverge", 8, 4, {0, 3, 1, 2, 1, 3, 0, 3}},
        {"Pinky Up", 9, 4, {0, 3, 1, 3, 2, 3, 0, 3}},
        {"Pinky Up-Down", 10, 4, {0, 3, 1, 3, 2, 3, 2, 3, 1, 3, 0}},
        {"Thumb Up", 11, 4, {0, 1, 0, 2, 0, 3, 0, 1}},
        {"Thumb Up-Down", 12, 4, {0, 1, 0, 2, 0, 3, 0, 2, 0, 1, 0}},
        {"key range 1", 3, 1, {0, 0, 0, 0}},
        {"shape out of range plays Up", 99, 2, {0, 1, 0, 1}},
        {"key range 9 climbs an octave past the seven notes", 0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
    };
    for (const Case& c : cases)
    {
        auto phrase = Arp(c.shape, c.keyRange, 0, Eighths(static_cast<int>(c.walk.size())));
        EXPECT_EQ(Walk(Generate(*phrase, CMajorSong())), c.walk) << c.label;
    }
}

// "Random" shuffles the notes of the key range; "Random Neighbor" steps to a neighbour every time.
TEST_F(ArpeggiatorTest, RandomShapes)
{
    for (uint64_t seed = 0; seed < 30; ++seed)
    {
        RandomState state = SeedNumber(seed);
        std::vector<int32_t> positions = BuildArpeggioPattern(13, 6, &state).positions;
        std::sort(positions.begin(), positions.end());
        std::vector<int32_t> all(6);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(positions, all);

        const ArpeggioPattern neighbour = BuildArpeggioPattern(14, 5, &state);
        ASSERT_EQ(neighbour.positions.size(), 1023u);
        for (size_t i = 1; i < neighbour.positions.size(); ++i)
        {
            EXPECT_EQ(std::abs(neighbour.positions[i] - neighbour.positions[i - 1]), 1);
            EXPECT_GE(neighbour.positions[i], 0);
            EXPECT_LT(neighbour.positions[i], 5);
        }
    }
    RandomState state = kSeedA;
    EXPECT_LE(BuildArpeggioPattern(10, 1'000'000, &state).positions.size(), 1024u);
}

// Retrigger 4 restarts the walk at the first event at or after every bar of four quarters; 0 never does.
TEST_F(ArpeggiatorTest, RetriggerRestartsTheWalk)
{
    auto restarting = Arp(2, 3, 4, Eighths(16));
    EXPECT_EQ(Walk(Generate(*restarting, CMajorSong())),
              (std::vector<int>{0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1}));
    auto continuous = Arp(0, 3, 0, Eighths(16));
    EXPECT_EQ(Walk(Generate(*continuous, CMajorSong())),
              (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
    // Restart points fall between events: the first event after tick 1024 (at 1100) restarts.
    auto offGrid = Arp(0, 3, 4, RhythmOf({{0, 300}, {300, 300}, {600, 300}, {900, 200}, {1100, 300}}, 2048));
    EXPECT_EQ(Walk(Generate(*offGrid, CMajorSong())), (std::vector<int>{0, 1, 2, 0, 0}));
}

// The default walk over both songs sounds only tones of the chord in force, rising within each turn of "Up".
TEST_F(ArpeggiatorTest, DefaultWalkFollowsTheChords)
{
    for (const Progression* song : Songs())
    {
        SCOPED_TRACE(song->label);
        auto phrase = Arp(0, 3, 0, FixedRhythm());
        const PhraseNoteList notes = Render(*phrase, *song);
        ASSERT_EQ(notes.CountEvents(), 24);
        for (int i = 0; i < notes.CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = notes.EventAt(i);
            EXPECT_TRUE(IsChordTone(*song, note.start, note.note_rendered)) << note.note_rendered;
            const bool sameChord = i > 0 && notes.EventAt(i - 1).start / kBar == note.start / kBar;
            if (i % 3 != 0 && sameChord)
            {
                EXPECT_GT(note.note_rendered, notes.EventAt(i - 1).note_rendered);
            }
        }
    }
}

TEST_F(ArpeggiatorTest, EmptyNoteTextClimbsOnTheFirstChordNote)
{
    auto phrase = Arp(0, 3, 0, Eighths(4));
    Generator(*phrase).ParameterAt(0)->format = PString("");
    const PhraseNoteList notes = Render(*phrase, CMajorSong());
    EXPECT_EQ(Pitches(notes), (std::vector<int>{60, 72, 84, 60}));
}

// "Fill Between Notes": each note sounds from the end of its previous occurrence (or the phrase start) to
// its next one, and its last occurrence to the phrase end; the fill copies take "fillvelo".
TEST_F(ArpeggiatorTest, FillHoldsEveryNoteUntilItReturns)
{
    auto phrase = Arp(0, 3, 0, Eighths(8));
    Generator(*phrase).SetParamValueByKey("fill", 1);
    Generator(*phrase).SetParamValueByKey("fillvelo", 55);
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    std::map<int, std::vector<std::pair<int32_t, int32_t>>> spans;
    for (const PhraseNoteEvent& note : notes.events)
    {
        spans[note.note_index].emplace_back(note.start, note.start + note.length);
        const bool onEighth = note.start % 128 == 0 && note.length == 128;
        const bool original = onEighth && (note.start / 128) % 3 == note.note_index;
        if (!original)
        {
            EXPECT_EQ(note.level, 55) << note.start;
        }
    }
    ASSERT_EQ(spans.size(), 3u);
    for (auto& [index, list] : spans)
    {
        std::sort(list.begin(), list.end());
        EXPECT_EQ(list.front().first, 0) << index;
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_EQ(list[i].first, list[i - 1].second) << index;
        EXPECT_EQ(list.back().second, 1024) << index;
    }
    EXPECT_TRUE(std::is_sorted(notes.events.begin(), notes.events.end(),
                               [](const PhraseNoteEvent& a, const PhraseNoteEvent& b)
                               { return a.start < b.start; }));
}

TEST_F(ArpeggiatorTest, NoRhythmLeavesAnEmptyList)
{
    auto phrase = Arp(0, 3, 4, RhythmOf({}, 1024));
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    EXPECT_EQ(notes.CountEvents(), 0);
    EXPECT_EQ(notes.length, 1024);
}

TEST_F(ArpeggiatorTest, SeedTable)
{
    auto phrase = Arp(13, 5, 4, FixedRhythm());
    // One shuffle for the whole run, restarted every bar under each bar's chord.
    EXPECT_EQ(Pitches(Render(*phrase, AMinorSong())),
              (std::vector<int>{69, 81, 76, 84, 72, 69, 65, 77, 72, 81, 69, 65,
                                62, 74, 69, 78, 66, 62, 64, 74, 71, 76, 68, 64}));
}
} // namespace arpeggiator_test
