#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIBackground.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TESKEditor;
class UIButton;
class UIList;
class UIMenuField;
class UIString;
class UIURLString;
class UpdateCheckJob;
struct update_server;

inline constexpr const char* kAboutPageName = "Support";

// One entry of the version history: a version heading, or a change note with an optional second line.
struct about_history_entry
{
    bool heading = false;
    std::string text;
    std::string continuation;
};

// The version history text split into its entries: entries end at a carriage return, a heading starts with
// "=" (taken without it), a tab splits a note into its line and its continuation. At most kMaxHistoryEntries.
inline constexpr int kMaxHistoryEntries = 128;
std::vector<about_history_entry> SplitAboutHistory(const std::string& text);
// The program's own history text.
const char* AboutHistoryText();

// The "Support" page: the version, acknowledgements, the update check with its interval, links to the user
// guide and the video channel, feedback by e-mail and on the forum, and the version history. The update
// check runs on a worker so the window keeps answering; its result comes back to the page on the window's
// looper.
class AboutPage : public UIBackground
{
public:
    // The check's result: below 0 failed, 0 up to date, 1 a newer version (its text in version).
    using Check = std::function<int32_t(PString* version)>;
    // Runs the work on the window's looper; tests run it at once.
    using OnWindow = std::function<void(std::function<void()>)>;

    explicit AboutPage(TESKEditor& editor);
    ~AboutPage() override;

    UIMenuField* IntervalMenu() const { return fInterval; }
    UIButton* CheckButton() const { return fCheckButton; }
    UIString* StatusText() const { return fStatus; }
    UIList* HistoryList() const { return fHistory; }
    // 2 when built, the last check's result afterwards (1: a newer version, the button downloads it).
    int32_t UpdateState() const { return fUpdateState; }

    // The check button: the download page after a check found a newer version, else a new check.
    void CheckForUpdates();
    // Waits for a check under way (tests, and the page's end).
    void WaitForCheck();

    Check check;
    OnWindow onWindow;
    // Where links and mails go; the default hands them to the desktop.
    std::function<bool(const std::string& target)> openLink;
    std::function<bool(const char* address, const char* subject, const char* body)> composeMail;

private:
    void ShowResult(int32_t result, const PString& version);
    void OpenNotices(UIURLString* link, bool contributors);
    // The support buttons are the window's commands; false when the page has no window to post to.
    bool PostToWindow(uint32_t code);
    UIButton* NewSupportButton(const char* label, const char* help, std::function<void()> action,
                               float minimum);

    TESKEditor& fEditor;
    UIMenuField* fInterval = nullptr;
    UIButton* fCheckButton = nullptr;
    UIString* fStatus = nullptr;
    UIList* fHistory = nullptr;
    int32_t fUpdateState = 2;
    // What the check button posts after the window's commands relabelled it; 0: the window's check.
    uint32_t fActionCode = 0;
    std::unique_ptr<UpdateCheckJob> fJob;
    std::shared_ptr<bool> fAlive;
};

// Builds the page; the window owns it.
AboutPage* GenerateAboutPanel(TESKEditor& editor);
// Fills the editor window's "Support" slot with the page.
void RegisterAboutPage(TESKEditor& editor);
