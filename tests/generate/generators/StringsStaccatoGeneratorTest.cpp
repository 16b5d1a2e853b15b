#include "tests/generate/PitchGeneratorFixture.h"

#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace strings_staccato_generator_test
{

namespace
{
using namespace pitch_generator_test;

class StringsStaccatoGenerator : public PitchGeneratorFixture
{
protected:
    PhraseNoteList Run(float voices, float density, RandomState seed, int32_t length = kSongLength)
    {
        std::unique_ptr<PhraseInstance> phrase = Phrase("Strings Staccato Generator", RhythmOf({}, length));
        Generator(*phrase).SetParamValueByKey("poly", voices);
        Generator(*phrase).SetParamValueByKey("density", density);
        Generator(*phrase).ParameterAt(0)->random_state = seed;
        rendered = Render(*phrase, CMajorSong());
        return phrase->definition.notes;
    }
    PhraseNoteList rendered{PhraseNoteList::kEmpty};
};

// The voices as (note index, octave), each with its notes' starts.
std::map<std::pair<int, int>, std::vector<int>> Voices(const PhraseNoteList& notes)
{
    std::map<std::pair<int, int>, std::vector<int>> voices;
    for (const PhraseNoteEvent& note : notes.events)
        voices[{note.note_index, note.oct}].push_back(note.start);
    return voices;
}
} // namespace

TEST_F(StringsStaccatoGenerator, VoicesStackDownFromTheRoot)
{
    const auto three = Voices(Run(3, 2, kSeedA));
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(three.count({0, 1}), 1u); // the root an octave up
    EXPECT_EQ(three.count({2, 0}), 1u); // the fifth (third chord note)
    EXPECT_EQ(three.count({1, 0}), 1u); // the third
    // The fourth voice is the second root voice, switched to chord note 4 an octave down.
    const auto four = Voices(Run(4, 2, kSeedA));
    EXPECT_EQ(four.size(), 4u);
    EXPECT_EQ(four.count({3, -1}), 1u);
    for (const PhraseNoteEvent& note : rendered.events)
    {
        EXPECT_TRUE(IsChordTone(CMajorSong(), note.start, note.note_rendered)) << note.note_rendered;
        EXPECT_TRUE(note.note_rendered >= 0 && note.note_rendered <= 127);
    }
}

TEST_F(StringsStaccatoGenerator, DensitiesAndCycles)
{
    for (uint64_t n = 0; n < 30; ++n)
    {
        // Low: two notes a bar in every voice.
        for (const auto& [voice, starts] : Voices(Run(12, 0, SeedNumber(n))))
            EXPECT_EQ(starts.size(), 2u * kBars);
        // High over two bars: each voice's pattern twice, or four times for the half-bar ones.
        for (const auto& [voice, starts] : Voices(Run(9, 5, SeedNumber(n), 2 * kBar)))
        {
            std::vector<int> firstBar;
            std::vector<int> secondBar;
            for (const int start : starts)
                (start < kBar ? firstBar : secondBar).push_back(start - (start < kBar ? 0 : kBar));
            EXPECT_EQ(firstBar, secondBar);
            EXPECT_GT(firstBar.size(), 4u);
        }
    }
    // The same seed gives the same figure.
    EXPECT_EQ(Starts(Run(9, 2, kSeedB)), Starts(Run(9, 2, kSeedB)));
    for (const PhraseNoteEvent& note : Run(9, 2, kSeedB).events)
        EXPECT_EQ(note.level, 95);
}
} // namespace strings_staccato_generator_test
