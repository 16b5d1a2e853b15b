#include "theory/progression/ChordProgressionRuleDB.h"

#include "framework/PBuffer.h"
#include "library/PropertyList.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "theory/progression/BuiltInRuleSets.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleFile.h"

#include "../TheoryTestSupport.h"
#include "framework/LocaleFreeNumbers.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace chord_progression_rule_db_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

// A saved library file's text: the writer packs it into one compressed block.
std::string SavedText(const std::string& path)
{
    PBuffer file;
    PBuffer raw;
    if (file.ReadFile(path.c_str()) != 0 || raw.Decompress(file) != 0) return {};
    return std::string(reinterpret_cast<const char*>(raw.Data()), static_cast<size_t>(raw.Capacity()));
}

ChordProgressionRule* FindSet(ChordProgressionRuleDB& db, const char* name)
{
    for (int i = 0; i < db.CountRecords(); ++i)
        if (db.GetRecord(i)->name == name) return db.GetRuleSet(i);
    return nullptr;
}

// ---- the text form

TEST(RuleFileText, WritesOneLineEachForStartsEndsAndEachContext)
{
    ChordProgressionRule rules;
    rules.name = "My Set";
    rules.AddStartRule("I", 1.0f);
    rules.AddStartRule("IIm", 0.1f);
    rules.AddStartRule("?", 1.0f);
    rules.AddStartRule("IV", 0.4f);
    rules.AddEndRule("V", 0.7f);
    rules.AddTransitionRule("I", "IV", 1.0f);
    rules.AddTransitionRule("I", "?", 1.0f);
    rules.AddTransitionRule("I", "V", 0.257f);
    cprule* withContext = rules.AddTransitionRule("V", "I", 0.5f);
    cprule::SetText(withContext->prev1, "IIm");
    rules.AddTransitionRule("?", "I", 1.0f);
    rules.AddTransitionRule("V", "VIm", 0.25f);
    EXPECT_EQ(rule_file::WriteRules(rules), "#My Set\r\n"
                                            "this=\"start\"; next=\"I\",\"IIm\",\"IV\"; nextw=100,10,40; \r\n"
                                            "this=\"end\"; next=\"V\"; nextw=70; \r\n"
                                            "this=\"I\"; next=\"IV\",\"V\"; nextw=100,25; \r\n"
                                            "this=\"IIm\",\"V\"; next=\"I\"; nextw=50; \r\n"
                                            "this=\"V\"; next=\"VIm\"; nextw=25; ");

    ChordProgressionRule empty;
    empty.name = "Empty";
    EXPECT_EQ(rule_file::WriteRules(empty), "#Empty\r\n\r\n") << "the start and end lines stay, empty";
}

TEST(RuleFileText, AContextTooLongForOneLineGoesOnOverMoreLines)
{
    ChordProgressionRule rules;
    rules.name = "Wide";
    for (int i = 0; i < 6000; ++i)
        rules.AddTransitionRule("I", ("Chord" + std::to_string(i)).c_str(), 0.5f);
    const std::string text = rule_file::WriteRules(rules);
    size_t lines = 0;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        EXPECT_LE(end - start, rule_file::kMaxLineLength);
        lines += text.compare(start, 9, "this=\"I\";") == 0;
        start = end + 2;
    }
    EXPECT_GT(lines, 1u);
    ChordProgressionRule reread;
    std::vector<std::string> problems;
    rule_file::ReadRules(text, reread, &problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(reread.transition_rules.CountItems(), 6000);
    EXPECT_STREQ(reread.transition_rules.ItemAt(5999)->next, "Chord5999");
}

TEST(RuleFileText, WeightsSurviveAnyNumberOfSaves)
{
    ChordProgressionRule rules;
    for (int n = 0; n <= 2000; ++n)
        rules.AddTransitionRule("I", ("C" + std::to_string(n)).c_str(), static_cast<float>(n) / 100.0f);
    const std::string text = rule_file::WriteRules(rules);
    ChordProgressionRule reread;
    rule_file::ReadRules(text, reread, nullptr);
    EXPECT_EQ(rule_file::WriteRules(reread), text);
    EXPECT_NE(text.find(",53,"), std::string::npos) << "0.53 is written as 53, not 52";
}

TEST(RuleFileText, ModalWeightsAreWrittenInSinglePrecision)
{
    std::unique_ptr<ChordProgressionRule> mixolydian(CreateMixolydianRulesV1());
    const std::string text = rule_file::WriteRules(*mixolydian);
    EXPECT_NE(text.find("this=\"start\"; next=\"I\",\"I7\",\"Vm\",\"Vm7\"; nextw=100,100,38,37; "),
              std::string::npos);
    std::unique_ptr<ChordProgressionRule> phrygian(CreatePhrygianRulesV1());
    EXPECT_NE(rule_file::WriteRules(*phrygian).find("nextw=100,100,33,33,72,77,50,50,33,33,100,100; "),
              std::string::npos);
}

struct ReadRow
{
    const char* label;
    const char* text;
    std::vector<std::string> starts;      // "next weight"
    std::vector<std::string> transitions; // "prev2|prev1|cur>next weight"
    std::vector<std::string> ends;        // "cur weight"
    size_t problems;
};

std::string Describe(const cprule* rule, bool context)
{
    const locale_free::NumericScope numbers; // the test reads and writes numbers with a dot too
    char weight[32];
    std::snprintf(weight, sizeof(weight), "%.2f", static_cast<double>(rule->weight));
    if (!context) return std::string(rule->next[0] != 0 ? rule->next : rule->cur) + " " + weight;
    return std::string(rule->prev2) + "|" + rule->prev1 + "|" + rule->cur + ">" + rule->next + " " + weight;
}

TEST(RuleFileText, ReadsWhatFitsAndReportsTheRest)
{
    static const std::string longChord(40, 'V');
    static const std::string longLine = "this=I; next=" + longChord + "; nextw=100";
    const std::vector<ReadRow> rows = {
        {"a start", "this=\"start\"; next=\"I\"; nextw=100; ", {"I 1.00"}, {}, {}, 0},
        {"unpaired chords", "this=\"start\"; next=\"I\",\"V\"; nextw=80;", {"I 0.80"}, {}, {}, 1},
        {"unpaired weights", "this=\"start\"; next=\"I\"; nextw=80,90;", {"I 0.80"}, {}, {}, 1},
        {"one context", "this=\"IIm\",\"V\"; next=\"I\"; nextw=50;", {}, {"|IIm|V>I 0.50"}, {}, 0},
        {"two contexts, more ignored", "this=a,b,c,d; next=x; nextw=1", {}, {"a|b|c>x 0.01"}, {}, 0},
        {"an end by an empty next", "this=\"V\"; next=\"\"; nextw=70;", {}, {}, {"V 0.70"}, 0},
        {"the end line", "this=\"end\"; next=\"V\",\"IV\"; nextw=50,60;", {}, {}, {"V 0.50", "IV 0.60"}, 0},
        {"repeated keys count on",
         "this=\"I\"; next=\"V\"; next=\"IV\"; nextw=10,20; nextw=99;",
         {},
         {"||I>V 0.10", "||I>IV 0.20"},
         {},
         0},
        {"unknown keys",
         "group=\"x\"; this=\"I\"; color=3; next=\"V\"; nextw=100; name=\"y\";",
         {},
         {"||I>V 1.00"},
         {},
         0},
        {"bare values with blanks",
         "this= I ; next= V , IV ; nextw= 30 , 40 ",
         {},
         {"||I>V 0.30", "||I>IV 0.40"},
         {},
         0},
        {"a weight that is no number", "this=I; next=V,IV; nextw=x,40;", {}, {"||I>IV 0.40"}, {}, 1},
        {"a negative weight reads as atol does", "this=I; next=V; nextw=-20;", {}, {"||I>V -0.20"}, {}, 0},
        {"no this", "next=\"V\"; nextw=100;", {}, {}, {}, 1},
        {"comments and blank lines", "#Chord Progression Rules\r\n#name\r\n\r\n   \r\n", {}, {}, {}, 0},
        {"no chords at all", "this=\"start\"; next=\"\"; nextw=10;", {}, {}, {}, 1},
        {"an unclosed quote runs to the line's end", "this=\"I; next=V; nextw=10", {}, {}, {}, 1},
        {"a chord cut to 31", longLine.c_str(), {}, {"||I>" + longChord.substr(0, 31) + " 1.00"}, {}, 1},
        {"lines end in CR, LF or both",
         "this=start; next=I; nextw=100\rthis=end; next=V; nextw=100\nthis=I; next=V; nextw=100\r\n",
         {"I 1.00"},
         {"||I>V 1.00"},
         {"V 1.00"},
         0},
        {"items without =", "this=I; junk; ;; next=V; nextw=100", {}, {"||I>V 1.00"}, {}, 0},
    };
    for (const ReadRow& row : rows)
    {
        SCOPED_TRACE(row.label);
        ChordProgressionRule rules;
        std::vector<std::string> problems;
        rule_file::ReadRules(row.text, rules, &problems);
        std::vector<std::string> starts, transitions, ends;
        for (const cprule* rule : rules.start_rules)
            starts.push_back(Describe(rule, false));
        for (const cprule* rule : rules.transition_rules)
            transitions.push_back(Describe(rule, true));
        for (const cprule* rule : rules.end_rules)
            ends.push_back(Describe(rule, false));
        EXPECT_EQ(starts, row.starts);
        EXPECT_EQ(transitions, row.transitions);
        EXPECT_EQ(ends, row.ends);
        EXPECT_EQ(problems.size(), row.problems) << (problems.empty() ? "" : problems.front());
    }
}

TEST(RuleFileText, HostileTextLoadsWhatIsValid)
{
    std::string text = "this=I; next=V; nextw=100\r\n";
    text += "this=I; next=" + std::string(70000, 'x') + "; nextw=1\r\n"; // overlong line
    text += std::string("\x01\x02\xff\xfe this=\x80; next=\x7f; nextw=\x90\r\n", 30);
    text += "this=V; next=I; nextw=99999999999999999999\r\n";
    for (int i = 0; i < rule_file::kMaxRules + 10; ++i)
        text += "this=I; next=IV; nextw=1\n";
    ChordProgressionRule rules;
    std::vector<std::string> problems;
    rule_file::ReadRules(text, rules, &problems);
    EXPECT_STREQ(rules.transition_rules.ItemAt(0)->next, "V");
    EXPECT_STREQ(rules.transition_rules.ItemAt(1)->cur, "V") << "the junk line has no key \"this\"";
    EXPECT_FLOAT_EQ(rules.transition_rules.ItemAt(1)->weight, 1.0e7f) << "huge numbers are held in bounds";
    EXPECT_EQ(rules.transition_rules.CountItems() + rules.start_rules.CountItems() +
                  rules.end_rules.CountItems(),
              rule_file::kMaxRules);
    EXPECT_GE(problems.size(), 3u);
    rules.PrepareCounts(0.0f);
    rules.SortRules();
}

// ---- the library

class RuleDB : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        folder = scratch / "ProgressionRules";
        std::filesystem::create_directories(folder);
    }

    void Write(const std::string& name, const std::string& text) { WriteTextFile(folder + "/" + name, text); }

    ScratchFolder scratch;
    std::string folder;
};

TEST_F(RuleDB, LoadsFilesAddsTheBuiltInSetsAndSortsByName)
{
    Write("My Set.vqCPRL",
          "#Chord Progression Rules\r\n#My Set\r\nthis=\"start\"; next=\"I\"; nextw=100; \r\n");
    Write("notes.txt", "this=\"start\"; next=\"I\"; nextw=100; ");
    ChordProgressionRuleDB db(folder.c_str());
    EXPECT_EQ(GetChordProgressionRuleDB(), &db);
    ASSERT_EQ(db.CountRecords(), 14);
    std::vector<std::string> names;
    for (int i = 0; i < db.CountRecords(); ++i)
        names.push_back(Str(db.GetRecord(i)->name));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "Aeolian Minor Scale Rules v1");
    const auto mine = std::find(names.begin(), names.end(), "My Set");
    ASSERT_NE(mine, names.end());
    EXPECT_FALSE(db.GetRecord(static_cast<int32_t>(mine - names.begin()))->HasFlag(record_flag::kChanged))
        << "a loaded set is not written again";

    ChordProgressionRule* set = FindSet(db, "My Set");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Str(set->name), "My Set");
    ASSERT_EQ(set->start_rules.CountItems(), 1);
    EXPECT_FLOAT_EQ(set->start_rules.ItemAt(0)->weight, 1.0f);
    EXPECT_EQ(set->start_rules.ItemAt(0)->initial_count, 20) << "prepared once at diversity 0";
    EXPECT_TRUE(FindSet(db, "Default Major Scale Rules") != nullptr);
    EXPECT_TRUE(db.FindRecord("Default Major Scale Rules")->HasFlag(record_flag::kChanged))
        << "built-in sets are written at the first save";

    ChordProgressionRule* pop = FindSet(db, "Pop Major Scale Rules");
    ASSERT_NE(pop, nullptr);
    EXPECT_STREQ(pop->start_rules.ItemAt(0)->next, "I") << "the lists are sorted";
    EXPECT_STREQ(pop->start_rules.ItemAt(1)->next, "I7");
    EXPECT_EQ(db.GetRuleSet(-1), nullptr);
    EXPECT_EQ(db.GetRuleSet(14), nullptr);
}

TEST_F(RuleDB, AFileOfABuiltInNameReplacesTheBuiltInSet)
{
    Write("pop MAJOR scale rules.vqCPRL", "this=\"start\"; next=\"IV\"; nextw=100; \r\n");
    ChordProgressionRuleDB db(folder.c_str());
    EXPECT_EQ(db.CountRecords(), 13);
    EXPECT_EQ(FindSet(db, "Pop Major Scale Rules"), nullptr);
    ChordProgressionRule* replaced = FindSet(db, "pop MAJOR scale rules");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->start_rules.CountItems(), 1);
    EXPECT_EQ(replaced->transition_rules.CountItems(), 0);
}

// A damaged file of a built-in set's name gives way to the built-in set, which is saved in its place: the
// damaged file is kept beside it first, byte for byte, and the report says where. A damaged file of any
// other name stays where it is, unread.
TEST_F(RuleDB, ADamagedBuiltInSetIsKeptBesideItsReplacement)
{
    constexpr char kJunk[] = "\x01\x02\xff binary junk\x00\x7f";
    const std::string damaged(kJunk, sizeof kJunk - 1);
    const std::string file = folder + "/Default Major Scale Rules.vqCPRL";
    Write("Default Major Scale Rules.vqCPRL", damaged);
    Write("Mine.vqCPRL", damaged);
    {
        ChordProgressionRuleDB db(folder.c_str());
        ASSERT_NE(db.FindRecord("Default Major Scale Rules"), nullptr);
        EXPECT_EQ(db.FindRecord("Mine"), nullptr);
        std::vector<std::string> about;
        for (const Database2::LoadProblem& problem : db.LoadProblems())
            if (problem.file.View() == file) about.emplace_back(problem.reason.View());
        ASSERT_FALSE(about.empty());
        EXPECT_NE(about.back().find("kept as \"Default Major Scale Rules.vqCPRL.damaged\""),
                  std::string::npos)
            << about.back();
    }
    EXPECT_EQ(ReadTextFile(file + ".damaged"), damaged);
    EXPECT_EQ(ReadTextFile(folder + "/Mine.vqCPRL"), damaged);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Mine.vqCPRL.damaged"));

    // The built-in set saved in its place reads back, and the copy kept is left alone from then on.
    ChordProgressionRuleDB again(folder.c_str());
    EXPECT_FALSE(again.FindRecord("Default Major Scale Rules")->HasFlag(record_flag::kChanged));
    for (const Database2::LoadProblem& problem : again.LoadProblems())
        EXPECT_NE(problem.file.View(), file) << problem.reason.String();
    EXPECT_EQ(ReadTextFile(file + ".damaged"), damaged);
}

TEST_F(RuleDB, SavedSetsComeBackWithTheirRulesAndOrder)
{
    std::vector<std::string> before;
    {
        ChordProgressionRuleDB db(folder.c_str());
        auto* set = new ChordProgressionRule;
        set->name = "Verse/Chorus";
        set->AddStartRule("I", 1.0f);
        set->AddTransitionRule("I", "V", 0.257f);
        set->AddTransitionRule("I", "IV", 0.5f);
        set->AddEndRule("V", 1.0f);
        EXPECT_EQ(db.AddRuleSet(set), set) << "the library takes a new set over";
        EXPECT_EQ(Str(db.GetRecord(db.CountRecords() - 1)->name), "Verse/Chorus");
        for (int i = 0; i < db.CountRecords(); ++i)
            before.push_back(rule_file::WriteRules(*db.GetRuleSet(i)));
    } // saved here: the built-in sets too, at their first save
    EXPECT_TRUE(std::filesystem::exists(folder + "/Verse^Chorus.vqCPRL"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Default Major Scale Rules.vqCPRL"));

    ChordProgressionRuleDB again(folder.c_str());
    ASSERT_EQ(again.CountRecords(), static_cast<int32_t>(before.size()));
    for (int i = 0; i < again.CountRecords(); ++i)
    {
        SCOPED_TRACE(Str(again.GetRecord(i)->name));
        EXPECT_FALSE(again.GetRecord(i)->HasFlag(record_flag::kChanged)) << "loaded from its file";
        std::string text = rule_file::WriteRules(*again.GetRuleSet(i));
        if (again.GetRecord(i)->name == "Verse^Chorus")
            EXPECT_EQ(text, "#Verse^Chorus\r\n"
                            "this=\"start\"; next=\"I\"; nextw=100; \r\n"
                            "this=\"end\"; next=\"V\"; nextw=100; \r\n"
                            "this=\"I\"; next=\"IV\",\"V\"; nextw=50,25; ")
                << "loaded under the file's name, sorted, 0.257 kept as 0.25";
        else
            EXPECT_EQ(text, before[static_cast<size_t>(i)]);
    }
    ChordProgressionRule* pop = FindSet(again, "Pop Major Scale Rules");
    std::unique_ptr<ChordProgressionRule> built(CreatePopMajorRules());
    built->SortRules();
    ASSERT_EQ(pop->transition_rules.CountItems(), built->transition_rules.CountItems());
    for (int i = 0; i < pop->transition_rules.CountItems(); ++i)
        EXPECT_NEAR(pop->transition_rules.ItemAt(i)->weight, built->transition_rules.ItemAt(i)->weight,
                    0.01f);
}

// A set's file is its name with "/" as "^" and every other character kept, so that the set comes back under
// the name it had (but for the "^"); only what would hide the file from loading or cut the name changes.
TEST_F(RuleDB, SetsAreSavedUnderTheirNamesInsideTheFolderAndComeBack)
{
    struct Case
    {
        const char* name;
        const char* file;
        const char* loaded;
    };
    const std::vector<Case> cases = {
        {"Verse/Chorus", "Verse^Chorus.vqCPRL", "Verse^Chorus"},
        {"A: B? <C> *|\"", "A: B? <C> *|\".vqCPRL", "A: B? <C> *|\""},
        {"Up\\Down",
         "Up\xE2\xA7\xB9"
         "Down.vqCPRL",
         "Up\xE2\xA7\xB9"
         "Down"},
        {"../Up", "_..^Up.vqCPRL", "_..^Up"},
        {".Hidden", "_.Hidden.vqCPRL", "_.Hidden"},
        {"Tab\tand\nline", "Tab_and_line.vqCPRL", "Tab_and_line"},
    };
    {
        ChordProgressionRuleDB db(folder.c_str());
        for (const Case& c : cases)
        {
            EXPECT_EQ(Str(ChordProgressionRuleDB::RuleSetFileName(c.name)), c.file) << c.name;
            auto* set = new ChordProgressionRule;
            set->name = c.name;
            set->AddStartRule("I", 1.0f);
            db.AddRuleSet(set);
        }
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    ChordProgressionRuleDB again(folder.c_str());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::find(files.begin(), files.end(), c.file), files.end()) << "in the folder itself";
        ChordProgressionRule* set = FindSet(again, c.loaded);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->start_rules.CountItems(), 1);
    }
    EXPECT_EQ(again.CountRecords(), 13 + static_cast<int32_t>(cases.size()));
}

// Names that give one file would write two sets into it and mix them at the next start; the library names
// the set that holds the file, for a loaded set as for one added since.
TEST_F(RuleDB, TheSetKeptInANamesFileIsFound)
{
    Write("Loaded^Set.vqCPRL", "this=\"start\"; next=\"I\"; nextw=100; \r\n");
    ChordProgressionRuleDB db(folder.c_str());
    auto* added = new ChordProgressionRule;
    added->name = ".Dot";
    db.AddRuleSet(added);
    ChordProgressionRule* loaded = FindSet(db, "Loaded^Set");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(db.SetInFileOf("Loaded/Set"), loaded);
    EXPECT_EQ(db.SetInFileOf("loaded^SET"), nullptr) << "the same set by another letter case";
    EXPECT_EQ(db.SetInFileOf("_.Dot"), added);
    EXPECT_EQ(db.SetInFileOf(".dot"), nullptr);
    EXPECT_EQ(db.SetInFileOf("Loaded Set"), nullptr);
    EXPECT_EQ(ChordProgressionRuleDB(nullptr).SetInFileOf("Loaded/Set"), nullptr) << "no folder, no files";
}

// A deleted set's file stays as its one dot-file backup, replaced by the next deletion of that name; no
// set's own file is ever such a backup, since a name that begins with a dot is saved with "_" in front.
TEST_F(RuleDB, ADeletedSetKeepsOneBackupThatIsNoOtherSetsFile)
{
    const auto add = [](ChordProgressionRuleDB& db, const char* name, const char* chord)
    {
        auto* set = new ChordProgressionRule;
        set->name = name;
        set->AddStartRule(chord, 1.0f);
        db.AddRuleSet(set);
    };
    ChordProgressionRuleDB db(folder.c_str());
    add(db, ".Mine", "IV");
    for (const char* chord : {"II", "V"})
    {
        add(db, "Mine", chord);
        ASSERT_GT(db.Save(), 0);
        db.RemoveRecordAndFile(db.FindRecord("Mine"));
    }
    ASSERT_GE(db.Save(), 0);
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            backups.push_back(entry.path().filename().string());
    EXPECT_EQ(backups, std::vector<std::string>{".Mine.vqCPRL"});
    EXPECT_NE(SavedText(folder + "/.Mine.vqCPRL").find("next=\"V\""), std::string::npos)
        << "the last deletion's";
    EXPECT_FALSE(std::filesystem::exists(folder + "/Mine.vqCPRL"));
    EXPECT_NE(SavedText(folder + "/_.Mine.vqCPRL").find("next=\"IV\""), std::string::npos);
    ChordProgressionRuleDB again(folder.c_str());
    EXPECT_EQ(FindSet(again, "Mine"), nullptr);
    EXPECT_NE(FindSet(again, "_.Mine"), nullptr);
}

TEST_F(RuleDB, AddingASetOfAKnownNameCopiesItIn)
{
    ChordProgressionRuleDB db(folder.c_str());
    ChordProgressionRule* held = FindSet(db, "Dorian Scale Rules v1");
    ChordProgressionRule mine;
    mine.name = "DORIAN scale rules V1";
    mine.AddStartRule("Im", 1.0f);
    EXPECT_EQ(db.AddRuleSet(&mine), held);
    EXPECT_EQ(held->start_rules.CountItems(), 1);
    EXPECT_EQ(held->transition_rules.CountItems(), 0);
    EXPECT_EQ(db.CountRecords(), 13);
    EXPECT_NE(FindSet(db, "DORIAN scale rules V1"), nullptr) << "the record takes the new letter case";
    EXPECT_EQ(mine.start_rules.CountItems(), 1) << "the given set stays the caller's";
}

TEST_F(RuleDB, FindsTheRuleSetForAMode)
{
    ChordProgressionRuleDB db(folder.c_str());
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"major", "Default Major Scale Rules"},
        {"minor", "Default Minor Scale Rules"},
        {"Major", "Baroque Major Scale Rules"},
        {"lydian", "Lydian Scale Rules v1"},
        {"mixolydian", "Mixolydian Scale Rules v1"},
        {"aeolian", "Aeolian Minor Scale Rules v1"},
        {"harmonic minor", "Baroque Harmonic Minor Scale Rules"},
        {"locrian", ""},
    };
    for (const auto& [mode, set] : rows)
    {
        PString out("stale");
        EXPECT_EQ(Str(ChordProgressionRuleDB::FindRuleSetForScale(out, PString(mode))), set) << mode;
    }
}

TEST_F(RuleDB, HostileFilesLoadWhatIsValidAndAreReported)
{
    Write("Junk.vqCPRL", std::string("\x00\x01\x02\x03\xff\xfe\x00\x00binary", 14));
    Write("Mixed.vqCPRL", "this=start; next=I; nextw=100\r\nthis=I; next=V,IV; nextw=90,oops\r\nnext=V\r\n");
    Write("Empty.vqCPRL", "");
    Write("Words.vqCPRL", "just some words\r\n");
    Write("Emptied.vqCPRL", "#Chord Progression Rules\r\n#Emptied\r\n\r\n\r\n");
    ChordProgressionRuleDB db(folder.c_str());
    EXPECT_EQ(FindSet(db, "Words"), nullptr);
    EXPECT_EQ(FindSet(db, "Empty"), nullptr);
    ASSERT_NE(FindSet(db, "Emptied"), nullptr) << "a set the program saved without rules";
    EXPECT_EQ(FindSet(db, "Junk"), nullptr);
    ChordProgressionRule* mixed = FindSet(db, "Mixed");
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->start_rules.CountItems(), 1);
    EXPECT_EQ(mixed->transition_rules.CountItems(), 1);
    std::vector<std::string> report;
    for (const PString& line : db.LoadReport())
        report.push_back(Str(line));
    const auto mentions = [&report](const char* text)
    {
        return std::count_if(report.begin(), report.end(),
                             [text](const std::string& line)
                             { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(mentions("Junk.vqCPRL"), 1);
    EXPECT_EQ(mentions("Mixed.vqCPRL"), 2) << "the weight that is no number and the line without this";
}

class RuleDBWithChords : public RuleDB
{
protected:
    void SetUp() override
    {
        RuleDB::SetUp();
        ASSERT_EQ(
            chords.LoadListFile(nullptr, (SourceTree() / "data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    }
    TheorySettingsForTest settings;
    ChordDB chords;
};

TEST_F(RuleDBWithChords, LearningAProgressionMarksTheSetChanged)
{
    ChordProgressionRuleDB db(folder.c_str());
    db.Save();
    ChordProgressionRule* set = FindSet(db, "Galant Major Scale Rules");
    DatabaseRecord* record = db.FindRecord("Galant Major Scale Rules");
    ASSERT_FALSE(record->HasFlag(record_flag::kChanged));
    const Scale c = ScaleOn("Major", 0, {0, 2, 4, 5, 7, 9, 11});
    ChordProgression progression(PString("C Em7 F"));
    set->AddProgression(progression, c, true);
    EXPECT_TRUE(record->HasFlag(record_flag::kChanged));
    cprule* found = nullptr;
    EXPECT_TRUE(set->FindTransition("IIIm7", "IV", &found, false));
}

} // namespace

TEST_F(RuleDB, TheMenuListsEverySetWithItsRuleCountAndMarksTheSelectedOne)
{
    Write("My Set.vqCPRL",
          "this=\"start\"; next=\"I\"; nextw=100; \r\nthis=\"I\"; next=\"V\"; nextw=100; \r\n"
          "this=\"V\"; next=\"I\"; nextw=100; \r\n");
    ChordProgressionRuleDB db(folder.c_str());
    std::vector<RuleSetMenuItem> menu{{PString("stale"), 9, PString("stale"), true}};
    EXPECT_TRUE(db.PrepareRuleSetMenu(&menu, PString("My Set"), true));
    ASSERT_EQ(static_cast<int32_t>(menu.size()), db.CountRecords());
    int marked = 0;
    for (size_t i = 0; i < menu.size(); ++i)
    {
        EXPECT_EQ(menu[i].index, static_cast<int32_t>(i));
        marked += menu[i].marked ? 1 : 0;
        if (Str(menu[i].name) == "My Set")
        {
            EXPECT_EQ(Str(menu[i].label), "My Set (2 Rules)");
            EXPECT_TRUE(menu[i].marked);
        }
    }
    EXPECT_EQ(marked, 1);
    // Without clear the items are appended; a name that differs in letter case marks nothing.
    const size_t first = menu.size();
    EXPECT_FALSE(db.PrepareRuleSetMenu(&menu, PString("my set"), false));
    EXPECT_EQ(menu.size(), 2 * first);
}
} // namespace chord_progression_rule_db_test
