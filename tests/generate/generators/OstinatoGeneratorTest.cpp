/*
 * Runs the ostinato generator on small, hand-built rhythms and checks the notes it writes into the
 * phrase and the pitches they render to over a C major song. The fixture builds a fresh phrase for
 * every run, sets parameters by key, fixes the random state and renders, so a result depends on
 * the arguments alone. Most tests compare chord note indices and scale steps with written-out
 * figures. The last one calls the helper that spreads a given number of ones over a byte mask,
 * without a phrase.
 */
#include "generate/generators/OstinatoGenerator.h"
#include "tests/generate/PitchGeneratorFixture.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <vector>

namespace ostinato_generator_test
{

namespace
{
using namespace pitch_generator_test;

class OstinatoGenerator : public PitchGeneratorFixture
{
protected:
    // Returns a copy of the generated notes, since the phrase that owns them dies at the end of
    // the call. The rendered result stays in the fixture instead.
    PhraseNoteList Run(const std::vector<std::pair<const char*, float>>& values, const PhraseNoteList& rhythm,
                       RandomState seed = kSeedA)
    {
        std::unique_ptr<PhraseInstance> phrase = Phrase("Ostinato Generator", rhythm);
        PhraseController& controller = Generator(*phrase);
        for (const auto& [key, value] : values)
            controller.SetParamValueByKey(key, value);
        controller.ParameterAt(1)->random_state = seed;
        rendered = Render(*phrase, CMajorSong());
        return phrase->definition.notes;
    }

    // Overwritten by each Run, so a test must read it before it runs the generator again.
    PhraseNoteList rendered{PhraseNoteList::kEmpty};
};

// Each hit lasts until the next one begins: Even(4, 256, 1024) gives starts 0, 256, 512 and 768,
// all 256 ticks long, with no gap.
PhraseNoteList Even(int count, int32_t step, int32_t length)
{
    std::vector<std::pair<int32_t, int32_t>> hits;
    for (int i = 0; i < count; ++i)
        hits.emplace_back(i * step, step);
    return RhythmOf(hits, length);
}

std::vector<int> Indices(const PhraseNoteList& notes)
{
    return EventField(notes, &PhraseNoteEvent::note_index);
}
std::vector<int> Steps(const PhraseNoteList& notes)
{
    return EventField(notes, &PhraseNoteEvent::steps);
}
} // namespace

TEST_F(OstinatoGenerator, FiguresRepeatsAndRoots)
{
    // "1-3-5-3" with each note twice over eight eighths.
    const PhraseNoteList twice =
        Run({{"pattern", 2}, {"repeat", 2}, {"chdbase", 0}, {"numvaria", 0}}, Even(8, 128, 1024));
    EXPECT_EQ(Indices(twice), (std::vector<int>{0, 0, 1, 1, 2, 2, 1, 1}));
    EXPECT_EQ(Steps(twice), std::vector<int>(8, 0));
    for (const PhraseNoteEvent& note : twice.events)
    {
        EXPECT_EQ(note.flags, 0x841u);
        EXPECT_EQ(note.level, PhraseNoteEvent::kStrongAccent);
    }
    // The sounding figure over the C chord: C E G E.
    Run({{"pattern", 2}, {"chdbase", 0}, {"numvaria", 0}}, Even(4, 256, 1024));
    EXPECT_EQ(Pitches(rendered), (std::vector<int>{60, 64, 67, 64}));

    // The two figures that play the opposite of their labels, and one with steps.
    EXPECT_EQ(Steps(Run({{"pattern", 13}, {"chdbase", 0}, {"numvaria", 0}}, Even(8, 128, 1024))),
              (std::vector<int>{4, 0, 3, 0, 2, 0, 1, 0}));
    EXPECT_EQ(Steps(Run({{"pattern", 14}, {"chdbase", 0}, {"numvaria", 0}}, Even(8, 128, 1024))),
              (std::vector<int>{0, 1, 0, 2, 0, 3, 0, 4}));

    // A root an octave below at events 0, 3, 6.
    const PhraseNoteList roots = Run({{"pattern", 0}, {"chdbase", 3}, {"numvaria", 0}}, Even(8, 128, 1024));
    std::vector<int> rootStarts;
    for (const PhraseNoteEvent& note : roots.events)
        if (note.oct == -1)
        {
            EXPECT_EQ(note.note_index, 0);
            rootStarts.push_back(note.start);
        }
    EXPECT_EQ(rootStarts, (std::vector<int>{0, 384, 768}));
}

TEST_F(OstinatoGenerator, RetriggerRestartsRhythmAndFigure)
{
    // Four-quarter pattern length over a rhythm of two bars whose second bar differs: once an event ends at
    // 1024 the rhythm starts again from its first event, so its second bar is never heard.
    const PhraseNoteList rhythm =
        RhythmOf({{0, 256}, {256, 256}, {512, 256}, {768, 256}, {1024, 128}, {1152, 128}}, 2048);
    const PhraseNoteList notes =
        Run({{"pattern", 0}, {"retrigger", 4}, {"chdbase", 0}, {"numvaria", 32}}, rhythm);
    // The second pass is the first one moved by 1024, so the quarter at 256 comes back at 1280 and
    // the eighths at 1024 and 1152 leave no trace.
    EXPECT_EQ(Starts(notes), (std::vector<int>{0, 256, 512, 768, 1024, 1280, 1536, 1792}));
    EXPECT_EQ(Indices(notes), (std::vector<int>{0, 1, 2, 0, 0, 1, 2, 0}));
    // Four quarters in a 4/4 window leave one changeable note, too few: nothing is changed.
    EXPECT_EQ(Steps(notes), std::vector<int>(8, 0));
}

TEST_F(OstinatoGenerator, ChangedNotesAvoidTheStartAndDownbeats)
{
    for (uint64_t n = 0; n < 40; ++n)
    {
        SCOPED_TRACE(n);
        const PhraseNoteList notes = Run({{"pattern", 2}, {"retrigger", 4}, {"chdbase", 0}, {"numvaria", 4}},
                                         Even(32, 64, 2048), SeedNumber(n));
        ASSERT_EQ(notes.CountEvents(), 32);
        // Retrigger 4 makes a window of four quarters, 1024 ticks, which is 16 events of 64 ticks.
        // Each window has to receive its own four changes.
        for (int window = 0; window < 2; ++window)
        {
            int changed = 0;
            for (int i = 0; i < 16; ++i)
            {
                const PhraseNoteEvent& note = notes.EventAt(window * 16 + i);
                // Pattern 2 has no steps of its own, so a nonzero step marks a changed note. The
                // exact count of 4 below also requires that no change is by zero steps.
                if (note.steps == 0) continue;
                ++changed;
                EXPECT_GE(i, 3);
                EXPECT_NE(note.start % kBar, 0);
                // The default intervals: +1..+3 and -1..-4 scale steps.
                EXPECT_TRUE(note.steps >= -4 && note.steps <= 3) << int{note.steps};
            }
            EXPECT_EQ(changed, 4) << window;
        }
        for (const PhraseNoteEvent& note : rendered.events)
            EXPECT_TRUE(note.note_rendered >= 0 && note.note_rendered <= 127);
    }
}

TEST_F(OstinatoGenerator, PatternPastTheTablePlaysTheLastPattern)
{
    const PhraseNoteList last = Run({{"pattern", 18}, {"chdbase", 0}, {"numvaria", 0}}, Even(16, 64, 1024));
    const PhraseNoteList beyond = Run({{"pattern", 19}, {"chdbase", 0}, {"numvaria", 0}}, Even(16, 64, 1024));
    EXPECT_EQ(Indices(beyond), Indices(last));
    // "5-1-5-1 V": 5 1 5 1 5 1 5 1 6 1 6 1 4 1 5 1.
    EXPECT_EQ(Indices(beyond), (std::vector<int>{2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0}));
    // A sixth is written as the fifth (index 2) raised one scale step and a fourth as the fifth
    // lowered one, so events 8 and 10 carry 1 and event 12 carries -1.
    EXPECT_EQ(Steps(beyond), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0}));
}

TEST(OstinatoChangeMask, SetsExactlyTheOnesAskedFor)
{
    struct Case
    {
        int size;
        int ones;
        int expected;
    };
    // The wanted count is held to 0..size: 40 ones in 10 bytes give 10, and -2 gives 0.
    for (const Case c : {Case{10, 0, 0}, Case{10, 3, 3}, Case{10, 5, 5}, Case{10, 9, 9}, Case{10, 10, 10},
                         Case{10, 40, 10}, Case{10, -2, 0}, Case{1, 1, 1}})
    {
        // Filled with 7 so that a byte the function leaves unwritten fails the check for 0 or 1.
        std::vector<char> bytes(static_cast<size_t>(c.size), 7);
        RandomState state = kSeedB;
        SetRandomOnes(bytes, c.ones, &state);
        EXPECT_EQ(std::accumulate(bytes.begin(), bytes.end(), 0), c.expected) << c.size << " " << c.ones;
        for (const char byte : bytes)
            EXPECT_TRUE(byte == 0 || byte == 1);
    }
}
} // namespace ostinato_generator_test
