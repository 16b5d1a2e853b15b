#include "library/Database2.h"
#include "framework/PFile.h"
#include "framework/PMessage.h"
#include "library/LibraryPaths.h"
#include "platform/os/OsThread.h"

#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

DatabaseRecord* NewRecord(const char* name, const char* items = nullptr)
{
    auto* record = new DatabaseRecord;
    record->name.SetTo(name);
    if (items != nullptr) record->tags = std::make_unique<TagList>(items);
    record->payload = new TestChord;
    return record;
}

// '#' stands for a digit.
bool LooksLike(std::string_view text, std::string_view pattern)
{
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '#' ? (text[i] < '0' || text[i] > '9') : text[i] != pattern[i]) return false;
    return true;
}

struct Heard
{
    std::vector<int32_t> codes;
};

void Listen(Database2*, void* user, int32_t code, DatabaseHandler*)
{
    static_cast<Heard*>(user)->codes.push_back(code);
}

} // namespace

TEST(Database2, FindsRecordsByNameGroupAndFolder)
{
    TestChordDB db;
    db.SetRoot("/lib", false);
    DatabaseRecord* plain = NewRecord("Maj7");
    plain->file = 0;
    DatabaseRecord* grouped = NewRecord("maj7");
    grouped->group = db.FindOrAddGroup("Jazz\\Sevenths");
    db.AddToTable(plain);
    db.AddToTable(grouped);

    EXPECT_EQ(db.FindRecord("MAJ7"), plain);
    EXPECT_EQ(db.FindRecord("Maj7", "Jazz\\Sevenths"), grouped);
    EXPECT_EQ(db.FindRecord("Maj7", "\\Jazz\\Sevenths"), grouped);       // a leading '\' is ignored
    EXPECT_EQ(db.FindRecord("Maj7", "jazz\\sevenths"), nullptr);         // the group compares exactly
    EXPECT_EQ(db.FindRecord("Maj7", ""), plain);                         // the empty group is no group
    EXPECT_EQ(db.FindRecord("Maj7", "Jazz\\Sevenths", "/lib"), nullptr); // it has no file, so no folder
    EXPECT_EQ(db.FindRecord("Min7"), nullptr);
}

TEST(Database2, KeepsGroupPathsAndKeys)
{
    TestChordDB db;
    EXPECT_EQ(db.FindOrAddGroup(""), -1);
    EXPECT_EQ(db.FindOrAddGroup(nullptr), -1);
    EXPECT_EQ(db.FindOrAddGroup("A"), 0);
    EXPECT_EQ(db.FindOrAddGroup("B"), 1);
    EXPECT_EQ(db.FindOrAddGroup("A"), 0);
    EXPECT_STREQ(db.GetGroupPath(-1), "");
    EXPECT_STREQ(db.GetGroupPath(2), "");
    EXPECT_EQ(db.GetGroupPath(-2), nullptr);
    EXPECT_STREQ(db.GetGroupPath(1), "B");

    DatabaseRecord* record = NewRecord("r", "name=r; Color=1; _secret=2; @Fav; color=3; ");
    record->group = db.FindOrAddGroup("A\\B");
    db.AddToTable(record);
    std::vector<std::string> keys;
    for (const PString* key : db.Keys())
        keys.emplace_back(key->View());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "Color", "@Fav"}));
    EXPECT_TRUE(db.IsRecordInGroup(record, "A"));
    EXPECT_TRUE(db.IsRecordInGroup(record, "A\\B"));
    EXPECT_FALSE(db.IsRecordInGroup(record, "A\\"));
    EXPECT_FALSE(db.IsRecordInGroup(record, "A\\Bc"));
    EXPECT_EQ(db.GetRecord(0), record);
    EXPECT_EQ(db.GetRecord(1), nullptr);
    EXPECT_EQ(db.GetRecord(-1), nullptr);
}

TEST(Database2, AddRecordGivesCreationDatesOnce)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    TestChordDB db;
    db.SetRoot(scratch.Path().c_str(), false);
    DatabaseRecord* fresh = NewRecord("Fresh");
    db.AddRecord(fresh, nullptr);
    EXPECT_TRUE(LooksLike(fresh->tags->Get("creationdate").View(), "20##-##-##"));
    EXPECT_TRUE(LooksLike(fresh->tags->Get("creationdatetime").View(), "20##-##-## ##:##:##"));

    DatabaseRecord* dated = NewRecord("Dated", "creationdate=2001-02-03; ");
    db.AddRecord(dated, "G");
    EXPECT_STREQ(dated->tags->ToText().String(), "creationdate=2001-02-03; ");
    EXPECT_TRUE(dated->HasFlag(record_flag::kChanged));
    EXPECT_EQ(dated->position, -1);
    EXPECT_STREQ(db.GetSourceFile(dated->file), (scratch.Path() + "/G/Dated.vqTEST").c_str());
    EXPECT_STREQ(db.GetRecordFolder(dated).String(), scratch.Path().c_str());
}

TEST(Database2, AddRecordReplacesTheRecordOfItsNameAndKeepsABackup)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    TestChordDB db;
    db.SetRoot(scratch.Path().c_str(), false);
    db.AddRecord(NewRecord("Song", "v=1; "), "Pop");
    ASSERT_EQ(db.Save(), 1);
    const std::string file = scratch.Path() + "/Pop/Song.vqTEST";
    ASSERT_TRUE(std::filesystem::exists(file));
    WriteTextFile(scratch.Path() + "/Pop/.Song.vqTEST", "an older backup");

    db.AddRecord(NewRecord("SONG", "v=2; "), "Pop");
    ASSERT_EQ(db.CountRecords(), 1);
    EXPECT_STREQ(db.GetRecord(0)->name.String(), "SONG");
    EXPECT_NE(UnpackedContent(scratch.Path() + "/Pop/.Song.vqTEST").find("v=1; "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Another group is another record.
    db.AddRecord(NewRecord("Song", "v=3; "), "Rock");
    EXPECT_EQ(db.CountRecords(), 2);
}

TEST(Database2, ListFileRecordsGoToTheRootFile)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string file = scratch / "User.vqTEST";
    WriteTextFile(file, "name=\"A\"; \r\nname=\"B\"; \r\nname=\"C\"; \r\n");
    TestChordDB db;
    ASSERT_EQ(db.LoadListFile(nullptr, file.c_str(), 0), 0);
    EXPECT_TRUE(db.RootIsFile());
    EXPECT_STREQ(db.Root().String(), file.c_str());

    db.AddRecord(NewRecord("D"), nullptr);
    EXPECT_EQ(db.GetRecord(3)->position, 3);
    db.AddRecord(NewRecord("b"), nullptr); // replaces B of the same file
    EXPECT_EQ(RecordNames(db), (std::vector<std::string>{"A", "C", "D", "b"}));

    // Removing one of several records keeps the file; the next save writes the others.
    db.RemoveRecordAndFile(db.FindRecord("A"));
    ASSERT_EQ(db.Save(), 3);
    const std::string text = UnpackedContent(file);
    EXPECT_EQ(text.find("name=\"A\""), std::string::npos);
    EXPECT_NE(text.find("name=\"C\"; \r\nname=\"D\"; creationdate="), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch / ".User.vqTEST"));

    TestChordDB reloaded;
    ASSERT_EQ(reloaded.LoadListFile(nullptr, file.c_str(), 0), 0);
    EXPECT_EQ(RecordNames(reloaded), (std::vector<std::string>{"C", "D", "b"}));
}

TEST(Database2, RemovingTheLastRecordOfAFileRetiresIt)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string file = scratch / "One.vqTEST";
    WriteTextFile(file, "name=\"Only\"; \r\nname=\"Only\"; \r\n");
    TestChordDB db;
    ASSERT_EQ(db.LoadListFile(scratch.Path().c_str(), file.c_str(), 0), 0);
    ASSERT_EQ(db.CountRecords(), 1);
    db.RemoveRecordAndFile(db.GetRecord(0));
    EXPECT_EQ(db.CountRecords(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(scratch / ".One.vqTEST"));
}

TEST(Database2, CollectsNotificationsWhileTheyAreOff)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    TestChordDB db;
    db.SetRoot(scratch.Path().c_str(), false);
    Heard heard, other;
    db.AddHandler(Listen, &heard);
    db.AddHandler(Listen, &other);

    EXPECT_EQ(db.AddRecord(NewRecord("One"), nullptr), 2);
    EXPECT_EQ(heard.codes, std::vector<int32_t>{database_change::kAdded});

    db.SetNotifications(false);
    EXPECT_EQ(db.AddRecord(NewRecord("Two"), nullptr), 0);
    EXPECT_EQ(db.PendingRecord(), db.FindRecord("Two"));
    db.AddRecord(NewRecord("Three"), nullptr);
    EXPECT_EQ(db.PendingRecord(), nullptr);
    db.MarkRecordChanged(db.FindRecord("One"));
    db.SetNotifications(true);
    EXPECT_EQ(heard.codes, (std::vector<int32_t>{database_change::kAdded, database_change::kAdded}));

    db.RemoveHandler(&other);
    db.MarkRecordChanged(db.FindRecord("One"));
    db.RemoveRecordAndFile(db.FindRecord("Two"));
    EXPECT_EQ(heard.codes,
              (std::vector<int32_t>{0, 0, database_change::kChanged, database_change::kRemoved}));
    EXPECT_EQ(other.codes.size(), 2u);

    db.RemoveAllRecords(); // tells no one
    EXPECT_EQ(heard.codes.size(), 4u);
    EXPECT_EQ(db.CountRecords(), 0);
    EXPECT_TRUE(db.NotificationsOn());
}

TEST(Database2, RemovalsDoNothingWhileAnotherThreadHoldsTheDatabase)
{
    TestChordDB db;
    DatabaseRecord* record = NewRecord("Kept");
    db.AddToTable(record);
    db.GetLock()->SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    db.RemoveRecord(record);
    db.RemoveRecordAndFile(record);
    db.RemoveAllRecords();
    EXPECT_EQ(db.CountRecords(), 1);
    db.GetLock()->SetBlockingThread(0);
}

TEST(Database2, NumbersGroupNodesParentsFirst)
{
    TestChordDB db;
    EXPECT_EQ(db.FindOrAddGroupNode(nullptr), 0);
    EXPECT_EQ(db.FindOrAddGroupNode("A\\B\\C"), 4);
    ASSERT_EQ(db.GroupNodes().CountItems(), 3);
    EXPECT_STREQ(db.GroupNodes().ItemAt(0)->path.String(), "A");
    EXPECT_EQ(db.GroupNodes().ItemAt(0)->id, 2);
    EXPECT_EQ(db.GroupNodes().ItemAt(1)->id, 3);
    EXPECT_EQ(db.FindOrAddGroupNode("A\\B"), 3);
    EXPECT_EQ(db.GroupNodes().ItemAt(1)->useCount, 2);
    db.FreeGroupNodes();
    EXPECT_EQ(db.FindOrAddGroupNode("X"), 2);
}

TEST(Database2, SavesAndRestoresTheBrowserState)
{
    TestChordDB db;
    PMessage restore;
    restore.AddInt32("state", 0);
    restore.AddString("grp", "A");
    restore.AddString("grp", "A\\B");
    db.RestoreBrowserState(restore);
    db.FindOrAddGroupNode("A\\B\\C");
    db.FindOrAddGroupNode("D");
    std::vector<bool> expanded;
    for (const DatabaseGroupNode* node : db.GroupNodes())
        expanded.push_back(node->expanded);
    EXPECT_EQ(expanded, (std::vector<bool>{true, true, false, false}));

    PMessage saved;
    db.SaveBrowserState(&saved);
    EXPECT_EQ(saved.GetInt32("state"), 0);
    EXPECT_STREQ(saved.GetString("grp", 0), "A");
    EXPECT_STREQ(saved.GetString("grp", 1), "A\\B");
    EXPECT_EQ(saved.GetString("grp", 2), nullptr);

    db.SetBrowserState(2);
    PMessage allOpen;
    db.SaveBrowserState(&allOpen);
    EXPECT_EQ(allOpen.GetInt32("state"), 2);
    EXPECT_EQ(allOpen.GetString("grp", 0), nullptr);
    db.FreeGroupNodes();
    db.FindOrAddGroupNode("E");
    EXPECT_TRUE(db.GroupNodes().ItemAt(0)->expanded);
}

TEST(Database2, RenamesGroupsOfListFiles)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string file = scratch / "Groups.vqTEST";
    WriteTextFile(
        file,
        "name=\"a\"; group2=Old; \r\nname=\"b\"; group2=Old\\Inner; \r\nname=\"c\"; group2=Older; \r\n");
    TestChordDB db;
    ASSERT_EQ(db.LoadListFile(scratch.Path().c_str(), file.c_str(), 0), 0);
    db.FindOrAddGroupNode("Old\\Inner");
    db.RenameGroup("Old", "New");
    EXPECT_STREQ(db.GetRecordGroup(db.FindRecord("a")), "New");
    EXPECT_STREQ(db.GetRecordGroup(db.FindRecord("b")), "New\\Inner");
    EXPECT_STREQ(db.GetRecordGroup(db.FindRecord("c")), "Older");
    EXPECT_TRUE(db.FindRecord("a")->HasFlag(record_flag::kChanged));
    EXPECT_FALSE(db.FindRecord("c")->HasFlag(record_flag::kChanged));
    EXPECT_STREQ(db.GroupNodes().ItemAt(0)->path.String(), "New");

    // Without a node of that path nothing happens.
    db.RenameGroup("Older", "Oldest");
    EXPECT_STREQ(db.GetRecordGroup(db.FindRecord("c")), "Older");
}

TEST(Database2, RenamesTheFolderOfRecordsWithFilesOfTheirOwn)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    TestChordDB db;
    db.SetRoot(scratch.Path().c_str(), false);
    db.AddRecord(NewRecord("Tune"), "3/4\\Slow");
    db.AddRecord(NewRecord("Other"), "3/4x");
    ASSERT_EQ(db.Save(), 2);
    ASSERT_TRUE(std::filesystem::exists(scratch / "3^4/Slow/Tune.vqTEST"));
    db.FindOrAddGroupNode("3/4");
    db.RenameGroup("3/4", "6/8");
    EXPECT_TRUE(std::filesystem::exists(scratch / "6^8/Slow/Tune.vqTEST"));
    EXPECT_TRUE(std::filesystem::exists(scratch / "3^4x/Other.vqTEST"));
    DatabaseRecord* tune = db.FindRecord("Tune");
    EXPECT_STREQ(db.GetRecordGroup(tune), "6/8\\Slow");
    EXPECT_STREQ(db.GetSourceFile(tune->file), (scratch.Path() + "/6^8/Slow/Tune.vqTEST").c_str());
    EXPECT_STREQ(db.GetSourceFile(db.FindRecord("Other")->file),
                 (scratch.Path() + "/3^4x/Other.vqTEST").c_str());
    EXPECT_STREQ(db.GetRecordFolder(tune).String(), scratch.Path().c_str());

    // A name with a separator would leave its parent folder: refused.
    db.FindOrAddGroupNode("6/8");
    db.RenameGroup("6/8", "..\\..\\out");
    EXPECT_STREQ(db.GetRecordGroup(tune), "6/8\\Slow");
}

TEST(Database2, NewRecordFilesStayInsideTheLibrary)
{
    TestChordDB db;
    db.SetRoot("/lib", false);
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"A/B: C", "X"}, "/lib/X/A^B\xEA\x9E\x89 C.vqTEST"},
        {{"Name", "3/4\\Slow"}, "/lib/3^4/Slow/Name.vqTEST"},
        {{"Name", "\\\\Lead\\\\\\Runs\\"}, "/lib/Lead/Runs/Name.vqTEST"},
        {{"..", nullptr}, "/lib/\xE2\x80\xA4\xE2\x80\xA4.vqTEST"},
        {{"../../etc/passwd", nullptr}, "/lib/\xE2\x80\xA4\xE2\x80\xA4^..^etc^passwd.vqTEST"},
        {{"a\\..\\..\\b", nullptr},
         "/lib/a\xE2\xA7\xB9..\xE2\xA7\xB9..\xE2\xA7\xB9"
         "b.vqTEST"},
        {{"x", "..\\..\\up"}, "/lib/\xE2\x80\xA4\xE2\x80\xA4/\xE2\x80\xA4\xE2\x80\xA4/up/x.vqTEST"},
        {{".hidden", "."}, "/lib/\xE2\x80\xA4/\xE2\x80\xA4hidden.vqTEST"},
        {{"", nullptr}, "/lib/_.vqTEST"},
        {{"tab\there", "a\x01"
                       "b"},
         "/lib/a_b/tab_here.vqTEST"},
        {{"q?*<>|\"`", nullptr},
         "/lib/q\xE2\x81\x87\xE2\x81\x8E\xEF\xBC\x9C\xEF\xBC\x9E\xC7\x80\xE2\x80\x9D\xEF\xBD\x80.vqTEST"},
    };
    for (const auto& [input, path] : cases)
        EXPECT_STREQ(db.NewRecordFilePath(input.first, input.second, false).String(), path) << input.first;
    EXPECT_STREQ(db.NewRecordFilePath("N", "G", true).String(), "/lib/N.vqTEST");
}

TEST(Database2, SavingWithoutATextFormWritesNothing)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string file = scratch / "Base.vqTEST";
    WriteTextFile(file, "a=1; \r\nb=2; \r\n");
    Database2 db;
    ASSERT_EQ(db.LoadListFile(scratch.Path().c_str(), file.c_str(), 0), 0);
    ASSERT_EQ(db.CountRecords(), 1); // the base reads no names: the second nameless record is a duplicate
    db.MarkRecordChanged(db.GetRecord(0));
    EXPECT_EQ(db.Save(), 1);
    EXPECT_EQ(ReadTextFile(file), "a=1; \r\nb=2; \r\n");
    EXPECT_TRUE(db.GetRecord(0)->HasFlag(record_flag::kChanged));
    db.RemoveAllRecords();
}

TEST(Database2, AFailedSaveKeepsTheRecordsChanged)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "blocker", "a file where a folder should be");
    TestChordDB db;
    db.SetRoot(scratch.Path().c_str(), false);
    db.AddRecord(NewRecord("Lost"), "blocker");
    db.AddRecord(NewRecord("Fine"), nullptr);
    EXPECT_EQ(db.Save(), -1);
    EXPECT_TRUE(db.FindRecord("Lost")->HasFlag(record_flag::kChanged));
    EXPECT_FALSE(db.FindRecord("Fine")->HasFlag(record_flag::kChanged));
    EXPECT_TRUE(std::filesystem::exists(scratch / "Fine.vqTEST"));
    EXPECT_EQ(ReadTextFile(scratch / "blocker"), "a file where a folder should be");
}
