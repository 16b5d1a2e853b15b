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

TArray<PString> Items(const std::vector<const char*>& items)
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

// A reply is data: one that is no list of chords for the slots changes no slot, and the refusal says why in
// words that show as they stand (ill-formed bytes replaced, no '[' left able to open a markup tag).
TEST_F(AIChordReplacementTest, HostileRepliesChangeNothingAndSayWhy)
{
    TArray<PString> many;
    std::string oneBracket;
    for (int i = 0; i < 10000; ++i)
    {
        many.Add(PString("Dm"));
        oneBracket += i > 0 ? ", G" : "G";
    }
    const struct
    {
        const char* label;
        TArray<PString> items;
        const char* shown; // a part of the refusal
    } cases[] = {
        {"no chords", TArray<PString>(), "held no chords"},
        {"an unknown name", Items({"Dm", "Blorp", "G"}), "('Blorp')"},
        {"an empty name", Items({"Dm", "", "G"}), "('')"},
        {"prose for a chord", Items({"Dm", "the dominant", "G"}), "'the dominant'"},
        {"10,000 chords", many, "held 10000 chords for 3 chord slots"},
        {"10,000 chords in one bracket", Items({oneBracket.c_str()}), "held 10000 chords for 3 chord slots"},
        {"ill-formed UTF-8", Items({"Dm", "E\xC3\x28m", "G\xFF"}), "'E\xEF\xBF\xBD(m', 'G\xEF\xBF\xBD'"},
        {"markup", Items({"[b]C[/b]", "Em", "[color=red]"}),
         "'[\xE2\x80\x8B"
         "b]C[\xE2\x80\x8B/b]'"},
        {"a long name", Items({"Dm", "Em", "Cccccccccccccccccccccccccccccccccccccccc"}),
         "'Cccccccccccccccccccccccc\xE2\x80\xA6'"},
    };
    const std::vector<std::string> before = Chords();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PString refusal;
        EXPECT_EQ(ApplyAIChordReplacement(song, Slots(1, 3), c.items, &refusal), 0);
        EXPECT_NE(refusal.View().find(c.shown), std::string_view::npos) << refusal.String();
        EXPECT_EQ(Chords(), before);
    }
    // Of many unreadable names the refusal lists the first four.
    PString refusal;
    EXPECT_EQ(
        ApplyAIChordReplacement(song, Slots(0, 4), Items({"zz1", "zz2", "zz3", "zz4", "zz5"}), &refusal), 0);
    EXPECT_STREQ(refusal.String(), "The AI reply held names that are not chords ('zz1', 'zz2', 'zz3', 'zz4', "
                                   "\xE2\x80\xA6) and was not used.");
    // A readable reply clears what an earlier one left.
    EXPECT_EQ(ApplyAIChordReplacement(song, Slots(1, 1), Items({"Dm"}), &refusal), 1);
    EXPECT_TRUE(refusal.IsEmpty());
}

// The chords' names, a space between two.
std::string Names(const ChordProgression& progression)
{
    std::string names;
    for (int i = 0; i < progression.CountChords(); ++i)
    {
        BasicChord chord(*progression.GetChord(i));
        names +=
            (i > 0 ? " " : "") +
            std::string(chord.GetDisplayName(0, nullptr, true, false, nullptr, false, false, nullptr).View());
    }
    return names;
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
    ChordProgression progression(PString("C G"));
    EXPECT_TRUE(
        ApplyAIProgressionToInspector(Items({"A minor", "Am", "F"}), false, suggestion, scale, progression)
            .IsEmpty());
    EXPECT_EQ(scale.GetName(), "A Minor");
    EXPECT_EQ(Names(progression), "Am F") << "the reply's chords in place of the old";
    EXPECT_TRUE(
        ApplyAIProgressionToInspector(Items({"Am", "G"}), true, suggestion, scale, progression).IsEmpty());
    EXPECT_EQ(scale.GetName(), "D Dorian");
    EXPECT_EQ(progression.CountChords(), 2);

    // Replies that are no progression leave the key and the chords as they were, and say why.
    const struct
    {
        const char* label;
        std::vector<const char*> items;
        bool useScale;
        const char* refusal;
    } refused[] = {
        {"nothing", {}, false, "The AI reply held no chords and was not used."},
        {"a key alone", {"E minor"}, false, "The AI reply held no chords and was not used."},
        {"a name that is no chord",
         {"E minor", "Em", "Blorp", "C"},
         false,
         "The AI reply held names that are not chords ('Blorp') and was not used."},
        {"markup and control characters",
         {"[b]C", "D\x07"},
         true,
         "The AI reply held names that are not chords ('[\xE2\x80\x8B"
         "b]C', 'D\x07') and was not used."},
        {"ill-formed UTF-8",
         {"E minor", "E\xC3\x28m"},
         false,
         "The AI reply held names that are not chords ('E\xEF\xBF\xBD(m') and was not used."},
    };
    std::vector<const char*> many(257, "Dm");
    many.insert(many.begin(), "D minor");
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.label);
        Scale kept;
        kept.SetFromText("F Lydian");
        ChordProgression chords(PString("Dm G C"));
        EXPECT_STREQ(
            ApplyAIProgressionToInspector(Items(c.items), c.useScale, suggestion, kept, chords).String(),
            c.refusal);
        EXPECT_EQ(kept.GetName(), "F Lydian");
        EXPECT_EQ(Names(chords), "Dm G C");
    }
    // A whole progression or none: one chord past what a progression keeps refuses the reply.
    ChordProgression kept(PString("Dm G C"));
    EXPECT_STREQ(ApplyAIProgressionToInspector(Items(many), false, suggestion, scale, kept).String(),
                 "The AI reply held 257 chords, more than the 256 a progression keeps, and was not used.");
    EXPECT_EQ(kept.CountChords(), 3);
    many.pop_back();
    EXPECT_TRUE(ApplyAIProgressionToInspector(Items(many), false, suggestion, scale, kept).IsEmpty());
    EXPECT_EQ(kept.CountChords(), 256);
}

} // namespace
