#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "framework/PValue.h"
#include "framework/TList.h"
#include "ui/toolkit/UIElementFlags.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Context;
class PDrawSurface;
class PMessage;
class UIElement;
class UIElementWindow;
class UIString;

// Optional callbacks of an element, made by the first hook setter.
struct ui_element_hooks
{
    std::function<void(UIElement*, PMessage*)> messageDropped;
    std::function<void(UIElement*, float, int)> mouseWheel;
    std::function<void(UIElement*, PPoint, int, int, int)> mouseDown;
    std::function<void(UIElement*, PPoint)> mouseUp;
    std::function<void(UIElement*, PPoint)> helpText;
    std::function<void(UIElement*)> detached;
};

// Switches a layout between two arrangements when the width (or height) crosses a threshold.
struct ui_size_switch
{
    bool enabled = false;
    bool useWidth = true;
    // >= 0 the value itself; -1 the element's minimum, -2 its preferred size on the compared axis.
    float threshold = 0;
    // 1 hide first when small; 2 swap first and second; 3 first horizontal when large, vertical when small;
    // 4 the reverse of 3.
    int32_t mode = 1;
    int32_t state = 0; // 0 undecided, 1 at or below the threshold, 2 above it
    UIElement* first = nullptr;
    UIElement* second = nullptr;
};

// The scroll model of an element that shows a part of something larger.
struct ui_data_position
{
    PRect dataRect;   // view mode: the data's extent; content mode: the viewport
    PPoint scroll;    // view mode: data coordinates of the visible top-left; content mode: the offset
    PPoint remainder; // requested minus rounded position
    PRect insets{0, 0, 0, 0};
    PPoint zoom{1, 1};
    UIElement* horizontalBar = nullptr; // not owned
    UIElement* verticalBar = nullptr;   // not owned
};

// The base of every widget and group: a rectangle in window coordinates with a parent, ordered children,
// flags, size limits and layout rules for the layout engine, a hide counter and an enabled flag. A parent
// owns its children and its overlays.
//
// A tree belongs to its window's thread. Another thread changes it only under the window lock; operations
// that cannot take the lock leave the tree as it is and say so.
class UIElement
{
public:
    UIElement(const PRect& frame, const char* name, uint32_t flags, float minWidth, float maxWidth,
              float minHeight, float maxHeight, float weight, float ortho);
    UIElement(uint32_t flags, float weight);
    UIElement(int32_t groupKind, const char* name, float weight, float ortho);
    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;
    virtual ~UIElement();

    // Virtual operations with the defaults of a plain element.
    virtual void AddedToParent() {}
    virtual void AttachedToWindow();
    virtual void DetachedFromWindow();
    virtual void UpdateLayout();
    virtual void Draw(PDrawSurface*) {}
    virtual void DrawAfterChildren(PDrawSurface*) {}
    // The children that can meet the clip, for an element that knows (null: look at every child). The
    // window still checks each one it gets.
    virtual const std::vector<UIElement*>* ChildrenToDraw(const PRect&) { return nullptr; }
    virtual void MouseDown(PPoint, int /*buttons*/, int /*clicks*/, int /*modifiers*/) {}
    virtual void MouseUp(PPoint) {}
    virtual void MouseMoved(PPoint point, UITransitMode mode, PMessage* message);
    virtual void MouseWheel(PPoint point, float delta, int modifiers);
    virtual void Trackpad(PPoint point, float dx, float dy, int modifiers);
    virtual bool AcceptsMouseDown(PPoint) { return true; }
    virtual void GlobalMouseMoved(PPoint, PMessage*) {}
    virtual void GlobalMouseDown(PPoint, int, int, int) {}
    virtual void GlobalMouseUp(PPoint, int, int, int) {}
    virtual void MessageDropped(PPoint point, PMessage* message);
    virtual void CalculateLimits();
    virtual bool LayoutChildren(float width, float height);
    virtual void CalculateGroupLimits();
    virtual void UpdateHelpText(PPoint point);
    virtual void Notify(uint32_t) {}
    virtual bool ContainsPoint(PPoint point);
    virtual void UpdateMousePosition(PPoint position, bool clamp);

    // Tree.
    UIElement* AddChild(UIElement* child, int index = -1);
    // Appends a text label in the default font, the text colour and line spacing; returns it. A null text is
    // an empty label.
    UIString* AddTextLine(const char* text);
    UIElement* AttachChild(UIElement* child);
    UIElement* AddChildren(UIElement* a, UIElement* b);
    UIElement* AddChildren(UIElement* a, UIElement* b, UIElement* c, UIElement* d = nullptr,
                           UIElement* e = nullptr);
    int RemoveChild(UIElement* child, bool relayout = true);
    int DetachChild(UIElement* child);
    int ReplaceChild(UIElement* old, UIElement* replacement);
    // False, changing nothing, when the element is in a window whose lock cannot be taken.
    bool RemoveAllChildren(bool relayout, bool deleteChildren);
    void DetachAllChildren();
    bool AddOverlay(UIElement* element);
    void RemoveOverlays();
    UIElement* ChildAt(int index) const;
    int CountChildren() const { return fChildren ? fChildren->CountItems() : 0; }
    int IndexOfChild(UIElement* child) const { return fChildren ? fChildren->IndexOf(child) : -1; }
    UIElement* OverlayAt(int index) const { return fOverlays ? fOverlays->ItemAt(index) : nullptr; }
    int CountOverlays() const { return fOverlays ? fOverlays->CountItems() : 0; }
    UIElement* FindChild(const char* name) const;
    UIElement* FindIf(const std::function<bool(UIElement*)>& predicate, UIElement* start = nullptr);
    bool HasDescendant(const UIElement* element) const;
    void NotifySubtree(uint32_t code);
    UIElement* Parent() const { return fParent; }
    UIElement* TopAncestor();

    // Gives the element and its subtree the window; with a window, every element not yet attached is
    // attached. False, changing nothing, when the window (old or new) is locked by another thread.
    static bool SetWindow(UIElement* element, UIElementWindow* window);
    UIElementWindow* Window() const { return fWindow; }
    // The same for another thread (a loader asking which window's lock to take), while the window's thread
    // may move the element to another window: the tree's changes store the window atomically.
    UIElementWindow* WindowFromAnyThread() const
    {
        return std::atomic_ref(const_cast<UIElementWindow*&>(fWindow)).load(std::memory_order_acquire);
    }
    bool IsAttached() const { return fAttached; }

    // Names, help and context.
    const char* GetName() const { return fName.get(); }
    UIElement* SetName(const char* name);
    UIElement* SetHelpText(const char* text);
    UIElement* SetHelpText(const PString& text);
    const PString& HelpText() const { return fHelpText; }
    void SetHelpElement(UIElement* element);
    UIElement* HelpElement() const { return fHelpElement; }
    Context* GetContext() const;
    void SetContext(Context* context) { fContext = context; }

    // Hooks.
    void SetMessageDroppedHook(std::function<void(UIElement*, PMessage*)> hook);
    void SetMouseWheelHook(std::function<void(UIElement*, float, int)> hook);
    void SetMouseDownHook(std::function<void(UIElement*, PPoint, int, int, int)> hook);
    void SetMouseUpHook(std::function<void(UIElement*, PPoint)> hook);
    void SetHelpTextHook(std::function<void(UIElement*, PPoint)> hook);
    void SetDetachedHook(std::function<void(UIElement*)> hook);
    ui_element_hooks* Hooks() const { return fHooks.get(); }

    // Visibility and enabling.
    void Hide();
    void Show();
    void SetHideCount(int count);
    int HideCount() const { return fHideCount; }
    bool IsHidden() const { return fHideCount > 0; }
    bool IsHiddenInParent(const UIElement* reference = nullptr) const;
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    // Flags.
    uint32_t Flags() const { return fFlags; }
    void SetFlags(uint32_t flags) { fFlags = flags; }
    void AddFlags(uint32_t flags) { fFlags |= flags; }
    void ClearFlags(uint32_t flags) { fFlags &= ~flags; }
    bool HasFlags(uint32_t flags) const { return (fFlags & flags) == flags; }

    // Geometry.
    PRect GetFrame() const { return fFrame; }
    // Sets the frame without moving children or invalidating: the layout places elements this way.
    void SetFrame(const PRect& frame) { fFrame = frame; }
    PRect ClipRect() const { return fClipRect; }
    void SetClipRect(const PRect& clip) { fClipRect = clip; }
    static void MoveTo(UIElement* element, PPoint topLeft, bool invalidate);
    static void ResizeTo(UIElement* element, float width, float height, bool invalidate);
    void MoveTo(PPoint topLeft, bool invalidate = true) { MoveTo(this, topLeft, invalidate); }
    void ResizeTo(float width, float height, bool invalidate = true)
    {
        ResizeTo(this, width, height, invalidate);
    }
    void Invalidate(bool now = false);

    // Layout.
    UIElement* SetSizeLimits(float minW, float maxW, float minH, float maxH, float weight, float ortho);
    UIElement* SetMargins(float left, float top, float right, float bottom);
    UIElement* SetGroupKind(int32_t kind);
    UIElement* SetSpacing(float spacing);
    UIElement* AddLayoutRule(uint16_t word, float factor);
    void ClearLayoutRules();
    UIElement* FixSizeToPreferred();
    UIElement* FixHeightToPreferred();
    UIElement* SetFixedWidth(float width);
    void ApplyLimitsAndRules();
    static void RequestRelayout(UIElement* element, int32_t mode = 0, const uint64_t* extra = nullptr);
    void RequestRelayout() { RequestRelayout(this, 0, nullptr); }
    void RecalculateLayout(float width, float height);
    bool UpdateSizeSwitch(float width, float height);
    void SetSizeSwitch(std::unique_ptr<ui_size_switch> sizeSwitch) { fSizeSwitch = std::move(sizeSwitch); }
    ui_size_switch* SizeSwitch() const { return fSizeSwitch.get(); }
    void AlignLabelGroups();
    UIElement* AddLabeledChild(const char* caption, UIElement* element, int width);

    struct child_limits
    {
        float largestMinW = 0, largestMinH = 0, largestMaxW = 0, largestMaxH = 0;
        float smallestMaxW = 100000, smallestMaxH = 100000;
        float sumMinW = 0, sumMinH = 0, sumMaxW = 0, sumMaxH = 0, sumPrefW = 0, sumPrefH = 0;
        float largestPrefW = 0, largestPrefH = 0, sumWeights = 0;
        int participating = 0;
    };
    child_limits GatherChildLimits(bool recompute);
    // A child that takes part in this element's limits and placement.
    bool Participates(const UIElement* child) const;

    float MinWidth() const { return fMinWidth; }
    float MaxWidth() const { return fMaxWidth; }
    float MinHeight() const { return fMinHeight; }
    float MaxHeight() const { return fMaxHeight; }
    float PreferredWidth() const { return fPreferredWidth; }
    float PreferredHeight() const { return fPreferredHeight; }
    // The limits the owner fixed; the measured limits never pass them.
    float HardMinWidth() const { return fHardMinWidth; }
    float HardMaxWidth() const { return fHardMaxWidth; }
    float HardMinHeight() const { return fHardMinHeight; }
    float HardMaxHeight() const { return fHardMaxHeight; }
    void SetPreferredSize(float width, float height)
    {
        fPreferredWidth = width;
        fPreferredHeight = height;
    }
    // Sets the four limits without their hard limits, as widgets measuring their content do.
    void SetLimits(float minW, float maxW, float minH, float maxH)
    {
        fMinWidth = minW;
        fMaxWidth = maxW;
        fMinHeight = minH;
        fMaxHeight = maxH;
    }
    float Weight() const { return fWeight; }
    float Ortho() const { return fOrtho; }
    float Spacing() const { return fSpacing; }
    int32_t GroupKind() const { return fGroupKind; }
    PRect Margins() const { return {fMargins[0], fMargins[1], fMargins[2], fMargins[3]}; }
    uint16_t RuleWord(int slot) const { return slot >= 0 && slot < 8 ? fRuleWords[slot] : 0; }
    float RuleFactor(int slot) const { return slot >= 0 && slot < 8 ? fRuleFactors[slot] : 0; }

    // Data position (scroll model).
    void SetDataInsets(const PRect& insets);
    void SetDataRect(const PRect& rect, bool invalidate);
    PRect GetVisibleDataRect();
    PPoint GetDataPosition() const;
    void SetContentDataRect(const PRect& viewport);
    void ClampContentScroll();
    void SetContentScroll(PPoint position, bool clamp);
    // The record the data position operations use: the parent's with UI_USE_PARENTS_DATAPOSITION.
    ui_data_position* DataPosition() const;
    ui_data_position* OwnDataPosition() const { return fDataPosition.get(); }
    ui_data_position* MakeDataPosition();
    void SetScrollBars(UIElement* horizontal, UIElement* vertical);

    // Hit search below this element (its own rectangle included); null when nothing takes the point.
    UIElement* FindElementAt(PPoint point, UISearchKind kind, uint32_t what);

    // Other.
    UIElement* SetUserData(void* data)
    {
        fUserData = data;
        return this;
    }
    void* GetUserData() const { return fUserData; }
    void* GetUserData2() const { return fUserData2; }
    void SetUserData2(void* data) { fUserData2 = data; }
    PValue& Value() { return fValue; }
    uint32_t DropType(int index) const { return index >= 0 && index < 4 ? fDropTypes[index] : 0; }
    void SetDropType(int index, uint32_t what)
    {
        if (index >= 0 && index < 4) fDropTypes[index] = what;
    }

protected:
    // Takes the window lock when in a window; *taken tells whether to release it. False when in a window
    // whose lock is refused.
    bool TakeWindowLock(bool* taken) const;
    void ReleaseWindowLock(bool taken) const;
    // AddChild, and DetachChild for every child the predicate names in one pass, for a caller that holds the
    // window's lock already. A change made of many
    // takes of the lock could be refused halfway (another thread binding the lock meanwhile refuses even a
    // holder's next take) and leave children half moved; taken once for the whole change, it cannot.
    // AddChildHeld does nothing and returns false for a child that has a parent.
    bool AddChildHeld(UIElement* child, int index = -1);
    void DetachChildrenIfHeld(const std::function<bool(UIElement*)>& leaving);
    // Detaches the subtree from its window, depth first.
    static void DetachFromWindow(UIElement* element);
    // Clears the window's pressed and hover elements below this element and drops e from its listener lists.
    void ForgetInWindow(UIElement* removed);
    void InvalidateRect(PRect rect, bool now = false) const;

    struct search_state;
    void SearchBelow(PPoint point, UISearchKind kind, uint32_t what, int depth, search_state& state);
    bool IsSearchCandidate(PPoint point, UISearchKind kind, uint32_t what) const;

    // Placement along one axis for HORIZONTAL, VERTICAL and VERTICAL_MATRIX.
    bool LayoutLine(bool vertical, float innerW, float innerH);
    // ReplaceChild put the replacement where old was: what the group keeps of its children follows it.
    virtual void ChildReplaced(const UIElement* /*old*/, const UIElement* /*replacement*/) {}
    void CalculateMatrixColumns(float* minWidth);

    uint32_t fDropTypes[4] = {0, 0, 0, 0};
    std::unique_ptr<ui_element_hooks> fHooks;
    Context* fContext = nullptr;
    uint16_t fRuleWords[8] = {};
    float fRuleFactors[8] = {};
    std::unique_ptr<ui_size_switch> fSizeSwitch;
    UIElementWindow* fWindow = nullptr;
    UIElement* fParent = nullptr;
    uint32_t fFlags = 0;
    std::unique_ptr<char[]> fName;
    PString fHelpText;
    UIElement* fHelpElement = nullptr;
    int32_t fHideCount = 0;
    bool fEnabled = true;
    bool fAttached = false;
    float fMinWidth = 1, fMaxWidth = 64000, fMinHeight = 1, fMaxHeight = 64000;
    float fPreferredWidth = -1, fPreferredHeight = -1;
    float fWeight = 0;
    float fOrtho = 0;
    float fHardMinWidth = 1, fHardMaxWidth = 64000, fHardMinHeight = 1, fHardMaxHeight = 64000;
    float fLayoutSize = 0;
    bool fLayoutFixed = false;
    float fMargins[4] = {0, 0, 0, 0};
    int32_t fGroupKind = 0;
    float fSpacing;
    PRect fFrame{0, 0, 1, 1};
    PRect fClipRect;
    std::unique_ptr<TList<UIElement*>> fChildren;
    std::unique_ptr<TList<UIElement*>> fOverlays;
    std::unique_ptr<ui_data_position> fDataPosition;
    void* fUserData = nullptr;
    void* fUserData2 = nullptr;
    PValue fValue;

private:
    // SetWindow's walk, for a caller that holds the locks it needs.
    static void GiveWindow(UIElement* element, UIElementWindow* window);
    static void ShiftDescendants(UIElement* element, int delta, uint32_t code);
    void ApplyRule(uint16_t word, float factor);
    void WriteRuleTarget(uint16_t target, float value);
    float RuleSource(uint16_t source, float factor) const;
};

// x times the UI base font size (12 plus the user's size offset), rounded.
float UIScale(float x);
float UIScale(double x);
float UIScale(int x);

// The triangle of dots at a bottom-right corner that shows where a panel can be resized.
void DrawResizeGrip(PDrawSurface* renderer, PPoint corner);
