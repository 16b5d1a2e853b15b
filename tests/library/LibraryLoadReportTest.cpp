// Library files that hold less than they should: each record or file the loaders leave out is named in the
// database's load report (and the debug output), and files that are not files are refused without blocking.
#include "library/Database2.h"

#include "tests/library/LibraryTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace library_load_report_test
{

namespace
{

// Binary records read as the model's chunk readers read them: a value missing at the end reads as zero, so
// a record cut short still reads.
class TolerantBinaryDB : public Database2
{
public:
    TolerantBinaryDB() : Database2(kDatabaseBinaryRecords) { SetExtension("vqBIN"); }
    ~TolerantBinaryDB() override { RemoveAllRecords(); }

    int32_t ReadBinaryRecord(DatabaseRecord* record, PBuffer* in) override
    {
        PString name;
        int32_t value = 0;
        in->ReadString(name);
        in->ReadInt32(&value);
        record->name = name;
        record->payload = new int32_t(value);
        return record_result::kAccept;
    }
    void FreeRecordPayload(DatabaseRecord* record) override
    {
        delete static_cast<int32_t*>(record->payload);
        record->payload = nullptr;
    }
};

std::string Binary(std::initializer_list<std::pair<const char*, int32_t>> records)
{
    std::string bytes = "VQBN";
    for (const auto& [name, value] : records)
    {
        bytes += name;
        bytes += '\0';
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    }
    return bytes;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The report lines that name the file.
std::vector<std::string> LinesAbout(Database2& database, const std::string& file)
{
    std::vector<std::string> lines;
    for (const PString& line : database.LoadReport())
        if (line.View().find(file) != std::string_view::npos) lines.emplace_back(line.View());
    return lines;
}

} // namespace

TEST(LibraryLoadReport, EmptyZeroAndCutShortFilesAreNamed)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string root = scratch / "texts";
    std::filesystem::create_directory(root);
    WriteTextFile(root + "/Good.vqTEST", "name=One; notes=0,4,7\nname=Two; notes=0,3,7\n");
    WriteTextFile(root + "/Empty.vqTEST", "");
    WriteTextFile(root + "/Zeros.vqTEST", std::string(64, '\0'));
    TestChordDB texts;
    texts.LoadFolder(root.c_str(), "*.vqTEST", 0);
    EXPECT_EQ(Sorted(RecordNames(texts)), (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(LinesAbout(texts, "Good.vqTEST").empty());
    ASSERT_EQ(LinesAbout(texts, "Empty.vqTEST").size(), 1u);
    ASSERT_EQ(LinesAbout(texts, "Zeros.vqTEST").size(), 1u);
    EXPECT_NE(LinesAbout(texts, "Zeros.vqTEST")[0].find("no record"), std::string::npos);
    texts.ClearLoadReport();
    EXPECT_TRUE(texts.LoadReport().empty());

    // A binary file cut inside its second record: the first loads, the second is left out and named.
    const std::string whole = Binary({{"Alpha", 1}, {"Beta", 2}});
    const std::string cut = scratch / "Cut.vqBIN";
    WriteTextFile(cut, whole.substr(0, whole.size() - 2));
    TolerantBinaryDB binary;
    EXPECT_EQ(binary.LoadBinaryFile(nullptr, cut.c_str(), load_flag::kBinary), 0);
    EXPECT_EQ(RecordNames(binary), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(*static_cast<const int32_t*>(binary.FindRecord("Alpha")->payload), 1);
    const std::vector<std::string> lines = LinesAbout(binary, "Cut.vqBIN");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("record 1 is cut short"), std::string::npos) << lines[0];

    // The whole file loads both, and says nothing.
    const std::string good = scratch / "Whole.vqBIN";
    WriteTextFile(good, whole);
    TolerantBinaryDB complete;
    EXPECT_EQ(complete.LoadBinaryFile(nullptr, good.c_str(), load_flag::kBinary), 0);
    EXPECT_EQ(RecordNames(complete), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_TRUE(complete.LoadReport().empty());

    // A record file of one binary record cut short, and a packed file cut inside its block.
    const std::string single = scratch / "Single.vqBIN";
    WriteTextFile(single, Binary({{"Solo", 5}}).substr(0, 9));
    TolerantBinaryDB records;
    EXPECT_EQ(records.LoadRecordFile(nullptr, single.c_str(), load_flag::kBinary), -1);
    EXPECT_EQ(records.CountRecords(), 0);
    ASSERT_EQ(LinesAbout(records, "Single.vqBIN").size(), 1u);
    EXPECT_NE(LinesAbout(records, "Single.vqBIN")[0].find("cut short"), std::string::npos);

    TestBinaryDB packed;
    EXPECT_EQ(packed.LoadBinaryFile(nullptr, (LibraryFixtures() + "/binary/Truncated.vqBIN").c_str(),
                                    load_flag::kBinary),
              -1);
    EXPECT_EQ(LinesAbout(packed, "Truncated.vqBIN").size(), 1u);
}

TEST(LibraryLoadReport, PipesAndDevicesAreRefusedWithoutBlocking)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    HostileFiles files(scratch.Path());
    ASSERT_TRUE(files.Ok());
    for (const HostileFiles::Target& target : files.Targets())
    {
        SCOPED_TRACE(target.name);
        const char* path = target.path.c_str();
        TestChordDB texts;
        TestBinaryDB binary;
        int32_t list = 0, record = 0, packed = 0;
        EXPECT_TRUE(files.FinishesWithin([&] { list = texts.LoadListFile(nullptr, path, 0); }));
        EXPECT_TRUE(files.FinishesWithin([&] { record = texts.LoadRecordFile(nullptr, path, 0); }));
        EXPECT_TRUE(
            files.FinishesWithin([&] { packed = binary.LoadBinaryFile(nullptr, path, load_flag::kBinary); }));
        EXPECT_EQ(list, -1);
        EXPECT_EQ(record, -1);
        EXPECT_EQ(packed, -1);
        EXPECT_EQ(texts.CountRecords() + binary.CountRecords(), 0);
        EXPECT_EQ(texts.LoadReport().size(), 2u);
        ASSERT_EQ(binary.LoadReport().size(), 1u);
        EXPECT_NE(std::string(binary.LoadReport()[0].View()).find("not a regular file"), std::string::npos);
    }

    // A folder scan meets pipes among the real files.
    const std::string root = scratch / "library";
    std::filesystem::create_directory(root);
    WriteTextFile(root + "/Good.vqTEST", "name=One; notes=0,4,7\nname=Two; notes=0,3,7\n");
    HostileFiles inside(root);
    ASSERT_TRUE(inside.Ok());
    TestChordDB scanned;
    EXPECT_TRUE(inside.FinishesWithin([&] { scanned.LoadFolder(root.c_str(), "*", 0); }));
    EXPECT_EQ(Sorted(RecordNames(scanned)), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(scanned.LoadReport().size(), 2u);
}
} // namespace library_load_report_test
