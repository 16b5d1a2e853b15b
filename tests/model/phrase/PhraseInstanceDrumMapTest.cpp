#include "library/DrumMap.h"
#include "model/phrase/PhraseInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
drummap GeneralMIDI()
{
    drummap map;
    map.SetName("GM");
    map.AddEntry("Bass Drum 1", 36, 1);
    map.AddEntry("Acoustic Snare", 38, 1);
    map.AddEntry("Closed Hi-Hat", 42, 1);
    map.AddEntry("Open Hi-Hat", 46, 1);
    map.AddEntry("Crash Cymbal 1", 49, 1);
    map.AddEntry("Hidden Clap", 39, 0); // not a row: never recorded
    return map;
}

// Our own kit: renamed, abbreviated and moved drums, and no crash.
drummap OwnKit()
{
    drummap map;
    map.SetName("Own");
    map.AddEntry("Kick", 64, 1);
    map.AddEntry("Snare", 60, 1);
    map.AddEntry("Hi-Hat Open", 62, 1);
    map.AddEntry("Closed Hi-Hat", 61, 1);
    map.AddEntry("BD1", 63, 1);
    return map;
}

PhraseNoteEvent Drum(int32_t start, int note)
{
    PhraseNoteEvent event(start, 64, note, 100);
    event.note_rendered = static_cast<int16_t>(note);
    return event;
}

std::vector<int> NotesOf(const PhraseNoteList& list)
{
    std::vector<int> notes;
    for (const PhraseNoteEvent& note : list.events)
        notes.push_back(note.note_index);
    return notes;
}
} // namespace

TEST(DrumNameMatchScore, SharedWordsScoreAndMissingWordsCost)
{
    struct Case
    {
        const char* entry;
        const char* recorded;
        int score;
    };
    const Case cases[] = {
        {"Snare", "Snare Drum", 19},          {"HH", "Closed Hi-Hat", 18},
        {"Hi-Hat Open", "Closed Hi-Hat", 16}, {"Closed Hi-Hat", "Closed Hi-Hat", 26},
        {"Kick", "Bass Drum", -11},           {"BD1", "Bass Drum 1", 25},
        {"Lo-Mid Tom", "low mid tom", 32},    {"CHH", "Closed Hi-Hat", 26},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrumNameMatchScore(c.entry, c.recorded), c.score) << c.entry << " / " << c.recorded;
}

TEST(DrumMapConversion, DrumsMoveByNameAndUnmatchedOnesStay)
{
    drummap gm = GeneralMIDI();
    drummap own = OwnKit();
    PhraseInstance plain;
    plain.definition.notes.Clear(1024);
    for (int note : {36, 38, 42, 46, 49, 39})
        plain.definition.notes.AddEvent(Drum(0, note));
    PhraseNoteEvent relative = Drum(0, 42);
    relative.flags = PhraseNoteEvent::kChordTone;
    plain.definition.notes.AddEvent(relative);
    plain.rendered_notes = plain.definition.notes;

    plain.StoreDrumNames(&gm);
    EXPECT_EQ(plain.drum_names,
              "Bass Drum 1=36;Acoustic Snare=38;Closed Hi-Hat=42;Open Hi-Hat=46;Crash Cymbal 1=49;");
    plain.ConvertForNewDrumMap(&own);
    // The crash has no match and keeps its note; the hidden clap was never recorded; a relative note is not
    // a drum note.
    EXPECT_EQ(NotesOf(plain.definition.notes), (std::vector<int>{63, 60, 61, 62, 49, 39, 42}));
    EXPECT_TRUE(plain.drum_names.IsEmpty());

    // A second call has nothing recorded and changes nothing.
    plain.ConvertForNewDrumMap(&gm);
    EXPECT_EQ(plain.definition.notes.EventAt(0).note_index, 63);
}

TEST(DrumMapConversion, AGeneratedPhraseIsTransposedFromMiddleC)
{
    drummap gm = GeneralMIDI();
    drummap own = OwnKit();
    struct Case
    {
        int firstNote;
        int transpose;
    };
    // A matched hi-hat moves the phrase to 61 - 60; an unmatched crash leaves the transposition alone.
    const Case cases[] = {{42, 1}, {49, 4}};
    for (const Case& c : cases)
    {
        PhraseDef def;
        def.flags = PhraseDef::kGenerated;
        PhraseInstance instance(&def);
        instance.transpose_amount = 4;
        instance.rendered_notes.AddEvent(Drum(0, c.firstNote));
        instance.StoreDrumNames(&gm);
        instance.ConvertForNewDrumMap(&own);
        EXPECT_EQ(instance.transpose_amount, c.transpose) << c.firstNote;
        EXPECT_EQ(instance.rendered_notes.EventAt(0).note_index, c.firstNote);
    }
}

TEST(DrumMapConversion, RecordsThatDoNotReadAreSkipped)
{
    drummap own = OwnKit();
    PhraseInstance plain;
    for (int note : {38, 40, 42, 44})
        plain.definition.notes.AddEvent(Drum(0, note));
    // No '=', two '=' in separate places, a run of separators, and the same old note twice.
    plain.drum_names = "Snare;Closed=Hi=40;;Snare==38;;Kick=42;Closed Hi-Hat=42;0x2c=44";
    plain.ConvertForNewDrumMap(&own);
    EXPECT_EQ(NotesOf(plain.definition.notes), (std::vector<int>{60, 40, 64, 44}));
}
