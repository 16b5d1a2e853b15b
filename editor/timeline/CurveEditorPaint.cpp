/*
 * Draws and erases curve points and events with the paint tools and the eraser. The freehand and
 * line tools share one pattern: a preview stroke and a label are opened, each mouse step changes
 * the curve inside an EditScope and calls onChange with true, and after the drag onChange gets
 * false, a history entry is recorded and the stroke is hidden. Both then rely on EndOfGesture to
 * tidy the points and close the label. The eraser works without a drag and removes either the hit
 * point or, with Ctrl, all of them.
 */
#include "editor/timeline/UICurveEditor.h"
#include "framework/PFontManager.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
constexpr uint32_t kStrokeColour = 0xFFFF9600;

PPoint ClampedInto(PPoint p, const PRect& frame)
{
    return PPoint(std::clamp(p.x, frame.left, frame.right), std::clamp(p.y, frame.top, frame.bottom));
}
} // namespace

void UICurveEditor::FreehandPaint(PPoint where, bool insert, int32_t grid)
{
    // The snapped start tick serves only the first label and the start of the stroke. The curve is
    // not changed until the first mouse step.
    const int32_t t0 = XToTick(where.x, grid);
    const float v0 = ValueAtY(where.y);
    OpenLabel(where, ValueText(t0, v0));
    stroke.Clear();
    stroke.colour = kStrokeColour;
    stroke.AddPoint(TickToX(t0), where.y);
    stroke.visible = true;
    int direction = 0;
    PPoint last = where;
    const PRect frame = GetFrame();
    const bool events = IsEventMode();

    auto step = [&](PPoint mouse)
    {
        const PPoint p = ClampedInto(mouse, frame);
        // When the mouse turns back, the preview restarts from the last position, so it shows only
        // the run in the current direction. Purely vertical movement leaves the direction as it
        // is.
        if ((direction < 0 && p.x > last.x) || (direction > 0 && p.x < last.x))
        {
            stroke.Clear();
            stroke.AddPoint(last.x, last.y);
        }
        stroke.AddPoint(p.x, p.y);
        if (p.x < last.x) direction = -1;
        if (p.x > last.x) direction = 1;
        // Each step covers the segment from the previous position to this one, so a fast movement
        // leaves no gaps. The mouse path is read at a grid of 1; the spacing of inserted points
        // comes from InsertionGrid.
        int32_t t1 = XToTick(last.x, 1);
        const float w1 = ValueAtY(last.y);
        int32_t t2 = XToTick(p.x, 1);
        const float w2 = ValueAtY(p.y);
        {
            EditScope scope(this);
            if (insert && events)
            {
                if (NoteRegionActive())
                {
                    t1 = std::clamp(t1, regionStart, regionEnd);
                    t2 = std::clamp(t2, regionStart, regionEnd);
                }
                curve->DrawLineEvents(t1, w1, t2, w2, InsertionGrid());
            }
            else if (insert)
            {
                // The region includes its start but not its end, except that a region of zero
                // length contains its single tick.
                auto inRegion = [&](int32_t t)
                { return regionStart == regionEnd ? t == regionStart : (t >= regionStart && t < regionEnd); };
                // A segment with both ends outside the region is skipped, so that clamping does
                // not pile points up on its border. For a region from 480 to 960, a segment from
                // 970 to 1000 is dropped, while one from 400 to 500 is cut to 480 to 500.
                if (!(regionEnd > 0 && !inRegion(t1) && !inRegion(t2)))
                {
                    if (NoteRegionActive())
                    {
                        t1 = std::clamp(t1, regionStart, regionEnd);
                        t2 = std::clamp(t2, regionStart, regionEnd);
                    }
                    curve->DrawLinePoints(t1, w1, t2, w2, InsertionGrid());
                }
            }
            else
                curve->SetValuesAlongLine(t1, w1, t2, w2);
        }
        if (onChange) onChange(this, true);
        MoveLabel(p, ValueText(t2, w2));
        Invalidate();
        last = p;
    };
    if (UIWindowBase* window = GetWindow()) window->TrackMouse(step, false);
    if (onChange) onChange(this, false);
    RecordHistory(insert ? "Paint tool (freehand, insert) used" : "Paint tool (freehand, set) used");
    stroke.visible = false;
    Invalidate();
    EndOfGesture();
}

void UICurveEditor::LinePaint(PPoint where, bool insert, int32_t grid)
{
    int32_t t0 = XToTick(where.x, grid);
    if (NoteRegionActive()) t0 = std::clamp(t0, regionStart, regionEnd);
    const float v0 = ValueAtY(where.y);
    const bool events = IsEventMode();
    const int32_t offset = curve->EditorTickOffset();
    int anchor = -1, moving = -1;
    // Inserting a line into a curve adds two points at the press: one stays as the anchor and the
    // other follows the mouse. Events need no such pair, as DrawLineEvents is called afresh in
    // each step.
    if (!events && insert)
    {
        EditScope scope(this);
        const int a = curve->AddPoint(t0 - offset, v0, 1.0f, 0);
        const int b = curve->AddPoint(t0 - offset, v0, 1.0f, 0);
        anchor = std::min(a, b);
        moving = std::max(a, b);
    }
    Invalidate();
    OpenLabel(where, ValueText(t0, v0));
    stroke.Clear();
    stroke.colour = kStrokeColour;
    // The start is added twice because the steps overwrite points[1], which must exist by then.
    stroke.AddPoint(TickToX(t0), where.y);
    stroke.AddPoint(TickToX(t0), where.y);
    stroke.visible = true;
    const int32_t start = std::max(t0, 0);
    const PRect frame = GetFrame();

    auto step = [&](PPoint mouse)
    {
        const PPoint p = ClampedInto(mouse, frame);
        const int32_t stepGrid = (KeyModifiers() & key_modifier::kShift) != 0 ? 1 : SnapTicks();
        int32_t t = XToTick(p.x, stepGrid);
        const float w = ValueAtY(p.y);
        {
            EditScope scope(this);
            if (events)
            {
                // The preview end is set before the tick is clamped, so for events the stroke
                // follows the mouse past the region while the events stay inside. For curves the
                // clamp comes first and the stroke stops at the border.
                stroke.points[1] = PPoint(TickToX(t), p.y);
                if (insert)
                {
                    if (NoteRegionActive()) t = std::clamp(t, regionStart, regionEnd);
                    curve->DrawLineEvents(start, v0, t, w, InsertionGrid());
                }
                else
                    curve->SetValuesAlongLine(start, v0, t, w);
            }
            else
            {
                if (NoteRegionActive()) t = std::clamp(t, regionStart, regionEnd);
                // Left of the start the moving index has to be the lower of the two, otherwise the
                // higher, so the roles are exchanged when the mouse crosses the start.
                if ((t < start && anchor < moving) || (t >= start && moving < anchor))
                    std::swap(anchor, moving);
                stroke.points[1] = PPoint(TickToX(t), p.y);
                if (insert && moving >= 0 && moving < curve->CountPoints())
                {
                    MIDICCPoint* point = curve->MutablePointAt(moving);
                    // Points store curve ticks: with an offset of 960, editor tick 1200 is stored
                    // as 240.
                    point->tick = t - offset;
                    point->value = std::clamp(w, std::min(valueMin, valueMax), std::max(valueMin, valueMax));
                    int low = std::min(anchor, moving), high = std::max(anchor, moving);
                    // Removing the points in between shifts the higher index, so both are read
                    // back from low and high afterwards. This flag remembers which of them was the
                    // anchor.
                    const bool anchorLow = anchor < moving;
                    curve->DeleteBetweenPoints(low, high);
                    anchor = anchorLow ? low : high;
                    moving = anchorLow ? high : low;
                    curve->InvalidateRenderCache();
                }
                else if (!insert)
                    curve->SetValuesAlongLine(start, v0, t, w);
            }
        }
        if (onChange) onChange(this, true);
        MoveLabel(p, ValueText(t, w));
        Invalidate();
    };
    if (UIWindowBase* window = GetWindow()) window->TrackMouse(step, false);
    if (onChange) onChange(this, false);
    RecordHistory(insert ? "Paint tool (line, insert) used" : "Paint tool (line, set) used");
    // Hidden before the redraw is requested, so the next painting no longer shows the preview.
    stroke.visible = false;
    Invalidate();
    EndOfGesture();
}

void UICurveEditor::EraserClick(int index, int modifiers)
{
    const bool ctrl = (static_cast<uint32_t>(modifiers) & key_modifier::kControl) != 0;
    const bool events = IsEventMode();
    // Events at density 192 cannot be erased with this tool, not even with Ctrl.
    if (events && curve->Density() == 192)
    {
        EndOfGesture();
        return;
    }
    if (ctrl)
    {
        {
            EditScope scope(this);
            curve->RemoveAllPoints();
            curve->InvalidateRenderCache();
        }
        RecordHistory(events ? "All events removed" : "All points removed");
        Invalidate();
        if (onChange) onChange(this, false);
    }
    else if (index >= 0)
    {
        {
            EditScope scope(this);
            // HitTest reports a segment's handle with the index of its left point, so a click on a
            // handle removes that point.
            curve->RemovePointAt(index);
            curve->InvalidateRenderCache();
        }
        RecordHistory(events ? "Event removed" : "Point removed");
        Invalidate();
        if (onChange) onChange(this, false);
    }
    else if (events && onChange)
        onChange(this, false);
    EndOfGesture();
}

void UICurveEditor::EraseAtMouse(PPoint where)
{
    if (curve == nullptr) return;
    const int hit = HitTest(where, nullptr);
    if (hit < 0) return;
    {
        EditScope scope(this);
        curve->RemovePointAt(hit);
        curve->InvalidateRenderCache();
    }
    // Removing a point shortens the curve, so a hovered index can end up past its end: with five
    // points and index 4 hovered, four points remain and the hover is dropped.
    if (hoveredIndex >= curve->CountPoints()) hoveredIndex = -1;
    RecordHistory("Point/event removed");
    // Playback must hear the removal like any other edit.
    if (onChange) onChange(this, false);
    Invalidate();
}
