// Without zenity or kdialog, a file panel opened over a window asks in a prompt layer of that window. The
// panel waits on a thread of its own; the test thread is the UI-kit thread that runs the prompt.
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"
#include "tests/ui/window/MouseSuite.h"

#include "framework/PLooper.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitTextEditor.h"
#include "platform/os/PlatformAlert.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIFilePanel.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Two threads take part: Ask starts the panel on asker, where it blocks until it has an answer,
// while the test thread runs handed-over jobs and frames through Settle. An Ask must be followed
// by Finish before the next one, since assigning to a std::thread that is still joinable
// terminates the program.
template <typename Kind> struct PanelPrompt : MouseSuite<Kind>
{
    ThemeScope theme{"Dark V5"};
    FakeDesktopPrograms programs;
    ScratchFolder folder;
    std::thread asker;
    // Starts at 1, which is neither the 0 of a taken path nor the -1 of a cancel. The panel's
    // thread writes it, so read it after Finish: the join orders the write before the read.
    int32_t result = 1;

    void SetUp() override
    {
        MouseSuite<Kind>::SetUp();
        // GTEST_SKIP returns just from the base's SetUp, so without this check the rest would go
        // on after a skip.
        if (this->IsSkipped()) return;
        programs.Remove("zenity");
        programs.Remove("kdialog");
        // One existing file and one existing folder, so a test can type a path of the right kind,
        // of the wrong kind, or one that is missing.
        WriteTextFile(folder / "song.vqs", "x");
        std::filesystem::create_directory(folder / "takes");
    }
    void TearDown() override
    {
        // A prompt still up is dismissed, so that the panel's thread ends.
        if (asker.joinable())
        {
            // The panel's thread may not have opened its prompt yet. Closing layers too early
            // would miss it, and the join below would then wait for an answer nobody gives.
            for (int i = 0; i < 500 && this->window->CountLayers() == 0; ++i)
                Settle();
            while (this->window->CountLayers() > 0)
                this->window->CloseTopLayer();
            // Has to come before the base's TearDown, which quits the window the panel was given,
            // and before asker is destroyed, as destroying a joinable thread terminates the
            // program.
            asker.join();
        }
        MouseSuite<Kind>::TearDown();
    }
    // Runs what other threads handed to this one, and draws.
    void Settle()
    {
        // Jobs run on both sides of the frame: the first pass brings in what the panel's thread
        // asked for, the second does what the frame itself handed over, so neither waits for the
        // next call.
        if constexpr (std::is_same_v<Kind, HeadlessKind>)
            this->platform->RunMainThreadJobs();
        else
            this->platform->PumpEvents(0);
        this->window->RunFrame();
        if constexpr (std::is_same_v<Kind, HeadlessKind>)
            this->platform->RunMainThreadJobs();
        else
            this->platform->PumpEvents(0);
    }
    // Starts the panel on its own thread and waits (bounded) for its prompt to be up and in edit. A prepared
    // panel runs as the application runs one handed over by address.
    UITextControl* Ask(UIFilePanel& panel, bool prepared = false)
    {
        // The thread holds the panel by reference, so the panel must stay in scope until Finish
        // has returned.
        asker = std::thread(
            [this, &panel, prepared]
            {
                // When RunPrepared returns false, the result stays at 1, so a panel that did not
                // run cannot pass for a cancelled one.
                if (prepared)
                    result = UIFilePanel::RunPrepared(&panel, this->window) ? panel.GetResult() : 1;
                else
                    result = panel.Go(this->window);
            });
        // At most 500 rounds with 10 ms of sleep each, so roughly five seconds before the caller
        // gets null.
        for (int i = 0; i < 500; ++i)
        {
            Settle();
            // The field alone is not enough: the layer is up before the field goes into edit, and
            // Enter needs the editor.
            if (UITextControl* field = Field(); field != nullptr && this->window->KitEditor() != nullptr)
                return field;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }
    UIElement* Prompt()
    {
        // Searches from the top layer down and gives null when no prompt is up. An element without
        // a name is compared as an empty string, since a std::string cannot be built from null.
        for (int i = this->window->CountLayers() - 1; i >= 0; --i)
            if (UIElement* element = this->window->LayerAt(i)->element)
                if (UIElement* found = element->FindIf(
                        [](UIElement* e)
                        { return std::string(e->GetName() ? e->GetName() : "") == "pathprompt"; }))
                    return found;
        return nullptr;
    }
    // Relies on the prompt's order of children: the field comes first and the line with the
    // refusal second. Another order gives null here and "(no prompt)" in Refusal.
    UITextControl* Field()
    {
        UIElement* prompt = Prompt();
        return prompt != nullptr ? dynamic_cast<UITextControl*>(prompt->ChildAt(0)) : nullptr;
    }
    std::string Refusal()
    {
        UIElement* prompt = Prompt();
        auto* line = prompt != nullptr ? dynamic_cast<UIString*>(prompt->ChildAt(1)) : nullptr;
        return line != nullptr ? line->GetText().String() : "(no prompt)";
    }
    // Replaces the edited text and ends the edit with the key.
    void Enter(const std::string& text, int32_t key = key_code::kReturn)
    {
        // The shared pointer keeps the editor alive in this function even when the key below ends
        // the edit.
        std::shared_ptr<KitTextEditor> editor = this->window->KitEditor();
        ASSERT_NE(editor, nullptr);
        // The whole text is selected so that the input replaces it. Without this, typing "takes"
        // into a field that holds the start folder would add to that path instead of giving the
        // relative path "takes".
        editor->Select(0, static_cast<int32_t>(editor->Text().size()));
        this->window->OnTextInput(text.c_str());
        this->window->OnKeyDown(key, 0, false);
        Settle();
    }
    void ClickButton(const char* label)
    {
        UIElement* layer = this->window->LayerAt(this->window->CountLayers() - 1)->element;
        UIElement* button = layer->FindIf(
            [label](UIElement* e)
            {
                auto* b = dynamic_cast<UIButton*>(e);
                return b != nullptr && b->Label() == label;
            });
        ASSERT_NE(button, nullptr) << label;
        // The click goes in as pointer input at the button's centre, rounded down to whole
        // coordinates: edges at 21 and 60 give 40. It therefore takes the window's own way to the
        // button, including what a press does to a field in edit.
        const PRect frame = button->GetFrame();
        this->Click(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
        Settle();
    }
    // Call this once the prompt has its answer. The test thread runs no jobs while it joins, so a
    // prompt still open would keep both threads waiting.
    void Finish() { asker.join(); }
};
TYPED_TEST_SUITE(PanelPrompt, MouseKinds, KitKindNames);

// One panel goes through three refusals and then a path it takes, which shows that a refusal
// neither ends the panel nor closes its prompt.
TYPED_TEST(PanelPrompt, OpenTakesOnlyAFileThatExists)
{
    const std::string base = this->folder.Path();
    UIFilePanel panel(file_panel_mode::kOpenFile, base.c_str(), nullptr, "Open a song", nullptr);
    UITextControl* field = this->Ask(panel);
    ASSERT_NE(field, nullptr) << "no prompt came up";
    EXPECT_EQ(this->window->KitEditor()->Text(), base + "/") << "it starts in the start folder";

    struct row
    {
        const char* typed;
        std::string refusal; // empty: taken
    };
    // Relative names are looked up in the start folder, so the refusals name the full path. A text
    // of blanks counts as no path at all.
    const row steps[] = {
        {"missing.vqs", "There is no file " + base + "/missing.vqs"},
        {"takes", base + "/takes is not a file"},
        {"   ", "Type a path"},
        {"song.vqs", ""},
    };
    for (const row& step : steps)
    {
        this->Enter(step.typed);
        // The taken path ends the prompt, so the checks for a refusal do not apply to the last
        // row.
        if (step.refusal.empty()) break;
        EXPECT_EQ(this->Refusal(), step.refusal) << step.typed;
        EXPECT_NE(this->Prompt(), nullptr) << step.typed << ": a refused path leaves the prompt up";
        // The field goes back into edit for the next try.
        this->Settle();
        ASSERT_NE(this->window->KitEditor(), nullptr) << step.typed;
    }
    this->Finish();
    EXPECT_EQ(this->result, 0);
    EXPECT_EQ(std::string(panel.GetPath().String()), base + "/song.vqs");
    EXPECT_EQ(std::string(panel.GetDirectory()), base);
    EXPECT_TRUE(this->programs.Calls().empty()) << "no program was started";
}

// The refusals come in turn: a folder that is missing, a path that is itself a folder, and a file
// that already exists. Just the last can be overruled.
TYPED_TEST(PanelPrompt, SaveNeedsAnExistingFolderAndConfirmsAReplace)
{
    const std::string base = this->folder.Path();
    UIFilePanel panel(file_panel_mode::kSaveFile, base.c_str(), "new.vqs", nullptr, nullptr);
    ASSERT_NE(this->Ask(panel), nullptr);
    EXPECT_EQ(this->window->KitEditor()->Text(), base + "/new.vqs") << "the proposed name follows the folder";
    this->Enter(base + "/nowhere/new.vqs");
    EXPECT_EQ(this->Refusal(), "There is no folder " + base + "/nowhere");
    this->Settle();
    // Since "takes" is an existing folder, the path names a place to save in but no file.
    this->Enter("takes");
    EXPECT_EQ(this->Refusal(), "Type a file name after the folder");
    this->Settle();
    this->Enter("song.vqs");
    EXPECT_EQ(this->Refusal(), base + "/song.vqs exists: OK again replaces it");
    // OK on the same path replaces it.
    this->ClickButton("OK");
    // Nothing was typed since the warning, so the button accepted the same path a second time, and
    // that is the consent to replace the file.
    this->Finish();
    EXPECT_EQ(this->result, 0);
    EXPECT_EQ(std::string(panel.GetPath().String()), base + "/song.vqs");
}

// Three ways to give no answer, each with another panel mode. All must end with -1 and leave the
// panel's path empty.
TYPED_TEST(PanelPrompt, CancelEscapeAndAClosedWindowKeepTheOldPath)
{
    const std::string base = this->folder.Path();
    struct row
    {
        const char* name;
        int32_t mode;
    };
    // The Escape row types "takes", which a folder panel would accept. The -1 there comes from the
    // key and not from a refused path.
    const row rows[] = {{"Cancel", file_panel_mode::kOpenFile},
                        {"Escape", file_panel_mode::kPickFolder},
                        {"closed", file_panel_mode::kSaveFile}};
    for (const row& r : rows)
    {
        UIFilePanel panel(r.mode, base.c_str(), "a.vqs", nullptr, nullptr);
        ASSERT_NE(this->Ask(panel), nullptr) << r.name;
        const std::string name = r.name;
        if (name == "Cancel")
        {
            // The press on Cancel first ends the edit as accepted: that alone must not take the path.
            this->window->OnTextInput("song.vqs");
            this->ClickButton("Cancel");
        }
        else if (name == "Escape")
            this->Enter("takes", key_code::kEscape);
        else
            this->window->CloseTopLayer();
        this->Finish();
        EXPECT_EQ(this->result, -1) << r.name;
        EXPECT_STREQ(panel.GetPath().String(), "") << r.name;
        // Runs what the closing prompt left behind. The next row's Ask takes the first prompt it
        // finds, which must not be this one.
        this->Settle();
    }
}

// The same existing file is refused by the folder panel and taken by the panel for several files.
TYPED_TEST(PanelPrompt, FolderAndSeveralFilesGiveTheirPaths)
{
    const std::string base = this->folder.Path();
    UIFilePanel folderPanel(file_panel_mode::kPickFolder, base.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(this->Ask(folderPanel), nullptr);
    this->Enter("song.vqs");
    EXPECT_EQ(this->Refusal(), base + "/song.vqs is not a folder");
    this->Settle();
    this->Enter(base + "/takes");
    this->Finish();
    EXPECT_EQ(std::string(folderPanel.GetPath().String()), base + "/takes");

    // A second panel can be asked in the same test because Finish has joined the first one's
    // thread.
    UIFilePanel filesPanel(file_panel_mode::kOpenFiles, base.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(this->Ask(filesPanel), nullptr);
    this->Enter("song.vqs");
    this->Finish();
    // The panel for several files ends a path with a newline even when there is just one, unlike
    // the single-file panel.
    EXPECT_EQ(std::string(filesPanel.GetPath().String()), base + "/song.vqs\n");
}

// A prepared panel handed over by address asks in the window too; its callback sees only a path the prompt
// took, and a cancel calls nobody.
TYPED_TEST(PanelPrompt, APreparedPanelAsksInTheWindowAndCallsBackWithTheCheckedPath)
{
    const std::string base = this->folder.Path();
    std::vector<std::string> calledWith;
    // The callback fills a local of the test, which is read after Finish, once the panel's thread
    // has ended.
    UIFilePanel panel(file_panel_mode::kSaveFile, base.c_str(), "new.vqs", "Export",
                      [&](UIFilePanel* chosen) { calledWith.emplace_back(chosen->GetPath().String()); });
    ASSERT_NE(this->Ask(panel, true), nullptr) << "no prompt came up";
    // Folds to "takes", the existing folder, and is refused just as the plain name is: the check
    // judges the normalised path, not the typed one.
    this->Enter("takes/../takes");
    EXPECT_EQ(this->Refusal(), "Type a file name after the folder");
    this->Settle();
    // The "." goes, "takes" and ".." cancel out and the double slash becomes one, which leaves
    // new.vqs in the start folder.
    this->Enter("takes/./..//new.vqs");
    this->Finish();
    EXPECT_EQ(this->result, 0);
    EXPECT_EQ(calledWith, std::vector<std::string>{base + "/new.vqs"}) << "normalised before the callback";

    UIFilePanel cancelled(file_panel_mode::kOpenFile, base.c_str(), nullptr, nullptr,
                          [](UIFilePanel*) { ADD_FAILURE() << "called back after a cancel"; });
    ASSERT_NE(this->Ask(cancelled, true), nullptr);
    // The file exists, so the path itself would pass. It is the Escape that gives -1 and keeps the
    // callback from running.
    this->Enter("song.vqs", key_code::kEscape);
    this->Finish();
    EXPECT_EQ(this->result, -1);
}

// A save dialog that cannot come up at all says so; an open that cannot is plain to see and stays silent.
TYPED_TEST(PanelPrompt, ASaveDialogThatCannotComeUpSaysSo)
{
    // Filled by the handler below, which holds it by reference.
    std::vector<std::pair<std::string, std::string>> alerts;
    vq::os::AlertHandler previous = vq::os::SetAlertHandler(
        [&](vq::os::AlertKind kind, std::string_view caption, std::string_view text)
        {
            EXPECT_EQ(kind, vq::os::AlertKind::Warning);
            alerts.emplace_back(std::string(caption), std::string(text));
        });
    UIFilePanel save(file_panel_mode::kSaveFile, this->folder.Path().c_str(), "a.vqs", nullptr, nullptr);
    // Can run on the test thread without anyone to answer: with no program to start and no window
    // to ask in, Go returns at once.
    EXPECT_EQ(save.Go(nullptr), -1);
    UIFilePanel open(file_panel_mode::kOpenFile, this->folder.Path().c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(open.Go(nullptr), -1);
    // Put back before the checks that may leave the test, so that no handler stays behind that
    // refers to the local list.
    vq::os::SetAlertHandler(previous);
    // Two panels failed but one alert came, and its text names the save dialog: the open panel
    // stayed silent.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Critical error");
    EXPECT_EQ(alerts[0].second,
              "The save dialog could not be shown: neither zenity nor kdialog could be started, "
              "and there is no window to ask in.");
}

// The program's shutdown asks where to save an untitled composition on the UI-kit thread itself: the panel
// waits there in a loop of its own, which draws the prompt and takes the typing.
TYPED_TEST(PanelPrompt, OnTheUIThreadThePanelWaitsInALoopOfItsOwnForTheTypedPath)
{
    const std::string base = this->folder.Path();
    UIFilePanel panel(file_panel_mode::kOpenFile, base.c_str(), nullptr, nullptr, nullptr);
    // Set on the UI-kit thread and read by the typing thread as well, hence atomic.
    std::atomic<bool> typed{false};
    // The typing needs a thread of its own because Go below blocks the test thread until the
    // prompt is answered.
    std::thread user(
        [this, &typed]
        {
            for (int i = 0; i < 500 && !typed; ++i)
            {
                // As typing arrives: on the UI-kit thread, once the field is in edit.
                this->platform->RunOnMainThread(
                    [this, &typed]
                    {
                        std::shared_ptr<KitTextEditor> editor = this->window->KitEditor();
                        // A try made too early does nothing and leaves it to the next one, 10 ms
                        // later. Several jobs can be queued before one gets to type, so those
                        // after it must see the flag and return, or they would type again.
                        if (typed || this->Prompt() == nullptr || editor == nullptr) return;
                        typed = true;
                        editor->Select(0, static_cast<int32_t>(editor->Text().size()));
                        this->window->OnTextInput("song.vqs");
                        this->window->OnKeyDown(key_code::kReturn, 0, false);
                    });
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    // Called on the UI-kit thread itself. The panel's loop has to run the jobs handed to this
    // thread, or the typing would never arrive and Go would not return.
    EXPECT_EQ(panel.Go(this->window), 0);
    user.join();
    EXPECT_TRUE(typed.load());
    EXPECT_EQ(std::string(panel.GetPath().String()), base + "/song.vqs");
    // Jobs queued behind the one that typed still refer to the local flag, so they are run here
    // while it exists.
    this->Settle();
    EXPECT_EQ(this->Prompt(), nullptr) << "the prompt closed with the answer";
    // Without a screen to make a window on, a panel without an owner window is asked nowhere.
    ASSERT_EQ(Platform::Current(), nullptr);
    UIFilePanel alone(file_panel_mode::kOpenFile, base.c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(alone.Go(nullptr), -1);
}

// A panel without an owner window (none given, a looper that is no window, or a window that is hidden) asks
// in a small window of its own, titled as the panel and shown on the current platform, which goes again with
// the answer. Return takes a checked path; Escape, Cancel and the window's own close button answer nothing.
TYPED_TEST(PanelPrompt, WithoutAnOwnerWindowThePanelAsksInAWindowOfItsOwn)
{
    const std::string base = this->folder.Path();
    Platform* const previous = Platform::Current();
    // A panel without an owner needs a current platform to make its window on. It is set back at
    // the end, before TearDown lets go of this platform.
    Platform::SetCurrent(this->platform.get());
    enum class owner
    {
        kNone,
        kLooper,
        kHiddenWindow,
    };
    struct row
    {
        const char* name;
        owner by;
    };
    // Each way to end the prompt is paired with a kind of owner. A plain looper stands in two
    // rows, once with a taken path and once with a closed window.
    const row rows[] = {{"typed", owner::kLooper},
                        {"Escape", owner::kNone},
                        {"Cancel", owner::kHiddenWindow},
                        {"closed", owner::kLooper}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const std::string name = r.name;
        auto* looper = new PLooper("asker");
        // Deferred showing keeps this window hidden, which the next line makes sure of, as a
        // visible owner would get the prompt in a layer of its own.
        auto* hidden = new UIKitWindow(this->platform.get(), PRect(0, 0, 300, 100), "hidden", "Hidden", 0,
                                       window_behaviour::kDeferShow);
        ASSERT_TRUE(hidden->IsHidden());
        UIFilePanel panel(file_panel_mode::kOpenFile, base.c_str(), nullptr, "Open a take", nullptr);
        // Polled by the test thread while the panel runs. The result next to it is a plain integer
        // and is read after the join.
        std::atomic<bool> done{false};
        int32_t result = 1;
        std::thread asker(
            [&]
            {
                PLooper* by = r.by == owner::kLooper         ? looper
                              : r.by == owner::kHiddenWindow ? hidden
                                                             : nullptr;
                result = panel.Go(by);
                done = true;
            });
        // The panel's own window: the one besides the test's, in edit once its prompt is up.
        UIKitWindow* own = nullptr;
        // The fixture's Settle draws the test's window alone, so the other live windows get their
        // frame here. The second Settle runs the jobs those frames handed over.
        const auto settle = [&]
        {
            this->Settle();
            for (UIKitWindow* live : UIKitWindow::LiveWindows())
                if (live != this->window) live->RunFrame();
            this->Settle();
        };
        for (int i = 0; i < 500 && !done; ++i)
        {
            settle();
            // Found by its title, which is the panel's; the test's window and the hidden one are
            // titled otherwise.
            for (UIKitWindow* live : UIKitWindow::LiveWindows())
                if (std::string(live->GetTitle().String()) == "Open a take") own = live;
            if (own != nullptr && own->KitEditor() != nullptr) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // From here to the join, failures are noted with EXPECT or ADD_FAILURE, which do not leave
        // the test. A return would destroy the joinable asker and terminate the program.
        if (own != nullptr && own->KitEditor() != nullptr)
        {
            EXPECT_STREQ(own->GetTitle().String(), "Open a take");
            EXPECT_FALSE(own->IsHidden());
            EXPECT_EQ(this->window->CountLayers() + hidden->CountLayers(), 0)
                << "nothing was asked elsewhere";
            EXPECT_EQ(own->KitEditor()->Text(), base + "/");
            // Does what the fixture's Enter does, but on the panel's own window, and returns
            // quietly when no field is in edit.
            const auto enter = [&](const std::string& text, int32_t key)
            {
                std::shared_ptr<KitTextEditor> editor = own->KitEditor();
                if (editor == nullptr) return;
                editor->Select(0, static_cast<int32_t>(editor->Text().size()));
                own->OnTextInput(text.c_str());
                own->OnKeyDown(key, 0, false);
                settle();
            };
            if (name == "typed")
            {
                enter("missing.vqs", key_code::kReturn);
                EXPECT_FALSE(done.load()) << "a refused path leaves the prompt up";
                // Gives the field time to go back into edit after the refusal; without an editor
                // the next entry would do nothing.
                settle();
                enter("song.vqs", key_code::kReturn);
            }
            else if (name == "Escape")
                enter("song.vqs", key_code::kEscape);
            else if (name == "Cancel")
            {
                UIElement* layer =
                    own->CountLayers() > 0 ? own->LayerAt(own->CountLayers() - 1)->element : nullptr;
                UIElement* button = layer == nullptr ? nullptr
                                                     : layer->FindIf(
                                                           [](UIElement* e)
                                                           {
                                                               auto* b = dynamic_cast<UIButton*>(e);
                                                               return b != nullptr && b->Label() == "Cancel";
                                                           });
                EXPECT_NE(button, nullptr) << "no Cancel";
                if (button != nullptr)
                {
                    const PRect frame = button->GetFrame();
                    // The fixture's ClickButton works on the test's window, so the click is given
                    // to the panel's window directly.
                    own->SimulateClick(PPoint(std::floor((frame.left + frame.right) / 2),
                                              std::floor((frame.top + frame.bottom) / 2)));
                }
            }
            else
                own->OnCloseRequested();
        }
        else
            ADD_FAILURE() << "no window of its own came up";
        // The window goes on the UI-kit thread, which the test thread is.
        for (int i = 0; i < 1000 && !done; ++i)
        {
            // The panel's thread cannot finish by itself: closing its window takes jobs and frames
            // on this thread. The limit is 1000 rounds with 5 ms of sleep, about five seconds.
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A last resort for a prompt that is still open: closing its layers dismisses it. The
        // window may be gone by now, so it is looked up as alive before the pointer is used.
        if (!done && own != nullptr && UIKitWindow::IsWindowAlive(own))
            while (own->CountLayers() > 0)
                own->CloseTopLayer();
        // Keeps running jobs until the thread reports its end. Joining straight away would stop
        // the very work it may be waiting for.
        while (!done)
            settle();
        asker.join();
        // The looper and the hidden window may have been handed to the panel, so they quit after
        // its thread has ended.
        looper->Quit();
        hidden->Quit();
        if (name == "typed")
        {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(std::string(panel.GetPath().String()), base + "/song.vqs");
        }
        else
        {
            EXPECT_EQ(result, -1);
            EXPECT_STREQ(panel.GetPath().String(), "");
        }
        // Just the test's window is left, so neither the panel's window nor the hidden one carries
        // over into the next row.
        EXPECT_EQ(UIKitWindow::LiveWindows(), std::vector<UIKitWindow*>{this->window}) << "its window went";
    }
    Platform::SetCurrent(previous);
    EXPECT_TRUE(this->programs.Calls().empty()) << "no program was started";
}

TEST(PanelPromptLook, ARefusedPathDrawsAsTheGoldenImage)
{
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 420, 150), "prompt", "Prompt");
    window->SetRootElement(new dual_platform::Fill(0xFF202020, 420, 150), nullptr, true, false);
    // The tick clock reads this local by reference, so adding to it moves the window's time.
    int64_t now = 1000000;
    window->SetTickClock([&] { return now; }, true);
    // Three states can be told apart: "(none)" means no reply yet, an empty optional is a
    // dismissed prompt, and another text is a path.
    std::optional<std::string> answer{"(none)"};
    auto reply = std::make_shared<UIWindowBase::path_prompt_reply>([&](std::optional<std::string> path)
                                                                   { answer = std::move(path); });
    // The check refuses whatever path it is given, so Return on the unchanged start text is enough
    // to bring up the refusal line.
    const layer_id id = window->OpenPathPromptLayer(
        "Open a song", "/songs/intro.vqs", [](const std::string& path) { return "There is no file " + path; },
        reply);
    // The test gives up its own share, so the reply no longer stays alive on its account.
    reply.reset();
    ASSERT_NE(id, 0u);
    // The cover's fade in ends, the field goes into edit, Enter is refused and the field is back in edit.
    window->RunTick();
    // The first tick ran at the old time, and this one comes half a second later, past the end of
    // the fade.
    now += 500000;
    window->RunTick();
    window->RunFrame();
    // The field goes into edit through a job, so the editor exists after this call and not
    // straight after the frame.
    platform.RunMainThreadJobs();
    ASSERT_NE(window->KitEditor(), nullptr);
    window->OnKeyDown(key_code::kReturn, 0, false);
    // The refusal needs the same two steps: a frame, then the jobs that bring the field back into
    // edit.
    window->RunFrame();
    platform.RunMainThreadJobs();
    ASSERT_NE(window->KitEditor(), nullptr);
    window->RedrawAll();
    window->RunFrame();
    // The refusal must not have used up the reply, which the quit below still needs.
    EXPECT_EQ(answer, std::optional<std::string>("(none)")) << "nothing answered yet";
    EXPECT_TRUE(MatchesGolden(*platform.GetWindowSurface(window->GetNativeWindow()), "window_path_prompt"));
    // The window's quit closes the prompt: the answer is nothing.
    window->Quit();
    // The empty optional shows that the reply did run, with no path, since an unanswered prompt
    // would have left "(none)".
    EXPECT_EQ(answer, std::nullopt);
}

} // namespace
