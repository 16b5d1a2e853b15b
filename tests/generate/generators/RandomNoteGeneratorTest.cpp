/*
 * Builds a one-generator phrase with chosen pitch and velocity ranges and a fixed random state,
 * renders it over the C major song and checks the single resulting note. The helper hands back the
 * definition's notes and keeps the rendered ones in a member, so the test can compare stored
 * values with sounding pitches.
 */
#include "tests/generate/PitchGeneratorFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace random_note_generator_test
{

namespace
{
using namespace pitch_generator_test;

class RandomNoteGenerator : public PitchGeneratorFixture
{
protected:
    PhraseNoteList Run(float lowNote, float highNote, float lowVelocity, float highVelocity, RandomState seed)
    {
        std::unique_ptr<PhraseInstance> phrase = Phrase("Random Note Generator");
        PhraseController& controller = Generator(*phrase);
        controller.SetParamValue(0, lowNote);
        controller.SetParamValue2(0, highNote);
        controller.SetParamValue(1, lowVelocity);
        controller.SetParamValue2(1, highVelocity);
        controller.ParameterAt(0)->random_state = seed;
        rendered = Render(*phrase, CMajorSong());
        // Returned by value because the phrase is destroyed when this call ends; the member copy
        // lasts only until the next call overwrites it.
        return phrase->definition.notes;
    }
    PhraseNoteList rendered{PhraseNoteList::kEmpty};
};
} // namespace

TEST_F(RandomNoteGenerator, OneNoteOverThePhraseInsideBothRanges)
{
    std::map<int, int> extremes;
    for (uint64_t n = 0; n < 200; ++n)
    {
        const PhraseNoteList notes = Run(48, 72, 30, 90, SeedNumber(n));
        ASSERT_EQ(notes.CountEvents(), 1);
        const PhraseNoteEvent& note = notes.EventAt(0);
        EXPECT_EQ(note.start, 0);
        EXPECT_EQ(note.length, kSongLength);
        EXPECT_EQ(note.flags, PhraseNoteEvent::kAbsolute);
        EXPECT_TRUE(note.level >= 30 && note.level <= 90) << int{note.level};
        const int pitch = rendered.EventAt(0).note_rendered;
        EXPECT_TRUE(pitch >= 48 && pitch <= 72) << pitch;
        // Key 0 counts pitches on either end of the range, key 1 those between: 48 goes to 0, 60
        // to 1.
        ++extremes[pitch == 48 || pitch == 72 ? 0 : 1];
    }
    // An even draw over the 25 pitches would put about 16 of 200 on the ends, whereas clamping a
    // wider draw would pile them up there.
    EXPECT_GT(extremes[1], extremes[0]);

    // A range of one note, and one given upside down (drawn from its high end down).
    EXPECT_EQ(Run(60, 60, 100, 100, kSeedA).EventAt(0).note_index, 60);
    for (uint64_t n = 0; n < 50; ++n)
    {
        const int pitch = Run(70, 50, 0, 127, SeedNumber(n)).EventAt(0).note_index;
        EXPECT_TRUE(pitch >= 50 && pitch <= 70) << pitch;
    }
    // Stored values no slider gives stay MIDI values.
    const PhraseNoteEvent wild = Run(-500, 9000, 300, -7, kSeedB).EventAt(0);
    EXPECT_TRUE(wild.note_index >= 0 && wild.level >= 0);
}
} // namespace random_note_generator_test
