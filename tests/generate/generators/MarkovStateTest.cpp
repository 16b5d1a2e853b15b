// The Markov note generator: what it learns from short melodies typed in here, how it scores and chooses the
// next note, its structure formulas and its "MARK" chunk. Expected values are worked out by hand from the
// melodies, never taken from the code.
#include "generate/generators/MarkovState.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteList.h"
#include "tests/generate/PitchGeneratorFixture.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace markov_state_test
{

namespace
{
using Note = MarkovState::MarkovNote;

// A learned note in the scale-step form.
Note StepNote(int step, int ioi, int length, int velocity = 100)
{
    Note note;
    note.step = static_cast<int16_t>(step);
    note.ioi = ioi;
    note.length = length;
    note.velocity = static_cast<int8_t>(velocity);
    return note;
}

// (start, length, pitch) of absolute notes over length ticks, level 100.
struct Typed
{
    int32_t start;
    int32_t length;
    int pitch;
};

PhraseNoteList Melody(const std::vector<Typed>& typed, int32_t length)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const Typed& note : typed)
        list.AddEvent(PhraseNoteEvent(note.start, note.length, note.pitch, 100));
    return list;
}

// A state that has learned the given steps on C major (root 48) without running the analysis.
MarkovState CMajorState(std::vector<Note> notes)
{
    MarkovState state;
    state.notes = std::move(notes);
    state.scaleIntervals = {0, 2, 4, 5, 7, 9, 11};
    state.rootPitch = 48;
    state.ResetGeneration();
    return state;
}

std::vector<uint8_t> Bytes(const PBuffer& buffer)
{
    return {buffer.Data(), buffer.Data() + buffer.Length()};
}

// A learned fact: step, chroma, ioi, length, pitch, and the ornaments as (step, ioi).
struct Learned
{
    int step;
    int chroma;
    int ioi;
    int length;
    int pitch;
    std::vector<std::pair<int, int>> ornaments;

    bool operator==(const Learned&) const = default;
};

std::vector<Learned> LearnedOf(const MarkovState& state)
{
    std::vector<Learned> out;
    for (const Note& note : state.notes)
    {
        Learned fact{note.step, note.chroma, note.ioi, note.length, note.pitch, {}};
        for (const Note& ornament : note.ornaments)
            fact.ornaments.emplace_back(ornament.step, ornament.ioi);
        out.push_back(fact);
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Learned& fact)
{
    out << "{step " << fact.step << ", chroma " << fact.chroma << ", ioi " << fact.ioi << ", length "
        << fact.length << ", pitch " << fact.pitch << ", ornaments";
    for (const auto& [step, ioi] : fact.ornaments)
        out << " (" << step << "," << ioi << ")";
    return out << "}";
}

class MarkovLearning : public pitch_generator_test::PitchGeneratorFixture
{
};
} // namespace

// ---- learning

TEST_F(MarkovLearning, ScaleRunBecomesStepsOfCMajor)
{
    // C4 D4 E4 F4 G4 A4 B4 C5 in quarters: the white keys, root C, so C4 is step 7 (an octave above 48).
    std::vector<Typed> typed;
    const int pitches[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < 8; ++i)
        typed.push_back({i * 256, 256, pitches[i]});
    MarkovState state;
    ASSERT_EQ(state.LearnFromNoteList(Melody(typed, 2048), nullptr), 0);
    EXPECT_EQ(state.sourceName, "Phrase");
    EXPECT_EQ(state.sourceTracks, -1);
    EXPECT_EQ(state.analysisStatus, 0);
    EXPECT_EQ(state.scaleIntervals, (std::vector<int16_t>{0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(state.rootPitch, 48);
    std::vector<Learned> expected;
    for (int i = 0; i < 8; ++i)
        expected.push_back({7 + i, 0, 256, 256, pitches[i], {}});
    EXPECT_EQ(LearnedOf(state), expected);
    for (const Note& note : state.notes)
        EXPECT_EQ(state.PitchOf(note.step, note.chroma), note.pitch);
}

TEST_F(MarkovLearning, FolkTuneMovesItsSharpOntoTheFittedScale)
{
    // A tune on the white keys with a long F and one short F#: C major leaves out 64 ticks, G major 512, so
    // the fitted scale is the white keys and the F# is moved down to F (the pitch below is tried first).
    const std::vector<Typed> typed = {{0, 256, 60},    {256, 256, 62}, {512, 256, 64},  {768, 512, 65},
                                      {1280, 256, 67}, {1536, 64, 66}, {1600, 192, 69}, {1792, 256, 71}};
    MarkovState state;
    ASSERT_EQ(state.LearnFromNoteList(Melody(typed, 2048), "Folk"), 0);
    EXPECT_EQ(state.scaleIntervals, (std::vector<int16_t>{0, 2, 4, 5, 7, 9, 11}));
    const std::vector<Learned> expected = {{7, 0, 256, 256, 60, {}},  {8, 0, 256, 256, 62, {}},
                                           {9, 0, 256, 256, 64, {}},  {10, 0, 512, 512, 65, {}},
                                           {11, 0, 256, 256, 67, {}}, {10, 1, 64, 64, 66, {}},
                                           {12, 0, 192, 192, 69, {}}, {13, 0, 256, 256, 71, {}}};
    EXPECT_EQ(LearnedOf(state), expected);
    EXPECT_EQ(state.PitchOf(10, 1), 66) << "the chroma brings the sharp back";

    // Dropping out-of-scale notes removes it instead.
    MarkovState dropping;
    dropping.dropOutOfScale = 1;
    ASSERT_EQ(dropping.LearnFromNoteList(Melody(typed, 2048), "Folk"), 0);
    ASSERT_EQ(dropping.notes.size(), 7u);
    for (const Note& note : dropping.notes)
        EXPECT_EQ(note.chroma, 0);
}

TEST_F(MarkovLearning, GraceRunsAndChordsFoldIntoTheirHighestNote)
{
    // Chromatic scale: steps are semitones above 48. E4 G4 C5 10 ticks apart, then D5: one group whose main
    // note is C5 (the highest), its ioi 10 + 10 + 236; then a C major triad struck together, then F4.
    MarkovState state;
    state.scaleOption = 0;
    const std::vector<Typed> typed = {{0, 10, 64},    {10, 10, 67},   {20, 236, 72},  {256, 256, 74},
                                      {512, 256, 60}, {512, 256, 64}, {512, 256, 67}, {768, 256, 65}};
    ASSERT_EQ(state.LearnFromNoteList(Melody(typed, 1024), nullptr), 0);
    EXPECT_EQ(state.rootPitch, 48);
    EXPECT_EQ(state.scaleIntervals.size(), 12u);
    const std::vector<Learned> expected = {
        {24, 0, 256, 236, 72, {{-8, 0}, {-5, 10}}}, // C5 with E4 at 0 and G4 at 10 of the group
        {26, 0, 256, 256, 74, {}},
        {19, 0, 256, 256, 67, {{-7, 0}, {-3, 0}}}, // the triad's G with C and E
        {17, 0, 256, 256, 65, {}},
    };
    EXPECT_EQ(LearnedOf(state), expected);
    EXPECT_EQ(state.notes[0].groupSpan, 236) << "the longest member after the first";
    EXPECT_EQ(state.notes[0].mainOffset, 20);
    EXPECT_EQ(state.notes[2].groupSpan, 256);
    EXPECT_EQ(state.notes[2].mainOffset, 0);

    // The source written back at its own pitches gives the typed notes, each main note at the start of its
    // group (C5 moves from 20 to 0).
    PhraseNoteList source(PhraseNoteList::kEmpty);
    state.RenderSourceToPhrase(source);
    std::multiset<std::tuple<int, int, int>> written;
    for (const PhraseNoteEvent& event : source.events)
        written.insert({event.start, event.length, event.note_index});
    std::multiset<std::tuple<int, int, int>> typedSet;
    for (const Typed& note : typed)
        typedSet.insert({note.pitch == 72 ? 0 : note.start, note.length, note.pitch});
    EXPECT_EQ(written, typedSet);
    EXPECT_EQ(source.length, 1024);
}

TEST_F(MarkovLearning, ScaleOptionsAndTheLongFinalNote)
{
    // Seven classes under option 1 stay as they are (B flat included), five are fitted to seven.
    const std::vector<Typed> sevenClasses = {{0, 256, 60},    {256, 256, 62},  {512, 256, 64}, {768, 256, 65},
                                             {1024, 256, 67}, {1280, 256, 69}, {1536, 256, 70}};
    MarkovState seven;
    seven.scaleOption = 1;
    ASSERT_EQ(seven.LearnFromNoteList(Melody(sevenClasses, 2048), nullptr), 0);
    EXPECT_EQ(seven.scaleIntervals, (std::vector<int16_t>{0, 2, 4, 5, 7, 9, 10}));

    const std::vector<Typed> pentatonic = {
        {0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 67}, {1024, 256, 69}};
    MarkovState five;
    five.scaleOption = 1;
    ASSERT_EQ(five.LearnFromNoteList(Melody(pentatonic, 1280), nullptr), 0);
    EXPECT_EQ(five.scaleIntervals.size(), 7u);
    for (int pc : {0, 2, 4, 7, 9})
        EXPECT_TRUE(five.PitchOf(five.StepOf(60 + pc), 0) == 60 + pc) << pc;

    // A final note longer than 2048 ticks is dropped from five notes, kept in three.
    std::vector<Typed> withLongEnd = {
        {0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 65}, {1024, 2049, 67}};
    MarkovState longEnd;
    ASSERT_EQ(longEnd.LearnFromNoteList(Melody(withLongEnd, 3073), nullptr), 0);
    EXPECT_EQ(longEnd.notes.size(), 4u);
    withLongEnd.erase(withLongEnd.begin(), withLongEnd.begin() + 2);
    for (Typed& note : withLongEnd)
        note.start -= 512;
    MarkovState shortSource;
    ASSERT_EQ(shortSource.LearnFromNoteList(Melody(withLongEnd, 2561), nullptr), 0);
    EXPECT_EQ(shortSource.notes.size(), 3u);
    EXPECT_EQ(shortSource.notes.back().ioi, 2049) << "the last ioi is raised to the note's length";

    // Nothing to learn: status -1 and no notes.
    MarkovState empty;
    EXPECT_EQ(empty.LearnFromNoteList(Melody({}, 1024), nullptr), -1);
    EXPECT_EQ(empty.analysisStatus, -1);
    EXPECT_TRUE(empty.notes.empty());
}

TEST(MarkovSteps, StepsAndPitchesAcrossOctaves)
{
    const MarkovState state = CMajorState({});
    struct Case
    {
        int step;
        int chroma;
        int pitch;
    };
    // Step 0 is the root 48, step 7 the octave, step -1 the B below, -8 the B an octave lower.
    for (const Case& c : std::vector<Case>{{0, 0, 48},
                                           {7, 0, 60},
                                           {-1, 0, 47},
                                           {-7, 0, 36},
                                           {-8, 0, 35},
                                           {3, 1, 54},
                                           {-400, 0, 48 - 12 * 58 + 11}})
        EXPECT_EQ(state.PitchOf(c.step, c.chroma), c.pitch) << c.step;
    for (const Case& c : std::vector<Case>{{7, 0, 60}, {-1, 0, 47}, {13, 0, 71}, {0, 0, 48}})
        EXPECT_EQ(state.StepOf(c.pitch), c.step) << c.pitch;

    int8_t chroma = 0;
    EXPECT_EQ(state.StepOfNearest(61, chroma), 8) << "C# goes up to D first";
    EXPECT_EQ(chroma, -1);
    EXPECT_EQ(state.StepOfNearest(64, chroma), 9);
    EXPECT_EQ(chroma, 0);
}

// ---- scoring and choosing

TEST(MarkovGeneration, CandidateScoresForAGivenContext)
{
    // Source C D E D C (steps 7 8 9 8 7) in quarters, the last a half; generated so far C D E. The range
    // starts at 63, so the two candidates that fall back to D (62) leave it moving down: penalty -6.
    MarkovState state = CMajorState({StepNote(7, 256, 256), StepNote(8, 256, 256), StepNote(9, 256, 256),
                                     StepNote(8, 256, 256), StepNote(7, 512, 512)});
    state.noteRangeLow = 63;
    const std::vector<Note> generated = {StepNote(7, 256, 256), StepNote(8, 256, 256), StepNote(9, 256, 256)};
    const std::vector<MarkovState::IndexAndGoodness> scores = state.ScoreCandidates(generated);
    ASSERT_EQ(scores.size(), 4u);

    struct Expected
    {
        int order;
        float context, melody, sameDegree, sameStep, penalty, goodness;
        uint32_t signature;
    };
    // goodness = rhythm 1 + 0.75 context + 0.5 melody + 0.5 sameDegree + 0 sameStep + penalty
    // (the same-step weight is 2 * 0.5 - 1 = 0).
    const Expected expected[] = {
        {1, 0.0f, 0.0f, 0, 0, 0, 1.0f, 0x7F7F7F7Fu},
        {2, 0.9f, 0.8f, 0, 0, 0, 1.0f + 0.675f + 0.4f, 0x7F7F7F01u},
        {3, 1.6f, 1.4f, 1, 1, -6, 1.0f + 1.2f + 0.7f + 0.5f - 6.0f, 0x7F7F0201u},
        {3, 1.6f, 0.0f, 0, 0, -6, 1.0f + 1.2f - 6.0f, 0x7F0100FFu},
    };
    for (size_t a = 0; a < 4; ++a)
    {
        SCOPED_TRACE(a);
        const auto& s = scores[a];
        EXPECT_EQ(s.index, static_cast<int>(a));
        EXPECT_FLOAT_EQ(s.rhythm, 1.0f);
        EXPECT_EQ(s.order, expected[a].order);
        EXPECT_NEAR(s.context, expected[a].context, 1e-5);
        EXPECT_NEAR(s.melody, expected[a].melody, 1e-5);
        EXPECT_EQ(s.sameDegree, expected[a].sameDegree);
        EXPECT_EQ(s.sameStep, expected[a].sameStep);
        EXPECT_EQ(s.penalty, expected[a].penalty);
        EXPECT_NEAR(s.goodness, expected[a].goodness, 1e-5);
        EXPECT_EQ(static_cast<uint32_t>(s.signature), expected[a].signature);
    }

    // At the most expected setting the best (index 1) is taken without a draw; its follower E is moved
    // by E - D of the generated line: step 10 (F).
    state.expectedness = 1.0f;
    const RandomState before = state.rng;
    std::vector<Note> line = generated;
    std::vector<Note> step;
    ASSERT_TRUE(state.FindNextNote(line, step));
    EXPECT_EQ(state.rng, before);
    EXPECT_EQ(state.history, std::vector<int32_t>{1});
    EXPECT_EQ(state.firstChosen, 1);
    ASSERT_EQ(step.size(), 1u);
    EXPECT_EQ(step[0].step, 10);
    EXPECT_EQ(state.position, 256);

    // A leap wider than allowed costs 100: with a limit of 0 every follower (one or two semitones away) is
    // out.
    MarkovState narrow = CMajorState(state.notes);
    narrow.biggestLeap = 0;
    for (const auto& s : narrow.ScoreCandidates(generated))
        EXPECT_LE(s.penalty, -100.0f) << s.index;
}

TEST(MarkovGeneration, RepetitionBansChainsAndChoiceWidth)
{
    // Two source notes: the only candidate (0) equals the last choice, is banned, and is still taken.
    MarkovState two = CMajorState({StepNote(7, 256, 256), StepNote(8, 256, 256)});
    two.expectedness = 1.0f;
    std::vector<Note> line = {StepNote(7, 256, 256)};
    std::vector<Note> step;
    ASSERT_TRUE(two.FindNextNote(line, step));
    ASSERT_TRUE(two.FindNextNote(line, step));
    EXPECT_EQ(two.history, (std::vector<int32_t>{0, 0}));

    // One source note: no candidate at all.
    MarkovState one = CMajorState({StepNote(7, 256, 256)});
    std::vector<Note> generated;
    one.ChooseStartNote(generated);
    ASSERT_EQ(generated.size(), 1u);
    one.Generate(4096, generated);
    EXPECT_EQ(generated.size(), 1u) << "nothing after the start note";

    // A long scale run with the chain limited to 1: a choice continuing the source in order is replaced by
    // the next candidate, so no two consecutive history entries are neighbours.
    std::vector<Note> run;
    for (int i = 0; i < 16; ++i)
        run.push_back(StepNote(7 + (i % 8), 256, 256));
    MarkovState chained = CMajorState(run);
    chained.longestChain = 1;
    chained.expectedness = 1.0f;
    std::vector<Note> walk;
    chained.ChooseStartNote(walk);
    chained.Generate(16 * 256, walk);
    ASSERT_GT(chained.history.size(), 4u);
    for (size_t i = 1; i < chained.history.size(); ++i)
        EXPECT_NE(chained.history[i], chained.history[i - 1] + 1) << i;

    // The choice width: 0.8 chooses among the best two, 0.0 among the best ten.
    for (const auto& [expectedness, width] : std::vector<std::pair<float, int>>{{0.8f, 2}, {0.0f, 10}})
    {
        std::set<int32_t> seen;
        for (uint64_t n = 0; n < 300; ++n)
        {
            MarkovState wide = CMajorState(run);
            wide.expectedness = expectedness;
            wide.rng = pitch_generator_test::SeedNumber(n);
            std::vector<Note> start = {StepNote(7, 256, 256)};
            std::vector<Note> next;
            const auto scores = wide.ScoreCandidates(start);
            ASSERT_TRUE(wide.FindNextNote(start, next));
            seen.insert(wide.history.back());
        }
        EXPECT_EQ(static_cast<int>(seen.size()), width) << expectedness;
    }

    // Thirty equal notes after a single one: every candidate scores the same, and the best ten are the
    // first ten in source order, whatever the draw.
    std::set<int32_t> seen;
    for (uint64_t n = 0; n < 300; ++n)
    {
        MarkovState equal = CMajorState(std::vector<Note>(30, StepNote(7, 256, 256)));
        equal.expectedness = 0.0f;
        equal.rng = pitch_generator_test::SeedNumber(n);
        std::vector<Note> start = {StepNote(7, 256, 256)};
        std::vector<Note> next;
        ASSERT_TRUE(equal.FindNextNote(start, next));
        seen.insert(equal.history.back());
    }
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Sources of few steps and lengths, so that many scores tie, from 2 to 40 notes: the first step chooses the
// candidate that a stable sort of every score (best first, ties in source order) puts at the drawn place,
// also when a weight that is not a number makes every score one.
TEST(MarkovGeneration, TheChoiceIsTheDrawnPlaceOfAStableSortOfTheScores)
{
    uint64_t noise = 12345;
    auto below = [&noise](int n)
    {
        noise = noise * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((noise >> 33) % static_cast<uint64_t>(n));
    };
    for (int round = 0; round < 400; ++round)
    {
        std::vector<Note> source;
        const int count = 2 + round % 39;
        for (int i = 0; i < count; ++i)
            source.push_back(StepNote(7 + below(4), 128 << below(2), 128 << below(2)));
        MarkovState state = CMajorState(source);
        state.expectedness = static_cast<float>(below(11)) / 10.0f;
        if (round % 50 == 49) state.matchMelody = std::numeric_limits<float>::quiet_NaN();
        state.rng = pitch_generator_test::SeedNumber(static_cast<uint64_t>(round));
        const std::vector<Note> start = {StepNote(7 + below(4), 128, 128)};

        std::vector<MarkovState::IndexAndGoodness> ranked = state.ScoreCandidates(start);
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.goodness > b.goodness; });
        RandomState draw = state.rng;
        const int choices = std::min(static_cast<int>(ranked.size()), 10);
        const int e = static_cast<int>(state.expectedness * 10.0f);
        int t = 0;
        if (e != 10)
            t = std::clamp(
                static_cast<int>(RandomDouble(&draw) * static_cast<float>(std::min(choices, 10 - e))), 0,
                choices - 1);

        std::vector<Note> line = start;
        std::vector<Note> step;
        ASSERT_TRUE(state.FindNextNote(line, step)) << round;
        EXPECT_EQ(state.history.back(), ranked[static_cast<size_t>(t)].index) << round;
    }
}

TEST(MarkovGeneration, StructureFormulas)
{
    struct Case
    {
        const char* text;
        std::vector<std::tuple<int, int, int>> units; // letter, numerator, denominator
    };
    const Case cases[] = {
        {"A:2 B:4 A:2 C:4", {{0, 2, 4}, {1, 4, 4}, {0, 2, 4}, {2, 4, 4}}},
        {"A4 A A A", {{0, 4, 4}, {0, 4, 4}, {0, 4, 4}, {0, 4, 4}}},
        {"A:4/4...", {{0, 4, 4}, {0, 4, 4}}},
        {"a:3/8 b:1/16", {{0, 3, 8}, {1, 1, 16}}},
        {"A:4 B:2 A:8", {{0, 4, 4}, {1, 2, 4}, {0, 4, 4}}}, // a repeated letter keeps its first length
        {"A:4 Q:4 B:4", {{0, 4, 4}}},                       // Q has no slot: the formula ends there
        {"A:4 B:4/3 C:4", {{0, 4, 4}}},                     // a divisor of 0 ends it too
        {"", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::tuple<int, int, int>> parsed;
        for (const auto& unit : MarkovState::ParseStructure(c.text))
            parsed.emplace_back(unit.letter, unit.numerator, unit.denominator);
        EXPECT_EQ(parsed, c.units) << c.text;
    }
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "A ";
    EXPECT_EQ(MarkovState::ParseStructure(many.c_str()).size(), 16u);

    const std::pair<MarkovState::Unit, int> lengths[] = {{{0, 2, 4}, 512},  {{0, 3, 8}, 384},
                                                         {{0, 1, 16}, 64},  {{0, 1, 1}, 1024},
                                                         {{0, 3, 2}, 1536}, {{0, 2, 0}, 512}};
    for (const auto& [unit, ticks] : lengths)
        EXPECT_EQ(MarkovState::UnitLength(unit), ticks)
            << int{unit.numerator} << "/" << int{unit.denominator};
}

TEST(MarkovGeneration, SecondOccurrenceOfALetterReplaysTheFirst)
{
    std::vector<Note> run;
    for (int i = 0; i < 24; ++i)
        run.push_back(StepNote(7 + (i * 5) % 9, 256, 256));
    for (uint64_t n = 0; n < 20; ++n)
    {
        MarkovState state = CMajorState(run);
        state.expectedness = 0.0f;
        state.structure.SetTo("A:4/4 B:4/4 A:4/4");
        state.rng = pitch_generator_test::SeedNumber(n);
        std::vector<Note> generated;
        state.ChooseStartNote(generated);
        state.Generate(3 * 1024 + 1, generated);
        // Quarters: four notes per unit, so history entries 0-3 are A, 4-7 B, 8-11 the replayed A.
        ASSERT_GE(state.history.size(), 12u);
        EXPECT_EQ(std::vector<int32_t>(state.history.begin() + 8, state.history.begin() + 12),
                  std::vector<int32_t>(state.history.begin(), state.history.begin() + 4))
            << n;
    }
}

TEST(MarkovGeneration, GeneratedMelodiesKeepTheirConstraints)
{
    // A folk tune in G major of eighths and quarters with one short F natural, learned with option 1 (the
    // least used of eight classes leaves) and out-of-scale notes dropped.
    const std::vector<int> pitches = {67, 69, 71, 72, 74, 72, 71, 69, 67, 66, 65, 71, 74, 76, 74, 71, 69, 67};
    const std::vector<int> lengths = {128, 128, 256, 128, 128, 256, 256, 128, 128,
                                      256, 128, 128, 256, 256, 128, 128, 256, 512};
    std::vector<Typed> typed;
    int32_t t = 0;
    for (size_t i = 0; i < pitches.size(); ++i)
    {
        typed.push_back({t, lengths[i], pitches[i]});
        t += lengths[i];
    }
    const std::set<int> rhythm(lengths.begin(), lengths.end());
    const std::set<int> gMajor = {7, 9, 11, 0, 2, 4, 6};

    MarkovState learned;
    learned.scaleOption = 1;
    learned.dropOutOfScale = 1;
    ASSERT_EQ(learned.LearnFromNoteList(Melody(typed, t), nullptr), 0);
    ASSERT_EQ(learned.notes.size(), pitches.size() - 1);
    for (uint64_t n = 0; n < 200; ++n)
    {
        SCOPED_TRACE(n);
        MarkovState state = learned;
        state.rng = pitch_generator_test::SeedNumber(n);
        PhraseDef first;
        state.GenerateInto(first, 4096);
        EXPECT_EQ(first.length, 4096);
        EXPECT_EQ(first.notes.length, 4096);
        ASSERT_GT(first.notes.CountEvents(), 4);
        for (const PhraseNoteEvent& event : first.notes.events)
        {
            EXPECT_TRUE(gMajor.count(((event.note_index % 12) + 12) % 12) == 1) << int{event.note_index};
            EXPECT_LT(event.start, 4096);
            EXPECT_LE(event.start + event.length, 4096);
            EXPECT_TRUE(rhythm.count(event.length) == 1 || event.start + event.length == 4096)
                << event.length;
            EXPECT_EQ(event.flags, 0xC000u);
        }
        // The same seed gives the same bytes.
        MarkovState again = learned;
        again.rng = pitch_generator_test::SeedNumber(n);
        PhraseDef second;
        again.GenerateInto(second, 4096);
        PBuffer a;
        PBuffer b;
        first.notes.Flatten(a);
        second.notes.Flatten(b);
        EXPECT_EQ(Bytes(a), Bytes(b));
        EXPECT_EQ(state.rng, again.rng);
    }
}

// ---- the "MARK" chunk

namespace
{
MarkovState RichState()
{
    MarkovState state =
        CMajorState({StepNote(7, 256, 256, 90), StepNote(9, 128, 100, 80), StepNote(-3, 512, 480)});
    Note ornament = StepNote(-5, 10, 20, -7);
    ornament.pitch = 55;
    ornament.chroma = 1;
    state.notes[1].ornaments.push_back(ornament);
    state.notes[1].groupSpan = 20;
    state.notes[1].mainOffset = 10;
    state.notes[1].pitch = 64;
    state.structure.SetTo("A:2 B:4");
    state.sourceName.SetTo("tune.mid");
    state.sourceTracks = 2;
    state.biggestLeap = 7;
    state.allowedRepetitions = 5;
    state.expectedness = 0.3f;
    state.noteRangeLow = 30;
    state.noteRangeHigh = 90;
    state.velocityFall = -3;
    state.seedAtStart = {0x1111, 0x2222};
    state.firstChosen = 3;
    return state;
}
} // namespace

TEST(MarkovChunk, RoundTripsByteForByte)
{
    const MarkovState state = RichState();
    PBuffer written;
    state.Flatten(written);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.Data()), 4), "KRAM");
    EXPECT_EQ(written.Data()[4], 2);

    const std::vector<uint8_t> stored = Bytes(written);
    PBuffer in = PBuffer::Borrow(stored.data(), static_cast<int32_t>(stored.size()));
    MarkovState read;
    ASSERT_EQ(read.Unflatten(in), 0);
    EXPECT_EQ(in.Length(), static_cast<int32_t>(stored.size())) << "the whole chunk is read";
    PBuffer again;
    read.Flatten(again);
    PBuffer original;
    state.Flatten(original);
    EXPECT_EQ(Bytes(again), Bytes(original));
    EXPECT_EQ(read.notes[1].ornaments.size(), 1u);
    EXPECT_EQ(read.notes[1].ornaments[0].velocity, -7);
    EXPECT_EQ(read.notes[2].step, -3);
    EXPECT_EQ(read.velocityFall, -3);
    EXPECT_EQ(read.structure, "A:2 B:4");
}

TEST(MarkovChunk, VersionOneAndRefusedHeaders)
{
    // Version 1 from the field list: no leap or repetition fields, no structure, no source block.
    PBuffer v1;
    v1.AddInt32(0x4D41524B);
    v1.AddUInt8(1);
    v1.AddInt32(6);    // longest chain
    v1.AddUInt8(1);    // scale option
    v1.AddUInt8(0);    // chord notes option
    v1.AddUInt8(1);    // drop out of scale
    v1.AddFloat(0.5f); // expectedness
    v1.AddInt32(40);   // grace threshold
    v1.AddInt32(36);   // range low
    v1.AddInt32(96);   // range high
    v1.AddUInt8(0);    // velocity equalisation
    v1.AddUInt8(20);   // rise
    v1.AddUInt8(4);    // fall
    for (float f : {0.1f, 0.2f, 0.3f, 0.4f})
        v1.AddFloat(f);
    v1.AddUInt8(0); // no structure
    v1.AddUInt8(0); // no source block
    v1.AddInt32(1); // one note
    v1.AddInt32(-2);
    v1.AddUInt8(0);
    v1.AddUInt8(100);
    v1.AddInt32(256);
    v1.AddInt32(256);
    v1.AddInt32(57);
    v1.AddInt32(0);
    v1.AddInt32(0);
    v1.AddInt32(0); // no ornaments
    v1.AddInt16(57);
    v1.AddInt32(2);
    v1.AddInt16(0);
    v1.AddInt16(7);
    const std::vector<uint8_t> v1Bytes = Bytes(v1);
    PBuffer v1In = PBuffer::Borrow(v1Bytes.data(), static_cast<int32_t>(v1Bytes.size()));

    MarkovState state;
    state.biggestLeap = 3;
    state.structure.SetTo("A:4");
    ASSERT_EQ(state.Unflatten(v1In), 0);
    EXPECT_EQ(state.longestChain, 6);
    EXPECT_EQ(state.dropOutOfScale, 1);
    EXPECT_EQ(state.graceThreshold, 40);
    EXPECT_EQ(state.noteRangeLow, 36);
    EXPECT_EQ(state.noteRangeHigh, 96);
    EXPECT_FLOAT_EQ(state.matchMelody, 0.4f);
    EXPECT_EQ(state.biggestLeap, 12) << "version 1 has the default leap";
    EXPECT_EQ(state.allowedRepetitions, 0);
    EXPECT_EQ(state.structure, "A:4") << "no structure text: it stays";
    EXPECT_EQ(state.firstChosen, -1);
    EXPECT_TRUE(state.sourceName.IsEmpty());
    ASSERT_EQ(state.notes.size(), 1u);
    EXPECT_EQ(state.notes[0].step, -2);
    EXPECT_EQ(state.notes[0].pitch, 57);
    EXPECT_EQ(state.rootPitch, 57);
    EXPECT_EQ(state.scaleIntervals, (std::vector<int16_t>{0, 7}));

    // Another tag or version is refused and changes nothing.
    for (const auto& [tag, version] :
         std::vector<std::pair<int32_t, uint8_t>>{{0x4D41524B, 3}, {0x4D41524B, 0}, {0x4D656C6F, 2}})
    {
        PBuffer bad;
        bad.AddInt32(tag);
        bad.AddUInt8(version);
        bad.AddInt32(9);
        const std::vector<uint8_t> badBytes = Bytes(bad);
        PBuffer badIn = PBuffer::Borrow(badBytes.data(), static_cast<int32_t>(badBytes.size()));
        MarkovState untouched = RichState();
        EXPECT_EQ(untouched.Unflatten(badIn), -1);
        EXPECT_EQ(untouched.longestChain, 4);
        EXPECT_EQ(untouched.notes.size(), 3u);
    }
}

TEST(MarkovChunk, HostileChunksAreBoundedByTheirBytes)
{
    PBuffer full;
    RichState().Flatten(full);
    const std::vector<uint8_t> bytes = Bytes(full);

    // Every cut: read without over-reading; a chunk cut before the note count has no notes.
    for (size_t cut = 5; cut < bytes.size(); ++cut)
    {
        PBuffer part = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(cut));
        MarkovState state = RichState();
        EXPECT_EQ(state.Unflatten(part), 0) << cut;
        EXPECT_LE(state.notes.size(), 3u);
        PhraseDef target;
        state.GenerateInto(target, 2048); // whatever was read must generate without fault
    }

    // A huge note count over a few bytes, and a huge ornament count.
    PBuffer huge;
    MarkovState empty = CMajorState({});
    empty.Flatten(huge);
    std::vector<uint8_t> raw = Bytes(huge);
    // The note count sits 4 + 2 + 4 bytes before the end (root pitch, interval count, 7 intervals).
    const size_t countAt = raw.size() - (2 + 4 + 7 * 2) - 4;
    raw[countAt] = 0xFF;
    raw[countAt + 1] = 0xFF;
    raw[countAt + 2] = 0xFF;
    raw[countAt + 3] = 0x7F;
    PBuffer hostile = PBuffer::Borrow(raw.data(), static_cast<int32_t>(raw.size()));
    MarkovState read;
    EXPECT_EQ(read.Unflatten(hostile), 0);
    EXPECT_LE(read.notes.size(), 2u) << "20 bytes hold the start of two notes at most";

    // Notes that take no time (all zero) cannot make the walk run for ever, nor pile up more than a few
    // hundred notes (each with its ornaments) on one tick; notes of one tick still walk to the end.
    MarkovState still = CMajorState({StepNote(7, 0, 0), StepNote(8, 0, 0), StepNote(9, 0, 0)});
    std::vector<Note> generated;
    still.ChooseStartNote(generated);
    still.Generate(1024, generated);
    EXPECT_LE(generated.size(), 300u);
    MarkovState creeping = CMajorState({StepNote(7, 1, 1), StepNote(8, 1, 1), StepNote(9, 1, 1)});
    generated.clear();
    creeping.ChooseStartNote(generated);
    creeping.Generate(1024, generated);
    EXPECT_GE(generated.size(), 1000u);
}

} // namespace markov_state_test
