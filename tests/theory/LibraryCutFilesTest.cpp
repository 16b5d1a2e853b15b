// Text library files cut short, as a disk that filled up or a copy that stopped leaves them: every kind of
// library the program ships loads the records before the cut, leaves out the record the cut went through and
// names it, with the file and the line, in its load report.
#include "library/ArticulationDB.h"
#include "library/InstrumentDB.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ChordVoicingDB.h"
#include "theory/ScaleDB.h"

#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct library_kind
{
    const char* label;
    const char* dataFile; // under data/
    const char* mask;
    int32_t flags;
    std::function<std::unique_ptr<Database2>()> make;
};

const std::vector<library_kind>& Kinds()
{
    static const std::vector<library_kind> kinds = {
        {"chords", "Chords/DefaultChords.vqCHRD", ChordDB::kFileMask, load_flag::kNoFolderGroup,
         [] { return std::make_unique<ChordDB>(); }},
        {"scales", "Scales/DefaultScales.vqSCAL", ScaleDB::kFileMask, load_flag::kNoFolderGroup,
         [] { return std::make_unique<ScaleDB>(); }},
        {"progressions", "Progressions/DefaultProgressions.vqCHPR", ChordProgressionDB::kFileMask, 0,
         [] { return std::make_unique<ChordProgressionDB>(); }},
        {"voicings", "ChordVoicings/DefaultVoicings.vqVOIC", ChordVoicingDB::kFileMask,
         ChordVoicingDB::kLoadFlags, [] { return std::make_unique<ChordVoicingDB>(); }},
        {"articulations", "Articulations/GenericOrchestral.vqCTRL", ArticulationDB::kFileMask,
         ArticulationDB::kLoadFlags, [] { return std::make_unique<ArticulationDB>(); }},
        {"instruments", "Instruments/GeneralMIDI.vqINST", "*.vqINST", 0,
         [] { return std::make_unique<InstrumentDB>(); }},
    };
    return kinds;
}

// One line of the file: where it starts and ends (before its line break), its number, and its index among
// the record lines (-1 for a comment).
struct text_line
{
    size_t begin, end;
    int number;
    int recordIndex;
};

std::vector<text_line> Lines(const std::string& text)
{
    std::vector<text_line> lines;
    int records = 0;
    size_t at = 0;
    for (int number = 1; at < text.size(); ++number)
    {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const bool record = end > at && text[at] != '#';
        lines.push_back({at, end, number, record ? records++ : -1});
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
    return lines;
}

// Sixteen cuts spread over the record lines: each leaves at least one byte of its line and at most the whole
// line without its line break.
std::vector<size_t> CutsOf(const std::vector<text_line>& lines)
{
    std::vector<size_t> candidates;
    for (const text_line& line : lines)
        if (line.recordIndex >= 0)
            for (size_t p = line.begin + 1; p <= line.end; ++p)
                candidates.push_back(p);
    std::vector<size_t> cuts;
    for (size_t i = 0; i < 16; ++i)
        cuts.push_back(candidates[(i * (candidates.size() - 1)) / 15]);
    return cuts;
}

// The names of the records that came from file, with the index of their line among the record lines.
std::vector<std::pair<int32_t, std::string>> RecordsOfFile(Database2& database, const std::string& file)
{
    std::vector<std::pair<int32_t, std::string>> records;
    for (int32_t i = 0; i < database.CountRecords(); ++i)
    {
        const DatabaseRecord* record = database.GetRecord(i);
        const char* source = database.GetSourceFile(record->file);
        if (source != nullptr && file == source)
            records.emplace_back(record->position, std::string(record->name.View()));
    }
    std::sort(records.begin(), records.end());
    return records;
}

std::vector<std::string> ReportOf(Database2& database)
{
    std::vector<std::string> lines;
    for (const Database2::LoadProblem& problem : database.LoadProblems())
        lines.push_back(std::string(problem.file.View()) + ": " + std::string(problem.reason.View()));
    return lines;
}

} // namespace

TEST(LibraryCutFiles, EveryKindLoadsWhatPrecedesTheCutAndNamesTheCutRecord)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    for (const library_kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.label);
        const std::string whole = ReadTextFile(DefaultDataFile(kind.dataFile));
        ASSERT_FALSE(whole.empty());
        const std::string leaf = std::filesystem::path(kind.dataFile).filename().string();

        const std::string wholeFolder = scratch / (std::string(kind.label) + "-whole");
        std::filesystem::create_directory(wholeFolder);
        WriteTextFile(wholeFolder + "/" + leaf, whole);
        std::unique_ptr<Database2> reference = kind.make();
        reference->LoadFolder(wholeFolder.c_str(), kind.mask, kind.flags);
        const auto all = RecordsOfFile(*reference, wholeFolder + "/" + leaf);
        ASSERT_GT(all.size(), 3u);
        EXPECT_TRUE(ReportOf(*reference).empty()) << "the whole file loads without a word";
        reference.reset();

        const std::vector<text_line> lines = Lines(whole);
        int index = 0;
        for (size_t cut : CutsOf(lines))
        {
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const text_line& l) { return l.begin < cut && cut <= l.end; });
            ASSERT_NE(line, lines.end());
            SCOPED_TRACE("cut at byte " + std::to_string(cut) + ", line " + std::to_string(line->number));
            const std::string folder = scratch / (std::string(kind.label) + "-" + std::to_string(index++));
            std::filesystem::create_directory(folder);
            const std::string file = folder + "/" + leaf;
            WriteTextFile(file, whole.substr(0, cut));

            std::unique_ptr<Database2> database = kind.make();
            database->LoadFolder(folder.c_str(), kind.mask, kind.flags);
            std::vector<std::pair<int32_t, std::string>> before;
            for (const auto& record : all)
                if (record.first < line->recordIndex) before.push_back(record);
            std::vector<std::pair<int32_t, std::string>> loaded = RecordsOfFile(*database, file);
            if (line->recordIndex == 0 && !loaded.empty() && loaded[0].first == -1) loaded.clear();
            EXPECT_EQ(loaded, before) << "the records before the cut, and no other";

            const std::vector<std::string> report = ReportOf(*database);
            ASSERT_EQ(report.size(), 1u) << ::testing::PrintToString(report);
            EXPECT_EQ(report[0].rfind(file + ": ", 0), 0u) << report[0];
            EXPECT_NE(report[0].find("cut short"), std::string::npos) << report[0];
            EXPECT_NE(report[0].find("line " + std::to_string(line->number) + ")"), std::string::npos)
                << report[0];
        }
    }
}

TEST(LibraryCutFiles, AListFileWithNoRecordsSaysSo)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    for (const auto& [label, text] :
         {std::pair{"empty", ""}, std::pair{"only its header", "#Chord Database\r\n"},
          std::pair{"a cut header", "#Chord Data"}})
    {
        SCOPED_TRACE(label);
        const std::string file = scratch / "Chords.vqCHRD";
        WriteTextFile(file, text);
        ChordDB chords;
        EXPECT_EQ(chords.LoadListFile(nullptr, file.c_str(), 0), -1);
        EXPECT_EQ(chords.CountRecords(), 0);
        const std::vector<std::string> report = ReportOf(chords);
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].rfind(file + ": ", 0), 0u) << report[0];
    }

    // A record line without its line break, read as a list file, is named with its line.
    const std::string file = scratch / "Cut.vqCHRD";
    WriteTextFile(file, "#Chord Database\r\nname=\"Major\"; shortname=\"M\"; notes=0,4,7; \r\n"
                        "name=\"Minor\"; shortname=\"m\"; notes=0,3");
    ChordDB chords;
    EXPECT_EQ(chords.LoadListFile(nullptr, file.c_str(), 0), 0);
    EXPECT_EQ(RecordsOfFile(chords, file), (std::vector<std::pair<int32_t, std::string>>{{0, "Major"}}));
    const std::vector<std::string> report = ReportOf(chords);
    ASSERT_EQ(report.size(), 1u) << ::testing::PrintToString(report);
    EXPECT_EQ(report[0], file + ": record 2 \"Minor\" (line 3) is cut short: left out");
}
