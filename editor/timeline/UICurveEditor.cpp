#include "editor/timeline/UICurveEditor.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "ui/window/UIFloatingLabel.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kDragCurveMessage = FourCC("DRcv");
constexpr int32_t kHistoryDepth = 32;
} // namespace

UICurveEditor::EditScope::EditScope(UICurveEditor* editor)
{
    UIWindowBase* window = editor->GetWindow();
    if (window != nullptr && window->LockWindow()) fWindow = window;
    if (editor->curveLock != nullptr && editor->curveLock->Lock()) fCurveLock = editor->curveLock;
}

UICurveEditor::EditScope::~EditScope()
{
    if (fCurveLock != nullptr) fCurveLock->Unlock();
    if (fWindow != nullptr) fWindow->UnlockWindow();
}

UICurveEditor::UICurveEditor(MIDICCCurve* initial, int start, int end, float low, float high)
    : UIElement(PRect(0, 0, 1, 1), nullptr,
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_SHOW_HELP_TEXT |
                    UI_WILL_DRAW,
                1, 10000000, 1, 64000, 0, 0),
      rangeStart(start), rangeEnd(end), valueMin(low), valueMax(high),
      history(std::make_unique<SimpleHistory<MIDICCCurve>>(kHistoryDepth))
{
    hitRadius = std::max(3.0f, PFontManager::ScaleSize(0.25f));
    history->apply = [this](MIDICCCurve* snapshot) { ApplySnapshot(snapshot); };
    // A list that let go of the curve leaves this editor the only holder: the curve was removed elsewhere.
    history->available = [this] { return fHeldCurve == nullptr || fHeldCurve->ReferenceCount() > 1; };
    history->unavailable = [this](const char* text) { RefuseHistoryStep(text); };
    for (int i = 0; i < 4; ++i)
        if (DropType(i) == 0)
        {
            SetDropType(i, kDragCurveMessage);
            break;
        }
    BindCurve(initial);
}

UICurveEditor::~UICurveEditor()
{
    CloseLabel();
    history.reset();
    BindCurve(nullptr);
}

void UICurveEditor::BindCurve(MIDICCCurve* newCurve)
{
    curve = newCurve;
    // Only a curve that a list owns (the lane editor then gives the list's lock) is held by a reference: a
    // list that lets go of it while it is bound leaves it to this editor, which can tell and refuses to undo.
    // Curves of other owners are borrowed as they are.
    MIDICCCurve* held = newCurve != nullptr && curveLock != nullptr ? newCurve : nullptr;
    if (held == fHeldCurve) return;
    if (held != nullptr) held->AddReference();
    MIDICCCurve* old = fHeldCurve;
    fHeldCurve = held;
    // A curve the list released meanwhile has this editor as its last holder and goes now.
    if (old != nullptr) old->ReleaseReference();
}

void UICurveEditor::SetTickRange(int start, int end)
{
    rangeStart = start;
    rangeEnd = end;
    Invalidate();
}

void UICurveEditor::StartHistory()
{
    history->Clear();
    history->UpdateButtons();
    if (curve != nullptr) history->Add(new MIDICCCurve(*curve), "Editing started");
}

void UICurveEditor::RecordHistory(const char* label)
{
    if (curve == nullptr) return;
    history->Add(new MIDICCCurve(*curve), label);
}

void UICurveEditor::SetCurve(MIDICCCurve* newCurve, bool noRegion, bool keepAsOverridden, int start, int end)
{
    {
        UIWindowBase* window = GetWindow();
        const bool locked = window != nullptr && window->LockWindow();
        wheelSeries = false;
        if (noRegion)
        {
            overriddenCurve = nullptr;
            regionEnd = 0;
        }
        else
        {
            regionStart = start;
            regionEnd = end;
            if (keepAsOverridden) overriddenCurve = curve;
        }
        BindCurve(newCurve);
        StartHistory();
        if ((flags & curve_editor_flags::kAutoScaleValues) != 0) AutoScaleValueMax(false);
        if (locked) window->UnlockWindow();
    }
    Invalidate();
}

void UICurveEditor::RestoreOverriddenCurve()
{
    if (overriddenCurve == nullptr) return;
    {
        UIWindowBase* window = GetWindow();
        const bool locked = window != nullptr && window->LockWindow();
        BindCurve(overriddenCurve);
        overriddenCurve = nullptr;
        regionEnd = 0;
        wheelSeries = false;
        StartHistory();
        if (locked) window->UnlockWindow();
    }
    Invalidate();
}

void UICurveEditor::SetOverriddenCurve(MIDICCCurve* other)
{
    {
        UIWindowBase* window = GetWindow();
        const bool locked = window != nullptr && window->LockWindow();
        overriddenCurve = other;
        if (locked) window->UnlockWindow();
    }
    Invalidate();
}

void UICurveEditor::AutoScaleValueMax(bool redraw)
{
    // Without points the floor alone decides.
    float largest = 0;
    if (curve != nullptr)
        for (const MIDICCPoint& point : curve->Points())
            largest = std::max(largest, point.value);
    if (autoScaleFloor < 0) autoScaleFloor = 1;
    const float v = std::max(autoScaleFloor, 1.02f * largest);
    if (v != valueMax)
    {
        valueMax = v;
        if (redraw) Invalidate();
    }
}

PhraseEditorElement2* UICurveEditor::PianoRoll() const
{
    return laneEditor != nullptr ? laneEditor->pianoRoll : nullptr;
}

UIWindowBase* UICurveEditor::GetWindow() const
{
    if (Window() != nullptr) return dynamic_cast<UIWindowBase*>(Window());
    if (PhraseEditorElement2* roll = PianoRoll())
    {
        UIElementWindow* window = roll->Window() != nullptr ? roll->Window() : roll->GetWindow();
        if (window == nullptr && roll->Parent() != nullptr) window = roll->Parent()->Window();
        return dynamic_cast<UIWindowBase*>(window);
    }
    return nullptr;
}

void UICurveEditor::Invalidate()
{
    UIWindowBase* window = GetWindow();
    if (window == nullptr) return;
    if (laneEditor != nullptr)
    {
        PRect frame = laneEditor->GetFrame();
        window->Invalidate(frame, true);
    }
    else
    {
        PRect frame = GetFrame();
        window->Invalidate(frame, true);
    }
    if (PhraseEditorElement2* roll = PianoRoll())
    {
        PRect frame = roll->GetFrame();
        window->Invalidate(frame, true);
    }
}

float UICurveEditor::ValueAtY(float y) const
{
    const PRect frame = GetFrame();
    return (frame.bottom - y) / (frame.bottom - frame.top) * (valueMax - valueMin) + valueMin;
}

float UICurveEditor::YForValue(float value) const
{
    const PRect frame = GetFrame();
    const float height = (frame.bottom - frame.top) * (value - valueMin) / (valueMax - valueMin);
    return std::floor(frame.bottom - height + 0.5f);
}

bool UICurveEditor::IsEventMode() const
{
    return curve != nullptr && (curve->Density() & 0x80) != 0;
}

void UICurveEditor::ApplySnapshot(MIDICCCurve* snapshot)
{
    if (snapshot == nullptr || curve == nullptr) return;
    {
        EditScope scope(this);
        // The tool is the lane editor's state, not the history's.
        const uint8_t tool = curve->Tool();
        *curve = *snapshot;
        curve->SetTool(tool);
        curve->InvalidateRenderCache();
        if ((flags & curve_editor_flags::kAutoScaleValues) != 0) AutoScaleValueMax(false);
    }
    if (onChange) onChange(this, false);
    Invalidate();
}

void UICurveEditor::RefuseHistoryStep(const char* text)
{
    lastRefusal = PString(text, static_cast<int>(std::strlen(text)));
    if (UIWindowBase* window = GetWindow()) UIWindowBase::ShowErrorFeedback(window, text);
}

void UICurveEditor::MessageDropped(PPoint, PMessage* message)
{
    if (dropHook && dropHook(message)) return;
    if ((flags & curve_editor_flags::kNotEditable) != 0 || message == nullptr ||
        message->what != kDragCurveMessage || dropPreview == nullptr || curve == nullptr)
        return;
    {
        EditScope scope(this);
        curve->PasteCurve(dropTick, *dropPreview);
        curve->TruncateAfter(static_cast<int32_t>(GetTickRangeEnd()));
    }
    RecordHistory("Events dropped");
    if ((flags & curve_editor_flags::kAutoScaleValues) != 0) AutoScaleValueMax(false);
    for (int i = 0; i < dropPreview->CountPoints(); ++i)
    {
        MIDICCPoint* point = dropPreview->MutablePointAt(i);
        point->tick = point->savedTick;
        point->value = point->savedValue;
    }
    dropPreview = nullptr;
    if (onChange) onChange(this, false);
    Invalidate();
}

bool& UICurveEditor::RubberBandHintShown()
{
    static bool shown = false;
    return shown;
}
