/*
 * Checks a scale run whose steps each sound a two-note chord, with lower voices added in octaves
 * when more than two are asked for. Run builds a phrase on a rhythm, sets the generator by
 * parameter keys, generates against a song and returns the rendered notes, leaving the result of
 * Generate in a member for flag checks. Pitches are compared per onset with tables, then checked
 * for scale membership over several songs and intervals.
 */
#include "tests/generate/PitchGeneratorFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace dyads_run_generator_test
{

namespace
{
using namespace pitch_generator_test;

class DyadsRunGenerator : public PitchGeneratorFixture
{
protected:
    PhraseNoteList Run(const std::vector<std::pair<const char*, float>>& values, const PhraseNoteList& rhythm,
                       const Progression& song = CMajorSong())
    {
        std::unique_ptr<PhraseInstance> phrase = Phrase("Dyads Run Generator", rhythm);
        for (const auto& [key, value] : values)
            Generator(*phrase).SetParamValueByKey(key, value);
        generated = Generate(*phrase, song);
        // The phrase is destroyed on return, so the notes go out as a copy.
        return phrase->rendered_notes;
    }
    PhraseNoteList generated{PhraseNoteList::kEmpty};
};

const PhraseNoteList& FourEighths()
{
    static const PhraseNoteList rhythm = RhythmOf({{0, 128}, {128, 128}, {256, 128}, {384, 128}}, 512);
    return rhythm;
}
} // namespace

TEST_F(DyadsRunGenerator, ParallelThirdsAndLowerVoices)
{
    const PhraseNoteList thirds = Run({{"direction", 0}, {"interval", 0}, {"poly", 2}}, FourEighths());
    const std::vector<std::vector<int>> expected = {{60, 64}, {62, 65}, {64, 67}, {65, 69}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PitchesAt(thirds, i * 128), expected[static_cast<size_t>(i)]) << i;
    for (const PhraseNoteEvent& note : generated.events)
        EXPECT_EQ(note.flags, PhraseNoteEvent::kScaleDegreeSemi);

    // Four voices: below each dyad its upper note and the run's own degree an octave down.
    const PhraseNoteList four = Run({{"direction", 0}, {"interval", 0}, {"poly", 4}}, FourEighths());
    EXPECT_EQ(PitchesAt(four, 0), (std::vector<int>{48, 52, 60, 64}));
    EXPECT_EQ(PitchesAt(four, 384), (std::vector<int>{53, 57, 65, 69}));

    // Downwards by octaves, with twelve voices: every voice a C, from five octaves below up.
    const PhraseNoteList octaves = Run({{"direction", 1}, {"interval", 5}, {"poly", 12}}, FourEighths());
    // Twelve voices are six octave dyads, from 60 and 72 down to 0 and 12, which is why the inner
    // pitches appear twice. A degree lower the deepest would be -1, so eleven remain.
    EXPECT_EQ(PitchesAt(octaves, 0), (std::vector<int>{0, 12, 12, 24, 24, 36, 36, 48, 48, 60, 60, 72}));
    // One degree lower the deepest voice would fall below MIDI note 0: it is left out.
    EXPECT_EQ(PitchesAt(octaves, 128), (std::vector<int>{11, 11, 23, 23, 35, 35, 47, 47, 59, 59, 71}));
}

TEST_F(DyadsRunGenerator, EveryNoteIsAScaleNote)
{
    for (const Progression* song : Songs())
        for (const int interval : {0, 1, 2, 3, 4, 5})
        {
            const PhraseNoteList notes =
                Run({{"interval", static_cast<float>(interval)}, {"poly", 3}}, FixedRhythm(), *song);
            // Three voices on 24 hits make 72 notes; a voice left out would fail here.
            ASSERT_EQ(notes.CountEvents(), 3 * 24);
            for (const PhraseNoteEvent& note : notes.events)
                EXPECT_TRUE(IsScaleTone(*song, note.note_rendered))
                    << song->label << " " << note.note_rendered;
        }
}
} // namespace dyads_run_generator_test
