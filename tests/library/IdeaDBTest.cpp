/*
 * Checks that the idea database makes one record for each .vqIDEA file below its folder,
 * subfolders included, whatever the file contains. The records are looked up by name, and PathOf
 * leads from a record back to its file.
 */
#include "library/IdeaDB.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(IdeaDB, OneRecordPerFileNamedAfterItsFileAlone)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = scratch / "Ideas";
    std::filesystem::create_directories(folder + "/Mine");
    // Just the last extension is removed: "Verse.idea.vqIDEA" becomes "Verse.idea", and the folder
    // "Mine" leaves no trace in the name or the tags.
    WriteTextFile(folder + "/Mine/Verse.idea.vqIDEA", "whatever the idea tools wrote");
    // An empty file still counts, and the extension matches in any case.
    WriteTextFile(folder + "/Chorus.VQIDEA", "");
    WriteTextFile(folder + "/MIDI_Bridge.vqIDEA", "\x01\x02");
    WriteTextFile(folder + "/notes.txt", "not an idea");

    IdeaDB db(folder.c_str());
    EXPECT_EQ(GetIdeaDB(), &db);
    EXPECT_EQ(db.Root(), folder.c_str()) << "the idea file panels open here";
    ASSERT_EQ(db.CountRecords(), 3);
    const struct
    {
        const char* name;
        std::string path;
    } kExpected[] = {
        {"Verse.idea", folder + "/Mine/Verse.idea.vqIDEA"},
        {"Chorus", folder + "/Chorus.VQIDEA"},
        {"MIDI_Bridge", folder + "/MIDI_Bridge.vqIDEA"},
    };
    for (const auto& e : kExpected)
    {
        const DatabaseRecord* record = db.FindRecord(e.name);
        ASSERT_NE(record, nullptr) << e.name;
        ASSERT_NE(IdeaDB::PathOf(record), nullptr);
        EXPECT_EQ(IdeaDB::PathOf(record)->View(), e.path);
        EXPECT_EQ(record->tags->CountItems(), 0);
    }

    // The database writes nothing, not even when asked.
    db.MarkRecordChanged(db.GetRecord(0));
    db.Save();
    EXPECT_EQ(ReadTextFile(folder + "/Mine/Verse.idea.vqIDEA"), "whatever the idea tools wrote");
}

TEST(IdeaDB, AnEmptyOrMissingFolderGivesAnEmptyDatabase)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = scratch / "Ideas";
    IdeaDB missing(folder.c_str());
    EXPECT_EQ(missing.CountRecords(), 0);
    EXPECT_EQ(missing.Root(), folder.c_str());
    // The folder is created after the first database was checked, so both cases use the same path
    // and differ in whether it exists.
    std::filesystem::create_directories(folder);
    IdeaDB empty(folder.c_str());
    EXPECT_EQ(empty.CountRecords(), 0);
}
