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

} // namespace phrase_note_list_convert_test
