#include "PitchGeneratorFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace pitch_generator_facts_test
{

namespace
{
using namespace pitch_generator_test;

std::string Json(const char* kind, const char* name, const std::vector<int>& pcs)
{
    std::string list;
    for (const int pc : pcs)
        list += (list.empty() ? "" : ",") + std::to_string(pc);
    return std::string("{\"kind\":\"") + kind + "\",\"name\":\"" + name + "\",\"pcs\":[" + list + "]}";
}

class PitchGeneratorFacts : public PitchGeneratorFixture
{
};
} // namespace

// The hand-written pitch classes the generator tests check against are those of an outside implementation.
TEST_F(PitchGeneratorFacts, AgreeWithTonal)
{
    std::string facts;
    for (const Progression* song : Songs())
    {
        facts += (facts.empty() ? "" : ",\n") + Json("scale", song->tonalScale, song->scalePcs);
        for (const ChordFact& chord : song->chords)
            facts += ",\n" + Json("chord", chord.tonalName, chord.pcs);
    }
    CheckFactsWithTonal("[\n" + facts + "\n]\n");
}

// The songs the generators run in hold what the facts say: the real libraries read every chord and scale
// text, and the resolved chord notes and the scale carry exactly the facts' pitch classes.
TEST_F(PitchGeneratorFacts, SongsResolveToTheFactsThroughTheRealLibraries)
{
    for (const Progression* song : Songs())
    {
        SCOPED_TRACE(song->label);
        const std::unique_ptr<RenderContext> context = Context(*song);
        const Scale* scale = context->GetScaleAt(0);
        std::vector<int> scalePcs;
        for (int pc = 0; pc < 12; ++pc)
            if (scale->ContainsNote(pc)) scalePcs.push_back(pc);
        std::vector<int> expected = song->scalePcs;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(scalePcs, expected);
        for (int bar = 0; bar < kBars; ++bar)
        {
            const BasicChord* chord = context->GetChordAt(bar * kBar + 100);
            const ChordFact& fact = song->chords[static_cast<size_t>(bar)];
            ASSERT_EQ(chord->notes.Count(), static_cast<int>(fact.pcs.size())) << fact.text;
            for (int i = 0; i < chord->notes.Count(); ++i)
                EXPECT_EQ(PitchClass(chord->notes[i]), fact.pcs[static_cast<size_t>(i)])
                    << fact.text << " " << i;
        }
    }
}

// The fixed rhythm is what the generator tables are written over.
TEST_F(PitchGeneratorFacts, FixedRhythmIsSixHitsABar)
{
    const PhraseNoteList rhythm = FixedRhythm();
    EXPECT_EQ(rhythm.length, kSongLength);
    ASSERT_EQ(rhythm.CountEvents(), 24);
    EXPECT_EQ(rhythm.EventAt(6).start, kBar);
    EXPECT_EQ(rhythm.EventAt(23).length, 64);
}
} // namespace pitch_generator_facts_test
