// The morph engine on phrases of a C major track: how source and target notes pair up, and what each step
// of the output holds.
#include "generate/generators/PhraseMorph.h"
#include "generate/generators/PhraseMorpher.h"

#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace phrase_morph_test
{
namespace
{
using namespace phrase_morph;

// One bar of 4/4 in ticks, so a quarter is 256. It is also the length of each source phrase here,
// and therefore of one morph step.
constexpr int kBar = 1024;
// A fixed start for the random draws. Tests copy it before use, because drawing advances the
// state.
constexpr RandomState kSeed{0x1234567887654321ull, 0x0FEDCBA987654321ull};
// Notes stay in place and keep their pitch; no pairing, no options.
constexpr uint32_t kFrozen = kAlwaysSet | kNoTimeMovement;

// A note in short form for the tables. The start counts from the beginning of its phrase, not of
// the song.
struct N
{
    int start;
    int length;
    int pitch;
};

// (start, length, pitch) of every note, in list order.
std::vector<std::tuple<int, int, int>> Notes(const PhraseNoteList& list)
{
    std::vector<std::tuple<int, int, int>> out;
    for (const PhraseNoteEvent& e : list.events)
        out.emplace_back(e.start, e.length, e.note_rendered);
    return out;
}

// Eight one-bar lines of C major and one MIDI track.
class PhraseMorphTest : public ::testing::Test
{
protected:
    // Builds one part holding eight lines, each with a single one-bar child carrying the C chord,
    // 8192 ticks in all. The longest outputs start at bar 1 and last 7 bars, so they end exactly
    // where the harmony does.
    void SetUp() override
    {
        SongFragment* part = AddNode(song.rootFragment);
        for (int line = 0; line < 8; ++line)
            AddNode(AddNode(part), kBar)->chord.SetFromName("C");
        song.SetStructureChanged(false);
        song.UpdateStructure();
        // The fixture keeps the plain pointer for its phrases and never deletes the track itself;
        // it is handed to the song on the next line.
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
    }

    // Returns the new node so that calls can be nested: the inner call makes a line and the outer
    // one puts the bar in it. Nodes that merely hold others keep the length 0.
    static SongFragment* AddNode(SongFragment* parent, int32_t length = 0)
    {
        auto* node = new SongFragment;
        node->length = length;
        parent->AddChild(node);
        return node;
    }

    // A phrase on the track (not in its list: the engine only needs the track for the harmony) whose
    // rendered notes are absolute notes.
    std::unique_ptr<PhraseInstance> Phrase(int start, int length, const std::vector<N>& notes)
    {
        auto p = std::make_unique<PhraseInstance>();
        p->start = start;
        p->length = length;
        p->definition.length = length;
        p->track = track;
        p->rendered_notes.Clear(length);
        for (const N& n : notes)
            p->rendered_notes.AddEventCopy(PhraseNoteEvent(n.start, n.length, n.pitch, 100));
        return p;
    }

    // A phrase with nothing rendered whose definition list is cleared to the full length.
    // MorphPhrase writes its result into that definition list, and the tests read it there.
    std::unique_ptr<PhraseInstance> Output(int start, int length)
    {
        auto p = Phrase(start, length, {});
        p->definition.notes.Clear(length);
        return p;
    }

    // Declared ahead of the song, so both libraries exist before it is built and are destroyed
    // after it.
    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
    Track* track = nullptr;
};

// The engine's order of the additions and removals, done over again: for each place, a draw below 0.5
// exchanges it with a drawn place.
std::vector<int> ShuffledOrder(int n, RandomState state)
{
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    for (int i = 0; i < n; ++i)
    {
        if (RandomDouble(&state) >= 0.5f) continue;
        // With n at 8, a draw of 0.3 gives 2.4 and so place 2. The limit n - 1 keeps the index
        // inside the list should the product round up to n.
        const int j = std::min(n - 1, static_cast<int>(RandomDouble(&state) * static_cast<float>(n)));
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
    }
    return order;
}

TEST(PhraseMorphCost, NoteIndexDistanceGrowsAsTheTableSays)
{
    // Each row is two indices and their cost, sorted by a difference of 0, 1, 2, 3, 4, 5 and 7.
    // The growth is uneven: going from 3 to 4 adds 2, from 4 to 5 adds 7, so no simple multiple
    // can replace it. Rows with the larger index first and with a negative index show that neither
    // is treated apart.
    const int expected[][3] = {{0, 0, 0},  {0, 1, 4},  {3, 1, 7}, {-1, 2, 11},
                               {4, 0, 13}, {0, 5, 20}, {9, 2, 28}};
    for (const auto& row : expected)
        EXPECT_EQ(NoteIndexDistance(row[0], row[1]), row[2]) << row[0] << " " << row[1];
}

TEST_F(PhraseMorphTest, PairingTable)
{
    // An operation is its kind, the source index and the target index, with -1 for a side that has
    // no note. Paired notes, whether they stay, glide or move, land in the first list; removals
    // and additions, which the morph spreads over its steps, land in the second. A snap option is
    // what permits a change of pitch, and leaving out kNoTimeMovement permits one in time. In the
    // case with a phrase left over, source note 2 appears in neither list.
    const struct
    {
        const char* label;
        std::vector<N> source;
        std::vector<N> target;
        uint32_t flags;
        std::vector<Operation> kept;
        std::vector<Operation> changes;
    } cases[] = {
        {"identical: every note kept",
         {{0, 256, 60}, {256, 256, 64}, {512, 512, 67}},
         {{0, 256, 60}, {256, 256, 64}, {512, 512, 67}},
         kFrozen | kSnapToSemitones,
         {{kKeep, 0, 0}, {kKeep, 1, 1}, {kKeep, 2, 2}},
         {}},
        {"in place without vertical movement: another pitch is removed and added",
         {{0, 256, 60}},
         {{0, 256, 62}},
         kFrozen,
         {},
         {{kRemove, 0, -1}, {kAdd, -1, 0}}},
        {"in place with vertical movement: the pitch glides",
         {{0, 256, 60}},
         {{0, 256, 62}},
         kFrozen | kSnapToSemitones,
         {{kChangePitch, 0, 0}},
         {}},
        {"in place: positions of one side only become removals and additions",
         {{0, 256, 60}, {256, 256, 64}},
         {{0, 256, 60}, {512, 256, 64}},
         kFrozen,
         {{kKeep, 0, 0}},
         {{kRemove, 1, -1}, {kAdd, -1, 1}}},
        {"in place: only the current position of the phrase left over gets operations",
         {{0, 256, 60}, {256, 256, 64}, {512, 256, 67}},
         {{0, 256, 60}},
         kFrozen,
         {{kKeep, 0, 0}},
         {{kRemove, 1, -1}}},
        {"moving: a note later in time moves there",
         {{0, 256, 60}},
         {{128, 256, 60}},
         kAlwaysSet | 64,
         {{kMoveInTime, 0, 0}},
         {}},
        {"moving without vertical movement: another pitch is not paired",
         {{0, 256, 60}},
         {{128, 256, 61}},
         kAlwaysSet | 64,
         {},
         {{kRemove, 0, -1}, {kAdd, -1, 0}}},
        {"moving with vertical movement: time and pitch",
         {{0, 256, 60}},
         {{128, 256, 61}},
         kAlwaysSet | 64 | kSnapToScale,
         {{kMoveInTime | kChangePitch, 0, 0}},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The two phrases lie four bars apart, yet notes pair at equal starts, because positions
        // are counted inside each phrase.
        auto source = Phrase(0, kBar, c.source);
        auto target = Phrase(4 * kBar, kBar, c.target);
        std::vector<Operation> kept;
        std::vector<Operation> changes;
        BuildMorphOperations(source->rendered_notes, target->rendered_notes, c.flags, kept, changes);
        // Comparing the vectors checks order as well as content. Where a removal and an addition
        // share a position the removal comes first, and that order is what the shuffle later works
        // on.
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(PhraseMorphTest, IdenticalPhrasesRepeatTheSourceInEveryStep)
{
    const std::vector<N> notes = {{0, 256, 60}, {256, 256, 64}, {512, 512, 67}};
    for (const bool withTarget : {true, false})
    {
        SCOPED_TRACE(withTarget ? "target identical to the source" : "no target: a copy of the source");
        auto source = Phrase(0, kBar, notes);
        auto target = Phrase(4 * kBar, kBar, notes);
        // The output fills the gap between the source's end at bar 1 and the target at bar 4,
        // which is three steps of the source's length.
        auto output = Output(kBar, 3 * kBar);
        RandomState random = kSeed;
        MorphPhrase(output.get(), source.get(), withTarget ? target.get() : nullptr,
                    kFrozen | kSnapToSemitones | kPairChanges, &random);
        // Steps form the outer loop because the output list runs in time order. With identical
        // notes there are no additions or removals, so neither the shuffle nor kPairChanges can
        // alter the result.
        std::vector<std::tuple<int, int, int>> expected;
        for (int step = 0; step < 3; ++step)
            for (const N& n : notes)
                expected.emplace_back(n.start + step * kBar, n.length, n.pitch);
        EXPECT_EQ(Notes(output->definition.notes), expected);
        EXPECT_EQ(output->definition.notes.length, 3 * kBar);
    }
}

// Four source notes leave and four target notes arrive, one position each: the step whose progress is p
// applies the first floor(p x 8) + 1 changes in the shuffled order.
TEST_F(PhraseMorphTest, EachStepAppliesTheChangesItsProgressReaches)
{
    const std::vector<N> from = {{0, 128, 60}, {256, 128, 62}, {512, 128, 64}, {768, 128, 65}};
    const std::vector<N> to = {{128, 128, 72}, {384, 128, 74}, {640, 128, 76}, {896, 128, 77}};
    auto source = Phrase(0, kBar, from);
    auto target = Phrase(8 * kBar, kBar, to);
    auto output = Output(kBar, 7 * kBar);
    RandomState random = kSeed;
    MorphPhrase(output.get(), source.get(), target.get(), kFrozen, &random);

    // Unshuffled, the walk gives the eight changes in time order: removal, addition, removal, ...
    const std::vector<int> order = ShuffledOrder(8, kSeed);
    std::vector<std::tuple<int, int, int>> expected;
    for (int step = 0; step < 7; ++step)
    {
        // The distance to the target is 8 bars, so step 0 has progress 1/8 and already applies 1 +
        // 1 = 2 changes, and step 6 has 7/8 and applies all 8. Eighths are exact in a float, so
        // the product is not rounded below the whole number before it is cut.
        const float p = static_cast<float>(static_cast<double>((step + 1) * kBar) / (8.0 * kBar));
        const int applied = static_cast<int>(p * 8.0f) + 1;
        std::set<int> done(order.begin(), order.begin() + std::min(applied, 8));
        for (int slot = 0; slot < 8; ++slot)
        {
            // Even slots are removals from the source and odd slots additions from the target:
            // slot 4 removes source note 2 (start 512), slot 5 adds target note 2 (start 640).
            const bool isRemoval = slot % 2 == 0;
            const N& n = isRemoval ? from[static_cast<size_t>(slot / 2)] : to[static_cast<size_t>(slot / 2)];
            // A source note sounds until its removal is done, a target note from the moment its
            // addition is done. Both cases come down to the two values being different.
            if (done.contains(slot) != isRemoval)
                expected.emplace_back(n.start + step * kBar, n.length, n.pitch);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Notes(output->definition.notes), expected);
}

// Paired, the note arriving at a position and the one leaving it change places in one step: every step holds
// exactly one of them.
TEST_F(PhraseMorphTest, PairedAdditionAndRemovalHappenInOneStep)
{
    const std::vector<N> from = {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 65}};
    const std::vector<N> to = {{0, 256, 72}, {256, 256, 74}, {512, 256, 76}, {768, 256, 77}};
    for (const bool paired : {true, false})
    {
        SCOPED_TRACE(paired ? "paired" : "not paired");
        auto source = Phrase(0, kBar, from);
        auto target = Phrase(8 * kBar, kBar, to);
        auto output = Output(kBar, 7 * kBar);
        // Reset for each round, so the paired and unpaired morphs start from the same draws and
        // differ by the option alone.
        RandomState random = kSeed;
        MorphPhrase(output.get(), source.get(), target.get(), kFrozen | (paired ? kPairChanges : 0), &random);
        bool everyStepHoldsOne = true;
        for (int step = 0; step < 7; ++step)
            for (int position = 0; position < 4; ++position)
            {
                // Counts the notes starting exactly at this position of this step. If one half of
                // a change comes in an earlier step than the other, the count is 0 (removed,
                // nothing added yet) or 2 (added, nothing removed yet).
                int count = 0;
                for (const PhraseNoteEvent& e : output->definition.notes.events)
                    count += e.start == step * kBar + position * 256 ? 1 : 0;
                everyStepHoldsOne = everyStepHoldsOne && count == 1;
            }
        if (paired)
            EXPECT_TRUE(everyStepHoldsOne);
        else
            EXPECT_FALSE(everyStepHoldsOne) << "the seed should part some pair, or the check proves nothing";
    }
}

TEST_F(PhraseMorphTest, GlidingPitchAndTime)
{
    // 60 to 64 in place: the chord's root with a growing semitone offset, a quarter more each step.
    {
        auto source = Phrase(0, kBar, {{0, kBar, 60}});
        auto target = Phrase(4 * kBar, kBar, {{0, kBar, 64}});
        auto output = Output(kBar, 3 * kBar);
        // No random state is needed, since a paired note leaves no additions or removals to
        // shuffle.
        MorphPhrase(output.get(), source.get(), target.get(), kFrozen | kSnapToScale, nullptr);
        const PhraseNoteList& out = output->definition.notes;
        ASSERT_EQ(out.CountEvents(), 3);
        for (int step = 0; step < 3; ++step)
        {
            const PhraseNoteEvent& e = out.EventAt(step);
            EXPECT_EQ(e.start, step * kBar);
            EXPECT_EQ(e.flags & PhraseNoteEvent::kKindMask, PhraseNoteEvent::kChordTone);
            EXPECT_EQ(e.note_index, 0);
            // The target lies 4 bars from the source and 4 semitones higher, so progress of 1/4,
            // 2/4 and 3/4 gives offsets of 1, 2 and 3. The note index stays on the root, and the
            // offset carries the whole glide.
            EXPECT_EQ(e.semi, step + 1);
            // This is the flag on the note itself, not the engine option of the same name passed
            // to MorphPhrase above.
            EXPECT_NE(e.flags & PhraseNoteEvent::kSnapToScale, 0u);
        }
    }
    // A note moving from 0 to 512 on a quarter grid: 128 x (k + 1) rounded to quarters.
    {
        auto source = Phrase(0, kBar, {{0, 256, 60}});
        auto target = Phrase(4 * kBar, kBar, {{512, 256, 60}});
        auto output = Output(kBar, 3 * kBar);
        MorphPhrase(output.get(), source.get(), target.get(), kAlwaysSet | 256, nullptr);
        // Inside their steps the notes belong at 128, 256 and 384. On the grid of 256 these become
        // 256, 256 and 512, since halves round up; adding the step starts 0, 1024 and 2048 gives
        // the values listed.
        EXPECT_EQ(Notes(output->definition.notes),
                  (std::vector<std::tuple<int, int, int>>{{256, 256, 60}, {1280, 256, 60}, {2560, 256, 60}}));
    }
}

TEST_F(PhraseMorphTest, EdgesOfTheOutput)
{
    // An output ending inside a step: the note reaching past its end is cut there, one starting later goes.
    {
        auto source = Phrase(0, kBar, {{0, kBar, 60}, {768, 256, 67}});
        auto target = Phrase(4 * kBar, kBar, {{0, kBar, 60}, {768, 256, 67}});
        // The output is one and a half steps, 1536 ticks. In the second step the long note would
        // run from 1024 to 2048 and is cut to 512, while the other would start at 1792, past the
        // end, and is dropped.
        auto output = Output(kBar, kBar + 512);
        MorphPhrase(output.get(), source.get(), target.get(), kFrozen, nullptr);
        EXPECT_EQ(Notes(output->definition.notes),
                  (std::vector<std::tuple<int, int, int>>{{0, kBar, 60}, {768, 256, 67}, {kBar, 512, 60}}));
        EXPECT_EQ(output->definition.notes.length, kBar + 512);
    }
    // A target at the source's end leaves no step: the output ends up empty.
    {
        auto source = Phrase(0, kBar, {{0, kBar, 60}});
        auto target = Phrase(kBar, kBar, {{0, kBar, 64}});
        auto output = Output(kBar, 2 * kBar);
        // A note left from before, so that an empty list shows the output was cleared and not
        // merely left unfilled.
        output->definition.notes.AddEventCopy(PhraseNoteEvent(0, 64, 50, 100));
        MorphPhrase(output.get(), source.get(), target.get(), kFrozen, nullptr);
        EXPECT_EQ(output->definition.notes.CountEvents(), 0);
    }
    // A source on no track changes nothing.
    {
        auto source = Phrase(0, kBar, {{0, kBar, 60}});
        // Without a track the call must stop before it clears the output: the earlier note
        // survives here, unlike in the case above where there is no step to fill.
        source->track = nullptr;
        auto output = Output(kBar, 2 * kBar);
        output->definition.notes.AddEventCopy(PhraseNoteEvent(0, 64, 50, 100));
        MorphPhrase(output.get(), source.get(), nullptr, kFrozen, nullptr);
        EXPECT_EQ(output->definition.notes.CountEvents(), 1);
    }
}

TEST_F(PhraseMorphTest, SameSeedSameMorph)
{
    const std::vector<N> from = {{0, 128, 60}, {256, 128, 62}, {512, 128, 64}, {768, 128, 65}};
    const std::vector<N> to = {{128, 128, 72}, {384, 128, 74}, {640, 128, 76}, {896, 128, 77}};
    auto source = Phrase(0, kBar, from);
    auto target = Phrase(8 * kBar, kBar, to);
    auto first = Output(kBar, 7 * kBar);
    auto second = Output(kBar, 7 * kBar);
    // Two copies, because the engine advances the state it is given. One shared state would start
    // the second morph where the first had stopped.
    RandomState a = kSeed;
    RandomState b = kSeed;
    MorphPhrase(first.get(), source.get(), target.get(), kFrozen, &a);
    MorphPhrase(second.get(), source.get(), target.get(), kFrozen, &b);
    EXPECT_EQ(Notes(first->definition.notes), Notes(second->definition.notes));
}

TEST(PhraseMorpherFlags, ModeWordFromTheOptions)
{
    // The first option picks the time grid: 1, 3, 6 and 7 give 256, 64, 8 and 4 ticks, which is
    // 512 halved that many times, while 0 sets all nine low bits. The second adds nothing at 0,
    // 0x200 at 1 and 0x400 at 2. Values off the list still give a word: 2.5 ends up with the grid
    // 4, as 7 does, and 5 acts like 2. The bit 0x8000 is present in each row.
    const struct
    {
        float hsnap, vsnap, pair, together, xpose;
        uint32_t word;
    } cases[] = {
        {0, 0, 0, 0, 0, 0x81FF},  {0, 0, 1, 1, 1, 0x1D1FF},   {3, 2, 0, 0, 0, 0x8440},
        {0, 1, 1, 0, 1, 0x193FF}, {1, 1, 0, 0, 0, 0x8300},    {6, 0, 0, 0, 0, 0x8008},
        {7, 0, 0, 0, 0, 0x8004},  {2.5f, 5, 0, 0, 0, 0x8404},
    };
    for (const auto& c : cases)
    {
        PhraseController controller;
        // The options are read by position, so the parameters must exist before values are set.
        // Index 0 takes no part in these cases and keeps its initial value.
        for (int i = 0; i < 6; ++i)
            controller.AddParameter();
        controller.SetParamValue(1, c.hsnap);
        controller.SetParamValue(2, c.vsnap);
        controller.SetParamValue(3, c.pair);
        controller.SetParamValue(4, c.together);
        controller.SetParamValue(5, c.xpose);
        EXPECT_EQ(MorphFlagsOf(controller), c.word) << c.hsnap << " " << c.vsnap;
    }
}
} // namespace
} // namespace phrase_morph_test
