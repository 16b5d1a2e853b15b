#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>

class PLooper;
class PMessage;
class UIElementWindow;
struct FileDialogRequest;

namespace file_panel_mode
{
constexpr int32_t kOpenFile = 0;
constexpr int32_t kSaveFile = 1;
constexpr int32_t kPickFolder = 4;
constexpr int32_t kOpenFiles = 8;
} // namespace file_panel_mode

namespace file_panel_code
{
constexpr uint32_t kRun = FourCC("GO!!");
// Posted to the owner after every run, whatever its result, so that it wakes up after the dialog.
constexpr uint32_t kClosed = 0x5E45;
} // namespace file_panel_code

// Asks the user for a path with the desktop's file dialog: open one file, open several, pick a folder or save
// a file. Without zenity or kdialog it asks in a prompt layer of the owner window, or of a window lent for
// the question when the owner is no window or a hidden one (one path, checked there: an existing file to
// open, an existing folder to pick, a file name in an existing folder to save). Show runs
// the dialog on a looper of its own ("filepanell") so that neither the caller nor the window blocks while it
// is up, and hands the panel to the callback on the owner's looper once a path was chosen; Go runs it on the
// calling thread. The panel only fills in the path and the result; the caller keeps it and leaves its fields
// alone while the dialog is up.
class UIFilePanel
{
public:
    using Callback = std::function<void(UIFilePanel*)>;

    // Null texts are empty. The mode is a file_panel_mode value.
    UIFilePanel(int32_t mode, const char* startFolder, const char* fileName, const char* title,
                Callback callback);
    virtual ~UIFilePanel();
    UIFilePanel(const UIFilePanel&) = delete;
    UIFilePanel& operator=(const UIFilePanel&) = delete;

    // "name:patterns:name:patterns", patterns separated by ';' ("Audio Files:*.wav;*.aif:All Files:*.*").
    void SetFilter(const char* filter);

    // Starts the dialog on the panel's own looper and returns at once with the result of posting the start.
    // The callback runs on the owner's looper (on the panel's thread when there is no owner), only after a
    // path was chosen.
    int32_t Show(PLooper* owner);
    // Runs the dialog on the calling thread and returns the result; the callback is not called.
    int32_t Go(PLooper* owner);
    // A panel its sender prepared and handed over by address (the application's 'panl'): run on the calling
    // thread over `owner` (the window a desktop without a dialog program asks in), its callback called once a
    // path was chosen. An address that names no living panel runs nothing (false). The sender keeps the panel
    // alive until the callback has run.
    static bool RunPrepared(void* address, PLooper* owner = nullptr);

    // Lends a window to a panel that has no owner window, for one prompt titled as given: the window goes
    // once the panel lets go of it. Null when there is none to lend (no screen). The window layer installs
    // one; called on the panel's thread, which holds no window lock.
    using prompt_window_lender = std::shared_ptr<UIElementWindow> (*)(const char* title);
    static void SetPromptWindowLender(prompt_window_lender lender);

    // The folder part of the path: up to its last '/' (or '\' when it has none); a two-character drive path
    // ("X:") itself; else empty.
    const char* GetDirectory();

    // 0 once a path was chosen; -1 while the dialog is up, after a cancel and after a failure (the earlier
    // path is then kept).
    int32_t GetResult() const { return fResult; }
    // The chosen full path; with several files, each full path followed by a line feed.
    const PString& GetPath() const { return fPath; }
    const PString& GetStartFolder() const { return fStartFolder; }

private:
    static bool HandleMessage(void* data, PMessage* message);
    void RunDialog();
    // Without a dialog program: a prompt in the owner window (else a lent one), waited for on this thread.
    // Returns why nobody could be asked, or null once the prompt was answered (or cancelled).
    const char* AskInWindow(const FileDialogRequest& request);

    int32_t fResult = 0;
    Callback fCallback;
    int32_t fMode;
    PString fStartFolder;
    PString fFileName;
    PString fTitle;
    PString fFilter;
    PString fPath;
    PString fDirectory;
    PLooper* fOwnLooper = nullptr;
    PLooper* fOwner = nullptr;
};
