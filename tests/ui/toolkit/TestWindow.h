#pragma once

#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A window for toolkit tests: it keeps what the tree asks of it (invalidated rectangles, layout requests)
// and has a real window lock, which a test can bind to another thread to see refusals.
class TestWindow : public UIElementWindow
{
public:
    bool LockWindow() override
    {
        CountTake();
        return fLock.Lock();
    }
    bool TryLockWindow() override
    {
        CountTake();
        return fLock.TryLock();
    }
    void UnlockWindow() override { fLock.Unlock(); }
    void Invalidate(PRect& rect, bool now) override
    {
        if (!rect.IsValid()) return;
        if (now) ++drawnNow;
        rect = rect & bounds;
        if (UpdateCounter() < 0) return;
        invalidated.push_back(rect);
    }
    void RedrawAll() override { ++redrawAll; }
    void RequestLayout(UIElement* element, int32_t mode, uint64_t) override
    {
        ++layoutRequests;
        requester = element;
        lastMode = mode;
        pending = true;
    }
    void RequestLayerLayout(UIElement* layerRoot, UIElement* who, bool naturalSize) override
    {
        layerRequests.push_back({layerRoot, who, naturalSize});
        pending = true;
    }
    bool IsRelayoutPending() override { return pending; }
    UIElement* GetRootElement() override { return root; }
    uint32_t FindLayerOf(UIElement*) override { return 0; }
    bool ContainsElement(UIElement* element) override
    {
        return root != nullptr && (root == element || root->HasDescendant(element));
    }
    bool IsHidden() override { return hidden; }
    PRect GetBounds() override { return bounds; }
    bool GetMouse(PPoint* where, uint32_t* buttons) override
    {
        if (where != nullptr) *where = mouse;
        if (buttons != nullptr) *buttons = mouseButtons;
        return true;
    }
    void* AddTimer(uint64_t, std::function<bool(uint64_t)> callback) override
    {
        timers.push_back(std::move(callback));
        return &timers.back();
    }
    void RunOnUIThread(std::function<void()> function) override { function(); }
    float GetUIScale() override { return 1.0f; }
    bool PostToLooper(const PMessage& message) override
    {
        posted.push_back(std::make_unique<PMessage>(message));
        return true;
    }
    bool WaitForDragOrRelease() override { return dragStarts; }
    // The scripted loops: the tracking loop sees each point of trackPoints in turn; the repeating loop runs
    // on a virtual clock from 0 while it is below pressDuration (µs), at the pointer, and notes its times.
    void TrackMouse(const std::function<void(PPoint)>& function, bool) override
    {
        for (PPoint point : trackPoints)
        {
            mouse = point;
            function(point);
        }
    }
    void RepeatWhilePressed(const std::function<int64_t(PPoint)>& function) override
    {
        for (int64_t t = 0; t < pressDuration;)
        {
            repeatTimes.push_back(t);
            t += std::max<int64_t>(function(mouse), 1);
        }
    }
    void SetChildClip(UIElement* child, const PRect& rect) override
    {
        clipChild = child;
        childClip = rect;
    }
    PTimer* GetTimers() override { return nullptr; }
    Platform* GetPlatform() override { return platform; }
    kit_window GetNativeWindow() override { return native; }
    // Menus answer from the script: the function gets the place and the pop-up and picks the item (null:
    // dismissed); every place asked for is kept.
    UIMenuItem* OpenPopUp(PPoint where, UIPopUp* popUp, UIElement*) override
    {
        popUpPlaces.push_back(where);
        return popUpAnswer ? popUpAnswer(where, popUp) : nullptr;
    }
    void PlatformSmoothResize() override { ++smoothResizes; }
    void PlatformSmoothMove() override { ++smoothMoves; }
    // In-place editing as the window layer runs it, with the editor's side left to the test: it types by
    // calling EditChange and ends the edit with EndEdit. A new edit ends an open one as accepted.
    void StartEditing(PRect rect, const char* text, const char* hint,
                      std::function<void(const PString&, bool)> done,
                      std::function<void(const PString&, char)> change, bool, PFont*, bool,
                      int32_t style) override
    {
        if (editState == 1) EndEdit(true);
        ++editsStarted;
        editRect = rect;
        editText.SetTo(text != nullptr ? text : "");
        editHint = hint != nullptr ? hint : "";
        editStyle = style;
        editDone = std::move(done);
        editChange = std::move(change);
        editState = 1;
    }
    PString GetEditedText() override
    {
        PString copy;
        if (editState == 1) copy.SetTo(editText.String());
        return copy;
    }
    int32_t EditState() const override { return editState; }
    void DropEditing() override
    {
        ++editsDropped;
        editDone = nullptr;
        editChange = nullptr;
        editState = 0;
    }
    void HideHelpText() override { ++helpHidden; }
    void ShowHelpText(const char* text, PPoint point, UIElement* element) override
    {
        helpShown.push_back({text != nullptr ? text : "(none)", point, element});
    }
    // The editor's text changes to text (key 0 unless told).
    void EditChange(const char* text, char key = 0)
    {
        editText.SetTo(text);
        if (editChange) editChange(editText, key);
    }
    void EndEdit(bool accepted)
    {
        auto done = std::move(editDone);
        editDone = nullptr;
        editChange = nullptr;
        PString text;
        text.SetTo(editText.String());
        editState = 0;
        if (done) done(text, accepted);
    }

    // Makes every other thread's lock attempt... and this thread's: the lock now belongs to a thread that
    // does not exist.
    void BindLockElsewhere() { fLock.SetBlockingThread(0x7FFFFFF0); }
    void UnbindLock() { fLock.SetBlockingThread(0); }
    bool LockBoundElsewhere() const { return fLock.BlockingThread() != 0; }
    // Binds the lock elsewhere at the take after n more (0: the next), as an owner does that starts taking
    // the window apart while another thread works in it: from then on even the holder's next take fails.
    void BindLockElsewhereAtTake(int n) { fTakesBeforeBinding = n; }
    // Takes and gives back the lock without waiting; false when someone holds it.
    bool LockIsFree()
    {
        if (!fLock.TryLock()) return false;
        fLock.Unlock();
        return true;
    }
    // Gives the element (a root) this window.
    void Adopt(UIElement* element)
    {
        root = element;
        UIElement::SetWindow(element, this);
    }

    struct help_request
    {
        std::string text; // "(none)" for a null text
        PPoint point;
        UIElement* element;
    };

    struct layer_request
    {
        UIElement* root;
        UIElement* requester;
        bool naturalSize;
    };

    PRect bounds{0, 0, 1000, 1000};
    UIElement* root = nullptr;
    std::vector<PRect> invalidated;
    int redrawAll = 0;
    int layoutRequests = 0;
    int lastMode = -1;
    UIElement* requester = nullptr;
    std::vector<layer_request> layerRequests;
    bool pending = false;
    bool hidden = false;
    PPoint mouse;
    uint32_t mouseButtons = 0;
    std::vector<std::function<bool(uint64_t)>> timers;
    Platform* platform = nullptr;
    kit_window native = 0;
    std::vector<std::unique_ptr<PMessage>> posted;
    bool dragStarts = false;
    int smoothResizes = 0;
    int smoothMoves = 0;
    int drawnNow = 0;
    std::vector<PPoint> trackPoints;
    int64_t pressDuration = 0;
    std::vector<int64_t> repeatTimes;
    UIElement* clipChild = nullptr;
    PRect childClip;
    std::function<UIMenuItem*(PPoint, UIPopUp*)> popUpAnswer;
    std::vector<PPoint> popUpPlaces;
    std::string editHint;
    int32_t editState = 0;
    int editsStarted = 0;
    int editsDropped = 0;
    int helpHidden = 0;
    std::vector<help_request> helpShown;
    PRect editRect;
    PString editText;
    int32_t editStyle = 0;
    std::function<void(const PString&, bool)> editDone;
    std::function<void(const PString&, char)> editChange;

private:
    void CountTake()
    {
        if (fTakesBeforeBinding < 0) return;
        if (fTakesBeforeBinding-- == 0) BindLockElsewhere();
    }

    PLock fLock;
    int fTakesBeforeBinding = -1;
};

// An element that counts what the tree tells it.
class CountingElement : public UIElement
{
public:
    explicit CountingElement(const char* name = nullptr, uint32_t flags = UI_WILL_DRAW)
        : UIElement(PRect(0, 0, 10, 10), name, flags, 1, 64000, 1, 64000, 0, 0)
    {
    }
    void AttachedToWindow() override
    {
        ++attached;
        UIElement::AttachedToWindow();
    }
    void DetachedFromWindow() override
    {
        ++detached;
        UIElement::DetachedFromWindow();
    }
    void AddedToParent() override { ++added; }
    void Notify(uint32_t code) override { notes.push_back(code); }

    int attached = 0;
    int detached = 0;
    int added = 0;
    std::vector<uint32_t> notes;
};
