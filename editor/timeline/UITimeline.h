#pragma once

#include "framework/PRect.h"
#include "model/song/TimeSignature.h"
#include "ui/toolkit/UIElement.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PFormattedText;
class PhraseEditorElement2;

// The ruler strip above a piano roll: the bars and beats of the attached editor's tick range, the play-cursor
// marker and, where the owner asks for it, a selected range. It moves the play position (click, or scrub),
// zooms and scrolls the editor (drag, click-and-hold, double click, wheel) and draws, extends and moves the
// selected range (Ctrl-drag). While tracking, a thread of its own polls a position provider every 25 ms.
//
// Always created and owned by a UITimelineView, which places it, forwards the mouse to it and sets its left
// offset. It reports through the editor's cursor callback, the range-changed callback and the caller-owned
// range variables. Everything but the tracking thread runs on the window's thread.
class UITimeline : public UIElement
{
public:
    // Mode flags.
    static constexpr uint32_t kDrawMarker = 0x1;
    static constexpr uint32_t kNoZoomArea = 0x2; // every click is a position click
    static constexpr uint32_t kRangeEditable = 0x4;
    static constexpr int64_t kTrackingPeriod = 25000; // µs

    UITimeline(uint32_t modeFlags, int32_t position, bool withHelpText);
    ~UITimeline() override;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;

    // Moves the cursor, clamped to the editor's range; the editor's own cursor follows unless skipEditor.
    void SetPosition(int32_t tick, bool drawNow, bool skipEditor);
    int32_t GetPosition() const { return fPosition.load(std::memory_order_acquire); }
    // On starts the tracking thread the first time and resumes it afterwards; off pauses it.
    void EnablePositionTracking(bool on);
    bool TrackingStarted() const { return fTracking != nullptr; }
    bool TrackingActive() const;
    // The provider the tracking thread polls. Before the thread starts it is kept here and handed over at
    // the start; afterwards it replaces the one the thread uses.
    void SetPositionProvider(std::function<int32_t()> provider);
    std::function<int32_t()> GetPositionProvider() const;

    // Both 0 without an editor.
    float TickToX(int32_t tick) const;
    int32_t XToTick(float x) const;
    // The marker's pixels: a pentagon of 2w + 1 columns over the strip's last 2w rows.
    PRect GetCursorRect() const;

    // Fit the editor's whole range into the visible width, animated on the window or at once.
    void ZoomOutAll();
    void ZoomOutAllImmediately();
    // The fitting scale and the scroll back to the start, without relayout or repaint (for a layout pass);
    // false when the visible width or the range gives no scale.
    bool FitWholeRange();
    bool ZoomAnimating() const { return fZoomAnimating.load() != 0; }
    // Whether the roll shows its whole range as the last fit left it; a user's zoom or scroll clears it.
    bool Fitted() const { return fFitted; }
    // For a layout pass: a fitted roll whose visible width changed is fitted again; one whose scale or
    // scroll was changed by other means since the fit is no longer fitted. Whether it fitted.
    bool KeepFitted();

    // Mouse gestures started by MouseDown; each runs until the button is released.
    void ZoomAndDrag(PPoint point);
    void ZoomHorizontally(PPoint point);
    void DragLoopRange(PPoint point, int buttons, int clicks, int modifiers);
    void HandlePositionClick(PPoint point);

    // The element whose frame gives the visible edges and whose data position the ruler scrolls.
    UIElement* ScrollParent();
    // The window the ruler draws in and runs its gestures on: its own, else the editor's or the owner's.
    UIElementWindow* HostWindow() const;

    uint32_t modeFlags = kDrawMarker;
    PhraseEditorElement2* editor = nullptr; // not owned
    // The view that places the ruler without making it a child.
    UIElement* owner = nullptr;
    // The note area starts this far right of the ruler's left edge (the margin width + 1).
    float leftOffset = 33;
    // When above 0, drawing never reaches left of it (the margin below stays clear).
    float clipLeftOffset = 33;
    // Moving the cursor scrolls the editor so that the cursor stays visible; off while the user scrubs.
    uint8_t follow = 1;
    // Called when DragLoopRange changes the selected range.
    std::function<void()> rangeChanged;
    // Caller-owned; the range variables are used only with kRangeEditable, the grid (in 256ths of a quarter
    // note) only for range edits.
    bool* rangeOn = nullptr;
    int32_t* rangeStart = nullptr;
    int32_t* rangeEnd = nullptr;
    int32_t* snapGrid = nullptr;
    int32_t markerHalfWidth = 6;
    // When valid, bars are counted from tick 0 in this signature (a page that edits a phrase of its own
    // signature) instead of the song's.
    TimeSignature ownSignature;

private:
    // Shared by the ruler and its tracking thread; the ruler's pointer is used only while alive holds, under
    // the state's lock.
    struct TrackingState
    {
        std::mutex lock;
        // Held while the thread asks the provider: the ruler's end waits for that call, since what the
        // provider reads (a hub, a renderer) may go right after the ruler.
        std::mutex asking;
        std::function<int32_t()> provider;
        std::atomic<int32_t> lastPosition{0};
        std::atomic<uint8_t> active{0};
        std::atomic<uint8_t> alive{0};
        UITimeline* ruler = nullptr;
    };
    static void PositionTrackingThread(std::shared_ptr<TrackingState> state);
    UIElementWindow* DrawingWindow() const;

    // Scroll x of the element's data position (0 without one) and setting it.
    static float DataX(const UIElement* element);
    static void SetScrollX(UIElement* element, float x, bool relayout);
    PRect GestureRepaintArea();
    void Repaint(PRect area, bool now);
    int32_t TickUnderMouse(float x) const;
    // The upper half of the strip, right of the margin.
    bool InZoomArea(PPoint point);
    // The grid position clicks snap to: the editor's "pesnap" option.
    static int32_t PositionSnap();
    // Scrolls the scroll parent while x is near its edges; whether it did.
    bool ScrollAtEdges(float x);
    float EditorScale() const;
    void SetEditorScale(float scale);
    // One frame of the zoom-out animation; false when it has ended.
    bool ZoomStep();

    std::atomic<int32_t> fPosition{0};
    std::unique_ptr<PFormattedText> fLabel;
    std::shared_ptr<TrackingState> fTracking;
    std::function<int32_t()> fProvider;
    // Keeps the animation step from reaching a ruler that has gone.
    std::shared_ptr<std::atomic<bool>> fAlive = std::make_shared<std::atomic<bool>>(true);
    // Set on the window's thread, cleared by the last animation step on the window's tick thread.
    std::atomic<uint8_t> fZoomAnimating{0};
    float fAnimatedScale = 0;
    float fTargetScale = 0;
    float fAnimatedScrollX = 0;
    float fTargetScrollX = 0;
    bool fFitted = false;
    // The visible width and the scale of the last fit.
    float fFitWidth = 0;
    float fFitScale = 0;
};
