#include "tests/generate/PitchGeneratorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace piano_run_generator_test
{

namespace
{
using namespace pitch_generator_test;

class PianoRunGenerator : public PitchGeneratorFixture
{
protected:
    PhraseNoteList Run(const std::vector<std::pair<const char*, float>>& values, int32_t position = 0,
                       int events = 16)
    {
        std::vector<std::pair<int32_t, int32_t>> hits;
        for (int i = 0; i < events; ++i)
            hits.emplace_back(i * 64, 64);
        std::unique_ptr<PhraseInstance> phrase =
            Phrase("Piano Run Generator", RhythmOf(hits, std::max(kBar, events * 64)));
        for (const auto& [key, value] : values)
            Generator(*phrase).SetParamValueByKey(key, value);
        phrase->start = position;
        generated = Generate(*phrase, CMajorSong());
        return phrase->rendered_notes;
    }
    PhraseNoteList generated{PhraseNoteList::kEmpty};
};
} // namespace

TEST_F(PianoRunGenerator, WaterfallRuns)
{
    // Upwards over the C triad: C E G, an octave higher each time, for "upmotion" events.
    EXPECT_EQ(Pitches(Run({{"tech", 4}, {"direction", 0}, {"upmotion", 7}})),
              (std::vector<int>{60, 64, 67, 72, 76, 79, 84}));
    // Up three, down two, then silence.
    EXPECT_EQ(Pitches(Run({{"tech", 4}, {"direction", 2}, {"upmotion", 3}, {"dnmotion", 2}})),
              (std::vector<int>{60, 64, 67, 67, 64}));
    // A four-note chord at the start (G7 in bar 3): four steps per octave.
    const std::vector<int> seventh = Pitches(Run({{"tech", 4}, {"direction", 0}, {"upmotion", 5}}, 3 * kBar));
    ASSERT_EQ(seventh.size(), 5u);
    EXPECT_EQ(seventh[4] - seventh[0], 12);
    for (const PhraseNoteEvent& note : generated.events)
    {
        EXPECT_EQ(note.flags, 0x841u);
        EXPECT_EQ(note.level, PhraseNoteEvent::kStrongAccent);
    }
}

TEST_F(PianoRunGenerator, StraddleAlternatesTwoAndOneNotes)
{
    const PhraseNoteList notes = Run({{"tech", 0}, {"direction", 0}, {"upmotion", 6}});
    std::vector<size_t> sizes;
    for (int i = 0; i < 6; ++i)
        sizes.push_back(PitchesAt(notes, i * 64).size());
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 1, 2, 1, 2, 1}));
    for (const PhraseNoteEvent& note : notes.events)
        EXPECT_TRUE(IsChordTone(CMajorSong(), note.start, note.note_rendered)) << note.note_rendered;
}

TEST_F(PianoRunGenerator, LongRunsStayMidiNotes)
{
    // Up and down without end over many events: the run climbs by octaves past the top of MIDI's notes, and
    // those notes are left out.
    for (const int technique : {0, 1, 2, 3, 4, 5})
    {
        const PhraseNoteList notes = Run(
            {{"tech", static_cast<float>(technique)}, {"direction", 4}, {"upmotion", 40}, {"dnmotion", 1}}, 0,
            300);
        EXPECT_GT(notes.events.CountItems(), 0);
        for (const PhraseNoteEvent& note : notes.events)
            EXPECT_TRUE(note.note_rendered >= 0 && note.note_rendered <= 127)
                << technique << ": " << note.note_rendered;
    }
}
} // namespace piano_run_generator_test
