#include "model/phrase/PhraseNoteList.h"

#include "model/melody/NoteList.h"
#include "tests/model/phrase/PhraseNoteListTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace phrase_note_list_convert_test
{

using namespace phrase_note_list_test;

TEST(PhraseNoteListConvert, ToNoteListCarriesTimingOffsetsAndSource)
{
    PhraseNoteList list = MakeList({{100, 50, 64, 8}, {300, 20, 70}}, 2048);
    PhraseNoteEvent& a = list.EventAt(0);
    a.note_index = -3;
    a.semi = -2;
    a.oct = 1;
    a.steps = 4; // not carried
    a.flags = PhraseNoteEvent::kChordTone | PhraseNoteEvent::kSelected | PhraseNoteEvent::kFrozen;
    list.EventAt(1).flags |= PhraseNoteEvent::kFrozen;

    const NoteList notes = list.ToNoteList();
    EXPECT_EQ(notes.length, 2048);
    ASSERT_EQ(notes.CountNotes(), 2);
    const BasicNote& n = *notes.notes.ItemAt(0);
    EXPECT_EQ(n.start, 100) << "the sounding start, not the nominal one";
    EXPECT_EQ(n.length, 50);
    EXPECT_EQ(n.note, -3);
    EXPECT_EQ(n.semi, -2);
    EXPECT_EQ(n.oct, 1);
    EXPECT_EQ(n.source, 0);
    EXPECT_EQ(n.flags, kBasicNoteSelected | kBasicNoteFrozen);
    const BasicNote& m = *notes.notes.ItemAt(1);
    EXPECT_EQ(m.source, 1);
    EXPECT_EQ(m.note, 70);
    EXPECT_EQ(m.flags, kBasicNoteFrozen);
}

TEST(PhraseNoteListConvert, LevelsBecomeVelocities)
{
    const struct
    {
        int level;
        int velocity; // in 127ths
    } cases[] = {{-1, 127}, {-2, 100}, {-3, 76}, {-4, 100}, {-128, 100}, {0, 0}, {64, 64}, {127, 127}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        PhraseNoteList list = MakeList({{0}});
        list.EventAt(0).level = static_cast<int8_t>(c.level);
        EXPECT_FLOAT_EQ(list.ToNoteList().notes.ItemAt(0)->velocity, static_cast<float>(c.velocity) / 127.0f);
    }
}

TEST(PhraseNoteListConvert, FromNoteListMakesFixedAbsoluteNotes)
{
    NoteList notes(3072);
    notes.AddNote({.start = 10,
                   .length = 20,
                   .note = 64,
                   .semi = 3,
                   .oct = 1,
                   .velocity = 0.5f,
                   .source = 9,
                   .flags = kBasicNoteSelected});
    notes.AddNote({.start = 40, .length = 5, .note = 300, .velocity = 1.0f, .flags = kBasicNoteFrozen});
    notes.AddNote({.start = 50, .length = 5, .note = kRestNote, .velocity = 2.0f});
    notes.AddNote({.start = 60, .length = 5, .note = 61, .velocity = -0.5f});
    notes.AddNote(
        {.start = 70, .length = 5, .note = 62, .velocity = std::numeric_limits<float>::quiet_NaN()});

    PhraseNoteList list; // its default bar is replaced
    list.FromNoteList(notes);
    EXPECT_EQ(list.length, 3072);
    ASSERT_EQ(list.CountEvents(), 5);

    const PhraseNoteEvent& a = list.EventAt(0);
    EXPECT_EQ(a.start, 10);
    EXPECT_EQ(a.length, 20);
    EXPECT_EQ(a.start_offset, 0);
    EXPECT_FLOAT_EQ(a.expr, 1.0f);
    EXPECT_EQ(a.note_index, 64);
    EXPECT_EQ(a.note_rendered, 64);
    EXPECT_EQ(a.note_fixed, 64);
    EXPECT_EQ(a.semi, 0);
    EXPECT_EQ(a.oct, 0);
    EXPECT_EQ(a.steps, 0);
    EXPECT_EQ(a.level, 63);
    EXPECT_EQ(a.flags, 0xC000u | 0x400u);
    EXPECT_EQ(a.articulation, -1);

    const PhraseNoteEvent& b = list.EventAt(1);
    EXPECT_EQ(b.flags, 0xC000u | 0x800000u);
    EXPECT_EQ(b.level, 127);
    EXPECT_EQ(b.note_rendered, 300) << "truncated to 16 bits";
    EXPECT_EQ(b.note_index, 44) << "truncated to 8 bits";

    const PhraseNoteEvent& rest = list.EventAt(2);
    EXPECT_EQ(rest.note_rendered, -1000);
    EXPECT_EQ(rest.level, -2) << "254 cut to the level's byte";

    EXPECT_EQ(list.EventAt(3).level, -63) << "truncated toward zero";
    EXPECT_EQ(list.EventAt(4).level, 0) << "NaN";
}

TEST(PhraseNoteListConvert, RoundTripKeepsAbsoluteNotes)
{
    PhraseNoteList original = MakeList({{0, 128, 60}, {128, 64, 62}, {256, 256, 67}}, 512);
    for (PhraseNoteEvent& e : original.events)
        e.level = 127;
    original.EventAt(1).flags |= PhraseNoteEvent::kSelected;

    PhraseNoteList back(PhraseNoteList::kEmpty);
    back.FromNoteList(original.ToNoteList());
    EXPECT_EQ(back.length, 512);
    EXPECT_EQ(Starts(back), Starts(original));
    EXPECT_EQ(Lengths(back), Lengths(original));
    EXPECT_EQ(Pitches(back), Pitches(original));
    for (const PhraseNoteEvent& e : back.events)
        EXPECT_EQ(e.level, 127);
    EXPECT_NE(back.EventAt(1).flags & PhraseNoteEvent::kSelected, 0u);
}
} // namespace phrase_note_list_convert_test
