/*
 * Checks the file panel from the command lines it builds up to a run of the real dialog program.
 * The first tests call the functions for modes, filter text, arguments and typed paths directly.
 * The fixture tests put fakes in place of zenity and kdialog: SetAnswer prepares the reply, Go or
 * Show runs the panel, and Calls tells which program was started and with what. An answer with 0
 * and a path counts as a choice, one with 1 as a cancel, which gives -1 and leaves the earlier
 * path in place. The last test sends Escape to a real zenity in an X server.
 */
#include "ui/toolkit/UIFilePanel.h"

#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"
#include "ui/toolkit/FileDialogCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace ui_file_panel_test
{

namespace
{

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FileDialogCommand, ModeBitsAndFilterText)
{
    // The mode is read as bits, and the mixed values fix which bit wins: 4 beats 1 (mode 5) and 8
    // (mode 12), and 1 beats 8 (mode 9). Mode 6, which has 2 next to 4, gives OpenFile and not
    // PickFolder.
    const std::pair<int32_t, FileDialogKind> modes[] = {
        {0, FileDialogKind::OpenFile},  {1, FileDialogKind::SaveFile},    {4, FileDialogKind::PickFolder},
        {8, FileDialogKind::OpenFiles}, {5, FileDialogKind::PickFolder},  {6, FileDialogKind::OpenFile},
        {9, FileDialogKind::SaveFile},  {12, FileDialogKind::PickFolder},
    };
    for (const auto& [mode, kind] : modes)
        EXPECT_EQ(FileDialogKindForMode(mode), kind) << mode;

    EXPECT_EQ(ParseFileFilter(""), Pairs{});
    // Colons separate names and patterns in turn, while the semicolons inside a pattern list stay
    // as they are.
    EXPECT_EQ(ParseFileFilter("Audio Files:*.wav;*.aif;*.aiff:All Files:*.*"),
              (Pairs{{"Audio Files", "*.wav;*.aif;*.aiff"}, {"All Files", "*.*"}}));
    EXPECT_EQ(ParseFileFilter("MIDI Files:*.mid"), (Pairs{{"MIDI Files", "*.mid"}}));
    // A name with no pattern after it is dropped, whether the text just ends there or ends with a
    // colon.
    EXPECT_EQ(ParseFileFilter("MIDI Files:*.mid:Left Over"), (Pairs{{"MIDI Files", "*.mid"}}));
    EXPECT_EQ(ParseFileFilter("MIDI Files:*.mid:Left Over:"), (Pairs{{"MIDI Files", "*.mid"}}));
}

TEST(FileDialogCommand, ArgumentsForEachDialog)
{
    FileDialogRequest request;
    request.title = "Open Sound Font";
    request.startFolder = "/srv/fonts";
    request.filters = ParseFileFilter("Audio Files:*.wav;*.aif;*.aiff:All Files:*.*");
    using Args = std::vector<std::string>;
    // Three things change on the way to zenity: semicolons become spaces, "*.*" becomes "*" so
    // that names without a dot match too, and the start folder gets a closing slash, which makes
    // zenity open inside it.
    EXPECT_EQ(ZenityArguments(request),
              (Args{"zenity", "--file-selection", "--title=Open Sound Font", "--filename=/srv/fonts/",
                    "--file-filter=Audio Files | *.wav *.aif *.aiff", "--file-filter=All Files | *"}));
    request.kind = FileDialogKind::OpenFiles;
    EXPECT_EQ(ZenityArguments(request)[3], "--multiple");
    // zenity joins several paths with "|" unless told otherwise; the line feed gives one path per
    // line.
    EXPECT_EQ(ZenityArguments(request)[4], "--separator=\n");
    request.kind = FileDialogKind::SaveFile;
    // The space needs no quoting, because each argument is a string of its own and no shell splits
    // it.
    request.fileName = "Song 1.mid";
    request.filters.clear();
    EXPECT_EQ(ZenityArguments(request),
              (Args{"zenity", "--file-selection", "--title=Open Sound Font", "--save", "--confirm-overwrite",
                    "--filename=/srv/fonts/Song 1.mid"}));
    request.kind = FileDialogKind::PickFolder;
    // Filters are set again to show that a folder dialog leaves them out, for zenity as well as
    // for kdialog.
    request.filters = ParseFileFilter("All Files:*.*");
    EXPECT_EQ(ZenityArguments(request), (Args{"zenity", "--file-selection", "--title=Open Sound Font",
                                              "--directory", "--filename=/srv/fonts/"}));
    EXPECT_EQ(KdialogArguments(request),
              (Args{"kdialog", "--title", "Open Sound Font", "--getexistingdirectory", "/srv/fonts"}));
    request.kind = FileDialogKind::OpenFiles;
    // kdialog wants the patterns before the name, the reverse of zenity's order, and gets the
    // start folder without the closing slash. With --separate-output it too prints one path per
    // line.
    EXPECT_EQ(KdialogArguments(request),
              (Args{"kdialog", "--title", "Open Sound Font", "--getopenfilename", "/srv/fonts", "*|All Files",
                    "--multiple", "--separate-output"}));
    // No title: the program's own; a pair without patterns is left out.
    request.title.clear();
    request.kind = FileDialogKind::OpenFile;
    request.startFolder.clear();
    // This splits into four parts, the second of them empty. The empty part still counts, so
    // "MIDI" is read as a name and not as the pattern of "No pattern". The empty start folder
    // leaves out --filename.
    request.filters = ParseFileFilter("No pattern::MIDI:*.mid");
    EXPECT_EQ(ZenityArguments(request), (Args{"zenity", "--file-selection", "--file-filter=MIDI | *.mid"}));
}

// What the prompt that stands in for a dialog program takes from the keyboard: every shape of typed path, for
// each dialog. The path is resolved in the text alone and checked on the disk; nothing else is asked.
TEST(PromptPathCheck, TypedPathsOfEveryShapeAreTakenOrRefused)
{
    ScratchFolder folder;
    const std::string base = folder.Path();
    const std::string home = folder / "home";
    std::filesystem::create_directory(home);
    WriteTextFile(folder / "song.vqs", "x");
    WriteTextFile(home + "/notes.txt", "x");
    std::filesystem::create_directory(folder / "takes");
    // A FIFO is neither a regular file nor a folder. Opening one to read can block until a writer
    // comes, so the check has to go by the type on the disk.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    const std::string longName(300, 'n');
    // Each round adds 9 bytes: after 455 rounds the text has 4095 and goes on, after 456 it has
    // 4104, and the file name brings it to 4112. Every single name in it is short, so only the
    // length of the whole path can be at fault.
    const std::string deep = [&]
    {
        std::string text;
        while (text.size() < 4096)
            text += "abcdefgh/";
        return text + "song.vqs";
    }();

    using K = FileDialogKind;
    // One typed text and what must come of it. Where path is empty the text is refused before it
    // is resolved, and only the refusal is compared.
    struct row
    {
        K kind;
        std::string typed;
        std::string path;    // what it becomes (when taken or refused after resolving)
        std::string refusal; // empty: taken
    };
    // Only "~" alone or before a slash means home, so "~notes.txt" is an ordinary name. A closing
    // slash is dropped from the resolved path but still counts for SaveFile: "new.vqs/" names a
    // folder and is refused, while "takes/" suits PickFolder. The name of 4096 letters breaks both
    // limits and must be reported as a path that is too long, so the whole length is judged before
    // the single names.
    const row rows[] = {
        // Relative paths are in the start folder, "~" is home; blanks around the text go.
        {K::OpenFile, "song.vqs", base + "/song.vqs", ""},
        {K::OpenFile, "  song.vqs\t", base + "/song.vqs", ""},
        {K::OpenFile, "~/notes.txt", home + "/notes.txt", ""},
        {K::PickFolder, "~", home, ""},
        {K::OpenFile, "~notes.txt", base + "/~notes.txt", "There is no file " + base + "/~notes.txt"},
        // Normalised in the text: repeated slashes, "." and ".." (which stops at the root).
        {K::OpenFile, "takes/..//./song.vqs", base + "/song.vqs", ""},
        {K::OpenFiles, base + "/takes/../song.vqs", base + "/song.vqs", ""},
        {K::PickFolder, "/../../..", "/", ""},
        {K::PickFolder, "takes/", base + "/takes", ""},
        // The kind of thing on the disk.
        {K::OpenFile, "takes", base + "/takes", base + "/takes is not a file"},
        {K::OpenFile, "pipe", base + "/pipe", base + "/pipe is not a file"},
        {K::OpenFile, "missing", base + "/missing", "There is no file " + base + "/missing"},
        {K::PickFolder, "song.vqs", base + "/song.vqs", base + "/song.vqs is not a folder"},
        {K::PickFolder, "pipe", base + "/pipe", base + "/pipe is not a folder"},
        {K::PickFolder, "gone", base + "/gone", "There is no folder " + base + "/gone"},
        {K::SaveFile, "new.vqs", base + "/new.vqs", ""},
        {K::SaveFile, "song.vqs", base + "/song.vqs", ""},
        {K::SaveFile, "takes", base + "/takes", "Type a file name after the folder"},
        {K::SaveFile, "new.vqs/", base + "/new.vqs", "Type a file name after the folder"},
        {K::SaveFile, "takes/..", base, "Type a file name after the folder"},
        {K::SaveFile, "pipe", base + "/pipe", base + "/pipe is not a file"},
        {K::SaveFile, "gone/new.vqs", base + "/gone/new.vqs", "There is no folder " + base + "/gone"},
        {K::SaveFile, "song.vqs/new.vqs", base + "/song.vqs/new.vqs",
         "There is no folder " + base + "/song.vqs"},
        // Text that is no path.
        {K::OpenFile, "", "", "Type a path"},
        {K::SaveFile, " \t ", "", "Type a path"},
        {K::OpenFile, "song\n.vqs", "", "A path holds no control characters"},
        {K::OpenFiles, "a\x7F", "", "A path holds no control characters"},
        {K::OpenFile, "caf\xE9.vqs", "", "The path is not valid UTF-8 text"},
        {K::SaveFile, "\xC3\x28.vqs", "", "The path is not valid UTF-8 text"},
        {K::SaveFile, "\xED\xA0\x80.vqs", "", "The path is not valid UTF-8 text"},
        {K::OpenFile, "caf\xC3\xA9.vqs", base + "/caf\xC3\xA9.vqs",
         "There is no file " + base + "/caf\xC3\xA9.vqs"},
        // Beyond the system's limits: 4 KiB of path, a name of more than 255 bytes.
        {K::OpenFile, "/" + std::string(4096, 'a'), "", "The path is too long"},
        {K::SaveFile, deep, "", "The path is too long"},
        {K::SaveFile, longName, base + "/" + longName, "A name in the path is too long"},
    };
    for (const row& r : rows)
    {
        const prompt_path checked = CheckPromptPath(r.kind, r.typed, base, home);
        EXPECT_EQ(checked.refusal, r.refusal) << r.typed.substr(0, 60);
        if (!r.path.empty())
        {
            EXPECT_EQ(checked.path, r.path) << r.typed.substr(0, 60);
        }
    }
    // A path cut short by the limit after resolving: a long relative text in a deep start folder.
    const prompt_path far =
        CheckPromptPath(K::SaveFile, std::string(4000, 'b'), "/" + std::string(200, 'c'), home);
    // The typed 4000 bytes are within the limit by themselves. With the start folder they make 1 +
    // 200 + 1 + 4000 = 4202, so the length has to be checked again after joining.
    EXPECT_EQ(far.refusal, "The path is too long");
}

// GoogleTest builds a new fixture object for every test, so each one gets its own fakes and its
// own folder.
struct FilePanelFixture : ::testing::Test
{
    FakeDesktopPrograms fakes;
    ScratchFolder folder;
};

TEST_F(FilePanelFixture, GoFillsThePathOrKeepsTheOldOneOnCancel)
{
    // The name alone has 304 characters and no such file exists. The panel takes the program's
    // text as it comes, without cutting it or looking on the disk.
    const std::string longPath = "/music/" + std::string(300, 'x') + ".mid";
    UIFilePanel panel(file_panel_mode::kOpenFile, folder.Path().c_str(), nullptr, "Open", nullptr);
    panel.SetFilter("MIDI Files:*.mid;*.midi");
    // The line feed only ends the program's output; for a single file it must not become part of
    // the path.
    fakes.SetAnswer(0, longPath + "\n");
    EXPECT_EQ(panel.Go(nullptr), 0);
    EXPECT_EQ(panel.GetPath().View(), longPath);
    EXPECT_STREQ(panel.GetDirectory(), "/music");

    fakes.SetAnswer(1, "");
    EXPECT_EQ(panel.Go(nullptr), -1);
    EXPECT_EQ(panel.GetPath().View(), longPath);

    const auto calls = fakes.Calls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].program, "zenity");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"--file-selection", "--title=Open",
                                                       "--filename=" + folder.Path() + "/",
                                                       "--file-filter=MIDI Files | *.mid *.midi"}));
    // The started program has to see ui_toolkit_tests as its parent; a shell in between would
    // appear here instead.
    EXPECT_NE(calls[0].parent.find("ui_toolkit_tests"), std::string::npos) << calls[0].parent;
}

TEST_F(FilePanelFixture, APreparedPanelRunsByItsAddressOnlyWhileItLives)
{
    int called = 0;
    auto* panel = new UIFilePanel(file_panel_mode::kOpenFile, folder.Path().c_str(), nullptr, "Open",
                                  [&](UIFilePanel* chosen)
                                  {
                                      ++called;
                                      EXPECT_STREQ(chosen->GetPath().String(), "/music/a.mid");
                                  });
    fakes.SetAnswer(0, "/music/a.mid\n");
    EXPECT_TRUE(UIFilePanel::RunPrepared(panel));
    EXPECT_EQ(called, 1);
    fakes.SetAnswer(1, "");
    // True although nothing was chosen: the result says that the address belonged to a living
    // panel, not that a path came back.
    EXPECT_TRUE(UIFilePanel::RunPrepared(panel));
    EXPECT_EQ(called, 1) << "a cancel calls nobody";

    // Once the panel is deleted its address may be compared but not followed, so RunPrepared has
    // to know the living panels by itself. The address of local puts the same demand on it.
    void* gone = panel;
    delete panel;
    EXPECT_FALSE(UIFilePanel::RunPrepared(gone));
    EXPECT_FALSE(UIFilePanel::RunPrepared(nullptr));
    int local = 0;
    EXPECT_FALSE(UIFilePanel::RunPrepared(&local)) << "an address that was never a panel";
    EXPECT_EQ(fakes.Calls(2).size(), 2u) << "only the living panel asked";
}

TEST_F(FilePanelFixture, SeveralFilesEachEndWithALineFeed)
{
    UIFilePanel panel(file_panel_mode::kOpenFiles, nullptr, nullptr, "Import", nullptr);
    fakes.SetAnswer(0, "/a/one.mid\n/a/two.mid\n");
    EXPECT_EQ(panel.Go(nullptr), 0);
    // Unlike the single path, this result keeps the line feed after the last entry too, so a
    // reader can treat all entries alike.
    EXPECT_EQ(panel.GetPath().View(), "/a/one.mid\n/a/two.mid\n");
}

TEST_F(FilePanelFixture, SaveIntoAMissingFolderOpensAtHome)
{
    const std::string missing = folder / "gone";
    // HOME holds for the whole process. It points to the scratch folder here, which gives the
    // fallback a place the test can check.
    setenv("HOME", folder.Path().c_str(), 1);
    UIFilePanel panel(file_panel_mode::kSaveFile, missing.c_str(), "Song.vqCOMP", "Save", nullptr);
    // The line feed is part of the name joined on by the slash, so the answer is the folder, the
    // file name and then the line end.
    fakes.SetAnswer(0, folder / "Song.vqCOMP\n");
    EXPECT_EQ(panel.Go(nullptr), 0);
    EXPECT_EQ(panel.GetStartFolder().View(), folder.Path());
    const auto calls = fakes.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.back(), "--filename=" + folder.Path() + "/Song.vqCOMP");
}

TEST_F(FilePanelFixture, KdialogServesWhenZenityIsMissingAndNeitherMeansNoPath)
{
    // zenity is tried first and kdialog steps in when it is missing. With both gone, Go gives the
    // same -1 as a cancel and the path from the earlier run stays.
    fakes.Remove("zenity");
    UIFilePanel panel(file_panel_mode::kPickFolder, "/", nullptr, "Folder", nullptr);
    fakes.SetAnswer(0, "/srv\n");
    EXPECT_EQ(panel.Go(nullptr), 0);
    EXPECT_EQ(panel.GetPath().View(), "/srv");
    ASSERT_EQ(fakes.Calls(1).at(0).program, "kdialog");

    fakes.Remove("kdialog");
    EXPECT_EQ(panel.Go(nullptr), -1);
    EXPECT_EQ(panel.GetPath().View(), "/srv");
}

TEST(FilePanelDirectory, CutsAtTheLastSeparator)
{
    // The directory is what stands before the last slash or backslash, so "/song.mid" leaves an
    // empty string and not "/", and two backslashes leave one. "C:" has neither separator and is
    // kept whole, whereas "song.mid" gives nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/me/song.mid", "/home/me"},
        {"C:\\Music\\song.mid", "C:\\Music"},
        {"C:", "C:"},
        {"\\\\", "\\"},
        {"song.mid", ""},
        {"/song.mid", ""},
    };
    for (const auto& [path, directory] : cases)
    {
        FakeDesktopPrograms fakes;
        fakes.SetAnswer(0, std::string(path) + "\n");
        UIFilePanel panel(file_panel_mode::kOpenFile, nullptr, nullptr, "", nullptr);
        ASSERT_EQ(panel.Go(nullptr), 0);
        EXPECT_STREQ(panel.GetDirectory(), directory) << path;
    }
}

// The owner's looper gets the closing message after every run, and the callback only after a choice, on
// the owner's own thread.
TEST_F(FilePanelFixture, ShowCallsBackOnTheOwnersLooper)
{
    // The looper's thread counts in closed while the test's thread reads it, hence the atomic.
    struct Owner
    {
        std::atomic<int> closed{0};
        std::promise<void> closedOnce;
    } owner;
    PLooper* looper = new PLooper("panel owner");
    looper->AddHandler(
        file_panel_code::kClosed,
        [](void* data, PMessage*)
        {
            auto* o = static_cast<Owner*>(data);
            // A promise can be fulfilled only once and throws on a second try, and this handler
            // also runs for the second panel. Only the call that finds 0 may set it.
            if (o->closed.fetch_add(1) == 0) o->closedOnce.set_value();
            return true;
        },
        &owner);
    looper->Run();
    std::promise<std::thread::id> calledOn;
    std::thread::id ownerThread;
    // Posted before the panel is shown, so that the id is stored ahead of the callback. The test
    // reads ownerThread only after the callback's future is ready.
    looper->PostLambda(
        [&ownerThread](PMessage*, void*)
        {
            ownerThread = std::this_thread::get_id();
            return true;
        });

    fakes.SetAnswer(0, "/x/chosen.mid\n");
    UIFilePanel panel(file_panel_mode::kOpenFile, nullptr, nullptr, "Open",
                      [&calledOn](UIFilePanel* p)
                      {
                          EXPECT_EQ(p->GetResult(), 0);
                          calledOn.set_value(std::this_thread::get_id());
                      });
    std::future<void> closed = owner.closedOnce.get_future();
    std::future<std::thread::id> called = calledOn.get_future();
    ASSERT_EQ(panel.Show(looper), 0);
    // The time limit turns a callback that never comes into a failed test instead of one that
    // hangs.
    ASSERT_EQ(called.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(called.get(), ownerThread);
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(panel.GetPath().View(), "/x/chosen.mid");

    // A cancel: closed again, no callback.
    std::promise<void> secondClose;
    fakes.SetAnswer(1, "");
    UIFilePanel cancelled(file_panel_mode::kOpenFile, nullptr, nullptr, "Open",
                          [](UIFilePanel*) { ADD_FAILURE() << "called back after a cancel"; });
    ASSERT_EQ(cancelled.Show(looper), 0);
    // closedOnce is used up by the first panel, so the second closing is awaited by polling the
    // counter, for about 1000 times 10 ms = 10 seconds at most.
    for (int i = 0; i < 1000 && owner.closed.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(owner.closed.load(), 2);
    EXPECT_EQ(cancelled.GetResult(), -1);
    // Whatever the owner still has queued runs before it quits.
    std::promise<void> drained;
    looper->PostLambda(
        [&drained](PMessage*, void*)
        {
            drained.set_value();
            return true;
        });
    // The handler and the lambdas refer to locals of this test, so queued work has to finish
    // before they go out of scope.
    drained.get_future().wait();
    looper->Quit();
}

// The real zenity in a real X server, dismissed with Escape: a cancel.
using RealFileDialog = xvfb::XvfbFixture;

TEST_F(RealFileDialog, RealZenityDismissedWithEscapeIsACancel)
{
    if (!xvfb::OnPath("zenity")) GTEST_SKIP() << "zenity is not installed";
    UIFilePanel panel(file_panel_mode::kOpenFile, "/", nullptr, "Velquor Test Panel", nullptr);
    // Go returns only when the dialog has ended, so it runs on another thread while this one looks
    // for the window and sends the key.
    std::future<int32_t> result = std::async(std::launch::async, [&panel] { return panel.Go(nullptr); });
    std::string window;
    // Up to 200 pauses of 50 ms, about 10 seconds, for the window to appear. The search goes by
    // title, so its text must match the title given to the panel.
    for (int i = 0; i < 200 && window.empty(); ++i)
    {
        window = xvfb::Capture({"xdotool", "search", "--name", "Velquor Test Panel"});
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(window.empty()) << "the dialog did not appear";
    // xdotool prints one window id per line and may find several; the first is used. Without a
    // line feed, find gives npos and substr keeps the whole text.
    window = window.substr(0, window.find('\n'));
    // A window can be found before it is ready for keys, so one Escape might be lost. It is sent
    // again after every 250 ms without a result, at most 20 times.
    for (int i = 0; i < 20 && result.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready;
         ++i)
    {
        xvfb::Capture({"xdotool", "windowfocus", "--sync", window});
        xvfb::Capture({"xdotool", "key", "Escape"});
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), -1);
}

} // namespace
} // namespace ui_file_panel_test
