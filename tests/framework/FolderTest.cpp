/*
 * Runs folder listing, recursive clearing, wildcard matching, unique naming and copying against
 * real entries in a scratch folder. The tests build a small tree with MakeFolder and
 * WriteTextFile, call the code under test, then read the disk back through Exists, ReadTextFile or
 * stat. Listings are collected into sets or maps because the system promises no order for
 * directory entries. Links lead to a second scratch folder where following one would do visible
 * damage.
 */
#include "framework/PFile.h"

#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace folder_test
{

namespace
{

class FolderTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(fScratch.Ok()); }
    std::string At(const std::string& name) const { return fScratch / name; }
    // Makes one level only, so parents must be made first. ASSERT_EQ in a helper returns from the
    // helper alone: the test is marked failed but carries on.
    void MakeFolder(const std::string& name) const { ASSERT_EQ(::mkdir(At(name).c_str(), 0755), 0) << name; }

    // Takes the strings out of a list the caller owns.
    static std::set<std::string> Drain(TList<PString*>& list)
    {
        // The list holds raw pointers, so each string is copied and deleted before the list is
        // emptied. MakeEmpty then leaves no dangling pointers and lets the same list serve the
        // next call.
        std::set<std::string> result;
        for (int i = 0; i < list.CountItems(); ++i)
        {
            result.insert(list.ItemAt(i)->String());
            delete list.ItemAt(i);
        }
        list.MakeEmpty();
        return result;
    }

    ScratchFolder fScratch;
};

bool Exists(const std::string& path)
{
    // lstat looks at the link itself, so a dangling link counts as existing. With stat it would
    // seem gone even if a removal had left it behind.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(FolderTest, ListingVisitsEveryEntryButDotAndDotDot)
{
    WriteTextFile(At("a.mid"), "");
    WriteTextFile(At(".hidden"), "");
    MakeFolder("sub");
    PFile folder(fScratch.Path().c_str(), file_mode::kRead);

    std::map<std::string, bool> seen;
    PString name;
    bool isFolder = false;
    // The listing's position lives in the PFile, so GetFirstEntry has to come before GetNextEntry.
    // A result of 0 means name and isFolder were filled; anything else ends the loop. A null
    // pattern lets every name through.
    for (int32_t r = folder.GetFirstEntry(&name, nullptr, &isFolder); r == 0;
         r = folder.GetNextEntry(&name, &isFolder))
        seen[name.String()] = isFolder;
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"a.mid", false}, {".hidden", false}, {"sub", true}}));
    EXPECT_EQ(folder.GetNextEntry(&name, &isFolder), -1) << "the finished listing is closed";

    // A finished listing can be started afresh on the same object. The upper-case pattern finds
    // the lower-case name, so case is ignored.
    EXPECT_EQ(folder.GetFirstEntry(&name, "*.MID", &isFolder), 0);
    EXPECT_STREQ(name.String(), "a.mid");
    EXPECT_EQ(folder.GetNextEntry(&name, &isFolder), -1);
    // With no match at all, the first call already gives -1.
    EXPECT_EQ(folder.GetFirstEntry(&name, "*.wav", &isFolder), -1);

    WriteTextFile(At("f"), "");
    PFile file(At("f").c_str(), file_mode::kRead);
    EXPECT_EQ(file.GetFirstEntry(&name, "*", &isFolder), -1) << "not a folder";
}

TEST_F(FolderTest, ListFilesAndFoldersSkipHiddenNamesAndGiveFullPaths)
{
    WriteTextFile(At("Song.MID"), "");
    WriteTextFile(At("other.txt"), "");
    WriteTextFile(At("noext"), "");
    WriteTextFile(At(".hidden.mid"), "");
    MakeFolder("Chords");
    MakeFolder(".git");
    MakeFolder("folder.mid");
    PFile folder(fScratch.Path().c_str(), file_mode::kRead);

    TList<PString*> list;
    folder.ListFiles(&list, "*.mid");
    // Three other names are candidates to trip this up: .hidden.mid matches but is hidden,
    // folder.mid matches but is a folder, and other.txt has the wrong extension.
    EXPECT_EQ(Drain(list), std::set<std::string>{At("Song.MID")});
    // Read literally, this pattern would demand a dot and lose "noext".
    folder.ListFiles(&list, "*.*");
    EXPECT_EQ(Drain(list), (std::set<std::string>{At("Song.MID"), At("other.txt"), At("noext")}))
        << "*.* is every file, as the system the names come from reads it";
    folder.ListFolders(&list);
    EXPECT_EQ(Drain(list), (std::set<std::string>{At("Chords"), At("folder.mid")}));
}

TEST_F(FolderTest, LinksToFoldersAreReportedAndCanBeLeftOut)
{
    ScratchFolder outside;
    ASSERT_TRUE(outside.Ok());
    MakeFolder("real");
    ASSERT_EQ(::symlink(outside.Path().c_str(), At("linked").c_str()), 0);
    PFile folder(fScratch.Path().c_str(), file_mode::kRead);

    PString name;
    bool isFolder = false, isLink = false;
    std::map<std::string, std::pair<bool, bool>> seen;
    // A link to a folder sets both flags, so a caller that looks at isFolder alone cannot tell it
    // from a real folder.
    for (int32_t r = folder.GetFirstEntry(&name, "*", &isFolder, &isLink); r == 0;
         r = folder.GetNextEntry(&name, &isFolder, &isLink))
        seen[name.String()] = {isFolder, isLink};
    EXPECT_EQ(seen["real"], std::make_pair(true, false));
    EXPECT_EQ(seen["linked"], std::make_pair(true, true));

    TList<PString*> list;
    folder.ListFolders(&list);
    EXPECT_EQ(Drain(list), (std::set<std::string>{At("real"), At("linked")}));
    // Passing false leaves out links to folders; the default, used above, keeps them.
    folder.ListFolders(&list, false);
    EXPECT_EQ(Drain(list), std::set<std::string>{At("real")}) << "a recursive walk stays inside its tree";
}

TEST_F(FolderTest, RemoveDirectoryContentsEmptiesTheTreeButKeepsTheFolder)
{
    MakeFolder("top");
    MakeFolder("top/a");
    MakeFolder("top/a/b");
    WriteTextFile(At("top/f1"), "1");
    WriteTextFile(At("top/a/f2"), "2");
    WriteTextFile(At("top/a/b/f3"), "3");
    PFile top(At("top").c_str(), file_mode::kRead);
    EXPECT_EQ(top.RemoveDirectoryContents(), 0);
    EXPECT_TRUE(Exists(At("top")));
    EXPECT_FALSE(Exists(At("top/f1")));
    EXPECT_FALSE(Exists(At("top/a")));

    // holder was never opened, and without an argument such an entry is refused. Here it only
    // carries the call, and the open folder passed in is the one emptied.
    PFile holder;
    MakeFolder("other");
    WriteTextFile(At("other/x"), "");
    PFile other(At("other").c_str(), file_mode::kRead);
    EXPECT_EQ(holder.RemoveDirectoryContents(&other), 0) << "the folder argument is emptied, not this entry";
    EXPECT_FALSE(Exists(At("other/x")));
}

TEST_F(FolderTest, RemoveDirectoryContentsNeverFollowsALink)
{
    ScratchFolder outside;
    ASSERT_TRUE(outside.Ok());
    WriteTextFile(outside / "precious.txt", "keep");
    ::mkdir((outside / "deep").c_str(), 0755);
    WriteTextFile(outside / "deep/also.txt", "keep");

    MakeFolder("top");
    MakeFolder("top/sub");
    // Three kinds of link are planted: to a folder at the top level, to a file one level down, and
    // to nothing. The links themselves must go, while both files outside keep their text.
    ASSERT_EQ(::symlink(outside.Path().c_str(), At("top/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "precious.txt").c_str(), At("top/sub/file-link").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/target", At("top/dangling").c_str()), 0);

    PFile top(At("top").c_str(), file_mode::kRead);
    EXPECT_EQ(top.RemoveDirectoryContents(), 0);
    EXPECT_FALSE(Exists(At("top/folder-link")));
    EXPECT_FALSE(Exists(At("top/sub")));
    EXPECT_FALSE(Exists(At("top/dangling")));
    EXPECT_EQ(ReadTextFile(outside / "precious.txt"), "keep");
    EXPECT_EQ(ReadTextFile(outside / "deep/also.txt"), "keep");
}

TEST_F(FolderTest, RemoveDirectoryContentsRefusesFilesAndClosedEntries)
{
    WriteTextFile(At("f"), "x");
    PFile file(At("f").c_str(), file_mode::kRead);
    // The two refusals differ: an entry that opened but is a file gives -1, while a missing path
    // and a default-constructed entry give the not-open error.
    EXPECT_EQ(file.RemoveDirectoryContents(), -1);
    PFile missing(At("missing").c_str(), file_mode::kRead);
    EXPECT_EQ(missing.RemoveDirectoryContents(), PFILE_ERROR_NOT_OPEN);
    PFile fresh;
    EXPECT_EQ(fresh.RemoveDirectoryContents(), PFILE_ERROR_NOT_OPEN);
}

TEST_F(FolderTest, CreateDirectoryPathMakesEveryMissingLevel)
{
    MakeFolder("base");
    EXPECT_EQ(CreateDirectoryPath(At("base/one/two/three").c_str()), 0);
    EXPECT_FALSE(PFile(At("base/one/two/three").c_str(), file_mode::kRead).IsFile());
    EXPECT_EQ(PFile(At("base/one/two/three").c_str(), file_mode::kRead).Status(), 0);

    // Both backslashes must act as separators, giving win and then style inside it, not one oddly
    // named folder.
    std::string backslashed = fScratch.Path() + "\\win\\style";
    EXPECT_EQ(CreateDirectoryPath(backslashed.c_str()), 0);
    EXPECT_EQ(PFile(At("win/style").c_str(), file_mode::kRead).Status(), 0);

    EXPECT_EQ(CreateDirectoryPath(At("base/one").c_str()), 0) << "an existing folder is left alone";
    // A path with no separator returns 0 and makes nothing, so success alone does not prove that
    // the folder exists.
    EXPECT_EQ(CreateDirectoryPath("relative-without-separator-never-made"), 0);
    EXPECT_FALSE(Exists("relative-without-separator-never-made"));
}

TEST(MatchWildcard, FollowsTheListingRules)
{
    // The table pins the less obvious rules. Case is ignored, and the whole name must match, so
    // "*.mid" rejects "a.mid.txt". "?" takes exactly one character but never a dot. A star may
    // match nothing, as "a*" against "a" shows, yet "a**" against "a" fails while "**" accepts
    // "x"; folding a run of stars into one would change that.
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.mid", "Song.MID", true},
        {"a?c", "a.c", false},
        {"a?c", "abc", true},
        {"*", "", true},
        {"ab", "abc", false},
        {"abc", "ab", false},
        {"", "", true},
        {"", "a", false},
        {"*a", "bbba", true},
        {"*.mid", "a.mid.txt", false},
        {"*.mid.*", "a.mid.txt", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*.", "a.", true},
        {"?", "", false},
        {"*?", ".", false},
        {"CHORD*", "chords.vqCHRD", true},
        {"a*", "a", true},
        {"a**", "a", false},
        {"**", "x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    EXPECT_TRUE(MatchWildcard(nullptr, nullptr));
}

TEST_F(FolderTest, MakeUniqueFileNameFindsTheFirstFreeNumber)
{
    WriteTextFile(At("song.mid"), "");
    WriteTextFile(At("song(1).mid"), "");
    PString path(At("song.mid").c_str(), -1);
    // song.mid and song(1).mid are taken, so 2 is the first free number. It goes before the
    // extension and replaces the string in place.
    MakeUniqueFileName(path);
    EXPECT_STREQ(path.String(), At("song(2).mid").c_str());

    WriteTextFile(At("plain"), "");
    PString plain(At("plain").c_str(), -1);
    MakeUniqueFileName(plain);
    EXPECT_STREQ(plain.String(), At("plain(1)").c_str());

    PString free(At("free.mid").c_str(), -1);
    MakeUniqueFileName(free);
    EXPECT_STREQ(free.String(), At("free.mid").c_str()) << "a free path stays";

    // The only dot is in the folder's name. Splitting the whole path at its last dot would put the
    // number there, as in "dir(1).v2/notes".
    MakeFolder("dir.v2");
    WriteTextFile(At("dir.v2/notes"), "");
    PString dotted(At("dir.v2/notes").c_str(), -1);
    MakeUniqueFileName(dotted);
    EXPECT_STREQ(dotted.String(), At("dir.v2/notes(1)").c_str()) << "the extension comes from the leaf";
}

TEST_F(FolderTest, MakeUniqueFileNameNeverReturnsAnExistingEntry)
{
    // A folder, a dangling link and a file nobody may open all exist.
    WriteTextFile(At("x.txt"), "");
    MakeFolder("x(1).txt");
    ASSERT_EQ(::symlink("/nonexistent", At("x(2).txt").c_str()), 0);
    WriteTextFile(At("x(3).txt"), "");
    ::chmod(At("x(3).txt").c_str(), 0);
    PString path(At("x.txt").c_str(), -1);
    // The search must ask whether an entry exists, not whether it can be opened: following the
    // dangling x(2).txt would make it look free. With the plain name and 1 to 3 taken, the answer
    // is 4.
    MakeUniqueFileName(path);
    EXPECT_STREQ(path.String(), At("x(4).txt").c_str());

    // More than 300 taken names: the numbering goes on.
    WriteTextFile(At("many.mid"), "");
    // Together with many.mid this takes 301 names, so the search must reach 301 without giving up
    // or reusing one.
    for (int n = 1; n <= 300; ++n)
        WriteTextFile(At("many(" + std::to_string(n) + ").mid"), "");
    PString many(At("many.mid").c_str(), -1);
    MakeUniqueFileName(many);
    EXPECT_STREQ(many.String(), At("many(301).mid").c_str());
}

TEST_F(FolderTest, CopyFileToFolderKeepsContentModeAndTime)
{
    MakeFolder("target");
    WriteTextFile(At("song.mid"), "notes");
    ::chmod(At("song.mid").c_str(), 0640);
    // The first element is the access time, the second the modification time. A fixed moment far
    // in the past cannot be mistaken for the time of the copy.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, At("song.mid").c_str(), times, 0), 0);

    EXPECT_TRUE(CopyFileToFolder(At("song.mid").c_str(), At("target").c_str(), true));
    EXPECT_EQ(ReadTextFile(At("target/song.mid")), "notes");
    struct stat st;
    ASSERT_EQ(::stat(At("target/song.mid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

    WriteTextFile(At("song.mid"), "newer");
    // The last argument decides about an existing target: true refuses and leaves the old text,
    // false overwrites it.
    EXPECT_FALSE(CopyFileToFolder(At("song.mid").c_str(), At("target").c_str(), true));
    EXPECT_EQ(ReadTextFile(At("target/song.mid")), "notes");
    EXPECT_TRUE(CopyFileToFolder(At("song.mid").c_str(), At("target").c_str(), false));
    EXPECT_EQ(ReadTextFile(At("target/song.mid")), "newer");

    EXPECT_FALSE(CopyFileToFolder(At("target").c_str(), fScratch.Path().c_str(), false)) << "a folder";
    // A missing source and a missing target folder both give false; the target folder is not
    // created on the way.
    EXPECT_FALSE(CopyFileToFolder(At("missing").c_str(), At("target").c_str(), false));
    EXPECT_FALSE(CopyFileToFolder(At("song.mid").c_str(), At("no-such-folder").c_str(), false));
}

TEST_F(FolderTest, CopyFolderToFolderCopiesTheFilesDirectlyInside)
{
    MakeFolder("Themes");
    MakeFolder("Themes/nested");
    WriteTextFile(At("Themes/dark.vqtheme"), "dark");
    WriteTextFile(At("Themes/nested/deep"), "deep");
    MakeFolder("into");

    // The source folder's own name is kept, so its files arrive in into/Themes, not straight in
    // into.
    EXPECT_TRUE(CopyFolderToFolder(At("Themes").c_str(), At("into").c_str()));
    EXPECT_EQ(ReadTextFile(At("into/Themes/dark.vqtheme")), "dark");
    EXPECT_FALSE(Exists(At("into/Themes/nested"))) << "sub-folders are skipped";

    EXPECT_FALSE(CopyFolderToFolder(At("Themes").c_str(), At("into").c_str()))
        << "an existing target file is an error";

    WriteTextFile(At("single.txt"), "one");
    // A plain file is accepted as the source and lands directly in the target. Copying it again
    // fails, as there is no overwrite choice here.
    EXPECT_TRUE(CopyFolderToFolder(At("single.txt").c_str(), At("into").c_str()));
    EXPECT_EQ(ReadTextFile(At("into/single.txt")), "one");
    EXPECT_FALSE(CopyFolderToFolder(At("single.txt").c_str(), At("into").c_str()));
    EXPECT_FALSE(CopyFolderToFolder(At("missing").c_str(), At("into").c_str()));
}
} // namespace folder_test
