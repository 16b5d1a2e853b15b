/*
 * Draws a scroll bar and turns presses, drags, wheel and trackpad input into scroll positions of a
 * target element. The range and position are read from the target's data position record, and new
 * positions go back through the target's own setters, after which bar and target are invalidated.
 * Draw also lays out the arrow, strip and thumb rectangles that hit testing and GetThumbRect rely
 * on, so input is judged against the last drawn layout. In view mode the target shows part of a
 * larger data rect; in content mode the target is the larger thing and its data rect is the
 * viewport, so most range calculations come in two forms.
 */
#include "ui/toolkit/UIScrollbar.h"

#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIIcons.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kBarBackground = 0x800000;
constexpr uint32_t kKnob = 0x810000;
constexpr uint32_t kKnobHover = 0x820000;
constexpr uint32_t kKnobDrag = 0x830000;
constexpr uint32_t kBarWidthEntry = 0x840000;
constexpr uint32_t kBevelStrength = 0x850000;
constexpr uint32_t kArrowColour = 0x860000;
constexpr uint32_t kPressedArrowColour = 0xF10000;
// Returned by the arrow repeat callback as the wait before its next call.
constexpr int64_t kArrowRepeat = 50000;

// The order matters: Draw takes index 0 and 1 for the two boxes of a vertical bar, 2 and 3 for a
// horizontal one.
const uint32_t kArrowCodes[4] = {FourCC("arr^"), FourCC("arrv"), FourCC("arr<"), FourCC("arr>")};

// Fetched at every draw: the icon cache keeps one bitmap per colour and size, so a bar draws in the theme in
// force and its own thickness, whatever theme or bar came first in the process.
const PDrawSurface* ArrowIcon(int which, bool pressed, float thickness)
{
    const int size = int(thickness);
    return GetIconBitmap(kArrowCodes[which], pressed ? kPressedArrowColour : kArrowColour, size, size);
}

const PDrawSurface* ZoomIcon(float thickness)
{
    const int size = int(thickness);
    return GetIconBitmap(FourCC("zoom"), kArrowColour, size, size);
}

// Blends the three low channels and keeps the top byte of base. Weight runs from 0 (all base) to
// 256 (all other) and must not exceed that, as 256 - weight is unsigned. A channel of 128 mixed
// with 0 at weight 64 gives 128 * 192 / 256 = 96.
uint32_t MixChannels(uint32_t base, uint32_t other, uint32_t weight)
{
    uint32_t result = base & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t b = base >> shift & 0xFF, o = other >> shift & 0xFF;
        result |= ((b * (256 - weight) + o * weight) >> 8 & 0xFF) << shift;
    }
    return result;
}

// The offset is rounded down so the icon sits a whole number of pixels from the box corner: an 11
// wide icon in a 16 wide box starts at 2, not 2.5. A null icon draws nothing.
void DrawIconCentred(PDrawSurface* renderer, const PDrawSurface* icon, const PRect& box)
{
    if (icon == nullptr) return;
    const PRect clip = icon->Clip();
    const float x = box.left + std::floor((box.Width() - clip.Width()) / 2);
    const float y = box.top + std::floor((box.Height() - clip.Height()) / 2);
    renderer->DrawBitmap(icon, {x, y, x + clip.Width(), y + clip.Height()}, pixel_mode::Blend);
}
} // namespace

// A missing colour manager and an entry of 0 both select the font-based size. An entry from 2 to
// 60 is used as it is; 1 and anything above 60 fall back to 16.
float UIScrollbar::ThicknessFromTheme()
{
    const UIColorManager* manager = UIColorManager::Current();
    const uint32_t n = manager != nullptr ? manager->GetColor(kBarWidthEntry) : 0;
    if (n == 0) return std::floor(1.2f * PFontManager::ScaleSize(1));
    if (n < 2 || n > 60) return 16;
    return float(n);
}

// Thickness is read from the theme once, here, and no method reads it again later. The target is
// held as a plain pointer and may be null.
UIScrollbar::UIScrollbar(const PRect& frame, const char* name, int orientation_, UIElement* target_)
    : UIElement(frame, name,
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW |
                    UI_STOP_MOUSE_DOWN_SEARCH,
                1, 64000, 1, 64000, 0, 0),
      target(target_), orientation(orientation_), thickness(ThicknessFromTheme())
{
}

UIScrollbar::~UIScrollbar()
{
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    // Dropping the token is what tells a pending wheel callback that the bar is gone. It is done
    // while the window lock is held, if the lock could be had.
    fAliveToken.reset();
    if (locked) ReleaseWindowLock(taken);
}

void UIScrollbar::SetSteps(float a, float b, float c)
{
    steps[0] = a;
    steps[1] = b;
    steps[2] = c;
}

// The collapsed state counts only while the auto-collapse flag is set, so clearing the flag brings
// back the full thickness here even if collapsed is still true.
float UIScrollbar::GetThickness() const
{
    return (behaviourFlags & UISB_AUTO_COLLAPSE) && collapsed ? 1 : thickness;
}

// Without a target or record the position reads as 0, so callers can calculate with it unchecked.
float UIScrollbar::Scroll() const
{
    const ui_data_position* record = Record();
    return record != nullptr ? AxisOf(record->scroll) : 0;
}

PRect UIScrollbar::Data() const
{
    const ui_data_position* record = Record();
    return record != nullptr ? record->dataRect : PRect();
}

// The target's length along the bar less the insets at both ends: a frame 300 long with insets of
// 2 and 2 gives 296.
float UIScrollbar::InnerExtent() const
{
    if (target == nullptr) return 0;
    const ui_data_position* record = Record();
    float length = TargetLength();
    if (record != nullptr)
        length -= orientation == 1 ? record->insets.top + record->insets.bottom
                                   : record->insets.left + record->insets.right;
    return length;
}

// Zero lengths and a missing target or record count as fully visible, which avoids dividing by
// zero and lets an auto-collapsing bar fold away when there is nothing to scroll.
bool UIScrollbar::IsEverythingVisible()
{
    const PRect data = Data();
    if (contentMode) return TargetLength() > 0 ? AxisLength(data) / TargetLength() >= 1 : true;
    if (target == nullptr || Record() == nullptr) return true;
    const PRect visible = target->GetVisibleDataRect();
    return AxisLength(data) > 0 ? AxisLength(visible) / AxisLength(data) >= 1 : true;
}

// Position is the share of the scrollable distance already covered, visible the share of the whole
// that shows. With data from 0 to 1000 and a view of 250 to 500, visible is 0.25 and position is
// 250 / 750, about 0.33. When nothing can scroll, position stays 0. Either output pointer may be
// null.
void UIScrollbar::GetScrollFractions(float* position, float* visible)
{
    float pos = 0, vis = 1;
    const PRect data = Data();
    if (contentMode)
    {
        const float frame = TargetLength();
        const float dataLength = AxisLength(data);
        if (Record() != nullptr && frame > 0)
        {
            vis = dataLength / frame;
            const PRect targetFrame = target->GetFrame();
            // In content mode the scrolled distance is how far the content's frame starts before
            // the viewport: a frame 1000 long starting at -250 under a viewport from 0 to 250
            // gives 250 / 750.
            if (frame > dataLength) pos = (AxisStart(data) - AxisStart(targetFrame)) / (frame - dataLength);
        }
    }
    else if (target != nullptr && Record() != nullptr)
    {
        const PRect v = target->GetVisibleDataRect();
        const float dataLength = AxisLength(data);
        if (dataLength > 0)
        {
            vis = AxisLength(v) / dataLength;
            if (AxisLength(v) < dataLength)
                pos = (AxisStart(v) - AxisStart(data)) / (dataLength - AxisLength(v));
        }
    }
    // NaN and negatives become 0.
    pos = pos >= 0 ? std::min(pos, 1.0f) : 0;
    vis = vis >= 0 ? std::min(vis, 1.0f) : 0;
    if (position != nullptr) *position = pos;
    if (visible != nullptr) *visible = vis;
}

PRect UIScrollbar::GetThumbRect()
{
    float position = 0, visible = 1;
    GetScrollFractions(&position, &visible);
    const float arrow1 = arrow1Rect.IsValid() ? AxisLength(arrow1Rect) : 0;
    const float arrow2 = arrow2Rect.IsValid() ? AxisLength(arrow2Rect) : 0;
    const float track = AxisLength(fFrame) - arrow1 - arrow2;
    // The thumb never gets shorter than the bar is thick. The offset below uses this enlarged
    // length, so position 1 still ends at the end of the track.
    const float thumbLength = std::max(track * visible, thickness);
    const float offset = std::floor((track - thumbLength) * position + 0.499f);
    const float start = AxisStart(fFrame) + arrow1 + offset;
    const float end = start + std::floor(thumbLength + 0.499f);
    if (orientation == 1) return {fFrame.right - thickness, start, fFrame.right, end};
    return {start, fFrame.bottom - thickness, end, fFrame.bottom};
}

void UIScrollbar::SetPosition(float p)
{
    if (target == nullptr) return;
    ui_data_position* record = Record();
    // Starting from the whole recorded point hands the other axis back unchanged.
    PPoint point = record != nullptr ? record->scroll : PPoint(0, 0);
    if (orientation == 1)
        point.y = p;
    else
        point.x = p;
    if (contentMode)
        target->SetContentScroll(point, true);
    else
        target->UpdateMousePosition(point, true);
}

void UIScrollbar::InvalidateBarAndTarget(bool now)
{
    if (fWindow == nullptr) return;
    PRect bar = fFrame;
    fWindow->Invalidate(bar, now);
    if (target != nullptr)
    {
        PRect content = target->GetFrame();
        fWindow->Invalidate(content, now);
    }
}

// The saved rect doubles as the sign that a state was saved: ToggleZoom restores only when it is
// valid.
void UIScrollbar::SaveZoomState()
{
    const ui_data_position* record = Record();
    savedDataRect = record != nullptr ? record->dataRect : PRect();
    savedScroll = record != nullptr ? record->scroll : PPoint(0, 0);
}

// The setters are chosen by the current mode, so contentMode must not change between saving and
// restoring.
void UIScrollbar::RestoreZoomState()
{
    if (target == nullptr) return;
    if (contentMode)
    {
        target->SetContentDataRect(savedDataRect);
        target->SetContentScroll(savedScroll, true);
    }
    else
    {
        target->SetDataRect(savedDataRect, true);
        target->UpdateMousePosition(savedScroll, true);
    }
}

// Across its axis the bar is as thick as GetThickness says, so a collapsed bar asks for 1. Along
// the axis the minimum is three thicknesses, enough for two arrow boxes and the shortest thumb: 48
// for a thickness of 16. Minimum and maximum are overwritten only where the matching adjust flag
// is set.
void UIScrollbar::CalculateLimits()
{
    const float e = GetThickness();
    if (orientation == 1)
    {
        fPreferredWidth = e;
        fPreferredHeight = target != nullptr ? target->GetFrame().Height() : 64;
        if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = e;
        if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = 3 * e;
        if (fFlags & UI_ADJUST_MAXIMUM_WIDTH) fMaxWidth = e;
        if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT) fMaxHeight = target != nullptr ? target->MaxHeight() : 64000;
    }
    else
    {
        fPreferredWidth = target != nullptr ? target->GetFrame().Width() : 64;
        fPreferredHeight = e;
        if (fFlags & UI_ADJUST_MINIMUM_WIDTH) fMinWidth = 3 * e;
        if (fFlags & UI_ADJUST_MINIMUM_HEIGHT) fMinHeight = e;
        if (fFlags & UI_ADJUST_MAXIMUM_WIDTH) fMaxWidth = target != nullptr ? target->MaxWidth() : 64000;
        if (fFlags & UI_ADJUST_MAXIMUM_HEIGHT) fMaxHeight = e;
    }
    ApplyLimitsAndRules();
}

void UIScrollbar::MouseWheel(PPoint, float delta, int)
{
    // The callback can outlive the bar, so it holds a weak copy of the token and tests it before
    // touching any member. Returning false reports the motion as over.
    std::weak_ptr<int> alive = fAliveToken;
    wheel.OnWheel(delta, fWindow,
                  [this, alive](uint64_t)
                  {
                      if (alive.expired()) return false;
                      if (!wheel.Step() || !ApplyWheelStep())
                      {
                          wheel.Clear();
                          return false;
                      }
                      return true;
                  });
}

// Adds velocity and the fraction left from the last frame to the current scroll. Inside the range
// the motion goes on; reaching either limit pins the position there and clears the wheel, so
// inertia does not keep pushing against the end.
bool UIScrollbar::ApplyWheelStep()
{
    bool taken = false;
    const bool locked = TakeWindowLock(&taken);
    const float w = wheel.remainder.load();
    const float v = wheel.velocity.load();
    const float scroll = Scroll();
    const float p = w + v + scroll;
    bool goOn = false;
    bool change = true;
    float position = p;
    if (contentMode)
    {
        // The content can travel its own length less the viewport: 1000 in a viewport of 250
        // allows 0 to 750. If the content is shorter, room is negative and the position is held at
        // 0.
        const float room = TargetLength() - AxisLength(Data());
        if (p >= 0 && p > room)
            position = std::max(room, 0.0f);
        else if (p < 0)
        {
            // Already at the start before this frame's velocity was added, so there is nothing to
            // move or repaint.
            if (w + scroll == 0) change = false;
            position = 0;
        }
        else
            goOn = true;
    }
    else
    {
        const PRect data = Data();
        if (p < AxisStart(data))
        {
            if (w + scroll == AxisStart(data)) change = false;
            position = AxisStart(data);
        }
        else if (p > AxisEnd(data) - AxisLength(fFrame))
            position = AxisEnd(data) - AxisLength(fFrame);
        else
            goOn = true;
    }
    if (goOn)
    {
        // Targets get whole positions, and the rounding error is kept for the next frame so slow
        // motion is not lost: 12.4 scrolls to 12 and keeps 0.4, 12.7 scrolls to 13 and keeps -0.3.
        const float r = std::floor(p + 0.5f);
        wheel.remainder.store(p - r);
        position = r;
    }
    if (change)
    {
        SetPosition(position);
        InvalidateBarAndTarget(false);
    }
    if (!goOn) wheel.Clear();
    // The lock is released only if it was obtained, and with the same taken value that
    // TakeWindowLock filled in.
    if (locked) ReleaseWindowLock(taken);
    return goOn;
}

// Moves at once, without inertia. In view mode only the limit in the direction of travel is
// applied: with data from 0 to 1000 and an inner extent of 250, 700 plus a delta of 80 stops at
// 750.
void UIScrollbar::Trackpad(PPoint, float dx, float dy, int)
{
    const float delta = orientation == 1 ? dy : dx;
    if (delta == 0) return;
    ui_data_position* record = Record();
    const float scroll = Scroll();
    const float remainder = record != nullptr ? AxisOf(record->remainder) : 0;
    float p = scroll + remainder + delta;
    if (contentMode)
    {
        const float room = TargetLength() - AxisLength(Data());
        p = delta >= 0 ? std::max(0.0f, std::min(p, room)) : std::max(p, 0.0f);
        SetPosition(p);
    }
    else if (target != nullptr)
    {
        const PRect data = Data();
        p = delta >= 0 ? std::min(p, AxisEnd(data) - InnerExtent()) : std::max(p, AxisStart(data));
        // Both axes include their remainder, so scrolling along this bar does not drop the
        // fraction held for the other axis.
        PPoint point = record != nullptr ? PPoint(record->scroll.x + record->remainder.x,
                                                  record->scroll.y + record->remainder.y)
                                         : PPoint(0, 0);
        if (orientation == 1)
            point.y = p;
        else
            point.x = p;
        target->UpdateMousePosition(point, true);
    }
    InvalidateBarAndTarget(false);
}

// An arrow acts as a wheel turned one notch, with the sign reversed: direction -1 sends a delta of
// +1. The first notch is sent at once and the rest come from the repeat loop; without a window
// there is just the one.
void UIScrollbar::HandleArrowHold(float direction, int modifiers)
{
    MouseWheel({0, 0}, -direction, modifiers);
    if (fWindow == nullptr) return;
    fWindow->RepeatWhilePressed(
        [&](PPoint)
        {
            MouseWheel({0, 0}, -direction, modifiers);
            return kArrowRepeat;
        });
}

// Each band is one thickness long, limited to the thumb. The end band is tested first and wins
// where they overlap: on a thumb from 100 to 120 with thickness 16, 104 and up is the end band and
// only 100 to 104 is left for the start band. It reads the stored thumbRect, so that has to be
// current.
int UIScrollbar::ZoomBandAt(PPoint point) const
{
    if (!(behaviourFlags & UISB_ZOOM_HANDLES) || !thumbRect.Contains(point)) return 0;
    const float u = AxisOf(point);
    const float start = AxisStart(thumbRect), end = AxisEnd(thumbRect);
    if (u >= std::max(end - thickness, start)) return 1;
    if (u < std::min(start + thickness, end)) return -1;
    return 0;
}

// Switches between the full view and the last zoomed one. The callback is called without a null
// check, so the caller must make sure it is set.
void UIScrollbar::ToggleZoom()
{
    float position = 0, visible = 1;
    GetScrollFractions(&position, &visible);
    const bool saved = savedDataRect.IsValid();
    // Exact comparison works because GetScrollFractions limits visible to 1 and sets position to 0
    // when nothing can scroll. Anything but the full view, or having no saved state, saves and
    // then asks for a size equal to the extent.
    if (position != 0 || visible != 1 || !saved)
    {
        SaveZoomState();
        const float extent = contentMode ? TargetLength() : InnerExtent();
        zoomCallback(extent, 0, zoomUserData, ZOOM_TOGGLE);
    }
    else
    {
        RestoreZoomState();
        const float length = AxisLength(savedDataRect);
        // The fraction is the saved scroll over the saved length: 500 in 2000 gives 0.25.
        zoomCallback(length, length != 0 ? AxisOf(savedScroll) / length : 0, zoomUserData, ZOOM_TOGGLE);
    }
}

// Handles a whole gesture before returning; the lambdas capture locals by reference and are valid
// only because the window's mouse loops end inside this call.
void UIScrollbar::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    // A press that arrives while a gesture's loop is still running is dropped. No path below
    // returns early, so the flag is always cleared at the end.
    if (inMouseDown) return;
    inMouseDown = true;
    const float scroll = Scroll();
    const PRect data = Data();
    const float innerWidthAtPress = target != nullptr ? InnerExtent() : 0;
    thumbRect = GetThumbRect();
    const PPoint press = point;
    // With buttons equal to 2, drags move at a tenth of the mouse travel and paging uses half
    // steps: pressed at 100 and moved to 150, the drag sees 105.
    const bool fine = buttons == 2;
    auto slowed = [&](PPoint m)
    { return fine ? PPoint(press.x + (m.x - press.x) * 0.1f, press.y + (m.y - press.y) * 0.1f) : m; };
    const float arrow1 = arrow1Rect.IsValid() ? AxisLength(arrow1Rect) : 0;
    const float arrow2 = arrow2Rect.IsValid() ? AxisLength(arrow2Rect) : 0;
    // E of the drags: the inner width at the press for a horizontal bar; for a vertical one the target's
    // current inner height (view mode) or frame height (content mode).
    auto extent = [&]()
    {
        if (orientation == 0) return innerWidthAtPress;
        return contentMode ? TargetLength() : InnerExtent();
    };
    auto drawNow = [&]()
    {
        if (fWindow == nullptr) return;
        if (behaviourFlags & UISB_REDRAW_WINDOW_WHILE_DRAGGING)
            fWindow->RedrawAll();
        else
            InvalidateBarAndTarget(true);
    };

    // Zoom bands lie on the thumb, so they must be tested before the plain thumb drag.
    const int band = ZoomBandAt(point);
    if (band != 0)
    {
        // While this is set, Draw leaves thumbRect alone, so the thumb shows the dragged edges
        // instead of being recalculated from the target.
        zoomDragging = true;
        // Movement is measured from this copy, because thumbRect itself changes with every mouse
        // move.
        const PRect atPress = thumbRect;
        auto edge = [&](PPoint m)
        {
            m = slowed(m);
            const float moved = AxisOf(m) - AxisOf(press);
            float start = AxisStart(thumbRect), end = AxisEnd(thumbRect);
            if (band < 0)
            {
                start = AxisStart(atPress) + moved;
                if (end - start < minZoomThumb) start = end - minZoomThumb;
                // The arrow limit is applied after the minimum length, so the dragged edge cannot
                // end up over the arrow box.
                if (arrow1Rect.IsValid() && start < AxisEnd(arrow1Rect)) start = AxisEnd(arrow1Rect);
            }
            else
            {
                end = AxisEnd(atPress) + moved;
                if (end - start < minZoomThumb) end = start + minZoomThumb;
                if (arrow2Rect.IsValid() && end > AxisStart(arrow2Rect)) end = AxisStart(arrow2Rect);
            }
            if (orientation == 1)
                thumbRect.top = start, thumbRect.bottom = end;
            else
                thumbRect.left = start, thumbRect.right = end;
            if (zoomCallback != nullptr)
            {
                const float track = AxisLength(fFrame) - arrow1 - arrow2;
                const float visible =
                    contentMode ? TargetLength()
                                : (target != nullptr ? AxisLength(target->GetVisibleDataRect()) : 0);
                // Inverts the thumb calculation to find the data length that would give this
                // thumb. With 250 visible, a track of 168 and a thumb of 42, the size is 1000; a
                // thumb starting 63 into the track adds the fraction 63 / 168 = 0.375.
                const float size = std::floor(visible * track / (end - start) + 0.5f);
                const float arrowEnd = arrow1Rect.IsValid() ? AxisEnd(arrow1Rect) : AxisStart(fFrame);
                zoomCallback(size, track != 0 ? (start - arrowEnd) / track : 0, zoomUserData,
                             band < 0 ? ZOOM_START_EDGE : ZOOM_END_EDGE);
            }
            InvalidateBarAndTarget(true);
        };
        if (fWindow != nullptr) fWindow->TrackMouse(edge, false);
        zoomDragging = false;
    }
    else if (arrow1Rect.IsValid() && arrow1Rect.Contains(point))
    {
        currentStep = steps[0];
        if ((behaviourFlags & UISB_JUMP_ON_DOUBLE_CLICK) && clicks == 2)
        {
            // The start is 0 in content mode but the start of the data rect in view mode, which
            // need not be 0.
            if (contentMode ? scroll > 0 : scroll != AxisStart(data))
                SetPosition(contentMode ? 0 : AxisStart(data));
        }
        else
        {
            // The flag is set for the length of the hold so that redraws during it use the pressed
            // arrow colour.
            arrow1Pressed = true;
            HandleArrowHold(-1, modifiers);
            arrow1Pressed = false;
        }
        Invalidate(false);
    }
    else if (arrow2Rect.IsValid() && arrow2Rect.Contains(point))
    {
        currentStep = steps[0];
        if ((behaviourFlags & UISB_JUMP_ON_DOUBLE_CLICK) && clicks == 2)
        {
            // The furthest position, held at the start when everything fits: data from 0 to 1000
            // with an inner extent of 250 gives 750, data from 0 to 100 gives 0 rather than -150.
            const float p = contentMode ? std::max(InnerExtent() - AxisLength(data), 0.0f)
                                        : std::max(AxisEnd(data) - InnerExtent(), AxisStart(data));
            if (p != scroll) SetPosition(p);
        }
        else
        {
            arrow2Pressed = true;
            HandleArrowHold(+1, modifiers);
            arrow2Pressed = false;
        }
        Invalidate(false);
    }
    else if (thumbRect.Contains(point))
    {
        thumbPressed = true;
        Invalidate(false);
        const float track = AxisLength(fFrame) - arrow1 - arrow2;
        const float thumbLength = AxisLength(thumbRect);
        if (clicks >= 2 && zoomCallback != nullptr)
        {
            ToggleZoom();
            thumbPressed = false;
        }
        else if (track - thumbLength >= 0.5f)
        {
            // Keeping the distance from thumb start to press stops the thumb from jumping to the
            // mouse on the first move.
            const float grab = AxisOf(press) - AxisStart(thumbRect);
            auto drag = [&](PPoint m)
            {
                m = slowed(m);
                // Continuing the 168 track with a 42 thumb at 79: a press at 90 makes grab 11, so
                // rel is (90 - 11 - 16) / 126 = 0.5, and moving to 153 makes it 1. Values outside
                // 0 to 1 are caught by the limits on p.
                const float rel = (AxisOf(m) - grab - (AxisStart(fFrame) + arrow1)) / (track - thumbLength);
                const PRect d = Data();
                const float e = extent();
                float p;
                if (contentMode)
                    p = std::max(std::min((e - AxisLength(d)) * rel, e - AxisLength(d)), 0.0f);
                else
                    p = std::max(std::min((AxisLength(d) - e) * rel + AxisStart(d), AxisEnd(d) - e),
                                 AxisStart(d));
                // Mouse moves that leave the position unchanged, such as those beyond an end, cost
                // no redraw.
                if (p == Scroll()) return;
                // Drawing is held while the target moves, then drawNow repaints immediately. The
                // suspend and resume calls must stay paired.
                if (fWindow != nullptr) fWindow->SuspendDrawing();
                SetPosition(p);
                if (fWindow != nullptr) fWindow->ResumeDrawing();
                drawNow();
            };
            if (fWindow != nullptr) fWindow->TrackMouse(drag, false);
            thumbPressed = false;
            Invalidate(false);
        }
        else
        {
            thumbPressed = false;
        }
    }
    else if (stripRect.IsValid() && stripRect.Contains(point))
    {
        // Kept outside the callback so that successive repeats build on each other.
        float p = scroll;
        bool first = true;
        auto page = [&](PPoint m) -> int64_t
        {
            const PRect thumb = GetThumbRect();
            const PRect d = Data();
            // Paging pauses once the thumb lies under the mouse, but the callback goes on, so
            // moving the mouse away while still pressed resumes it.
            if (!thumb.Contains(m))
            {
                float amount = orientation == 0 ? innerWidthAtPress : InnerExtent();
                if (fine) amount /= 2;
                // The side of the thumb decides the direction at every repeat. From 375 with an
                // inner extent of 250, a click beyond the thumb goes to 625, or to 500 with the
                // half step.
                p += AxisOf(m) >= AxisStart(thumb) ? amount : -amount;
            }
            if (contentMode)
                p = std::max(std::min(p, extent() - AxisLength(d)), 0.0f);
            else
                p = std::min(std::max(p, AxisStart(d)), AxisEnd(d) - InnerExtent());
            SetPosition(p);
            InvalidateBarAndTarget(true);
            // By default the first wait is twice the later ones, which makes it easier to page
            // just once.
            const int64_t delay = first ? pageFirstDelay : pageRepeat;
            first = false;
            return delay;
        };
        if (fWindow != nullptr)
            fWindow->RepeatWhilePressed(page);
        else
            page(point);
    }
    inMouseDown = false;
}

void UIScrollbar::MouseMoved(PPoint point, UITransitMode, PMessage* message)
{
    // The cursor is changed only on bars with zoom handles and only when no message comes with the
    // move.
    if ((behaviourFlags & UISB_ZOOM_HANDLES) && message == nullptr)
    {
        CursorShape shape = CURSOR_ARROW;
        if (ZoomBandAt(point) != 0) shape = orientation == 1 ? CURSOR_SIZE_NS : CURSOR_SIZE_WE;
        UICursor::SetTo(shape, fWindow);
    }
    const bool hovered = thumbRect.IsValid() && thumbRect.Contains(point);
    // Repaints only when the hover state flips, not on every mouse move.
    if (hovered != thumbHovered)
    {
        thumbHovered = hovered;
        Invalidate(false);
    }
}

// Settles auto-collapse first, then rebuilds the hit rectangles while painting. The collapse step
// can resize both this bar and the target, so drawing has layout effects.
void UIScrollbar::Draw(PDrawSurface* renderer)
{
    if (behaviourFlags & UISB_AUTO_COLLAPSE)
    {
        UIElement* group = fParent;
        const bool inGroup = group != nullptr && group->GroupKind() == ui_group_kind::kScrollGroup;
        // A collapsed bar keeps 1 of its thickness and gives the rest to the target: 15 for a
        // thickness of 16. Expanding takes back the same amount, so thickness must not change in
        // between or the sizes would not return to what they were.
        const float give = thickness - 1;
        if (IsEverythingVisible())
        {
            if (collapsed) return;
            if (inGroup && target != nullptr)
            {
                const PRect t = target->GetFrame();
                if (orientation == 1)
                {
                    // The near edge moves and the far edge stays, so the bar remains at the outer
                    // side while the target grows into the freed space.
                    fFrame.left += give;
                    ResizeTo(target, t.Width() + give, t.Height(), true);
                }
                else
                {
                    fFrame.top += give;
                    ResizeTo(target, t.Width(), t.Height() + give, true);
                }
            }
            collapsed = true;
            return;
        }
        // Expanding reverses the resizing and then goes on to paint, whereas both collapsed cases
        // above return without drawing.
        if (collapsed)
        {
            if (inGroup && target != nullptr)
            {
                const PRect t = target->GetFrame();
                if (orientation == 1)
                {
                    fFrame.left -= give;
                    ResizeTo(target, t.Width() - give, t.Height(), true);
                }
                else
                {
                    fFrame.top -= give;
                    ResizeTo(target, t.Width(), t.Height() - give, true);
                }
            }
            collapsed = false;
        }
    }
    // The collapse step above has already run by now, even when there is no surface to draw on.
    if (renderer == nullptr) return;

    uint32_t bg = ResolveColorToken(kBarBackground);
    // The top byte of the disabled colour is the mixing weight: 0x80 there moves the background
    // halfway towards it.
    if (!fEnabled && fWindow != nullptr)
        bg = MixChannels(bg, fWindow->fDisabledColor, fWindow->fDisabledColor >> 24);
    // The remainder keeps the weight within what MixChannels accepts; an entry of 3 gives 75.
    const uint32_t d = (ResolveColorToken(kBevelStrength) * 25) % 256;
    const uint32_t dark = MixChannels(bg, 0, d);
    const uint32_t light = MixChannels(bg, 0xFFFFFFFF, d);
    auto fill = [&](float l, float t, float r, float b, uint32_t colour) {
        renderer->FillRect({l, t, r, b}, pixel_mode::Copy, colour);
    };

    const float L = fFrame.left, T = fFrame.top, R = fFrame.right, B = fFrame.bottom, t = thickness;
    const bool vertical = orientation == 1;
    if (vertical)
    {
        // The strip and arrow rects must be set before GetThumbRect is called further down, since
        // it subtracts the arrow lengths from the track.
        stripRect = {R - t, T, R, B};
        fill(R - t, T, R, B, bg);
        fill(R - t, T, R, T + 1, dark);
        fill(R - t, B - 1, R, B, dark);
        fill(R - t, T, R - t + 1, B, dark);
        fill(R - 1, T, R, B, dark);
        arrow1Rect = {R - t, T, R, T + t};
    }
    else
    {
        stripRect = {L, B - t, R, B};
        fill(L, B - t, R, B, bg);
        fill(L, B - t, R, B - t + 1, dark);
        fill(L, B - 1, R, B, dark);
        fill(L, B - t, L + 1, B, dark);
        fill(R - 1, B - t, R, B, dark);
        arrow1Rect = {L, B - t, L + t, B};
    }
    // The same corner square serves both orientations: it is the bottom of a vertical bar and the
    // right end of a horizontal one.
    arrow2Rect = {R - t, B - t, R, B};

    // A disabled bar shows no thumb, and thumbRect keeps its previous value.
    if (fEnabled)
    {
        if (!zoomDragging) thumbRect = GetThumbRect();
        // Pressed takes precedence over hovered.
        const uint32_t knob = ResolveColorToken(thumbPressed ? kKnobDrag : thumbHovered ? kKnobHover : kKnob);
        const float l = thumbRect.left, tp = thumbRect.top, r = thumbRect.right, b = thumbRect.bottom;
        if (vertical)
            fill(l + 1, tp + 1, r - 1, b - 1, knob);
        else
            fill(l - 1, tp + 1, r + 1, b - 1, knob);
        if (behaviourFlags & UISB_ZOOM_HANDLES)
        {
            const PDrawSurface* zoom = ZoomIcon(thickness);
            if (vertical)
            {
                // Each handle icon is centred in a square as long as the thumb is thick, the same
                // length ZoomBandAt uses for its bands.
                DrawIconCentred(renderer, zoom, {l, tp, r, tp + (r - l)});
                DrawIconCentred(renderer, zoom, {l, b - (r - l), r, b});
            }
            else
            {
                DrawIconCentred(renderer, zoom, {l, tp, l + (b - tp), b});
                DrawIconCentred(renderer, zoom, {r - (b - tp), tp, r, b});
            }
        }
    }

    {
        // Dark lines on the right and bottom and light ones on the top and left make the box look
        // raised; later fills overwrite earlier ones where they meet in the corners.
        const float l = arrow1Rect.left, tp = arrow1Rect.top, r = arrow1Rect.right, b = arrow1Rect.bottom;
        if (vertical)
        {
            fill(l + 1, b - 1, r - 1, b, dark);
            fill(r - 2, tp + 1, r - 1, b - 1, dark);
            fill(l + 1, b - 2, r - 1, b - 1, dark);
            fill(l + 1, tp + 1, r - 2, tp + 2, light);
            fill(l + 1, tp + 1, l + 2, b - 1, light);
        }
        else
        {
            fill(r - 1, tp + 1, r, b, dark);
            fill(r - 2, tp + 1, r - 1, b - 1, dark);
            fill(l + 1, b - 2, r, b - 1, dark);
            fill(l + 1, tp + 1, r - 1, tp + 2, light);
            fill(l + 1, tp + 1, l + 2, b - 1, light);
        }
        const int icon = vertical ? 0 : 2;
        DrawIconCentred(renderer, ArrowIcon(icon, arrow1Pressed, thickness), arrow1Rect);
    }
    {
        // The second box's dividing line lies on its near side, where it meets the track; the
        // first box has it on the far side.
        const float l = arrow2Rect.left, tp = arrow2Rect.top, r = arrow2Rect.right, b = arrow2Rect.bottom;
        if (vertical)
        {
            fill(l + 1, tp, r - 1, b - 1, bg);
            fill(l + 1, tp, r - 1, tp + 1, dark);
        }
        else
        {
            fill(l, tp + 1, r - 1, b - 1, bg);
            fill(l, tp + 1, l + 1, b - 1, dark);
        }
        fill(r - 2, tp + 1, r - 1, b - 1, dark);
        fill(l + 1, b - 2, r - 1, b - 1, dark);
        fill(l + 1, tp + 1, r - 2, tp + 2, light);
        fill(l + 1, tp + 1, l + 2, b - 1, light);
        const int icon = vertical ? 1 : 3;
        DrawIconCentred(renderer, ArrowIcon(icon, arrow2Pressed, thickness), arrow2Rect);
    }
}
