// Filling a new data folder from the bundled default data: every missing file is copied, nothing that exists
// is touched, and a second start copies nothing.
#include "loader/DataFolderSeeding.h"

#include "platform/os/Paths.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Every entry below folder, relative, sorted; folders end in '/'.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory() && !entry.is_symlink()) name += '/';
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DataFolderSeeding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(bundle + "/Chords");
        fs::create_directories(bundle + "/FactoryRhythms/Latin");
        WriteTextFile(bundle + "/Chords/DefaultChords.vqCHRD", "name=Major; notes=0,4,7\r\n");
        WriteTextFile(bundle + "/FactoryRhythms/Latin/Clave.vqRHYT", std::string("VQBN\0\1\2", 7));
        WriteTextFile(bundle + "/.notes", "not for users");
        fs::create_symlink(bundle + "/Chords/DefaultChords.vqCHRD", bundle + "/Chords/Linked.vqCHRD");
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    std::string bundle = scratch / "bundle";
    std::string dataFolder = scratch / "root/VelquorV6";
};

TEST_F(DataFolderSeeding, FirstStartMakesTheFolderAndCopiesEveryBundledFile)
{
    const SeedReport report = SeedDataFolder(bundle, vq::os::DataFolder());
    EXPECT_TRUE(report.folderReady);
    EXPECT_EQ(report.copied, 2);
    EXPECT_EQ(report.kept, 0);
    EXPECT_TRUE(report.failures.empty());
    // Hidden files and links of the bundle stay behind, and no temporary file is left.
    EXPECT_EQ(Entries(dataFolder),
              (std::vector<std::string>{"Chords/", "Chords/DefaultChords.vqCHRD", "FactoryRhythms/",
                                        "FactoryRhythms/Latin/", "FactoryRhythms/Latin/Clave.vqRHYT"}));
    EXPECT_EQ(ReadTextFile(dataFolder + "/FactoryRhythms/Latin/Clave.vqRHYT"), std::string("VQBN\0\1\2", 7));
    EXPECT_EQ(fs::status(dataFolder + "/Chords/DefaultChords.vqCHRD").permissions() & fs::perms::all,
              fs::perms(0644));
}

TEST_F(DataFolderSeeding, LaterStartsCopyOnlyWhatIsMissingAndKeepTheUsersEdits)
{
    ASSERT_EQ(SeedDataFolder(bundle, dataFolder).copied, 2);
    const SeedReport second = SeedDataFolder(bundle, dataFolder);
    EXPECT_EQ(second.copied, 0);
    EXPECT_EQ(second.kept, 2);

    // The user edits one file and deletes the other; even an empty edited file counts as theirs.
    WriteTextFile(dataFolder + "/Chords/DefaultChords.vqCHRD", "");
    fs::remove(dataFolder + "/FactoryRhythms/Latin/Clave.vqRHYT");
    const SeedReport third = SeedDataFolder(bundle, dataFolder);
    EXPECT_EQ(third.copied, 1);
    EXPECT_EQ(third.kept, 1);
    EXPECT_EQ(ReadTextFile(dataFolder + "/Chords/DefaultChords.vqCHRD"), "");
    EXPECT_TRUE(fs::exists(dataFolder + "/FactoryRhythms/Latin/Clave.vqRHYT"));
}

TEST_F(DataFolderSeeding, WhatCannotBeMadeIsReportedAndTheRestStillArrives)
{
    // A file where the bundle has a folder, and a link (even a dangling one) where it has a file.
    fs::create_directories(dataFolder);
    WriteTextFile(dataFolder + "/FactoryRhythms", "in the way");
    fs::create_directories(dataFolder + "/Chords");
    fs::create_symlink(scratch / "nowhere", dataFolder + "/Chords/DefaultChords.vqCHRD");
    const SeedReport report = SeedDataFolder(bundle, dataFolder);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_NE(report.failures[0].find("FactoryRhythms"), std::string::npos);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(ReadTextFile(dataFolder + "/FactoryRhythms"), "in the way");
    EXPECT_TRUE(fs::is_symlink(dataFolder + "/Chords/DefaultChords.vqCHRD"));
    EXPECT_FALSE(fs::exists(scratch / "nowhere"));
}

TEST_F(DataFolderSeeding, ALibraryFolderTheUserLinkedElsewhereIsFilledThere)
{
    fs::create_directories(dataFolder);
    fs::create_directories(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", dataFolder + "/Chords");
    const SeedReport report = SeedDataFolder(bundle, dataFolder);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(report.copied, 2);
    EXPECT_TRUE(fs::is_regular_file(scratch / "elsewhere/DefaultChords.vqCHRD"));
}

TEST_F(DataFolderSeeding, NoBundleOrNoDataFolder)
{
    const SeedReport none = SeedDataFolder(scratch / "missing", dataFolder);
    EXPECT_TRUE(none.folderReady);
    EXPECT_EQ(none.copied, 0);
    EXPECT_TRUE(fs::is_directory(dataFolder));

    WriteTextFile(scratch / "file", "");
    const SeedReport blocked = SeedDataFolder(bundle, scratch / "file/VelquorV6");
    EXPECT_FALSE(blocked.folderReady);
    EXPECT_EQ(blocked.failures.size(), 1u);
}

TEST_F(DataFolderSeeding, TheBundleComesFromTheEnvironmentFirst)
{
    ScopedEnv bundled("VELQUOR_BUNDLED_DATA", bundle);
    EXPECT_EQ(BundledDataFolder(), bundle);
    EXPECT_EQ(SeedDefaultDataFolder().copied, 2);
    EXPECT_TRUE(fs::exists(dataFolder + "/Chords/DefaultChords.vqCHRD"));
}

} // namespace
