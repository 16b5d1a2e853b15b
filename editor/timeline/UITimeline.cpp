// The ruler's drawing, coordinates, cursor, position tracking and zoom-out; its gestures are in
// UITimelineMouse.cpp.
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"

#include "editor/TESKEditor.h"
#include "editor/TimelineTheme.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/ActiveTimelineSettings.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PThread.h"
#include "model/song/Song.h"
#include "model/song/TimeSignature.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace
{
constexpr const char* kRulerHelpText =
    "Ctrl-drag or click-and-hold: Zoom Timeline\nAlt-drag: Move Timeline Horizontally";

// The smallest rectangle holding both; an empty operand adds nothing.
PRect JoinRects(const PRect& a, const PRect& b)
{
    if (!a.IsValid()) return b;
    if (!b.IsValid()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. Positions left of the zero
// point therefore round the same way as those right of it.
float RulerNearest(double value)
{
    return static_cast<float>(std::floor(value + 0.5));
}
} // namespace

UITimeline::UITimeline(uint32_t flags, int32_t position, bool withHelpText)
    : UIElement(PRect(0, 0, 0, 0), "timeline",
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW |
                    (withHelpText ? UI_SHOW_HELP_TEXT : 0u),
                0, 0, 0, 0, 0, 0),
      modeFlags(flags), fPosition(position),
      fLabel(std::make_unique<PFormattedText>("1", nullptr, 0xFF000000))
{
    if (withHelpText) SetHelpText(kRulerHelpText);
    // Cut to whole pixels because Draw builds the marker row by row from this number and
    // GetCursorRect derives the repaint area from the same one.
    markerHalfWidth = static_cast<int32_t>(PFontManager::ScaleSize(0.5f));
}

// The tracking thread is not joined. It shares ownership of the tracking state, so it can wake
// after the ruler is gone, find alive at 0 and end by itself.
UITimeline::~UITimeline()
{
    // The zoom timer's step holds its own reference to this flag and reads it before touching the
    // ruler, so a step that comes late ends the timer.
    fAlive->store(false);
    if (fTracking)
    {
        // The thread uses the ruler only under this lock and while alive holds.
        std::lock_guard guard(fTracking->lock);
        fTracking->alive.store(0);
        fTracking->active.store(0);
        fTracking->ruler = nullptr;
    }
    if (fTracking)
    {
        // A provider call in flight ends before what it reads may go.
        std::lock_guard asked(fTracking->asking);
        // The state's lock was released above before waiting for asking. A provider that itself
        // calls GetPositionProvider needs that lock, and holding it during the wait would block
        // both sides.
        std::lock_guard guard(fTracking->lock);
        fTracking->provider = nullptr;
    }
}

// The element whose data position is the horizontal scroll. The chain ends in the ruler itself, so
// callers use the result without a null check.
UIElement* UITimeline::ScrollParent()
{
    if (editor != nullptr && editor->Parent() != nullptr) return editor->Parent();
    if (Parent() != nullptr) return Parent();
    return owner != nullptr ? owner : this;
}

UIElementWindow* UITimeline::HostWindow() const
{
    if (Window() != nullptr) return Window();
    if (editor != nullptr && editor->Window() != nullptr) return editor->Window();
    return owner != nullptr ? owner->Window() : nullptr;
}

// Null reads as unscrolled, which lets Draw pass the editor's parent without testing it.
float UITimeline::DataX(const UIElement* element)
{
    return element != nullptr ? element->GetDataPosition().x : 0.0f;
}

// Keeps the vertical scroll as it is. Without relayout, or outside a window, only the stored
// position changes.
void UITimeline::SetScrollX(UIElement* element, float x, bool relayout)
{
    element->UpdateMousePosition(PPoint(x, element->GetDataPosition().y), false);
    if (relayout && element->Window() != nullptr) element->Window()->RequestLayout(element, 0, 0);
}

float UITimeline::EditorScale() const
{
    return editor != nullptr ? editor->pixelsPerQuarter : 64.0f;
}

// The editor has the last word on the scale, so the fitting code reads it back through EditorScale
// instead of remembering the value it passed.
void UITimeline::SetEditorScale(float scale)
{
    if (editor == nullptr) return;
    editor->SetHorizontalZoom(scale);
    // The view's content width follows at once: a scroll bar drawn before the view would otherwise hold the
    // new scroll to the old width.
    if (auto* view = dynamic_cast<UITimelineView*>(owner)) view->PlaceEditor();
}

void UITimeline::Repaint(PRect area, bool now)
{
    UIElementWindow* window = HostWindow();
    if (window != nullptr && area.IsValid()) window->Invalidate(area, now);
}

// A quarter is 256 ticks. With the view starting at 0 and 64 pixels per quarter, tick 100 lies 25
// pixels into the content, and the scroll, frame and left offset are added to that. Only the
// tick's own part is rounded.
float UITimeline::TickToX(int32_t tick) const
{
    if (editor == nullptr) return 0;
    return RulerNearest((static_cast<double>(tick) - editor->viewStartTick) * editor->pixelsPerQuarter /
                        256.0) +
           DataX(editor) + fFrame.left + leftOffset;
}

// The reverse of TickToX: 25 pixels at 64 per quarter give 6400 / 64 = tick 100. Points left of
// the content give the view's first tick, but there is no upper limit here; SetPosition clamps to
// the end. When a quarter has fewer than 256 pixels, several ticks share a pixel and the way back
// can return a neighbour.
int32_t UITimeline::XToTick(float x) const
{
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones, before the division below.
    if (editor == nullptr || !(editor->pixelsPerQuarter > 0)) return 0;
    const float pixels = std::max(0.0f, x - leftOffset - (DataX(editor) + fFrame.left));
    const double ticks = std::trunc(static_cast<double>(pixels) * 256.0) / editor->pixelsPerQuarter;
    return static_cast<int32_t>(std::trunc(ticks + editor->viewStartTick));
}

// Must cover what Draw paints for the marker, or moving it leaves remains. With a half width of 4
// and x at 100 it spans 96 to 105, right edge excluded: nine columns, eight rows.
PRect UITimeline::GetCursorRect() const
{
    const float x = TickToX(GetPosition());
    const auto w = static_cast<float>(markerHalfWidth);
    return {x - w, fFrame.bottom - 2 * w, x + w + 1, fFrame.bottom};
}

void UITimeline::Draw(PDrawSurface* surface)
{
    TESKEditor* main = TESKEditor::Current();
    if (editor == nullptr || surface == nullptr || main == nullptr) return;
    const PRect saved = surface->Clip();
    if (clipLeftOffset > 0)
    {
        PRect clip = saved;
        // Only ever narrows the clip the caller set; the saved one is put back at the end of Draw.
        clip.left = std::max(clip.left, DataX(editor->Parent()) + fFrame.left + clipLeftOffset);
        surface->SetClip(clip);
    }

    const int32_t start = editor->viewStartTick;
    const int32_t end = editor->viewEndTick;
    TimeSignature signature = TimeSignature::FourFour();
    int32_t barCountStart = 0;
    int32_t firstBar = 0;
    // An own signature wins over the song's and counts its bars from tick 0. Otherwise the section
    // holding the view's first tick supplies the signature, and that one signature is used for the
    // whole visible range.
    if (ownSignature.IsValid())
        signature = ownSignature;
    else if (Song* song = main->GetSong())
    {
        signature = song->GetTimeSignatureAt(start);
        barCountStart = song->GetSignatureSectionStart(start);
        // The labels go on counting the song's bars across its signature changes.
        song->GetBarAndBeatAt(barCountStart, &firstBar, nullptr, nullptr, nullptr);
    }
    if (!signature.IsValid()) signature = TimeSignature::FourFour();
    const bool rangeShown = (modeFlags & kRangeEditable) != 0 && rangeOn != nullptr && *rangeOn;
    const TimelineSettings& settings = ActiveTimelineSettings();
    main->Timeline().DrawTimelineRuler(
        surface, fFrame, leftOffset, DataX(editor), start, end - start, editor->pixelsPerQuarter, rangeShown,
        rangeStart != nullptr ? *rangeStart : 0, rangeEnd != nullptr ? *rangeEnd : 0, fLabel.get(),
        settings.primaryFormat, settings.displayBarsOnly, static_cast<uint8_t>(signature.numerator),
        signature.denominator, barCountStart, firstBar);

    const int32_t position = GetPosition();
    // Both ends count as inside, so a position clamped to the view's end still shows its marker.
    if ((modeFlags & kDrawMarker) != 0 && start <= position && position <= end)
    {
        // A pentagon pointing down, its tip on the strip's last row.
        const float x = TickToX(position);
        const int32_t w = markerHalfWidth;
        const uint32_t fill = timeline_theme::Colour(timeline_theme::kPlayhead);
        // Rows run from the bottom up. With w = 4, row 0 is three pixels wide, rows 1 to 3 gain
        // one pixel on either side up to nine, rows 4 to 6 keep that width, and row 7 is the black
        // top edge, one pixel shorter at both ends.
        for (int32_t i = 0; i < 2 * w; ++i)
        {
            const float y = fFrame.bottom - 1 - static_cast<float>(i);
            const auto half = static_cast<float>(std::min(i, w - 1));
            const float left = x - 1 - half;
            const float right = x + 1 + half; // inclusive
            if (i == 2 * w - 1)
            {
                surface->FillRect(PRect(left + 1, y, right, y + 1), pixel_mode::Blend, 0xFF000000);
                continue;
            }
            surface->FillRect(PRect(left, y, left + 1, y + 1), pixel_mode::Blend, 0xFF000000);
            surface->FillRect(PRect(right, y, right + 1, y + 1), pixel_mode::Blend, 0xFF000000);
            surface->FillRect(PRect(left + 1, y, right, y + 1), pixel_mode::Blend, fill);
        }
    }
    surface->SetClip(saved);
}

// The areas before and after the move are joined and repainted together. Old rectangles have to be
// taken before the position or the editor's marker tick changes, since both are computed from the
// current values.
void UITimeline::SetPosition(int32_t tick, bool drawNow, bool skipEditor)
{
    if (editor != nullptr)
        tick = std::clamp(tick, editor->viewStartTick, std::max(editor->viewStartTick, editor->viewEndTick));
    PRect old = GetCursorRect();
    fPosition.store(tick, std::memory_order_release);
    // Tells the tracking thread what is already shown, so a provider that reports this same tick
    // causes no second move.
    if (fTracking) fTracking->lastPosition.store(tick);
    PRect now = GetCursorRect();
    if (!skipEditor && editor != nullptr)
    {
        old = JoinRects(old, editor->GetPositionMarkerRect());
        editor->positionMarkerTick = tick;
        if (editor->callbacks.ownPositionSet) editor->callbacks.ownPositionSet(editor);
        now = JoinRects(now, editor->GetPositionMarkerRect());
    }
    if (follow != 0 && editor != nullptr)
    {
        UIElement* parent = ScrollParent();
        const PRect visible = parent->GetFrame();
        // Scrolls when the marker gets within 32 pixels of the right edge or disappears behind the
        // left offset. The new scroll puts the tick at the start of the content area: tick 1024 at
        // 64 pixels per quarter scrolls to 256.
        if (now.left > visible.right - 32 || now.right < visible.left + leftOffset)
        {
            SetScrollX(parent,
                       RulerNearest((static_cast<double>(tick) - editor->viewStartTick) *
                                    editor->pixelsPerQuarter / 256.0),
                       true);
            // Scrolling shifts everything visible, so the two marker rectangles no longer suffice.
            const PRect both = JoinRects(visible, fFrame);
            Repaint(both, false);
            old = both;
        }
    }
    Repaint(JoinRects(old, now), drawNow);
}

// Prefers the editor's window, since a cursor move repaints the editor's marker as well. May be
// null, and both users test for that.
UIElementWindow* UITimeline::DrawingWindow() const
{
    if (editor != nullptr && editor->Window() != nullptr) return editor->Window();
    if (UIElementWindow* window = HostWindow()) return window;
    TESKEditor* main = TESKEditor::Current();
    return main != nullptr ? main->GetWindow() : nullptr;
}

bool UITimeline::TrackingActive() const
{
    return fTracking != nullptr && fTracking->alive.load() != 0 && fTracking->active.load() != 0;
}

// The provider lives in fProvider until tracking is first enabled and in the shared state from
// then on. The thread calls a copy, so a call to the former provider may still be running when
// this returns.
void UITimeline::SetPositionProvider(std::function<int32_t()> provider)
{
    if (fTracking)
    {
        std::lock_guard guard(fTracking->lock);
        fTracking->provider = std::move(provider);
    }
    else
        fProvider = std::move(provider);
}

std::function<int32_t()> UITimeline::GetPositionProvider() const
{
    if (fTracking)
    {
        std::lock_guard guard(fTracking->lock);
        return fTracking->provider;
    }
    return fProvider;
}

namespace
{
struct tracking_start
{
    std::function<void()> body;
};

// Takes ownership of the start block; the creator deletes it only when the thread could not be
// started.
uint32_t RunTrackingThread(void* parameter)
{
    std::unique_ptr<tracking_start> start(static_cast<tracking_start*>(parameter));
    start->body();
    return 0;
}
} // namespace

// Switching off only pauses: the thread goes on sleeping and checking, and switching on again just
// sets the flag.
void UITimeline::EnablePositionTracking(bool on)
{
    if (on)
    {
        // A thread that ended on its own (its window stopped) is replaced by a new one.
        if (fTracking && fTracking->alive.load() != 0)
        {
            fTracking->active.exchange(1);
            return;
        }
        // A fresh state instead of a reset one: the thread that ended may still be clearing the
        // provider in its own state, and must not clear the new one.
        auto state = std::make_shared<TrackingState>();
        state->ruler = this;
        if (fTracking)
        {
            std::lock_guard guard(fTracking->lock);
            state->provider = std::move(fTracking->provider);
            fTracking->ruler = nullptr;
        }
        else
            state->provider = std::move(fProvider);
        state->lastPosition.store(GetPosition());
        state->alive.store(1);
        state->active.store(1);
        // The captured pointer keeps the state alive for as long as the thread's body exists, even
        // past the ruler.
        auto* start = new tracking_start{[state] { PositionTrackingThread(state); }};
        PThread thread;
        if (thread.Create("timeline tracking", RunTrackingThread, kThreadLevelNormal, start) != 0 ||
            thread.Resume() != 0)
        {
            delete start;
            std::lock_guard guard(state->lock);
            fProvider = std::move(state->provider);
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "the timeline's tracking thread could not be started");
        }
        fTracking = std::move(state);
        return;
    }
    if (!fTracking) return;
    // Taking the lock makes the pause wait for a cursor move the thread is making.
    UIElementWindow* window = DrawingWindow();
    // The thread moves the cursor under the window lock, so with that lock held no move is half
    // done when active drops. Without a window the flag is simply cleared.
    const bool locked = window != nullptr && window->LockWindow();
    fTracking->active.exchange(0);
    if (locked) window->UnlockWindow();
}

// Wakes once per period, asks the provider and moves the cursor only if the answer differs from
// the last position. The state's lock is released before the provider is called and before the
// window is locked. The window's thread may hold the window lock while it takes the state's, so
// waiting for them in the opposite order could deadlock.
void UITimeline::PositionTrackingThread(std::shared_ptr<TrackingState> state)
{
    while (state->alive.load() != 0)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(kTrackingPeriod));
        if (state->alive.load() == 0) break;
        if (state->active.load() == 0) continue;
        TESKEditor* main = TESKEditor::Current();
        if (main == nullptr || main->GetAudioRenderer() == nullptr) continue;
        UIElementWindow* window = nullptr;
        std::function<int32_t()> provider;
        {
            std::lock_guard guard(state->lock);
            if (state->ruler == nullptr || state->alive.load() == 0 || state->active.load() == 0) continue;
            window = state->ruler->DrawingWindow();
            provider = state->provider;
        }
        if (window == nullptr) continue;
        // Without a provider this stays equal to the last position, and the round ends at the
        // comparison below.
        int32_t position = state->lastPosition.load();
        if (provider)
        {
            std::lock_guard asked(state->asking);
            // Tested with asking held: the destructor clears alive before it waits for asking, so
            // no new provider call starts once that wait is over.
            if (state->alive.load() == 0) break;
            position = provider();
        }
        if (position == state->lastPosition.load()) continue;
        if (auto* base = dynamic_cast<UIWindowBase*>(window); base != nullptr && !base->IsValid()) break;
        if (!window->LockWindow()) break;
        {
            std::lock_guard guard(state->lock);
            // Checked again because the ruler may have been destroyed or paused while the thread
            // waited for the window lock.
            if (state->ruler != nullptr && state->alive.load() != 0 && state->active.load() != 0)
                state->ruler->SetPosition(position, true, false);
        }
        window->UnlockWindow();
    }
    // Lets the next EnablePositionTracking see that a new thread is needed, whichever break ended
    // the loop.
    state->alive.store(0);
    std::lock_guard guard(state->lock);
    state->provider = nullptr;
}

void UITimeline::ZoomOutAll()
{
    if (editor == nullptr) return;
    UIElement* parent = ScrollParent();
    const float available = parent->GetFrame().Width() - leftOffset;
    const int32_t length = editor->viewEndTick - editor->viewStartTick;
    // An empty range has no scale that fits it: nothing to do.
    if (available <= 16 || length <= 0) return;
    // Leaves 16 pixels free and rounds down to a whole scale: 1000 pixels available and 16384
    // ticks give 984 * 256 / 16384 = 15.375, so 15. Below 1 the range is too long to fit and the
    // zoom stays.
    const float target = std::floor((available - 16) * (256.0f / static_cast<float>(length)));
    if (target < 1) return;
    UIElementWindow* window = HostWindow();
    if (window == nullptr)
    {
        ZoomOutAllImmediately();
        return;
    }
    // Fitted from now on: a resize during the animation fits again once it has ended.
    fFitted = true;
    // The width at the start, not at the end: a resize during the animation then shows up as a
    // difference in KeepFitted.
    fFitWidth = parent->GetFrame().Width();
    fAnimatedScale = EditorScale();
    fTargetScale = target;
    fAnimatedScrollX = DataX(parent);
    fTargetScrollX = 0;
    if (fZoomAnimating.load() != 0) return; // the running step moves to the new target
    // Marked before the step is registered: the first steps may run, and the last one end the animation,
    // before AddTimer returns.
    fZoomAnimating.store(1);
    std::shared_ptr<std::atomic<bool>> alive = fAlive;
    void* step = window->AddTimer(0,
                                  [alive, window, this](uint64_t)
                                  {
                                      if (!window->LockWindow()) return false;
                                      // The alive test has to come first, as it needs only the
                                      // captured flag while ZoomStep uses the ruler. Returning
                                      // false ends the timer.
                                      const bool goesOn = alive->load() && ZoomStep();
                                      window->UnlockWindow();
                                      return goesOn;
                                  });
    if (step == nullptr)
    {
        fZoomAnimating.store(0);
        ZoomOutAllImmediately();
    }
}

// Covers a fifth of the remaining distance per step, so it slows towards the end: from 64 to 16
// the first steps give 54.4 and 46.72. That approach would go on in ever smaller steps, so within
// 0.02 percent the target is taken exactly.
bool UITimeline::ZoomStep()
{
    fAnimatedScale += (fTargetScale - fAnimatedScale) * 0.2f;
    const float low = fTargetScale == 0 ? -0.0002f : fTargetScale * 0.9998f;
    const float high = fTargetScale == 0 ? 0.0002f : fTargetScale * 1.0002f;
    bool goesOn = true;
    if (fAnimatedScale >= low && fAnimatedScale <= high)
    {
        fAnimatedScale = fTargetScale;
        // The scroll does not glide along; it holds its starting value until this last step sets
        // it to the target.
        fAnimatedScrollX = fTargetScrollX;
        goesOn = false;
    }
    SetEditorScale(fAnimatedScale);
    // Read back after setting, because KeepFitted compares for exact equality and the editor may
    // hold another value than the one asked for.
    if (!goesOn) fFitScale = EditorScale();
    UIElement* parent = ScrollParent();
    parent->UpdateMousePosition(PPoint(fAnimatedScrollX, 0), false);
    // Ended before the layout it asks for, so that this layout may fit again.
    fZoomAnimating.store(goesOn ? 1 : 0);
    if (parent->Window() != nullptr) parent->Window()->RequestLayout(parent, 0, 0);
    Repaint((parent->Parent() != nullptr ? parent->Parent() : parent)->GetFrame(), true);
    return goesOn;
}

void UITimeline::ZoomOutAllImmediately()
{
    if (!FitWholeRange()) return;
    UIElement* parent = ScrollParent();
    if (parent->Window() != nullptr) parent->Window()->RequestLayout(parent, 0, 0);
    Repaint((parent->Parent() != nullptr ? parent->Parent() : parent)->GetFrame(), false);
}

// Fits at once, without rounding the scale down to a whole number: the 15.375 of the example in
// ZoomOutAll is used as it is. False means nothing was changed.
bool UITimeline::FitWholeRange()
{
    if (editor == nullptr) return false;
    UIElement* parent = ScrollParent();
    const float available = parent->GetFrame().Width() - leftOffset;
    const int32_t length = editor->viewEndTick - editor->viewStartTick;
    if (available <= 16 || length <= 0) return false;
    const float target = (available - 16) * (256.0f / static_cast<float>(length));
    if (std::floor(target) < 1) return false;
    // Short ranges would ask for huge scales: 64 ticks in 984 pixels give 3936, which is cut to
    // 1024 or the editor's own maximum if that is lower.
    SetEditorScale(std::min({target, 1024.0f, static_cast<float>(editor->maxPixelsPerQuarter)}));
    parent->UpdateMousePosition(PPoint(0, 0), false);
    fFitted = true;
    fFitWidth = parent->GetFrame().Width();
    fFitScale = EditorScale();
    return true;
}

// Refits after a change of width while the last fit still stands; true only when it did refit.
// Once the fit is given up, later resizes leave the zoom alone until the whole range is fitted
// again.
bool UITimeline::KeepFitted()
{
    if (!fFitted || editor == nullptr || fZoomAnimating.load() != 0) return false;
    UIElement* parent = ScrollParent();
    // A scale or scroll set elsewhere (the foot bar, a page's own zoom) is the user's choice too.
    if (EditorScale() != fFitScale || DataX(parent) != 0)
    {
        fFitted = false;
        return false;
    }
    if (parent->GetFrame().Width() == fFitWidth) return false;
    return FitWholeRange();
}
