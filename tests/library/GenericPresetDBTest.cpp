/*
 * Runs the preset store against a real folder and checks both what its calls return and which
 * files lie on disk afterwards. A fixture test starts with an empty folder inside a scratch
 * directory, opens a store with that folder and a file extension, then saves, finds, lists or
 * deletes presets by group and name. Where reading back matters, a second store is opened on the
 * same folder, since it has just the files to go by. The last test needs no folder and covers the
 * panel's title and scroll rule.
 */
#include "library/GenericPresetDB.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

class GenericPresetDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fScratch.Ok());
        // The store's folder lies one level below the scratch root, so a file written to its
        // parent by mistake still lands where FilesBelowScratch finds it.
        fFolder = fScratch / "MelodyPresets";
        std::filesystem::create_directories(fFolder);
    }

    // SavePreset empties the buffer it is given, so a test needs a fresh named buffer for each
    // save.
    static PBuffer Bytes(const std::string& text)
    {
        PBuffer buffer;
        buffer.AddBytes(text.data(), static_cast<int32_t>(text.size()));
        return buffer;
    }

    static std::string DataOf(const GenericPreset* preset)
    {
        if (preset == nullptr) return "<none>";
        return std::string(reinterpret_cast<const char*>(preset->data.Data()),
                           static_cast<size_t>(preset->data.Length()));
    }

    // Names come in the order GetPresets delivers them and are not sorted here, so a test can
    // check the store's own order.
    static std::vector<std::string> Names(const GenericPresetDB& store, const char* group = "")
    {
        TList<GenericPreset*> presets;
        store.GetPresets(group, &presets);
        std::vector<std::string> names;
        for (const GenericPreset* preset : presets)
            names.emplace_back(preset->name.View());
        return names;
    }

    std::vector<std::string> FilesBelowScratch() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(fScratch.Path()))
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        return files;
    }

    ScratchFolder fScratch;
    std::string fFolder;
};

} // namespace

TEST_F(GenericPresetDBTest, ReadsTheFilesOfItsFolderOnly)
{
    // "lead" and "Lead" must be two files, so this test needs a file system that tells case apart;
    // otherwise the count of 3 below would be 2.
    WriteTextFile(fFolder + "/lead.vqMLDY", "lower");
    WriteTextFile(fFolder + "/Lead.vqMLDY", "upper");
    // The extension is matched in any case: ".VQMLDY" counts for a store opened with "vqMLDY",
    // while the name in front of it keeps its case.
    WriteTextFile(fFolder + "/Bass.VQMLDY", "bass");
    WriteTextFile(fFolder + "/Other.vqTIME", "other kind");
    std::filesystem::create_directories(fFolder + "/Sub");
    WriteTextFile(fFolder + "/Sub/Deep.vqMLDY", "not read");

    GenericPresetDB store(fFolder.c_str(), "vqMLDY");
    EXPECT_EQ(store.CountPresets(), 3);
    // Capitals come first in byte order: 'B' is 66, 'L' is 76 and 'l' is 108.
    EXPECT_EQ(Names(store), (std::vector<std::string>{"Bass", "Lead", "lead"})) << "byte order";
    EXPECT_EQ(DataOf(store.FindPreset("", "Lead")), "upper");
    EXPECT_EQ(DataOf(store.FindPreset("", "lead")), "lower");
    EXPECT_EQ(store.FindPreset("", "Deep"), nullptr);
    EXPECT_EQ(store.FindPreset("Sub", "Lead"), nullptr) << "group and name compare exactly";
}

TEST_F(GenericPresetDBTest, NamesComeBackUnchangedAndFilesStayInTheFolder)
{
    // Each of these but the first is awkward as a plain file name: path separators, the parent
    // folder, a leading dot, no name at all, a control byte.
    const char* kNames[] = {"New Preset", "a/b\\c:d*e?f\"g<h>i|j`k", "..", ".hidden", "", "Tab\there"};
    {
        // The block ends this store before the second one opens, so what is found later must have
        // come from the files.
        GenericPresetDB store(fFolder.c_str(), "vqMLDY");
        for (const char* name : kNames)
        {
            PBuffer data = Bytes(std::string("data of ") + name);
            ASSERT_EQ(store.SavePreset("", name, data), 0) << name;
            EXPECT_EQ(data.Length(), 0) << "the store takes the bytes over";
        }
    }
    for (const std::string& file : FilesBelowScratch())
        EXPECT_EQ(std::filesystem::path(file).parent_path().string(), fFolder) << file;

    GenericPresetDB again(fFolder.c_str(), "vqMLDY");
    // Six names must give six presets, which also shows that no two of them were turned into the
    // same file name.
    EXPECT_EQ(again.CountPresets(), static_cast<int32_t>(std::size(kNames)));
    for (const char* name : kNames)
    {
        // Control bytes have no safe form that reads back.
        const std::string expected = std::string(name) == "Tab\there" ? "Tab_here" : name;
        EXPECT_EQ(DataOf(again.FindPreset("", expected.c_str())), std::string("data of ") + name) << name;
    }
}

TEST_F(GenericPresetDBTest, SavingAgainReplacesAndDeletingRemovesTheFile)
{
    GenericPresetDB store(fFolder.c_str(), "vqVARP");
    PBuffer first = Bytes("first"), second = Bytes("second"), other = Bytes("other");
    ASSERT_EQ(store.SavePreset("", GenericPresetDB::kNewPresetName, first), 0);
    ASSERT_EQ(store.SavePreset("", "Keep", other), 0);
    // Same group and name as the first save: three saves leave two presets, and the file holds the
    // later bytes.
    ASSERT_EQ(store.SavePreset("", GenericPresetDB::kNewPresetName, second), 0);
    EXPECT_EQ(store.CountPresets(), 2);
    const std::string file = fFolder + "/New Preset.vqVARP";
    EXPECT_EQ(ReadTextFile(file), "second");

    store.DeletePreset("", "New Preset");
    EXPECT_EQ(store.FindPreset("", "New Preset"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Names(store), std::vector<std::string>{"Keep"});
    store.DeletePreset("", "Never there"); // nothing to report
    EXPECT_TRUE(std::filesystem::exists(fFolder + "/Keep.vqVARP"));
}

TEST_F(GenericPresetDBTest, GroupsGoToASubFolderInsideTheStore)
{
    GenericPresetDB store(fFolder.c_str(), "vqFORW");
    PBuffer a = Bytes("a"), b = Bytes("b"), c = Bytes("c");
    ASSERT_EQ(store.SavePreset("Drums", "Kick", a), 0);
    // Taken literally, the group ".." would put the file beside the store's folder. The prefix
    // check below covers this case.
    ASSERT_EQ(store.SavePreset("..", "Up", b), 0);
    ASSERT_EQ(store.SavePreset("", "Plain", c), 0);
    EXPECT_TRUE(std::filesystem::exists(fFolder + "/Drums/Kick.vqFORW"));
    for (const std::string& file : FilesBelowScratch())
        EXPECT_EQ(file.rfind(fFolder + "/", 0), 0u) << file;
    // Listing a group also gives the presets without a group, but not those of another one: "Up"
    // is absent.
    EXPECT_EQ(Names(store, "Drums"), (std::vector<std::string>{"Kick", "Plain"}));

    GenericPresetDB again(fFolder.c_str(), "vqFORW");
    EXPECT_EQ(Names(again, "Drums"), std::vector<std::string>{"Plain"}) << "group folders are not read";
}

TEST_F(GenericPresetDBTest, UnreadableAndOversizedFilesGiveEmptyPresets)
{
    const std::string big = fFolder + "/Big.vqMREC";
    WriteTextFile(big, "x");
    // One byte over the limit, and grown by resizing, so the test need not write that much data.
    std::filesystem::resize_file(big, GenericPresetDB::kMaxPresetFileSize + 1);
    std::filesystem::create_directories(fFolder + "/Folder.vqMREC");
    // Reading /dev/zero never reaches an end, so a store that simply read until the end of the
    // file would hang here.
    std::filesystem::create_symlink("/dev/zero", fFolder + "/Device.vqMREC");

    GenericPresetDB store(fFolder.c_str(), "vqMREC");
    ASSERT_NE(store.FindPreset("", "Big"), nullptr);
    EXPECT_EQ(DataOf(store.FindPreset("", "Big")), "");
    EXPECT_EQ(DataOf(store.FindPreset("", "Device")), "");
    EXPECT_EQ(store.FindPreset("", "Folder"), nullptr);
    EXPECT_EQ(std::filesystem::file_size(big),
              static_cast<uintmax_t>(GenericPresetDB::kMaxPresetFileSize + 1))
        << "the file is left as it is";
}

TEST_F(GenericPresetDBTest, AFailedSaveIsReported)
{
    // A regular file stands where the folder should be, so no preset file can be created below it
    // and the save fails whatever the user's rights.
    const std::string blocked = fScratch / "NotAFolder";
    WriteTextFile(blocked, "a file where the folder should be");
    GenericPresetDB store(blocked.c_str(), "vqTIME");
    PBuffer data = Bytes("state");
    EXPECT_EQ(store.SavePreset("", "Lost", data), -1);
    EXPECT_NE(store.FindPreset("", "Lost"), nullptr) << "memory keeps it while the store lives";
    EXPECT_EQ(ReadTextFile(blocked), "a file where the folder should be");
}

TEST(GenericPresetPanel, TitleAndScrolling)
{
    // A given title wins over the group; without one the group is put before "Presets", and with
    // neither the bare word is left.
    EXPECT_EQ(GenericPresetDB::PanelTitle("Melody Presets", "Drums"), "Melody Presets");
    EXPECT_EQ(GenericPresetDB::PanelTitle("", "Drums"), "Drums Presets");
    EXPECT_EQ(GenericPresetDB::PanelTitle(nullptr, nullptr), "Presets");
    // Ten entries still fit without scrolling; the eleventh is the first that needs it.
    EXPECT_FALSE(GenericPresetDB::PanelScrolls(10));
    EXPECT_TRUE(GenericPresetDB::PanelScrolls(11));
}
