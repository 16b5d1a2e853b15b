#include "theory/ChordVoicingDB.h"

#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

class ChordVoicingDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fScratch.Ok());
        fFolder = fScratch / "ChordVoicings";
        std::filesystem::create_directories(fFolder);
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = fFolder + "/" + name;
        WriteTextFile(path, text);
        return path;
    }

    static std::string Pattern(ChordVoicingDB& db, const char* name)
    {
        const PString* pattern = ChordVoicingDB::PatternOf(db.FindRecord(name));
        return pattern != nullptr ? std::string(pattern->View()) : "<none>";
    }

    ScratchFolder fScratch;
    std::string fFolder;
};

} // namespace

TEST_F(ChordVoicingDBTest, LinesBecomeVoicingPatterns)
{
    const struct
    {
        const char* line;
        const char* name;
        const char* pattern;
    } kCases[] = {
        {"name=\"Drop 2\"; inv=\"0;0;-1\",\"0;-1;0\"", "Drop 2", "Drop 2@0;0;-1$0;-1;0"},
        {"name=Bare", "Bare", "Bare@"},
        {"name=Split; inv=\"0;1;0\"; spread=1; inv=\"1;0;0;0\"", "Split", "Split@0;1;0$1;0;0;0"},
        {"name=Gaps; inv=\"\",\"0;1\",\"\",\"1;0\"", "Gaps", "Gaps@0;1$$1;0"},
        {"name=\"Quoted\"; inv=\"0;0;0;0;0\"", "Quoted", "Quoted@0;0;0;0;0"},
    };
    std::string text = "#Chord Voicing/Inversion\r\n";
    for (const auto& c : kCases)
        text += std::string(c.line) + "\r\n";
    text += "inv=\"0;1;0\"\r\n"; // no name: no record
    ChordVoicingDB db;
    db.LoadListFile(fFolder.c_str(), Write("mixed.vqVOIC", text).c_str(), ChordVoicingDB::kLoadFlags);
    ASSERT_EQ(db.CountRecords(), static_cast<int32_t>(std::size(kCases)));
    for (const auto& c : kCases)
        EXPECT_EQ(Pattern(db, c.name), c.pattern) << c.line;
    EXPECT_EQ(db.LoadReport().size(), 1u);
}

TEST_F(ChordVoicingDBTest, WritesNameAndInversionsBackAsTheyWereRead)
{
    const std::string path = Write("own.vqVOIC", "name=\"Drop 2\"; inv=\"0;0;-1\",\"0;-1;0\"; style=jazz\r\n"
                                                 "name=\"Bare\"\r\n"
                                                 "name=Split; inv=\"0;1;0\"; inv=\"1;0;0;0\"\r\n");
    {
        ChordVoicingDB db;
        db.LoadListFile(fFolder.c_str(), path.c_str(), ChordVoicingDB::kLoadFlags);
        ASSERT_EQ(db.CountRecords(), 3);
        db.MarkRecordChanged(db.GetRecord(0));
        ASSERT_EQ(db.Save(), 3);
        // A second save must not write the inversions of the further "inv" item twice.
        db.MarkRecordChanged(db.GetRecord(0));
        ASSERT_EQ(db.Save(), 3);
    }
    const std::string expected =
        "#Chord Voicing/Inversion\r\n"
        "#format: name=<name>; inv=<inversion>.... where <inversion>: list of octave "
        "offsets for chord notes separated by ;\r\n"
        "name=\"Drop 2\"; inv=\"0;0;-1\",\"0;-1;0\"; style=jazz; \r\n"
        "name=\"Bare\"; \r\n"
        "name=\"Split\"; inv=\"0;1;0\",\"1;0;0;0\"; \r\n";
    EXPECT_EQ(UnpackedContent(path), expected + std::string(1, '\0'));

    ChordVoicingDB again;
    again.LoadListFile(fFolder.c_str(), path.c_str(), ChordVoicingDB::kLoadFlags);
    EXPECT_EQ(Pattern(again, "Split"), "Split@0;1;0$1;0;0;0");
}

TEST_F(ChordVoicingDBTest, AddedVoicingsGetAFileOfTheirOwnAndReplaceTheirNamesake)
{
    ChordVoicingDB db(fFolder.c_str());
    EXPECT_EQ(GetChordVoicingDB(), &db);
    ASSERT_GE(db.AddVoicing(new PString("Wide@0;1;2")), 0);
    const std::string file = fFolder + "/Wide.vqVOIC";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(UnpackedContent(file).find("name=\"Wide\"; inv=\"0;1;2\";"), std::string::npos);

    ASSERT_GE(db.AddVoicing(new PString("Wide@0;2;1$0;0;1;1")), 0);
    EXPECT_EQ(db.CountRecords(), 1);
    EXPECT_EQ(Pattern(db, "Wide"), "Wide@0;2;1$0;0;1;1");
    EXPECT_NE(UnpackedContent(file).find("inv=\"0;2;1\",\"0;0;1;1\""), std::string::npos);

    // A name from outside stays one file inside the folder.
    ASSERT_GE(db.AddVoicing(new PString("../../Escape/x@0;0;0")), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fScratch.Path()))
    {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(entry.path().parent_path().string(), fFolder) << entry.path();
    }

    ChordVoicingDB reread(fFolder.c_str());
    EXPECT_EQ(reread.CountRecords(), 2);
    EXPECT_EQ(Pattern(reread, "../../Escape/x"), "../../Escape/x@0;0;0");
}

TEST_F(ChordVoicingDBTest, MenuListsVoicingsThatFitTheChord)
{
    Write("menu.vqVOIC", "name=Triad; inv=\"0;1;0\"\r\n"
                         "name=Seventh; inv=\"0;0;1;0\"\r\n"
                         "name=Both; inv=\"0;0;0\",\"1;0;0;0\"\r\n"
                         "name=Triad; inv=\"1;1;0\"; group2=Other\r\n"
                         "name=Empty\r\n");
    ChordVoicingDB db(fFolder.c_str());
    ASSERT_EQ(db.CountRecords(), 5);

    const struct
    {
        int32_t size;
        std::vector<std::string> labels;
    } kCases[] = {
        {3, {"Triad", "Both", "Triad"}},
        {4, {"Seventh", "Both"}},
        {5, {}},
        {0, {"Triad", "Seventh", "Both", "Triad", "Empty"}},
    };
    for (const auto& c : kCases)
    {
        std::vector<VoicingMenuItem> menu;
        EXPECT_EQ(db.PrepareVoicingMenu(&menu, c.size, "Triad"), 5) << "the count is of records";
        std::vector<std::string> labels;
        for (const VoicingMenuItem& item : menu)
        {
            labels.emplace_back(item.label.View());
            EXPECT_EQ(item.marked, item.label == "Triad") << "every item of the current name is marked";
            EXPECT_TRUE(item.pattern.View().starts_with(std::string(item.label.View()) + "@"))
                << item.pattern.String();
        }
        EXPECT_EQ(labels, c.labels) << c.size;
    }

    std::vector<VoicingMenuItem> menu(1);
    db.PrepareVoicingMenu(&menu, 4, nullptr);
    EXPECT_EQ(menu.size(), 3u) << "the menu is appended to";
}

TEST_F(ChordVoicingDBTest, HostileFilesLoadWhatTheyCan)
{
    Write("garbage.vqVOIC", std::string("\x00\xff\x10VQBN\x03", 8));
    Write("long.vqVOIC",
          "name=Long; inv=\"" + std::string(70000, '0') + "\"\r\nname=AfterLong; inv=\"0;1\"\r\n");
    Write("unclosed.vqVOIC", "name=\"Open; inv=\"0;1\r\nname=Fine; inv=\"1;0\r\n");
    Write("longname.vqVOIC", "name=" + std::string(300, 'n') + "; inv=\"0;1;0\"\r\nname=Other\r\n");

    ChordVoicingDB db(fFolder.c_str());
    EXPECT_EQ(Pattern(db, "AfterLong"), "AfterLong@0;1");
    EXPECT_EQ(Pattern(db, "Fine"), "Fine@1;0");
    EXPECT_EQ(db.FindRecord("Long"), nullptr) << "a line past the record limit is no record";
    EXPECT_EQ(Pattern(db, std::string(ChordVoicingDB::kMaxNameLength, 'n').c_str()),
              std::string(ChordVoicingDB::kMaxNameLength, 'n') + "@0;1;0");
    EXPECT_FALSE(db.LoadReport().empty());
}

// A library cut anywhere but at a line's end loads the whole records before the cut and says it was cut: a
// cut between a line's CR and its LF, which leaves a last line that looks whole, included.
TEST_F(ChordVoicingDBTest, ACutLibraryIsReported)
{
    const std::string whole = "#Chord Voicing/Inversion\r\n"
                              "name=\"Close\"; inv=\"0;0;0\",\"1;0;0\"; \r\n"
                              "name=\"Open\"; inv=\"0;1;0\"; \r\n"
                              "name=\"Spread\"; inv=\"-1;0;1\"; \r\n";
    const std::vector<std::string> names = {"Close", "Open", "Spread"};
    const std::string path = Write("cut.vqVOIC", whole);
    for (size_t cut = std::string("#Chord Voicing/Inversion\r\n").size() + 1; cut <= whole.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        WriteTextFile(path, whole.substr(0, cut));
        ChordVoicingDB db;
        db.LoadListFile(fFolder.c_str(), path.c_str(), ChordVoicingDB::kLoadFlags);
        std::vector<std::string> loaded;
        for (const std::string& name : names)
            if (db.FindRecord(name.c_str()) != nullptr) loaded.push_back(name);
        EXPECT_EQ(loaded, std::vector<std::string>(names.begin(), names.begin() + loaded.size()));
        const bool atLineEnd = whole.compare(cut - 2, 2, "\r\n") == 0;
        if (atLineEnd) continue; // a whole file of fewer records, as far as anyone can tell
        ASSERT_EQ(db.LoadReport().size(), 1u);
        const std::string line(db.LoadReport()[0].View());
        EXPECT_NE(line.find("cut.vqVOIC: "), std::string::npos) << line;
        EXPECT_NE(line.find("cut short"), std::string::npos) << line;
    }
}
