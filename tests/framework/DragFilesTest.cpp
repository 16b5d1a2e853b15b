// The drag folder and the files made in it for drag-outs, under environments the test sets itself.
#include "framework/DragFiles.h"
#include "platform/os/Paths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0xFFFF;
}

void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

class DragFiles : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    fs::path runtime = fs::path(scratch.Path()) / "run";
    fs::path home = fs::path(scratch.Path()) / "home";
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(runtime);
        fs::create_directories(home);
    }
};
} // namespace

TEST_F(DragFiles, TheFolderIsPrivateUnderTheRuntimeFolderElseInTheCache)
{
    ScopedEnv homeVariable("HOME", home.string());
    {
        ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
        EXPECT_EQ(vq::os::EnsureDragFolder(), (runtime / "velquor-drag").string());
        EXPECT_EQ(ModeOf(runtime / "velquor-drag"), 0700u);
        // A folder of ours left open by someone is narrowed.
        fs::permissions(runtime / "velquor-drag", fs::perms(0755));
        EXPECT_EQ(vq::os::EnsureDragFolder(), (runtime / "velquor-drag").string());
        EXPECT_EQ(ModeOf(runtime / "velquor-drag"), 0700u);
    }
    const std::string cache = (home / ".cache/velquor/drag").string();
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/run")})
    {
        SCOPED_TRACE(value ? *value : "unset");
        ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(vq::os::EnsureDragFolder(), cache);
        EXPECT_EQ(ModeOf(cache), 0700u);
    }
}

TEST_F(DragFiles, ALinkInThePlaceOfTheFolderIsNeverFollowed)
{
    ScopedEnv homeVariable("HOME", home.string());
    ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
    const fs::path elsewhere = fs::path(scratch.Path()) / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, runtime / "velquor-drag");
    // The runtime place is refused; the cache folder serves.
    EXPECT_EQ(vq::os::EnsureDragFolder(), (home / ".cache/velquor/drag").string());
    const std::string file = drag_files::NewFilePath("Bass", ".wav");
    EXPECT_EQ(file.rfind((home / ".cache/velquor/drag").string(), 0), 0u) << file;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    drag_files::Remove(file);
}

TEST_F(DragFiles, EachFileGetsAUniquePathInsideThePrivateFolder)
{
    ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
    const fs::path folder = runtime / "velquor-drag";
    struct Case
    {
        const char* name;
        const char* file;
    };
    constexpr Case kCases[] = {
        {"Bass", "Bass.wav"}, {"../x/y", nullptr}, // checked below: one component, inside
        {"..", "_.wav"},      {"", "Velquor.wav"}, {".hidden", "_hidden.wav"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string first = drag_files::NewFilePath(c.name, ".wav");
        const std::string second = drag_files::NewFilePath(c.name, ".wav");
        ASSERT_FALSE(first.empty());
        EXPECT_NE(first, second) << "two drags of one name never share a file";
        for (const std::string& path : {first, second})
        {
            const fs::path file(path);
            EXPECT_EQ(file.parent_path().parent_path(), folder)
                << "one folder of its own inside the drag folder";
            EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
            if (c.file != nullptr)
            {
                EXPECT_EQ(file.filename(), c.file);
            }
            EXPECT_EQ(file.filename().string().find('/'), std::string::npos);
            EXPECT_EQ(file.filename().string().find(".."), std::string::npos);
            EXPECT_EQ(fs::weakly_canonical(file).string().rfind(fs::weakly_canonical(folder).string(), 0),
                      0u);
            EXPECT_TRUE(drag_files::IsDragFile(path));
            Touch(path);
            EXPECT_TRUE(drag_files::Remove(path));
            EXPECT_FALSE(fs::exists(file));
            EXPECT_FALSE(fs::exists(file.parent_path())) << "the drag's folder goes with its file";
            EXPECT_FALSE(drag_files::IsDragFile(path));
        }
    }
}

TEST_F(DragFiles, OnlyFilesMadeForADragAreRemoved)
{
    ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
    const std::string mine = (fs::path(scratch.Path()) / "mine.wav").string();
    Touch(mine);
    EXPECT_FALSE(drag_files::Remove(mine));
    EXPECT_TRUE(fs::exists(mine));

    // A file written beside the one asked for (the render's name with the format added) goes too; the folder
    // stays while it holds another.
    const std::string asked = drag_files::NewFilePath("Velquor-Song", ".wav");
    const fs::path folder = fs::path(asked).parent_path();
    const std::string written = (folder / "Velquor-Song_24_48.wav").string();
    Touch(written);
    Touch((folder / "other.wav").string());
    EXPECT_TRUE(drag_files::Remove(written));
    EXPECT_FALSE(fs::exists(written));
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_FALSE(drag_files::Remove((folder / "../../mine.wav").string())) << "no way out of the folder";
    EXPECT_TRUE(drag_files::Remove((folder / "other.wav").string()));
    EXPECT_FALSE(fs::exists(folder));
}

// What earlier runs left goes at the next start: the folders of processes that have ended and those of the
// old unnumbered form, with what is in them; a running process's folders stay, and a link inside a leftover
// is taken away without the file it names.
TEST_F(DragFiles, LeftoversOfEndedProcessesGoAndThoseOfRunningOnesStay)
{
    ScopedEnv homeVariable("HOME", home.string());
    ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
    const fs::path base = vq::os::EnsureDragFolder();
    ASSERT_FALSE(base.empty());
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    ASSERT_EQ(waitpid(ended, &status, 0), ended);

    const fs::path ours = fs::path(drag_files::NewFilePath("Lead", ".mid")).parent_path();
    ASSERT_FALSE(ours.empty());
    const fs::path running = base / ("drag-" + std::to_string(getppid()) + "-abcdef");
    const fs::path gone = base / ("drag-" + std::to_string(ended) + "-ghijkl");
    const fs::path old = base / "drag-Qx12Zz";
    const fs::path keep = fs::path(scratch.Path()) / "keep.mid";
    Touch(keep.string());
    for (const fs::path& folder : {running, gone, old})
    {
        fs::create_directory(folder);
        Touch((folder / "Bass.mid").string());
    }
    fs::create_symlink(keep, gone / "link.mid");
    const fs::path stranger = base / "notes.txt";
    Touch(stranger.string());

    EXPECT_EQ(drag_files::RemoveLeftovers(), 2);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(running / "Bass.mid"));
    EXPECT_TRUE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_TRUE(fs::exists(stranger)) << "only drag folders are ours to remove";
    EXPECT_EQ(ours.filename().string().rfind("drag-" + std::to_string(getpid()) + "-", 0), 0u);
    drag_files::Remove((ours / "Lead.mid").string());
}

// Where the child's case below writes the name of the drag file it made.
constexpr const char* kChildNamed = "VQ_DRAG_CHILD_NAMED";

// The child's case: does nothing unless the case below started this process to run it. A process of its own,
// started by exec: a fork of the test process running this code could wait forever on a lock (the
// allocator's, the log's) that another thread of the parent held at the fork.
TEST(DragFilesChild, MakesADragFileAndEnds)
{
    const char* named = std::getenv(kChildNamed);
    if (named == nullptr) GTEST_SKIP() << "runs only in the process DragFiles starts";
    const std::string file = drag_files::NewFilePath("Chords", ".mid");
    Touch(file);
    std::ofstream(named) << file;
    std::exit(0);
}

// A process that ends takes its drag files with it.
TEST_F(DragFiles, AProcessThatEndsRemovesItsOwnDragFolders)
{
    ScopedEnv homeVariable("HOME", home.string());
    ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", runtime.string());
    const fs::path base = vq::os::EnsureDragFolder();
    const fs::path named = fs::path(scratch.Path()) / "named";
    ScopedEnv childNamed(kChildNamed, named.string());
    ASSERT_EQ(test_support::RunProgram({"/proc/self/exe", "--gtest_filter=DragFilesChild.*"}), 0);
    std::string file;
    std::ifstream(named) >> file;
    const std::string prefix = base.string() + "/drag-";
    ASSERT_EQ(file.rfind(prefix, 0), 0u) << file;
    EXPECT_NE(file.rfind(prefix + std::to_string(getpid()) + "-", 0), 0u) << "made by the child, not here";
    EXPECT_FALSE(fs::exists(fs::path(file).parent_path()));
}
