#pragma once

#include "framework/MainThreadQueue.h"
#include "platform/kit/PlatformWindowEvents.h"
#include "ui/window/DragCursorImage.h"
#include "ui/window/MessageDragRegistry.h"
#include "ui/window/UIWindowBase.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class PApplication;

namespace window_behaviour
{
// The native window is made but not shown until the first OpenWindow.
constexpr uint32_t kDeferShow = 0x400000;
} // namespace window_behaviour

// A window on our UI kit: its native window is a window record of a Platform (the SDL one on screen, the
// headless one in tests), its render target that window's surface. It hears its native window's events:
// keys become '_KYD' messages, a close request '_QRQ', a user's resize the layout pass, dropped files a
// '_DRP' message, and each frame the platform runs paints what is pending.
class UIKitWindow : public UIWindowBase, public PlatformWindowEvents, public PlatformUser
{
public:
    // A null platform means Platform::Current(). The native window is made on the main thread (the caller
    // waits for it there) with the frame's size, and shown unless the behaviour defers it. With an
    // application, work for the main thread goes through its queue; without one, through the platform.
    UIKitWindow(Platform* platform, const PRect& frame, const char* name, const char* title,
                WindowType type = 0, WindowBehaviour behaviour = 0, float uiScale = 1.0f,
                PApplication* application = nullptr);
    ~UIKitWindow() override;

    // Whether the window is in the process's list of windows with a native window. Any thread.
    static bool IsWindowAlive(UIKitWindow* window);
    static int32_t CountLiveWindows();
    // The windows with a native window, in the order they were made.
    static std::vector<UIKitWindow*> LiveWindows();
    // Tells every element of every live window (root and layers) the notification under that window's lock,
    // one window at a time, then redraws the window. For a setting every view reads, from a handler that
    // holds no window lock.
    static void NotifyLiveWindows(uint32_t code);
    // Makes the native window of a creation record; main thread. Always 0.
    static int window_creator_thread(void* record);
    // The part of DeleteWindow that runs on the main thread; signals the event when given.
    void DestroyNativeWindow(PEvent* done);
    // Runs the function on the main thread and waits for it there (at once on the main thread).
    MainThreadCall CallOnMainThread(std::function<void()> function, bool wait);
    bool IsOnMainThread();
    PApplication* Application() const { return fApplication; }

    bool GetMouse(PPoint* where, uint32_t* buttons) override;
    PRect GetBounds() override;
    void MoveTo(PPoint position) override;
    void ResizeTo(float width, float height, bool relayout) override;
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override;
    void OpenWindow() override;
    // As OpenWindow, but the keyboard stays with the window that has it.
    void OpenWindowWithoutKeys();
    void Hide() override;
    bool IsHidden() override;
    void ResizeSurface(int32_t width, int32_t height) override;
    PDrawSurface* GetRenderTarget() override;
    void DrawRect(const PRect& rect) override;
    void DrawRectNow(const PRect& rect) override;
    void DeleteWindow() override;
    void RunOnWindowThread(std::function<void()> function) override;
    PPoint MaximumWindowSize() override;
    PRect ClientWorkArea() override;
    // Moves a top-level window that sticks out of the work area of the monitor it is on (its frame counted)
    // back inside, as little as it must; a window larger than the area keeps its title bar on the screen.
    // Nothing for a window embedded in a host's.
    void KeepInsideWorkArea();
    float GetUIScale() override { return fUIScale; }
    Platform* GetPlatform() override { return fPlatform; }
    kit_window GetNativeWindow() override { return fNative.load(std::memory_order_acquire); }

    bool LockWindow() override;
    bool TryLockWindow() override;
    void UnlockWindow() override;

    // Kept, and given to the native window whenever it exists, also when it is made later.
    void SetAlwaysOnTop(bool onTop);
    bool IsAlwaysOnTop() const { return fAlwaysOnTop.load(std::memory_order_acquire); }
    // The native window's title; the one it was made with while it has none.
    PString GetTitle();
    // As last set; -1 for none. Each output may be null.
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight);
    // Between window units and screen pixels: the native window's position on the screen added or taken
    // away, with the UI scale between the two.
    void WindowToScreen(PPoint* screen, PPoint point);
    void ScreenToWindow(PPoint* point, PPoint screen);
    // The platform's own record of whether the native window has the keyboard focus.
    bool HasKeyboardFocus();
    // The pressed buttons (1 primary, 2 secondary, 4 middle) as GetMouse gives them.
    uint32_t GetMouseButtons();
    // On the main thread the pending area is drawn and shown now; elsewhere it waits for the next frame.
    void FlushDrawing() override;

    // What a frame of the platform does: the layout pass, then the pending area drawn and shown.
    void RunFrame();
    bool HasFocus() const { return fFocused.load(std::memory_order_acquire); }

    PRect GetScreenFrame() override;
    bool GetScreenMouse(PPoint* where, uint32_t* buttons) override;
    void PumpPendingWindowMessages() override;
    // The user drags the window's resize grip or its ground: the native window follows the mouse.
    void PlatformSmoothResize() override;
    void PlatformSmoothMove() override;
    // Called with the wanted width and height in pixels while the grip is dragged (the plug-in's host
    // resizes its view this way). A window with a handler shows its own resize grip in its bottom-right
    // corner, since its host's window may offer none: a left press there resizes as the grip's drag does.
    // Set on the window's thread, before the window is shown.
    void SetResizeRequestHandler(std::function<void(int32_t, int32_t)> handler);
    // The corner the grip takes (window pixels); empty without a handler.
    PRect CornerGripFrame();
    static constexpr float kCornerGripSize = 16;
    // Whether the user is dragging a resize grip now: a host's resize of its own then waits.
    bool IsResizingByUser() const { return fSmoothMoveRunning.load(std::memory_order_acquire); }
    // Keyboard capture: on raises the window, asks for the keyboard focus and tells the activation handler
    // (window, true); off tells it (window, false). The plug-in keeps keys from its host this way. The
    // process-wide keyboard hook flag is kept, but there is no keyboard hook on Linux: keys always arrive
    // through the kit window.
    void SetKeyboardCapture(bool on);
    // Asks the desktop (or the plug-in's host) for the keyboard focus, without raising the window. Any
    // thread, also from the pointer handler.
    void RequestKeyboardFocus();
    bool IsKeyboardCaptured() const { return fKeyboardCaptured; }
    void SetActivationHandler(std::function<void(UIWindowBase*, bool)> handler)
    {
        fActivationHandler = std::move(handler);
    }
    static void SetKeyboardHookFlag(bool on);
    // Told of the mouse pressing in the window (before the press reaches an element), coming into it (its
    // first move after leaving, or ever) and leaving it; on the thread that delivers the window's input. Any
    // thread may set or clear it: once the setter returns, the handler it replaced is no longer running. The
    // handler must be quick and take no lock of the window.
    enum class pointer_event : int32_t
    {
        kPressed = 0,
        kEntered = 1,
        kLeft = 2,
    };
    void SetPointerHandler(std::function<void(pointer_event)> handler);

    // What the help timer does each time it fires (the timer thread calls it; tests may).
    void HelpTimerFired();
    // The platform goes before this window (the plug-in's platform goes when the host ends the module or
    // releases our last object, whatever windows it still holds; a test's with its scope): the timers and the
    // tick thread, which reach the platform from threads of their own, are stopped and waited for, and the
    // window lets go of its native window and of the platform, which it never calls again. Its own
    // destruction later asks nothing of the platform.
    void OnPlatformEnding() override;

    // How the wheel is read: 255 automatic (the first sideways scroll switches to the trackpad for good),
    // 0 a mouse wheel, 1 a trackpad. Process-wide.
    static void SetTrackpadMode(int32_t mode);
    static int32_t TrackpadMode();
    // Bit 0x1 inverts the vertical scrolling, 0x2 the horizontal. Process-wide.
    static void SetScrollInversion(int32_t bits);
    static int32_t ScrollInversion();
    float WheelRemainderX() const { return fWheelRemainderX; }
    float WheelRemainderY() const { return fWheelRemainderY; }

    // PlatformWindowEvents (main thread).
    void OnMouseDown(PPoint where, uint32_t button, int32_t clicks, uint32_t modifiers) override;
    void OnMouseUp(PPoint where, uint32_t button) override;
    void OnMouseMoved(PPoint where) override;
    void OnMouseLeft() override;
    void OnMouseWheel(PPoint where, float dx, float dy, uint32_t modifiers) override;
    void OnKeyUp(int32_t key, uint32_t modifiers, bool modifierKey) override;
    void OnKeyDown(int32_t key, uint32_t modifiers, bool modifierKey) override;
    void OnFocusChanged(bool focused) override;
    void OnResized(int32_t width, int32_t height) override;
    void OnCloseRequested() override;
    void OnFilesDropped(const PMessage& drop) override;
    // A name of our own drags' form ("0x….pmessage") is an ordinary file here: a dragged message is only ever
    // found through its drag's token.
    void OnFilesEntered(const PMessage& drop, PPoint where) override;
    void OnFilesMoved(PPoint where) override;
    void OnFilesLeft() override;
    // Where a drop would reach nobody (a layer without a taker covers the point) the files are refused.
    bool TakesFilesAt(PPoint where) override;
    void OnDropRefused(const char* reason) override;
    void OnFrame() override { RunFrame(); }
    void OnTextInput(const char* text) override;

    // The kit frame: the in-place editor above the tree, which gets the keys and text input while shown.
    void AddKitEditor(std::shared_ptr<KitTextEditor> editor) override;
    void RemoveKitEditor(const KitTextEditor* editor) override;
    std::shared_ptr<KitTextEditor> KitEditor();

    // The pop-up as a menu of our own in pop-up windows, tracked on the main thread; a caller on another
    // thread waits for it there, and is answered "dismissed" when the main thread's loop or this window goes
    // away first.
    UIMenuItem* OpenPopUp(PPoint where, UIPopUp* popUp, UIElement* element) override;
    bool AskForPath(const char* title, const char* text, std::function<std::string(const std::string&)> check,
                    std::function<void(std::optional<std::string>)> answer) override;
    // The alert is a centred modal layer over a dimming cover; OK, Return and Escape answer it, and while one
    // is open every other key is its own.
    bool ShowAlert(const char* title, const char* text, std::function<void()> answered) override;
    // The alert layers open now, the newest last. Any thread.
    std::vector<layer_id> OpenAlertLayers();
    // The question is a centred modal layer over a dimming cover with a button for each answer; Return gives
    // the first, Escape the Cancel (else the last) one, and while one is open every other key is its own.
    std::optional<int32_t> AskQuestion(const char* title, const char* text,
                                       MessageBoxButtons buttons) override;
    struct open_question
    {
        layer_id id = 0;
        std::string title;
        std::string text;
    };
    // The questions open now, the newest last. Any thread.
    std::vector<open_question> OpenQuestionLayers();
    // Answers every caller still waiting for a question of this window -1, and every later question at once:
    // the window is going. Any thread.
    void ReleaseQuestionWaiters();
    // Answers every caller still waiting for a menu of this window "dismissed", and every later one at once.
    void ReleaseMenuWaiters();

    // Dragging messages between our windows: one loop on the main thread carries the message, identified by
    // a token registered for the drag's lifetime, to the window under the pointer; the release drops it
    // there, Escape cancels it. The drag's picture (the image, with the second and third images piled behind
    // it) follows the pointer whole in a window of its own where the platform has one, else as the cursor.
    bool RunDrag(PMessage* message, PDrawSurface* image, PPoint hotSpot, PDrawSurface* second,
                 PDrawSurface* third) override;
    void StartMessageDrag(PMessage* message, PDrawSurface* image, PPoint* hotSpot, bool unused) override;
    void SetMessageDragEnded(std::function<void(bool dropped)> ended) override;
    // The process-wide drag cursor that the next drag shows (0: the plain arrow).
    // Makes the files that stand for a dragged message of ours once its drag leaves our windows for another
    // program's (a phrase written as a MIDI file, a drag of files as its files); none for a message that has
    // no such form (a drag of files then goes out as the files it names). Installed once by the layer that
    // knows the messages; any thread may drag afterwards.
    using message_drag_files = std::vector<std::string> (*)(const PMessage& message);
    static void SetMessageDragFiles(message_drag_files maker);
    static kit_cursor DragCursor();
    // The drag cursor when that platform made it, else 0.
    static kit_cursor DragCursorFor(Platform* platform);
    bool IsDragOutPending() const { return fDragOutPending; }
    // What a window is being dragged over with (code 0 when nothing is dragged over it). Main thread.
    const PMessage& DropMessage() const;
    // The topmost of our shown windows on the platform under a point of the screen, as the platform stacks
    // them; where it knows no order, the preferred one first, then the one made last. Null when none. Main
    // thread.
    static UIKitWindow* WindowAtScreenPoint(Platform* platform, PPoint screen, UIKitWindow* preferred);

protected:
    void DrawAboveLayers(PDrawSurface* target, const PRect& area) override;

private:
    void RepaintEditor(const std::shared_ptr<KitTextEditor>& editor);
    // KeepInsideWorkArea's move, into the given work area.
    void KeepInsideArea(const PRect& area);
    // The drag loop; the message is copied into the registry for the drag's lifetime. Whether it was dropped.
    // With a picture that the platform shows in a window of its own, the pointer shows the drag arrow over
    // it; otherwise the cursor carries what is dragged.
    bool RunMessageDrag(const PMessage& message, kit_cursor cursor, const drag_cursor_image* picture);
    // Under the window's lock: draws and shows the pending area, if any, and hands back the calls waiting for
    // that frame, for the caller to run once the lock is let go.
    std::vector<std::function<void()>> ShowPendingLocked();
    static void RunAfterFrameCalls(const std::vector<std::function<void()>>& calls);
    // The pointer carries the drag over this window, at a point of the window.
    void DragOver(drag_token token, PPoint where);
    // The drag left this window, or ended on it without a drop.
    void DragLeft();
    // Delivers a drop of the message at the point: to the element that takes it, else to the looper.
    void DeliverDrop(PMessage& message, PPoint where);
    // Before a press, a wheel turn or a drop is found among the elements: what changed since the last frame
    // (a row shown, a panel put in) is laid out and shown. Until then an element shown but not yet placed
    // keeps the frame it had while hidden or was made with, over what is drawn there, and would take it.
    void ShowPendingLayout();
    // Dispatches the pointer again at the point, with what is dragged, even when it has not moved.
    void RefreshHover(PPoint where, PMessage* dragged);
    std::unique_ptr<PMessage> fDropMessage;  // main thread
    drag_token fDropToken = 0;               // main thread
    std::unique_ptr<PMessage> fDragOut;      // main thread
    bool fDragOutPending = false;            // main thread
    std::function<void(bool)> fDragOutEnded; // main thread
    // The picture of the prepared drag, when it has one.
    std::unique_ptr<drag_cursor_image> fDragOutPicture; // main thread

    struct alert_reply;
    // Main thread.
    layer_id OpenAlertLayer(const char* title, const char* text, std::shared_ptr<alert_reply> reply);
    // A key while an alert is open: true when the alert took it.
    bool AlertTakesKey(int32_t key, bool modifierKey);
    std::mutex fAlertMutex;
    std::vector<layer_id> fAlertLayers; // guarded by fAlertMutex

    struct question_reply;
    struct question_state;
    // Main thread.
    layer_id OpenQuestionLayer(const char* title, const char* text, MessageBoxButtons buttons,
                               std::shared_ptr<question_reply> reply);
    void AnswerQuestion(std::shared_ptr<question_state> question, int32_t answer);
    // A key while a question is open: true when the question took it.
    bool QuestionTakesKey(int32_t key, bool modifierKey);
    std::mutex fQuestionMutex;
    std::vector<std::shared_ptr<question_state>> fQuestions; // guarded by fQuestionMutex
    bool fQuestionsClosed = false;                           // guarded by fQuestionMutex

    struct popup_request;
    struct menu_waiters;
    std::shared_ptr<menu_waiters> MenuWaiters();
    // The menu tracked on the main thread while this thread runs the pop-up's while-open work; the chosen id.
    int32_t TrackWhileWorking(UIPopUp* popUp, const std::function<int32_t()>& track);

    std::mutex fKitMutex;
    std::shared_ptr<menu_waiters> fMenuWaiters; // guarded by fKitMutex
    std::shared_ptr<KitTextEditor> fKitEditor;  // guarded by fKitMutex
    bool fEditorPressed = false;                // main thread
    struct creation_record;
    void Setup(const PRect& frame, const char* title, WindowType type, WindowBehaviour behaviour);
    void ShowSurfaceFailure(const PString& text);
    // Tells the elements under the pointer that the modifier keys changed.
    void RefreshPointerForModifiers();

    // The thread inside the window lock and how deep, so that a failure found under the lock is told only
    // after it: a message box waits for the user, and nothing may wait while holding the window.
    std::atomic<uint32_t> fLockOwner{0};
    std::atomic<int32_t> fLockDepth{0};
    PString fPendingFailure; // guarded by the window lock
    std::atomic<bool> fFocused{false};
    std::atomic<bool> fAlwaysOnTop{false};
    PString fTitle; // as made; the native window keeps the current one
    // Null once the platform has ended. Written only then, on the thread that ends the platform, after the
    // window's own threads that read it were stopped.
    Platform* fPlatform;
    std::shared_ptr<PlatformUsers> fPlatformUsers; // those of the platform the window was made on
    std::atomic<kit_window> fNative{0};
    float fUIScale;
    PApplication* fApplication;
    std::function<void(int32_t, int32_t)> fResizeRequestHandler;
    // Read by the drawing, set with the handler.
    std::atomic<bool> fCornerGrip{false};
    std::function<void(UIWindowBase*, bool)> fActivationHandler;
    void TellPointer(pointer_event event);
    std::mutex fPointerHandlerLock; // guards fPointerHandler, held while it runs; taken with no other
    std::function<void(pointer_event)> fPointerHandler;
    bool fPointerOutside = true; // input thread
    bool fKeyboardCaptured = false;
    std::atomic<int32_t> fHelpDelaySeen{0};
    // Minimum width, maximum width, minimum height, maximum height as last set; -1 = none. Set by the
    // window's layout, read by a host's thread when it asks which sizes the editor takes.
    std::atomic<float> fSizeLimits[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float fWheelRemainderX = 0;
    float fWheelRemainderY = 0;
};
