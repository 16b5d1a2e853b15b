/*
 * Checks that the recast engine turns a chord phrase into a melody and that it detects scale and
 * chords from notes alone. The melody tests share one sixteen-note phrase and one preparation
 * routine, run the generator, then regroup its notes by onset so that rhythm and pitch can be
 * compared in one map. The detection test sets no library, chords or random state, and works from
 * the loaded notes.
 */
#include "generate/recast/RecastEngine.h"

#include "tests/generate/PitchGeneratorFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

using Event = PhraseNoteEvent;

class RecastMelody : public pitch_generator_test::PitchGeneratorFixture
{
protected:
    // Four-note chords on every half note of two bars: C, C, F, F.
    static PhraseNoteList ChordPhrase()
    {
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = 2048;
        // Each row sounds at k * 512 for 480 ticks, so a chord ends 32 ticks before the next one
        // starts and no two rows overlap.
        const int chords[4][4] = {{48, 52, 55, 60}, {48, 52, 55, 60}, {53, 57, 60, 65}, {53, 57, 60, 65}};
        for (int k = 0; k < 4; ++k)
            for (const int pitch : chords[k])
                list.AddEvent(Event(k * 512, 480, pitch, 100));
        list.SortEvents();
        return list;
    }

    // The chord track changes at 1024, exactly where the notes go from C to F. The random state is
    // fixed so that two engines prepared here can be compared note for note.
    void Prepare(RecastEngine& engine, const PhraseNoteList& notes)
    {
        engine.SetPhraseLibrary(phrases.get());
        BasicChord c("C");
        c.start = 0;
        c.length = 1024;
        BasicChord f("F");
        f.start = 1024;
        f.length = 1024;
        engine.SetChords({c, f});
        engine.LoadFromNoteList(notes);
        engine.SetRandomState(RandomState{0x1111, 0x2222});
    }

    // Notes by start: the pitches starting there.
    static std::map<int, std::vector<int>> RecastMelodyByStart(const PhraseNoteList& list)
    {
        // Keyed by start, so comparing two maps checks onsets and pitches together; a chord shows
        // up as several pitches under one key.
        std::map<int, std::vector<int>> out;
        for (const Event& e : list.events)
            out[e.start].push_back(e.note_rendered);
        return out;
    }
};

} // namespace

TEST_F(RecastMelody, ChordsBecomeOneMelodyLineOnTheSameOnsets)
{
    RecastEngine engine;
    Prepare(engine, ChordPhrase());
    ASSERT_TRUE(engine.GenerateMelodyV2());
    EXPECT_EQ(engine.GetAlgorithm(), recast_algorithm::kMelody);
    const auto byStart = RecastMelodyByStart(engine.GetNotes());
    // Sixteen notes must shrink to four onsets, and the loop then demands one pitch on each.
    ASSERT_EQ(byStart.size(), 4u);
    for (const auto& [start, pitches] : byStart)
    {
        EXPECT_EQ(start % 512, 0);
        ASSERT_EQ(pitches.size(), 1u) << start;
        EXPECT_GE(pitches[0], engine.options.fMelodyLow);
        EXPECT_LE(pitches[0], engine.options.fMelodyHigh);
    }

    // The same state gives the same melody.
    RecastEngine again;
    Prepare(again, ChordPhrase());
    again.GenerateMelodyV2();
    EXPECT_EQ(RecastMelodyByStart(again.GetNotes()), byStart);
}

TEST_F(RecastMelody, LockedNotesStayAndAFullyLockedPhraseIsLeftAlone)
{
    PhraseNoteList phrase = ChordPhrase();
    // The first two chords are locked: they stay whole, the melody follows after them.
    for (Event& e : phrase.events)
        if (e.start < 1024) e.flags |= Event::kFrozen;
    RecastEngine engine;
    Prepare(engine, phrase);
    ASSERT_TRUE(engine.GenerateMelodyV2());
    const auto byStart = RecastMelodyByStart(engine.GetNotes());
    ASSERT_EQ(byStart.size(), 4u);
    EXPECT_EQ(byStart.at(0), (std::vector<int>{48, 52, 55, 60}));
    EXPECT_EQ(byStart.at(512), (std::vector<int>{48, 52, 55, 60}));
    // Only the count is checked here, because the pitch depends on the random state.
    EXPECT_EQ(byStart.at(1024).size(), 1u);
    EXPECT_EQ(byStart.at(1536).size(), 1u);

    for (Event& e : phrase.events)
        e.flags |= Event::kFrozen;
    RecastEngine locked;
    Prepare(locked, phrase);
    EXPECT_FALSE(locked.GenerateMelodyV2());
    EXPECT_EQ(RecastMelodyByStart(locked.GetNotes()), RecastMelodyByStart(phrase));

    // Without the phrase library there is no generator to run.
    RecastEngine bare;
    bare.LoadFromNoteList(ChordPhrase());
    EXPECT_FALSE(bare.GenerateMelodyV2());
    // A refused run must leave all 4 * 4 loaded notes in place.
    EXPECT_EQ(bare.GetNotes().CountEvents(), 16);
}

TEST_F(RecastMelody, ScalesAndChordsAreDetectedFromTheNotes)
{
    // Chords: C major for a bar, then F major.
    RecastEngine engine;
    engine.LoadFromNoteList(ChordPhrase());
    engine.RedetectScaleAndChords();
    EXPECT_FALSE(engine.IsMonophonic());
    ASSERT_EQ(engine.GetChords().size(), 2u);
    Scale scale = engine.GetScale();
    EXPECT_EQ(engine.GetChords()[0].start, 0);
    EXPECT_EQ(engine.GetChords()[1].start, 1024);
    EXPECT_EQ(engine.GetChords()[1].start + engine.GetChords()[1].length, 2048);
    // 64 and 67 lie an octave above the played 52 and 55, so the chord has to match by pitch class
    // and not by the sounding notes.
    EXPECT_TRUE(engine.GetChords()[0].ContainsPitch(64, &scale) &&
                engine.GetChords()[0].ContainsPitch(67, &scale));
    EXPECT_TRUE(engine.GetChords()[1].ContainsPitch(69, &scale) &&
                engine.GetChords()[1].ContainsPitch(65, &scale));
    ASSERT_FALSE(engine.GetScaleCandidates().empty());
    // D (2) is never played and must come from the scale. B and B flat are left out, as C major
    // and F major differ only there.
    for (const int pc : {0, 2, 4, 5, 7, 9})
        EXPECT_TRUE(engine.GetScale().ContainsNote(pc)) << pc;

    // One line in A minor: a single tonic chord over the whole phrase.
    PhraseNoteList line(PhraseNoteList::kEmpty);
    line.length = 2048;
    const int pitches[] = {57, 60, 64, 57, 59, 62, 64, 57};
    for (int k = 0; k < 8; ++k)
        line.AddEvent(Event(k * 256, 256, pitches[k], 100));
    engine.LoadFromNoteList(line);
    engine.RedetectScaleAndChords();
    EXPECT_TRUE(engine.IsMonophonic());
    ASSERT_EQ(engine.GetChords().size(), 1u);
    EXPECT_EQ(engine.GetChords()[0].length, 2048);
    // G (7) is not in the line, so it too must come from the detected scale; F and F sharp are
    // neither played nor tested.
    for (const int pc : {0, 2, 4, 7, 9, 11})
        EXPECT_TRUE(engine.GetScale().ContainsNote(pc)) << pc;
}
