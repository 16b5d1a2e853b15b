#include "model/phrase/PhraseNoteListCleanup.h"

#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseNoteListTransforms.h"

#include "tests/model/phrase/PhraseNoteListCleanupTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace phrase_note_list_cleanup_test
{

using namespace cleanup_test;

namespace
{
constexpr int C4 = 60;
constexpr int D4 = 62;
constexpr int E4 = 64;
constexpr int G4 = 67;

PhraseNoteEvent DescribedNote(int start, int length, uint32_t flags, int index, int oct, int rendered,
                              int level)
{
    PhraseNoteEvent e(start, length, 60, level);
    e.flags = flags;
    e.note_index = static_cast<int8_t>(index);
    e.oct = static_cast<int8_t>(oct);
    e.note_rendered = static_cast<int16_t>(rendered);
    return e;
}

std::vector<int> Indices(const PhraseNoteList& list)
{
    std::vector<int> out;
    for (const PhraseNoteEvent& e : list.events)
        out.push_back(e.note_index);
    return out;
}
} // namespace

TEST(PhraseNoteListCleanup, RemoveOverlapsClipsIntoThePhrase)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        int limit;
        bool dropEarly;
        bool changed;
        std::vector<Note> expected;
    } cases[] = {
        {"early part cut off", MakeList(1024, {{-64, 128, C4, 1}}), 0, false, true, {{0, 64, C4, 1}}},
        {"early note dropped",
         MakeList(1024, {{-64, 128, C4, 1}, {0, 64, D4, 2}}),
         0,
         true,
         true,
         {{0, 64, D4, 2}}},
        {"nothing left of an early note", MakeList(1024, {{-200, 100, C4, 1}}), 0, false, true, {}},
        {"end cut at the list length",
         MakeList(1024, {{900, 200, C4, 1}}),
         0,
         false,
         true,
         {{900, 124, C4, 1}}},
        {"a note starting at the limit goes",
         MakeList(1024, {{512, 64, C4, 1}, {1024, 64, D4, 2}}),
         0,
         false,
         true,
         {{512, 64, C4, 1}}},
        {"an explicit limit",
         MakeList(1024, {{0, 600, C4, 1}, {700, 10, D4, 2}}),
         512,
         false,
         true,
         {{0, 512, C4, 1}}},
        {"an early note running past the limit is clipped at both ends",
         MakeList(1024, {{-64, 2000, C4, 1}}),
         0,
         false,
         true,
         {{0, 1024, C4, 1}}},
        {"nothing to do",
         MakeList(1024, {{0, 1024, C4, 1}, {1024, 0, D4, 2}}),
         0,
         false,
         false,
         {{0, 1024, C4, 1}, {1024, 0, D4, 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.list;
        EXPECT_EQ(RemoveOverlaps(list, c.limit, c.dropEarly), c.changed);
        EXPECT_EQ(Notes(list), c.expected);
    }
}

TEST(PhraseNoteListCleanup, RemoveOverlapsKeepsTheEndOfAMovedNote)
{
    // Sounding start -32, nominal start -64: the note now starts on its offset, ending where it did.
    PhraseNoteList list = MakeList(1024, {{-32, 128, C4, 1}});
    list.EventAt(0).start_offset = 32;
    EXPECT_TRUE(RemoveOverlaps(list, 0, false));
    EXPECT_EQ(Notes(list), (std::vector<Note>{{32, 64, C4, 1}}));
    EXPECT_EQ(list.EventAt(0).start_offset, 32);
}

TEST(PhraseNoteListCleanup, TrimToNextStart)
{
    PhraseNoteList list = MakeList(
        1024, {{0, 300, C4, 1}, {256, 400, D4, 2}, {256, 10, E4, 3}, {300, 2000, G4, 4}, {1100, 5, C4, 5}});
    TrimToNextStart(list);
    EXPECT_EQ(Notes(list), (std::vector<Note>{{0, 256, C4, 1},
                                              {256, 0, D4, 2}, // the next starts with it: length 0, kept
                                              {256, 10, E4, 3},
                                              {300, 800, G4, 4},
                                              {1100, 0, C4, 5}})); // past the phrase: length 0, not negative
}

TEST(PhraseNoteListCleanup, CleanupOverlapsResolvesSamePitchOverlaps)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        std::vector<Note> expected;
    } cases[] = {
        {"same tick: the shorter stays",
         MakeList(1024, {{0, 256, C4, 1}, {0, 128, C4, 2}}),
         {{0, 128, C4, 2}}},
        {"same tick, same length: the later stays",
         MakeList(1024, {{0, 128, C4, 1}, {0, 128, C4, 2}}),
         {{0, 128, C4, 2}}},
        {"three at one tick: the shortest stays",
         MakeList(1024, {{0, 64, C4, 1}, {0, 128, C4, 2}, {0, 256, C4, 3}}),
         {{0, 64, C4, 1}}},
        {"cut where the same pitch starts again",
         MakeList(1024, {{0, 512, C4, 1}, {256, 512, C4, 2}}),
         {{0, 256, C4, 1}, {256, 512, C4, 2}}},
        {"other pitches pass",
         MakeList(1024, {{0, 512, C4, 1}, {128, 512, E4, 2}, {256, 512, G4, 3}}),
         {{0, 512, C4, 1}, {128, 512, E4, 2}, {256, 512, G4, 3}}},
        {"cut at the phrase end", MakeList(1024, {{900, 512, C4, 1}}), {{900, 124, C4, 1}}},
        {"unsounding notes go",
         MakeList(1024, {{0, 64, -1000, 1}, {64, 64, 128, 2}, {128, 64, C4, 3}}),
         {{128, 64, C4, 3}}},
        {"held notes of other pitches between do not keep the cut from the next of the pitch",
         MakeList(
             1024,
             {{0, 900, C4, 1}, {10, 900, E4, 2}, {20, 900, 200, 3}, {30, 900, G4, 4}, {600, 100, C4, 5}}),
         {{0, 600, C4, 1}, {10, 900, E4, 2}, {30, 900, G4, 4}, {600, 100, C4, 5}}},
        {"out of start order: an earlier note listed later does not cut",
         MakeList(1024, {{256, 512, C4, 1}, {0, 512, C4, 2}, {300, 100, E4, 3}}),
         {{256, 512, C4, 1}, {0, 512, C4, 2}, {300, 100, E4, 3}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.list;
        CleanupOverlaps(list);
        EXPECT_EQ(Notes(list), c.expected);
    }

    PhraseNoteList extended = MakeList(1024, {{0, 64, C4, 1}, {64, 64, D4, 2}});
    extended.EventAt(0).flags |= PhraseNoteEvent::kExtended;
    CleanupOverlaps(extended);
    EXPECT_EQ(Notes(extended), (std::vector<Note>{{64, 64, D4, 2}}));
}

TEST(PhraseNoteListCleanup, RemoveDuplicates)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        std::vector<Note> expected;
    } cases[] = {
        {"same tick: the shorter stays",
         MakeList(1024, {{0, 256, C4, 1}, {0, 128, C4, 2}}),
         {{0, 128, C4, 2}}},
        {"same tick, later shorter first",
         MakeList(1024, {{0, 128, C4, 1}, {0, 256, C4, 2}}),
         {{0, 128, C4, 1}}},
        {"same tick, same length: the later stays",
         MakeList(1024, {{0, 128, C4, 1}, {0, 128, C4, 2}}),
         {{0, 128, C4, 2}}},
        {"three equal copies: the last stays",
         MakeList(1024, {{0, 128, C4, 1}, {0, 128, C4, 2}, {0, 128, C4, 3}}),
         {{0, 128, C4, 3}}},
        {"an equal note starting inside cuts",
         MakeList(1024, {{0, 512, C4, 1}, {256, 512, C4, 2}}),
         {{0, 256, C4, 1}, {256, 512, C4, 2}}},
        {"a note starting at the end is left",
         MakeList(1024, {{0, 256, C4, 1}, {256, 256, C4, 2}}),
         {{0, 256, C4, 1}, {256, 256, C4, 2}}},
        {"different notes at one tick stay",
         MakeList(1024, {{0, 256, C4, 1}, {0, 128, E4, 2}}),
         {{0, 256, C4, 1}, {0, 128, E4, 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.list;
        EXPECT_EQ(RemoveDuplicates(list), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Notes(list), c.expected);
    }
}

TEST(PhraseNoteListCleanup, RemoveDuplicatesComparesDescriptionsAndLowFlags)
{
    // A chord tone and an absolute note both sounding C4: not equal notes, but the same sounding pitch.
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 1024;
    list.AddEventCopy(DescribedNote(0, 512, PhraseNoteEvent::kAbsoluteNote, 60, 0, C4, 1));
    list.AddEventCopy(DescribedNote(256, 512, PhraseNoteEvent::kChordTone, 0, 0, C4, 2));
    EXPECT_EQ(RemoveDuplicates(list), 2);
    EXPECT_EQ(Notes(list), (std::vector<Note>{{0, 256, C4, 1}, {256, 512, C4, 2}}));

    // Pitch 0 does not count as a sounding pitch here.
    PhraseNoteList low(PhraseNoteList::kEmpty);
    low.AddEventCopy(DescribedNote(0, 512, PhraseNoteEvent::kAbsoluteNote, 0, 0, 0, 1));
    low.AddEventCopy(DescribedNote(256, 512, PhraseNoteEvent::kChordTone, 0, 0, 0, 2));
    RemoveDuplicates(low);
    EXPECT_EQ(low.EventAt(0).length, 512);

    // Only the low ten flag bits are compared: 0x100 is, the selected (0x400) and frozen flags are not.
    PhraseNoteList nonExistent = MakeList(1024, {{0, 256, C4, 1}, {0, 128, C4, 2}});
    nonExistent.EventAt(1).flags |= PhraseNoteEvent::kNonExistent;
    EXPECT_EQ(RemoveDuplicates(nonExistent), 2);
    PhraseNoteList selected = MakeList(1024, {{0, 256, C4, 1}, {0, 128, C4, 2}});
    selected.EventAt(1).flags |= PhraseNoteEvent::kSelected;
    EXPECT_EQ(RemoveDuplicates(selected), 1);
    PhraseNoteList frozen = MakeList(1024, {{0, 256, C4, 1}, {0, 128, C4, 2}});
    frozen.EventAt(1).flags |= PhraseNoteEvent::kFrozen;
    EXPECT_EQ(RemoveDuplicates(frozen), 1);
}

// The rule walked pair by pair: every later note starting while a note sounds.
std::vector<Note> RemoveDuplicatesPairByPair(PhraseNoteList list, SameStartNotes sameStart)
{
    std::vector<char> removed(static_cast<size_t>(list.CountEvents()), 0);
    const auto equal = [](const PhraseNoteEvent& a, const PhraseNoteEvent& b)
    {
        return a.note_index == b.note_index && a.steps == b.steps && a.semi == b.semi && a.oct == b.oct &&
               (a.flags & 0x3FFu) == (b.flags & 0x3FFu);
    };
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        PhraseNoteEvent& first = list.EventAt(i);
        const bool sounds = first.note_rendered >= 1 && first.note_rendered <= 127;
        for (int j = i + 1; j < list.CountEvents() && !removed[static_cast<size_t>(i)] &&
                            list.EventAt(j).start <= PhraseNoteList::EndOf(first);
             ++j)
        {
            PhraseNoteEvent& other = list.EventAt(j);
            if (removed[static_cast<size_t>(j)]) continue;
            if (other.start == first.start)
            {
                if (equal(first, other) && sameStart != SameStartNotes::kKeepEvery)
                    removed[static_cast<size_t>(other.length > first.length ? j : i)] = 1;
            }
            else if (equal(first, other) || (sounds && first.note_rendered == other.note_rendered))
                first.length = std::min(first.length, other.start - first.start);
        }
    }
    std::vector<Note> kept;
    for (int i = 0; i < list.CountEvents(); ++i)
        if (!removed[static_cast<size_t>(i)])
            kept.push_back({list.EventAt(i).start, list.EventAt(i).length, list.EventAt(i).note_rendered,
                            list.EventAt(i).level});
    return kept;
}

// Long notes held over hundreds of others (chords under a line, a note sliced by a rhythm): the notes of
// other keys and pitches between a note and the one that cuts it change nothing, however many they are.
TEST(PhraseNoteListCleanup, RemoveDuplicatesUnderHeldNotesIsThePairByPairRule)
{
    uint32_t state = 12345;
    const auto below = [&](uint32_t n)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % n);
    };
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = 1 << 16;
        const int count = 50 + below(400);
        // Few pitches and kinds in some rounds (many equal notes), many in others (long walks past others).
        const uint32_t pitches = round % 3 == 0 ? 3 : 60;
        int start = 0;
        for (int i = 0; i < count; ++i)
        {
            start += below(4) == 0 ? 0 : below(40);
            const int length = below(6) == 0 ? 4000 + below(20000) : below(200);
            PhraseNoteEvent note(start, length, 40 + static_cast<int>(below(pitches)), i % 100);
            if (below(3) == 0)
            {
                note.flags = PhraseNoteEvent::kChordTone;
                note.note_index = static_cast<int8_t>(below(3));
            }
            note.note_rendered =
                static_cast<int16_t>(below(10) == 0 ? 0 : 40 + static_cast<int>(below(pitches)));
            list.AddEventCopy(note);
        }
        for (const SameStartNotes rule : {SameStartNotes::kKeepShorter, SameStartNotes::kKeepEvery})
        {
            PhraseNoteList tidied = list;
            RemoveDuplicates(tidied, rule);
            std::vector<Note> got;
            for (const PhraseNoteEvent& e : tidied.events)
                got.push_back({e.start, e.length, e.note_rendered, e.level});
            EXPECT_EQ(got, RemoveDuplicatesPairByPair(list, rule));
        }
    }
}

TEST(PhraseNoteListCleanup, RemoveSamePitchDoubles)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        std::vector<Note> expected;
    } cases[] = {
        {"the first keeps the earlier end",
         MakeList(1024, {{0, 256, C4, 1}, {0, 128, C4, 2}}),
         {{0, 128, C4, 1}}},
        {"the first keeps its own earlier end",
         MakeList(1024, {{0, 128, C4, 1}, {0, 256, C4, 2}}),
         {{0, 128, C4, 1}}},
        {"three become one",
         MakeList(1024, {{0, 256, C4, 1}, {0, 64, C4, 2}, {0, 128, C4, 3}}),
         {{0, 64, C4, 1}}},
        {"pairs across other notes",
         MakeList(1024, {{0, 256, C4, 1}, {0, 256, E4, 2}, {0, 128, C4, 3}, {256, 64, C4, 4}}),
         {{0, 128, C4, 1}, {0, 256, E4, 2}, {256, 64, C4, 4}}},
        {"a zero-length note inside a note is a double",
         MakeList(1024, {{0, 256, C4, 1}, {0, 0, C4, 2}}),
         {{0, 0, C4, 1}}},
        {"two zero-length notes are not",
         MakeList(1024, {{0, 0, C4, 1}, {0, 0, C4, 2}}),
         {{0, 0, C4, 1}, {0, 0, C4, 2}}},
        {"found in a list out of start order",
         MakeList(1024, {{256, 64, C4, 1}, {0, 256, C4, 2}, {0, 128, C4, 3}}),
         {{256, 64, C4, 1}, {0, 128, C4, 2}}},
        {"different starts or pitches are not",
         MakeList(1024, {{0, 256, C4, 1}, {0, 256, D4, 2}, {8, 256, C4, 3}}),
         {{0, 256, C4, 1}, {0, 256, D4, 2}, {8, 256, C4, 3}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.list;
        RemoveSamePitchDoubles(list);
        EXPECT_EQ(Notes(list), c.expected);
    }

    PhraseNoteList withSlot = MakeList(1024, {{0, 256, C4, 1}, {0, 256, C4, 2}, {512, 8, D4, 3}});
    withSlot.EventAt(2).flags = PhraseNoteEvent::kDeletedSlot;
    RemoveSamePitchDoubles(withSlot);
    EXPECT_EQ(Notes(withSlot), (std::vector<Note>{{0, 256, C4, 1}}));
}

TEST(PhraseNoteListCleanup, MakeMonophonicKeepsOneNotePerGroup)
{
    const PhraseNoteList triad = MakeList(1024, {{0, 512, C4, 1}, {0, 512, E4, 2}, {256, 256, G4, 3}});
    const struct
    {
        const char* label;
        PhraseNoteList list;
        int choice;
        int limit;
        std::vector<Note> expected;
    } cases[] = {
        {"highest", triad, 1, -1, {{0, 256, E4, 2}, {256, 256, G4, 3}}},
        {"lowest", triad, 0, -1, {{0, 256, C4, 1}, {256, 256, G4, 3}}},
        {"highest, first on equal pitches",
         MakeList(1024, {{0, 512, E4, 1}, {0, 256, E4, 2}}),
         1,
         -1,
         {{0, 512, E4, 1}}},
        {"a sounding note beats an unresolved one",
         MakeList(1024, {{0, 512, -1000, 1}, {0, 512, E4, 2}}),
         0,
         -1,
         {{0, 512, E4, 2}}},
        {"random with only silent later members keeps the first",
         MakeList(1024, {{0, 512, C4, 1}, {0, 512, -1000, 2}, {0, 512, -1000, 3}}),
         2,
         -1,
         {{0, 512, C4, 1}}},
        {"the limit cuts the kept note and drops what starts after it",
         MakeList(1024, {{0, 1024, C4, 1}, {512, 1024, D4, 2}, {700, 100, E4, 3}}),
         0,
         600,
         {{0, 512, C4, 1}, {512, 88, D4, 2}}},
        {"a note starting at the limit ends the walk",
         MakeList(1024, {{0, 1024, C4, 1}, {600, 100, E4, 2}}),
         0,
         600,
         {{0, 600, C4, 1}}},
        {"kept notes are only shortened",
         MakeList(1024, {{0, 64, C4, 1}, {512, 64, D4, 2}}),
         0,
         -1,
         {{0, 64, C4, 1}, {512, 64, D4, 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.list;
        RandomState random{1, 2};
        MakeMonophonic(list, c.choice, c.limit, &random);
        EXPECT_EQ(Notes(list), c.expected);
    }
}

TEST(PhraseNoteListCleanup, MakeMonophonicComparesUnresolvedNotesByDescription)
{
    using E = PhraseNoteEvent;
    const struct
    {
        const char* label;
        std::vector<PhraseNoteEvent> group;
        int choice;
        int keptLevel;
    } cases[] = {
        {"chord tones: octave, then index, lowest",
         {DescribedNote(0, 64, E::kChordTone, 2, 0, -1000, 1),
          DescribedNote(0, 64, E::kChordTone, 0, 1, -1000, 2),
          DescribedNote(0, 64, E::kChordTone, 1, 0, -1000, 3)},
         0,
         3},
        {"chord tones, highest",
         {DescribedNote(0, 64, E::kChordTone, 2, 0, -1000, 1),
          DescribedNote(0, 64, E::kChordTone, 0, 1, -1000, 2),
          DescribedNote(0, 64, E::kChordTone, 1, 0, -1000, 3)},
         1,
         2},
        {"another kind does not compare",
         {DescribedNote(0, 64, E::kChordTone, 5, 2, -1000, 1),
          DescribedNote(0, 64, E::kScaleDegree, 0, 0, -1000, 2)},
         0,
         1},
        {"a later bass note replaces a bass note",
         {DescribedNote(0, 64, E::kBass, 0, 0, -1000, 1), DescribedNote(0, 64, E::kBass, 0, 3, -1000, 2)},
         0,
         2},
        {"absolute notes by index",
         {DescribedNote(0, 64, E::kAbsoluteNote, 70, 0, -1000, 1),
          DescribedNote(0, 64, E::kAbsoluteNote, 50, 0, -1000, 2)},
         0,
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        for (const PhraseNoteEvent& e : c.group)
            list.AddEventCopy(e);
        MakeMonophonic(list, c.choice, -1, nullptr);
        ASSERT_EQ(list.CountEvents(), 1);
        EXPECT_EQ(list.EventAt(0).level, c.keptLevel);
    }
}

TEST(PhraseNoteListCleanup, MakeMonophonicRandomChoiceFollowsTheGivenState)
{
    const PhraseNoteList chord = MakeList(1024, {{0, 256, C4, 1}, {0, 256, E4, 2}, {0, 256, G4, 3}});
    std::set<int> chosen;
    for (uint64_t seed = 1; seed <= 64; ++seed)
    {
        const RandomState start{seed * 0x9E3779B97F4A7C15ull, seed};
        RandomState first = start;
        RandomState second = start;
        PhraseNoteList a = chord;
        PhraseNoteList b = chord;
        MakeMonophonic(a, 2, -1, &first);
        MakeMonophonic(b, 2, -1, &second);
        ASSERT_EQ(a.CountEvents(), 1);
        EXPECT_EQ(Notes(a), Notes(b));
        EXPECT_NE(first, start); // the caller's state advances
        chosen.insert(a.EventAt(0).level);
    }
    EXPECT_EQ(chosen, (std::set<int>{1, 2, 3}));
}

TEST(PhraseNoteListCleanup, RemoveNotesBeyondPitch)
{
    const PhraseNoteList list =
        MakeList(1024, {{0, 64, 0, 1}, {0, 64, C4, 2}, {0, 64, E4, 3}, {0, 64, 127, 4}, {0, 64, -1000, 5}});
    const struct
    {
        const char* label;
        int pitch;
        bool above;
        std::vector<int> keptLevels;
    } cases[] = {
        {"above E4", E4, true, {1, 2, 3, 5}},
        {"below C4, silent notes too", C4, false, {2, 3, 4}},
        {"above a pitch past 127", 300, true, {1, 2, 3, 4, 5}},
        {"below a negative pitch (0)", -5, false, {1, 2, 3, 4}},
        {"below a pitch with bit 0x8000 (0)", 0x8040, false, {1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList copy = list;
        RemoveNotesBeyondPitch(copy, c.pitch, c.above);
        std::vector<int> levels;
        for (const PhraseNoteEvent& e : copy.events)
            levels.push_back(e.level);
        EXPECT_EQ(levels, c.keptLevels);
    }
}

TEST(PhraseNoteListCleanup, CompactNoteIndicesClosesGaps)
{
    const struct
    {
        const char* label;
        std::vector<int> indices;
        std::vector<int> expected;
    } cases[] = {
        {"one gap above the first", {0, 2, 3}, {0, 1, 2}},
        {"a wide gap", {0, 3}, {0, 1}},
        {"below the first", {5, 2}, {5, 4}},
        {"both sides of the first", {2, 0, 5}, {2, 1, 3}},
        {"indices counted from the top stay", {3, -1, 1}, {3, -1, 2}},
        {"nothing to close", {1, 0, 2}, {1, 0, 2}},
        {"a single event", {7}, {7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list(PhraseNoteList::kEmpty);
        for (int index : c.indices)
            list.AddEventCopy(DescribedNote(0, 64, PhraseNoteEvent::kChordTone, index, 0, C4, 1));
        CompactNoteIndices(list);
        EXPECT_EQ(Indices(list), c.expected);
    }
}

TEST(PhraseNoteListCleanup, CopyMergingChordsMakesOneHitPerChord)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        int tolerance;
        int16_t pitch;
        std::vector<Note> expected;
    } cases[] = {
        {"starts 0, 8, 20 with tolerance 16",
         MakeList(2048, {{0, 64, C4, -1}, {8, 128, E4, -2}, {20, 32, G4, -3}}),
         16,
         -1,
         {{0, 20, C4, -1}, {20, 32, G4, -3}}},
        {"longest length, strongest level",
         MakeList(2048, {{0, 64, C4, -3}, {0, 512, E4, 90}, {0, 128, G4, -1}}),
         0,
         -1,
         {{0, 512, C4, 90}}},
        {"medium beats weak", MakeList(2048, {{0, 64, C4, -3}, {4, 64, E4, -2}}), 8, -1, {{0, 64, C4, -2}}},
        {"only the given pitch begins a chord",
         MakeList(2048, {{0, 64, C4, 1}, {8, 64, E4, 2}, {12, 64, C4, 3}, {300, 64, C4, 4}}),
         16,
         E4,
         {{8, 64, E4, 3}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList target = EighthsBar();
        CopyMergingChords(c.list, target, c.tolerance, c.pitch);
        EXPECT_EQ(target.length, c.list.length);
        EXPECT_EQ(Notes(target), c.expected);
        for (const PhraseNoteEvent& hit : target.events)
        {
            EXPECT_EQ(hit.note_index, 60);
            EXPECT_EQ(hit.flags, 0x4010u);
        }
        EXPECT_TRUE(target.IsMonophonic());
    }

    PhraseNoteList frozen = MakeList(1024, {{0, 64, C4, 1}});
    frozen.EventAt(0).flags =
        PhraseNoteEvent::kChordTone | PhraseNoteEvent::kFrozen | PhraseNoteEvent::kSelected;
    PhraseNoteList hits(PhraseNoteList::kEmpty);
    CopyMergingChords(frozen, hits, 0, -1);
    ASSERT_EQ(hits.CountEvents(), 1);
    EXPECT_EQ(hits.EventAt(0).flags, 0x804010u);
}

// The passes one after another, as a generator's output is tidied: duplicates, same-pitch overlaps, then the
// phrase range.
TEST(PhraseNoteListCleanup, PassesInSequence)
{
    PhraseNoteList list = MakeList(1024, {{-64, 256, C4, 1},
                                          {0, 128, C4, 2},
                                          {0, 128, C4, 3},
                                          {128, 512, E4, 4},
                                          {256, 512, E4, 5},
                                          {900, 400, G4, 6},
                                          {1100, 10, G4, 7}});
    EXPECT_EQ(RemoveDuplicates(list), 6);
    CleanupOverlaps(list);
    EXPECT_TRUE(RemoveOverlaps(list, 0, false));
    // The early C4 was cut to end at 0 by its duplicate, so nothing of it is left inside the phrase.
    EXPECT_EQ(Notes(list),
              (std::vector<Note>{{0, 128, C4, 3}, {128, 128, E4, 4}, {256, 512, E4, 5}, {900, 124, G4, 6}}));
}
// A file may hold two notes of one pitch on one tick (a short accent over a held note, a note struck twice):
// the tidying after an edit of the user's notes keeps each of them, where the generators' rule keeps one.
TEST(PhraseNoteListCleanup, EditTidyingKeepsEveryNoteOfOnePitchStartingTogether)
{
    const struct
    {
        const char* label;
        PhraseNoteList list;
        std::vector<Note> shorterRule; // CleanupOverlaps as generators use it
        std::vector<Note> everyRule;   // CleanupOverlaps and RemoveDuplicates after an edit
    } cases[] = {
        {"lengths 480 and 0",
         MakeList(1920, {{0, 480, C4, 1}, {0, 0, C4, 2}}),
         {{0, 0, C4, 2}},
         {{0, 480, C4, 1}, {0, 0, C4, 2}}},
        {"one length twice",
         MakeList(1920, {{0, 240, C4, 1}, {0, 240, C4, 2}}),
         {{0, 240, C4, 2}},
         {{0, 240, C4, 1}, {0, 240, C4, 2}}},
        {"three at one tick, the longest first",
         MakeList(1920, {{0, 960, C4, 1}, {0, 120, C4, 2}, {0, 480, C4, 3}}),
         {{0, 120, C4, 2}},
         {{0, 960, C4, 1}, {0, 120, C4, 2}, {0, 480, C4, 3}}},
        {"a later note of the pitch still cuts each of them",
         MakeList(1920, {{0, 960, C4, 1}, {0, 120, C4, 2}, {480, 240, C4, 3}}),
         {{0, 120, C4, 2}, {480, 240, C4, 3}},
         {{0, 480, C4, 1}, {0, 120, C4, 2}, {480, 240, C4, 3}}},
        {"other pitches on the tick are left alone",
         MakeList(1920, {{0, 480, C4, 1}, {0, 480, E4, 2}, {0, 60, C4, 3}}),
         {{0, 480, E4, 2}, {0, 60, C4, 3}},
         {{0, 480, C4, 1}, {0, 480, E4, 2}, {0, 60, C4, 3}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList shorter = c.list;
        CleanupOverlaps(shorter);
        EXPECT_EQ(Notes(shorter), c.shorterRule);

        PhraseNoteList every = c.list;
        CleanupOverlaps(every, SameStartNotes::kKeepEvery);
        EXPECT_EQ(Notes(every), c.everyRule);

        // The notes are absolute and equal in description, so duplicate removal sees them as one note.
        PhraseNoteList duplicates = c.list;
        EXPECT_EQ(RemoveDuplicates(duplicates, SameStartNotes::kKeepEvery),
                  static_cast<int>(c.everyRule.size()));
        EXPECT_EQ(Notes(duplicates), c.everyRule);
    }

    // The edits themselves: length changes, swing and humanising leave both notes of the pair.
    const PhraseNoteList pair = MakeList(1920, {{0, 0, C4, 60}, {0, 480, C4, 100}, {960, 240, E4, 80}});
    const auto pitchesAtZero = [](const PhraseNoteList& list)
    {
        int count = 0;
        for (const PhraseNoteEvent& e : list.events)
            count += e.start == 0 && e.note_rendered == C4 ? 1 : 0;
        return count;
    };
    PhraseNoteList adjusted = pair;
    AdjustLengths(adjusted, 60, false);
    EXPECT_EQ(pitchesAtZero(adjusted), 2);
    PhraseNoteList set = pair;
    SetLengths(set, 240, false);
    EXPECT_EQ(Notes(set), (std::vector<Note>{{0, 240, C4, 60}, {0, 240, C4, 100}, {960, 240, E4, 80}}));
    GrooveSettings groove;
    groove.swing = 1.5f;
    groove.humanize_velocity = 0.1f;
    PhraseNoteList grooved = pair;
    groove.Apply(grooved);
    EXPECT_EQ(pitchesAtZero(grooved), 2);
}
} // namespace phrase_note_list_cleanup_test
