#include "ai/AIChordReplacement.h"

#include "model/song/ProgressionAssignment.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class AIChordReplacementTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SongFragment* root = song.GetRootFragment();
        root->DeleteChildren();
        root->signature = TimeSignature::FourFour();
        root->scale.SetFromText("C Major");
        auto* part = new SongFragment();
        part->name = "verse";
        part->length = 5 * 1024;
        root->AddChild(part);
        line = new SongFragment();
        line->name = "Line 1";
        line->length = 5 * 1024;
        part->AddChild(line);
        ChordProgression progression(PString("C F G Am E"));
        AssignToPart(progression, line, line->length, true);
        song.UpdateStructure();
        ASSERT_EQ(line->CountChildren(), 5);
    }

    TList<SongFragment*> Slots(int from, int to)
    {
        TList<SongFragment*> slots;
        for (int i = from; i <= to; ++i)
            slots.AddItem(line->ChildAt(i));
        return slots;
    }

    std::vector<std::string> Chords()
    {
        std::vector<std::string> names;
        for (int i = 0; i < line->CountChildren(); ++i)
        {
            BasicChord chord = line->ChildAt(i)->chord;
            names.emplace_back(
                chord.GetDisplayName(0, nullptr, true, false, nullptr, false, false, nullptr).View());
        }
        return names;
    }

    TestScaleLibrary scales;
    TestChordLibrary chords;
    Song song;
    SongFragment* line = nullptr;
};

TArray<PString> Items(std::initializer_list<const char*> items)
{
    TArray<PString> list;
    for (const char* item : items)
        list.Add(PString(item));
    return list;
}

TEST_F(AIChordReplacementTest, NamesSentForTheSelection)
{
    const struct
    {
        const char* label;
        int from, to;
        std::vector<std::string> names;
        bool before, after;
    } cases[] = {
        {"three between two", 1, 3, {"C", "F", "G", "Am", "E"}, true, true},
        {"first chord of the song", 0, 1, {"C", "F", "G"}, false, true},
        {"last chord of the song", 3, 4, {"G", "Am", "E"}, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        TArray<PString> names;
        bool before = true, after = true;
        ASSERT_TRUE(AIChordReplacementNames(Slots(c.from, c.to), &names, &before, &after));
        std::vector<std::string> got;
        for (const PString& name : names)
            got.emplace_back(name.View());
        EXPECT_EQ(got, c.names);
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
    }
    TArray<PString> none;
    bool before = true, after = true;
    EXPECT_FALSE(AIChordReplacementNames(TList<SongFragment*>(), &none, &before, &after));
}

TEST_F(AIChordReplacementTest, RepliesChangeTheSlotsInOrder)
{
    const struct
    {
        const char* label;
        TArray<PString> items;
        int changed;
        std::vector<std::string> after;
    } cases[] = {
        {"three chords", Items({"Dm", "Em", "B"}), 3, {"C", "Dm", "Em", "B", "E"}},
        {"one bracket with commas", Items({"Dm, Em,B"}), 3, {"C", "Dm", "Em", "B", "E"}},
        {"two for three", Items({"D", "E"}), 2, {"C", "D", "E", "Am", "E"}},
        {"more items than slots", Items({"D", "E", "F#", "B", "C#"}), 3, {"C", "D", "E", "F#", "E"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        SetUp();
        EXPECT_EQ(ApplyAIChordReplacement(song, Slots(1, 3), c.items), c.changed);
        EXPECT_EQ(Chords(), c.after);
    }
}

TEST(AIChordReplies, ExplanationsAndInspectorProgressions)
{
    EXPECT_EQ(AIReplacementExplanation("[Dm]\n  Because [x] it flows."), "Because [x] it flows.");
    EXPECT_EQ(AIReplacementExplanation("[Dm] [unclosed"), "");
    EXPECT_EQ(AIProgressionExplanation("[C major] [C Am]\n  It is calm."), "It is calm.");
    EXPECT_EQ(AIProgressionExplanation("  No brackets"), "No brackets");

    TestScaleLibrary scales;
    TestChordLibrary chordLibrary;
    Scale suggestion;
    suggestion.SetFromText("D Dorian");
    Scale scale;
    ChordProgression progression;
    ApplyAIProgressionToInspector(Items({"A minor", "Am", "F"}), false, suggestion, scale, progression);
    EXPECT_EQ(scale.GetName(), "A Minor");
    EXPECT_EQ(progression.CountChords(), 2);
    ChordProgression all;
    ApplyAIProgressionToInspector(Items({"A minor", "Am"}), true, suggestion, scale, all);
    EXPECT_EQ(scale.GetName(), "D Dorian");
    EXPECT_EQ(all.CountChords(), 2);
    ChordProgression empty;
    ApplyAIProgressionToInspector(TArray<PString>(), false, suggestion, scale, empty);
    EXPECT_EQ(scale.GetName(), "D Dorian");
    EXPECT_EQ(empty.CountChords(), 0);
}

} // namespace
