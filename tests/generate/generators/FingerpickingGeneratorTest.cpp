/*
 * Checks a generator that spreads a rhythm over numbered strings, with a bass part on the bar
 * starts and picked upper strings elsewhere, or with a written pattern in place of both. Run sets
 * up one phrase, renders it against a C major song and returns the phrase's own notes, whose
 * note_index tells the string, while the rendered pitches stay in a member. String choices can be
 * random, so the default behaviour is checked over many seeds. The pattern text parser is also
 * tested alone, through its bit masks.
 */
#include "generate/generators/FingerpickingGenerator.h"
#include "tests/generate/PitchGeneratorFixture.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace fingerpicking_generator_test
{

namespace
{
using namespace pitch_generator_test;

class FingerpickingGenerator : public PitchGeneratorFixture
{
protected:
    PhraseNoteList Run(const std::vector<std::pair<const char*, float>>& values, const PhraseNoteList& rhythm,
                       const char* pattern = "", const char* notes = nullptr, RandomState seed = kSeedA)
    {
        std::unique_ptr<PhraseInstance> phrase = Phrase("Fingerpicking Generator", rhythm);
        PhraseController& controller = Generator(*phrase);
        for (const auto& [key, value] : values)
            controller.SetParamValueByKey(key, value);
        // The pattern and the note set are texts held in a parameter's format, not in its value,
        // so SetParamValueByKey cannot set them.
        controller.ParameterAt(controller.FindParameter("pattern"))->format = PString(pattern);
        if (notes != nullptr) controller.ParameterAt(0)->format = PString(notes);
        controller.ParameterAt(1)->random_state = seed;
        rendered = Render(*phrase, CMajorSong());
        return phrase->definition.notes;
    }

    PhraseNoteList rendered{PhraseNoteList::kEmpty};
};

PhraseNoteList Eighths(int bars)
{
    std::vector<std::pair<int32_t, int32_t>> hits;
    for (int i = 0; i < bars * 8; ++i)
        hits.emplace_back(i * 128, 128);
    return RhythmOf(hits, bars * kBar);
}

// The note indices sounding at each start, in start order.
std::map<int, std::multiset<int>> Strings(const PhraseNoteList& notes)
{
    // A multiset keeps a string that is struck twice on the same tick, which a plain set would
    // hide.
    std::map<int, std::multiset<int>> at;
    for (const PhraseNoteEvent& note : notes.events)
        at[note.start].insert(note.note_index);
    return at;
}
} // namespace

TEST_F(FingerpickingGenerator, DefaultsPutTheBassOnBarsAndPickTheUpperStrings)
{
    for (uint64_t n = 0; n < 30; ++n)
    {
        SCOPED_TRACE(n);
        const PhraseNoteList notes = Run({}, FixedRhythm(), "", nullptr, SeedNumber(n));
        ASSERT_EQ(Strings(notes).size(), 24u);
        for (const PhraseNoteEvent& note : notes.events)
        {
            // The "#n" items of the note set are chord notes; the generator marks them generated.
            EXPECT_EQ(note.flags & 0x801u, 0x801u);
            if (note.start % kBar == 0)
            {
                EXPECT_EQ(note.note_index, 0) << note.start;
            }
            else
            {
                EXPECT_TRUE(note.note_index >= 1 && note.note_index <= 4) << note.start;
            }
        }
        // Sustained: each note lasts until its string sounds again, or to the end.
        for (int i = 0; i < notes.CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = notes.EventAt(i);
            int32_t until = kSongLength;
            // The inner loop takes the first later event on the same string, which relies on the
            // events being in start order. Requiring a greater start keeps a double on the same
            // tick from giving a length of 0.
            for (int j = i + 1; j < notes.CountEvents(); ++j)
                if (notes.EventAt(j).note_index == note.note_index && notes.EventAt(j).start > note.start)
                {
                    until = notes.EventAt(j).start;
                    break;
                }
            EXPECT_EQ(note.length, until - note.start) << i;
        }
        // The bass sounds the lowest chord note of each bar.
        for (const PhraseNoteEvent& note : rendered.events)
            if (note.start % kBar == 0)
            {
                EXPECT_EQ(PitchClass(note.note_rendered), ChordAt(CMajorSong(), note.start).pcs.front());
            }
    }
}

TEST_F(FingerpickingGenerator, TwoBassStringsAlternateAndRestartAtTheRetrigger)
{
    // Retrigger every 12 quarters: bars 0, 1, 2 take strings 0, 1, 0; bar 3 starts the count again.
    const PhraseNoteList notes = Run({{"bass", 2}, {"retrigger", 12}, {"sustain", 0}}, Eighths(4));
    std::vector<int> bass;
    for (const PhraseNoteEvent& note : notes.events)
        if (note.start % kBar == 0) bass.push_back(note.note_index);
    EXPECT_EQ(bass, (std::vector<int>{0, 1, 0, 0}));
    for (const PhraseNoteEvent& note : notes.events)
        if (note.start % kBar != 0)
        {
            // Two bass strings take indices 0 and 1, so picking begins at 2.
            EXPECT_GE(note.note_index, 2);
        }
}

TEST_F(FingerpickingGenerator, CustomPatternIgnoresTheDedicatedBass)
{
    const PhraseNoteList notes = Run({{"sustain", 0}}, Eighths(1), "6 53 4 21");
    const std::map<int, std::multiset<int>> at = Strings(notes);
    // A digit d stands for index 6 - d, so 53 plays 1 and 3 together, and 21 plays 4 and 5. The
    // eight hits run through the cycle twice, which puts string 0 at tick 512, in the middle of
    // the bar, where the default bass would not play.
    const std::vector<std::multiset<int>> cycle = {{0}, {1, 3}, {2}, {4, 5}};
    ASSERT_EQ(at.size(), 8u);
    int i = 0;
    for (const auto& [start, strings] : at)
    {
        EXPECT_EQ(strings, cycle[static_cast<size_t>(i % 4)]) << start;
        ++i;
    }
    // Plain lengths without sustain.
    for (const PhraseNoteEvent& note : notes.events)
        EXPECT_EQ(note.length, 128);
}

TEST_F(FingerpickingGenerator, NoUpperStringPlaysEverythingOnTheBass)
{
    // The note set has a single item, so index 0 is the only string, and the second bass string
    // asked for falls back to it as well.
    const PhraseNoteList notes = Run({{"bass", 2}, {"sustain", 0}}, Eighths(2), "", "#1");
    ASSERT_EQ(notes.CountEvents(), 16);
    for (const PhraseNoteEvent& note : notes.events)
        EXPECT_EQ(note.note_index, 0);
}

TEST(FingerpickingPattern, ParsesTokens)
{
    struct Case
    {
        const char* text;
        std::vector<uint32_t> masks;
    };
    // Digit d sets bit 6 - d: 53 gives 2 + 8 = 10. A token without a digit from 1 to 6 gives 1,
    // the lowest string. Quotes keep a space inside one token, so 6 and 5 make 1 + 2 = 3, and the
    // escaped quote between 6 and 1 adds no bit, 1 + 32 = 33.
    const Case cases[] = {
        {"6 53 4 21", {1, 10, 4, 48}}, {"  6   5  ", {1, 2}}, {"x 7", {1, 1}},
        {"\"6 5\" 4", {3, 4}},         {"\"6\\\"1\"", {33}},  {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePickingPattern(c.text), c.masks) << c.text;
}
} // namespace fingerpicking_generator_test
