// Notes re-fitted when a chord under them is changed: each keeps its place against the chord.
#include "generate/recast/RecastEngine.h"

#include "tests/generate/PitchGeneratorFixture.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
BasicChord RefitTestChord(const char* name, int32_t start, int32_t length)
{
    BasicChord chord(name);
    chord.start = start;
    chord.length = length;
    return chord;
}

// A bar of C under four notes, then the bar's chord (or the second half's) changed.
struct refit_case
{
    const char* chord;
    int32_t from;             // where the new chord starts; the rest stays C
    std::vector<int> pitches; // C4 E4 G4 B4 at each quarter before
    std::vector<int> expected;
};

// The chord library names the chords; the phrase is in C major.
class RecastChordRefit : public pitch_generator_test::PitchGeneratorFixture
{
protected:
    static void InCMajor(RecastEngine& engine)
    {
        Scale scale;
        scale.SetFromText("C Major");
        engine.SetScale(scale);
    }
};
} // namespace

TEST_F(RecastChordRefit, NotesKeepTheirPlaceAgainstTheNewChord)
{
    const refit_case cases[] = {
        // Root, third and fifth become the new chord's; a passing note keeps its steps from a chord tone.
        {"F", 0, {60, 64, 67, 71}, {65, 69, 72, 76}},
        {"Am", 0, {60, 64, 67, 71}, {69, 72, 76, 79}},
        // Only the notes under the changed half move: C's fifth and seventh become G's.
        {"G", 512, {60, 64, 67, 71}, {60, 64, 74, 77}},
        // The same chord: nothing moves.
        {"C", 0, {60, 64, 67, 71}, {60, 64, 67, 71}},
    };
    for (const refit_case& c : cases)
    {
        SCOPED_TRACE(std::string(c.chord) + " from " + std::to_string(c.from));
        RecastEngine engine;
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 1024;
        for (size_t i = 0; i < c.pitches.size(); ++i)
            notes.AddEvent(
                PhraseNoteEvent(static_cast<int32_t>(i) * 256, 256, static_cast<int16_t>(c.pitches[i]), 100));
        engine.LoadFromNoteList(notes);
        InCMajor(engine);
        if (c.from == 0)
            engine.SetChords({RefitTestChord("C", 0, 1024)});
        else
            engine.SetChords({RefitTestChord("C", 0, c.from), RefitTestChord("C", c.from, 1024 - c.from)});
        const int history = engine.CountHistory();
        std::vector<BasicChord> changed = engine.GetChords();
        BasicChord replacement = RefitTestChord(c.chord, changed.back().start, changed.back().length);
        changed.back() = replacement;
        const int moved = engine.RefitNotesToChords(changed);
        std::vector<int> heard;
        for (const PhraseNoteEvent& event : engine.GetNotes().events)
            heard.push_back(event.note_rendered);
        EXPECT_EQ(heard, c.expected);
        EXPECT_EQ(engine.GetChords().back().root % 12, replacement.root % 12);
        EXPECT_EQ(engine.CountHistory(), history + (moved > 0 ? 1 : 0)) << "one step when anything moved";
    }
}

TEST_F(RecastChordRefit, LockedNotesKeepTheirPitchAndUndoGivesTheOldPitchesBack)
{
    RecastEngine engine;
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 1024;
    notes.AddEvent(PhraseNoteEvent(0, 512, 60, 100));
    notes.AddEvent(PhraseNoteEvent(512, 512, 64, 100));
    notes.EventAt(0).flags |= PhraseNoteEvent::kFrozen;
    engine.LoadFromNoteList(notes);
    InCMajor(engine);
    engine.SetChords({RefitTestChord("C", 0, 1024)});
    EXPECT_EQ(engine.RefitNotesToChords({RefitTestChord("F", 0, 1024)}), 1);
    ASSERT_EQ(engine.GetNotes().CountEvents(), 2);
    EXPECT_EQ(engine.GetNotes().EventAt(0).note_rendered, 60) << "locked";
    EXPECT_EQ(engine.GetNotes().EventAt(1).note_rendered, 69);
    ASSERT_TRUE(engine.Undo());
    EXPECT_EQ(engine.GetNotes().EventAt(1).note_rendered, 64);
}
