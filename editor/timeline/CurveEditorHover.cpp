#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/DatabaseRecord.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kWheelStep = 0.05f;
constexpr float kTensionStep = 0.1f;
constexpr float kTensionLimit = 3.5f;
constexpr uint32_t kDragCurve = FourCC("DRcv");

int ToolCursor(uint8_t tool)
{
    if (tool == curve_tool::kEraser) return CURSOR_ERASER;
    if (tool == curve_tool::kArrow) return CURSOR_ARROW;
    return CURSOR_PENCIL;
}
} // namespace

void UICurveEditor::MouseWheel(PPoint where, float delta, int)
{
    if ((flags & curve_editor_flags::kNotEditable) != 0 || curve == nullptr) return;
    const int32_t offset = curve->EditorTickOffset();
    if (!IsEventMode())
    {
        const int32_t t = XToTick(where.x, 0) - offset;
        bool between = false;
        const int i = curve->FindSegment(t, &between);
        if (i < 0 || i >= curve->CountPoints() - 1) return;
        if (!(curve->PointAt(i).tick <= t && t < curve->PointAt(i + 1).tick)) return;
        const bool rising = curve->PointAt(i + 1).value >= curve->PointAt(i).value;
        float step = rising ? -kTensionStep : kTensionStep;
        if (delta <= 0) step = -step;
        const float old = curve->PointAt(i).tension;
        const float tension = std::exp(std::clamp(std::log(old) + step, -kTensionLimit, kTensionLimit));
        if (tension == old) return;
        {
            EditScope scope(this);
            curve->MutablePointAt(i)->tension = tension;
            curve->InvalidateRenderCache();
        }
        Invalidate();
        if (onChange) onChange(this, false);
        return;
    }
    {
        EditScope scope(this);
        if (!wheelSeries)
        {
            for (int i = 0; i < curve->CountPoints(); ++i)
            {
                MIDICCPoint* point = curve->MutablePointAt(i);
                if (!point->IsSelected()) continue;
                point->savedTick = point->tick;
                point->savedValue = point->value;
            }
            wheelOffset = 0;
            wheelSeries = true;
        }
        wheelOffset += delta >= 0 ? kWheelStep : -kWheelStep;
        curve->OffsetSelectedValues(wheelOffset, valueMin, valueMax, 0, false, 0);
        if ((KeyModifiers() & key_modifier::kControl) != 0)
        {
            int reference = HitTest(where, nullptr);
            if (reference < 0)
            {
                float nearest = 1000000;
                for (int i = 1; i < curve->CountPoints(); ++i)
                {
                    const MIDICCPoint& point = curve->PointAt(i);
                    if (!point.IsSelected()) continue;
                    const float distance = std::fabs(TickToX(offset + point.tick) - where.x);
                    if (distance < nearest)
                    {
                        nearest = distance;
                        reference = i;
                    }
                }
                if (reference < 0) reference = 0;
            }
            const float value = curve->PointAt(reference).value;
            for (int i = 0; i < curve->CountPoints(); ++i)
            {
                MIDICCPoint* point = curve->MutablePointAt(i);
                if (!point->IsSelected()) continue;
                point->value = value;
                if (curve->Controller() == midicc::kNoteOnVelocity) MIDICCCurve::ApplyToNoteVelocity(*point);
            }
        }
        curve->InvalidateRenderCache();
    }
    if (onChange) onChange(this, false);
    RecordHistory("*Values changed by mouse wheel");
    Invalidate();
}

void UICurveEditor::MouseMoved(PPoint where, UITransitMode transit, PMessage* dragMessage)
{
    const bool leaving = transit == 3;
    UIWindowBase* window = GetWindow();
    if (leaving)
    {
        if (dragMessage == nullptr && dropPreview == nullptr) SetCursor(CURSOR_ARROW);
        cursorSet = false;
        if (dropPreview != nullptr)
        {
            for (int i = 0; i < dropPreview->CountPoints(); ++i)
            {
                MIDICCPoint* point = dropPreview->MutablePointAt(i);
                point->tick = point->savedTick;
                point->value = point->savedValue;
            }
            dropPreview = nullptr;
            Invalidate();
        }
    }
    // The tool's cursor, set on entering, gives way to the hover cursor of a point under the mouse below.
    bool toolCursorSet = false;
    if (!leaving && (transit == 2 || !cursorSet))
    {
        if (curve != nullptr && dragMessage == nullptr)
        {
            SetCursor(ToolCursor(curve->Tool()));
            toolCursorSet = true;
        }
        cursorSet = true;
    }
    if (!rubberBand.IsIdle()) return;

    if ((dragMessage == nullptr || leaving) && curve != nullptr)
    {
        bool flag = false;
        int h = HitTest(where, &flag);
        const uint8_t tool = curve->Tool();
        if (tool == curve_tool::kEraser)
        {
            PPoint mouse;
            uint32_t buttons = 0;
            if (window != nullptr && window->GetMouse(&mouse, &buttons) && buttons != 0)
            {
                EraseAtMouse(where);
                return;
            }
            h = -1;
        }
        else if (tool != curve_tool::kArrow)
            h = -1;

        const bool events = IsEventMode();
        bool changed = false;
        if (h >= 0 && !leaving)
        {
            const uint8_t bits = !events && flag ? point_flags::kHandleHovered : point_flags::kPointHovered;
            const MIDICCPoint& current = curve->PointAt(h);
            if (!toolCursorSet && (current.flags & point_flags::kHover) == bits &&
                (!events || hoveredNearTop == flag))
                return;
            if (hoveredIndex >= 0 && hoveredIndex < curve->CountPoints())
                curve->MutablePointAt(hoveredIndex)->flags &= ~point_flags::kHover;
            curve->MutablePointAt(h)->flags |= bits;
            hoveredIndex = h;
            if (events) hoveredNearTop = flag;
            int shape = CURSOR_SIZE_ALL;
            if (events)
                shape = flag || curve->Density() == 192 ? CURSOR_SIZE_NS : CURSOR_SIZE_ALL;
            else if (flag)
                shape = CURSOR_SIZE_NS;
            else if (((flags & curve_editor_flags::kPinFirstPoint) != 0 && h == 0) ||
                     ((flags & curve_editor_flags::kPinLastPoint) != 0 && h == curve->CountPoints() - 1))
                shape = CURSOR_SIZE_NS;
            SetCursor(shape);
            Invalidate();
            return;
        }
        if (hoveredIndex >= 0)
        {
            if (hoveredIndex < curve->CountPoints())
                curve->MutablePointAt(hoveredIndex)->flags &= ~point_flags::kHover;
            hoveredIndex = -1;
            Invalidate();
            changed = true;
        }
        const int modifiers = static_cast<int>(KeyModifiers());
        if (modifiers != lastModifiers)
            lastModifiers = modifiers;
        else if (!changed)
            return;
        if (dragMessage != nullptr) return;
        if (tool == curve_tool::kEraser)
            SetCursor(CURSOR_ERASER);
        else if (tool == curve_tool::kArrow)
            SetCursor((modifiers & static_cast<int>(key_modifier::kControl)) != 0 && curve->Density() != 192
                          ? CURSOR_PENCIL
                          : CURSOR_ARROW);
        else if (curve_tool::IsPaint(tool))
            SetCursor(CURSOR_PENCIL);
        return;
    }

    if (dragMessage != nullptr && !leaving && dragMessage->what == kDragCurve)
    {
        // The browser drags the preset's library record; a record of another library brings no preset.
        MIDICCCurvePreset* record = MIDICCCurvePresetDB::PresetOf(
            static_cast<const DatabaseRecord*>(dragMessage->GetPointer("record")));
        if (record == nullptr) return;
        const bool entering = transit == 2 || dropPreview != &record->curve;
        dropPreview = &record->curve;
        dropTick = XToTick(where.x, (KeyModifiers() & key_modifier::kShift) != 0 ? 0 : SnapTicks());
        if (entering)
        {
            for (int i = 0; i < dropPreview->CountPoints(); ++i)
            {
                MIDICCPoint* point = dropPreview->MutablePointAt(i);
                point->savedTick = point->tick;
                point->savedValue = point->value;
            }
            if (record->rangeLow != valueMin || record->rangeHigh != valueMax)
                for (int i = 0; i < dropPreview->CountPoints(); ++i)
                {
                    MIDICCPoint* point = dropPreview->MutablePointAt(i);
                    point->value = (point->savedValue - record->rangeLow) /
                                       (record->rangeHigh - record->rangeLow) * (valueMax - valueMin) +
                                   valueMin;
                }
        }
        Invalidate();
    }
}

void UICurveEditor::UpdateHelpText(PPoint)
{
    const char* text = (flags & curve_editor_flags::kNotEditable) != 0 ? "Not editable"
                       : curve == nullptr                              ? "Empty editor"
                                                                       : "";
    SetHelpText(text);
    if (text[0] != 0) AddFlags(UI_SHOW_HELP_TEXT);
}
