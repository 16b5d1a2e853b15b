// The curve editors of the controller and envelope lanes: which rows get one and how it is bound, drags in
// a headless window that reach the track's rendered events with one undo step per gesture, envelope
// changes that cannot find their processor, and the lanes' picture. Regenerate the picture after a
// deliberate change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests --gtest_filter='LaneCurves*'
#include "SongViewMouseFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "generate/variations/VariationTemplates.h"
#include "library/DatabaseRecord.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/TimedEventList.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/controls/UISliderControl2.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// A processor of its own whose parameters have these lane flags, ranges -12 to 12.
PhraseController* AddLaneProcessor(Track* track, const std::vector<uint32_t>& flags)
{
    auto* processor = new PhraseController();
    int n = 0;
    for (const uint32_t f : flags)
    {
        PhraseParameter& parameter = processor->parameters.emplace_back();
        parameter.label = ("Parameter " + std::to_string(n++)).c_str();
        parameter.flags = f;
        parameter.min = -12;
        parameter.max = 12;
        parameter.text_min = "-12";
        parameter.text_mid = "0";
        parameter.text_max = "+12";
    }
    track->processors.AddItem(processor);
    return processor;
}

UIMIDICCEditor* LaneEditorOf(const segmentinfo& band)
{
    return dynamic_cast<UIMIDICCEditor*>(band.cc_editor);
}

bool Differ(const PDrawSurface& a, const PDrawSurface& b, PRect area)
{
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x)
            if (a.PixelAt(x, y) != b.PixelAt(x, y)) return true;
    return false;
}

class LaneCurvesBuild : public SongViewTest
{
public:
    std::vector<const segmentinfo*> RowsOf(const Track* track) const
    {
        std::vector<const segmentinfo*> rows;
        for (const segmentinfo& band : view->segments)
            if (band.track == track) rows.push_back(&band);
        return rows;
    }
};

TEST_F(LaneCurvesBuild, ControllerAndEnvelopeLanesGetTheirBoundCurveEditors)
{
    MIDICCCurve* modulation = instrument->AddCCCurve(1, 0);
    modulation->SetFlags(MIDICCCurve::kShown);
    instrument->AddCCCurve(7, 0); // not shown: no lane
    const uint32_t envelope = PhraseParameter::kEnvelopeShown;
    const uint32_t single = PhraseParameter::kSingleValue | PhraseParameter::kEnvelopeShown;
    PhraseController* processor = AddLaneProcessor(instrument, {envelope, single, 0, envelope});
    SongView& v = MakeView();
    v.RebuildLayout();

    // The track's rows: its band, the controller lane, then one envelope lane per shown parameter.
    const std::vector<const segmentinfo*> rows = RowsOf(instrument);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->kind, segment_kind::SEG_TRACK);
    EXPECT_EQ(rows[1]->kind, segment_kind::SEG_CONTROLLER_LANE);
    EXPECT_EQ(rows[2]->kind, segment_kind::SEG_ENVELOPE_LANE);
    EXPECT_EQ(rows[3]->kind, segment_kind::SEG_ENVELOPE_LANE);
    EXPECT_EQ(rows[2]->parameter_index, 0);
    EXPECT_EQ(rows[3]->parameter_index, 3);
    EXPECT_EQ(rows[3]->controller, processor);
    EXPECT_EQ(rows[3]->y, rows[2]->y + rows[2]->height);

    UIMIDICCEditor* controllerLane = LaneEditorOf(*rows[1]);
    ASSERT_NE(controllerLane, nullptr);
    EXPECT_EQ(controllerLane->controller, 1);
    EXPECT_EQ(controllerLane->track, instrument);
    EXPECT_EQ(controllerLane->pianoRoll, rows[0]->piano_roll);
    ASSERT_NE(controllerLane->curveEditor, nullptr);
    EXPECT_EQ(controllerLane->curveEditor->curve, modulation);

    for (const segmentinfo* row : {rows[2], rows[3]})
    {
        UIMIDICCEditor* lane = LaneEditorOf(*row);
        ASSERT_NE(lane, nullptr);
        PhraseParameter* parameter = processor->ParameterAt(row->parameter_index);
        EXPECT_EQ(lane->controller, PhraseParameter::kEnvelopeController);
        EXPECT_EQ(lane->curveEditor->curve, &parameter->curve);
        EXPECT_FLOAT_EQ(lane->curveEditor->valueMin, -12);
        EXPECT_FLOAT_EQ(lane->curveEditor->valueMax, 12);
        EXPECT_NE(parameter->curve.Flags() & kCurveHoldsEnds, 0);
        EXPECT_NE(lane->curveEditor->flags & curve_editor_flags::kPinFirstPoint, 0u);
    }

    // The geometry pass keeps the editors; a rebuild makes new ones.
    UIElement* before = rows[2]->cc_editor;
    v.UpdateLayout(false);
    EXPECT_EQ(RowsOf(instrument)[2]->cc_editor, before);
    EXPECT_EQ(v.fLaneCurves.lane_curve_editors.size(), 3u);
    // Outside a lane gesture the old editors go at once.
    v.RebuildLayout();
    EXPECT_EQ(v.fLaneCurves.lane_curve_editors.size(), 3u);
    EXPECT_TRUE(v.fLaneCurves.retired_lane_curve_editors.empty());

    // A processor gone from the chain leaves no lane behind.
    instrument->processors.RemoveItem(processor);
    delete processor;
    v.RebuildLayout();
    EXPECT_EQ(RowsOf(instrument).size(), 2u);
}

// A tool chosen from a lane's right-click menu stays the lane's through the rebuild its own edit brings (the
// mouse editing reads it from the curve); a lane nobody chose a tool for keeps the Arrow.
TEST_F(LaneCurvesBuild, AToolChosenForALaneSurvivesARebuild)
{
    MIDICCCurve* modulation = instrument->AddCCCurve(1, 0);
    modulation->SetFlags(MIDICCCurve::kShown);
    MIDICCCurve* volume = instrument->AddCCCurve(7, 0);
    volume->SetFlags(MIDICCCurve::kShown);
    PhraseController* processor = AddLaneProcessor(instrument, {PhraseParameter::kEnvelopeShown});
    SongView& v = MakeView();
    v.RebuildLayout();
    auto editorOf = [&](int row) { return LaneEditorOf(*RowsOf(instrument)[static_cast<size_t>(row)]); };
    const struct
    {
        int row; // 1 modulation, 2 volume, 3 the envelope
        CurveTool chosen;
    } rows[] = {{1, curve_tool::kPaintLineInsert}, {3, curve_tool::kEraser}};
    for (const auto& r : rows)
    {
        ASSERT_NE(editorOf(r.row), nullptr);
        editorOf(r.row)->SetTool(r.chosen); // as its menu entry does
    }
    v.RebuildLayout();
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.row);
        UIMIDICCEditor* lane = editorOf(r.row);
        ASSERT_NE(lane, nullptr);
        EXPECT_EQ(lane->tool, r.chosen);
        ASSERT_NE(lane->curveEditor, nullptr);
        ASSERT_NE(lane->curveEditor->curve, nullptr);
        EXPECT_EQ(lane->curveEditor->curve->Tool(), r.chosen);
    }
    EXPECT_EQ(editorOf(2)->tool, curve_tool::kArrow);
    EXPECT_EQ(volume->Tool(), curve_tool::kArrow);
    EXPECT_EQ(processor->ParameterAt(0)->curve.Tool(), curve_tool::kEraser);
    // Back to the Arrow, the next rebuild keeps that too.
    editorOf(1)->SetTool(curve_tool::kArrow);
    v.RebuildLayout();
    EXPECT_EQ(editorOf(1)->tool, curve_tool::kArrow);
}

TEST_F(LaneCurvesBuild, EnvelopeChangesThatLostTheirProcessorOrIndexChangeNothingOrAreClamped)
{
    PhraseController* processor =
        AddLaneProcessor(instrument, {PhraseParameter::kEnvelopeShown, PhraseParameter::kEnvelopeShown});
    SongView& v = MakeView();
    v.RebuildLayout();
    int lane = -1;
    int track = -1;
    for (int i = 0; i < v.CountSegments(); ++i)
    {
        if (v.segments[static_cast<size_t>(i)].kind == segment_kind::SEG_ENVELOPE_LANE && lane < 0) lane = i;
        if (v.segments[static_cast<size_t>(i)].kind == segment_kind::SEG_TRACK && track < 0) track = i;
    }
    ASSERT_GE(lane, 0);
    auto changed = [&](int index)
    { return (processor->parameters[index].flags & PhraseParameter::kChanged) != 0; };
    const struct
    {
        const char* label;
        int segment;
        int parameter;
        bool first;
        bool last;
    } cases[] = {
        {"a track row is not an envelope lane", track, 0, false, false},
        {"a segment index past the list is the last row, the end row", 10000, 0, false, false},
        {"a parameter index past the list is the last parameter", lane, 99, false, true},
        {"a negative parameter index is the first", lane, -5, true, true},
    };
    for (const auto& c : cases)
    {
        v.fLaneCurves.EnvelopeLaneChanged(c.segment, c.parameter);
        EXPECT_EQ(changed(0), c.first) << c.label;
        EXPECT_EQ(changed(1), c.last) << c.label;
    }

    // The processor left the track while its lane was shown: the change leaves it alone.
    processor->parameters[0].flags &= ~PhraseParameter::kChanged;
    instrument->processors.RemoveItem(processor);
    instrument->dirty = 0;
    v.fLaneCurves.EnvelopeLaneChanged(lane, 0);
    EXPECT_FALSE(changed(0));
    EXPECT_EQ(instrument->dirty, 0);
    delete processor;
}

class LaneCurves : public SongViewMouseTest
{
public:
    const segmentinfo* Row(int32_t kind, const Track* track) const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == kind && band.track == track) return &band;
        return nullptr;
    }

    // The track's volume curve, 0.25 over two bars, shown as a controller lane that the view has laid out.
    MIDICCCurve* ShownVolumeLane()
    {
        MIDICCCurve* volume = instrument->AddCCCurve(7, 0);
        volume->SetFlags(MIDICCCurve::kShown);
        volume->AddPoint(0, 0.25f);
        volume->AddPoint(2048, 0.25f);
        v->RebuildLayout();
        window->RunFrame();
        return volume;
    }
    // The window point of a curve value at a tick on a lane row.
    PPoint CurvePoint(const segmentinfo& row, int32_t tick, float value)
    {
        UIMIDICCEditor* lane = LaneEditorOf(row);
        return PPoint{lane->pianoRoll->XForTick(tick), lane->curveEditor->YForValue(value)};
    }
    // (tick, controller value) of the track's rendered control changes of a controller.
    std::vector<std::pair<int32_t, int>> RenderedControls(Track* track, int controller)
    {
        TimedEventList list;
        track->CollectMIDIEvents(0, 4096, &list, false);
        std::vector<std::pair<int32_t, int>> out;
        for (const TimedEvent& event : list.events)
            if ((event.status & 0xF0) == 0xB0 && event.data1 == controller)
                out.emplace_back(event.tick, event.data2);
        return out;
    }
    std::vector<int> RenderedPitches(Track* track)
    {
        TimedEventList list;
        track->CollectMIDIEvents(0, 4096, &list, false);
        std::vector<int> out;
        for (const TimedEvent& event : list.events)
            if ((event.status & 0xF0) == 0x90 && event.data2 > 0) out.push_back(event.data1);
        return out;
    }
};

TEST_F(LaneCurves, ADraggedControllerPointReachesTheRenderedEventsInOneUndoStep)
{
    MIDICCCurve* volume = instrument->AddCCCurve(7, 0);
    volume->SetFlags(MIDICCCurve::kShown);
    volume->SetDensity(16);
    volume->AddPoint(0, 0.25f);
    volume->AddPoint(512, 0.25f);
    volume->AddPoint(1024, 0.25f);
    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo* row = Row(segment_kind::SEG_CONTROLLER_LANE, instrument);
    ASSERT_NE(row, nullptr);
    UIMIDICCEditor* lane = LaneEditorOf(*row);
    ASSERT_NE(lane, nullptr);
    lane->SetTool(curve_tool::kArrow);
    instrument->MarkAllDirty(true);
    instrument->Update();
    const auto before = RenderedControls(instrument, 7);
    ASSERT_FALSE(before.empty());
    const int32_t steps = v->recorded_undo_steps;

    // The middle point straight up to three quarters of the lane.
    const PPoint from = CurvePoint(*row, 512, 0.25f);
    const PPoint to = CurvePoint(*row, 512, 0.75f);
    Drag(from.x, from.y, to.x, to.y);

    ASSERT_EQ(volume->CountPoints(), 3);
    EXPECT_EQ(volume->PointAt(1).tick, 512);
    EXPECT_NEAR(volume->PointAt(1).value, 0.75f, 0.03f);
    EXPECT_NEAR(volume->PointAt(0).value, 0.25f, 1e-6f);
    // One gesture, one step, named by the lane's own history.
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_STREQ(v->last_undo_label.String(),
                 lane->curveEditor->history->LabelAt(lane->curveEditor->history->position));

    // The edit marked the track for rendering: bringing it up to date renders the new curve.
    instrument->Update();
    const auto after = RenderedControls(instrument, 7);
    EXPECT_NE(after, before);
    int peak = 0;
    for (const auto& [tick, value] : after)
        peak = std::max(peak, value);
    EXPECT_NEAR(peak, 95, 5);
}

TEST_F(LaneCurves, AnEditedEnvelopeTransposesTheTracksNotesAtOnce)
{
    AddPhrase(instrument, 0, 1024);
    std::unique_ptr<PhraseController> transpose = BuildVariation("Transpose");
    ASSERT_TRUE(transpose);
    PhraseParameter* semitones = transpose->ParameterAt(0);
    ASSERT_NE(semitones, nullptr);
    semitones->flags = (semitones->flags & ~PhraseParameter::kSingleValue) | PhraseParameter::kEnvelopeShown;
    semitones->curve.RemoveAllPoints();
    semitones->curve.SetDensity(16);
    semitones->curve.AddPoint(0, 0.0f);
    PhraseController* processor = transpose.release();
    instrument->processors.AddItem(processor);
    instrument->MarkAllDirty(true);
    instrument->Update();
    EXPECT_EQ(RenderedPitches(instrument), (std::vector<int>{60, 64, 67, 72}));

    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo* row = Row(segment_kind::SEG_ENVELOPE_LANE, instrument);
    ASSERT_NE(row, nullptr);
    UIMIDICCEditor* lane = LaneEditorOf(*row);
    ASSERT_NE(lane, nullptr);
    lane->SetTool(curve_tool::kArrow);
    const int32_t steps = v->recorded_undo_steps;
    const std::vector<std::string> broadcastsBefore = Broadcasts();

    // The envelope's only point from 0 up to +12 semitones (the lane runs from -36 to +36).
    const PPoint from = CurvePoint(*row, 0, 0.0f);
    const PPoint to = CurvePoint(*row, 0, 12.0f);
    Drag(from.x + 1, from.y, from.x + 1, to.y);

    ASSERT_EQ(semitones->curve.CountPoints(), 1);
    const float shifted = semitones->curve.PointAt(0).value;
    EXPECT_NEAR(shifted, 12.0f, 1.5f);
    EXPECT_NE(semitones->flags & PhraseParameter::kChanged, 0u);
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    // The track was brought up to date inside the gesture: its notes sound transposed already.
    EXPECT_EQ(RenderedPitches(instrument), (std::vector<int>{72, 76, 79, 84}));
    EXPECT_TRUE(Broadcast("TrackContentsChanged"));
}

TEST_F(LaneCurves, AHeaderParameterSliderMovesTheOpenInspectorsSliderOnly)
{
    PhraseController* processor =
        AddLaneProcessor(instrument, {PhraseParameter::kSingleValue | PhraseParameter::kEnvelopeShown});
    PhraseParameter& parameter = processor->parameters[0];
    // The inspector's slider is in the window; one of a closed inspector is not.
    auto* shown = new UISliderControl2("Parameter 0", "%.1f", -12, 12, "-12", "+12", 0);
    v->AddChild(shown);
    UISliderControl2 closed("Parameter 0", "%.1f", -12, 12, "-12", "+12", 0);
    const float closedBefore = closed.GetValue();
    const struct
    {
        const char* label;
        UISliderControl2* control;
        int32_t kind;
        float value;
        float shownAfter;
    } cases[] = {
        {"a slider in the window follows", shown, parameter_kind::kSlider, 5, 5},
        {"a highlight slider too", shown, parameter_kind::kHighlightSlider, -3, -3},
        {"a menu's control is not a slider", shown, parameter_kind::kMenu, 7, -3},
        {"a control no longer in the window is left alone", &closed, parameter_kind::kSlider, 9, -3},
    };
    for (const auto& c : cases)
    {
        parameter.control = c.control;
        parameter.kind = c.kind;
        v->fHeaderSliders.ParameterSliderMoved(instrument, processor, 0, c.value);
        EXPECT_FLOAT_EQ(parameter.value, c.value) << c.label;
        EXPECT_FLOAT_EQ(shown->GetValue(), c.shownAfter) << c.label;
    }
    EXPECT_FLOAT_EQ(closed.GetValue(), closedBefore);
    parameter.control = nullptr;
    v->DetachChild(shown);
    delete shown;
}

TEST_F(LaneCurves, APointerOverALaneCurveMarksThePointUnderItUntilItLeaves)
{
    MIDICCCurve* volume = instrument->AddCCCurve(7, 0);
    volume->SetFlags(MIDICCCurve::kShown);
    volume->AddPoint(0, 0.25f);
    volume->AddPoint(512, 0.75f);
    volume->AddPoint(1024, 0.25f);
    PhraseController* processor = AddLaneProcessor(instrument, {PhraseParameter::kEnvelopeShown});
    processor->parameters[0].curve.AddPoint(0, -6.0f);
    processor->parameters[0].curve.AddPoint(768, 6.0f);
    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo* controllerRow = Row(segment_kind::SEG_CONTROLLER_LANE, instrument);
    const segmentinfo* envelopeRow = Row(segment_kind::SEG_ENVELOPE_LANE, instrument);
    ASSERT_NE(controllerRow, nullptr);
    ASSERT_NE(envelopeRow, nullptr);
    UICurveEditor* controllerCurve = LaneEditorOf(*controllerRow)->curveEditor;
    UICurveEditor* envelopeCurve = LaneEditorOf(*envelopeRow)->curveEditor;
    LaneEditorOf(*controllerRow)->SetTool(curve_tool::kArrow);
    LaneEditorOf(*envelopeRow)->SetTool(curve_tool::kArrow);
    auto hovered = [](const MIDICCCurve& curve)
    {
        std::vector<int> out;
        for (int i = 0; i < curve.CountPoints(); ++i)
            if ((curve.PointAt(i).flags & point_flags::kHover) != 0) out.push_back(i);
        return out;
    };
    auto moveTo = [&](PPoint at)
    {
        platform.Inject(Moved(at.x, at.y));
        platform.DeliverPostedEvents();
        window->RunFrame();
    };
    PDrawSurface plain = MakeSurface(static_cast<int>(kWidth), static_cast<int>(kHeight), 0xFF000000);
    v->Draw(&plain);

    const PPoint middle = CurvePoint(*controllerRow, 512, 0.75f);
    moveTo(middle);
    EXPECT_EQ(controllerCurve->hoveredIndex, 1);
    EXPECT_EQ(hovered(*volume), std::vector<int>{1});
    PDrawSurface marked = MakeSurface(static_cast<int>(kWidth), static_cast<int>(kHeight), 0xFF000000);
    v->Draw(&marked);
    const PRect around{middle.x - 6, middle.y - 6, middle.x + 6, middle.y + 6};
    EXPECT_TRUE(Differ(marked, plain, around)) << "the hovered point is drawn marked";

    // Onto the envelope lane: the controller lane is told it was left.
    UIMIDICCEditor* envelopeLane = LaneEditorOf(*envelopeRow);
    const PPoint envelopePoint{envelopeLane->pianoRoll->XForTick(768), envelopeCurve->YForValue(6.0f)};
    moveTo(envelopePoint);
    EXPECT_TRUE(hovered(*volume).empty());
    EXPECT_EQ(envelopeCurve->hoveredIndex, 1);
    // Over the track's own lane and out of the view, no mark stays.
    const PPoint overTrack = At(*BandOf(instrument), 512);
    moveTo(overTrack);
    EXPECT_TRUE(hovered(processor->parameters[0].curve).empty());
    moveTo(middle);
    EXPECT_EQ(hovered(*volume), std::vector<int>{1});
    v->MouseMoved(PPoint{-5, -5}, UI_TRANSIT_EXITED, nullptr);
    EXPECT_TRUE(hovered(*volume).empty());
    PDrawSurface after = MakeSurface(static_cast<int>(kWidth), static_cast<int>(kHeight), 0xFF000000);
    v->Draw(&after);
    EXPECT_FALSE(Differ(after, plain, around));
}

// A curve preset dragged from the curve browser and let go over a controller lane: its points land where it
// was let go (also when no move went before the drop), scaled to the lane, as one undo step that reaches the
// rendered events. Off the curve lanes it is not taken.
TEST_F(LaneCurves, ACurvePresetDroppedOnAControllerLaneLandsWhereItWasLetGo)
{
    MIDICCCurve* volume = ShownVolumeLane();
    const segmentinfo* row = Row(segment_kind::SEG_CONTROLLER_LANE, instrument);
    ASSERT_NE(row, nullptr);
    MIDICCCurvePreset preset;
    preset.rangeLow = 0;
    preset.rangeHigh = 2; // made for a range twice as high as the lane's
    preset.curve.AddPoint(0, 2.0f);
    preset.curve.AddPoint(128, 1.0f);
    // Dragged as the envelope browser drags it: the preset's record in the preset library.
    MIDICCCurvePresetDB library;
    DatabaseRecord record;
    record.owner = &library;
    record.payload = &preset;
    auto dropAt = [&](PPoint at)
    {
        PMessage drop(FourCC("DRcv"));
        drop.AddPointer("record", &record);
        drop.AddPoint("drop_point", at);
        ASSERT_TRUE(window->LockWindow());
        v->MessageDroppedOnSongView(&drop);
        window->UnlockWindow();
    };
    auto points = [&]
    {
        std::vector<std::pair<int32_t, float>> out;
        for (int i = 0; i < volume->CountPoints(); ++i)
            out.emplace_back(volume->PointAt(i).tick, volume->PointAt(i).value);
        return out;
    };
    instrument->MarkAllDirty(true);
    instrument->Update();
    const auto before = RenderedControls(instrument, 7);
    const int32_t steps = v->recorded_undo_steps;

    // Hovered at one place and let go at another: it lands where it was let go.
    PMessage hover(FourCC("DRcv"));
    hover.AddPointer("record", &record);
    v->MouseMoved(CurvePoint(*row, 256, 0.5f), UI_TRANSIT_INSIDE, &hover);
    dropAt(CurvePoint(*row, 512, 0.5f));
    EXPECT_EQ(points(),
              (std::vector<std::pair<int32_t, float>>{{0, 0.25f}, {512, 1.0f}, {640, 0.5f}, {2048, 0.25f}}));
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_EQ(v->last_undo_label, "Events dropped");
    EXPECT_FLOAT_EQ(preset.curve.PointAt(0).value, 2.0f) << "the preset keeps its own points";
    instrument->Update();
    EXPECT_NE(RenderedControls(instrument, 7), before);

    // Without a move first.
    dropAt(CurvePoint(*row, 1024, 0.5f));
    EXPECT_EQ(points().size(), 6u);
    EXPECT_EQ(points()[3], (std::pair<int32_t, float>{1024, 1.0f}));
    EXPECT_EQ(v->recorded_undo_steps, steps + 2);

    // On the track's own lane it is refused.
    const auto kept = points();
    dropAt(At(*BandOf(instrument), 512));
    EXPECT_EQ(v->last_drop_error, "Not a drop target.");
    EXPECT_EQ(points(), kept);
    EXPECT_EQ(v->recorded_undo_steps, steps + 2);
}

// A layout holds the window's lock and then the view's segment lock while it waits for the song. The drop,
// made on the window's thread without the window's lock, changes the curve under the song's lock: it takes
// the window's lock first and draws the lane only once the song is let go (the lane's frame takes the
// segment lock), so that the layout goes on at once, and the preset lands all the same.
TEST_F(LaneCurves, ACurvePresetDropLetsALayoutWaitingForTheSongGoOn)
{
    MIDICCCurve* volume = ShownVolumeLane();
    const segmentinfo* row = Row(segment_kind::SEG_CONTROLLER_LANE, instrument);
    ASSERT_NE(row, nullptr);
    MIDICCCurvePreset preset;
    preset.curve.AddPoint(0, 1.0f);
    MIDICCCurvePresetDB library;
    DatabaseRecord record;
    record.owner = &library;
    record.payload = &preset;

    for (const bool windowToo : {true, false})
    {
        std::atomic<bool> holding{false};
        std::atomic<bool> songTaken{false};
        std::thread layout(
            [&]
            {
                const bool windowLocked = windowToo && window->LockWindow();
                v->segment_lock.Lock();
                holding = true;
                // The drop takes the song meanwhile, if it takes it before the window.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                for (int i = 0; i < 100 && !songTaken; ++i)
                    if (song.trackLock.TryLock())
                    {
                        songTaken = true;
                        song.trackLock.Unlock();
                    }
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                v->segment_lock.Unlock();
                if (windowLocked) window->UnlockWindow();
            });
        while (!holding)
            std::this_thread::yield();
        PMessage drop(FourCC("DRcv"));
        drop.AddPointer("record", &record);
        drop.AddPoint("drop_point", CurvePoint(*row, windowToo ? 512 : 1024, 0.5f));
        v->MessageDroppedOnSongView(&drop);
        layout.join();
        EXPECT_TRUE(songTaken) << (windowToo ? "the window's lock" : "the segment lock")
                               << " and the song, held by a thread each, waited for each other";
    }
    window->RunFrame();
    EXPECT_EQ(volume->CountPoints(), 4) << "both presets landed";
}

// Note editing's velocity lane over one phrase whose four quarter notes have the levels 40, 60, 80, 100.
class VelocityLane : public LaneCurves
{
public:
    void SetUp() override
    {
        LaneCurves::SetUp();
        phrase = AddPhrase(instrument, 0, 1024);
        for (PhraseNoteList* list : {&phrase->definition.notes, &phrase->edit_notes, &phrase->rendered_notes})
            for (int i = 0; i < 4; ++i)
                list->EventAt(i).level = static_cast<int8_t>(kLevels[i]);
        v->SetEditingMode(1);
        window->RunFrame();
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_CONTROLLER_LANE && band.track == instrument &&
                band.curve != nullptr && band.curve->Controller() == SongView::kVelocityController)
                row = &band;
        ASSERT_NE(row, nullptr) << "note editing shows the velocity lane";
    }
    // The phrase's own levels (what is saved) and the velocities the track renders.
    std::vector<int> StoredLevels() const
    {
        std::vector<int> out;
        for (int i = 0; i < phrase->definition.notes.CountEvents(); ++i)
            out.push_back(phrase->definition.notes.EventAt(i).level);
        return out;
    }
    std::vector<int> HeardVelocities()
    {
        instrument->Update();
        TimedEventList list;
        instrument->CollectMIDIEvents(0, 4096, &list, false);
        std::vector<int> out;
        for (const TimedEvent& event : list.events)
            if ((event.status & 0xF0) == 0x90 && event.data2 > 0) out.push_back(event.data2);
        return out;
    }

    static constexpr int kLevels[4] = {40, 60, 80, 100};
    PhraseInstance* phrase = nullptr;
    const segmentinfo* row = nullptr;
};

TEST_F(VelocityLane, MinAndMaxScaleTheNotesAsTheyAreHeardInOneUndoStep)
{
    ASSERT_TRUE(row->controls);
    mini_element_info* minimum = nullptr;
    for (mini_element_info* control : *row->controls)
        if (control->slider && control->slider->Label() == "Min") minimum = control;
    ASSERT_NE(minimum, nullptr);
    ASSERT_GT(minimum->width, 8);
    const int32_t steps = v->recorded_undo_steps;

    // A click a quarter into "Min": the quietest note goes there, the loudest stays, the others between.
    Press(minimum->x + minimum->width / 4, minimum->y + minimum->height / 2);
    const float low = minimum->slider->value;
    ASSERT_GT(low, 0.1f);
    ASSERT_LT(low, 0.4f);
    std::vector<int> expected;
    for (const int level : kLevels)
    {
        const float t = static_cast<float>(level - 40) / 60.0f;
        expected.push_back(static_cast<int>(std::floor((low + t * (100.0f / 127 - low)) * 127 + 0.5f)));
    }
    EXPECT_EQ(StoredLevels(), expected) << "the phrase's own notes, not only the lane's points";
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_EQ(v->last_undo_label, "Note velocities scaled");
    EXPECT_TRUE(Broadcast("TrackContentsChanged"));
    EXPECT_EQ(HeardVelocities(), expected);
}

TEST_F(VelocityLane, NotesThatLeftTheTrackAfterTheLaneWasBuiltAreLeftAlone)
{
    mini_element_info* minimum = nullptr;
    for (mini_element_info* control : *row->controls)
        if (control->slider && control->slider->Label() == "Min") minimum = control;
    ASSERT_NE(minimum, nullptr);
    // The phrase leaves the track while the lane still shows its points (as a message handled during a
    // drag may do): the lane's points no longer name notes of the track.
    const std::unique_ptr<PhraseInstance> gone(phrase);
    instrument->phrases.RemoveAt(instrument->phrases.IndexOf(phrase)); // taken out, not deleted
    Press(minimum->x + minimum->width / 4, minimum->y + minimum->height / 2);
    std::vector<int> kept;
    for (int i = 0; i < gone->edit_notes.CountEvents(); ++i)
        kept.push_back(gone->edit_notes.EventAt(i).level);
    EXPECT_EQ(kept, (std::vector<int>{40, 60, 80, 100}));
    v->RebuildLayout();
}

TEST_F(VelocityLane, ADraggedVelocityPointIsTheNotesNewVelocity)
{
    // Its steps write the notes under the song's track lock, as the renderer reads them.
    EXPECT_EQ(LaneEditorOf(*row)->curveEditor->curveLock, &song.trackLock);
    const int32_t steps = v->recorded_undo_steps;
    const PPoint from = CurvePoint(*row, 256, 60.0f / 127);
    const PPoint to = CurvePoint(*row, 256, 0.9f);
    Drag(from.x, from.y, from.x, to.y);
    const std::vector<int> stored = StoredLevels();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_NEAR(stored[1], 114, 4);
    EXPECT_EQ(stored[0], 40);
    EXPECT_EQ(stored[2], 80);
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_EQ(HeardVelocities(), stored);
}

TEST_F(LaneCurves, LanesWithCurvesMatchTheirPicture)
{
    MIDICCCurve* modulation = instrument->AddCCCurve(1, 0);
    modulation->SetFlags(MIDICCCurve::kShown);
    modulation->SetDensity(16);
    modulation->AddPoint(0, 0.2f);
    modulation->AddPoint(1024, 0.9f);
    modulation->AddPoint(2048, 0.4f);
    PhraseController* processor = AddLaneProcessor(instrument, {PhraseParameter::kEnvelopeShown});
    MIDICCCurve& envelope = processor->parameters[0].curve;
    envelope.SetDensity(16);
    envelope.AddPoint(0, -6.0f);
    envelope.AddPoint(1536, 9.0f);
    // The theme is set here: an earlier test of the process may have chosen another.
    UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    v->SetFrame(PRect{0, 0, 520, 400});
    v->RebuildLayout();
    window->RunFrame();
    PDrawSurface picture = MakeSurface(520, 400, 0xFF000000);
    v->Draw(&picture);
    EXPECT_TRUE(MatchesGolden(picture, "songview_lane_curves"));
}
} // namespace
