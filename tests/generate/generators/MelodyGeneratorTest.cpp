#include "generate/generators/MelodyHarmony.h"
#include "generate/generators/MelodySearch.h"
#include "tests/generate/PitchGeneratorFixture.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace melody_generator_test
{

namespace
{
using namespace pitch_generator_test;

class MelodyGenerators : public PitchGeneratorFixture
{
protected:
    // The generator's sounding pitches over the song with its drawing state set.
    std::vector<int> Melody(const char* generator, const Progression& song, RandomState seed,
                            int seedParameter, const std::vector<std::pair<const char*, float>>& values = {},
                            const PhraseNoteList& rhythm = FixedRhythm())
    {
        std::unique_ptr<PhraseInstance> phrase = Phrase(generator, rhythm);
        PhraseController& controller = Generator(*phrase);
        for (const auto& [key, value] : values)
        {
            // The range's high note is its second value.
            if (std::string(key) == "noterange.high")
                controller.SetParamValue2(controller.FindParameter("noterange"), value);
            else
                controller.SetParamValueByKey(key, value);
        }
        controller.ParameterAt(seedParameter)->random_state = seed;
        last = Render(*phrase, song);
        generated = phrase->definition.notes;
        return Pitches(last);
    }

    PhraseNoteList last{PhraseNoteList::kEmpty};
    PhraseNoteList generated{PhraseNoteList::kEmpty};
};

int Interval(const std::vector<int>& pitches, size_t i)
{
    return std::abs(pitches[i] - pitches[i - 1]);
}

bool IsDownbeat(int32_t start)
{
    return start % kBar == 0;
}

// The allowed sizes of the default "allowedmotion" (minor second to perfect fifth both ways, no tritone).
const std::set<int> kDefaultSizes = {1, 2, 3, 4, 5, 7};

// The climax note the default "climax" puts on the event at the middle: the first note plus a major third.
constexpr int kClimaxEvent = 12; // the downbeat of bar 2, the middle of the four bars
} // namespace

// Fixed seeds over both songs: the tables guard against any change in the draws or the rules.
TEST_F(MelodyGenerators, FixedSeedsGiveTheseMelodies)
{
    struct Row
    {
        const char* generator;
        int seedParameter;
        const Progression* song;
        std::vector<int> pitches;
    };
    const Row rows[] = {
        {"Melody Generator", 1, &CMajorSong(), {60, 62, 60, 62, 60, 59, 52, 52, 53, 55, 57, 62,
                                                64, 62, 60, 62, 55, 57, 62, 60, 59, 60, 59, 55}},
        {"Melody Generator", 1, &AMinorSong(), {57, 59, 57, 59, 60, 59, 57, 59, 60, 59, 57, 59,
                                                62, 57, 59, 57, 59, 57, 56, 57, 55, 57, 55, 52}},
        {"Melody Generator v2", 1, &CMajorSong(), {60, 55, 60, 60, 60, 64, 57, 60, 62, 64, 62, 57,
                                                   65, 60, 58, 60, 65, 60, 59, 50, 48, 50, 55, 55}},
        {"Melody Generator v2", 1, &AMinorSong(), {57, 52, 57, 57, 57, 60, 53, 57, 58, 60, 58, 53,
                                                   62, 57, 55, 57, 62, 57, 56, 47, 52, 56, 64, 64}},
        {"Random Melody Generator", 0, &CMajorSong(), {60, 64, 64, 60, 55, 53, 59, 60, 64, 64, 64, 60,
                                                       57, 60, 60, 60, 60, 60, 64, 59, 60, 62, 59, 60}},
        {"Random Melody Generator", 0, &AMinorSong(), {57, 60, 60, 57, 52, 50, 55, 57, 60, 65, 60, 64,
                                                       62, 57, 62, 62, 62, 62, 59, 62, 59, 60, 62, 57}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.generator) + ", " + row.song->label);
        EXPECT_EQ(Melody(row.generator, *row.song, kSeedA, row.seedParameter), row.pitches);
    }
}

// Defaults in 4/4: the first note a chord note, downbeats chord notes, other notes scale notes, steps of
// the allowed sizes (a fixed note may be reached by any interval within an octave), the climax a third or
// fourth above the first note and nothing above it, and the last note the root of the last chord.
TEST_F(MelodyGenerators, MelodyGeneratorKeepsItsRulesOverManySeeds)
{
    for (const Progression* song : Songs())
        for (uint64_t n = 0; n < 120; ++n)
        {
            SCOPED_TRACE(std::string(song->label) + ", seed " + std::to_string(n));
            const std::vector<int> p = Melody("Melody Generator", *song, SeedNumber(n), 1);
            ASSERT_EQ(p.size(), 24u);
            const int climax = p[kClimaxEvent];
            EXPECT_TRUE(IsChordTone(*song, 0, p[0])) << p[0];
            EXPECT_TRUE(climax - p[0] == 4 || climax - p[0] == 3 || climax - p[0] == 5)
                << p[0] << " " << climax;
            for (size_t i = 0; i < p.size(); ++i)
            {
                const int32_t start = generated.EventAt(static_cast<int>(i)).start;
                EXPECT_GE(p[i], 43) << i;
                EXPECT_LE(p[i], 65 > climax ? 65 : climax) << i;
                if (IsDownbeat(start) && i != static_cast<size_t>(kClimaxEvent))
                {
                    EXPECT_TRUE(IsChordTone(*song, start, p[i])) << i << ": " << p[i];
                }
                EXPECT_TRUE(IsScaleTone(*song, p[i]) || IsChordTone(*song, start, p[i])) << i << ": " << p[i];
                // Below the climax: only the search's last resort (the slot's own notes near the previous
                // one) may reach it.
                if (i != static_cast<size_t>(kClimaxEvent) && i != p.size() - 1)
                {
                    EXPECT_LE(p[i], climax) << i;
                }
                if (i == 0) continue;
                const bool intoFixed = i == static_cast<size_t>(kClimaxEvent) || i == p.size() - 1;
                if (intoFixed)
                {
                    EXPECT_LE(Interval(p, i), 11) << i;
                }
                else
                {
                    EXPECT_TRUE(Interval(p, i) == 0 || kDefaultSizes.count(Interval(p, i)) == 1)
                        << i << ": " << p[i - 1] << " to " << p[i];
                }
            }
            const std::vector<int>& lastChord = ChordAt(*song, 3 * kBar).pcs;
            EXPECT_EQ(PitchClass(p.back()), lastChord.front());
            EXPECT_LE(p.back(), 65 > climax ? 65 : climax);
            // Scale degrees by default.
            for (const PhraseNoteEvent& note : generated.events)
                EXPECT_EQ(note.flags, PhraseNoteEvent::kScaleDegreeSemi);
        }
}

TEST_F(MelodyGenerators, MelodyGeneratorOptions)
{
    const Progression& song = CMajorSong();
    // One event: the first note alone.
    EXPECT_EQ(Melody("Melody Generator", song, kSeedA, 1, {{"firstnote", 0}}, RhythmOf({{0, 1024}}, 1024)),
              std::vector<int>{60});

    // Mode 0 with a climax: every event counts as strong, so the climax lands on the first event at or past
    // the middle even off the downbeat; a climax above the range lifts the range's top to it.
    const PhraseNoteList offBeat =
        RhythmOf({{0, 256}, {300, 256}, {700, 256}, {1100, 256}, {1500, 256}}, 2048);
    const std::vector<int> p =
        Melody("Melody Generator", song, kSeedB, 1,
               {{"mode", 0}, {"firstnote", 0}, {"climax", 10}, {"lastnote", 0}}, offBeat);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], 60);
    EXPECT_EQ(p[3], 76); // first note + octave + major third, above the range's 65
    EXPECT_LT(p[1], 76);
    EXPECT_LT(p[2], 76);
    EXPECT_EQ(PitchClass(p[4]), 0);

    // "Convert Notes To 'Chord Note+Scale Step' Form" writes chord notes with scale steps.
    Melody("Melody Generator", song, kSeedA, 1, {{"meloptions", 0x100}});
    for (const PhraseNoteEvent& note : generated.events)
        EXPECT_TRUE((note.flags & PhraseNoteEvent::kChordTone) != 0) << note.flags;

    // The old "penultimate" bit is cleared in the stored value and asks for the last chord's root.
    std::unique_ptr<PhraseInstance> phrase = Phrase("Melody Generator");
    PhraseController& controller = Generator(*phrase);
    controller.SetParamValueByKey("meloptions", 1);
    controller.ParameterAt(1)->random_state = kSeedA;
    const std::vector<int> pitches = Pitches(Render(*phrase, song));
    EXPECT_EQ(controller.GetParamValue(1), 0.0f);
    EXPECT_EQ(PitchClass(pitches[pitches.size() - 2]), 7);

    // A damaged file's value past every bit reads as all of them, and is stored back so, without the old
    // bit (it converted to no integer before).
    controller.ParameterAt(1)->value = 1e30f;
    Render(*phrase, song);
    EXPECT_EQ(controller.GetParamValue(1), static_cast<float>(0x7FFFFFFEu));
}

// A fixed last note that no allowed interval reaches leaves the fallback path: the notes up to the deepest
// dead end, then the unreachable note itself.
TEST_F(MelodyGenerators, UnreachableLastNoteLeavesTheFallbackPath)
{
    const Progression& song = CMajorSong();
    // Only minor seconds up and down, first note C4, last note entry 88 (MIDI 94), above the range.
    const std::vector<int> p = Melody("Melody Generator", song, kSeedA, 1,
                                      {{"allowedmotion", static_cast<float>((1 << 1) | (1 << 13))},
                                       {"firstnote", 0},
                                       {"lastnote", 88},
                                       {"climax", 0}});
    ASSERT_EQ(p.size(), 24u);
    EXPECT_EQ(p.back(), 94);
    for (size_t i = 0; i + 1 < p.size(); ++i)
    {
        EXPECT_TRUE(p[i] >= 43 && p[i] <= 65) << i << ": " << p[i];
        // Minor seconds, or a chord note of a downbeat that no minor second reaches, taken within 11.
        if (i > 0)
        {
            EXPECT_LE(Interval(p, i), 11) << i;
        }
    }
}

TEST_F(MelodyGenerators, MelodyGeneratorV2KeepsToEnabledDegrees)
{
    for (const Progression* song : Songs())
        for (uint64_t n = 0; n < 120; ++n)
        {
            SCOPED_TRACE(std::string(song->label) + ", seed " + std::to_string(n));
            const std::vector<int> p = Melody("Melody Generator v2", *song, SeedNumber(n), 1);
            for (size_t i = 0; i < p.size(); ++i)
            {
                const int32_t start = generated.EventAt(static_cast<int>(i)).start;
                const ChordFact& chord = ChordAt(*song, start);
                const int root = chord.pcs.front();
                // I, III, IV and V of the chord's own scale: the chord's root, third and fifth, or the fourth
                // above its root (perfect, or augmented in a Lydian chord scale).
                const int above = PitchClass(p[i] - root);
                EXPECT_TRUE(IsChordTone(*song, start, p[i]) || above == 5 || above == 6) << i << ": " << p[i];
                EXPECT_GE(p[i], 43);
                EXPECT_LE(p[i], 65);
                if (i > 0 && i + 1 < p.size())
                {
                    EXPECT_LE(Interval(p, i), 9) << i;
                }
            }
            for (const PhraseNoteEvent& note : generated.events)
                EXPECT_EQ(note.Kind(), PhraseNoteEvent::kChordTone);
        }
}

TEST_F(MelodyGenerators, MelodyGeneratorV2Choices)
{
    const Progression& song = CMajorSong();
    // A fixed first note given as 100 + note.
    EXPECT_EQ(Melody("Melody Generator v2", song, kSeedA, 1, {{"firstnote", 152}})[0], 52);
    // A value with no rule makes the first event an ordinary one without shifting the others: every event
    // still gets a note, the last the lowest note of G7.
    const std::vector<int> loose = Melody("Melody Generator v2", song, kSeedA, 1, {{"firstnote", 50}});
    ASSERT_EQ(loose.size(), 24u);
    EXPECT_EQ(loose.back(), 55);
    EXPECT_TRUE(IsChordTone(song, 0, loose[0]) || PitchClass(loose[0]) == 5);
    // "Any note" leaves the last event to the search.
    const std::vector<int> anyLast = Melody("Melody Generator v2", song, kSeedB, 1, {{"lastnote", 7}});
    EXPECT_EQ(anyLast.size(), 24u);
    // The master track scale writes scale degrees.
    Melody("Melody Generator v2", song, kSeedA, 1, {{"scaleprob", 29 + 256}});
    for (const PhraseNoteEvent& note : generated.events)
        EXPECT_EQ(note.flags, PhraseNoteEvent::kScaleDegreeSemi);
    // A single event: the first-note rule alone (the chord root).
    EXPECT_EQ(Melody("Melody Generator v2", song, kSeedA, 1, {}, RhythmOf({{0, 512}}, 1024)),
              std::vector<int>{60});
}

TEST_F(MelodyGenerators, RandomMelodyWalk)
{
    const Progression& song = CMajorSong();
    for (uint64_t n = 0; n < 60; ++n)
    {
        SCOPED_TRACE(n);
        // No pulls, no repetition, small steps: consecutive notes one or two degrees apart (the range
        // correction can add more, so the test keeps the walk well inside a wide range).
        Melody("Random Melody Generator", song, SeedNumber(n), 0,
               {{"options", 0},
                {"harmonyprob", 0},
                {"repetition", 0},
                {"noterange", 12},
                {"noterange.high", 120}},
               RhythmOf({{0, 128}, {128, 128}, {256, 128}, {384, 128}, {512, 128}, {640, 128}}, 1024));
        for (int i = 1; i < generated.CountEvents(); ++i)
        {
            const PhraseNoteEvent& a = generated.EventAt(i - 1);
            const PhraseNoteEvent& b = generated.EventAt(i);
            const int distance = std::abs((b.oct * 7 + b.note_index) - (a.oct * 7 + a.note_index));
            EXPECT_TRUE(distance == 1 || distance == 2) << i;
            EXPECT_EQ(b.flags, 0x802u);
        }
    }
    // Repetition 1: the walk never moves.
    const std::vector<int> still = Melody("Random Melody Generator", song, kSeedA, 0,
                                          {{"options", 0}, {"harmonyprob", 0}, {"repetition", 1}});
    EXPECT_EQ(std::set<int>(still.begin(), still.end()), std::set<int>{60});
    // Long notes sit on a chord note; the last note is the tonic.
    for (uint64_t n = 0; n < 40; ++n)
    {
        const std::vector<int> p =
            Melody("Random Melody Generator", song, SeedNumber(n), 0, {{"harmonyprob", 0}},
                   RhythmOf({{0, 512}, {512, 256}, {1024, 768}, {2048, 512}, {3072, 1024}}, 4096));
        EXPECT_TRUE(IsChordTone(song, 0, p[0]));
        EXPECT_TRUE(IsChordTone(song, 1024, p[2]));
        EXPECT_TRUE(IsChordTone(song, 2048, p[3]));
        EXPECT_EQ(PitchClass(p.back()), 0);
        for (const int pitch : p)
            EXPECT_TRUE(pitch >= 0 && pitch <= 127);
    }
}

// The search on its own: nearest notes first with the upward one ahead of its downward twin, the slot's
// own notes within 11 semitones when no interval reaches it, and a bounded search for impossible rules.
TEST(MelodySearch, CollectReachableOrder)
{
    const std::vector<int16_t> up = {1, 2, 3, 4, 5, 7};
    const std::vector<int16_t> down = {-1, -2, -3, -4, -5, -7};
    MelodyNoteSlot slot;
    slot.candidates = {0, 2, 4, 5, 7, 9, 11};
    ASSERT_EQ(slot.CollectReachable(60, 0, up, down, 0, 127), 8);
    EXPECT_EQ(slot.working, (std::vector<int16_t>{59, 62, 57, 64, 65, 55, 67, 53}));
    // With a ceiling: nothing at or above it.
    slot.CollectReachable(60, 64, up, down, 0, 127);
    EXPECT_EQ(slot.working, (std::vector<int16_t>{59, 62, 57, 55, 53}));
    // Equal sizes: the upward interval first.
    slot.candidates = {2, 10};
    slot.CollectReachable(60, 0, up, down, 0, 127);
    EXPECT_EQ(slot.working, (std::vector<int16_t>{62, 58}));
    // Nothing allowed reaches a tritone: the slot's own notes within 11 semitones, in list order.
    slot.candidates = {6};
    slot.CollectReachable(60, 0, up, down, 0, 127);
    EXPECT_EQ(slot.working, (std::vector<int16_t>{54, 66}));
    // An absolute slot out of reach of any interval is offered within 11 semitones, and not beyond.
    MelodyNoteSlot fixed;
    fixed.absolute = true;
    fixed.candidates = {71};
    EXPECT_EQ(fixed.CollectReachable(60, 0, up, down, 0, 127), 1);
    EXPECT_EQ(fixed.CollectReachable(59, 0, up, down, 0, 127), 0);
}

TEST(MelodySearch, ImpossibleRulesEndWithinTheVisitBound)
{
    // 64 scale slots between two fixed notes three octaves apart with only minor seconds allowed down: no
    // path exists, and every slot could be retried twelve times.
    std::vector<MelodyNoteSlot> slots(64);
    slots.front() = MelodyAbsoluteSlot(40);
    for (size_t i = 1; i + 1 < slots.size(); ++i)
        slots[i].candidates = {0, 2, 4, 5, 7, 9, 11};
    slots.back() = MelodyAbsoluteSlot(100);
    const std::vector<int16_t> up = {1, 2};
    const std::vector<int16_t> down = {-1, -2};
    MelodySearch::Rules rules;
    rules.up = up;
    rules.down = down;
    rules.low = 0;
    rules.high = 127;
    rules.afterLeap = 0;
    RandomState state = kSeedA;
    MelodySearch search;
    EXPECT_FALSE(search.FindPath(slots, rules, &state));
    EXPECT_LE(search.Visits(), MelodySearch::kMaxVisits + 1);
    // The best partial path is in place, beginning with the first note.
    ASSERT_FALSE(slots.front().tried.empty());
    EXPECT_EQ(slots.front().Current(), 40);
}

TEST(MelodySearch, RepeatsWhenEveryCandidateEqualsThePreviousNote)
{
    std::vector<MelodyNoteSlot> slots(3);
    slots[0] = MelodyAbsoluteSlot(60);
    slots[1].candidates = {0, 0};
    slots[2].candidates = {0};
    const std::vector<int16_t> up = {12};
    const std::vector<int16_t> down = {-12};
    MelodySearch::Rules rules;
    rules.up = up;
    rules.down = down;
    rules.stepProbability = 1.0f;
    RandomState state = kSeedB;
    MelodySearch search;
    ASSERT_TRUE(search.FindPath(slots, rules, &state));
    EXPECT_EQ(slots[0].Current(), 60);
    EXPECT_TRUE(slots[1].Current() == 72 || slots[1].Current() == 48 || slots[1].Current() == 60);
}
} // namespace melody_generator_test
