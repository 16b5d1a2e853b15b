#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/TList.h"
#include "platform/kit/Platform.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Context;
class KitTextEditor;
class PFont;
class PMessage;
class PDrawSurface;
class PString;
class PTimer;
class UIElement;
class UIMenuItem;
class UIPopUp;

// The window an element tree lives in, as the toolkit sees it. The window layer implements it; the toolkit
// never includes the window layer, so every call a widget makes on its window goes through here.
//
// The plain state below is the toolkit's to read and write on the window's thread (or under its lock).
class UIElementWindow
{
public:
    UIElementWindow() = default;
    virtual ~UIElementWindow();
    UIElementWindow(const UIElementWindow&) = delete;
    UIElementWindow& operator=(const UIElementWindow&) = delete;

    // The window lock: recursive, refused at once while the window is being torn down or the lock is bound
    // to another thread. Every successful LockWindow is undone by one UnlockWindow.
    virtual bool LockWindow() = 0;
    // As LockWindow, but false at once while another thread holds the lock: for work that is skipped rather
    // than waited for when the window is busy.
    virtual bool TryLockWindow() = 0;
    virtual void UnlockWindow() = 0;

    // Clips the rectangle to the window in place ((0, 0, -1, -1) when nothing is left) and paints it at once
    // (now, where the window can) or queues it for the next frame.
    virtual void Invalidate(PRect& rect, bool now) = 0;
    virtual void RedrawAll() = 0;
    // A new layout of the root for the element (null: the whole window) before the next paint. Mode 0 is a
    // plain request; 1 and 2 size the window by the root and win over a pending plain request.
    virtual void RequestLayout(UIElement* element, int32_t mode, uint64_t extra) = 0;
    // Marks the layer whose element is layerRoot for layout, laid out at its natural size when asked.
    virtual void RequestLayerLayout(UIElement* layerRoot, UIElement* requester, bool naturalSize) = 0;
    // A full or a layer relayout waits.
    virtual bool IsRelayoutPending() = 0;
    virtual UIElement* GetRootElement() = 0;
    // The id of the topmost layer that holds the element; 0 when none.
    virtual uint32_t FindLayerOf(UIElement* element) = 0;
    virtual bool ContainsElement(UIElement* element) = 0;
    virtual bool IsHidden() = 0;
    virtual PRect GetBounds() = 0;
    // Where on the screen the window's client area may lie: the work area of its screen less the window
    // manager's frame (native units, as the elements' frames). A window that cannot ask sets no limit.
    virtual PRect ClientWorkArea() { return PRect(0, 0, 64000, 64000); }
    // The height a part that scrolls where it lacks room may count on from the window's top down (native
    // units): the work area's, or the window's own while a window system that keeps no size hints holds the
    // window shorter than the smallest height it asked for.
    virtual float RoomHeight() { return ClientWorkArea().Height(); }
    // The pointer in window units and the pressed buttons (1 primary, 2 secondary, 4 middle).
    virtual bool GetMouse(PPoint* where, uint32_t* buttons) = 0;
    // Registers a callback that the window's tick thread calls about every 20 ms with the µs since it was
    // added, while it returns true; a non-zero interval is its duration, ended by one last call with exactly
    // that time. Returns the timer's record, or null (the callback dropped) when the list is refused.
    virtual void* AddTimer(uint64_t interval, std::function<bool(uint64_t)> callback) = 0;
    // Runs the function on the window's UI-kit thread: at once when called there, else queued.
    virtual void RunOnUIThread(std::function<void()> function) = 0;
    virtual float GetUIScale() = 0;
    // Posts a copy of the message to the window's looper; false when it could not be posted.
    virtual bool PostToLooper(const PMessage& message) = 0;
    // After a press: true when the pointer moved far enough to start a drag, false when the button was
    // released first.
    virtual bool WaitForDragOrRelease() = 0;
    // Local mouse loops run inside a press while a button is held: the function gets every new pointer
    // position (window units, or screen units when asked) until the release; the repeating one gets the
    // pointer at once and then after each delay it returns (µs). A window without loops returns at once.
    virtual void TrackMouse(const std::function<void(PPoint)>&, bool /*screen*/) {}
    virtual void RepeatWhilePressed(const std::function<int64_t(PPoint)>&) {}
    // Drags a copy of the message from the pressed element (call it from a mouse-down while the button is
    // held), the image following the pointer with its hot spot under it; returns when the message has been
    // dropped on an element of one of our windows, or the drag was cancelled, telling whether it was dropped
    // (on ours or, for files, on another program's window). The further images are accepted and not shown. A
    // window without drags returns false at once.
    virtual bool RunDrag(PMessage*, PDrawSurface* /*image*/, PPoint /*hotSpot*/, PDrawSurface*, PDrawSurface*)
    {
        return false;
    }
    // Prepares a drag of the message (a '_DRP' message drags its first "file") that starts when the primary
    // button goes down, or has gone down: right after the mouse-down in which it is called. The bool is not
    // used. Only on the UI-kit thread; a window without drags ignores it.
    virtual void StartMessageDrag(PMessage*, PDrawSurface* /*image*/, PPoint* /*hotSpot*/, bool) {}
    // Called once, on the UI-kit thread, when the drag that StartMessageDrag prepared has ended, with whether
    // it was dropped on an element or window of ours. A prepared drag that is replaced before it starts, or
    // none prepared, ends undropped; a window without drags calls it at once.
    virtual void SetMessageDragEnded(std::function<void(bool dropped)> ended)
    {
        if (ended) ended(false);
    }
    // The opacity of the layer with the id; 1 when no such layer is open.
    virtual float GetLayerOpacity(uint32_t /*layer*/) { return 1; }
    // Clips the drawing of the child (null: every child) of the element being drawn, which has
    // UI_RESTRICT_CHILDREN_CLIPPING_RECT, to the rectangle; asked from that element's Draw.
    virtual void SetChildClip(UIElement*, const PRect&) {}
    // The window's timer service, made on first use; null when the window has none.
    virtual PTimer* GetTimers() = 0;
    // The platform and native window behind this window (cursors are set through them); null / 0 when none.
    virtual Platform* GetPlatform() = 0;
    virtual kit_window GetNativeWindow() = 0;
    // The user drags the window's resize grip, or the window itself by a panel's ground: the window follows
    // the mouse until the button is released. A window that cannot be moved or sized leaves them empty.
    virtual void PlatformSmoothResize() {}
    virtual void PlatformSmoothMove() {}
    // The window's kit frame: an in-place editor shown above the element tree that takes the keyboard while
    // it is there. Both run on the UI-kit thread; a window without a kit frame shows nothing.
    virtual void AddKitEditor(std::shared_ptr<KitTextEditor>) {}
    virtual void RemoveKitEditor(const KitTextEditor*) {}
    // Shows the (built) pop-up as a menu at the point (window units) and waits for the user: the chosen item,
    // or null when the menu was dismissed. Any thread; the menu itself runs on the UI-kit thread. A window
    // without menus dismisses at once.
    virtual UIMenuItem* OpenPopUp(PPoint, UIPopUp*, UIElement*) { return nullptr; }
    // In-place editing, for the widgets that open the window's editor (the window layer keeps one at a time):
    // done gets the final text once with whether it was accepted, change every change with its key. style bit
    // 0: a single line. A window without an editor does nothing.
    virtual void StartEditing(PRect, const char*, const char*, std::function<void(const PString&, bool)>,
                              std::function<void(const PString&, char)>, bool, PFont*, bool, int32_t)
    {
    }
    // The open editor's text; empty when none is open.
    virtual PString GetEditedText();
    // 0 idle, 1 editing, 2 closing.
    virtual int32_t EditState() const { return 0; }
    // Ends the open edit without calling its done function (its owner is going away).
    virtual void DropEditing() {}
    // Asks for a path in a modal layer of the window, whose field starts with the text. check gets each path
    // the user confirms and answers with a message that refuses it (shown in the layer, which stays open) or
    // an empty text that takes it. answer is called once: with the path taken, or with nothing when the user
    // cancelled or the layer went without an answer. Any thread; false when the window cannot ask (answer is
    // then never called). The caller must not wait for the answer on the UI-kit thread.
    virtual bool AskForPath(const char* /*title*/, const char* /*text*/,
                            std::function<std::string(const std::string&)> /*check*/,
                            std::function<void(std::optional<std::string>)> /*answer*/)
    {
        return false;
    }
    // Shows an alert (a title, a text of one or more lines, OK) in a modal layer of the window, which stays
    // on the window however bare the desktop is. answered is called once the user has answered, or the layer
    // has gone another way. Any thread but the window's own (whose caller would wait for itself); false when
    // the window cannot show one (answered is then never called).
    virtual bool ShowAlert(const char* /*title*/, const char* /*text*/, std::function<void()> /*answered*/)
    {
        return false;
    }
    // Asks a question (a title, a text of one or more lines, the buttons) in a modal layer of the window and
    // waits for the answer, the button's index as Platform::ShowMessageBox gives it (0 Yes or OK, 1 No or
    // Cancel, 2 Cancel), or -1 when the layer went without one, the window closes meanwhile or the program
    // shuts down. Return is the first button, Escape the Cancel (else the last) one. On the window's own
    // thread the wait runs that thread's loop meanwhile. Nothing when the window cannot ask (it has no native
    // window yet or is gone, or the caller on another thread holds a window lock, with which it must not
    // wait for the window's thread).
    virtual std::optional<int32_t> AskQuestion(const char* /*title*/, const char* /*text*/,
                                               MessageBoxButtons /*buttons*/)
    {
        return std::nullopt;
    }
    // The question in the window when it can ask, else in the platform's box; -1 without either.
    int32_t Ask(MessageBoxIcon icon, MessageBoxButtons buttons, const char* title, const char* text);
    // Shows what was drawn so far at once, without waiting for the next frame (a slider being dragged).
    virtual void FlushDrawing() {}
    // Takes down the help text on show.
    virtual void HideHelpText() {}
    // Shows a help text (or, with a null text, the help element) at once, as the help timer would.
    virtual void ShowHelpText(const char*, PPoint, UIElement*) {}

    // Drawing suspension: while the update counter is below 0 nothing is drawn; what is invalidated
    // meanwhile is kept (one rectangle around all of it) and queued once the counter is back at 0 or above,
    // whichever thread suspends, invalidates or resumes. Layouts that run nested or on another thread end
    // with a full redraw besides.
    void SuspendDrawing();
    void ResumeDrawing();
    void DisableUpdates();
    void EnableUpdates();
    int32_t UpdateCounter() const { return fUpdateCounter.load(std::memory_order_acquire); }
    // Moves the update counter by delta without redrawing the whole window (scoped guards that decide on
    // their own when to redraw); back at 0 or above, what was invalidated meanwhile is queued. Returns the
    // counter's new value.
    int32_t AdjustUpdateCounter(int32_t delta);
    // Keeps a rectangle invalidated while drawing is suspended; a thread other than the recorded
    // suspending thread clears that record.
    void NoteInvalidateWhileSuspended(const PRect& rect);
    // While drawing is not suspended: queues what was invalidated during the suspension.
    void QueueSuspendedInvalidations();
    // What was invalidated during a suspension and is not queued yet (empty when nothing).
    PRect SuspendedInvalidations() const;
    // Forgets the kept rectangle (the whole window has just been queued).
    void ForgetSuspendedInvalidations();

    // Forgets elements that leave the window: the pressed and hover elements when they lie below the
    // element (or are it, with includeSelf), and an element's entries in the listener lists.
    void ClearPressedAndHoverBelow(UIElement* below, bool includeSelf);
    void RemoveListener(UIElement* element);

    // Handlers run without the window's lock (they open menus, wait for answers, take other locks), so
    // another thread may take their element out of the tree while one runs. A hold keeps the element from
    // being freed until it is let go: whatever the tree gives up meanwhile that holds the element waits
    // until then. Holds nest and may be taken by several threads at once.
    // Under the window's lock: false, holding nothing, when the element is not in the window.
    bool HoldElement(UIElement* element);
    // Without the window's lock (it takes the lock to free what waited only for this hold).
    void LetGoOfElement(UIElement* element);
    // Frees an element the tree has given up, with its subtree: at once, or when the last hold on it or on
    // an element below it is let go. Under the window's lock; the element is out of the tree already.
    void DisposeElement(UIElement* element);

    Context* fContext = nullptr;
    float fDefaultMargins[4] = {0, 0, 0, 0};
    // Set by the input thread at a press and forgotten by a tree change under the window's lock on whichever
    // thread makes it (a looper rebuilding a panel), while the input thread looks at it without that lock.
    std::atomic<UIElement*> fPressedElement{nullptr};
    UIElement* fHoverElement = nullptr;
    TList<UIElement*> fMouseDownListeners;
    TList<UIElement*> fMouseUpListeners;
    TList<UIElement*> fMouseMovedListeners;
    uint32_t fDisabledColor = 0xFF808080;
    int32_t fDisabledStrength = 128;
    std::atomic<int32_t> fHelpTextCounter{0};
    std::atomic<int32_t> fRememberedCursor{0};
    // Set while an in-place editor is open.
    std::atomic<bool> fInPlaceEditing{false};
    // Set by menu fields and selectors while their menu or editor is open; the window's own button handling
    // clears it. While it is set, pointer moves leave the help timer alone.
    std::atomic<bool> fPopUpOpen{false};

private:
    // Whether a hold lies on the element or below it; under fHoldsLock.
    bool IsHeldWithin(const UIElement* element) const;

    std::atomic<int32_t> fUpdateCounter{0};
    std::atomic<uint32_t> fSuspendingThread{0};
    // Invalidations may come from any thread while drawing is suspended, without the window lock.
    mutable std::mutex fSuspendedDirtyLock;
    PRect fSuspendedDirty;
    static constexpr uint32_t kRecordedDisableDepth = 64;
    // One bit per nested DisableUpdates level: whether that level took the window lock.
    uint64_t fDisableTookLocks = 0;
    uint32_t fDisableDepth = 0;
    // A leaf lock: nothing else is taken while it is held, and nothing is freed under it.
    mutable std::mutex fHoldsLock;
    std::vector<UIElement*> fHeldElements; // one entry a hold
    std::vector<UIElement*> fDisposedWhileHeld;
};
