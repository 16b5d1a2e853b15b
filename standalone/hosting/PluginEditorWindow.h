#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A top-level X11 window that a hosted plug-in's editor embeds its own window into. All editor windows share
// one connection to the X server, served on the main thread through the host's run loop; every call here is
// made on the main thread. The window system decides sizes, so a window that must not be resized says so
// through its size hints, and a size the user drags is offered to the owner, which may correct it.
class PluginEditorWindow
{
public:
    struct Callbacks
    {
        // The close button: the owner decides (editors hide, they are not destroyed).
        std::function<void()> onClose;
        // The client area's new size; the owner may change width and height to the size it accepts.
        std::function<void(int32_t& width, int32_t& height)> onSizing;
        // The client area has the size given.
        std::function<void(int32_t width, int32_t height)> onSized;
        // A key pressed while the window has the focus, as the program's key code (key_code::); keys the
        // program has no code for are not reported.
        std::function<void(int32_t key)> onKey;
    };

    // Null when there is no X display or the window cannot be made. The window starts hidden.
    static std::unique_ptr<PluginEditorWindow> Create(const std::string& title, int32_t width, int32_t height,
                                                      bool resizable, Callbacks callbacks);
    ~PluginEditorWindow();
    PluginEditorWindow(const PluginEditorWindow&) = delete;
    PluginEditorWindow& operator=(const PluginEditorWindow&) = delete;

    // The X window id, the parent the plug-in's "X11EmbedWindowID" view attaches to.
    unsigned long Handle() const { return fWindow; }
    void Show();
    void Hide();
    bool IsShown() const { return fShown; }
    // Brings the window to the front and asks for the focus.
    void Raise();
    void SetOnTop(bool onTop);
    void SetTitle(const std::string& title);
    const std::string& Title() const { return fTitle; }
    // Gives the client area this size; the configure that follows is handled before the call returns.
    void ResizeClient(int32_t width, int32_t height);
    int32_t ClientWidth() const { return fWidth; }
    int32_t ClientHeight() const { return fHeight; }
    bool IsResizable() const { return fResizable; }
    // The smallest and largest client area a resizable window may be dragged to (0: no limit); the window
    // manager keeps a drag within them while it lasts.
    void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
    // The counter a window manager waits on between the steps of a drag (0: none).
    unsigned long SyncCounter() const { return fSyncCounter; }

    // Handles every event the shared connection has queued (the run loop calls this when it is readable).
    static void DispatchPending();
    // Every editor window made so far, shown or hidden, stays above other windows or stops doing so.
    static void SetAllOnTop(bool onTop);

private:
    PluginEditorWindow() = default;
    void HandleEvent(const void* event);
    void SetSizeHints(int32_t width, int32_t height);
    // Tells the window manager the last drag step it asked about has been followed.
    void AcknowledgeSync();
    // Moves the window back inside the work area of its monitor when it (with the window manager's frame)
    // sticks out. The monitor is the one the window is on at the size given (the size it had before it
    // grew: grown, it may reach onto the next monitor); 0 for its size now.
    void KeepInsideWorkArea(int32_t placedWidth = 0, int32_t placedHeight = 0);

    unsigned long fWindow = 0;
    std::string fTitle;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    bool fResizable = true;
    bool fShown = false;
    bool fOnTop = false;
    bool fOwnResize = false;
    int32_t fMinWidth = 0;
    int32_t fMinHeight = 0;
    int32_t fMaxWidth = 0;
    int32_t fMaxHeight = 0;
    unsigned long fSyncCounter = 0;
    bool fSyncPending = false;
    uint32_t fSyncLow = 0;
    int32_t fSyncHigh = 0;
    Callbacks fCallbacks;
};
