#pragma once

#include "editor/timeline/SimpleHistory.h"
#include "editor/timeline/UIRubberBox.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "model/curves/MIDICCCurve.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PDrawSurface;
class PhraseEditorElement2;
class PLock;
class UIFloatingLabel;
class UIMIDICCEditor;
class UIWindowBase;

// The edit tool kept in a curve's tool byte. Codes below 5 are the paint tools.
namespace curve_tool
{
constexpr uint8_t kPaintClickInsertMove = 0;
constexpr uint8_t kPaintFreehandInsert = 1;
constexpr uint8_t kPaintFreehandSet = 2;
constexpr uint8_t kPaintLineInsert = 3;
constexpr uint8_t kPaintLineSet = 4;
constexpr uint8_t kArrow = 16;
constexpr uint8_t kEraser = 32;
constexpr bool IsPaint(uint8_t tool)
{
    return tool < 5;
}
} // namespace curve_tool
using CurveTool = uint8_t;

// Flags of a curve editor.
namespace curve_editor_flags
{
constexpr uint32_t kPinFirstPoint = 0x01;
constexpr uint32_t kPinLastPoint = 0x02;
constexpr uint32_t kAutoScaleValues = 0x08;
constexpr uint32_t kTieFirstValueToLast = 0x10;
constexpr uint32_t kNotEditable = 0x20;
constexpr uint32_t kUseNoteRegion = 0x40;
constexpr uint32_t kColourEventsByTable = 0x80;
} // namespace curve_editor_flags

// The marks the editor keeps in a point's flags besides the selection (MIDICCPoint::kSelected) and the
// selected handle (MIDICCPoint::kMarked).
namespace point_flags
{
constexpr uint8_t kPointHovered = 0x01;
constexpr uint8_t kHandleHovered = 0x02;
constexpr uint8_t kPointSelected = MIDICCPoint::kSelected;
constexpr uint8_t kHandleSelected = MIDICCPoint::kMarked;
constexpr uint8_t kHover = kPointHovered | kHandleHovered;
} // namespace point_flags

// A curve's flag: outside its points it keeps the first and the last point's value.
constexpr uint8_t kCurveHoldsEnds = 0x08;

// The drawing surface of one controller lane: shows one curve (a MIDI controller curve or a parameter
// envelope) under a piano roll, in that piano roll's mapping of ticks to pixels, and edits it with the mouse.
// It belongs to a lane editor, which binds the curve and receives the changes.
//
// Edits of the curve run under the window's lock and, when the lane editor gave one, the lock of the curve
// list that owns the curve: the renderer walks that list under the same lock, so it never reads a curve
// half edited.
class UICurveEditor : public UIElement
{
public:
    UICurveEditor(MIDICCCurve* curve, int rangeStart, int rangeEnd, float valueMin, float valueMax);
    ~UICurveEditor() override;
    UICurveEditor(const UICurveEditor&) = delete;
    UICurveEditor& operator=(const UICurveEditor&) = delete;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint where, UITransitMode transit, PMessage* dragMessage) override;
    void MouseWheel(PPoint where, float delta, int modifiers) override;
    void UpdateHelpText(PPoint point) override;
    void MessageDropped(PPoint where, PMessage* message) override;

    void SetTickRange(int start, int end);
    float GetTickRangeEnd() const { return static_cast<float>(rangeEnd); }

    // Binds the curve to edit (null: none) and starts a new history whose first entry is the curve as it is.
    void SetCurve(MIDICCCurve* curve, bool noRegion, bool keepAsOverridden, int regionStart, int regionEnd);
    void RestoreOverriddenCurve();
    void SetOverriddenCurve(MIDICCCurve* curve);
    void AutoScaleValueMax(bool redraw);
    // Redraws the lane editor and the piano roll.
    void Invalidate();
    float ValueAtY(float y) const;
    // The row a value is drawn at.
    float YForValue(float value) const;
    // The element's window; else the one the lane editor's piano roll draws in.
    UIWindowBase* GetWindow() const;
    PhraseEditorElement2* PianoRoll() const;

    // The value editor of one point (or the whole selection); owned by whoever opens it.
    UIElement* GenerateEventValueEditor(int index, bool multiple);

    // Hit test of the mode at a point: the index (-1 for none) and, in event mode, whether the hit was near
    // the event's top, in curve mode whether it was on the segment's shape handle.
    int HitTest(PPoint where, bool* flag) const;

    // The texts of the floating label.
    PString PointText(int index) const;
    PString ValueText(int32_t tick, float value) const;
    PString ShapeText(int index) const;

    bool IsEventMode() const;
    // The keyboard's modifier mask as the element's window sees it.
    uint32_t KeyModifiers() const;

    uint32_t flags = 0;
    MIDICCCurve* curve = nullptr;
    MIDICCCurve* overriddenCurve = nullptr;
    TList<MIDICCCurve*> overridingCurves;
    UIMIDICCEditor* laneEditor = nullptr;
    PString title;
    int32_t regionStart = 0;
    int32_t regionEnd = 0;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
    float valueMin = 0;
    float valueMax = 1;
    float hitRadius = 3;
    float leftInset = 0;
    int32_t hoveredIndex = -1;
    int32_t lastModifiers = 0;
    bool hoveredNearTop = false;
    std::function<void(UICurveEditor*, bool)> onChange;
    // Offered every dropped message first; true when it took the message.
    std::function<bool(PMessage*)> dropHook;
    bool wheelSeries = false;
    float wheelOffset = 0;
    UIRubberBox rubberBand;
    std::unique_ptr<SimpleHistory<MIDICCCurve>> history;
    float autoScaleFloor = -1;
    StrokePath stroke;
    bool cursorSet = false;
    MIDICCCurve* dropPreview = nullptr;
    int32_t dropTick = 0;
    uint32_t eventColour = 0;
    const uint32_t* eventColourTable = nullptr;
    // How many colours eventColourTable holds; an event whose index lies beyond takes the event colour.
    size_t eventColourCount = 0;
    // The lock of the curve list that owns the edited curve (the renderer's); null for a curve of nobody.
    PLock* curveLock = nullptr;
    // What the last refused undo or redo said; the window shows it too.
    PString lastRefusal;

    // Whether the hint of the first rubber-band drag was given, while no main editor keeps it.
    static bool& RubberBandHintShown();

    // Takes the window's lock (when it can be had) and the curve list's lock for one edit step.
    class EditScope
    {
    public:
        explicit EditScope(UICurveEditor* editor);
        ~EditScope();
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        UIWindowBase* fWindow = nullptr;
        PLock* fCurveLock = nullptr;
    };

private:
    friend class CurveGesture;
    void ApplySnapshot(MIDICCCurve* snapshot);
    void BindCurve(MIDICCCurve* newCurve);
    void StartHistory();
    void RecordHistory(const char* label);
    void EndOfGesture();
    void RefuseHistoryStep(const char* text);

    // Gestures (CurveEditorMouse.cpp, CurveEditorPaint.cpp).
    void GrabPoint(int index, PPoint where, int buttons, bool nearTop, int32_t grid);
    void GrabHandle(int index, PPoint where, int buttons);
    void ClickInsert(PPoint where, int buttons, int32_t grid);
    void RubberBandSelect(PPoint where);
    void RangeSelect(int index, bool handle);
    void ToggleSelect(int index, bool handle);
    void SameValueSelect(int index, int modifiers);
    void OpenToolMenu(PPoint where, int index);
    void OpenValueEditor(PPoint where, int index);
    void FreehandPaint(PPoint where, bool insert, int32_t grid);
    void LinePaint(PPoint where, bool insert, int32_t grid);
    void EraserClick(int index, int modifiers);
    void EraseAtMouse(PPoint where);
    void OpenLabel(PPoint where, const PString& text);
    void MoveLabel(PPoint where, const PString& text);
    void CloseLabel();
    bool NoteRegionActive() const;
    int32_t XToTick(float x, int32_t grid, bool* outOfRange = nullptr) const;
    float TickToX(int32_t tick) const;
    int32_t SnapTicks() const;
    int32_t InsertionGrid() const;
    void SetCursor(int shape);

    // Drawing (CurveEditorDraw.cpp).
    void DrawTitle(PDrawSurface* surface, const PRect& area);

    // The curve this editor holds a reference to, so that its memory outlives a removal elsewhere.
    MIDICCCurve* fHeldCurve = nullptr;
    UIFloatingLabel* fLabel = nullptr;
    float fLabelDx = 0;
    float fLabelDy = 0;
};

// Draws a curve-mode curve column by column into area, under the piano roll's tick mapping. Colours are ARGB
// values or theme tokens; a line colour of 0 draws no line.
void DrawCurve(PDrawSurface* surface, PRect area, MIDICCCurve* curve, PhraseEditorElement2* pianoRoll,
               uint32_t lineColour, uint32_t shadingColour, float markerHalfSize, uint32_t selectedColour,
               uint32_t hoverColour, uint32_t unselectedColour, bool centreLine, float valueMin,
               float valueMax);
// Draws an event-mode curve: one bar per event from the bottom of area up to its value.
void DrawEvents(PDrawSurface* surface, PRect clip, PRect area, MIDICCCurve* curve,
                PhraseEditorElement2* pianoRoll, float halfWidth, uint32_t selectedColour,
                uint32_t hoverColour, uint32_t normalColour, float valueMin, float valueMax, bool useTable,
                const uint32_t* colourTable, size_t colourCount = 0);
// A 64 x 32 picture of the curve for the envelope browser's list and drag pictures; owned by the caller. Any
// thread may render one: the picture is drawn from a private copy with its own elements and no window, so
// the caller's curve is only read (while the call copies it; the caller keeps it from changing meanwhile).
std::unique_ptr<PDrawSurface> RenderCurveThumbnail(const MIDICCCurve* curve);
