// "Randomize progression": a formula of the scale's tonality with the asked number of chords under the
// phrase, spread over it, and the notes re-fitted to it.
#include "generate/recast/RecastEngine.h"

#include "tests/generate/PitchGeneratorFixture.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks that a progression formula replaces the chords under a phrase and that the notes move
// with them. Formulas are built from chord names, and the fixture loads a recaster with a four-bar
// phrase, a scale, chords and a fixed random state. Each test then calls RandomizeProgression and
// compares chord roots, chord lengths, note pitches or the message. The chord count has to be set
// in the options before that call, and a different random state has to be set after Prepare, which
// writes its own.
RecastEngine::ProgressionFormula RecastTestFormula(std::vector<const char*> names, bool major,
                                                   std::vector<int32_t> lengths = {})
{
    RecastEngine::ProgressionFormula formula;
    formula.major = major;
    for (size_t i = 0; i < names.size(); ++i)
    {
        BasicChord chord(names[i]);
        // A chord without a given length gets 0. The cases below expect such formulas to be
        // divided over the phrase in whole beats.
        chord.length = i < lengths.size() ? lengths[i] : 0;
        formula.chords.push_back(chord);
    }
    return formula;
}

// Shared setup: the phrase starts under plain C chords, so a changed root can only come from the
// formula.
class RecastProgression : public pitch_generator_test::PitchGeneratorFixture
{
protected:
    // Four bars with an E4 on every bar's first beat, under C for the whole phrase.
    void Prepare(RecastEngine& engine, const char* scaleText, std::vector<int32_t> chordLengths = {4096})
    {
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 4096;
        // The notes start at 0, 1024, 2048 and 3072, so four equal chords each get exactly one
        // note.
        for (int bar = 0; bar < 4; ++bar)
            notes.AddEvent(PhraseNoteEvent(bar * 1024, 256, 64, 100));
        engine.LoadFromNoteList(notes);
        Scale scale;
        scale.SetFromText(scaleText);
        engine.SetScale(scale);
        std::vector<BasicChord> chords;
        int32_t start = 0;
        // The chords are laid end to end; the lengths must add up to 4096 to cover the phrase, as
        // 512 + 512 + 3072 does.
        for (int32_t length : chordLengths)
        {
            BasicChord chord("C");
            chord.start = start;
            chord.length = length;
            chords.push_back(chord);
            start += length;
        }
        engine.SetChords(chords);
        engine.SetRandomState(RandomState{0x1234, 0x5678});
    }
    // Roots are reduced to pitch classes, so the expectations don't depend on the octave a chord
    // is stored in.
    static std::vector<int> Roots(const RecastEngine& engine)
    {
        std::vector<int> roots;
        for (const BasicChord& chord : engine.GetChords())
            roots.push_back(chord.root % 12);
        return roots;
    }
    static std::vector<int32_t> Lengths(const RecastEngine& engine)
    {
        std::vector<int32_t> lengths;
        for (const BasicChord& chord : engine.GetChords())
            lengths.push_back(chord.length);
        return lengths;
    }

    // Named once the chord library is loaded.
    void SetUp() override
    {
        PitchGeneratorFixture::SetUp();
        // No two formulas share both tonality and chord count, so a test asking for a count has
        // one candidate and the random state can't change its result. The minor formula must stay
        // last, because a test below takes it with back().
        formulas = {
            RecastTestFormula({"I", "V", "VIm", "IV"}, true),
            RecastTestFormula({"I", "IV", "V"}, true, {1024, 1024, 2048}),
            RecastTestFormula({"I", "IV", "V", "VIm", "IIm"}, true),
            RecastTestFormula({"Im", "VII", "VI", "V"}, false),
        };
    }

    std::vector<RecastEngine::ProgressionFormula> formulas;
};
} // namespace

TEST_F(RecastProgression, AFormulaOfTheTonalityAndCountIsSpreadOverThePhrase)
{
    struct progression_case
    {
        const char* scale;
        int16_t count;
        std::vector<int32_t> before; // the chord lengths under the phrase before
        std::vector<int> roots;
        std::vector<int32_t> lengths;
    };
    // Five chords over 4096 would change every 819.2. Rounded to the nearest 256 the changes fall
    // at 768, 1536, 2560 and 3328, which makes the middle chord 1024 long and the others 768.
    const progression_case cases[] = {
        {"C Major", 4, {4096}, {0, 7, 9, 5}, {1024, 1024, 1024, 1024}},
        // The formula's own lengths share the phrase.
        {"C Major", 3, {4096}, {0, 5, 7}, {1024, 1024, 2048}},
        {"C Major", 5, {4096}, {0, 5, 7, 9, 2}, {768, 768, 1024, 768, 768}},
        {"A Minor", 4, {4096}, {9, 7, 5, 4}, {1024, 1024, 1024, 1024}},
        // "Same": as many chords as now, in their places.
        {"C Major", 0, {512, 512, 3072}, {0, 5, 7}, {512, 512, 3072}},
    };
    for (const progression_case& c : cases)
    {
        SCOPED_TRACE(std::string(c.scale) + " " + std::to_string(c.count));
        RecastEngine engine;
        Prepare(engine, c.scale, c.before);
        engine.options.fProgressionChordCount = c.count;
        ASSERT_TRUE(engine.RandomizeProgression(formulas));
        EXPECT_EQ(Roots(engine), c.roots);
        EXPECT_EQ(Lengths(engine), c.lengths);
        EXPECT_TRUE(engine.GetMessage().IsEmpty());
    }
}

TEST_F(RecastProgression, TheNotesFollowTheNewChords)
{
    RecastEngine engine;
    Prepare(engine, "C Major");
    engine.options.fProgressionChordCount = 4;
    ASSERT_TRUE(engine.RandomizeProgression(formulas));
    // C's third on each bar becomes the third of C, G, Am and F.
    std::vector<int> classes;
    // The pitch classes are E over C, B over G, C over Am and A over F.
    for (const PhraseNoteEvent& event : engine.GetNotes().events)
        classes.push_back(event.note_rendered % 12);
    EXPECT_EQ(classes, (std::vector<int>{4, 11, 0, 9}));
}

TEST_F(RecastProgression, NoFormulaOfTheTonalityLeavesTheChordsAndSaysSo)
{
    RecastEngine engine;
    Prepare(engine, "C Major");
    // The scale is major and the only formula minor, so it is refused whatever the chord count.
    const std::vector<RecastEngine::ProgressionFormula> minorOnly{formulas.back()};
    EXPECT_FALSE(engine.RandomizeProgression(minorOnly));
    EXPECT_EQ(Roots(engine), (std::vector<int>{0}));
    EXPECT_EQ(engine.GetMessage(), PString("No progression found."));
    EXPECT_EQ(engine.GetMessageColour(), RecastEngine::kMessageColour);
}

// Among several fitting formulas the pick follows the recaster's random state: the same state, the same
// progression.
TEST_F(RecastProgression, TheSameRandomStatePicksTheSameFormula)
{
    // The five formulas differ only in their second chord, whose root is 2, 4, 5, 7 or 9, so the
    // roots alone tell which one was picked.
    std::vector<RecastEngine::ProgressionFormula> many;
    for (const char* second : {"IIm", "IIIm", "IV", "V", "VIm"})
        many.push_back(RecastTestFormula({"I", second, "IV", "V"}, true));
    std::vector<int> first;
    bool different = false;
    for (uint64_t seed : {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull,
                          0x2545F4914F6CDD1Dull, 0x5851F42D4C957F2Dull, 0x14057B7EF767814Full})
    {
        // Two fresh recasters run from each seed, so nothing carried over from an earlier run can
        // make the picks agree.
        std::vector<int> picked[2];
        for (auto& roots : picked)
        {
            RecastEngine engine;
            Prepare(engine, "C Major");
            // This replaces the state Prepare has just set; set before Prepare, it would be
            // overwritten and every seed would pick alike.
            engine.SetRandomState(RandomState{seed, seed ^ 0xA5A5A5A5A5A5A5A5ull});
            engine.options.fProgressionChordCount = 4;
            ASSERT_TRUE(engine.RandomizeProgression(many));
            roots = Roots(engine);
        }
        EXPECT_EQ(picked[0], picked[1]) << seed;
        if (first.empty()) first = picked[0];
        // One seed whose pick differs from the first seed's is enough.
        different = different || picked[0] != first;
    }
    EXPECT_TRUE(different) << "every seed picked the same formula";
}
