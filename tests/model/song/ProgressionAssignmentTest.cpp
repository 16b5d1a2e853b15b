#include "model/song/ProgressionAssignment.h"
#include "model/song/ProgressionBeats.h"
#include "tests/model/song/SongStructureFixture.h"
#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gReports;

void Capture(const char* title, const char* text)
{
    gReports.push_back(std::string(title) + "|" + text);
}

// Chords by name; consonance, when given, replaces the chord's own so the order of picks is known.
void Fill(ChordProgression& progression, std::initializer_list<const char*> names,
          std::initializer_list<float> consonance = {})
{
    progression.chords.MakeEmpty();
    for (const char* name : names)
        progression.InsertChord(BasicChord(name), -1);
    int i = 0;
    for (float value : consonance)
        progression.GetChord(i++)->consonance = value;
}
} // namespace

class ProgressionAssignment : public StructureTest
{
protected:
    void SetUp() override
    {
        gReports.clear();
        SetProgressionErrorHandler(&Capture);
    }
    void TearDown() override { SetProgressionErrorHandler(nullptr); }
};

TEST_F(ProgressionAssignment, BeatsFollowTheBarShapes)
{
    struct Case
    {
        const char* label;
        TimeSignature signature;
        int32_t lineLength;
        std::initializer_list<const char*> chords;
        std::vector<std::string> names;
        std::vector<int32_t> lengths;
    };
    const Case cases[] = {
        {"4 chords over 4 bars",
         TimeSignature(4, 4),
         4096,
         {"C", "F", "G", "Am"},
         {"M0", "M1", "M2", "M3"},
         {1024, 1024, 1024, 1024}},
        {"more chords than beats",
         TimeSignature(4, 4),
         1024,
         {"C", "F", "G", "Am", "Dm", "Em"},
         {"M0", "M1", "M2", "M3"},
         {256, 256, 256, 256}},
        {"one chord fills the line", TimeSignature(4, 4), 1500, {"Am"}, {"M0"}, {1500}},
        {"3/4, four bars",
         TimeSignature(3, 4),
         3072,
         {"C", "F", "G", "Am"},
         {"M0", "M1", "M2", "M3"},
         {768, 768, 768, 768}},
        {"3/4 shrink", TimeSignature(3, 4), 1280, {"C", "F", "G"}, {"M0", "M1", "M2"}, {512, 256, 512}},
        {"6/8 counts eighths", TimeSignature(6, 8), 1536, {"C", "G"}, {"M0", "M1"}, {768, 768}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Song local;
        auto* part = new SongFragment;
        local.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        line->length = c.lineLength;
        line->signature = c.signature;
        part->AddChild(line);
        for (int32_t length : {256, 256}) // old slots, replaced
        {
            auto* slot = new SongFragment;
            slot->length = length;
            line->AddChild(slot);
        }
        ChordProgression progression;
        Fill(progression, c.chords);
        AssignToPart(progression, line, 0, true);
        EXPECT_EQ(SlotNames(line), c.names);
        EXPECT_EQ(SlotLengths(line), c.lengths);
        EXPECT_TRUE(line->ChildAt(0)->chord.IsIdentical(*progression.GetChord(0)));
        EXPECT_EQ(line->ChildAt(0)->level, 3);
    }
    EXPECT_TRUE(gReports.empty());
}

TEST_F(ProgressionAssignment, MostConsonantChordGetsTheSpareBeats)
{
    Build({{{2048}}});
    ChordProgression progression;
    Fill(progression, {"C", "F", "G"}, {10.0f, 30.0f, 20.0f});
    AssignToPart(progression, Line(0, 0), 0, true);
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{512, 1024, 512}));
    EXPECT_TRUE(Slot(0, 0, 1)->chord.IsIdentical(BasicChord("F")));
    // The old slots are gone and the song no longer points at them.
    EXPECT_EQ(song.currentFragment, nullptr);
    song.UpdateStructure();
    EXPECT_EQ(Line(0, 0)->length, 2048);
    EXPECT_EQ(Slot(0, 0, 2)->start, 1536);

    // An explicit tick count takes the place of the line's length.
    AssignToPart(progression, Line(0, 0), 1024, true);
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{256, 512, 256}));
}

TEST_F(ProgressionAssignment, UnfittableProgressionIsReportedAndWrittenAsReached)
{
    // 11 bars of 4/4 for four chords: the shrinking pairs chord 2 with chord 1 first, and every later pick
    // finds a shortened partner.
    Build({{{11 * 1024}}});
    ChordProgression progression;
    progression.SetName("Stuck");
    Fill(progression, {"C", "F", "G", "Am"}, {20.0f, 40.0f, 10.0f, 30.0f});
    AssignToPart(progression, Line(0, 0), 0, true);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0], "Progression Error|Progression 'Stuck' could not be assigned!\n"
                           "Signature:4  Chords:4  Beats:44  LFI:0  Remained:4");
    const std::vector<int32_t> lengths = SlotLengths(Line(0, 0));
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_EQ(lengths[0], 16 * 256);
    EXPECT_EQ(lengths[1] + lengths[2], 16 * 256);
    EXPECT_EQ(lengths[3], 12 * 256); // the last chord takes what is left
}

TEST_F(ProgressionAssignment, EmptyProgressionLeavesTheSlots)
{
    Build({{{512, 512}}});
    ChordProgression none;
    AssignToPart(none, Line(0, 0), 0, true);
    AssignToPart(none, Line(0, 0), -1, true);
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{512, 512}));
    AssignToPart(none, nullptr, 0, true);
}

TEST_F(ProgressionAssignment, TimedProgressionIsPlacedWithItsOwnLengths)
{
    Build({{{1024}, {2048}}});
    ChordProgression progression;
    Fill(progression, {"Am", "G"});
    progression.GetChord(0)->length = 512;
    progression.GetChord(1)->length = 768;
    AssignToPart(progression, Line(0, 1), 0, false);
    EXPECT_EQ(SlotLengths(Line(0, 1)), (std::vector<int32_t>{512, 768, 768}));
    EXPECT_EQ(progression.GetChord(1)->start, 512);
    // With fit the lengths are ignored and the bar shapes rule.
    AssignToPart(progression, Line(0, 1), 0, true);
    EXPECT_EQ(SlotLengths(Line(0, 1)), (std::vector<int32_t>{1024, 1024}));
}

TEST_F(ProgressionAssignment, ExistingSlotsKeepTheirLengths)
{
    struct Case
    {
        const char* label;
        std::vector<int32_t> slots;
        std::initializer_list<const char*> chords;
        std::vector<int> chordOfSlot;
    };
    const Case cases[] = {
        {"fewer slots than chords", {512, 1024}, {"C", "F", "G"}, {0, 1}},
        {"long first slot takes the extras", {1024, 256, 256, 512}, {"C", "F"}, {0, 0, 0, 1}},
        {"spans grow as slots are added", {256, 256, 1024, 1024}, {"C", "F"}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Song local;
        auto* part = new SongFragment;
        local.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int32_t length : c.slots)
        {
            auto* slot = new SongFragment;
            slot->length = length;
            line->AddChild(slot);
        }
        ChordProgression progression;
        Fill(progression, c.chords);
        AssignToPart(progression, line, -1, true);
        EXPECT_EQ(SlotLengths(line), c.slots);
        for (size_t i = 0; i < c.chordOfSlot.size(); ++i)
            EXPECT_TRUE(line->ChildAt(static_cast<int>(i))
                            ->chord.IsIdentical(*progression.GetChord(c.chordOfSlot[i])))
                << "slot " << i;
    }
}

TEST_F(ProgressionAssignment, EachChildAndEachGrandchild)
{
    Build({{{1024}, {2048}}, {{1024}}});
    ChordProgression progression;
    Fill(progression, {"Dm", "G"});
    AssignToEachChild(progression, Part(0), true);
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{512, 512}));
    EXPECT_EQ(SlotLengths(Line(0, 1)), (std::vector<int32_t>{1024, 1024}));
    EXPECT_EQ(SlotLengths(Line(1, 0)), (std::vector<int32_t>{1024}));
    AssignToEachGrandchild(progression, Root(), true);
    EXPECT_EQ(SlotLengths(Line(1, 0)), (std::vector<int32_t>{512, 512}));
}

TEST(ProgressionBeats, EveryChordKeepsABeat)
{
    // Across signatures, chord counts and lengths no chord ends up without a beat (the shrinking steps take
    // from neighbours and donors, never below one).
    for (int numerator : {1, 2, 3, 4, 5, 6, 7, 9, 12})
        for (int chords = 2; chords <= 6; ++chords)
            for (int beats = 0; beats <= 48; ++beats)
            {
                const std::vector<float> weights(static_cast<size_t>(chords), 1.0f);
                const BeatDistribution d = DistributeBeats(numerator, beats, weights);
                ASSERT_EQ(d.beats.size(), static_cast<size_t>(chords));
                for (int32_t share : d.beats)
                    ASSERT_GE(share, 1) << numerator << " " << chords << " " << beats;
                ASSERT_GE(d.remaining, 0);
            }
}

TEST(ProgressionBeats, GrowingFavoursTheHeaviestWeights)
{
    const float weights[] = {1.0f, 5.0f, 3.0f, 2.0f};
    // 4/4, 4 chords, 10 beats: two beats each, then two more to the heaviest.
    const BeatDistribution d = DistributeBeats(4, 10, weights);
    EXPECT_EQ(d.beats, (std::vector<int32_t>{2, 4, 2, 2}));
    EXPECT_EQ(d.remaining, 0);
}
