// Filling a new data folder from the bundled default data: every missing file is copied, nothing that exists
// is touched, and a second start copies nothing.
#include "loader/DataFolderSeeding.h"

#include "platform/os/Paths.h"

#include "tests/library/InstrumentTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Every entry below folder, relative, sorted; folders end in '/'.
std::vector<std::string> Entries(const std::string& folder)
{
    // The iterator does not descend into linked folders by default, so a link shows up as a single
    // entry.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        std::string name = fs::relative(entry.path(), folder).string();
        // is_directory() follows links, hence the second test: a link to a folder is listed
        // without the slash and can be told from a real folder.
        if (entry.is_directory() && !entry.is_symlink()) name += '/';
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The bundle holds two files to copy, one hidden file and one link. The counts of 2 in the tests
// below rest on this set, so a file added here changes them.
class DataFolderSeeding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(bundle + "/Chords");
        fs::create_directories(bundle + "/FactoryRhythms/Latin");
        WriteTextFile(bundle + "/Chords/DefaultChords.vqCHRD", "name=Major; notes=0,4,7\r\n");
        // The length is given because the content has a zero in it: built from the bare literal,
        // the string would stop after the four letters. Four letters and three bytes make 7.
        WriteTextFile(bundle + "/FactoryRhythms/Latin/Clave.vqRHYT", std::string("VQBN\0\1\2", 7));
        WriteTextFile(bundle + "/.notes", "not for users");
        // The link's target exists, so it is left out for being a link and not for being broken.
        fs::create_symlink(bundle + "/Chords/DefaultChords.vqCHRD", bundle + "/Chords/Linked.vqCHRD");
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    std::string bundle = scratch / "bundle";
    std::string dataFolder = scratch / "root/VelquorV6";
};

TEST_F(DataFolderSeeding, FirstStartMakesTheFolderAndCopiesEveryBundledFile)
{
    // The target comes from the platform's own lookup here, while the checks use the fixture's
    // path. They agree only if VELQUOR_DATA_ROOT is honoured.
    const SeedReport report = SeedDataFolder(bundle, vq::os::DataFolder());
    EXPECT_TRUE(report.folderReady);
    EXPECT_EQ(report.copied, 2);
    EXPECT_EQ(report.kept, 0);
    EXPECT_TRUE(report.failures.empty());
    // Hidden files and links of the bundle stay behind, and no temporary file is left.
    EXPECT_EQ(Entries(dataFolder),
              (std::vector<std::string>{"Chords/", "Chords/DefaultChords.vqCHRD", "FactoryRhythms/",
                                        "FactoryRhythms/Latin/", "FactoryRhythms/Latin/Clave.vqRHYT"}));
    // Compared with all 7 bytes, so a copy that stopped at the zero would fail.
    EXPECT_EQ(ReadTextFile(dataFolder + "/FactoryRhythms/Latin/Clave.vqRHYT"), std::string("VQBN\0\1\2", 7));
    EXPECT_EQ(fs::status(dataFolder + "/Chords/DefaultChords.vqCHRD").permissions() & fs::perms::all,
              fs::perms(0644));
}

TEST_F(DataFolderSeeding, LaterStartsCopyOnlyWhatIsMissingAndKeepTheUsersEdits)
{
    ASSERT_EQ(SeedDataFolder(bundle, dataFolder).copied, 2);
    // Same call, same folders: the two files copied before are now counted as kept.
    const SeedReport second = SeedDataFolder(bundle, dataFolder);
    EXPECT_EQ(second.copied, 0);
    EXPECT_EQ(second.kept, 2);

    // The user edits one file and deletes the other; even an empty edited file counts as theirs.
    WriteTextFile(dataFolder + "/Chords/DefaultChords.vqCHRD", "");
    fs::remove(dataFolder + "/FactoryRhythms/Latin/Clave.vqRHYT");
    // What decides is whether the file exists, not what it holds: the emptied chord file is the
    // one kept, the deleted rhythm the one copied.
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
    // This file stands where the folder for Latin/Clave.vqRHYT would go. The whole blocked branch
    // gives one failure, not one for each entry below it.
    WriteTextFile(dataFolder + "/FactoryRhythms", "in the way");
    fs::create_directories(dataFolder + "/Chords");
    fs::create_symlink(scratch / "nowhere", dataFolder + "/Chords/DefaultChords.vqCHRD");
    const SeedReport report = SeedDataFolder(bundle, dataFolder);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_NE(report.failures[0].find("FactoryRhythms"), std::string::npos);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(ReadTextFile(dataFolder + "/FactoryRhythms"), "in the way");
    EXPECT_TRUE(fs::is_symlink(dataFolder + "/Chords/DefaultChords.vqCHRD"));
    // Opening the dangling link for writing would have created its target. That the target is
    // still absent shows nothing was written through the link, which is why it counts as kept.
    EXPECT_FALSE(fs::exists(scratch / "nowhere"));
}

TEST_F(DataFolderSeeding, ALibraryFolderTheUserLinkedElsewhereIsFilledThere)
{
    fs::create_directories(dataFolder);
    fs::create_directories(scratch / "elsewhere");
    // Unlike a link in place of a file, a link to a folder is followed: one of the two copies
    // lands in "elsewhere", the other in the ordinary FactoryRhythms folder.
    fs::create_directory_symlink(scratch / "elsewhere", dataFolder + "/Chords");
    const SeedReport report = SeedDataFolder(bundle, dataFolder);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(report.copied, 2);
    EXPECT_TRUE(fs::is_regular_file(scratch / "elsewhere/DefaultChords.vqCHRD"));
}

TEST_F(DataFolderSeeding, NoBundleOrNoDataFolder)
{
    // A bundle that does not exist is no obstacle to the data folder itself, which is still made
    // and reported as ready.
    const SeedReport none = SeedDataFolder(scratch / "missing", dataFolder);
    EXPECT_TRUE(none.folderReady);
    EXPECT_EQ(none.copied, 0);
    EXPECT_TRUE(fs::is_directory(dataFolder));

    // A plain file as the parent makes it impossible to create the folder, whatever the
    // permissions, so this works for root as well.
    WriteTextFile(scratch / "file", "");
    const SeedReport blocked = SeedDataFolder(bundle, scratch / "file/VelquorV6");
    EXPECT_FALSE(blocked.folderReady);
    EXPECT_EQ(blocked.failures.size(), 1u);
}

TEST_F(DataFolderSeeding, TheBundleComesFromTheEnvironmentFirst)
{
    // SeedDefaultDataFolder takes no arguments: this variable gives it the source and the
    // fixture's VELQUOR_DATA_ROOT the target.
    ScopedEnv bundled("VELQUOR_BUNDLED_DATA", bundle);
    EXPECT_EQ(BundledDataFolder(), bundle);
    EXPECT_EQ(SeedDefaultDataFolder().copied, 2);
    EXPECT_TRUE(fs::exists(dataFolder + "/Chords/DefaultChords.vqCHRD"));
}

// The General MIDI drum map was shipped as "General MIDI.vqDRUM" before it became "GeneralMIDI.vqDRUM". A
// data folder of either time, seeded again, holds the map once, and the user's edit of it survives.
TEST(DataFolderSeedingRename, AFolderSeededBeforeTheDrumMapsRenameHoldsTheMapOnce)
{
    const std::string shipped = ReadTextFile(ShippedData("DrumMaps/GeneralMIDI.vqDRUM"));
    // An empty or failed read would make several cases below equal to one another and pass without
    // testing anything.
    ASSERT_GT(shipped.size(), 1000u);
    // Stands for a newer bundle: the shipped map with one more record, so its content differs from
    // the map as shipped before.
    const std::string later = shipped + "name=\"Added later\"; note=82; show=1; \r\n";
    // One state of the folder before and after seeding. An empty optional means that the file is
    // not there; the file under the new name has to exist afterwards in each case.
    struct Case
    {
        const char* what;
        std::string bundled;               // the bundle's current file
        std::optional<std::string> former; // in the data folder before the start
        std::optional<std::string> current;
        std::optional<std::string> wantFormer; // after it
        std::string wantCurrent;
    };
    const std::string edit = "name=\"My kick\"; note=36; show=1; \r\n";
    const std::string other = "name=\"My snare\"; note=38; show=1; \r\n";
    // An unedited former file goes away, an edited one takes the new name unless an edited file
    // already has it, and then both stay. In the case with "later" the former file differs from
    // the bundle's and yet counts as unedited, so comparing it with the bundle alone would not be
    // enough to tell.
    const std::vector<Case> cases = {
        {"former only, as shipped", shipped, shipped, std::nullopt, std::nullopt, shipped},
        {"former only, edited", shipped, edit, std::nullopt, std::nullopt, edit},
        {"both, former as shipped", shipped, shipped, shipped, std::nullopt, shipped},
        {"both, former as shipped before the bundle changed", later, shipped, later, std::nullopt, later},
        {"both, former edited", shipped, edit, shipped, std::nullopt, edit},
        {"both, current edited", shipped, shipped, edit, std::nullopt, edit},
        {"both edited: both are the user's", shipped, edit, other, edit, other},
        {"current only", shipped, std::nullopt, edit, std::nullopt, edit},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew inside the loop, so that no case starts with files left by the one before.
        ScratchFolder scratch;
        ASSERT_TRUE(scratch.Ok());
        const std::string bundle = scratch / "bundle";
        const std::string data = scratch / "data";
        fs::create_directories(bundle + "/DrumMaps");
        fs::create_directories(data + "/DrumMaps");
        WriteTextFile(bundle + "/DrumMaps/GeneralMIDI.vqDRUM", c.bundled);
        if (c.former) WriteTextFile(data + "/DrumMaps/General MIDI.vqDRUM", *c.former);
        if (c.current) WriteTextFile(data + "/DrumMaps/GeneralMIDI.vqDRUM", *c.current);

        const SeedReport report = SeedDataFolder(bundle, data);
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(ReadTextFile(data + "/DrumMaps/GeneralMIDI.vqDRUM"), c.wantCurrent);
        EXPECT_EQ(fs::exists(data + "/DrumMaps/General MIDI.vqDRUM"), c.wantFormer.has_value());
        if (c.wantFormer)
        {
            EXPECT_EQ(ReadTextFile(data + "/DrumMaps/General MIDI.vqDRUM"), *c.wantFormer);
        }
        // A second start changes nothing more.
        const SeedReport again = SeedDataFolder(bundle, data);
        // Holds for the case with two edited files too: the former one is left in place again,
        // neither retired nor overwritten.
        EXPECT_EQ(again.retired, 0);
        EXPECT_EQ(again.copied, 0);
        EXPECT_EQ(ReadTextFile(data + "/DrumMaps/GeneralMIDI.vqDRUM"), c.wantCurrent);
    }
}

} // namespace
