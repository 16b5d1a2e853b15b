/*
 * Opens PFile objects on real files and folders in a scratch directory and checks the returned
 * codes, the file position and what is left on disk. gtest builds a new fixture, and with it a new
 * fScratch, for each test, which then prepares the files it needs. A test opens a path through the
 * constructor, reads Status() to learn how that went, and calls operations whose results depend on
 * it: a count, a position or 0 on success, a negative code on failure. WriteTextFile sets up
 * contents beforehand; ReadTextFile or stat looks at the disk afterwards.
 */
#include "framework/PFile.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

// fScratch is a member, so it outlives the PFile locals of a test body: those are destroyed when
// the body returns, before the fixture is.
class PFileTest : public testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so nothing runs on a scratch folder
    // that is not Ok().
    void SetUp() override { ASSERT_TRUE(fScratch.Ok()); }
    std::string At(const std::string& name) const { return fScratch / name; }

    ScratchFolder fScratch;
};

} // namespace

TEST_F(PFileTest, ErrorCodesAreNegativeAtBothWidths)
{
    for (int32_t code : {PFILE_ERROR_NOT_OPEN, PFILE_ERROR_IS_FOLDER, PFILE_ERROR_NOT_FOLDER})
    {
        EXPECT_LT(code, 0);
        // Widening an int32_t repeats its sign bit: 0x80006002 becomes 0xFFFFFFFF80006002, so a
        // caller that keeps the result in 64 bits can still test it with < 0.
        EXPECT_LT(static_cast<int64_t>(code), 0);
    }
    EXPECT_EQ(static_cast<uint32_t>(PFILE_ERROR_NOT_OPEN), 0x80006002u);
    EXPECT_EQ(static_cast<uint32_t>(PFILE_ERROR_IS_FOLDER), 0x80006004u);
    EXPECT_EQ(static_cast<uint32_t>(PFILE_ERROR_NOT_FOLDER), 0x80006005u);
}

TEST_F(PFileTest, SetToStoresBackslashesAsSlashes)
{
    WriteTextFile(At("a.txt"), "x");
    // Mixes both separators in one path; the stored form must equal the one that At() builds.
    std::string windowsStyle = fScratch.Path() + "\\a.txt";
    PFile file(windowsStyle.c_str(), file_mode::kRead);
    EXPECT_EQ(file.Status(), 0);
    EXPECT_STREQ(file.Path().String(), At("a.txt").c_str());

    PFile missing("\\no\\such\\file", file_mode::kRead);
    EXPECT_EQ(missing.Status(), PFILE_ERROR_NOT_OPEN);
    EXPECT_STREQ(missing.Path().String(), "/no/such/file") << "a failed open keeps the path";
}

TEST_F(PFileTest, NullPathAndFreshEntryReportMinusOne)
{
    PFile fresh;
    EXPECT_EQ(fresh.Status(), -1);
    char byte;
    EXPECT_EQ(fresh.Read(&byte, 1), -1);
    EXPECT_EQ(fresh.GetSize(), -1);
    // A null path gives the same -1 as an entry that was never set, not PFILE_ERROR_NOT_OPEN,
    // which stands for an open that was tried and failed.
    PFile null(static_cast<const char*>(nullptr), file_mode::kRead);
    EXPECT_EQ(null.Status(), -1);
    EXPECT_FALSE(null.Exists());
}

TEST_F(PFileTest, OpenModesChooseAccessAndCreation)
{
    // One row is one open: the mode, whether "old" is on disk beforehand, the expected status and
    // what the file holds afterwards.
    struct Case
    {
        const char* label;
        int mode;
        bool fileExists;
        int32_t status;
        std::string contentAfter; // of the file after opening, "-" when it must not exist
    };
    // Truncating alone (0x200) does not create a missing file, while 0x102 both creates a new one
    // and empties an existing one.
    const Case cases[] = {
        {"read a missing file", 0, false, PFILE_ERROR_NOT_OPEN, "-"},
        {"read and write a missing file", 2, false, PFILE_ERROR_NOT_OPEN, "-"},
        {"truncate a missing file", 0x200, false, PFILE_ERROR_NOT_OPEN, "-"},
        {"create a new file", 0x102, false, 0, ""},
        {"create in binary mode", 0x8100, false, 0, ""},
        {"create empties an existing file", 0x102, true, 0, ""},
        {"truncate empties an existing file", 0x301, true, 0, ""},
        {"read leaves an existing file", 0, true, 0, "old"},
        {"read and write leaves an existing file", 2, true, 0, "old"},
    };
    for (const Case& c : cases)
    {
        std::string path = At("modes.bin");
        // The rows share one path, so the file left by the row before has to go first or "missing"
        // rows would find it.
        std::remove(path.c_str());
        if (c.fileExists) WriteTextFile(path, "old");
        {
            // The inner block ends the life of this PFile before the disk is examined below.
            PFile file(path.c_str(), c.mode);
            EXPECT_EQ(file.Status(), c.status) << c.label;
            EXPECT_EQ(file.Exists(), c.status == 0) << c.label;
        }
        struct stat st;
        // "-" and "" differ: "-" demands that a failed open left no file behind, "" that an empty
        // file is there.
        if (c.contentAfter == "-")
            EXPECT_NE(::stat(path.c_str(), &st), 0) << c.label;
        else
            EXPECT_EQ(ReadTextFile(path), c.contentAfter) << c.label;
    }
}

TEST_F(PFileTest, MissingFileReportsNotOpenFromEveryOperation)
{
    PFile file(At("missing").c_str(), file_mode::kRead);
    char byte = 0;
    // The status of the failed open is what the later operations return, so a caller may skip
    // Status() and still learn the cause.
    EXPECT_EQ(file.Status(), PFILE_ERROR_NOT_OPEN);
    EXPECT_EQ(file.GetSize(), PFILE_ERROR_NOT_OPEN);
    EXPECT_EQ(file.Read(&byte, 1), PFILE_ERROR_NOT_OPEN);
    EXPECT_EQ(file.Write(&byte, 1), PFILE_ERROR_NOT_OPEN);
    EXPECT_EQ(file.Seek(0, 0), PFILE_ERROR_NOT_OPEN);
}

TEST_F(PFileTest, FolderOpensAsFolderEvenWithCreateMode)
{
    // The same mode that creates or empties a file opens an existing folder with status 0; the
    // refusal comes later, from the byte operations.
    PFile folder(fScratch.Path().c_str(), 0x102);
    EXPECT_EQ(folder.Status(), 0);
    EXPECT_TRUE(folder.Exists());
    EXPECT_FALSE(folder.IsFile());
    char byte;
    EXPECT_EQ(folder.Read(&byte, 1), PFILE_ERROR_IS_FOLDER);
    EXPECT_EQ(folder.Write(&byte, 1), PFILE_ERROR_IS_FOLDER);
    EXPECT_EQ(folder.GetSize(), PFILE_ERROR_IS_FOLDER);
    EXPECT_EQ(folder.Rewind(), PFILE_ERROR_IS_FOLDER);
}

TEST_F(PFileTest, ReadWriteSeekAndPositionedAccess)
{
    PFile file(At("data.bin").c_str(), 0x102);
    ASSERT_EQ(file.Status(), 0);
    std::string bytes(200, '\0');
    // Byte i holds the value i, so a byte that is read back tells which offset it came from.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    EXPECT_EQ(file.Write(bytes.data(), 200), 200);
    EXPECT_EQ(file.GetSize(), 200);

    char chunk[100];
    EXPECT_EQ(file.Rewind(), 0);
    EXPECT_EQ(file.Read(chunk, 100), 100);
    EXPECT_EQ(file.Rewind(), 0);
    // The first read left the position at 100; without the Rewind this would deliver the value 100
    // instead of 0.
    EXPECT_EQ(file.Read(chunk, 1), 1);
    EXPECT_EQ(chunk[0], 0) << "after Rewind the next read starts at the beginning";

    EXPECT_EQ(file.ReadAt(150, chunk, 10), 10);
    // Both sides are narrowed to char, so the comparison holds whether char is signed (-106) or
    // not (150).
    EXPECT_EQ(chunk[0], static_cast<char>(150));
    // Moving by 0 from the current position reports it without changing it; it is 1 after the
    // single-byte read above.
    EXPECT_EQ(file.Seek(0, 1), 1) << "ReadAt keeps the position";
    EXPECT_EQ(file.WriteAt(10, "xy", 2), 2);
    EXPECT_EQ(file.Seek(0, 1), 1) << "WriteAt keeps the position";

    // 200 - 10 = 190, then 5 further is 195, which leaves 5 bytes for a read that asks for 100.
    EXPECT_EQ(file.Seek(-10, 2), 190) << "any other whence counts from the end";
    EXPECT_EQ(file.Seek(5, 1), 195);
    EXPECT_EQ(file.Read(chunk, 100), 5) << "a read stops at the end of the file";
    EXPECT_EQ(file.Read(chunk, 100), 0);
    // Offset 10 now holds what WriteAt put there, not the original values 10 and 11.
    EXPECT_EQ(file.ReadAt(10, chunk, 2), 2);
    EXPECT_EQ(std::string(chunk, 2), "xy");
}

TEST_F(PFileTest, WriteOnlyAndReadOnlyEntriesRefuseTheOtherDirection)
{
    WriteTextFile(At("f"), "abc");
    char chunk[4];
    PFile readOnly(At("f").c_str(), file_mode::kRead);
    EXPECT_EQ(readOnly.Write("z", 1), -1);
    // The refused write did not spoil the entry: reading still works from the start.
    EXPECT_EQ(readOnly.Read(chunk, 3), 3);
    PFile writeOnly(At("f").c_str(), file_mode::kWriteOnly);
    EXPECT_EQ(writeOnly.Read(chunk, 1), -1);
    // Write-only opening does not truncate, so one byte at position 0 turns "abc" into "zbc".
    EXPECT_EQ(writeOnly.Write("z", 1), 1);
    writeOnly.Unset();
    EXPECT_EQ(ReadTextFile(At("f")), "zbc");
}

TEST_F(PFileTest, FolderAndNameConstructor)
{
    WriteTextFile(At("inner.txt"), "x");
    PFile joined(fScratch.Path().c_str(), "inner.txt", file_mode::kRead);
    EXPECT_EQ(joined.Status(), 0);
    EXPECT_TRUE(joined.IsFile());
    // A null name means the folder path is used by itself.
    PFile folderItself(fScratch.Path().c_str(), nullptr, file_mode::kRead);
    EXPECT_EQ(folderItself.Status(), 0);
    EXPECT_FALSE(folderItself.IsFile());
}

TEST_F(PFileTest, RemoveDeletesFilesAndOnlyEmptyFolders)
{
    WriteTextFile(At("f"), "x");
    PFile file(At("f").c_str(), file_mode::kRead);
    EXPECT_EQ(file.Remove(), 0) << "a file opened read-only can still be deleted";
    EXPECT_FALSE(file.Exists());
    EXPECT_FALSE(PFile::FileExists(At("f").c_str()));

    // Fatal on failure, because the checks below would say nothing about a full folder if it did
    // not exist.
    ASSERT_EQ(::mkdir(At("full").c_str(), 0755), 0);
    WriteTextFile(At("full/x"), "x");
    PFile full(At("full").c_str(), file_mode::kRead);
    EXPECT_EQ(full.Remove(), -1) << "a folder that still holds files";
    EXPECT_TRUE(full.Exists());

    ASSERT_EQ(::mkdir(At("empty").c_str(), 0755), 0);
    PFile empty(At("empty").c_str(), file_mode::kRead);
    EXPECT_EQ(empty.Remove(), 0);
    EXPECT_FALSE(empty.Exists());
}

TEST_F(PFileTest, RenameStaysInItsFolderAndNeverReplaces)
{
    WriteTextFile(At("old.txt"), "old");
    WriteTextFile(At("taken.txt"), "taken");
    PFile file(At("old.txt").c_str(), file_mode::kRead);
    EXPECT_EQ(file.Rename("taken.txt"), -1);
    EXPECT_EQ(ReadTextFile(At("taken.txt")), "taken");
    // A refused rename must leave both the source and the file holding the wanted name as they
    // were.
    EXPECT_EQ(ReadTextFile(At("old.txt")), "old");

    PFile again(At("old.txt").c_str(), file_mode::kRead);
    EXPECT_EQ(again.Rename("../escaped.txt"), -1) << "a leaf name only";
    // The refusal above left the entry usable, so the same object can still be renamed.
    EXPECT_EQ(again.Rename("new.txt"), 0);
    EXPECT_STREQ(again.Path().String(), At("new.txt").c_str());
    EXPECT_TRUE(again.IsFile());
    char chunk[3];
    EXPECT_EQ(again.Read(chunk, 3), 3) << "reopened read and write at the new path";
    EXPECT_FALSE(PFile::FileExists(At("old.txt").c_str()));

    PFile closed(At("missing").c_str(), file_mode::kRead);
    EXPECT_EQ(closed.Rename("x"), PFILE_ERROR_NOT_OPEN);
}

TEST_F(PFileTest, CreateDirectoryInsideAnOpenedFolderOnly)
{
    PFile folder(fScratch.Path().c_str(), file_mode::kRead);
    EXPECT_EQ(folder.CreateDirectory("sub"), 0);
    EXPECT_EQ(PFile(At("sub").c_str(), file_mode::kRead).IsFile(), false);
    // Creating is not idempotent: a caller that accepts an existing folder has to handle -1
    // itself.
    EXPECT_EQ(folder.CreateDirectory("sub"), -1) << "an existing folder";

    WriteTextFile(At("f"), "x");
    PFile file(At("f").c_str(), file_mode::kRead);
    EXPECT_EQ(file.CreateDirectory("sub"), PFILE_ERROR_NOT_FOLDER);
    PFile missing(At("missing").c_str(), file_mode::kRead);
    EXPECT_EQ(missing.CreateDirectory("sub"), PFILE_ERROR_NOT_OPEN) << "a failed status is returned as it is";
}

TEST_F(PFileTest, FileExistsOnlyForFiles)
{
    // An empty file still counts as existing; a folder, a missing path and null do not.
    WriteTextFile(At("f"), "");
    EXPECT_TRUE(PFile::FileExists(At("f").c_str()));
    EXPECT_FALSE(PFile::FileExists(fScratch.Path().c_str()));
    EXPECT_FALSE(PFile::FileExists(At("missing").c_str()));
    EXPECT_FALSE(PFile::FileExists(nullptr));
}
