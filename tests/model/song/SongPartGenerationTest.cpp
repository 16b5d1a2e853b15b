#include "TrackTestSupport.h"

#include "framework/PRandom.h"
#include "model/song/CompositionGeneratorSettings.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// One part of one line of four bars of 4/4 with an Am chord slot each, and a track that keeps its phrases
// (the Idea Tool off) holding one phrase per bar. The generator makes parts from a list progression.
class SongPartGenerationTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        savedRandom = GetGlobalRandomState();
        SetGlobalRandomState(kGlobalRandomStart);
        BuildSong(4);
        for (int i = 0; i < 4; ++i)
            Slot(0, i)->chord = BasicChord("Am");
        song.RecalculateChordNotes();
        kept = AddTrack();
        kept->ideaEnabled = 0;
        for (int bar = 0; bar < 4; ++bar)
            Put(kept, ("K" + std::to_string(bar)).c_str(), bar * 1024, 1024);
        Settings().progressionSource = 1;
        Settings().masterTrackGeneration = 1;
        Settings().keepHarmonicRhythm = 0;
        Settings().workflow = 0;
    }
    void TearDown() override
    {
        SetGlobalRandomState(savedRandom);
        TrackTest::TearDown();
    }

    CompositionGeneratorSettings& Settings() { return song.generatorSettings; }
    SongFragment* Part(int i) { return song.rootFragment->ChildAt(i); }
    SongFragment* Slot(int part, int i) { return Part(part)->ChildAt(0)->ChildAt(i); }
    int PartCount() { return song.rootFragment->CountChildren(); }

    void ListProgression(const std::vector<const char*>& chords)
    {
        auto progression = std::make_unique<ChordProgression>();
        progression->SetName("Listed");
        for (const char* name : chords)
            progression->chords.AddItem(new BasicChord(name));
        Settings().progressions.AddItem(progression.release());
    }

    // The chord names of a line's slots with their lengths: "C:1024".
    static std::vector<std::string> Slots(const SongFragment* line)
    {
        std::vector<std::string> out;
        for (int i = 0; i < line->CountChildren(); ++i)
        {
            SongFragment* slot = line->ChildAt(i);
            out.push_back(std::string(slot->chord.GetDisplayNamePlain(15, nullptr, true, false).String()) +
                          ":" + std::to_string(slot->length));
        }
        return out;
    }

    PString Generate(int32_t a = 0, int32_t b = 0, SongFragment** part = nullptr, int32_t* start = nullptr)
    {
        song.UpdateStructure();
        return song.GeneratePart(start, a, b, Part(0), part);
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    RandomState savedRandom;
    Track* kept = nullptr;
};
} // namespace

TEST_F(SongPartGenerationTest, EarlyChecksChangeNothing)
{
    Settings().target = 2;
    EXPECT_STREQ(Generate(2048, 2048).String(), "'Replace Selection' requires valid timeline selection!");
    EXPECT_EQ(PartCount(), 1);

    Settings().target = 1;
    Settings().workflow = 1;
    Settings().melodyTrackId = 999;
    EXPECT_STREQ(Generate().String(),
                 "Melody track not found!\nPlease select a valid track in the Workflow menu.");
    Settings().workflow = 2;
    EXPECT_STREQ(Generate().String(),
                 "Melody track not found!\nPlease select a valid track in the Workflow menu.");
    EXPECT_EQ(PartCount(), 1);
    EXPECT_EQ(kept->phrases.CountItems(), 4);
}

// When none of the tracks that take part has idea phrases to use, the run is refused before anything moves,
// in every target and workflow: the chords stay, the tracks' phrases stay, and the reason is given. Beside
// a track that can be generated, a track without idea phrases keeps what it holds, as one that takes no
// part does.
TEST_F(SongPartGenerationTest, TracksWithoutIdeaPhrasesRefuseTheRunOnlyWhenNoTrackCanBeGenerated)
{
    Track* empty = AddTrack();
    empty->SetName("Channel 1");
    empty->ideaPhraseCount = 2;
    for (int bar = 0; bar < 4; ++bar)
        Put(empty, ("E" + std::to_string(bar)).c_str(), bar * 1024, 1024);
    Track* melody = AddTrack();
    melody->SetName("Melody");
    melody->ideaEnabled = 0;
    Put(melody, "M", 0, 4096);
    ListProgression({"F", "C"});
    const struct
    {
        const char* what;
        int32_t target;
        int32_t workflow;
        int32_t a;
        int32_t b;
    } rows[] = {
        {"replace composition", 0, 0, 0, 0},     {"add new part", 1, 0, 0, 0},
        {"replace selection", 2, 0, 1024, 3072}, {"replace current part", 3, 0, 0, 0},
        {"harmonize a melody", 0, 1, 0, 0},      {"generate a melody", 0, 2, 0, 0},
    };
    Settings().melodyTrackId = melody->id;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        Settings().target = r.target;
        Settings().workflow = r.workflow;
        song.UpdateStructure();
        bool ran = true;
        const PString status = song.GeneratePart(nullptr, r.a, r.b, Part(0), nullptr, &ran);
        EXPECT_FALSE(ran);
        EXPECT_STREQ(status.String(), "Track 'Channel 1' cannot be generated due to lack of phrases!\n");
        ASSERT_EQ(PartCount(), 1);
        EXPECT_EQ(Slots(Part(0)->ChildAt(0)),
                  (std::vector<std::string>{"Am:1024", "Am:1024", "Am:1024", "Am:1024"}));
        EXPECT_EQ(Starts(empty), (std::vector<int32_t>{0, 1024, 2048, 3072}));
        EXPECT_EQ(Starts(kept), (std::vector<int32_t>{0, 1024, 2048, 3072}));
        EXPECT_EQ(Starts(melody), (std::vector<int32_t>{0}));
    }

    // A track that can be generated runs it; the one without idea phrases fares as the kept track does.
    melody->ideaEnabled = 1;
    melody->ideaPhrases.AddItem(MakePhrase("idea", 1024).release());
    Settings().target = 0;
    Settings().workflow = 0;
    Settings().lengthInBars = 2;
    song.UpdateStructure();
    bool ran = false;
    const PString status = song.GeneratePart(nullptr, 0, 0, Part(0), nullptr, &ran);
    EXPECT_TRUE(ran);
    EXPECT_NE(
        std::string(status.String()).find("Track 'Channel 1' cannot be generated due to lack of phrases!"),
        std::string::npos);
    EXPECT_EQ(Starts(empty), Starts(kept));
    EXPECT_FALSE(Starts(empty).empty());
}

// A new last part of 4 bars of 3/4 with the listed progression spread over its one line; the kept track's
// phrases of the current part are copied to it.
TEST_F(SongPartGenerationTest, AddNewPartSpreadsTheProgressionOverItsLine)
{
    Settings().target = 1;
    Settings().lengthInBars = 4;
    Settings().signature = TimeSignature(3, 4);
    ListProgression({"C", "F", "G", "C"});

    const PString numbered = song.rootFragment->GetNextChildName();
    SongFragment* made = nullptr;
    int32_t start = -1;
    const PString status = Generate(0, 0, &made, &start);
    EXPECT_STREQ(status.String(), "");
    ASSERT_EQ(PartCount(), 2);
    EXPECT_EQ(made, Part(1));
    EXPECT_EQ(start, 4096);
    EXPECT_STREQ(made->name.String(), numbered.String());
    ASSERT_EQ(made->CountChildren(), 1);
    const SongFragment* line = made->ChildAt(0);
    EXPECT_EQ(line->length, 3072);
    EXPECT_EQ(made->signature, TimeSignature(3, 4));
    EXPECT_EQ(Slots(line), (std::vector<std::string>{"C:768", "F:768", "G:768", "C:768"}));
    EXPECT_EQ(Starts(kept), (std::vector<int32_t>{0, 1024, 2048, 3072, 4096, 5120, 6144, 7168}));
}

TEST_F(SongPartGenerationTest, MissingProgressionsKeepTheFreshSlotAndSaySo)
{
    Settings().target = 1;
    struct Case
    {
        int source;
        std::vector<const char*> listed;
        const char* status;
    };
    const Case cases[] = {
        {1, {}, "Progression list is empty!\n"},
        {3, {}, "Progression list is empty!\n"},
        {3,
         {"I", "IV", "V"},
         "Progression list should not contain chords\nwith roman numeral notation otherwise the\n"
         "scale cannot be figured out.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        Settings().progressionSource = c.source;
        Settings().progressions.MakeEmpty();
        if (!c.listed.empty()) ListProgression(c.listed);
        const int before = PartCount();
        SongFragment* made = nullptr;
        EXPECT_STREQ(Generate(0, 0, &made).String(), c.status);
        ASSERT_EQ(PartCount(), before + 1);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(Slots(made->ChildAt(0)), (std::vector<std::string>{"C:4096"}));
    }
}

// Repeat 2: the new part's line three times in a row, the kept track's content with it.
TEST_F(SongPartGenerationTest, RepeatCopiesTheLineWithItsContent)
{
    Settings().target = 1;
    Settings().repeatCount = 2;
    ListProgression({"C", "G"});
    SongFragment* made = nullptr;
    EXPECT_STREQ(Generate(0, 0, &made).String(), "");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->CountChildren(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(made->ChildAt(i)->start, 4096 + i * 4096);
        EXPECT_EQ(Slots(made->ChildAt(i)), (std::vector<std::string>{"C:2048", "G:2048"}));
    }
    std::vector<int32_t> expected;
    for (int line = 0; line < 4; ++line)
        for (int bar = 0; bar < 4; ++bar)
            expected.push_back(line * 4096 + bar * 1024);
    EXPECT_EQ(Starts(kept), expected);
}

// Replace Composition: only the new part remains, at the start, its overrides moved to the root.
TEST_F(SongPartGenerationTest, ReplaceCompositionLeavesOnlyTheNewPart)
{
    Settings().target = 0;
    Settings().tempo = 96.0f;
    Settings().signature = TimeSignature(3, 4);
    Settings().lengthInBars = 2;
    ListProgression({"F", "C"});
    SongFragment* made = nullptr;
    int32_t start = -1;
    Generate(0, 0, &made, &start);
    ASSERT_EQ(PartCount(), 1);
    EXPECT_EQ(made, Part(0));
    EXPECT_EQ(start, 0);
    EXPECT_STREQ(made->name.String(), "Generated Part");
    EXPECT_EQ(song.rootFragment->tempo, 96.0f);
    EXPECT_EQ(made->tempo, -1.0f);
    EXPECT_EQ(song.rootFragment->signature, TimeSignature(3, 4));
    EXPECT_FALSE(made->signature.IsValid());
    EXPECT_EQ(Slots(made->ChildAt(0)), (std::vector<std::string>{"F:768", "C:768"}));
    // The kept track's copies moved along with the part; what lay in the old part went with it.
    EXPECT_EQ(Starts(kept), (std::vector<int32_t>{0, 1024}));
}

// Replace Selection: the selection's slots take the generated chords, the tracks that take part lose their
// phrases there, and the generated part is gone again.
TEST_F(SongPartGenerationTest, ReplaceSelectionWritesTheChordsOverTheRange)
{
    Settings().target = 2;
    ListProgression({"D", "E"});
    int32_t start = -1;
    SongFragment* made = reinterpret_cast<SongFragment*>(1);
    EXPECT_STREQ(Generate(1024, 3072, &made, &start).String(), "");
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(start, 1024);
    ASSERT_EQ(PartCount(), 1);
    song.UpdateStructure();
    EXPECT_EQ(Slots(Part(0)->ChildAt(0)),
              (std::vector<std::string>{"Am:1024", "D:1024", "E:1024", "Am:1024"}));
    EXPECT_EQ(Starts(kept), (std::vector<int32_t>{0, 1024, 2048, 3072}));
}

// Rules with the harmonic rhythm kept: the chord count becomes the song's slot count when the rules run (the
// current part's four and its copy's four), and the copy's slots keep their lengths while taking the rule
// set's chords.
TEST_F(SongPartGenerationTest, RulesKeepingTheHarmonicRhythmCountTheSlots)
{
    const ChordProgressionRuleDB rules(nullptr);
    Settings().target = 1;
    Settings().progressionSource = 2;
    Settings().keepHarmonicRhythm = 1;
    Settings().chordCount = 9;
    Settings().chordRulesName = "Default Major Scale Rules";
    Settings().scale.SetMajor();
    SongFragment* made = nullptr;
    const PString status = Generate(0, 0, &made);
    EXPECT_EQ(Settings().chordCount, 8);
    ASSERT_NE(made, nullptr);
    const std::vector<std::string> slots = Slots(made->ChildAt(0));
    ASSERT_EQ(slots.size(), 4u) << status.String();
    for (const std::string& slot : slots)
    {
        EXPECT_TRUE(slot.ends_with(":1024")) << slot;
        EXPECT_FALSE(slot.starts_with("Am:")) << "the rule set's chords replace the copied ones";
    }
}
