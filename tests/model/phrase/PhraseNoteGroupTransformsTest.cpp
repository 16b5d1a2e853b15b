#include "model/phrase/PhraseNoteGroupTransforms.h"

#include "PhraseNoteListTransformsTestSupport.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace phrase_note_group_transforms_test
{

namespace
{
using namespace transform_test;
using Event = PhraseNoteEvent;

struct Case
{
    const char* label;
    PhraseNoteList before;
    std::function<void(PhraseNoteList&)> edit;
    std::vector<N> after;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.before;
        c.edit(list);
        EXPECT_EQ(Notes(list), c.after);
        EXPECT_EQ(list.length, c.before.length);
    }
}

constexpr RandomState kSeed{0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull};

TEST(PhraseNoteGroupTransforms, AddRandomNote)
{
    {
        PhraseNoteList list = MakeList(1024, {});
        RandomState state = kSeed;
        AddRandomNote(list, &state);
        ASSERT_EQ(list.CountEvents(), 1);
        const Event& added = list.EventAt(0);
        EXPECT_EQ(added.flags, Event::kAbsolute | Event::kFixedPitch) << "an empty list gets a middle C";
        EXPECT_EQ(added.note_index, 60);
        EXPECT_EQ(added.start % 256, 0);
        EXPECT_EQ(added.start + added.length, 1024) << "lasting to the end";
    }
    std::set<int> starts;
    RandomState state = kSeed;
    for (int round = 0; round < 12; ++round)
    {
        PhraseNoteList list = MakeList(1024, {Abs(0, 1000, 64, 90)});
        state.s1 += static_cast<uint64_t>(round) * 0x1234567;
        const RandomState before = state;
        AddRandomNote(list, &state);
        EXPECT_EQ(state, before) << "a stored state repeats";
        ASSERT_EQ(list.CountEvents(), 2);
        const Event& added = list.EventAt(1);
        EXPECT_TRUE(added.start == 256 || added.start == 512 || added.start == 768) << added.start;
        EXPECT_LE(added.start + added.length, 1024);
        EXPECT_EQ(added.note_rendered, 64) << "a copy of the note before the gap";
        starts.insert(added.start);
    }
    EXPECT_GT(starts.size(), 1u);

    PhraseNoteList a = MakeList(2048, {Abs(512, 100, 60), Abs(1024, 100, 62)});
    PhraseNoteList b = a;
    RandomState sa = kSeed;
    RandomState sb = kSeed;
    AddRandomNote(a, &sa);
    AddRandomNote(b, &sb);
    EXPECT_EQ(Notes(a), Notes(b));
}

TEST(PhraseNoteGroupTransforms, ChordOperations)
{
    const PhraseNoteList triads = MakeList(
        1024, {Abs(0, 600, 60), Abs(0, 600, 64), Abs(2, 600, 67), Abs(512, 256, 62), Abs(512, 256, 65)});
    RunCases({
        {"the top note of each chord stays, cut where the next chord starts",
         triads,
         [](auto& l) { KeepTopNotes(l, false, 8); },
         {Abs(2, 510, 67), Abs(512, 256, 65)}},
        {"selected only: only selected members go, the top among the selected stays",
         MakeList(1024, {{.start = 0, .index = 60, .flags = kAbsNote | kSel, .rendered = 60},
                         Abs(0, 128, 72),
                         {.start = 0, .index = 64, .flags = kAbsNote | kSel, .rendered = 64}}),
         [](auto& l) { KeepTopNotes(l, true, 8); },
         {Abs(0, 128, 72), {.start = 0, .index = 64, .flags = kAbsNote | kSel, .rendered = 64}}},
        {"a chord holding a frozen note keeps only its frozen notes",
         MakeList(1024, {Abs(0, 128, 60),
                         {.start = 0, .index = 55, .flags = kAbsNote | kFrozen, .rendered = 55},
                         Abs(0, 128, 67)}),
         [](auto& l) { KeepTopNotes(l, false, 8); },
         {{.start = 0, .index = 55, .flags = kAbsNote | kFrozen, .rendered = 55}}},
        {"every second chord strong, frozen chords counted but left alone",
         MakeList(1024, {Abs(0, 1, 60),
                         Abs(1, 1, 64),
                         {.start = 256, .length = 1, .flags = kAbsNote | kFrozen, .level = 5},
                         Abs(512, 1, 60),
                         Abs(768, 1, 60)}),
         [](auto& l) { AccentEveryNth(l, false, 2, 110, 40, 8); },
         {Abs(0, 1, 60, 110),
          Abs(1, 1, 64, 110),
          {.start = 256, .length = 1, .flags = kAbsNote | kFrozen, .level = 5},
          Abs(512, 1, 60, 110),
          Abs(768, 1, 60, 40)}},
        {"a period of 0 changes nothing", triads, [](auto& l) { AccentEveryNth(l, false, 0, 110, 40, 8); },
         Notes(triads)},
        {"a range of 0 changes nothing", triads, [](auto& l) { RandomizeGroupVelocities(l, false, 0.0f, 8); },
         Notes(triads)},
    });
}

TEST(PhraseNoteGroupTransforms, GroupVelocitiesAreOnePerChord)
{
    PhraseNoteList list =
        MakeList(2048, {Abs(0, 1, 60, 100),
                        Abs(0, 1, 64, 100),
                        Abs(512, 1, 60, 20),
                        Abs(512, 1, 67, 20),
                        {.start = 1024, .length = 1, .flags = kAbsNote | kFrozen, .level = 9}});
    RandomizeGroupVelocities(list, false, 0.5f, 8);
    EXPECT_EQ(list.EventAt(0).level, list.EventAt(1).level);
    EXPECT_EQ(list.EventAt(2).level, list.EventAt(3).level);
    EXPECT_NEAR(list.EventAt(0).level, 100, 32);
    EXPECT_NEAR(list.EventAt(2).level, 20, 32);
    EXPECT_EQ(list.EventAt(4).level, 9);
    EXPECT_NEAR(list.EventAt(0).expr * 127.0f, list.EventAt(0).level, 1.0f);
}

TEST(PhraseNoteGroupTransforms, ShiftChordChanges)
{
    // A chord, the same chord again (no change), then another chord (a change).
    const auto chord = [](int start, int a, int b)
    {
        return std::vector<N>{{.start = start, .index = a, .flags = Event::kChordTone},
                              {.start = start, .index = b, .flags = Event::kChordTone}};
    };
    PhraseNoteList list = MakeList(2048, {});
    for (const auto& part : {chord(0, 0, 2), chord(512, 0, 2), chord(1024, 1, 3)})
        for (const N& n : part)
            list.AddEventCopy(MakeEvent(n));
    const RandomState saved = GetGlobalRandomState();
    SetGlobalRandomState(kGlobalRandomStart);
    ShiftChordChanges(list, false, 5, 8);
    SetGlobalRandomState(saved);
    EXPECT_EQ(EventField(list, &Event::note_index).size(), 6u);
    EXPECT_EQ(list.EventAt(0).note_index, 0);
    EXPECT_EQ(list.EventAt(2).note_index, 0) << "a repeated chord is no change";
    const int w = list.EventAt(4).note_index - 1;
    EXPECT_NE(w, 0);
    EXPECT_GE(w, -4);
    EXPECT_LE(w, 4);
    EXPECT_EQ(list.EventAt(5).note_index, 3 + w) << "the whole chord moves together";
}

TEST(PhraseNoteGroupTransforms, RespaceWithRests)
{
    const PhraseNoteList list = MakeList(2048, {Abs(0, 100, 60), Abs(4, 60, 64), Abs(512, 200, 62)});
    const PhraseNoteList other = MakeList(1024, {Abs(100, 100, 50), Abs(300, 50, 50), Abs(400, 10, 50)});
    PhraseNoteList out(PhraseNoteList::kEmpty);
    RespaceWithRests(list, other, out, nullptr);
    EXPECT_EQ(Notes(out), (std::vector<N>{Abs(100, 100, 60), Abs(104, 60, 64), Abs(300, 200, 62)}))
        << "groups from the other's first start, each followed by its rest in turn";
    EXPECT_EQ(out.length, 2048);

    RandomState state = kSeed;
    RespaceWithRests(list, other, out, &state);
    EXPECT_EQ(state, kSeed);
    EXPECT_EQ(Notes(out), (std::vector<N>{Abs(100, 100, 60), Abs(104, 60, 64), Abs(250, 200, 62)}))
        << "two rests are swapped";

    RespaceWithRests(list, MakeList(1024, {Abs(0, 10, 60)}), out, &state);
    EXPECT_EQ(Notes(out), Notes(list)) << "one note has no rest to give";
}

} // namespace
} // namespace phrase_note_group_transforms_test
