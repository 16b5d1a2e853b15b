/*
 * Checks how the history text is split into entries, then drives the page that GenerateAboutPanel
 * builds for a fixture editor. Each page test makes the editor first, generates the page from it
 * and places it before reading its controls. The update check runs through functions set on the
 * page: check supplies the result, onWindow runs the work meant for the window, and openLink
 * records the target.
 */
#include "editor/settings/AboutPage.h"

#include "editor/EditorOptionValues.h"
#include "framework/FourCC.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "ui/toolkit/UIString.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
using AboutPageTest = SettingsPageFixture;

// Flattens the entries into one string so that a whole split is compared at once. "=A\rB\tC" gives
// "H:A;N:B|C;".
std::string AboutEntries(const std::string& text)
{
    std::string shown;
    for (const about_history_entry& entry : SplitAboutHistory(text))
        shown += (entry.heading ? "H:" : "N:") + entry.text +
                 (entry.continuation.empty() ? "" : "|" + entry.continuation) + ";";
    return shown;
}
} // namespace

// Entries end at a carriage return, "=" makes a heading, a tab a continuation; no more than 128 are taken.
TEST(AboutHistory, EntriesSplitAtCarriageReturnsHeadingsAndTabs)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    for (const Case& c : {Case{"=6.2\rA note\rTwo\tlines", "H:6.2;N:A note;N:Two|lines;"}, Case{"", ""},
                          Case{"One\r\rTwo\r", "N:One;N:Two;"}, Case{"=Only", "H:Only;"}})
        EXPECT_EQ(AboutEntries(c.text), c.shown) << c.text;
    std::string many;
    // 200 entries exceed the limit, so the size below shows the cut and not the input's length.
    for (int i = 0; i < 200; ++i)
        many += "n" + std::to_string(i) + "\r";
    EXPECT_EQ(SplitAboutHistory(many).size(), size_t(kMaxHistoryEntries));
    EXPECT_FALSE(SplitAboutHistory(AboutHistoryText()).empty());
}

TEST_F(AboutPageTest, ShowsTheVersionIntervalAndHistoryInTwoThemes)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    AboutPage* about = GenerateAboutPanel(*editor);
    Place(about, 1000, 800);
    // A first start checks weekly.
    EXPECT_EQ(Marked(about->IntervalMenu()), "Weekly");
    // 2 is the state before any check has run; the checks below give -1, 0 or 1.
    EXPECT_EQ(about->UpdateState(), 2);
    EXPECT_GT(about->HistoryList()->CountItems(), 0);
    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "support_page_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "support_page_os_y_light"));
    }
}

// An interval none of the four ticks none; choosing one posts it and the editor stores it.
TEST_F(AboutPageTest, TheIntervalMenuStoresTheChosenInterval)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    editor->Options().updateCheckInterval = 12345;
    AboutPage* about = GenerateAboutPanel(*editor);
    Place(about, 900, 600);
    EXPECT_EQ(Marked(about->IntervalMenu()), "");
    ASSERT_TRUE(Choose(about->IntervalMenu(), "Monthly"));
    // Choosing only posts the message; until it is delivered the option still holds 12345.
    Deliver(*editor);
    // A month counts as 30 days: 30 * 86400 = 2592000 seconds.
    EXPECT_EQ(editor->Options().updateCheckInterval, 2592000);
}

// The check's three results; after a newer version the button opens the download page instead.
TEST_F(AboutPageTest, TheCheckShowsItsResultAndANewerVersionIsDownloadedNext)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    AboutPage* about = GenerateAboutPanel(*editor);
    Place(about, 900, 600);
    std::vector<std::string> opened;
    about->openLink = [&opened](const std::string& target)
    {
        opened.push_back(target);
        return true;
    };
    // Runs the work at once in the calling thread, so the result shows without a window loop.
    about->onWindow = [](std::function<void()> work) { work(); };
    struct Case
    {
        int32_t result;
        const char* status;
    };
    // The newer version has to come last: after it CheckForUpdates opens the link and no longer
    // checks.
    for (const Case c : {Case{-1, "Error connecting to server."}, Case{0, "Velquor is up to date."},
                         Case{1, "There is a newer version: 6.3"}})
    {
        // Captures the case by value, because the page keeps this function after the loop variable
        // is gone.
        about->check = [c](PString* version)
        {
            version->SetTo("6.3");
            return c.result;
        };
        about->CheckForUpdates();
        about->WaitForCheck();
        EXPECT_TRUE(about->StatusText()->GetText() == c.status) << c.status;
        EXPECT_EQ(about->UpdateState(), c.result);
    }
    EXPECT_TRUE(about->CheckButton()->Label() == "['DL!!'] Download Update");
    EXPECT_TRUE(opened.empty());
    about->CheckForUpdates();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("download"), std::string::npos);
}
