#pragma once

#include "framework/Context.h"
#include "framework/PLock.h"
#include "framework/PLooper.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PDrawSurface;
class PTimer;
class PTimerClock;
class UIBubbleLayer;
class UIElement;
class UIProgressBar;
class UIFlyingTextControl;
class UITextControl;
class PFont;

using layer_id = uint32_t;

namespace layer_flag
{
constexpr uint32_t kFitToWindow = 0x1;
constexpr uint32_t kCloseOnInsideClick = 0x2;
constexpr uint32_t kModal = 0x4;
constexpr uint32_t kTransparent = 0x8;
constexpr uint32_t kClickThrough = 0x10;
constexpr uint32_t kMovable = 0x20;
constexpr uint32_t kResizable = 0x40;
constexpr uint32_t kCloseOnOutsideClick = 0x80;
constexpr uint32_t kRaiseOnClick = 0x100;
constexpr uint32_t kChainedPopUp = 0x200;
constexpr uint32_t kUpperClass = 0x400;
constexpr uint32_t kTopClass = 0x800;
constexpr uint32_t kBubble = 0x1000;
constexpr uint32_t kShrinkingBubble = 0x2000;
constexpr uint32_t kDimming = 0x4000;
constexpr uint32_t kNotifyParent = 0x8000;
constexpr uint32_t kCloseParent = 0x10000;
// A layer that a relayout makes larger moves back inside the window's right and bottom edges (never past its
// top-left corner): a panel whose page grew stays whole on screen.
constexpr uint32_t kKeepInside = 0x20000;
} // namespace layer_flag
using LayerFlag = uint32_t;

namespace position_hint
{
constexpr uint32_t kRightEdge = 0x1;
constexpr uint32_t kBottomEdge = 0x8;
constexpr uint32_t kMayPassBottom = 0x80;
constexpr uint32_t kMayPassRight = 0x100;
constexpr uint32_t kNegativeX = 0x200;
constexpr uint32_t kNegativeY = 0x400;
} // namespace position_hint
using PositionHint = uint32_t;

// The button row of a modal layer.
namespace modal_buttons
{
constexpr uint32_t kOK = 0x1;
constexpr uint32_t kCancel = 0x2;
} // namespace modal_buttons
using ModalButtons = uint32_t;

namespace window_behaviour
{
constexpr uint32_t kHideOnClose = 0x10000;
constexpr uint32_t kLimitToScreen = 0x40000;
} // namespace window_behaviour
using WindowBehaviour = uint32_t;
using WindowType = uint32_t;

// The abstract window: a message thread of its own that owns an element tree, the layers above it and the
// drawing of both into the platform's surface. Everything that touches the platform is a virtual operation of
// the concrete window.
//
// Locks: the window lock (recursive; guards the tree, the layers and drawing) and the timed-callback lock,
// always taken in that order.
class UIWindowBase : public PLooper, public UIElementWindow
{
public:
    // Posted to the window's own looper when a layout pass wants the native window resized: "w" and "h"
    // (LONG) in native units.
    static constexpr uint32_t kResizeMessage = 0x53495A45; // 'SIZE'

    // One layer above the root.
    struct layer_info
    {
        UIElement* element = nullptr;
        layer_id id = 0;
        bool needsLayout = false;
        bool naturalSize = false;
        UIElement* requester = nullptr;
        std::function<void(layer_id)> closeHandler;
        // What giving the layer up means (its Cancel button, Escape), when that differs from closing it.
        std::function<void(layer_id)> cancelHandler;
        std::function<void(layer_id)> snapshotHandler;
        std::function<void(layer_id)> resizeHandler;
        float opacity = 1;
        float opacityChange = 0;
        int32_t snapshotWidth = 0;
        int32_t snapshotHeight = 0;
        uint32_t group = 0;
        layer_id parent = 0;
        LayerFlag flags = 0;
        bool animating = false;
        UIElement* opener = nullptr;
        UIWindowBase* openerWindow = nullptr;
        // A drag arriving over the window gives the layer up (SetGivenUpByDrags).
        bool givenUpByDrags = false;
    };

    UIWindowBase(const PRect& frame, const char* name, const char* title, WindowType type,
                 WindowBehaviour behaviour);
    ~UIWindowBase() override;

    // The window lock.
    bool LockWindow() override;
    bool TryLockWindow() override;
    void UnlockWindow() override;
    PLock& GetWindowLock() { return fWindowLock; }
    bool IsValid() const { return fValid.load(std::memory_order_acquire); }

    void SetRootElement(UIElement* root, void* unused, bool deleteOld, bool sizeWindow);
    UIElement* GetRootElement() override { return fRoot; }
    void SetInitialSize(float width, float height);
    void SetInitialFrame(const PRect& frame);
    PRect GetInitialFrame() const;
    void SetQuitHandler(std::function<void(UIWindowBase*)> handler) { fQuitHandler = std::move(handler); }

    // PLooper.
    int32_t Quit() override;
    uint32_t Run() override;
    void BindLockToThread(uint32_t threadId) override;
    bool DispatchMessage(PMessage* message) override;
    uint32_t RunAndOpen();

    // Drawing and invalidation.
    void Invalidate(PRect& rect, bool now) override;
    void RedrawAll() override;
    void DrawInto(PRect rect);
    // Paints an element and its subtree into a renderer of the caller's own (the tree's attachment is not
    // required).
    static void DrawDetached(UIElement* element, const PRect& clip, PDrawSurface* renderer);
    void SetChildClip(UIElement* child, const PRect& rect) override;
    PRect PendingDirtyRect() const { return fPendingDirty; }
    bool IsDirty() const { return fDirty; }
    // Runs once on the window's thread, just after the next frame that drew something was shown: what a
    // start can leave until the user sees the window waits here. Taken under the window's lock.
    void CallAfterNextFrame(std::function<void()> call);

    // Layout.
    void RequestLayout(UIElement* element, int32_t mode, uint64_t extra) override;
    void RequestLayerLayout(UIElement* layerRoot, UIElement* requester, bool naturalSize) override;
    bool IsRelayoutPending() override;
    bool RecalculateLayout2(bool now);
    void ResizeNativeWindow(float width, float height);
    void OnResize(int32_t width, int32_t height);
    int32_t SizingMode() const { return fSizingMode; }
    void SetMinimumSizeOverride(float width, float height);

    // Layers.
    layer_id AddLayer(UIElement* element, PPoint& position, float opacity, LayerFlag flags, PositionHint hint,
                      bool naturalSize, uint32_t group = 0, layer_id parent = 0);
    void RemoveLayer(layer_info* layer, bool deleteElement, bool runHandlers);
    void RemoveLayerLocked(layer_info* layer, bool deleteElement);
    void CloseLayer(layer_id id, bool deleteElement, bool runHandlers);
    void CloseTopLayer();
    void CloseTransientLayer();
    // Gives a layer up: its cancel handler when it has one, else it closes as by CloseLayer.
    void CancelLayer(layer_id id);
    // Escape: gives up the topmost layer when it is a transient modal one.
    void CancelTransientLayer();
    bool HasLayer(layer_id id);
    uint32_t FindLayerOf(UIElement* element) override;
    bool ContainsElement(UIElement* element) override;
    UIElement* GetLayerElement(layer_id id, PPoint* topLeft, float* opacity);
    float GetLayerOpacity(uint32_t id) override;
    void ReplaceLayerElement(layer_id id, UIElement* element);
    void MoveLayer(layer_info* layer, PPoint point);
    void ResizeLayer(layer_info* layer, float width, float height);
    void HideLayer(layer_id id);
    void SetLayerGroupMask(uint32_t mask);
    uint32_t LayerGroupMask() const { return fLayerGroupMask; }
    void SetLayerOpener(layer_id id, UIElement* button);
    void SetHandlerById(layer_id id, std::function<void(layer_id)> handler);
    void SetCancelHandlerById(layer_id id, std::function<void(layer_id)> handler);
    // A drag (of files or of our own messages) that arrives over the window while the layer is open gives it
    // up, as its Cancel does, and goes on to what the layer covered: a layer that asks about an earlier drop
    // makes way for the next.
    void SetGivenUpByDrags(layer_id id);
    layer_info* FindLayer(layer_id id);
    int32_t CountLayers() const { return fLayers.CountItems(); }
    layer_info* LayerAt(int32_t index) const { return fLayers.ItemAt(index); }

    // Modal layers: the content in a bubble with an optional title and OK / Cancel row. The standard one
    // points its arrow at the target from a side (0 right of it, 1 below, 2 left, 3 above, -1 centred on it;
    // 0x10 centres the arrow), flipping to the other side when there is no room; the centred one sits in the
    // middle of the window over a dimming cover. An edge colour of 0 takes the theme's. Unnamed arguments are
    // accepted and not used.
    layer_id OpenStandardModalLayer(PRect target, int32_t side, UIElement* content, const char* title,
                                    ModalButtons buttons, uint32_t edgeColour, std::function<void()> onOK,
                                    bool = false, bool = false, bool keepBelow = false,
                                    bool resizable = false, float = 0, float = 0, float* = nullptr,
                                    float* = nullptr);
    // Edge colour 1: no bubble, the content itself is the layer.
    layer_id OpenStandardModalLayer2(UIElement* content, const char* title, ModalButtons buttons,
                                     uint32_t edgeColour, std::function<void()> onOK,
                                     bool closeOnOutsideClick = false, bool titleWithoutGap = false,
                                     bool = false, bool = false, float = 0, float = 0, float* = nullptr,
                                     float* = nullptr);
    layer_id OpenPopUpLayer(PRect target, int32_t side, UIElement* content, bool resizable);
    // Asks for one line of text in a standard modal layer pointing at the target (an empty or inverted target
    // stands for the whole window). The field is in edit from the start; ending the edit (Enter, or Escape,
    // which drops what was typed) closes the layer, and however the layer closes (those keys, an outside
    // click, its opener) done gets the field's text at that moment.
    // The answer of a path prompt: given once, by the prompt or, when the last holder lets go of it without
    // one (a job never run, a layer deleted unclosed), as nothing.
    class path_prompt_reply
    {
    public:
        explicit path_prompt_reply(std::function<void(std::optional<std::string>)> answer)
            : fAnswer(std::move(answer))
        {
        }
        ~path_prompt_reply() { Give(std::nullopt); }
        path_prompt_reply(const path_prompt_reply&) = delete;
        path_prompt_reply& operator=(const path_prompt_reply&) = delete;
        void Give(std::optional<std::string> path)
        {
            if (fGiven.exchange(true)) return;
            if (fAnswer) fAnswer(std::move(path));
            fAnswer = nullptr;
        }
        bool Given() const { return fGiven.load(); }

    private:
        std::atomic<bool> fGiven{false};
        std::function<void(std::optional<std::string>)> fAnswer;
    };
    // The path prompt of AskForPath, opened on the window's thread: a centred modal layer with the field,
    // a line for the refusals of check, Cancel and OK. Enter is OK, Escape Cancel.
    layer_id OpenPathPromptLayer(const char* title, const char* text,
                                 std::function<std::string(const std::string&)> check,
                                 std::shared_ptr<path_prompt_reply> reply);
    // Opens the window's editor on a text field now (a field in a new layer, for one).
    void StartFieldEdit(UITextControl* field);
    layer_id OpenStandardModalTextEditingLayer2(const char* title, const char* text, float, PRect target,
                                                int32_t side, std::function<void(PString)> done);

    // The element under a point: the open layers from the top, then the root, under the modal rules of the
    // layers. A mouse-down search may close, raise, move or resize layers.
    UIElement* FindElement(PPoint point, UISearchKind kind, uint32_t what);
    // FindElement for a handler call: the element found is held (HoldElement) before the search lets go of
    // the lock, and DeliverToHeld lets go of it.
    UIElement* FindAndHoldElement(PPoint point, UISearchKind kind, uint32_t what);
    // Runs a handler on a held element without the window's lock, then lets go of the element, unless the
    // handler destroyed this window (which took its holds with it). False when it did.
    bool DeliverToHeld(UIElement* element, const std::function<void()>& handler);
    // The element under the point that takes dropped messages with the code; *blocked tells that a layer
    // covers the point (and then nothing is returned).
    UIElement* FindDropTarget(PPoint point, uint32_t code, bool* blocked);

    // Mouse dispatch, on the thread that delivers the window's input. Clicks below 1: a button went up.
    void DispatchMouseButton(PPoint point, int32_t clicks, uint32_t buttons, int32_t modifiers);
    // A left click at the point (truncated to whole units) as the user's: the press and the release go
    // through DispatchMouseButton. For tests and help links only, never for input from outside. On the
    // thread that delivers the window's input.
    virtual void SimulateClick(PPoint point);

    // Questions in the window (in a desktop box where the window cannot ask). A window that is closing
    // answers Cancel without asking. AskOKCancel and AskYesNo: false for OK / Yes, true for every other
    // answer, a closed box included; AskYesNoCancel: 0 Yes, 1 No, -1 otherwise.
    virtual bool AskOKCancel(const char* caption, const char* text);
    virtual bool AskYesNo(const char* caption, const char* text);
    virtual int32_t AskYesNoCancel(const char* caption, const char* text);

    // Raised for the length of a modal mouse gesture (the local loops, the note drags); any thread may read
    // it.
    // The editor bus this window works for (see Context::BusScope): the bus of the thread that made it, or
    // the one its editor sets. Its input, messages and timed callbacks run in a scope of it.
    uint64_t Bus() const { return fBus.load(std::memory_order_relaxed); }
    void SetBus(uint64_t bus) { fBus.store(bus, std::memory_order_relaxed); }

    int32_t MouseTrackingCounter() const { return fMouseTracking.load(std::memory_order_acquire); }
    void RaiseMouseTracking() { fMouseTracking.fetch_add(1, std::memory_order_acq_rel); }
    void LowerMouseTracking() { fMouseTracking.fetch_sub(1, std::memory_order_acq_rel); }
    void DispatchMouseMoved(int32_t x, int32_t y, PMessage* dragged);

    // Local mouse loops, run inside a mouse-down while a button is held. They keep the window's input flowing
    // (PumpPendingWindowMessages) and time themselves by the loop clock.
    void TrackMouse(const std::function<void(PPoint)>& function, bool screen) override;
    void TrackMouseContinuous(const std::function<void(PPoint, bool)>& function);
    // The function returns the µs until its next call.
    void RepeatWhilePressed(const std::function<int64_t(PPoint)>& function) override;
    bool WaitForDragOrRelease() override;
    void StopLocalLoop() { fStopLocalLoop.store(true, std::memory_order_release); }
    int32_t LocalLoopDepth() const { return fLocalLoopDepth.load(std::memory_order_acquire); }
    bool InLocalMouseLoop() const { return fInLocalMouseLoop.load(std::memory_order_acquire); }
    // The clock the local loops read and sleep by; null goes back to the system's. Not owned.
    void SetLoopClock(PTimerClock* clock);
    PTimerClock* LoopClock();
    virtual void PumpPendingWindowMessages() {}
    virtual bool GetScreenMouse(PPoint* where, uint32_t* buttons);
    virtual PRect GetScreenFrame() { return GetBounds(); }

    // Help texts.
    UIElement* FindHelpElement(PPoint point);
    void ShowHelpText(const char* text, PPoint point, UIElement* element) override;
    void HideHelpText() override;
    void SetHelpTextMode(int32_t mode);
    int32_t HelpTextMode() const { return fHelpMode; }
    // What shows the help texts of mode 1 (the owner's status label).
    void SetHelpTarget(std::function<void(const PString&)> target) { fHelpTarget = std::move(target); }
    bool IsHelpTextShown() const { return fHelpShown; }
    layer_id HelpToolTipLayer() const { return fToolTipLayer; }
    void SetHelpSwitch(int32_t value) { fHelpSwitch = value; }
    // The process-wide help delay for the settings 0, 1 and 2 (128, 512, 1,024 ms); others keep it.
    static void SetHelpDelay(int32_t setting);
    static int32_t HelpDelayMilliseconds();
    // The help timer's period: the power of two nearest to the delay (ties up), in µs.
    static int64_t HelpTimerPeriod(int32_t delayMilliseconds);

    // Timed callbacks and layer fades, run by the window's tick thread about every 20 ms under the window
    // lock. Times are µs of the tick clock (the system time unless a test installs its own).
    struct timed_callback;
    struct layer_fade
    {
        layer_info* layer = nullptr;
        // The id guards against a record freed and its address reused by a later layer.
        layer_id id = 0;
        UIWindowBase* window = nullptr;
        int64_t duration = 0;
        bool fadesOpacity = false;
        float from = 0;
        float to = 0;
        bool removeWhenDone = false;
        bool deleteElement = false;
        int32_t frames = 0;
        // With both rectangles valid, the layer's element also moves and resizes from the one to the other.
        bool movesFrame = false;
        PRect fromRect;
        PRect toRect;
    };
    // An element widgets animate with: the function gets the time since the start and is called until it
    // returns false or, with a duration, once more with exactly the duration. Null when the list is refused.
    timed_callback* AddTimedCallback(int64_t duration, std::function<bool(int64_t)> function);
    // Takes the record; null when the list is refused (the record is then freed).
    timed_callback* AddLayerFade(int64_t start, int64_t duration, layer_fade* fade);
    void AnimateLayer(layer_id id, int64_t start, int64_t duration, float from, float to, bool removeWhenDone,
                      bool deleteElement);
    // As above, the layer's element going from the start rectangle to the end rectangle (window coordinates)
    // meanwhile: a pop-up that grows out of the spot it belongs to. Equal rectangles keep it where it is; an
    // invalid one fades the opacity alone.
    void AnimateLayer(layer_id id, int64_t start, int64_t duration, float from, float to,
                      const PRect& fromRect, const PRect& toRect, bool removeWhenDone, bool deleteElement);
    void FadeOutLayer(layer_id id, int64_t duration, float from);
    void DismissLayer(layer_id id);
    void CancelLayerAnimations(layer_info* layer);
    // Points at a rectangle with a green flash that fades out over two seconds.
    void FlashRect(const PRect& rect);
    // The toolkit's timers are timed callbacks: a duration of 0 runs until the callback declines.
    void* AddTimer(uint64_t interval, std::function<bool(uint64_t)> callback) override;
    // The user's presses, releases, keys and pointer moves in this window, as the platform delivers them.
    // Any thread.
    void NoteUserInput();
    // Microseconds since the user's last input in this window (since the window was made, before any), on
    // the window's tick clock.
    int64_t MicrosSinceUserInput();
    // A question the program asks of its own accord, not in answer to the user, must never take a click or
    // a key meant for the window: the message is posted to the window once the user has left it alone for
    // quietMicros (checked at the window's ticks). False when the window has no timers to wait with.
    bool PostWhenUserIsIdle(const PMessage& message, int64_t quietMicros);
    // A virtual clock for tests; with manualTicks no tick thread is started and the caller runs RunTick.
    void SetTickClock(std::function<int64_t()> clock, bool manualTicks);
    int64_t TickNow();
    // One pass of the tick thread at TickNow(): false when the window could not be locked.
    bool RunTick();
    // Processes the list at the time given (the caller need not hold the window lock).
    void RunTimedCallbacks(int64_t now);
    int32_t CountTimedCallbacks();

    // Feedback: status entries that long jobs add from any thread and an injected handler shows on the
    // window's feedback looper, centred message boxes, and bubbles that point at a spot.
    struct FeedbackEntry
    {
        PString text;
        float progress = -1;
        bool shown = false;
        uint8_t reserved = 0;
        bool hasProgress = false;
        // Made for the entry in the last bubble built; owned by that bubble.
        UIElement* label = nullptr;
        UIProgressBar* bar = nullptr;
    };
    static constexpr uint32_t kFeedbackChanged = 0x5F634642; // '_cFB'
    FeedbackEntry* AddFeedbackEntry(const char* text, bool hasProgress, bool unused, bool shown);
    void UpdateFeedbackEntry(FeedbackEntry* entry, const char* text, float progress);
    void RemoveFeedbackEntry(FeedbackEntry* entry);
    void SetFeedbackHandler(std::function<void(UIWindowBase*)> handler);
    UIBubbleLayer* BuildFeedbackBubble();
    UIBubbleLayer* BuildBigFeedbackBubble();
    // The feedback layer the handlers keep (0 when none).
    layer_id FeedbackLayer() const { return fFeedbackLayer; }
    void SetFeedbackLayer(layer_id id) { fFeedbackLayer = id; }
    // The looper the handler runs on; null until the first change with a handler.
    PLooper* GetFeedbackLooper();
    int32_t CountFeedbackEntries();
    // What the feedback looper does for each change.
    void RunFeedbackHandlerNow();
    // 0 for the colour, rounding, margin or text colour picks the default.
    layer_id ShowFeedbackMessage(uint32_t color, float rounding, float margin, const char* text,
                                 int32_t unused, uint32_t textColor, const char* secondLine, int32_t unused2,
                                 int32_t unused3, bool fadeOut);
    static layer_id ShowErrorFeedback(UIWindowBase* window, const char* text);
    static layer_id ShowErrorFeedback(UIWindowBase* window, const PString& text);
    static layer_id ShowInfoFeedback(UIWindowBase* window, const char* text, const char* secondLine,
                                     bool fadeOut);
    static layer_id ShowInfoFeedback(UIWindowBase* window, const PString& text);
    // side: UISide (0 right of, 1 below, 2 left of, 3 above the anchor).
    layer_id OpenBubbleLayer(PPoint anchor, int32_t side, const PString& text, UIElement* content,
                             uint32_t color);
    layer_id ShowFeedbackBubble(PPoint anchor, int32_t side, const PString& text, int32_t kind, bool autoHide,
                                int64_t duration);
    void SetBubbleText(layer_id id, const char* text);
    // The wrapping width of the next bubble's text in base font sizes (one shot), and of all others.
    void SetBubbleTextWidth(float oneShot, float standard);

    // In-place editing: one floating editor over a rectangle at a time. done gets the final text once, with
    // whether it was accepted; change gets every change with the key 0. style bit 0: a single line.
    void StartEditing(PRect rect, const char* text, const char* hint,
                      std::function<void(const PString&, bool)> done,
                      std::function<void(const PString&, char)> change, bool firstOption, PFont* font,
                      bool secondOption, int32_t style) override;
    void EndEditing(bool accepted);
    void FinishEditing(bool accepted) { EndEditing(accepted); }
    PString GetEditedText() override;
    // True while the done function of an edit that Enter ended runs (a press elsewhere also accepts the
    // edit).
    bool EditEndingByEnter() const { return fEndingByEnter.load(std::memory_order_acquire); }
    // 0 idle, 1 editing, 2 closing.
    int32_t EditState() const override { return fEditState.load(std::memory_order_acquire); }
    void DropEditing() override;
    std::shared_ptr<UIFlyingTextControl> CurrentEditor();
    // Called when the in-place editor closes, before its text is read.
    virtual void EndNativeEditing(bool) {}

    // The platform operations of the concrete window.
    virtual bool GetMouse(PPoint* where, uint32_t* buttons) override = 0;
    virtual PRect GetBounds() override = 0;
    virtual void MoveTo(PPoint position) = 0;
    virtual void ResizeTo(float width, float height, bool relayout) = 0;
    virtual void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) = 0;
    virtual void OpenWindow() = 0;
    virtual void Hide() = 0;
    virtual void ResizeSurface(int32_t width, int32_t height) = 0;
    virtual PDrawSurface* GetRenderTarget() = 0;
    virtual void DrawRect(const PRect& rect) = 0;
    virtual void DrawRectNow(const PRect& rect) = 0;
    virtual bool CanDrawNow() { return true; }
    virtual void DeleteWindow() = 0;
    virtual uint64_t GetParentHandle() { return 0; }
    virtual void RunOnWindowThread(std::function<void()> function) = 0;
    virtual PPoint MaximumWindowSize() = 0;
    // Where on the screen the window's client area may lie: the work area of the monitor it is on now, less
    // the window manager's frame around the window (native units).
    PRect ClientWorkArea() override
    {
        const PPoint size = MaximumWindowSize();
        return PRect(0, 0, size.x, size.y);
    }
    float RoomHeight() override
    {
        const float screen = ClientWorkArea().Height();
        return fHeldHeight >= 0 ? std::min(screen, fHeldHeight) : screen;
    }
    void RunOnUIThread(std::function<void()> function) override { RunOnWindowThread(std::move(function)); }
    bool PostToLooper(const PMessage& message) override { return PostMessage(&message) == 0; }
    PTimer* GetTimers() override;
    // The timer service when it has been made; null otherwise.
    PTimer* ExistingTimers();

    // Mouse and help state (the dispatch's; tests look at it).
    PPoint fLastDownPosition{0, 0};
    int32_t fLastMoveX = INT32_MIN;
    int32_t fLastMoveY = INT32_MIN;
    UIElement* fHelpElement = nullptr;
    UIElement* fHelpCandidate = nullptr;
    // Set by a press, cleared by the next move: the help timer shows nothing meanwhile.
    std::atomic<bool> fHelpHeldByPress{false};
    // The help shown is fHelpElement's, found under the resting pointer (not a drop target's or a caller's).
    bool fHelpOfPointedElement = false;

protected:
    // A move or resize of a window that has not run yet: a window given a first frame (one shown later)
    // starts at its latest one, not at the frame it was made with. The size is in pixels, as the native
    // window has it.
    void KeepStartPosition(PPoint position);
    void KeepStartSize(PPoint pixels);
    // What the concrete window shows above the layers (its kit frame), painted at the end of every draw pass.
    virtual void DrawAboveLayers(PDrawSurface*, const PRect&) {}
    // accept runs on OK; the layer closes when it returns true.
    UIBubbleLayer* MakeModalBubble(UIElement* content, const char* title, ModalButtons buttons,
                                   uint32_t edgeColour, std::function<bool()> accept, float titleSpacing);
    layer_id OpenCentredModalLayer(UIElement* content, const char* title, ModalButtons buttons,
                                   uint32_t edgeColour, std::function<bool()> accept,
                                   bool closeOnOutsideClick, bool titleWithoutGap);
    // A layer dragged by its background: moved, or resized by its lower-right corner.
    void DragLayer(layer_info* layer);
    bool IsLayerPassedOver(const layer_info* layer) const;
    bool InWindow(UIElement* element);
    UIElement* SearchElement(PPoint point, UISearchKind kind, uint32_t what, bool hold);
    // One raised level of local loop depth for the loops' lifetime.
    struct local_loop
    {
        explicit local_loop(UIWindowBase* window, bool clearStop);
        ~local_loop();
        UIWindowBase* window;
    };
    int64_t LoopNow();
    void LoopSleep(int64_t micros);
    void RestartHelpTimer();
    static void NoteDestroying(UIWindowBase* window);
    // Stops the timer service and waits for a timer function still running: a concrete window's destructor
    // calls it before anything its timers use goes away.
    void DestroyTimers();

    PLock fInputLock;
    std::atomic<int32_t> fMouseTracking{0};
    std::atomic<uint64_t> fBus{Context::CurrentBus()};
    std::atomic<bool> fDispatchingMouseDown{false};
    std::atomic<int32_t> fLocalLoopDepth{0};
    std::atomic<bool> fStopLocalLoop{false};
    std::atomic<bool> fInLocalMouseLoop{false};
    std::atomic<bool> fSmoothMoveRunning{false};
    std::atomic<PTimerClock*> fLoopClock{nullptr};
    int32_t fHelpMode = 0;
    std::function<void(const PString&)> fHelpTarget;
    bool fHelpShown = false;
    layer_id fToolTipLayer = 0;
    PPoint fHelpPoint;
    int32_t fHelpSwitch = 0;

    void DrawSubtree(UIElement* element, const PRect& clip, PDrawSurface* renderer);
    void DrawSnapshot(UIElement* element, const PRect& clip, PDrawSurface* renderer);
    void LayOutRoot();
    // The root's smallest size as the native window takes it (unscaled, the override in place of either side
    // it gives).
    PPoint RootMinimum();
    // Whether a top-level window of this height (unscaled) is shorter than the smallest height it last asked
    // for: only a window system that keeps no size hints lets the user make it so. Its parts that scroll
    // then fit into it (RoomHeight), and the window is not grown back to that height: the native window is
    // handed no smallest height above the one it has, so that a resize of the program's own (a width grown
    // to the page's) keeps it, while fHandedMinimum keeps what the page needs. Only a height the window
    // system gave (fHeightFromOutside) holds the window so.
    bool HeldShort(float height);

    // After a layer's layout: a bubble pointing sideways moves up to end at the window's bottom, its tip kept
    // on the target; a shrinking bubble that hangs below its target loses the height it overlaps.
    void KeepBubbleInside(layer_info* layer);
    void KeepLayerInside(layer_info* layer);
    void StopTickThread();

    const WindowBehaviour fBehaviour;
    const WindowType fType;
    PLock fWindowLock;
    std::atomic<bool> fValid{true};
    std::atomic<bool> fQuittingWindow{false};
    PPoint fInitialPosition{-1, -1};
    PPoint fInitialSize{0, 0};
    bool fShown = false;
    PRect fRequestedFrame;
    PRect fPendingDirty;
    bool fDirty = false;
    // Under the window's lock; run by the frame that shows the next drawing.
    std::vector<std::function<void()>> fAfterNextFrame;
    PRect fRestrictedClip;
    UIElement* fRestrictedChild = nullptr;
    std::function<void(UIWindowBase*)> fQuitHandler;
    UIElement* fRoot = nullptr;

    TList<layer_info*> fLayers;
    // The pixels each layer is drawn into before it is blended onto the window, one layer after another:
    // one buffer for all of them, kept from one drawing to the next, since a dragged layer draws at every
    // step and fresh buffers are fresh pages to fault in.
    std::vector<uint32_t> fLayerPixels;
    uint32_t fLayerGroupMask = 0;
    std::atomic<bool> fNeedsRelayout{false};
    std::atomic<bool> fLayersNeedRelayout{false};
    // The root's pass measures afresh even though its request flag was taken at the start of the pass.
    std::atomic<bool> fLayingOutRoot{false};
    UIElement* fRelayoutRequester = nullptr;
    int32_t fSizingMode = 0;
    PPoint fFixedSize;
    PPoint fMinimumSizeOverride;
    // The smallest and largest sizes last handed to the native window; -1 before the first.
    PPoint fHandedMinimum{-1, -1};
    PPoint fHandedMaximum{-1, -1};
    // The window's height (native units) while it is held shorter than it asked for; -1 otherwise.
    float fHeldHeight = -1;
    // Whether the window's height is the one its window system last gave it (the user's resize), not one of
    // the window's own asking. A pass that grows the window posts its resize, and a pass that runs before
    // that resize has landed finds the window still at its old height, under the smallest height just
    // asked for: no user chose that height, and the window must still grow.
    std::atomic<bool> fHeightFromOutside{false};
    // The smallest height last handed to the native window: no more than it has while held short.
    float fNativeMinimumHeight = -1;

private:
    layer_id TopTransientLayer();
    void TickLoop();
    // Under the list's lock.
    void StartTickThreadLocked();
    void WakeTickThread();
    void SweepTimedCallbacks();

    PLock fEditorLock;
    std::atomic<int32_t> fEditState{0};
    std::atomic<bool> fEndingByEnter{false};
    std::function<void(const PString&, bool)> fEditDone;   // guarded by fEditorLock
    std::function<void(const PString&, char)> fEditChange; // guarded by fEditorLock
    std::shared_ptr<UIFlyingTextControl> fEditor;          // guarded by fEditorLock
    static void EditorEntered(UIFlyingTextControl* control, void* window);
    static void EditorChanged(UIFlyingTextControl* control, int32_t key, void* window);

    std::mutex fFeedbackMutex;
    std::vector<std::unique_ptr<FeedbackEntry>> fFeedbackEntries; // guarded by fFeedbackMutex
    std::function<void(UIWindowBase*)> fFeedbackHandler;          // guarded by fFeedbackMutex
    PLooper* fFeedbackLooper = nullptr;                           // guarded by fFeedbackMutex
    std::atomic<layer_id> fFeedbackLayer{0};
    float fBubbleTextWidth[2] = {0, 20};
    void EndFeedbackLooper();
    void NotifyFeedbackChanged();
    UIBubbleLayer* BuildFeedbackBubbleLocked(float rounding, float margin);

    std::atomic<int64_t> fLastUserInput{0}; // on the tick clock; set when the window is made
    std::mutex fTimersMutex;
    std::unique_ptr<PTimer> fTimers; // made on first use
    PLock fTimedLock;
    std::vector<std::unique_ptr<timed_callback>> fTimed; // guarded by fTimedLock
    // While a pass runs, removed entries are only marked, so that the pass's indices stay valid.
    int32_t fTimedPassDepth = 0;         // guarded by fTimedLock
    std::function<int64_t()> fTickClock; // set before ticks start
    bool fManualTicks = false;
    std::thread fTickThread;
    std::mutex fTickMutex;
    std::condition_variable fTickWake;
    bool fStopTick = false; // guarded by fTickMutex
    bool fTickStarted = false;
    bool fTickWakeSignalled = false; // guarded by fTickMutex
};
