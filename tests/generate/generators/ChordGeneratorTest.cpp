#include "../PitchGeneratorFixture.h"

#include "generate/generators/GenericGenerator.h"
#include "model/phrase/AllowedNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace chord_generator_test
{

namespace
{
using namespace pitch_generator_test;

// The sounding pitch classes of every start, in start order.
std::map<int32_t, std::set<int>> PitchClassesByStart(const PhraseNoteList& notes)
{
    std::map<int32_t, std::set<int>> byStart;
    for (const PhraseNoteEvent& note : notes.events)
        if (PhraseNoteList::IsSounding(note)) byStart[note.start].insert(PitchClass(note.note_rendered));
    return byStart;
}

std::set<int> SetOf(const std::vector<int>& pcs)
{
    return std::set<int>(pcs.begin(), pcs.end());
}

class ChordGeneratorTest : public PitchGeneratorFixture
{
};
class GenericGeneratorTest : public PitchGeneratorFixture
{
};
} // namespace

// A "Chord Generator" phrase follows the master track: every event of both songs sounds exactly the pitch
// classes of the chord in force, the borrowed D major and the sevenths included.
TEST_F(ChordGeneratorTest, EveryEventSoundsTheChordInForce)
{
    for (const Progression* song : Songs())
    {
        SCOPED_TRACE(song->label);
        auto phrase = Phrase("Chord Generator");
        const PhraseNoteList notes = Render(*phrase, *song);
        const auto byStart = PitchClassesByStart(notes);
        ASSERT_EQ(byStart.size(), 24u);
        for (const auto& [start, pcs] : byStart)
            EXPECT_EQ(pcs, SetOf(ChordAt(*song, start).pcs)) << "at " << start;
        // Root position from middle C's octave: the table of the first events of the C major song.
        if (song == &CMajorSong())
        {
            EXPECT_EQ(PitchesAt(notes, 0), (std::vector<int>{-1000, -1000, -1000, -1000, 60, 64, 67}));
            EXPECT_EQ(PitchesAt(notes, 3072), (std::vector<int>{-1000, -1000, -1000, 67, 71, 74, 77}));
        }
    }
}

// Timing and loudness come from the rhythm; optional chord notes are written and left to the harmony.
TEST_F(ChordGeneratorTest, NotesTakeTheRhythmsTimingAndLevel)
{
    auto phrase = Phrase("Chord Generator");
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    ASSERT_EQ(notes.CountEvents(), 24 * 7);
    EXPECT_EQ(notes.length, kSongLength);
    const PhraseNoteList rhythm = FixedRhythm();
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = notes.EventAt(i);
        const PhraseNoteEvent& hit = rhythm.EventAt(i / 7);
        EXPECT_EQ(note.start, hit.start);
        EXPECT_EQ(note.length, hit.length);
        EXPECT_EQ(note.level, hit.level);
        EXPECT_EQ(note.note_index, i % 7);
        EXPECT_EQ(note.flags, (i % 7 < 2 ? 0xA01u : 0xB01u)) << i;
    }
}

// Bits 0 and 2 of "addbass" add the bass one and three octaves down after the chord notes of each event.
TEST_F(ChordGeneratorTest, AddedBassNotesFollowTheChordNotes)
{
    auto phrase = Phrase("Chord Generator", RhythmOf({{0, 512}, {1024, 512}}, 2048));
    Generator(*phrase).SetParamValueByKey("addbass", 5);
    const PhraseNoteList notes = Render(*phrase, AMinorSong());
    ASSERT_EQ(notes.CountEvents(), 2 * 9);
    for (int event = 0; event < 2; ++event)
    {
        const PhraseNoteEvent& first = notes.EventAt(event * 9 + 7);
        const PhraseNoteEvent& second = notes.EventAt(event * 9 + 8);
        EXPECT_EQ(first.flags, 0x890u);
        EXPECT_EQ(first.oct, -1);
        EXPECT_EQ(second.oct, -3);
        const int bass = ChordAt(AMinorSong(), event * 1024).pcs[0];
        EXPECT_EQ(PitchClass(first.note_rendered), bass);
        EXPECT_EQ(first.note_rendered - second.note_rendered, 24);
        EXPECT_LT(first.note_rendered, notes.EventAt(event * 9).note_rendered);
    }
}

TEST_F(ChordGeneratorTest, NoRhythmGivesAnEmptyListOfThePhrasesLength)
{
    auto phrase = Phrase("Chord Generator", RhythmOf({}, 2048));
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    EXPECT_EQ(notes.CountEvents(), 0);
    EXPECT_EQ(notes.length, 2048);
}

// ---- Generic Generator

TEST_F(GenericGeneratorTest, AllChordNotesAndNoPartialsPlayEveryGroupAsTheFullChord)
{
    for (const Progression* song : Songs())
        for (uint64_t seed = 0; seed < 8; ++seed)
        {
            SCOPED_TRACE(std::string(song->label) + " seed " + std::to_string(seed));
            auto phrase = Phrase("Generic Generator");
            PhraseController& generator = Generator(*phrase);
            generator.SetParamValueByKey("chordscalenotes", 100);
            generator.SetParamValueByKey("partialpoly", 0);
            generator.ParameterAt(3)->value2 = 0; // no second-last repeats
            generator.ParameterAt(0)->random_state = SeedNumber(seed);
            for (const auto& [start, pcs] : PitchClassesByStart(Render(*phrase, *song)))
                EXPECT_EQ(pcs, SetOf(ChordAt(*song, start).pcs)) << "at " << start;
        }
}

TEST_F(GenericGeneratorTest, NoChordNotesPlayOneScaleNotePerGroup)
{
    for (const Progression* song : Songs())
    {
        SCOPED_TRACE(song->label);
        auto phrase = Phrase("Generic Generator");
        Generator(*phrase).SetParamValueByKey("chordscalenotes", 0);
        Generator(*phrase).ParameterAt(0)->random_state = kSeedB;
        const PhraseNoteList notes = Render(*phrase, *song);
        ASSERT_EQ(notes.CountEvents(), 24);
        for (const PhraseNoteEvent& note : notes.events)
        {
            EXPECT_EQ(note.flags, 0x802u);
            EXPECT_TRUE(IsScaleTone(*song, note.note_rendered)) << note.note_rendered << " at " << note.start;
        }
    }
}

// Whatever is drawn, a group is a full or partial chord of the chord in force, or one scale note; repeats
// re-sound their source's descriptions under their own chord, so the same holds for them.
TEST_F(GenericGeneratorTest, DefaultSettingsStayInsideChordAndScaleOverManySeeds)
{
    for (const Progression* song : Songs())
        for (uint64_t seed = 0; seed < 40; ++seed)
        {
            auto phrase = Phrase("Generic Generator");
            Generator(*phrase).ParameterAt(0)->random_state = SeedNumber(seed);
            for (const auto& [start, pcs] : PitchClassesByStart(Render(*phrase, *song)))
            {
                bool inChord = true;
                for (const int pc : pcs)
                    inChord = inChord && IsChordTone(*song, start, pc);
                const bool oneScaleNote = pcs.size() == 1 && IsScaleTone(*song, *pcs.begin());
                EXPECT_TRUE(inChord || oneScaleNote) << song->label << " seed " << seed << " at " << start;
            }
        }
}

// Events that start together form one group, written once at the first event's length and level.
TEST_F(GenericGeneratorTest, SimultaneousEventsFormOneGroup)
{
    PhraseNoteList rhythm = RhythmOf({{0, 256}, {0, 512}, {512, 256}}, 1024);
    rhythm.EventAt(0).level = 77;
    auto phrase = Phrase("Generic Generator", rhythm);
    Generator(*phrase).SetParamValueByKey("chordscalenotes", 100);
    Generator(*phrase).SetParamValueByKey("partialpoly", 0);
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    ASSERT_EQ(notes.CountEvents(), 14);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(notes.EventAt(i).start, 0);
        EXPECT_EQ(notes.EventAt(i).length, 256);
        EXPECT_EQ(notes.EventAt(i).level, 77);
    }
}

// With every group repeating the last one, all groups sound group 0's notes at their own time and level.
TEST_F(GenericGeneratorTest, RepeatedGroupsCopyNotesButKeepTheirOwnTiming)
{
    auto phrase = Phrase("Generic Generator");
    PhraseController& generator = Generator(*phrase);
    generator.ParameterAt(3)->value = 100;
    generator.ParameterAt(3)->value2 = 0;
    generator.ParameterAt(0)->random_state = kSeedA;
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    const PhraseNoteList rhythm = FixedRhythm();
    std::vector<const PhraseNoteEvent*> firstGroup;
    for (const PhraseNoteEvent& note : notes.events)
        if (note.start == 0) firstGroup.push_back(&note);
    ASSERT_FALSE(firstGroup.empty());
    ASSERT_EQ(notes.CountEvents(), static_cast<int>(24 * firstGroup.size()));
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = notes.EventAt(i);
        const PhraseNoteEvent& hit = rhythm.EventAt(i / static_cast<int>(firstGroup.size()));
        EXPECT_TRUE(note.IsSameNote(*firstGroup[static_cast<size_t>(i) % firstGroup.size()]));
        EXPECT_EQ(note.start, hit.start);
        EXPECT_EQ(note.length, hit.length);
        EXPECT_EQ(note.level, hit.level);
    }
}

// The default shares (0 and 20): of ten groups, two repeat the group two before them and none the last one;
// group 0 never repeats and group 1 only the group before it.
TEST_F(GenericGeneratorTest, MarkRepetitionsPlacesTheAskedNumberOfLinks)
{
    for (uint64_t seed = 0; seed < 20; ++seed)
    {
        std::vector<GenericNoteGroup> groups(10);
        RandomState state = SeedNumber(seed);
        MarkRepetitions(groups, 0.0f, 0.2f, &state);
        int second = 0;
        for (size_t i = 0; i < groups.size(); ++i)
        {
            EXPECT_NE(groups[i].repeat, -1);
            if (groups[i].repeat == -2)
            {
                EXPECT_GE(i, 2u);
                ++second;
            }
        }
        EXPECT_EQ(second, 2) << "seed " << seed;

        std::vector<GenericNoteGroup> all(6);
        MarkRepetitions(all, 1.0f, 0.0f, &state);
        EXPECT_EQ(all[0].repeat, 0);
        for (size_t i = 1; i < all.size(); ++i)
            EXPECT_EQ(all[i].repeat, -1) << i;
    }
}

// The marks land where the plain search of the description puts them, also when most groups are taken.
TEST_F(GenericGeneratorTest, MarkRepetitionsSearchesLikeThePlainWalk)
{
    const auto plain = [](std::vector<int>& links, float a, float b, RandomState* state)
    {
        const int n = static_cast<int>(links.size());
        const auto pick = [](float r, int count)
        { return r > 0.99f ? count - 1 : static_cast<int>(count * r); };
        const auto near = [&](int m, int lowest, auto free)
        {
            for (int i = m; i < n; ++i)
                if (free(i)) return i;
            for (int i = m - 1; i >= lowest; --i)
                if (free(i)) return i;
            return -1;
        };
        const int lastMarks = n >= 2 ? static_cast<int>(std::floor((n - 1) * a + 0.5f)) : 0;
        const int secondMarks = n >= 3 ? static_cast<int>(std::floor((n - 2) * b + 0.5f)) : 0;
        for (int k = 0; k < secondMarks; ++k)
        {
            const int at =
                near(2 + pick(RandomDouble(state), n - 2), 2, [&](int i) { return links[i] != -2; });
            if (at >= 0) links[static_cast<size_t>(at)] = -2;
        }
        for (int k = 0; k < lastMarks; ++k)
        {
            RandomDouble(state);
            const int at =
                near(1 + pick(RandomDouble(state), n - 1), 1, [&](int i) { return links[i] == 0; });
            if (at >= 0) links[static_cast<size_t>(at)] = -1;
        }
    };
    for (uint64_t seed = 0; seed < 30; ++seed)
    {
        const size_t n = 5 + seed * 3;
        std::vector<GenericNoteGroup> groups(n);
        std::vector<int> links(n, 0);
        RandomState ours = SeedNumber(seed);
        RandomState theirs = SeedNumber(seed);
        MarkRepetitions(groups, 0.6f, 0.7f, &ours);
        plain(links, 0.6f, 0.7f, &theirs);
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(groups[i].repeat, links[i]) << "seed " << seed << " group " << i;
    }
}

// Partial chords take the allowed sizes, never more than the chord has, and skip optional notes past it.
TEST_F(GenericGeneratorTest, PartialChordsTakeAllowedSizesOfPresentNotes)
{
    TArray<PhraseNoteEvent> chordSet;
    ParseAllowedNotes(chordSet, PString("#1,#2,#3,(#4),(#5)"));
    TArray<PhraseNoteEvent> otherSet;
    ParseAllowedNotes(otherSet, PString("I"));
    for (uint64_t seed = 0; seed < 20; ++seed)
    {
        std::vector<GenericNoteGroup> groups(12);
        RandomState state = SeedNumber(seed);
        ChooseGroupPolyphony(groups, 0.0f, 0.0f, 0xA /* sizes 2 or 4 */, 3, &state);
        AssignGroupNotes(groups, chordSet, otherSet, 3, &state);
        for (const GenericNoteGroup& group : groups)
        {
            EXPECT_TRUE(group.wanted == 2 || group.wanted == 3) << group.wanted;
            EXPECT_EQ(group.notes.size(), static_cast<size_t>(group.wanted));
            for (const PhraseNoteEvent& note : group.notes)
                EXPECT_LT(note.note_index, 3);
        }
    }
}

TEST_F(GenericGeneratorTest, EmptySetsGiveGroupsNoNotes)
{
    std::vector<GenericNoteGroup> groups(4);
    groups[0].wanted = GenericNoteGroup::kFullChord;
    groups[1].wanted = 2;
    groups[2].wanted = GenericNoteGroup::kOtherNote;
    RandomState state = kSeedA;
    AssignGroupNotes(groups, TArray<PhraseNoteEvent>(), TArray<PhraseNoteEvent>(), 3, &state);
    for (const GenericNoteGroup& group : groups)
        EXPECT_TRUE(group.notes.empty());
}

// A fixed seed's output over the C major song, bar by bar (the draws' order is part of what a stored phrase
// replays).
TEST_F(GenericGeneratorTest, SeedTable)
{
    auto phrase = Phrase("Generic Generator");
    Generator(*phrase).ParameterAt(0)->random_state = kSeedA;
    const PhraseNoteList notes = Render(*phrase, CMajorSong());
    std::vector<std::vector<int>> table;
    for (const PhraseNoteEvent& hit : FixedRhythm().events)
    {
        std::vector<int> sounding;
        for (const int pitch : PitchesAt(notes, hit.start))
            if (pitch >= 0) sounding.push_back(pitch);
        table.push_back(sounding);
    }
    const std::vector<std::vector<int>> expected = {
        {60, 64, 67},     {64, 67},     {60, 64, 67}, {60, 64},         {60, 64, 67},     {60, 64, 67},
        {72, 76},         {69, 72, 76}, {69, 76},     {69, 72, 76},     {69, 76},         {69, 72, 76},
        {65, 69, 72},     {65, 69, 72}, {65, 69, 72}, {65, 69, 72},     {65, 69},         {65, 69, 72},
        {67, 71, 74, 77}, {71},         {67, 74},     {67, 71, 74, 77}, {67, 71, 74, 77}, {60},
    };
    EXPECT_EQ(table, expected);
}
} // namespace chord_generator_test
