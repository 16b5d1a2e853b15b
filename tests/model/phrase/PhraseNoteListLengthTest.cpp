#include "model/phrase/PhraseNoteListCleanup.h"

#include "tests/model/phrase/PhraseNoteListCleanupTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace phrase_note_list_length_test
{

using namespace cleanup_test;

TEST(PhraseNoteListLength, ChangeLengthRepeatsOrShortens)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        int oldLength;
        int newLength;
        std::vector<Note> expected;
    } cases[] = {
        {"longer: repeats stop at the first copy starting at the new length",
         EighthsBar(),
         1024,
         2560,
         {{0, 128, 60, 0},    {128, 128, 60, 1},  {256, 128, 60, 2},  {384, 128, 60, 3},
          {512, 128, 60, 4},  {640, 128, 60, 5},  {768, 128, 60, 6},  {896, 128, 60, 7},
          {1024, 128, 60, 0}, {1152, 128, 60, 1}, {1280, 128, 60, 2}, {1408, 128, 60, 3},
          {1536, 128, 60, 4}, {1664, 128, 60, 5}, {1792, 128, 60, 6}, {1920, 128, 60, 7},
          {2048, 128, 60, 0}, {2176, 128, 60, 1}, {2304, 128, 60, 2}, {2432, 128, 60, 3}}},
        {"shorter: later events go, the one across the end is cut",
         EighthsBar(),
         1024,
         600,
         {{0, 128, 60, 0}, {128, 128, 60, 1}, {256, 128, 60, 2}, {384, 128, 60, 3}, {512, 88, 60, 4}}},
        {"a repeated copy is cut at the new length",
         MakeList(1024, {{0, 1024, 60, 1}}),
         1024,
         1536,
         {{0, 1024, 60, 1}, {1024, 512, 60, 1}}},
        {"old length 0 does nothing", EighthsBar(), 0, 2048, Notes(EighthsBar())},
        {"equal lengths do nothing", EighthsBar(), 1024, 1024, Notes(EighthsBar())},
        {"a negative old length repeats nothing",
         MakeList(1024, {{0, 128, 60, 1}}),
         -256,
         1024,
         {{0, 128, 60, 1}}},
        {"shorter to a negative length removes everything", EighthsBar(), 1024, -1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.list;
        ChangeLength(list, c.oldLength, c.newLength);
        EXPECT_EQ(Notes(list), c.expected);
        EXPECT_EQ(list.length, c.list.length); // the caller's to set
    }
}

TEST(PhraseNoteListLength, ChangeLengthKeepsStartOrderForNotesOutsideTheOldLength)
{
    // The note at 1100 lies beyond the old length: its copy would land behind the next repeat's first note.
    PhraseNoteList list = MakeList(1024, {{0, 64, 60, 1}, {1100, 64, 62, 2}});
    ChangeLength(list, 1024, 3072);
    EXPECT_EQ(
        Notes(list),
        (std::vector<Note>{
            {0, 64, 60, 1}, {1024, 64, 60, 1}, {1100, 64, 62, 2}, {2048, 64, 60, 1}, {2124, 64, 62, 2}}));
}

TEST(PhraseNoteListLength, SetLengthScaledStretchesTimes)
{
    const struct
    {
        const char* label;
        PhraseNoteList source;
        int newLength;
        int listLength;
        std::vector<Note> expected;
    } cases[] = {
        {"doubled",
         MakeList(1024, {{0, 128, 60, 1}, {512, 256, 62, 2}}),
         2048,
         2048,
         {{0, 256, 60, 1}, {1024, 512, 62, 2}}},
        {"three quarters, truncated",
         MakeList(1024, {{100, 101, 60, 1}, {512, 256, 62, 2}}),
         768,
         768,
         {{75, 75, 60, 1}, {384, 192, 62, 2}}},
        {"cut at the new length; an event starting past it ends the copy",
         MakeList(1024, {{1000, 100, 60, 1}, {1030, 10, 62, 2}, {0, 10, 64, 3}}),
         512,
         512,
         {{500, 12, 60, 1}}},
        {"same length: a plain copy, nothing cut",
         MakeList(1024, {{900, 500, 60, 1}}),
         1024,
         1024,
         {{900, 500, 60, 1}}},
        {"a source without length keeps its times",
         MakeList(0, {{0, 100, 60, 1}, {200, 300, 62, 2}}),
         256,
         256,
         {{0, 100, 60, 1}, {200, 56, 62, 2}}},
        {"a negative new length keeps the old length field",
         MakeList(1024, {{-512, 128, 60, 1}}),
         -4,
         1234,
         {{-512, 128, 60, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = MakeList(1234, {{5, 5, 70, 9}});
        SetLengthScaled(list, c.newLength, c.source);
        EXPECT_EQ(list.length, c.listLength);
        EXPECT_EQ(Notes(list), c.expected);
    }
}

TEST(PhraseNoteListLength, SetLengthRepeatedCutsOrRepeats)
{
    const struct
    {
        const char* label;
        PhraseNoteList source;
        int newLength;
        std::vector<Note> expected;
    } cases[] = {
        {"repeated up to the new length",
         MakeList(1024, {{0, 512, 60, 1}, {512, 512, 62, 2}}),
         2560,
         {{0, 512, 60, 1}, {512, 512, 62, 2}, {1024, 512, 60, 1}, {1536, 512, 62, 2}, {2048, 512, 60, 1}}},
        {"the last repeat is cut",
         MakeList(1024, {{0, 1024, 60, 1}}),
         1536,
         {{0, 1024, 60, 1}, {1024, 512, 60, 1}}},
        {"the source itself is copied whole",
         MakeList(1024, {{0, 2000, 60, 1}}),
         1536,
         {{0, 2000, 60, 1}, {1024, 512, 60, 1}}},
        {"shorter: cut",
         MakeList(1024, {{0, 512, 60, 1}, {512, 512, 62, 2}}),
         600,
         {{0, 512, 60, 1}, {512, 88, 62, 2}}},
        {"a source of length 0 is not repeated", MakeList(0, {{0, 64, 60, 1}}), 1024, {{0, 64, 60, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = EighthsBar();
        SetLengthRepeated(list, c.newLength, c.source);
        EXPECT_EQ(list.length, c.newLength);
        EXPECT_EQ(Notes(list), c.expected);
    }
}

TEST(PhraseNoteListLength, LengthChangesFromTheListItself)
{
    PhraseNoteList list = MakeList(1024, {{0, 512, 60, 1}, {512, 512, 62, 2}});
    SetLengthRepeated(list, 2048, list);
    EXPECT_EQ(Notes(list), (std::vector<Note>{
                               {0, 512, 60, 1}, {512, 512, 62, 2}, {1024, 512, 60, 1}, {1536, 512, 62, 2}}));
    SetLengthScaled(list, 1024, list);
    EXPECT_EQ(Notes(list),
              (std::vector<Note>{{0, 256, 60, 1}, {256, 256, 62, 2}, {512, 256, 60, 1}, {768, 256, 62, 2}}));
}

TEST(PhraseNoteListLength, ExtremeTimesDoNotWrap)
{
    const int max = std::numeric_limits<int>::max();
    PhraseNoteList list = MakeList(1024, {{1000, max, 60, 1}});
    ChangeLength(list, 1024, 2048);
    // The original is left as it is; its copy ends at the new length.
    EXPECT_EQ(Notes(list), (std::vector<Note>{{1000, max, 60, 1}, {2024, 24, 60, 1}}));

    PhraseNoteList scaled;
    SetLengthScaled(scaled, max, MakeList(1, {{0, max, 60, 1}}));
    ASSERT_EQ(scaled.CountEvents(), 1);
    EXPECT_EQ(scaled.EventAt(0).length, max);
}
} // namespace phrase_note_list_length_test
