#include "ai/midigen/GenerateIntoPhrase.h"

#include "ai/midigen/GenerateMIDI.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <gtest/gtest.h>

#include <set>

namespace kind = midi_event_kind;

namespace
{

TArray<AIMIDIEvent> GeneratedNoteList(int count, uint8_t track, uint8_t channel, uint8_t pitch,
                                      int32_t spacing = 64)
{
    TArray<AIMIDIEvent> list;
    for (int i = 0; i < count; ++i)
        list.Add({kind::kNote, i * spacing, track, channel, pitch, 100, spacing});
    return list;
}

std::vector<int> Pitches(const PhraseDef& phrase)
{
    std::vector<int> out;
    for (int i = 0; i < phrase.notes.CountEvents(); ++i)
        out.push_back(phrase.notes.EventAt(i).note_rendered);
    return out;
}

} // namespace

TEST(GenerateIntoPhrase, GeneratedNotesAreAbsolute)
{
    const PhraseNoteEvent note = GeneratedNote({kind::kNote, 3072, 1, 0, 64, 99, 128}, 2048);
    EXPECT_EQ(note.start, 1024);
    EXPECT_EQ(note.length, 128);
    EXPECT_EQ(note.flags, 0x4010u);
    EXPECT_EQ(note.note_rendered, 64);
    EXPECT_EQ(note.note_fixed, 64);
    EXPECT_EQ(note.note_index, 64);
    EXPECT_EQ(note.level, 99);
    EXPECT_EQ(note.expr, 1.0f);
    EXPECT_EQ(note.colour, 0xFFFFFFu);
    EXPECT_EQ(note.articulation, -1);
    EXPECT_EQ(note.articulation2, -1);
}

// Which lists fill the phrase.
TEST(GenerateIntoPhrase, ChoosesTheListsOfOnePart)
{
    struct Case
    {
        const char* label;
        bool drums;
        size_t expectedNotes;
        std::set<int> pitches; // of the chosen notes
    };
    const Case cases[] = {
        // The drum list is left out; both lists on channel 0 (10 and 12 notes) are taken, not channel 2's.
        {"melody", false, 22, {60, 62}},
        {"drums", true, 40, {36}},
    };
    for (const Case& c : cases)
    {
        TArray<TArray<AIMIDIEvent>> lists;
        lists.Add(GeneratedNoteList(40, 1, 9, 36, 16));
        TArray<AIMIDIEvent> meta;
        meta.Add({kind::kTimeSignature, 0, 0, 7, 3, 0, 0});
        meta.Add({kind::kKeySignature, 0, 0, 9, 1, 0, 0});
        AIMIDIEvent tempo{kind::kTempo, 0, 0, 0, 0, 0, 0};
        tempo.SetTempo(300);
        meta.Add(tempo);
        lists.Add(meta);
        lists.Add(GeneratedNoteList(10, 2, 0, 60, 32));
        lists.Add(GeneratedNoteList(11, 4, 2, 72, 32));
        lists.Add(GeneratedNoteList(12, 3, 0, 62, 48));
        PhraseDef phrase;
        GeneratedPhraseSettings settings;
        FillPhraseFromGenerated(phrase, lists, 4096, settings, c.drums);
        EXPECT_EQ(static_cast<size_t>(phrase.notes.CountEvents()), c.expectedNotes) << c.label;
        const std::vector<int> pitches = Pitches(phrase);
        EXPECT_EQ(std::set<int>(pitches.begin(), pitches.end()), c.pitches) << c.label;
        EXPECT_EQ(phrase.length, 4096);
        EXPECT_EQ(phrase.notes.length, 4096);
        EXPECT_EQ(settings.numerator, 7);
        EXPECT_EQ(settings.denominator, 8);
        EXPECT_EQ(settings.tempo, 300);
        EXPECT_EQ(settings.key, 9);
        EXPECT_EQ(settings.minor, 1);
        for (int i = 1; i < phrase.notes.CountEvents(); ++i)
            EXPECT_LE(phrase.notes.EventAt(i - 1).start, phrase.notes.EventAt(i).start) << c.label;
    }
}

TEST(GenerateIntoPhrase, NotesAreCutAtTheLengthAndFreedOfOverlaps)
{
    TArray<TArray<AIMIDIEvent>> lists;
    TArray<AIMIDIEvent> list;
    list.Add({kind::kNote, 0, 1, 0, 60, 100, 512});
    list.Add({kind::kNote, 256, 1, 0, 60, 100, 128}); // the same pitch again: the first note ends here
    list.Add({kind::kNote, 900, 1, 0, 62, 100, 400}); // runs past the end
    list.Add({kind::kNote, 1024, 1, 0, 64, 100, 64}); // starts at the end
    lists.Add(list);
    PhraseDef phrase;
    GeneratedPhraseSettings settings;
    FillPhraseFromGenerated(phrase, lists, 1024, settings, false);
    ASSERT_EQ(phrase.notes.CountEvents(), 3);
    EXPECT_EQ(phrase.notes.EventAt(0).length, 256);
    EXPECT_EQ(phrase.notes.EventAt(2).start, 900);
    EXPECT_EQ(phrase.notes.EventAt(2).length, 124);
    // Nothing said about tempo or key: the outputs keep their "none" values.
    EXPECT_EQ(settings.tempo, -1);
    EXPECT_EQ(settings.numerator, 255);
    EXPECT_EQ(settings.key, 255);
}
