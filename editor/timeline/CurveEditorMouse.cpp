/*
 * Turns mouse presses on the curve editor into selections, drags, insertions and pop-ups.
 * MouseDown finds what lies under the pointer with HitTest, then picks one gesture from the tool,
 * the button and the modifier keys held. A drag saves the start state of the selected points and
 * works out each step from it, changing the curve inside an EditScope and calling onChange after
 * that scope has closed. Curve points store ticks relative to EditorTickOffset, while the mouse
 * and the labels use editor ticks, hence the additions and subtractions of that offset. Drags
 * finish in EndOfGesture, which re-sorts the points and closes the label.
 */
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/ControllerValueScale.h"
#include "editor/timeline/CurvePositionText.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PFontManager.h"
#include "model/phrase/GridQuantisation.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIFloatingLabel.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
// Bound, in both directions, on the natural logarithm of a point's tension. It keeps the tension
// between about 0.03 and 33.1 during a handle drag. ShapeText divides by 7.0, the full width of
// this range, so the two numbers have to change together.
constexpr float kLogTensionLimit = 3.5f;

bool Held(int modifiers, uint32_t key)
{
    return (static_cast<uint32_t>(modifiers) & key) != 0;
}

// A box kept inside the frame at its size: pushed right and down first, then left and up.
PRect FittedBox(PRect box, const PRect& frame)
{
    // With a frame from 0 to 100, a box from -4 to 6 becomes 0 to 10, and one from 95 to 105
    // becomes 90 to 100. A box wider than the frame ends with its left edge outside, because the
    // right-hand test runs later.
    if (box.left < frame.left)
    {
        box.right += frame.left - box.left;
        box.left = frame.left;
    }
    if (box.top < frame.top)
    {
        box.bottom += frame.top - box.top;
        box.top = frame.top;
    }
    if (box.right > frame.right)
    {
        box.left -= box.right - frame.right;
        box.right = frame.right;
    }
    if (box.bottom > frame.bottom)
    {
        box.top -= box.bottom - frame.bottom;
        box.bottom = frame.bottom;
    }
    return box;
}

// Points out of tick order (an event drag does not re-sort) are put back in order, equal ticks keeping
// their order.
void SortByTick(MIDICCCurve& curve)
{
    const std::span<const MIDICCPoint> points = curve.Points();
    if (std::is_sorted(points.begin(), points.end(),
                       [](const MIDICCPoint& a, const MIDICCPoint& b) { return a.tick < b.tick; }))
        return;
    // The copy is needed because the span only views the curve's own points, which RemoveAllPoints
    // discards before they are appended again.
    std::vector<MIDICCPoint> copy(points.begin(), points.end());
    std::stable_sort(copy.begin(), copy.end(),
                     [](const MIDICCPoint& a, const MIDICCPoint& b) { return a.tick < b.tick; });
    curve.RemoveAllPoints();
    for (const MIDICCPoint& point : copy)
        curve.AppendPoint(point);
}
} // namespace

// ---- mapping and small services

int32_t UICurveEditor::XToTick(float x, int32_t grid, bool* outOfRange) const
{
    // Without a piano roll there is no time axis to map with, so the result is tick 0 and
    // outOfRange, if given, is set.
    PhraseEditorElement2* roll = PianoRoll();
    if (roll == nullptr)
    {
        if (outOfRange != nullptr) *outOfRange = true;
        return 0;
    }
    return roll->TickAtX(x, grid, false, outOfRange);
}

float UICurveEditor::TickToX(int32_t tick) const
{
    PhraseEditorElement2* roll = PianoRoll();
    return roll != nullptr ? roll->XForTick(tick) : 0;
}

int32_t UICurveEditor::SnapTicks() const
{
    PhraseEditorElement2* roll = PianoRoll();
    return roll != nullptr ? roll->GetSnapTicks() : PhraseEditorElement2::kTicksPerQuarter;
}

int32_t UICurveEditor::InsertionGrid() const
{
    PhraseEditorElement2* roll = PianoRoll();
    if (roll == nullptr || roll->GetWindow() == nullptr) return PhraseEditorElement2::kTicksPerQuarter;
    return roll->GetGridTicks();
}

bool UICurveEditor::NoteRegionActive() const
{
    // The flag alone is not enough: a region whose end is 0 counts as unset, and edits are then
    // not held to it.
    return (flags & curve_editor_flags::kUseNoteRegion) != 0 && regionEnd > 0;
}

uint32_t UICurveEditor::KeyModifiers() const
{
    // Asks the platform for the keys held now, so that drag steps notice Shift, Ctrl or Alt being
    // pressed or let go after the mouse went down. The element's own modifiers serve when there is
    // no window or platform.
    if (UIWindowBase* window = GetWindow())
        if (Platform* platform = window->GetPlatform()) return platform->GetModifiers();
    return GetModifiers();
}

void UICurveEditor::SetCursor(int shape)
{
    UICursor::SetTo(static_cast<CursorShape>(shape), GetWindow());
}

void UICurveEditor::OpenLabel(PPoint where, const PString& text)
{
    // Closing first keeps it to one label at a time and stops the old one from leaking when fLabel
    // is overwritten. Without a window fLabel stays null, which MoveLabel and CloseLabel accept.
    CloseLabel();
    UIWindowBase* window = GetWindow();
    if (window == nullptr) return;
    PPoint at(where.x + fLabelDx, where.y + fLabelDy);
    fLabel = new UIFloatingLabel(window, at, text.String(), 0xFF000000, nullptr, 0xFFFFFF00, 6, 2);
}

void UICurveEditor::MoveLabel(PPoint where, const PString& text)
{
    if (fLabel == nullptr) return;
    const PRect frame = GetFrame();
    fLabel->SetText(text.String(), 0);
    // The mouse position is clamped before the label offset is added, so a drag that leaves the
    // frame keeps its label by the nearest edge.
    fLabel->MoveTo(PPoint(std::clamp(where.x, frame.left, frame.right) + fLabelDx,
                          std::clamp(where.y, frame.top, frame.bottom) + fLabelDy));
}

void UICurveEditor::CloseLabel()
{
    if (fLabel == nullptr) return;
    // The layer comes off the window before the label is deleted, so the window does not keep a
    // layer for a destroyed label.
    if (UIWindowBase* window = GetWindow())
        if (UIWindowBase::layer_info* layer = window->FindLayer(fLabel->Layer()))
            window->RemoveLayer(layer, true, false);
    delete fLabel;
    fLabel = nullptr;
}

// ---- texts

PString UICurveEditor::ValueText(int32_t tick, float value) const
{
    // The tick is an editor tick, with the curve's offset already added. Without a curve the value
    // is formatted as for controller 0.
    PString text("[m][*0.9] @ ");
    const std::string position = CurvePositionText::Format(tick);
    if (!position.empty()) text += position.c_str();
    const int controller = curve != nullptr ? curve->Controller() : 0;
    text += PString::Format(
        "\n %.2f %% (%u/%u)", static_cast<double>(controller_value::Percent(controller, value)),
        controller_value::RawValue(controller, value), controller_value::RawMaximum(controller));
    return text;
}

PString UICurveEditor::PointText(int index) const
{
    if (curve == nullptr || curve->IsEmpty()) return PString();
    const MIDICCPoint& point = curve->PointAt(index);
    // Curves of this controller show the plain value with two decimals instead of a percentage and
    // raw value.
    if (curve->Controller() == midicc::kLastGeneral && !IsEventMode())
    {
        PString text("[m][*0.9] @ ");
        text += CurvePositionText::Format(curve->EditorTickOffset() + point.tick).c_str();
        text += PString::Format("\n %.2f", static_cast<double>(point.value));
        return text;
    }
    return ValueText(curve->EditorTickOffset() + point.tick, point.value);
}

PString UICurveEditor::ShapeText(int index) const
{
    if (curve == nullptr || curve->IsEmpty() || IsEventMode()) return PString();
    const MIDICCPoint& point = curve->PointAt(index);
    // Maps the logarithm of the tension from -3.5..3.5 to 0..1, so a tension of 1 reads 50 %. On a
    // rising segment the figure is mirrored to match GrabHandle, which moves the tension the other
    // way there; dragging up therefore raises the percentage on both kinds of segment.
    float s = std::clamp((std::log(point.tension) + kLogTensionLimit) / 7.0f, 0.0f, 1.0f);
    if (index < curve->CountPoints() - 1 && point.value < curve->PointAt(index + 1).value) s = 1 - s;
    return PString::Format("%.2f %%", static_cast<double>(s * 100));
}

// ---- hit testing

int UICurveEditor::HitTest(PPoint where, bool* flag) const
{
    // The flag has two meanings. In event mode it says that the hit lies in the box around the
    // bar's top. In curve mode it says that the handle in the middle of a segment was hit, and the
    // returned index is that of the segment's left point.
    if (flag != nullptr) *flag = false;
    if (curve == nullptr || PianoRoll() == nullptr) return -1;
    const PRect frame = GetFrame();
    const float r = hitRadius;
    const int32_t offset = curve->EditorTickOffset();
    const int count = curve->CountPoints();
    if (IsEventMode())
    {
        for (int i = 0; i < count; ++i)
        {
            const MIDICCPoint& point = curve->PointAt(i);
            const float x = TickToX(offset + point.tick);
            const float y = YForValue(point.value);
            const PRect box = FittedBox(PRect(x - r, y - r, x + r, y + 2 * r), frame);
            // There is no lower limit here, so a bar can be hit anywhere below its top; only the
            // flag tests the bottom of the box. Where bars overlap, the lowest index wins.
            if (where.x >= box.left && where.x < std::min(box.right, frame.right) && where.y >= box.top)
            {
                if (flag != nullptr) *flag = where.y < std::min(box.bottom, frame.bottom);
                return i;
            }
        }
        return -1;
    }
    auto inside = [&](float x, float y)
    {
        const PRect box = FittedBox(PRect(x - r, y - r, x + r, y + r), frame);
        return where.x >= box.left && where.x < std::min(box.right, frame.right) && where.y >= box.top &&
               where.y < std::min(box.bottom, frame.bottom);
    };
    for (int i = 0; i < count; ++i)
    {
        const MIDICCPoint& point = curve->PointAt(i);
        if (inside(TickToX(offset + point.tick), YForValue(point.value))) return i;
        if (i == count - 1) continue;
        const MIDICCPoint& next = curve->PointAt(i + 1);
        // The handle sits halfway in ticks, on the curve itself. Two points at the same tick form
        // a vertical step, where a tick gives no single value, so the mean is used: values 0.2 and
        // 0.8 put the handle at 0.5.
        const int32_t mid = (point.tick + next.tick) / 2;
        float value = 0;
        if (point.tick == next.tick)
            value = (point.value + next.value) / 2;
        else
        {
            bool between = false;
            const int at = curve->FindIndex(mid, &between);
            if (at < 0) continue;
            // When between is false the middle tick falls on a point itself, as with ticks 10 and
            // 11, whose middle rounds down to 10. That point's value is then taken without
            // interpolation.
            value = between ? curve->Interpolate(at, mid) : curve->PointAt(at).value;
        }
        if (inside(TickToX(offset + mid), YForValue(value)))
        {
            if (flag != nullptr) *flag = true;
            return i;
        }
    }
    return -1;
}

// ---- mouse-down

void UICurveEditor::MouseDown(PPoint where, int buttons, int, int modifiers)
{
    using namespace curve_tool;
    if ((flags & curve_editor_flags::kNotEditable) != 0 || curve == nullptr) return;
    wheelSeries = false;
    // Grid 0 asks for no snapping at the press. Drag steps read Shift afresh, so snapping can
    // still be switched during the gesture.
    const int32_t grid = Held(modifiers, key_modifier::kShift) ? 0 : SnapTicks();
    fLabelDx = PFontManager::ScaleSize(2.0f);
    fLabelDy = PFontManager::ScaleSize(1.0f);
    bool flag = false;
    const int hit = HitTest(where, &flag);
    const bool events = IsEventMode();
    const uint8_t tool = curve->Tool();
    const bool shift = Held(modifiers, key_modifier::kShift);
    const bool ctrl = Held(modifiers, key_modifier::kControl);
    const bool alt = Held(modifiers, key_modifier::kAlt);

    if (tool == kArrow)
    {
        if (hit >= 0)
        {
            const bool handle = !events && flag;
            // The order of these tests settles combined keys. Shift wins over Ctrl, and Ctrl over
            // Alt. Shift with Alt on an event skips the range selection and reaches
            // SameValueSelect, which then adds to the selection instead of replacing it.
            if (shift && !(events && alt))
            {
                RangeSelect(hit, handle);
                return;
            }
            if (ctrl)
            {
                ToggleSelect(hit, handle);
                return;
            }
            if (events && alt)
            {
                SameValueSelect(hit, modifiers);
                GrabPoint(hit, where, buttons, flag, grid);
                return;
            }
            if (handle)
                GrabHandle(hit, where, buttons);
            else
                GrabPoint(hit, where, buttons, events && flag, grid);
            return;
        }
        if (buttons == kLeftButton)
        {
            // Ctrl on empty ground inserts a point without leaving the arrow tool. At density 192
            // the press starts a rubber band, as it does without Ctrl.
            if (ctrl && curve->Density() != 192)
                ClickInsert(where, buttons, grid);
            else
                RubberBandSelect(where);
            return;
        }
        int index = -1;
        if (!events)
        {
            bool between = false;
            // The lookup works in curve ticks, so the editor offset comes off first. In event mode
            // the index stays -1 and the menu belongs to no point.
            index = curve->FindIndex(XToTick(where.x, 0) - curve->EditorTickOffset(), &between);
        }
        OpenToolMenu(where, index);
        return;
    }
    if (buttons == kRightButton)
    {
        OpenToolMenu(where, -1);
        return;
    }
    if (tool == kPaintClickInsertMove)
    {
        ClickInsert(where, buttons, grid);
        return;
    }
    if (tool == kPaintFreehandInsert || tool == kPaintFreehandSet)
    {
        // Ctrl turns the set tool into an insert tool for this stroke, except at density 192. The
        // line tool below follows the same rule.
        const bool insert = tool == kPaintFreehandInsert || (ctrl && curve->Density() != 192);
        FreehandPaint(where, insert, grid);
        return;
    }
    if (tool == kPaintLineInsert || tool == kPaintLineSet)
    {
        const bool insert = tool == kPaintLineInsert || (ctrl && curve->Density() != 192);
        LinePaint(where, insert, grid);
        return;
    }
    if (tool == kEraser)
    {
        EraserClick(hit, modifiers);
        return;
    }
}

void UICurveEditor::EndOfGesture()
{
    bool changed = false;
    if (curve != nullptr)
    {
        EditScope scope(this);
        // The count is taken up front so that a lost point is noticed even if Normalize returns
        // false. Sorting comes before Normalize because a drag can move points past each other.
        // Point indices held from before this call may no longer fit afterwards.
        const int before = curve->CountPoints();
        SortByTick(*curve);
        changed = curve->Normalize() || curve->CountPoints() != before;
    }
    if (changed)
    {
        if (onChange) onChange(this, false);
        Invalidate();
    }
    CloseLabel();
}

// ---- selection

void UICurveEditor::ToggleSelect(int index, bool handle)
{
    MIDICCPoint* point = curve->MutablePointAt(index);
    point->flags ^= point_flags::kPointSelected;
    if (handle) point->flags ^= point_flags::kHandleSelected;
    Invalidate();
}

void UICurveEditor::RangeSelect(int index, bool handle)
{
    // Looks outwards from the clicked point for the nearest selected point on each side; the
    // clicked point itself is not considered. If neither side has one there is nothing to extend
    // from, and the click toggles the point.
    int before = -1, after = -1;
    for (int i = index - 1; i >= 0; --i)
        if (curve->PointAt(i).IsSelected())
        {
            before = i;
            break;
        }
    for (int i = index + 1; i < curve->CountPoints(); ++i)
        if (curve->PointAt(i).IsSelected())
        {
            after = i;
            break;
        }
    if (before < 0 && after < 0)
    {
        ToggleSelect(index, handle);
        return;
    }
    int anchor = after;
    // With points 2 and 8 selected, a click on 4 is nearer to 2 and selects 2 to 4. A click on 5
    // is equally far from both, and the strict comparison then leaves the later point, 8, as the
    // anchor.
    if (before >= 0 && (after < 0 || index - before < after - index)) anchor = before;
    curve->SelectIndexRange(anchor, index);
    Invalidate();
}

void UICurveEditor::SameValueSelect(int index, int modifiers)
{
    if (!Held(modifiers, key_modifier::kShift)) curve->ClearSelection();
    const float w = curve->PointAt(index).value;
    // One step of a 7-bit controller value. The band is half open: around 0.5 it takes values from
    // about 0.492 up to, but not including, about 0.508.
    constexpr float kStep = 1.0f / 127.0f;
    for (int i = 0; i < curve->CountPoints(); ++i)
    {
        const float v = curve->PointAt(i).value;
        if (v >= w - kStep && v < w + kStep) curve->SelectIndexRange(i, i);
    }
    Invalidate();
}

void UICurveEditor::RubberBandSelect(PPoint where)
{
    // Clearing at once means that a plain click on empty ground, which returns below before any
    // band is drawn, deselects everything.
    curve->ClearSelection();
    Invalidate();
    UIWindowBase* window = GetWindow();
    if (window == nullptr || !window->WaitForDragOrRelease())
    {
        EndOfGesture();
        return;
    }
    // The main editor keeps, with its stored preferences, whether the hint was given; a curve editor without
    // one gives it once per run.
    TESKEditor* editor = TESKEditor::Current();
    int8_t* told = editor != nullptr ? &editor->Preferences().info_displayed_about_cc_rubberbox : nullptr;
    if (told != nullptr ? *told == 0 : !RubberBandHintShown())
    {
        if (told != nullptr)
            *told = 1;
        else
            RubberBandHintShown() = true;
        window->ShowFeedbackMessage(0xAF0000, 0, 0,
                                    "Hold Shift during selection to extend selection vertically", 0, 0,
                                    nullptr, 0, 0, true);
    }
    const PRect frame = GetFrame();
    rubberBand.Track(&where, &frame, window, this,
                     [this, frame](UIRubberBox* band, UIRubberBox::RBCommand command, float x1, float y1,
                                   float x2, float y2)
                     {
                         // The selection is refreshed with each movement of the band, so the
                         // closing End command has nothing left to apply.
                         if (command == UIRubberBox::End || curve == nullptr) return;
                         const int32_t offset = curve->EditorTickOffset();
                         const int32_t t1 = XToTick(x1 + frame.left, 0) - offset;
                         const int32_t t2 = XToTick(x2 + frame.left, 0) - offset;
                         MIDICCCurve::SelectRect rect;
                         // The band can be drawn in either direction, so its ends are put in
                         // order: dragging from tick 480 back to 240 selects 240 to 480. With
                         // deselectOutside the selection also shrinks when the band does.
                         rect.tickStart = std::min(t1, t2);
                         rect.tickEnd = std::max(t1, t2);
                         rect.deselectOutside = true;
                         if ((KeyModifiers() & key_modifier::kShift) != 0)
                         {
                             // Shift takes in the full value range, and the drawn band is
                             // stretched over the frame's height to show it. The upwards test
                             // keeps the band's start and current ends on the sides they had.
                             rect.valueLow = valueMin;
                             rect.valueHigh = valueMax;
                             const bool upwards = y2 <= y1;
                             band->start.y = upwards ? frame.bottom : frame.top;
                             band->current.y = upwards ? frame.top : frame.bottom;
                             band->changed = true;
                         }
                         else
                         {
                             rect.valueLow = std::min(ValueAtY(y1), ValueAtY(y2));
                             rect.valueHigh = std::max(ValueAtY(y1), ValueAtY(y2));
                         }
                         if (IsEventMode())
                             curve->SelectEventBars(rect);
                         else
                             for (int i = 0; i < curve->CountPoints(); ++i)
                                 if (!curve->SelectPointInRect(i, rect))
                                     curve->MutablePointAt(i)->flags &= ~point_flags::kHandleSelected;
                         Invalidate();
                     });
    EndOfGesture();
}

// ---- drags

void UICurveEditor::GrabPoint(int index, PPoint where, int buttons, bool nearTop, int32_t grid)
{
    MIDICCPoint* grabbed = curve->MutablePointAt(index);
    // Grabbing a selected point keeps the selection, so the whole group moves with it. An
    // unselected point first becomes the only selected one.
    if (!grabbed->IsSelected())
    {
        curve->ClearSelection();
        curve->SelectIndexRange(index, index);
        Invalidate();
    }
    if (buttons == kRightButton && curve->Tool() == curve_tool::kArrow)
    {
        OpenValueEditor(where, index);
        EndOfGesture();
        return;
    }
    // Each drag step passes the whole distance since the press, not the last movement, so the
    // start positions have to be kept. This also prevents rounding and clamping from adding up
    // over many steps.
    for (int i = 0; i < curve->CountPoints(); ++i)
    {
        MIDICCPoint* point = curve->MutablePointAt(i);
        if (!point->IsSelected()) continue;
        point->savedTick = point->tick;
        point->savedValue = point->value;
    }
    const bool events = IsEventMode();
    const int32_t offset = curve->EditorTickOffset();
    const int32_t t0 = offset + curve->PointAt(index).tick;
    const int32_t s0 = XToTick(where.x, grid);
    // Curve points move in time as well as value. Events do so only when grabbed below the box
    // around their top, and not at density 192; otherwise the drag changes just their values.
    const bool positionsMove = !events || (!nearTop && curve->Density() != 192);
    const PRect frame = GetFrame();
    const float y0 = where.y;
    const float snapDistance = ValueAtY(frame.bottom - 20);
    const bool region = NoteRegionActive();
    const int32_t low = region ? regionStart : rangeStart;
    const int32_t high = region ? regionEnd : rangeEnd;
    int tracked = index;

    UIWindowBase* window = GetWindow();
    if (window != nullptr && window->WaitForDragOrRelease())
    {
        OpenLabel(where, PointText(index));
        window->TrackMouse(
            [&](PPoint p)
            {
                const uint32_t now = KeyModifiers();
                // Read in each step, so Shift can free the drag from the grid at any moment; a
                // grid of 1 is the finest tick step.
                const int32_t stepGrid = (now & key_modifier::kShift) != 0 ? 1 : SnapTicks();
                // The distance as a share of the frame's height, positive upwards: 50 up in a
                // frame 200 high gives 0.25. For a curve of the last general controller it is
                // scaled to the value range below, so from -12 to 12 it becomes 6.
                float delta = (y0 - p.y) / (frame.bottom - frame.top);
                const bool altHeld = (now & key_modifier::kAlt) != 0;
                {
                    EditScope scope(this);
                    if (!events && curve->Controller() == midicc::kLastGeneral) delta *= valueMax - valueMin;
                    const bool tie = !events && (flags & curve_editor_flags::kTieFirstValueToLast) != 0;
                    curve->OffsetSelectedValues(delta, valueMin, valueMax, tie ? 1 : 0, altHeld,
                                                snapDistance);
                    // Ctrl levels the selected events to the grabbed one. This has to follow
                    // OffsetSelectedValues, since it copies the value that the grabbed event has
                    // just received. Writing the value directly also means that note velocities
                    // must be updated here.
                    if (events && (now & key_modifier::kControl) != 0)
                    {
                        const float value = curve->PointAt(tracked).value;
                        for (int i = 0; i < curve->CountPoints(); ++i)
                        {
                            MIDICCPoint* point = curve->MutablePointAt(i);
                            if (!point->IsSelected()) continue;
                            point->value = value;
                            if (curve->Controller() == midicc::kNoteOnVelocity)
                                MIDICCCurve::ApplyToNoteVelocity(*point);
                        }
                    }
                    if (positionsMove)
                    {
                        // The grabbed point's target is rounded, not the mouse movement, so that
                        // point lands on the grid and the others keep their distance to it. A
                        // point at 470 dragged by 240 aims at 710; with a grid of 240 it goes to
                        // 720, and the selection moves by 250.
                        const int32_t n = QuantizeTicksNearest(t0 + XToTick(p.x, stepGrid) - s0, stepGrid);
                        const int32_t firstPin =
                            !events && (flags & curve_editor_flags::kPinFirstPoint) != 0 ? rangeStart : -1;
                        const int32_t lastPin =
                            !events && (flags & curve_editor_flags::kPinLastPoint) != 0 ? rangeEnd : -1;
                        curve->MoveSelectedPoints(n - t0, low, high, firstPin, lastPin, !events);
                    }
                    curve->InvalidateRenderCache();
                }
                if (onChange) onChange(this, positionsMove);
                MoveLabel(p, PointText(tracked));
                Invalidate();
            },
            false);
        // When positions stay put, each step has already called onChange with false, so a closing
        // call is sent only for drags whose steps reported true.
        if (!events || positionsMove)
            if (onChange) onChange(this, false);
        RecordHistory(events ? (positionsMove ? "Event positions and values changed" : "Event values changed")
                             : "Curve positions and values changed");
    }
    // Rescaling waits until the drag is over, because the steps use valueMax to turn mouse
    // distance into value.
    if (!events && (flags & curve_editor_flags::kAutoScaleValues) != 0) AutoScaleValueMax(true);
    SetCursor(curve_tool::IsPaint(curve->Tool()) ? CURSOR_PENCIL : CURSOR_ARROW);
    EndOfGesture();
}

void UICurveEditor::GrabHandle(int index, PPoint where, int buttons)
{
    MIDICCPoint* grabbed = curve->MutablePointAt(index);
    if (grabbed->IsSelected())
        grabbed->flags |= point_flags::kHandleSelected;
    else
    {
        curve->ClearSelection();
        curve->SelectIndexRange(index, index);
        curve->MutablePointAt(index)->flags |= point_flags::kHandleSelected;
    }
    Invalidate();
    if (buttons == kRightButton)
    {
        {
            EditScope scope(this);
            // A right click resets the grabbed segment to tension 1, which ShapeText shows as 50
            // %. Other selected points keep theirs.
            curve->MutablePointAt(index)->tension = 1.0f;
        }
        Invalidate();
        EndOfGesture();
        return;
    }
    for (int i = 0; i < curve->CountPoints(); ++i)
    {
        MIDICCPoint* point = curve->MutablePointAt(i);
        if (!point->IsSelected()) continue;
        point->savedTick = point->tick;
        // During a handle drag savedValue holds the logarithm of the tension, not the point's
        // value. The tension must be above zero for this.
        point->savedValue = std::log(point->tension);
    }
    const float y0 = where.y;
    UIWindowBase* window = GetWindow();
    if (window != nullptr && window->WaitForDragOrRelease())
    {
        OpenLabel(where, ShapeText(index));
        window->TrackMouse(
            [&](PPoint p)
            {
                {
                    EditScope scope(this);
                    // A distance of 25 changes the logarithm by 1. Starting from tension 1, moving
                    // up by 25 gives about 2.72 on a falling or level segment and about 0.37 on a
                    // rising one. The last point has no segment after it and counts as not rising.
                    const float a = (y0 - p.y) * 0.04f;
                    const int count = curve->CountPoints();
                    for (int i = 0; i < count; ++i)
                    {
                        MIDICCPoint* point = curve->MutablePointAt(i);
                        if (!point->IsSelected()) continue;
                        const bool rising = i < count - 1 && point->value < curve->PointAt(i + 1).value;
                        const float l = std::clamp(rising ? point->savedValue - a : point->savedValue + a,
                                                   -kLogTensionLimit, kLogTensionLimit);
                        point->tension = std::exp(l);
                    }
                    curve->InvalidateRenderCache();
                }
                if (onChange) onChange(this, true);
                MoveLabel(p, ShapeText(index));
                Invalidate();
            },
            false);
        if (onChange) onChange(this, false);
        RecordHistory("Curve shape changed");
    }
    if (index < curve->CountPoints()) curve->MutablePointAt(index)->flags &= ~point_flags::kHandleSelected;
    if ((flags & curve_editor_flags::kAutoScaleValues) != 0) AutoScaleValueMax(true);
    SetCursor(curve_tool::IsPaint(curve->Tool()) ? CURSOR_PENCIL : CURSOR_ARROW);
    EndOfGesture();
}

void UICurveEditor::ClickInsert(PPoint where, int buttons, int32_t grid)
{
    const int32_t offset = curve->EditorTickOffset();
    // The limits are ordered first because std::clamp needs its lower bound not to exceed the
    // upper one, and valueMin may be the larger.
    const float value =
        std::clamp(ValueAtY(where.y), std::min(valueMin, valueMax), std::max(valueMin, valueMax));
    int index = 0;
    if (IsEventMode())
    {
        {
            EditScope scope(this);
            index = curve->AddNotePoint(XToTick(where.x, grid) - offset, value, false, nullptr, nullptr, 0);
        }
        if (onChange) onChange(this, false);
        SetCursor(curve->Density() == 192 ? CURSOR_SIZE_NS : CURSOR_SIZE_ALL);
        // The same press carries on as a drag of the new event, so it can be placed and adjusted
        // in one gesture. GrabPoint also ends the gesture. Passing false for nearTop lets the
        // event move in time.
        GrabPoint(index, where, buttons, false, grid);
        return;
    }
    int32_t tick = XToTick(where.x, grid);
    if (NoteRegionActive()) tick = std::clamp(tick, regionStart, regionEnd);
    {
        EditScope scope(this);
        index = curve->AddPoint(tick - offset, value, 1.0f, 0);
    }
    Invalidate();
    if (onChange) onChange(this, false);
    SetCursor(CURSOR_SIZE_ALL);
    GrabPoint(index, where, buttons, false, grid);
}

// ---- pop-ups

void UICurveEditor::OpenToolMenu(PPoint where, int index)
{
    UIWindowBase* window = GetWindow();
    if (window != nullptr && laneEditor != nullptr)
        if (UIElement* menu = laneEditor->GenerateToolSelectorMenu(index))
            window->OpenStandardModalLayer(PRect(where.x, where.y, where.x, where.y), 1, menu, nullptr,
                                           ModalButtons{}, 0, nullptr);
    EndOfGesture();
}

void UICurveEditor::OpenValueEditor(PPoint where, int index)
{
    int selected = 0;
    for (const MIDICCPoint& point : curve->Points())
        selected += point.IsSelected() ? 1 : 0;
    UIWindowBase* window = GetWindow();
    // Returning before the editor is generated avoids creating an element that no window would
    // show. The gesture is ended by GrabPoint, not here.
    if (window == nullptr) return;
    window->OpenStandardModalLayer(PRect(where.x, where.y, where.x, where.y), 1,
                                   GenerateEventValueEditor(index, selected > 1), nullptr, ModalButtons{}, 0,
                                   nullptr);
}
