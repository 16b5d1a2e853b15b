// A data folder whose libraries mix good files with broken ones: the good records load, the start-up log
// counts the files that could not be read, and the debug log names each of them.
#include "loader/LibraryLoader.h"

#include "framework/DebugLog.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/RhythmDB.h"
#include "theory/ChordDB.h"

#include "tests/loader/LoaderTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/fsuid.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Sorted, so that the comparisons do not depend on the order in which the folder's files happen to
// be read.
std::vector<std::string> Names(Database2* database)
{
    std::vector<std::string> names;
    for (DatabaseRecord* record : database->Records())
        names.emplace_back(record->name.View());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Chord(const std::string& name, const char* notes = "0,4,7")
{
    return "name=\"" + name + "\"; shortname=\"" + name + "\"; notes=" + notes + "; \r\n";
}

// The bytes of a rhythm library file with one rhythm of four hits, as the rhythm library writes it.
std::string RhythmFile(const ScratchFolder& scratch)
{
    // The inner block ends the writer's life before the file is read back. The file takes its name
    // from the record, so "Four" becomes Four.vqRHYT.
    const std::string folder = scratch / "written";
    {
        RhythmDB writer;
        writer.SetCustomFolder(folder.c_str());
        auto def = std::make_unique<PhraseDef>();
        def->name = "Four";
        def->length = 1024;
        def->notes.Clear(1024);
        // The hits start at 0, 256, 512 and 768; with 128 ticks each the last one ends at 896,
        // inside the length of 1024.
        for (int i = 0; i < 4; ++i)
            def->notes.AddEvent(PhraseNoteEvent(i * 256, 128, 60, 100));
        writer.AddRhythm(std::move(def), "", true);
    }
    return ReadTextFile(folder + "/Four.vqRHYT");
}

class DamagedLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so nothing is loaded from a
        // scratch folder that could not be made.
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(chords);
        fs::create_directories(rhythms);
        // Some checks want a name to be absent from the log, so entries of an earlier run must be
        // gone before the load.
        DeleteDebugLog(kLibraryLoadLogName);
    }
    void TearDown() override { UnloadAllLibraries(); }

    std::string DebugLog() const
    {
        return ReadTextFile(std::string(DebugLogPath(kLibraryLoadLogName).View()));
    }

    ScratchFolder scratch;
    // Members are built in the order they are declared: the scratch folder has to come before the
    // paths derived from it.
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    std::string dataFolder = scratch / "root/VelquorV6";
    std::string chords = dataFolder + "/Chords";
    std::string rhythms = dataFolder + "/FactoryRhythms";
    RecordedStartup startup;
};

TEST_F(DamagedLibrary, GoodRecordsLoadAndEachBrokenFileIsNamed)
{
    WriteTextFile(chords + "/Good.vqCHRD",
                  "#Chord Database\r\n" + Chord("Good One") + Chord("Good Two", "0,3,7"));
    WriteTextFile(chords + "/Bom.vqCHRD", "\xEF\xBB\xBF" + Chord("After Bom") + Chord("Second Bom"));
    std::string garbage;
    // The same bytes on every run: 11, 84, 157 and so on. As 73 is odd, the sequence takes all 256
    // values before it repeats, zeros and line ends among them, 16 times over in 4096 bytes.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 73 + 11) % 256);
    WriteTextFile(chords + "/Garbage.vqCHRD", garbage);
    // The line of more than 70000 characters sits between two good ones. Both neighbours must
    // load, although the file still counts as one that could not be read.
    WriteTextFile(chords + "/Long.vqCHRD", Chord("Before Long") + "name=\"" + std::string(70000, 'x') +
                                               "\"; shortname=\"x\"; notes=0,4,7; \r\n" +
                                               Chord("After Long"));
    // The link leads back to Chords itself. A scan that followed it would meet the same files
    // again, but the expected names hold each chord once.
    fs::create_directory_symlink(".", chords + "/Loop");
    // The mask matches the extension whatever its case.
    WriteTextFile(chords + "/Shouting.VQCHRD", Chord("Loud"));

    const std::string rhythm = RhythmFile(scratch);
    // Cutting the file in half and replacing its first four bytes both need some content;
    // substr(4) would throw on anything shorter than four bytes.
    ASSERT_GT(rhythm.size(), 16u);
    WriteTextFile(rhythms + "/Good.vqRHYT", rhythm);
    WriteTextFile(rhythms + "/Truncated.vqRHYT", rhythm.substr(0, rhythm.size() / 2));
    WriteTextFile(rhythms + "/Marker.vqRHYT", "XXXX" + rhythm.substr(4));

    LoadAllLibraries(dataFolder.c_str(), startup.Log());
    SCOPED_TRACE(startup.log);
    // Two names from Good, two from Bom, two from Long and one from Shouting make the 7 chords of
    // the log line; Garbage and Long are its 2 unreadable files.
    EXPECT_EQ(Names(GetChordDB()), (std::vector<std::string>{"After Bom", "After Long", "Before Long",
                                                             "Good One", "Good Two", "Loud", "Second Bom"}));
    EXPECT_EQ(Names(GetRhythmDB()), (std::vector<std::string>{"Four"}));
    EXPECT_NE(startup.log.find("7 chords loaded\nWarning: 2 files could not be read\n"), std::string::npos);
    EXPECT_NE(startup.log.find("1 factory rhythms loaded\nWarning: 2 files could not be read\n"),
              std::string::npos);

    const std::string debugLog = DebugLog();
    for (const char* file : {"Chords/Garbage.vqCHRD", "Chords/Long.vqCHRD", "FactoryRhythms/Truncated.vqRHYT",
                             "FactoryRhythms/Marker.vqRHYT"})
        EXPECT_NE(debugLog.find(dataFolder + "/" + file + ": "), std::string::npos) << file << "\n"
                                                                                    << debugLog;
    // Searched by bare file name, so a mention under any folder would fail the check.
    for (const char* file : {"Good.vqCHRD", "Bom.vqCHRD", "Good.vqRHYT"})
        EXPECT_EQ(debugLog.find(file), std::string::npos) << file;
}

TEST_F(DamagedLibrary, AFileWithoutReadPermissionIsNamedAndTheRestLoads)
{
    WriteTextFile(chords + "/Good.vqCHRD", Chord("Readable") + Chord("Also Readable", "0,3,7"));
    WriteTextFile(chords + "/Locked.vqCHRD", Chord("Locked") + Chord("Locked Too", "0,3,7"));
    fs::permissions(chords + "/Locked.vqCHRD", fs::perms::none);
    // As root every file reads: the load then runs with another user's file access (this thread only), for
    // which the folders are opened up.
    const bool root = ::geteuid() == 0;
    if (root)
    {
        // The other user needs access to each folder on the way down to the files, not just to the
        // last one. Locked.vqCHRD is not in the list and keeps its empty permissions.
        for (const std::string& folder : {scratch.Path(), scratch / "root", dataFolder, chords, rhythms})
            fs::permissions(folder, fs::perms::all);
        ::setfsuid(65534);
    }
    LoadAllLibraries(dataFolder.c_str(), startup.Log());
    // Restored straight after the load, so that the checks, the clean-up and later tests on this
    // thread have root's file access again.
    if (root) ::setfsuid(0);
    EXPECT_EQ(Names(GetChordDB()), (std::vector<std::string>{"Also Readable", "Readable"}));
    EXPECT_NE(startup.log.find("2 chords loaded\nWarning: 1 files could not be read\n"), std::string::npos)
        << startup.log;
}

} // namespace
