#include "editor/browsers/UIFileBrowser.h"

#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/browsers/KeyedFields.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowLockHolder.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// Drawn as the song editor docks the browser (LibraryBrowserTest.cpp).
PDrawSurface BrowserPicture(UIKitWindow* window, UIElement* element, int width, int height);

namespace
{
void WriteFileOfSize(const fs::path& path, size_t bytes)
{
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// A format-1 file of one track: 120 BPM, 4/4, one note.
void WriteTinyMidi(const fs::path& path)
{
    const unsigned char bytes[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6, 0,    1,    0,    1,    0x01,
                                   0xE0, 'M',  'T',  'r',  'k',  0,    0,    0, 0x1C, 0,    0xFF, 0x51, 3,
                                   0x07, 0xA1, 0x20, 0,    0xFF, 0x58, 4,    4, 2,    0x18, 8,    0,    0x90,
                                   0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x40, 0, 0xFF, 0x2F, 0};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// Sets both times of the file to the local time given.
void SetLocalTime(const fs::path& path, int year, int month, int day, int hour, int minute, int second)
{
    std::tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What Python's os.scandir and fnmatch list below root for the masks: relative paths, folders with a '/'.
std::vector<std::string> PythonListing(const fs::path& root, const std::string& masks,
                                       const std::string& exclusions)
{
    const fs::path script = root.parent_path() / "list.py";
    std::ofstream(script)
        << "import os, sys, fnmatch\n"
           "def split(t):\n"
           "    for c in ';, ':\n"
           "        if c in t: return [m.strip() for m in t.split(c) if m.strip()]\n"
           "    return [t] if t else []\n"
           "root, masks, excl = sys.argv[1], split(sys.argv[2]) or ['*'], split(sys.argv[3])\n"
           "def hit(ms, p): return any(fnmatch.fnmatchcase(p.lower(), m.lower()) for m in ms)\n"
           "out = []\n"
           "def walk(d):\n"
           "    for e in os.scandir(d):\n"
           "        if e.name.startswith('.'): continue\n"
           "        if hit(excl, e.path): continue\n"
           "        if e.is_dir(follow_symlinks=False):\n"
           "            out.append(os.path.relpath(e.path, root) + '/')\n"
           "            walk(e.path)\n"
           "        elif hit(masks, e.path):\n"
           "            out.append(os.path.relpath(e.path, root))\n"
           "walk(root)\n"
           "sys.stdout.write('\\n'.join(sorted(out)))\n";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + root.string() + "' '" +
                                masks + "' '" + exclusions + "'";
    std::vector<std::string> names;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, got);
    ::pclose(pipe);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

file_browser_entry Entry(int32_t parent, const char* name, bool folder, int64_t size)
{
    file_browser_entry entry;
    entry.parentId = parent;
    entry.name = name;
    entry.flags = folder ? file_browser_entry::kFolder : 0;
    entry.size = size;
    entry.path = "/root";
    return entry;
}
} // namespace

class FileBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::path(scratch.Path()) / "tree";
        fs::create_directories(root / "Songs" / "Old");
        fs::create_directories(root / "Samples");
        fs::create_directories(root / "Empty");
        WriteTinyMidi(root / "Songs" / "tune.mid");
        WriteFileOfSize(root / "Songs" / "notes.txt", 12);
        WriteFileOfSize(root / "Songs" / "Old" / "first.MID", 40);
        WriteFileOfSize(root / "Samples" / "kick.wav", 30);
        WriteFileOfSize(root / "readme.txt", 7);
        WriteFileOfSize(root / ".hidden", 3);
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "filebrowser", "Files");
    }
    void TearDown() override
    {
        Drop();
        window->Quit();
    }
    UIFileBrowser* Make(const std::string& rootPath, int32_t sort = 0)
    {
        Drop();
        PMessage state;
        state.AddString("root_path", rootPath.c_str());
        state.AddInt32("sort_option", sort);
        parent.EffectiveState()->RemoveName("UIFileBrowser");
        parent.EffectiveState()->AddMessage("UIFileBrowser", state);
        browser = new UIFileBrowser(&parent);
        browser->askYesNo = [this](const char*, const char* text)
        {
            questions.emplace_back(text);
            return yes;
        };
        browser->askYesNoCancel = [this](const char*, const char* text)
        {
            questions.emplace_back(text);
            return threeWay;
        };
        browser->showError = [this](const char* caption, const char* text)
        { errors.push_back(std::string(caption) + ": " + text); };
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
        return browser;
    }
    void Drop()
    {
        if (browser != nullptr) browser->Release();
        browser = nullptr;
    }
    // The rows as shown, indented two blanks a level; placeholders in brackets.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        UIList* list = browser->List();
        for (int i = 0; i < list->CountItems(); ++i)
        {
            UIListItem* row = list->ItemAt(i);
            const auto* entry = static_cast<const file_browser_entry*>(row->data);
            std::string text = entry != nullptr ? entry->name : "[placeholder]";
            if (auto* plain = dynamic_cast<UIStringItem*>(row); plain != nullptr && entry == nullptr)
                text = "[" + std::string(plain->TextBlock() != nullptr ? "text" : "") + "]";
            rows.push_back(std::string(2 * static_cast<size_t>(row->level), ' ') + text);
        }
        return rows;
    }
    UIListItem* Row(const char* name) const
    {
        UIList* list = browser->List();
        for (int i = 0; i < list->CountItems(); ++i)
            if (const auto* entry = static_cast<const file_browser_entry*>(list->ItemAt(i)->data);
                entry != nullptr && entry->name == name)
                return list->ItemAt(i);
        return nullptr;
    }
    file_browser_entry* EntryNamed(const char* name) const
    {
        UIListItem* row = Row(name);
        return row != nullptr ? static_cast<file_browser_entry*>(row->data) : nullptr;
    }
    void SelectOnly(std::initializer_list<const char*> names)
    {
        UIList* list = browser->List();
        for (int i = 0; i < list->CountItems(); ++i)
            list->ItemAt(i)->selected = false;
        for (const char* name : names)
            if (UIListItem* row = Row(name)) row->selected = true;
    }
    void Expand(const char* name)
    {
        UIListItem* row = Row(name);
        ASSERT_NE(row, nullptr) << name;
        browser->List()->SetExpanded(row, true);
        browser->RowsExpanded(browser->List()->IndexOf(row));
    }
    static std::string Text(UIElement* group, const char* name)
    {
        UIElement* element = group->FindChild(name);
        if (auto* labelled = dynamic_cast<UILabelGroup*>(element)) element = labelled->ChildAt(0);
        auto* text = dynamic_cast<UIString*>(element);
        return text != nullptr ? std::string(text->GetText().View()) : std::string("(none)");
    }

    ThemeScope theme{"Dark V5"};
    ScratchFolder scratch;
    fs::path root;
    Context parent{nullptr, "file browser parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIFileBrowser* browser = nullptr;
    std::vector<std::string> questions;
    std::vector<std::string> errors;
    bool yes = true;
    int32_t threeWay = 0;
};

// The whole tree read with each set of masks lists what Python's scandir and fnmatch find: hidden names left
// out, file masks on files only, exclusions on both.
TEST_F(FileBrowserTest, ListingAndMasksMatchAnIndependentReader)
{
    struct Case
    {
        const char* masks;
        const char* exclusions;
    };
    Make(root.string());
    for (const Case& c : {Case{"*", ""}, Case{"*.mid;*.smf;*.midi", ""}, Case{"*.txt,*.wav", ""},
                          Case{"*", "*/Songs/*"}, Case{"*.mid *.txt", "*.txt"}})
    {
        SCOPED_TRACE(std::string(c.masks) + " / " + c.exclusions);
        browser->Entries().fileMasks = c.masks;
        browser->Entries().excludeMasks = c.exclusions;
        browser->RescanAll(true);
        std::vector<std::string> listed;
        for (const file_browser_entry& entry : browser->Entries().entries)
        {
            if (entry.IsRemoved()) continue;
            std::string relative = fs::relative(browser->GetFullPath(&entry), root).string();
            if (entry.IsFolder()) relative += "/";
            listed.push_back(relative);
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, PythonListing(root, c.masks, c.exclusions));
    }
}

// A fresh browser shows the root's folders (bold, unread ones with "Reading files...") before its files;
// expanding a folder reads it once; an empty folder says so.
TEST_F(FileBrowserTest, FoldersAreReadWhenExpanded)
{
    Make(root.string());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Empty", "  [text]", "Samples", "  [text]", "Songs",
                                                "  [text]", "readme.txt"}));
    EXPECT_FALSE(EntryNamed("Songs")->IsRead());
    Expand("Songs");
    EXPECT_TRUE(EntryNamed("Songs")->IsRead());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Empty", "  [text]", "Samples", "  [text]", "Songs", "  Old",
                                                "    [text]", "  notes.txt", "  tune.mid", "readme.txt"}));
    Expand("Empty");
    EXPECT_EQ(EntryNamed("Empty")->size, 0);
    const int emptyRow = browser->List()->IndexOf(Row("Empty"));
    auto* placeholder = dynamic_cast<UIStringItem*>(browser->List()->ItemAt(emptyRow + 1));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->data, nullptr);
    EXPECT_FALSE(placeholder->selectable);

    // A folder that does not open stays unread and is tried again at the next expansion.
    fs::rename(root / "Samples", root / "Samples.away");
    Expand("Samples");
    EXPECT_FALSE(EntryNamed("Samples")->IsRead());
    EXPECT_EQ(Row("kick.wav"), nullptr);
    fs::rename(root / "Samples.away", root / "Samples");
    browser->List()->SetExpanded(Row("Samples"), false);
    Expand("Samples");
    EXPECT_TRUE(EntryNamed("Samples")->IsRead());
    EXPECT_NE(Row("kick.wav"), nullptr);

    // A root that does not open gives an empty list.
    Make((root / "missing").string());
    EXPECT_EQ(browser->List()->CountItems(), 0);
}

// A save killed half-way leaves a hidden temporary file beside its composition, in a folder that may never be
// saved into again. Reading a folder into the browser removes the ones of the save's pattern from before this
// process that no save holds; a save of a running instance (new, or old but still locked), other hidden files
// and folders not yet read keep theirs, and the rows stay as they were.
TEST_F(FileBrowserTest, ReadingAFolderRemovesWhatAKilledSaveLeft)
{
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::path killed = root / ".tune.vqCOMP.abcd1234.tmp";
    const fs::path killedBelow = root / "Songs" / ".tune.mid.k2j4h6g8.tmp";
    const fs::path held = root / ".held.vqCOMP.wxyz0000.tmp";
    const fs::path other = root / ".keep.tmp";
    for (const fs::path& path : {killed, killedBelow, held, other})
    {
        WriteFileOfSize(path, 5);
        fs::last_write_time(path, hourAgo);
    }
    const fs::path running = root / ".new.vqCOMP.q1w2e3r4.tmp";
    WriteFileOfSize(running, 5);
    const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    Make(root.string());
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(killedBelow)) << "its folder was not read yet";
    for (const fs::path& path : {held, other, running, root / ".hidden"})
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Empty", "  [text]", "Samples", "  [text]", "Songs",
                                                "  [text]", "readme.txt"}));
    Expand("Songs");
    EXPECT_FALSE(fs::exists(killedBelow));
    EXPECT_TRUE(fs::exists(root / "Songs" / "tune.mid"));
    ::close(lock);
}

// The sort comparator on a folder holding folders B (3 entries) and A (1) and files y (10 bytes) and x (5).
TEST_F(FileBrowserTest, SortOrdersFollowKeyDirectionAndFolderPlacement)
{
    std::vector<file_browser_entry> table = {Entry(7, "B", true, 3), Entry(7, "y", false, 10),
                                             Entry(7, "A", true, 1), Entry(7, "x", false, 5)};
    struct Case
    {
        int32_t option;
        std::vector<std::string> order;
    };
    for (const Case& c : {Case{file_sort::kSize, {"A", "B", "x", "y"}},
                          Case{file_sort::kSize | file_sort::kDescending, {"B", "A", "y", "x"}},
                          Case{file_sort::kSize | file_sort::kFoldersAmongFiles, {"A", "B", "x", "y"}},
                          Case{file_sort::kName | file_sort::kDescending, {"B", "A", "y", "x"}},
                          Case{4, {"B", "y", "A", "x"}}, Case{0x104, {"B", "y", "A", "x"}}})
    {
        SCOPED_TRACE(c.option);
        std::vector<file_browser_entry*> shown;
        for (file_browser_entry& entry : table)
            shown.push_back(&entry);
        FileBrowserEntries::Sort(shown, c.option);
        std::vector<std::string> names;
        for (const file_browser_entry* entry : shown)
            names.push_back(entry->name);
        EXPECT_EQ(names, c.order);
    }
    // Sizes interleave folders and files once they are among them.
    table[2].size = 6;
    std::vector<file_browser_entry*> shown;
    for (file_browser_entry& entry : table)
        shown.push_back(&entry);
    FileBrowserEntries::Sort(shown, file_sort::kSize | file_sort::kFoldersAmongFiles);
    EXPECT_EQ(shown[0]->name + shown[1]->name + shown[2]->name + shown[3]->name, "BxAy");

    // Names ignore the case of ASCII letters, in the list too.
    fs::path cased = fs::path(scratch.Path()) / "cased";
    fs::create_directories(cased);
    for (const char* name : {"C.mid", "b.mid", "A.mid"})
        WriteFileOfSize(cased / name, 1);
    Make(cased.string());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A.mid", "b.mid", "C.mid"}));
    browser->SetSortOption(file_sort::kDescending);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"C.mid", "b.mid", "A.mid"}));
}

// Packed times keep their order and are clamped to the years they can hold.
TEST_F(FileBrowserTest, PackedTimesCompareInTimeOrder)
{
    auto pack = [](int year, int month, int day, int hour, int minute, int second)
    {
        std::tm local = {};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        return PackFileTime(std::mktime(&local));
    };
    EXPECT_LT(pack(2024, 5, 6, 7, 8, 9), pack(2024, 5, 6, 7, 8, 10));
    EXPECT_LT(pack(2024, 5, 31, 23, 59, 59), pack(2024, 6, 1, 0, 0, 0));
    EXPECT_LT(pack(2023, 12, 31, 23, 59, 59), pack(2024, 1, 1, 0, 0, 0));
    const unpacked_file_time t = UnpackFileTime(pack(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(std::vector<unsigned>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<unsigned>({2024, 5, 6, 7, 8, 9}));
    EXPECT_EQ(UnpackFileTime(pack(2040, 3, 4, 5, 6, 7)).year, 2033u);
    EXPECT_EQ(UnpackFileTime(PackFileTime(-86400 * 400)).year, 1970u);
}

// The properties popup: one file's name, size and times; several rows counted by kind.
TEST_F(FileBrowserTest, PropertiesDescribeTheSelection)
{
    SetLocalTime(root / "readme.txt", 2024, 5, 6, 7, 8, 9);
    Make(root.string());
    SelectOnly({"readme.txt"});
    EXPECT_EQ(browser->PropertiesTitle().View(), "readme.txt");
    std::unique_ptr<UIElement> one(browser->PrepareFileProperties());
    auto* name = dynamic_cast<UITextControl*>(one->FindChild("name_field"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetText(), "readme.txt");
    EXPECT_EQ(Text(one.get(), "Size:"), "7 bytes");
    EXPECT_EQ(Text(one.get(), "Modified:"), "2024.05.06 07:08:09");
    EXPECT_NE(one->FindChild("Remove"), nullptr);

    SelectOnly({"Songs"});
    std::unique_ptr<UIElement> folder(browser->PrepareFileProperties());
    EXPECT_EQ(Text(folder.get(), "Size:"), "(none)") << "a folder shows no size";

    Expand("Songs");
    SelectOnly({"readme.txt", "notes.txt", "Samples"});
    EXPECT_EQ(browser->PropertiesTitle().View(), "3 items selected");
    std::unique_ptr<UIElement> several(browser->PrepareFileProperties());
    EXPECT_EQ(Text(several.get(), "folder_count"), "1 folders selected");
    EXPECT_EQ(Text(several.get(), "file_count"), "2 files selected (19 bytes)");
    SelectOnly({});
    EXPECT_EQ(browser->PropertiesTitle().View(), "No files selected");
}

// Rename takes a plain new name only, never replaces an existing entry, and lists the renamed entry; a
// renamed folder is a new entry, read again when expanded.
TEST_F(FileBrowserTest, RenameRefusesUnsafeNamesAndExistingTargets)
{
    Make(root.string());
    for (const char* bad : {"", ".", "..", "a/b", "../escape"})
    {
        SCOPED_TRACE(bad);
        errors.clear();
        EXPECT_FALSE(browser->RenameEntry(EntryNamed("readme.txt"), bad));
        EXPECT_EQ(errors.size(), 1u);
    }
    EXPECT_TRUE(fs::exists(root / "readme.txt"));
    errors.clear();
    EXPECT_FALSE(browser->RenameEntry(EntryNamed("readme.txt"), "Songs"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error during rename: Renaming failed for\n" + (root / "readme.txt").string());
    EXPECT_TRUE(fs::is_directory(root / "Songs"));

    EXPECT_TRUE(browser->RenameEntry(EntryNamed("readme.txt"), "README.md"));
    EXPECT_TRUE(fs::exists(root / "README.md"));
    EXPECT_EQ(Row("readme.txt"), nullptr);
    EXPECT_NE(Row("README.md"), nullptr);

    Expand("Songs");
    const int32_t oldId = EntryNamed("Songs")->id;
    EXPECT_TRUE(browser->RenameEntry(EntryNamed("Songs"), "Tunes"));
    file_browser_entry* tunes = EntryNamed("Tunes");
    ASSERT_NE(tunes, nullptr);
    EXPECT_NE(tunes->id, oldId);
    EXPECT_FALSE(tunes->IsRead());
    EXPECT_EQ(Row("tune.mid"), nullptr) << "the old folder's rows went with it";
    Expand("Tunes");
    EXPECT_NE(Row("tune.mid"), nullptr);
    EXPECT_EQ(browser->GetFullPath(EntryNamed("tune.mid")), (root / "Tunes" / "tune.mid").string());
}

// Deleting asks first; a folder goes with everything below it, but a link inside it is removed as a link and
// what it points to stays.
TEST_F(FileBrowserTest, DeleteAsksAndNeverFollowsLinks)
{
    const fs::path outside = fs::path(scratch.Path()) / "outside";
    fs::create_directories(outside);
    WriteFileOfSize(outside / "keep.txt", 4);
    fs::create_directory_symlink(outside, root / "Samples" / "linked");
    Make(root.string());

    yes = false;
    EXPECT_FALSE(browser->DeleteEntry(EntryNamed("readme.txt")));
    EXPECT_TRUE(fs::exists(root / "readme.txt"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Really delete the selected file? This cannot be reversed.");

    yes = true;
    EXPECT_TRUE(browser->DeleteEntry(EntryNamed("Samples")));
    EXPECT_EQ(questions.back(), "Really delete the selected folder? This cannot be reversed.");
    EXPECT_FALSE(fs::exists(root / "Samples"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_EQ(Row("Samples"), nullptr);

    Expand("Songs");
    SelectOnly({"notes.txt", "Old"});
    std::unique_ptr<UIElement> several(browser->PrepareFileProperties());
    browser->DeleteSelection(1, 1);
    EXPECT_EQ(questions.back(), "Really delete the selected files and folders? This cannot be reversed.");
    EXPECT_FALSE(fs::exists(root / "Songs" / "notes.txt"));
    EXPECT_FALSE(fs::exists(root / "Songs" / "Old"));
    EXPECT_TRUE(fs::exists(root / "Songs" / "tune.mid"));
    EXPECT_EQ(Row("notes.txt"), nullptr);
    EXPECT_EQ(Row("Old"), nullptr);
}

// Three files dropped on a folder that holds the second and third: one question; No keeps the existing
// files, Yes replaces them, Cancel stops after the first. Drops on file rows or below the rows do nothing.
TEST_F(FileBrowserTest, DroppedFilesAreCopiedAsTheAnswerSays)
{
    const fs::path source = fs::path(scratch.Path()) / "source";
    struct Case
    {
        int32_t answer;
        const char* second;
    };
    for (const Case& c : {Case{1, "old"}, Case{0, "new"}, Case{-1, "old"}})
    {
        SCOPED_TRACE(c.answer);
        fs::remove_all(source);
        fs::remove_all(root / "Empty");
        fs::create_directories(source);
        fs::create_directories(root / "Empty");
        for (const char* name : {"one.mid", "two.mid", "three.mid"})
            std::ofstream(source / name) << "new";
        std::ofstream(root / "Empty" / "two.mid") << "old";
        std::ofstream(root / "Empty" / "three.mid") << "old";
        Make(root.string());
        Expand("Empty");
        questions.clear();
        threeWay = c.answer;
        PMessage drop(FourCC("_DRP"));
        for (const char* name : {"one.mid", "two.mid", "three.mid"})
            drop.AddString("file", (source / name).c_str());
        browser->DropFiles(&drop, Row("Empty"));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0],
                  (root / "Empty" / "two.mid").string() +
                      " already exists!\nOverwrite this and other existing target files and folders?");
        EXPECT_EQ(FileText(root / "Empty" / "one.mid"), "new");
        EXPECT_EQ(FileText(root / "Empty" / "two.mid"), c.second);
        EXPECT_EQ(FileText(root / "Empty" / "three.mid"), c.second);
        EXPECT_NE(Row("one.mid"), nullptr) << "the folder is read again after the copies";
    }
    questions.clear();
    PMessage drop(FourCC("_DRP"));
    drop.AddString("file", (source / "one.mid").c_str());
    browser->DropFiles(&drop, Row("readme.txt"));
    browser->DropFiles(&drop, nullptr);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(fs::exists(root / "one.mid"));
}

// A dragged row carries its file as files dropped from outside arrive; of several rows, the last one's.
TEST_F(FileBrowserTest, DraggedRowCarriesItsFile)
{
    Make(root.string());
    PMessage message(FourCC("junk"));
    message.AddInt32("stale", 1);
    browser->FillDragMessage(Row("readme.txt"), &message);
    EXPECT_EQ(message.what, FourCC("_DRP"));
    EXPECT_STREQ(message.GetString("file"), (root / "readme.txt").c_str());
    EXPECT_EQ(message.GetPointer("info"), static_cast<void*>(EntryNamed("readme.txt")));
    EXPECT_TRUE(message.GetBool("force_handle_as_outside_drag"));
    EXPECT_EQ(message.CountEntries(), 3) << "the message was emptied first";
    browser->FillDragMessage(Row("Songs"), &message);
    EXPECT_STREQ(message.GetString("file"), (root / "Songs").c_str());
    const char* second = nullptr;
    EXPECT_NE(message.FindString("file", &second, 1), 0);
}

// A search reads the whole tree and shows the matching entries inside their folders; Clear lists all again.
TEST_F(FileBrowserTest, SearchReadsTheTreeAndKeepsTheFoldersOfHits)
{
    Make(root.string());
    browser->ApplySearch("MID");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Songs", "  Old", "    first.MID", "  tune.mid"}));
    browser->ClearSearch();
    EXPECT_EQ(browser->SearchText(), "");
    EXPECT_NE(Row("readme.txt"), nullptr);
    EXPECT_NE(Row("Samples"), nullptr);
}

// A search and its Clear made while another of the window's threads holds the window's lock for a moment wait
// for it and are made, instead of being dropped without a word.
TEST_F(FileBrowserTest, ASearchWaitsForAnotherThreadHoldingTheWindowsLock)
{
    Make(root.string());
    const struct
    {
        const char* what;
        std::function<void()> gesture;
        std::vector<std::string> rows;
    } gestures[] = {
        {"search", [&] { browser->ApplySearch("MID"); }, {"Songs", "  Old", "    first.MID", "  tune.mid"}},
        {"clear", [&] { browser->ClearSearch(); }, {}},
    };
    for (const auto& g : gestures)
    {
        SCOPED_TRACE(g.what);
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(*window, g.gesture);
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        EXPECT_TRUE(hold.waited) << "the gesture did not wait for the window's lock";
        if (!g.rows.empty())
        {
            EXPECT_EQ(Rows(), g.rows);
        }
        else
        {
            EXPECT_EQ(browser->SearchText(), "");
            EXPECT_NE(Row("readme.txt"), nullptr) << "the whole list is back";
        }
    }
}

// The options panel's fields set the root and the masks and read the folder again; an empty folder field
// empties the list, and a browser built again over an empty stored root does not stay empty.
TEST_F(FileBrowserTest, OptionsFieldsChangeWhatIsListed)
{
    Make(root.string());
    // Typed on the keyboard: Return ends each field's edit.
    KeyedFields options(platform, browser->PrepareBrowserOptions());
    auto* exclude = dynamic_cast<UITextControl*>(options.Content()->FindChild("exclusions_field"));
    ASSERT_NE(exclude, nullptr);
    EXPECT_STREQ(exclude->GetText(), "*.vqCOMP.history");
    EXPECT_EQ(options.TypeAndReturn("extensions_field", "*.mid;*.smf;*.midi"), "");
    EXPECT_EQ(Row("readme.txt"), nullptr);
    Expand("Songs");
    EXPECT_NE(Row("tune.mid"), nullptr);
    EXPECT_EQ(Row("notes.txt"), nullptr);
    EXPECT_EQ(options.TypeAndReturn("folder_field", (root / "Songs").string()), "");
    EXPECT_EQ(browser->RootPath(), (root / "Songs").string());
    EXPECT_NE(Row("tune.mid"), nullptr);
    EXPECT_EQ(browser->List()->ItemAt(0)->level, 0);
    EXPECT_EQ(options.TypeAndReturn("folder_field", ""), "");
    EXPECT_EQ(browser->List()->CountItems(), 0);
    Drop();
    browser = new UIFileBrowser(&parent);
    EXPECT_NE(browser->RootPath(), "") << "an empty stored root gives way to the data folder";
}

// The presets menu opens under its button with the five mask sets; each chosen item puts its masks into the
// extensions field, reads the folder again and lists only the files they take. A dismissed menu changes
// nothing.
TEST_F(FileBrowserTest, PresetsMenuSetsTheMasksAndReadsTheFolderAgain)
{
    for (const char* name : {"loop.wav", "take.bwf", "beat.aiff", "hit.aif", "song.midi", "riff.smf"})
        WriteFileOfSize(root / name, 4);
    Make(root.string());
    std::unique_ptr<UIElement> options(browser->PrepareBrowserOptions());
    options->SetFrame(PRect(0, 0, 520, 150));
    options->RecalculateLayout(520, 150);
    TestWindow menuWindow;
    menuWindow.Adopt(options.get());
    auto* presets = dynamic_cast<UIButton*>(options->FindChild("Presets"));
    auto* include = dynamic_cast<UITextControl*>(options->FindChild("extensions_field"));
    ASSERT_NE(presets, nullptr);
    ASSERT_NE(include, nullptr);
    EXPECT_EQ(presets->HelpText().View(), "Presets");

    // The top-level files as listed, in their order.
    auto rootFiles = [this]
    {
        std::vector<std::string> names;
        UIList* list = browser->List();
        for (int i = 0; i < list->CountItems(); ++i)
            if (const auto* entry = static_cast<const file_browser_entry*>(list->ItemAt(i)->data);
                entry != nullptr && list->ItemAt(i)->level == 0 && !entry->IsFolder())
                names.push_back(entry->name);
        return names;
    };
    std::vector<std::string> offered;
    auto choose = [&](const char* label)
    {
        menuWindow.popUpAnswer = [&offered, label](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            offered.clear();
            UIMenuItem* wanted = nullptr;
            for (int i = 0; i < popUp->CountItems(); ++i)
            {
                offered.emplace_back(popUp->ItemAt(i)->Label().View());
                if (label != nullptr && popUp->ItemAt(i)->Label().View() == label) wanted = popUp->ItemAt(i);
            }
            return wanted;
        };
        presets->Invoke(1);
    };

    struct Case
    {
        const char* item;
        const char* masks;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"MIDI Files", "*.mid;*.smf;*.midi", {"riff.smf", "song.midi"}},
        {"Audio Files (WAV, AIFF)",
         "*.wav;*.wave;*.bwf;*.aif;*.aiff",
         {"beat.aiff", "hit.aif", "loop.wav", "take.bwf"}},
        {"WAV Files", "*.wav;*.wave;*.bwf", {"loop.wav", "take.bwf"}},
        {"AIFF Files", "*.aif;*.aiff", {"beat.aiff", "hit.aif"}},
        {"All Files",
         "*",
         {"beat.aiff", "hit.aif", "loop.wav", "readme.txt", "riff.smf", "song.midi", "take.bwf"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        choose(c.item);
        EXPECT_STREQ(include->GetText(), c.masks);
        EXPECT_EQ(browser->Entries().fileMasks, c.masks);
        EXPECT_EQ(rootFiles(), c.files);
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"All Files", "MIDI Files", "Audio Files (WAV, AIFF)",
                                                 "WAV Files", "AIFF Files"}));
    ASSERT_FALSE(menuWindow.popUpPlaces.empty());
    const PRect button = presets->GetFrame();
    EXPECT_GT(button.bottom, 0);
    EXPECT_EQ(menuWindow.popUpPlaces.back(), PPoint(button.left, button.bottom)) << "under the button";

    // The folder read again: a file that came meanwhile is listed.
    WriteFileOfSize(root / "late.mid", 4);
    choose("MIDI Files");
    EXPECT_EQ(rootFiles(), (std::vector<std::string>{"late.mid", "riff.smf", "song.midi"}));
    choose(nullptr);
    EXPECT_STREQ(include->GetText(), "*.mid;*.smf;*.midi");
    EXPECT_EQ(rootFiles(), (std::vector<std::string>{"late.mid", "riff.smf", "song.midi"}));
    UIElement::SetWindow(options.get(), nullptr);
}

// "Open..." asks the desktop's dialog for a folder, starting in the root; the folder chosen becomes the root
// and is read at once, while the options' folder field keeps its text.
TEST_F(FileBrowserTest, OpenChoosesTheRootWithTheDesktopsFolderDialog)
{
    FakeDesktopPrograms programs;
    const std::string songs = (root / "Songs").string();
    programs.SetAnswer(0, songs + "\n");
    Make(root.string());
    std::unique_ptr<UIElement> options(browser->PrepareBrowserOptions());
    auto* open = dynamic_cast<UIButton*>(options->FindChild("Open..."));
    auto* folder = dynamic_cast<UITextControl*>(options->FindChild("folder_field"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(open->HelpText().View(), "Select folder");
    // The answer comes on the window's looper.
    window->Run();
    UIElement::SetWindow(options.get(), window);
    open->Invoke(1);

    std::string shownRoot;
    bool tuneListed = false;
    bool readmeListed = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until)
    {
        if (window->LockWindow())
        {
            shownRoot = browser->RootPath();
            tuneListed = Row("tune.mid") != nullptr;
            readmeListed = Row("readme.txt") != nullptr;
            window->UnlockWindow();
        }
        if (shownRoot == songs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(shownRoot, songs);
    EXPECT_TRUE(tuneListed);
    EXPECT_FALSE(readmeListed);
    const std::vector<FakeDesktopPrograms::Call> calls = programs.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "zenity");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--file-selection", "--title=Select a folder",
                                                       "--directory", "--filename=" + root.string() + "/"}));
    ASSERT_TRUE(window->LockWindow());
    EXPECT_STREQ(folder->GetText(), root.c_str());
    UIElement::SetWindow(options.get(), nullptr);
    window->UnlockWindow();
}

// A file row that comes into view gets its description from the row-information loader; other files none.
TEST_F(FileBrowserTest, RowsShownGetTheFileDescription)
{
    Make(root.string());
    Expand("Songs");
    UIList* list = browser->List();
    const int tune = list->IndexOf(Row("tune.mid"));
    const int notes = list->IndexOf(Row("notes.txt"));
    browser->RowShown(notes);
    browser->RowShown(tune);
    auto* row = dynamic_cast<UIStringAndElementItem*>(Row("tune.mid"));
    ASSERT_NE(row, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string label;
    while (std::chrono::steady_clock::now() < until)
    {
        if (window->LockWindow())
        {
            if (auto* text = dynamic_cast<UIString*>(row->element)) label = text->GetText().String();
            window->UnlockWindow();
        }
        if (!label.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(label, "MIDI 120.00 BPM, 4/4, 1 tracks");
    EXPECT_EQ(dynamic_cast<UIStringAndElementItem*>(Row("notes.txt"))->element, nullptr);
}

// Links that loop, dangling links, a FIFO, names with line feeds and invalid UTF-8 and a folder of 10,000
// files: read to the end, each listed once, nothing opened that would block.
TEST_F(FileBrowserTest, HostileTreeIsListedOnceWithoutHanging)
{
    const fs::path hostile = fs::path(scratch.Path()) / "hostile";
    fs::create_directories(hostile / "deep");
    fs::create_directory_symlink(hostile, hostile / "deep" / "loop");
    fs::create_symlink(hostile / "nowhere.mid", hostile / "dangling.mid");
    ASSERT_EQ(::mkfifo((hostile / "pipe.mid").c_str(), 0600), 0);
    WriteFileOfSize(hostile / "line\nfeed.mid", 2);
    WriteFileOfSize(hostile / "bad\xff\xfe.mid", 2);
    WriteFileOfSize(hostile / std::string(255, 'n'), 1);
    fs::create_directories(hostile / "many");
    for (int i = 0; i < 10000; ++i)
        std::ofstream(hostile / "many" / ("f" + std::to_string(i) + ".txt"));
    Make(hostile.string());
    browser->RescanAll(true);
    browser->UpdateList();
    size_t loops = 0;
    size_t files = 0;
    for (const file_browser_entry& entry : browser->Entries().entries)
    {
        if (entry.name == "loop") ++loops;
        if (entry.parentId != 0 && !entry.IsFolder()) ++files;
        EXPECT_FALSE(entry.name == "loop" && entry.IsFolder()) << "a link to a folder is never read as one";
    }
    EXPECT_EQ(loops, 1u);
    EXPECT_EQ(files, 10001u);
    for (const char* name : {"dangling.mid", "pipe.mid", "line\nfeed.mid", "bad\xff\xfe.mid"})
        EXPECT_NE(Row(name), nullptr) << name;
    // Their descriptions are asked for; none blocks the loader, and the MIDI-named non-files get none.
    UIList* list = browser->List();
    for (int i = 0; i < list->CountItems(); ++i)
        browser->RowShown(i);
    WriteTinyMidi(hostile / "real.mid");
    browser->RefreshFolder(0);
    browser->RowShown(list->IndexOf(Row("real.mid")));
    auto* real = dynamic_cast<UIStringAndElementItem*>(Row("real.mid"));
    ASSERT_NE(real, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool described = false;
    while (!described && std::chrono::steady_clock::now() < until)
    {
        if (window->LockWindow())
        {
            described = real->element != nullptr;
            window->UnlockWindow();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(described) << "the rows before it in the queue did not hold the loader up";
    for (const char* name : {"dangling.mid", "pipe.mid"})
        EXPECT_EQ(dynamic_cast<UIStringAndElementItem*>(Row(name))->element, nullptr) << name;
}

namespace
{
// While it lives, the calling thread reads past no file permissions: it gives up the two capabilities with
// which root opens any folder (capabilities are per thread; the other threads keep theirs). Without them
// already, nothing changes.
class ThreadObeysPermissions
{
public:
    ThreadObeysPermissions()
    {
        if (::syscall(SYS_capget, &fHeader, fKept) != 0) return;
        __user_cap_data_struct reduced[2] = {fKept[0], fKept[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        fActive = ::syscall(SYS_capset, &fHeader, reduced) == 0;
    }
    ~ThreadObeysPermissions()
    {
        if (fActive) ::syscall(SYS_capset, &fHeader, fKept);
    }
    ThreadObeysPermissions(const ThreadObeysPermissions&) = delete;
    ThreadObeysPermissions& operator=(const ThreadObeysPermissions&) = delete;
    bool Active() const { return fActive; }

private:
    __user_cap_header_struct fHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct fKept[2] = {};
    bool fActive = false;
};
} // namespace

// A folder without permissions is listed like any other and stays unread when expanded or the whole tree is
// read: nothing of it is listed, no error shows and the folders beside it are read as usual. The folders are
// read on this thread, which here obeys the permissions even as root.
TEST_F(FileBrowserTest, UnreadableFolderIsListedAndStaysUnread)
{
    fs::create_directories(root / "Locked" / "Inner");
    WriteFileOfSize(root / "Locked" / "secret.mid", 5);
    ASSERT_EQ(::chmod((root / "Locked").c_str(), 0), 0);
    {
        ThreadObeysPermissions obeying;
        std::unique_ptr<DIR, int (*)(DIR*)> probe(::opendir((root / "Locked").c_str()), ::closedir);
        if (!obeying.Active() || probe != nullptr)
        {
            probe.reset();
            ::chmod((root / "Locked").c_str(), 0755);
            GTEST_SKIP() << "this thread cannot be kept out of a folder";
        }
        Make(root.string());
        ASSERT_NE(Row("Locked"), nullptr);
        Expand("Locked");
        EXPECT_FALSE(EntryNamed("Locked")->IsRead());
        EXPECT_EQ(EntryNamed("Locked")->size, 0);
        EXPECT_EQ(Rows(), (std::vector<std::string>{"Empty", "  [text]", "Locked", "  [text]", "Samples",
                                                    "  [text]", "Songs", "  [text]", "readme.txt"}));
        browser->RescanAll(true);
        browser->UpdateList();
        std::vector<std::string> read;
        for (const file_browser_entry& entry : browser->Entries().entries)
            read.push_back(entry.name);
        std::sort(read.begin(), read.end());
        EXPECT_EQ(read, (std::vector<std::string>{"Empty", "Locked", "Old", "Samples", "Songs", "first.MID",
                                                  "kick.wav", "notes.txt", "readme.txt", "tune.mid"}));
        EXPECT_TRUE(errors.empty());
    }
    // Its row still says "Reading files..."; it is tried again at its next expansion, once it may be read.
    auto* waiting =
        dynamic_cast<UIStringItem*>(browser->List()->ItemAt(browser->List()->IndexOf(Row("Locked")) + 1));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->data, nullptr);
    EXPECT_STREQ(waiting->TextBlock()->Text().String(), "Reading files...");
    ASSERT_EQ(::chmod((root / "Locked").c_str(), 0755), 0);
    browser->List()->SetExpanded(Row("Locked"), false);
    Expand("Locked");
    EXPECT_TRUE(EntryNamed("Locked")->IsRead());
    EXPECT_NE(Row("secret.mid"), nullptr);
}

TEST_F(FileBrowserTest, PanelPropertiesAndOptionsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    for (const fs::path& path : {root / "readme.txt", root / "Songs" / "notes.txt"})
        SetLocalTime(path, 2024, 5, 6, 7, 8, 9);
    Make(root.string());
    browser->SetShowSearch(true);
    Expand("Songs");
    window->RecalculateLayout2(true);
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, browser->Panel(), 320, 480), "file_browser"));
    SelectOnly({"notes.txt"});
    // The status change time, which stands for the creation time, cannot be set: the picture shows a fixed
    // one.
    EntryNamed("notes.txt")->created = EntryNamed("notes.txt")->modified;
    std::unique_ptr<UIElement> properties(browser->PrepareFileProperties());
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, properties.get(), 320, 150), "file_browser_properties"));
    std::unique_ptr<UIElement> options(browser->PrepareBrowserOptions());
    // The scratch folder's name changes from run to run.
    dynamic_cast<UITextControl*>(options->FindChild("folder_field"))->SetText("/home/user/Velquor");
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, options.get(), 520, 150), "file_browser_options"));
    // "Open..." and "Presets" show the folder and filter icons, which do not cut their names short.
    for (const auto& [name, icon] :
         {std::pair{"Open...", FourCC("fold")}, std::pair{"Presets", FourCC("filt")}})
    {
        auto* button = dynamic_cast<UIButton*>(options->FindChild(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->Icon(),
                  GetIconBitmap(icon, 0xA00000, static_cast<int>(PFontManager::Get()->GetFontHeight()), 0))
            << name;
        EXPECT_EQ(button->ShownLabel().View(), name);
    }
}
