#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class UIWindowBase;
class UpdateCheckJob;
struct update_server;

// The update checks and what the support page shows of them, with the links and mails the page opens. The
// window build's check and the page's own one share the checkers, the server and the last result; the page's
// check runs on a worker of its own, whose end the editor waits for. Kept apart so that the checks' hooks for
// tests and the shell live beside the state they feed.
class UpdateChecks
{
public:
    // window gives the window the page's results are posted to and whose lock its controls change under
    // (null: none), asked at each use.
    explicit UpdateChecks(std::function<UIWindowBase*()> window);
    ~UpdateChecks();

    // The update check: 1 newer version (its text into version), 0 up to date, below 0 no answer.
    using UpdateChecker = std::function<int32_t(PString* version)>;
    using MajorVersionChecker = std::function<int32_t()>;
    // Replaces the update check and the next-major-version probe together (the defaults ask the update server
    // named by the setting "updhost"); without a probe none runs.
    void SetUpdateChecker(UpdateChecker checker, MajorVersionChecker major = {})
    {
        fUpdateChecker = std::move(checker);
        fMajorChecker = std::move(major);
        fOwnUpdateCheckers = false;
    }
    // The server the default checks ask: the setting "updhost" unless a test named its own.
    void SetUpdateServer(const update_server& server);
    update_server UpdateServer() const;
    // One check through the installed checker, on the calling thread: -1 without one.
    int32_t CheckNow(PString* version) const { return fUpdateChecker ? fUpdateChecker(version) : -1; }
    // The last check's result (below 0 failed, 0 up to date, 1 newer) that the support page shows; the
    // window build's check sets it first (-1 when it did not run or failed), with its text.
    int32_t UpdateResult() const { return fUpdateResult; }
    void SetUpdateState(int32_t state) { fUpdateResult = state; }
    const PString& UpdateText() const { return fUpdateText; }
    void SetUpdateText(const PString& text) { fUpdateText = text; }

    // Where web pages and e-mails go; the defaults hand them to the desktop (ShellOpen, ComposeMail).
    using LinkOpener = std::function<bool(const char* address)>;
    using MailComposer = std::function<bool(const char* address, const char* subject, const char* body)>;
    void SetLinkOpener(LinkOpener opener) { fLinkOpener = std::move(opener); }
    void SetMailComposer(MailComposer composer) { fMailComposer = std::move(composer); }
    bool OpenLink(const char* address);
    bool OpenMail(const char* address, const char* subject, const char* body);
    // Starts the support page's check on a worker; its result comes back to the window as a message. False
    // when one is still running or none could be started.
    bool StartUpdateCheck();
    bool IsCheckingForUpdates() const;
    // Ends a check under way and waits for its worker.
    void EndUpdateCheck();
    // The window build's check found the program up to date (result 0): the notice's probe of the next
    // major version follows once the pages are built. The network helper process, where one is set (the
    // standalone's), starts now, so that it has libcurl loaded by then.
    void PrepareStartProbe(int32_t result);
    // The window build's notice on the support page (result of its check; after a released major version
    // the upgrade question is due).
    void ShowStartUpdateNotice(int32_t result);
    // Whether the window build found the next major version released; asking clears it.
    bool TakeUpgradeQuestionDue() { return std::exchange(fUpgradeQuestionDue, false); }
    // What the support page shows of the checks: its status text, and its action button's label, help and the
    // code the button posts to the window. The page installs it while it exists (empty functions: no page).
    struct support_page_port
    {
        std::function<void(const char* status)> setStatus;
        std::function<void(const char* label, const char* help, uint32_t code)> setAction;
    };
    void SetSupportPagePort(support_page_port port) { fSupportPort = std::move(port); }
    void ShowSupportStatus(const char* status);
    void ShowSupportAction(const char* label, const char* help, uint32_t code);
    // The result of a check started by StartUpdateCheck, on the window's thread.
    void ShowUpdateCheckResult(int32_t result, int32_t majorResult, const char* version);

private:
    std::function<UIWindowBase*()> fWindow;
    UpdateChecker fUpdateChecker;
    MajorVersionChecker fMajorChecker;
    bool fOwnUpdateCheckers = true;
    std::unique_ptr<update_server> fUpdateServer;
    int32_t fUpdateResult = -1;
    PString fUpdateText;
    bool fUpgradeQuestionDue = false;
    support_page_port fSupportPort;
    LinkOpener fLinkOpener;
    MailComposer fMailComposer;
    std::unique_ptr<UpdateCheckJob> fUpdateJob;
};
