// The curve editors of the song view's controller and envelope lanes: built with the band list, placed and
// drawn with the lane rows, pressed through the view's mouse handling. A finished gesture reaches the track
// (it renders again) and leaves one undo step.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PDrawSurface.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cmath>

namespace lane_curves
{
// The parameter's lane bits: shown as an envelope, not read as a single value.
constexpr uint32_t kLaneModeMask = PhraseParameter::kSingleValue | PhraseParameter::kEnvelopeShown;
constexpr uint8_t kNoteOnVelocity = midicc::kNoteOnVelocity;

// The label the curve editor gave its last step; a generic one when it kept none.
const char* LastCurveStep(const UIMIDICCEditor& lane, const char* fallback)
{
    const UICurveEditor* editor = lane.curveEditor;
    if (editor == nullptr || !editor->history || editor->history->position < 0) return fallback;
    const char* label = editor->history->LabelAt(editor->history->position);
    return label != nullptr && label[0] != 0 ? label : fallback;
}

// Counts a running lane gesture, so that a rebuild it starts keeps the editor alive until it returns.
class gesture_scope
{
public:
    explicit gesture_scope(int32_t& depth) : fDepth(depth) { ++fDepth; }
    ~gesture_scope() { --fDepth; }
    gesture_scope(const gesture_scope&) = delete;
    gesture_scope& operator=(const gesture_scope&) = delete;

private:
    int32_t& fDepth;
};

// The tool a lane's last editor left in its curve; an editor starts with the Arrow, and a rebuild (each edit
// makes one) would otherwise take back a tool chosen from the right-click menu after one gesture.
bool IsCurveTool(CurveTool tool)
{
    return curve_tool::IsPaint(tool) || tool == curve_tool::kArrow || tool == curve_tool::kEraser;
}

void KeepLaneTool(UIMIDICCEditor& editor, CurveTool kept)
{
    if (!IsCurveTool(kept)) return;
    if (editor.controller == kNoteOnVelocity) kept = UIMIDICCEditor::FixedPositionTool(kept);
    if (kept != editor.tool) editor.SetTool(kept);
}

UIMIDICCEditor* NewLaneEditor(PhraseEditorElement2* trackRoll)
{
    auto* lane = new UIMIDICCEditor(false);
    // The header cell draws the value scale; the curve starts where the lane does.
    lane->SetAxisWidth(0);
    lane->showAxisLabels = false;
    lane->SetParent(trackRoll);
    return lane;
}
} // namespace lane_curves

bool LaneCurveEditors::ShowsEnvelopeLane(const PhraseParameter& parameter)
{
    return (parameter.flags & lane_curves::kLaneModeMask) == PhraseParameter::kEnvelopeShown;
}

void LaneCurveEditors::SetUpControllerLaneEditor(segmentinfo& lane, PhraseEditorElement2* trackRoll)
{
    using namespace lane_curves;
    if (lane.track == nullptr || lane.curve == nullptr || trackRoll == nullptr) return;
    UIMIDICCEditor* editor = NewLaneEditor(trackRoll);
    const uint8_t controller = lane.curve->Controller();
    const CurveTool kept = lane.curve->Tool();
    // The controller is chosen before the track is bound, so that binding loads that controller's curve.
    editor->controller = controller;
    editor->SetTrack(lane.track);
    editor->SelectController(controller);
    KeepLaneTool(*editor, kept);
    // The velocity lane's points write into the notes, which the renderer reads under the track lock: each
    // step of the curve editor takes it (after the window's lock, as its edits do).
    if (controller == kNoteOnVelocity && editor->curveEditor != nullptr && fView.song != nullptr)
        editor->curveEditor->curveLock = &fView.song->trackLock;
    Track* track = lane.track;
    editor->onChange = [this, editor, track](uint8_t changed, bool running)
    {
        // A press ends its gesture as one edit (see PressLaneCurveEditor).
        if (running || DeferLaneCurveChange(editor)) return;
        const gesture_scope scope(lane_curve_gestures);
        // Velocities are the notes' own: the track's contents changed, not only a curve.
        if (changed == kNoteOnVelocity) VelocityLaneChanged(track);
        ControllerLaneChanged(track, LastCurveStep(*editor, "Controller curve edited"));
    };
    lane.cc_editor = editor;
    lane_curve_editors.push_back(editor);
}

void LaneCurveEditors::SetUpEnvelopeLaneEditor(segmentinfo& lane, int32_t bandIndex,
                                               PhraseEditorElement2* trackRoll)
{
    using namespace lane_curves;
    if (lane.controller == nullptr || trackRoll == nullptr) return;
    PhraseParameter* parameter = lane.controller->ParameterAt(lane.parameter_index);
    if (parameter == nullptr) return;
    UIMIDICCEditor* editor = NewLaneEditor(trackRoll);
    const CurveTool kept = parameter->curve.Tool();
    // Outside its points the envelope keeps its first and last values.
    parameter->curve.SetFlags(static_cast<uint8_t>(parameter->curve.Flags() | kCurveHoldsEnds));
    editor->SetCurve(&parameter->curve);
    if (UICurveEditor* curves = editor->curveEditor)
    {
        curves->valueMin = parameter->min;
        curves->valueMax = parameter->max;
        const bool readOnly = (curves->flags & curve_editor_flags::kNotEditable) != 0;
        curves->flags |= curve_editor_flags::kPinFirstPoint;
        if (readOnly) curves->SetHelpText("");
    }
    editor->SelectController(PhraseParameter::kEnvelopeController);
    KeepLaneTool(*editor, kept);
    const int32_t parameterIndex = lane.parameter_index;
    editor->onChange = [this, editor, bandIndex, parameterIndex](uint8_t, bool running)
    {
        if (running || DeferLaneCurveChange(editor)) return;
        const gesture_scope scope(lane_curve_gestures);
        const char* label = LastCurveStep(*editor, "Envelope edited");
        EnvelopeLaneChanged(bandIndex, parameterIndex);
        fView.RecordUndo("%s", label);
    };
    lane.cc_editor = editor;
    lane_curve_editors.push_back(editor);
}

void LaneCurveEditors::AddEnvelopeLaneBands(Track* track, PhraseEditorElement2* trackRoll, int32_t laneX,
                                            int32_t bandWidth, int32_t& y, SongFragment* shown)
{
    if (track == nullptr) return;
    const auto colour = static_cast<uint32_t>(track->colour.ToARGB());
    for (PhraseController* processor : track->processors)
    {
        if (processor == nullptr) continue;
        for (int32_t l = 0; l < processor->CountParameters(); ++l)
        {
            const PhraseParameter* parameter = processor->ParameterAt(l);
            if (parameter == nullptr || !ShowsEnvelopeLane(*parameter)) continue;
            segmentinfo& lane = fView.segments.emplace_back();
            lane.kind = segment_kind::SEG_ENVELOPE_LANE;
            lane.track = track;
            lane.controller = processor;
            lane.parameter_index = l;
            lane.start = shown->start;
            lane.length = shown->length;
            lane.color = colour;
            lane.min_height = fView.ScaledMinHeight();
            lane.SetRect(laneX, y, bandWidth, fView.fRowSizing.EnvelopeLaneHeight(track, processor, l));
            SetUpEnvelopeLaneEditor(lane, fView.CountSegments() - 1, trackRoll);
            y += lane.height;
        }
    }
}

void LaneCurveEditors::ControllerLaneChanged(Track* track, const char* label)
{
    bool present = false;
    if (fView.song != nullptr)
        for (Track* each : fView.song->tracks)
            present |= each == track;
    if (!present) return;
    // The lane editor marked the edited range; the whole curve may have moved (pastes, range edits).
    track->MarkAllDirty(false);
    fView.RecordUndo("%s", label);
    fView.InvalidateIfShown();
}

void LaneCurveEditors::VelocityLaneChanged(Track* track)
{
    if (track == nullptr || fView.song == nullptr || !fView.song->tracks.HasItem(track)) return;
    track->MarkAllDirty(true);
    // The sounding velocity of a working note is its level, which rendering gives it.
    track->RenderPhrases(true);
    fView.CommitNoteEdits();
    fView.BroadcastChange("TrackContentsChanged", nullptr);
}

void LaneCurveEditors::EnvelopeLaneChanged(int32_t segmentIndex, int32_t parameterIndex)
{
    segmentinfo* band = fView.SegmentAt(segmentIndex);
    if (band == nullptr || band->kind != segment_kind::SEG_ENVELOPE_LANE || band->controller == nullptr ||
        band->track == nullptr)
        return;
    PhraseController* processor = band->controller;
    // A processor the track no longer holds is left alone.
    bool present = false;
    for (PhraseController* each : band->track->processors)
        present |= each == processor;
    if (!present || processor->CountParameters() == 0) return;
    const int32_t index = std::clamp(parameterIndex, 0, processor->CountParameters() - 1);
    if (PhraseParameter* parameter = processor->ParameterAt(index))
        parameter->flags |= PhraseParameter::kChanged;
    Track* track = band->track;
    track->MarkAllDirty(true);
    track->Update();
    for (segmentinfo& other : fView.segments)
        if (other.kind == segment_kind::SEG_TRACK && other.track == track && other.piano_roll != nullptr)
            other.piano_roll->ComputeNoteRange();
    fView.BroadcastChange("TrackContentsChanged", nullptr);
    fView.InvalidateIfShown();
}

void LaneCurveEditors::DrawLaneCurveEditor(PDrawSurface* surface, segmentinfo& band, float left, float ox,
                                           float oy)
{
    auto* lane = dynamic_cast<UIMIDICCEditor*>(band.cc_editor);
    if (lane == nullptr || surface == nullptr) return;
    const PRect saved = surface->Clip();
    const float rowLeft = static_cast<float>(band.x) + ox;
    const float top = static_cast<float>(band.y) + oy;
    const float laneLeft = left + static_cast<float>(fView.header_width) +
                           (fView.editing_mode == 4 ? fView.idea_column_width : 0);
    PRect clip = saved;
    clip.left = std::max({clip.left, rowLeft, laneLeft});
    clip.top = std::max(clip.top, top);
    clip.right = std::min(clip.right, rowLeft + static_cast<float>(band.width));
    clip.bottom = std::min(clip.bottom, top + static_cast<float>(band.height));
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    surface->SetClip(clip);
    const PRect frame{rowLeft, top, rowLeft + static_cast<float>(band.width),
                      top + static_cast<float>(band.height - 1)};
    lane->SetFrame(frame);
    if (UICurveEditor* curves = lane->curveEditor)
    {
        curves->SetFrame(frame);
        // Set in place: the setter's redraw request would paint the view again from inside its painting.
        if (lane->pianoRoll != nullptr)
        {
            curves->rangeStart = lane->pianoRoll->viewStartTick;
            curves->rangeEnd = lane->pianoRoll->viewEndTick;
        }
    }
    lane->Draw(surface);
    if (lane->curveEditor != nullptr) lane->curveEditor->Draw(surface);
    surface->SetClip(saved);
}

bool LaneCurveEditors::PressLaneCurveEditor(segmentinfo& band, PPoint point, int buttons, int clicks,
                                            int modifiers)
{
    auto* lane = dynamic_cast<UIMIDICCEditor*>(band.cc_editor);
    if (lane == nullptr) return false;
    const lane_curves::gesture_scope scope(lane_curve_gestures);
    lane->modified = false;
    // The curve editor reports a drag's steps and its end; its history gets the step's name only after
    // that, so the edit is taken over once the press has returned.
    UIElement* const outer = lane_curve_pressed;
    const bool outerChanged = lane_curve_press_changed;
    lane_curve_pressed = lane;
    lane_curve_press_changed = false;
    lane->ForwardMouseDown(point, buttons, clicks, modifiers);
    const bool changed = lane_curve_press_changed;
    lane_curve_pressed = outer;
    lane_curve_press_changed = outerChanged;
    if (changed && lane->onChange) lane->onChange(lane->controller, false);
    return true;
}

bool LaneCurveEditors::DeferLaneCurveChange(const UIElement* lane)
{
    if (lane == nullptr || lane != lane_curve_pressed) return false;
    lane_curve_press_changed = true;
    return true;
}

void LaneCurveEditors::RetireLaneCurveEditors()
{
    retired_lane_curve_editors.insert(retired_lane_curve_editors.end(), lane_curve_editors.begin(),
                                      lane_curve_editors.end());
    lane_curve_editors.clear();
}

void LaneCurveEditors::DeleteRetiredLaneCurveEditors(bool all)
{
    // An editor whose gesture is still on the stack waits for a rebuild after it.
    if (!all && lane_curve_gestures > 0) return;
    for (UIElement* editor : retired_lane_curve_editors)
        delete editor;
    retired_lane_curve_editors.clear();
}
