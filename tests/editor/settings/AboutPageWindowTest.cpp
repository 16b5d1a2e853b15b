// The Support page inside the editor's window: its buttons are the window's commands, so the addresses come
// from the settings and the update check runs (and relabels the button) where the window's command runs it.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/EditorWindowCommands.h"
#include "editor/settings/AboutPage.h"
#include "framework/FourCC.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Keeps the page of one test and a record of the links and mails it asks for. The page's controls
// are reached only inside OnWindow, and opened only under openedMutex, so a test may look at both
// while the window runs.
class AboutPageWindowTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        AddWindowCommands(table);
        // Stands in for the browser and the mail program. A mail becomes "mail address | subject"
        // and a link "link address"; true reports the opening as done.
        const auto record = [this](const std::string& kind, const char* address, const char* subject)
        {
            std::lock_guard guard(openedMutex);
            opened.push_back(kind + " " + address + (subject != nullptr ? std::string(" | ") + subject : ""));
            return true;
        };
        // The opener copies record, which holds only this, so it stays valid after SetUp returns.
        editor->Updates().SetLinkOpener([record](const char* address)
                                        { return record("link", address, nullptr); });
        editor->Updates().SetMailComposer([record](const char* address, const char* subject, const char*)
                                          { return record("mail", address, subject); });
        OnWindow([&] { page = GenerateAboutPanel(*editor); });
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        // The check ends before the page is deleted, since its result changes the page's status
        // and button.
        editor->Updates().EndUpdateCheck();
        OnWindow(
            [&]
            {
                delete page;
                page = nullptr;
            });
        EditorFilesTest::TearDown();
    }

    // Presses the page's button whose label starts with the text, as a click does, and waits for the window.
    void Press(const std::string& label)
    {
        UIButton* found = nullptr;
        OnWindow(
            [&]
            {
                // Returning true ends the search, so the first matching button in the page's order
                // is pressed.
                page->FindIf(
                    [&](UIElement* element)
                    {
                        auto* button = dynamic_cast<UIButton*>(element);
                        // rfind with position 0 matches only at the start of the label, so a label
                        // that merely contains the text is passed over.
                        if (button != nullptr && std::string(button->Label().String()).rfind(label, 0) == 0)
                            found = button;
                        return found != nullptr;
                    });
                if (found != nullptr) found->Invoke(1);
            });
        // Asserted outside the lambda, so that a missing button leaves Press before Drain. It ends
        // only Press; the calling test goes on.
        ASSERT_NE(found, nullptr) << label;
        Drain();
    }
    std::vector<std::string> Opened()
    {
        // The copy is made under the lock, so the caller can compare it without holding the mutex.
        std::lock_guard guard(openedMutex);
        return opened;
    }
    std::string Status()
    {
        std::string text;
        OnWindow([&] { text = page->StatusText()->GetText().String(); });
        return text;
    }

    AboutPage* page = nullptr;
    std::mutex openedMutex;
    std::vector<std::string> opened;
};

} // namespace

TEST_F(AboutPageWindowTest, TheFeedbackButtonsUseTheAddressesOfTheSettings)
{
    // SetUp has already generated the page, so these values count only if the addresses are read
    // at the press.
    application->Settings().SetString(support_setting::kSupportMail, "help@example.org");
    application->Settings().SetString(support_setting::kInfoMail, "ideas@example.org");
    application->Settings().SetString(support_setting::kForum, "https://example.org/forum");
    Press("['mail'] Send bug report");
    Press("['mail'] Send feature request");
    Press("['foru'] Support forum");
    const std::vector<std::string> seen = Opened();
    ASSERT_EQ(seen.size(), 3u);
    // Only the start and a part of the subject are compared; the text between them is left open.
    EXPECT_EQ(seen[0].rfind("mail help@example.org | ", 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find(" Bug Report"), std::string::npos) << seen[0];
    EXPECT_EQ(seen[1].rfind("mail ideas@example.org | ", 0), 0u) << seen[1];
    EXPECT_NE(seen[1].find(" Feature Request"), std::string::npos) << seen[1];
    EXPECT_EQ(seen[2], "link https://example.org/forum");
}

TEST_F(AboutPageWindowTest, TheCheckButtonRunsTheWindowsCheckAndThenDownloads)
{
    int asked = 0;
    editor->Updates().SetUpdateChecker(
        [&asked](PString* version)
        {
            ++asked;
            version->SetTo("6.3.0");
            return 1;
        },
        [] { return 0; });
    Press("['upda'] Check for updates");
    // Waits at most 2000 * 5 ms = 10 seconds, so a check that never ends fails the expectations
    // below instead of hanging the test.
    for (int i = 0; i < 2000 && editor->Updates().IsCheckingForUpdates(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The check's end is not yet the page's update; draining lets the window finish its work
    // before the status is read.
    Drain();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(editor->Updates().UpdateResult(), 1);
    EXPECT_EQ(Status(), "There is a newer version: 6.3.0");
    EXPECT_TRUE(Opened().empty());
    // The relabelled button downloads without asking again.
    Press("['DL!!'] Download Update");
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], "link https://velquor.example/download");
}
