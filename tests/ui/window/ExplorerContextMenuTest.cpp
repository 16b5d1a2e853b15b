// The file manager's context menu on the headless platform: which paths it is for, and what its commands
// start (stand-ins for xdg-open and gio record their argument lists).
#include "ui/window/ExplorerContextMenu.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"
#include "tests/ui/window/DualPlatformWindow.h"
#include "ui/toolkit/ShellOpen.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(ExplorerMenuTarget, TrashAloneIsTheTrashAndMissingPathsAreLeftOut)
{
    ScratchFolder folder;
    const std::string a = folder / "a.mid";
    WriteTextFile(a, "x");
    struct resolve_case
    {
        std::vector<std::string> paths;
        bool trash;
        std::vector<std::string> resolved;
        size_t entries;
    };
    const resolve_case cases[] = {
        {{"#trash"}, true, {}, 2},
        {{"#trash", a}, false, {a}, 4}, // with another path, "#trash" is a (missing) path
        {{folder / "missing.mid", a, ""}, false, {a}, 4},
        {{folder / "missing.mid"}, false, {}, 0},
        {{}, false, {}, 0},
    };
    for (const resolve_case& c : cases)
    {
        const explorer_menu::target what = explorer_menu::Resolve(c.paths);
        EXPECT_EQ(what.trash, c.trash);
        EXPECT_EQ(what.paths, c.resolved);
        EXPECT_EQ(explorer_menu::Entries(what).size(), c.entries);
    }
}

// A window on the headless platform at the screen's top-left; keys for the menu are queued before it opens.
struct ExplorerMenu : ::testing::Test
{
    FakeDesktopPrograms programs;
    ScratchFolder folder;
    std::unique_ptr<HeadlessPlatform> platform = std::make_unique<HeadlessPlatform>();
    UIKitWindow* window = nullptr;

    void SetUp() override
    {
        window = new UIKitWindow(platform.get(), PRect(0, 0, 300, 200), "files", "Files");
        window->SetRootElement(new dual_platform::Fill(0xFF000000, 300, 200), nullptr, true, false);
    }
    void TearDown() override
    {
        if (window != nullptr) window->Quit();
        // A show's thread still starting its program would read the environment the next case changes.
        EXPECT_TRUE(WaitForFileManagerShows(std::chrono::seconds(30)));
    }
    // Down n times (the first Down lights the first entry), then Return.
    void Choose(int entry)
    {
        for (int i = 0; i <= entry; ++i)
            Key(key_code::kDown);
        Key(key_code::kReturn);
    }
    void Key(int32_t key)
    {
        kit_event event;
        event.type = KitEventType::KeyDown;
        event.window = window->GetNativeWindow();
        event.key = key;
        platform->Post(event);
    }
    static TList<char*>* Paths(std::vector<std::string> paths)
    {
        auto* list = new TList<char*>();
        for (const std::string& path : paths)
            list->AddItem(strdup(path.c_str()));
        return list;
    }
    std::string File(const char* name)
    {
        const std::string path = folder / name;
        WriteTextFile(path, "x");
        return path;
    }
};

TEST_F(ExplorerMenu, MoveToTrashHandsEveryPathToGioAfterTheEndOfOptions)
{
    // A name that looks like an option reaches gio as an absolute path after "--".
    const std::string a = File("a.mid");
    const std::string dashed = File("-rf");
    Choose(3);
    window->OpenExplorerContextMenu(PPoint(20, 20), Paths({a, dashed, folder / "gone.mid"}));
    const auto calls = programs.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "gio");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"trash", "--", a, dashed}));
}

TEST_F(ExplorerMenu, ShowInFolderShowsTheLastPathInItsFolderAndCopyPathFillsTheClipboard)
{
    ScratchFolder other;
    const std::string a = File("a.mid");
    const std::string b = other / "b.mid";
    WriteTextFile(b, "x");
    // The file manager on the session bus selects the last file.
    programs.SetAnswer(0, "()\n");
    Choose(1);
    window->OpenExplorerContextMenu(PPoint(20, 20), Paths({a, b}));
    auto calls = programs.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "gdbus");
    ASSERT_FALSE(calls[0].args.empty());
    EXPECT_EQ(calls[0].args[calls[0].args.size() - 2], "['" + FileURI(b) + "']");
    // Without one, the folder opens.
    programs.SetAnswer(1, "");
    Choose(1);
    window->OpenExplorerContextMenu(PPoint(20, 20), Paths({a, b}));
    calls = programs.Calls(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].program, "xdg-open");
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{other.Path()}));

    Choose(2);
    window->OpenExplorerContextMenu(PPoint(20, 20), Paths({a, b}));
    EXPECT_EQ(std::string(platform->GetClipboardText().View()), a + "\n" + b);
}

// The question is the window's own, answered from the keyboard: Escape is No and keeps the trash, Return is
// Yes and empties it; the desktop's box is never asked.
TEST_F(ExplorerMenu, TheTrashIsEmptiedOnlyWhenTheUserSaysYesInTheWindowsQuestion)
{
    Choose(1);
    Key(key_code::kEscape);
    window->OpenExplorerContextMenu(PPoint(20, 20), Paths({"#trash"}));
    EXPECT_TRUE(programs.Calls().empty());
    EXPECT_TRUE(window->OpenQuestionLayers().empty());
    Choose(1);
    Key(key_code::kReturn);
    window->OpenExplorerContextMenu(PPoint(20, 20), Paths({"#trash"}));
    const auto calls = programs.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"trash", "--empty"}));
    EXPECT_TRUE(platform->ShownMessageBoxes().empty());
}

// Without a window (a caller of its own) the platform's box asks.
TEST(ExplorerMenuTrash, WithoutAWindowThePlatformsBoxAsks)
{
    FakeDesktopPrograms programs;
    HeadlessPlatform platform;
    platform.AnswerMessageBoxes({1, 0}); // No, then Yes
    const explorer_menu::target trash = explorer_menu::Resolve({"#trash"});
    EXPECT_FALSE(explorer_menu::Run(explorer_menu::Command::EmptyTrash, trash, &platform));
    EXPECT_TRUE(programs.Calls().empty());
    EXPECT_TRUE(explorer_menu::Run(explorer_menu::Command::EmptyTrash, trash, &platform));
    EXPECT_EQ(programs.Calls(1).size(), 1u);
    EXPECT_EQ(platform.ShownMessageBoxes().size(), 2u);
}

TEST_F(ExplorerMenu, NoMenuOpensWhenNoPathResolvesAndDismissingRunsNothing)
{
    Key(key_code::kEscape);
    window->OpenExplorerContextMenu(PPoint(20, 20), Paths({folder / "gone.mid"}));
    window->OpenExplorerContextMenu(PPoint(20, 20), nullptr);
    EXPECT_EQ(platform->CountPostedEvents(), 1) << "no menu took the key";
    window->OpenExplorerContextMenu(PPoint(20, 20), Paths({File("a.mid")}));
    EXPECT_EQ(platform->CountPostedEvents(), 0);
    EXPECT_TRUE(programs.Calls().empty());
}

} // namespace
