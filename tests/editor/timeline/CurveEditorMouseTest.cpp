// Scripted mouse sessions on a headless window over a fixture curve: each gesture as the curve's points
// before and after, the history it leaves, and the track's rendered controller events, which change only
// over the edited stretch.
#include "CurveLaneFixture.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Points = std::vector<std::pair<int32_t, int>>;
using Sent = std::tuple<int32_t, int, int, int>; // tick, status, data1, data2

// The lane fills the 200 x 100 window: 64 pixels per quarter from x 0 (tick t at x t / 4), values from 0
// at the bottom (y 100) to 1 at the top (y 0), snap 64 ticks. The curve is the volume curve of a track.
struct CurveMouse : MouseSuite<HeadlessKind>
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<PhraseEditorElement2> roll;
    UIMIDICCEditor* lane = nullptr;
    UICurveEditor* curveEditor = nullptr;
    Track track{Track::kTypeMIDI, 1, nullptr, nullptr, false};
    MIDICCCurve* curve = nullptr;
    std::vector<bool> changes;

    void SetUp() override
    {
        MouseSuite<HeadlessKind>::SetUp();
        PFontManager::Get()->LoadEmbeddedFonts();
        track.ccCurves = std::make_unique<MIDICCCurveList>();
        curve = track.ccCurves->AddCurve(midicc::kVolume, 0);
        roll = std::make_unique<PhraseEditorElement2>(nullptr, 0, EM_DISPLAY);
        roll->SetFrame(PRect(0, 0, 200, 10));
        roll->SetTickRange(0, 800);
        roll->SetHorizontalZoom(64);
        roll->SetSnap(64);
        roll->SetGrid(64);
        lane = new UIMIDICCEditor(false);
        root->AddChild(lane, -1);
        lane->SetAxisWidth(0);
        lane->SetFrame(PRect(0, 0, 200, 100));
        roll->SetOwnerElement(lane);
        lane->SetParent(roll.get());
        curveEditor = lane->curveEditor;
        curveEditor->SetFrame(PRect(0, 0, 200, 100));
        lane->onChange = [this](uint8_t, bool running) { changes.push_back(running); };
        UICurveEditor::RubberBandHintShown() = true;
        editor.Preferences().info_displayed_about_cc_rubberbox = 1;
    }
    void TearDown() override
    {
        platform->SetModifiers(0);
        MouseSuite<HeadlessKind>::TearDown();
    }

    // Binds the track's volume curve with these points and the tool.
    void Bind(uint8_t density, const Points& points, CurveTool tool)
    {
        curve->SetDensity(density);
        curve->RemoveAllPoints();
        for (const auto& [tick, value] : points)
            curve->AddPoint(tick, static_cast<float>(value) / 1000.0f);
        lane->controller = midicc::kVolume;
        lane->SetTool(tool);
        lane->SetTrack(&track);
        ASSERT_EQ(curveEditor->curve, curve);
        changes.clear();
    }
    std::vector<Sent> Rendered()
    {
        TimedEventList list;
        curve->InvalidateRenderCache();
        track.ccCurves->Render(0, 0, 799, &list);
        std::vector<Sent> events;
        for (const TimedEvent& event : list.events)
            events.emplace_back(event.tick, event.status, event.data1, event.data2);
        return events;
    }
    // The rendered events outside [from, to] are the same before and after; some inside differ.
    static void ExpectChangedOnlyWithin(const std::vector<Sent>& before, const std::vector<Sent>& after,
                                        int32_t from, int32_t to)
    {
        auto outside = [&](const std::vector<Sent>& events)
        {
            std::vector<Sent> kept;
            for (const Sent& event : events)
                if (std::get<0>(event) < from || std::get<0>(event) > to) kept.push_back(event);
            return kept;
        };
        EXPECT_EQ(outside(before), outside(after));
        EXPECT_NE(before, after);
    }
    kit_event Press(float x, float y, uint32_t button = 1, uint32_t modifiers = 0)
    {
        // The keyboard's state is what the press carries.
        platform->SetModifiers(modifiers);
        kit_event event = Button(true, x, y, button);
        event.modifiers = modifiers;
        return event;
    }
    // The element of the topmost layer (a pop-up the gesture opened).
    UIElement* TopLayerElement()
    {
        const int count = window->CountLayers();
        return count > 0 ? window->LayerAt(count - 1)->element : nullptr;
    }
};
} // namespace

TEST_F(CurveMouse, FreehandSetChangesTheEventsUnderTheStrokeOnly)
{
    Bind(128, {{0, 500}, {128, 500}, {256, 500}, {384, 500}, {512, 500}, {640, 500}},
         curve_tool::kPaintFreehandSet);
    const std::vector<Sent> before = Rendered();
    // From tick 120 at value 0.8 to tick 520 at value 0.2, in two pieces.
    StartScript({{20000, Event(KitEventType::MouseMoved, 80, 50)},
                 {40000, Event(KitEventType::MouseMoved, 130, 80)},
                 {60000, Button(false, 130, 80)}});
    Feed(Press(30, 20));
    // Each piece sets the events under it along the straight line between its ends.
    EXPECT_EQ(PointsOf(*curve),
              (Points{{0, 500}, {128, 788}, {256, 596}, {384, 404}, {512, 212}, {640, 500}}));
    EXPECT_STREQ(curveEditor->history->LabelAt(curveEditor->history->position),
                 "Paint tool (freehand, set) used");
    EXPECT_FALSE(curveEditor->stroke.visible);
    ASSERT_FALSE(changes.empty());
    EXPECT_FALSE(changes.back());
    ExpectChangedOnlyWithin(before, Rendered(), 120, 520);
    // The finished edit marked the track's range for rendering.
    EXPECT_TRUE(track.dirty);
}

TEST_F(CurveMouse, LineInsertPutsTwoPointsAndClearsBetweenThem)
{
    Bind(16, {{0, 500}, {320, 300}, {400, 300}, {768, 500}}, curve_tool::kPaintLineInsert);
    const std::vector<Sent> before = Rendered();
    // From (256, 0.5) to (512, 0.9): the points between go; dragging back left of the start swaps the ends.
    StartScript({{20000, Event(KitEventType::MouseMoved, 100, 30)},
                 {40000, Event(KitEventType::MouseMoved, 128, 10)},
                 {60000, Button(false, 128, 10)}});
    Feed(Press(64, 50));
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 500}, {256, 500}, {512, 900}, {768, 500}}));
    EXPECT_STREQ(curveEditor->history->LabelAt(curveEditor->history->position),
                 "Paint tool (line, insert) used");
    ExpectChangedOnlyWithin(before, Rendered(), 0, 768);

    // Released at once: one point stays after the clean-up.
    Bind(16, {{0, 500}, {768, 500}}, curve_tool::kPaintLineInsert);
    StartScript({{20000, Button(false, 64, 50)}});
    Feed(Press(64, 50));
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 500}, {256, 500}, {768, 500}}));
}

TEST_F(CurveMouse, EraserDragRemovesWhatItPassesAndCtrlClickClearsInOneStep)
{
    Bind(128, {{0, 500}, {256, 500}, {320, 500}, {384, 500}, {640, 500}}, curve_tool::kEraser);
    const std::vector<Sent> before = Rendered();
    const int historyBefore = curveEditor->history->Count();
    Feed(Press(40, 90)); // empty space: nothing
    EXPECT_EQ(curve->CountPoints(), 5);
    for (float x : {50.0f, 64.0f, 80.0f, 96.0f, 110.0f})
        Move(x, 90);
    Feed(Button(false, 110, 90));
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 500}, {640, 500}}));
    // One entry per removed event, none for the moves over empty space.
    EXPECT_EQ(curveEditor->history->Count(), historyBefore + 3);
    EXPECT_STREQ(curveEditor->history->LabelAt(curveEditor->history->position), "Point/event removed");
    ExpectChangedOnlyWithin(before, Rendered(), 256, 384);

    Feed(Press(150, 50, 1, key_modifier::kControl));
    Feed(Button(false, 150, 50));
    EXPECT_TRUE(curve->IsEmpty());
    EXPECT_STREQ(curveEditor->history->LabelAt(curveEditor->history->position), "All events removed");
    curveEditor->history->Undo();
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 500}, {640, 500}}));
}

TEST_F(CurveMouse, RubberBandSelectsThenADragMovesTheSelection)
{
    Bind(16, {{0, 200}, {256, 200}, {384, 400}, {512, 200}, {768, 200}}, curve_tool::kArrow);
    const std::vector<Sent> before = Rendered();
    // A band from tick 200 to 560 over the whole height selects the middle three points.
    StartScript({{20000, Event(KitEventType::MouseMoved, 100, 40)},
                 {40000, Event(KitEventType::MouseMoved, 140, 2)},
                 {60000, Button(false, 140, 2)}});
    Feed(Press(50, 98));
    std::vector<int> selected;
    for (int i = 0; i < curve->CountPoints(); ++i)
        if (curve->PointAt(i).IsSelected()) selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(curveEditor->rubberBand.IsIdle());

    // Grab the point at (384, 0.4) and drag it one quarter later (snapped) and 10 pixels up.
    StartScript({{20000, Event(KitEventType::MouseMoved, 105, 55)},
                 {40000, Event(KitEventType::MouseMoved, 112, 50)},
                 {60000, Button(false, 112, 50)}});
    Feed(Press(96, 60));
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 200}, {320, 300}, {448, 500}, {576, 300}, {768, 200}}));
    EXPECT_STREQ(curveEditor->history->LabelAt(curveEditor->history->position),
                 "Curve positions and values changed");
    ExpectChangedOnlyWithin(before, Rendered(), 0, 768);
    curveEditor->history->Undo();
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 200}, {256, 200}, {384, 400}, {512, 200}, {768, 200}}));
}

// The editor's stored notice flag decides whether the first rubber band tells about Shift: clear, the hint
// shows once and the flag is set for the next runs; set, no hint.
TEST_F(CurveMouse, TheRubberBandHintFollowsTheEditorsStoredNoticeFlag)
{
    Bind(16, {{0, 200}, {256, 200}, {512, 200}}, curve_tool::kArrow);
    const auto layersAfterBand = [this]
    {
        StartScript({{20000, Event(KitEventType::MouseMoved, 100, 40)},
                     {40000, Event(KitEventType::MouseMoved, 140, 2)},
                     {60000, Button(false, 140, 2)}});
        Feed(Press(50, 98));
        return window->CountLayers();
    };
    const int before = window->CountLayers();
    EXPECT_EQ(layersAfterBand(), before) << "the stored flag says the hint was given";

    editor.Preferences().info_displayed_about_cc_rubberbox = 0;
    EXPECT_EQ(layersAfterBand(), before + 1) << "the hint";
    EXPECT_EQ(editor.Preferences().info_displayed_about_cc_rubberbox, 1);
    EXPECT_EQ(layersAfterBand(), before + 1) << "once";
}

TEST_F(CurveMouse, EventsMoveOnlyInValueWhenGrabbedNearTheirTopAndMergeOnOneTick)
{
    Bind(128, {{0, 500}, {256, 500}, {512, 300}}, curve_tool::kArrow);
    // Near the top of the event at 256 (y 50): only its value changes.
    StartScript({{20000, Event(KitEventType::MouseMoved, 90, 40)},
                 {40000, Event(KitEventType::MouseMoved, 95, 30)},
                 {60000, Button(false, 95, 30)}});
    Feed(Press(64, 51));
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 500}, {256, 710}, {512, 300}}));
    EXPECT_STREQ(curveEditor->history->LabelAt(curveEditor->history->position), "Event values changed");

    // Low on the bar of the event at 512: it moves to tick 256, where only the higher value stays.
    StartScript({{20000, Event(KitEventType::MouseMoved, 100, 95)},
                 {40000, Event(KitEventType::MouseMoved, 64, 95)},
                 {60000, Button(false, 64, 95)}});
    Feed(Press(128, 95));
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 500}, {256, 710}}));
}

TEST_F(CurveMouse, TypedValuesInTheValueEditorReachTheCurve)
{
    Bind(16, {{0, 200}, {256, 400}, {768, 200}}, curve_tool::kArrow);
    Feed(Press(64, 60, 2));
    Feed(Button(false, 64, 60, 2));
    UIElement* form = TopLayerElement();
    ASSERT_NE(form, nullptr);
    auto* percent = dynamic_cast<UITextControl*>(form->FindIf(
        [](UIElement* element)
        { return element->GetName() != nullptr && std::string(element->GetName()) == "percent"; }));
    ASSERT_NE(percent, nullptr);
    EXPECT_STREQ(percent->GetText(), "40.0000");
    percent->SetText("75");
    percent->onChange(percent);
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 200}, {256, 750}, {768, 200}}));
}

TEST_F(CurveMouse, WheelStepsOnEventsMergeIntoOneUndoStep)
{
    Bind(128, {{0, 500}, {256, 900}, {512, 300}}, curve_tool::kArrow);
    curve->SelectIndexRange(1, 2);
    const int entries = curveEditor->history->Count();
    for (int i = 0; i < 5; ++i)
        curveEditor->MouseWheel(PPoint(150, 50), 1, 0);
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 500}, {256, 1000}, {512, 550}}));
    EXPECT_EQ(curveEditor->history->Count(), entries + 1);
    // Scrolling back restores what the clamp cut, from the values saved when the run began.
    for (int i = 0; i < 5; ++i)
        curveEditor->MouseWheel(PPoint(150, 50), -1, 0);
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 500}, {256, 900}, {512, 300}}));
    curveEditor->history->Undo();
    EXPECT_EQ(curveEditor->history->position, 0);

    // Over a curve segment the wheel bends it and writes no history.
    Bind(16, {{0, 200}, {512, 800}}, curve_tool::kArrow);
    curveEditor->MouseWheel(PPoint(64, 50), 1, 0);
    EXPECT_LT(curve->PointAt(0).tension, 1.0f);
    EXPECT_EQ(curveEditor->history->Count(), 1);
}

TEST_F(CurveMouse, HoverMarksThePointAndPicksTheCursor)
{
    Bind(128, {{256, 500}}, curve_tool::kArrow);
    Move(64, 51);
    EXPECT_EQ(curve->PointAt(0).flags & point_flags::kPointHovered, point_flags::kPointHovered);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_SIZE_NS);
    Move(64, 90);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_SIZE_ALL);
    Move(150, 90);
    EXPECT_EQ(curve->PointAt(0).flags & point_flags::kHover, 0);
    EXPECT_EQ(curveEditor->hoveredIndex, -1);
    // Ctrl alone switches the arrow tool's cursor to the pencil at the next move.
    platform->SetModifiers(key_modifier::kControl);
    Move(151, 90);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_PENCIL);
}

TEST_F(CurveMouse, UndoAfterTheCurveWasRemovedElsewhereDoesNothingAndSaysSo)
{
    Bind(16, {{0, 200}, {768, 200}}, curve_tool::kEraser);
    Feed(Press(150, 50, 1, key_modifier::kControl));
    Feed(Button(false, 150, 50));
    ASSERT_TRUE(curveEditor->history->CanUndo());
    // The track inspector removes the volume curve from the track while the lane still shows it.
    track.ccCurves->RemoveCurve(midicc::kVolume);
    EXPECT_FALSE(curveEditor->history->Undo());
    EXPECT_NE(std::string(curveEditor->lastRefusal.String()).find("removed"), std::string::npos);
    // Rebinding lets go of the removed curve.
    lane->SetTrack(nullptr);
}

TEST_F(CurveMouse, SelectionByClicksShiftCtrlAndAlt)
{
    Bind(128, {{0, 500}, {128, 300}, {256, 500}, {384, 700}, {512, 505}}, curve_tool::kArrow);
    auto selected = [this]
    {
        std::vector<int> indices;
        for (int i = 0; i < curve->CountPoints(); ++i)
            if (curve->PointAt(i).IsSelected()) indices.push_back(i);
        return indices;
    };
    // Shift-click with nothing selected only toggles the clicked event.
    Feed(Press(64, 90, 1, key_modifier::kShift));
    Feed(Button(false, 64, 90));
    EXPECT_EQ(selected(), std::vector<int>{2});
    // Ctrl toggles single events.
    Feed(Press(0, 90, 1, key_modifier::kControl));
    Feed(Button(false, 0, 90));
    Feed(Press(128, 90, 1, key_modifier::kControl));
    Feed(Button(false, 128, 90));
    EXPECT_EQ(selected(), (std::vector<int>{0, 2, 4}));
    Feed(Press(64, 90, 1, key_modifier::kControl));
    Feed(Button(false, 64, 90));
    EXPECT_EQ(selected(), (std::vector<int>{0, 4}));
    // Shift between selected events at equal index distances selects towards the later one.
    Feed(Press(64, 90, 1, key_modifier::kShift));
    Feed(Button(false, 64, 90));
    EXPECT_EQ(selected(), (std::vector<int>{0, 2, 3, 4}));
    // Alt picks every event within 1/127 of the clicked one's value, dropping the rest of the selection.
    // The click grabs the group: the release comes while the gesture waits for a drag.
    StartScript({{20000, Button(false, 0, 90)}});
    Feed(Press(0, 90, 1, key_modifier::kAlt));
    EXPECT_EQ(selected(), (std::vector<int>{0, 2, 4}));
}

TEST_F(CurveMouse, ShapeHandlesBendByDragAndStraightenByRightClick)
{
    Bind(16, {{0, 200}, {512, 800}}, curve_tool::kArrow);
    // The handle of the rising segment sits at tick 256 on the straight line, value 0.5 (y 50).
    StartScript({{20000, Event(KitEventType::MouseMoved, 64, 40)},
                 {40000, Event(KitEventType::MouseMoved, 64, 30)},
                 {60000, Button(false, 64, 30)}});
    Feed(Press(64, 50));
    // Up by 20 pixels: the logarithm of the tension drops by 0.8 on a rising segment.
    EXPECT_NEAR(curve->PointAt(0).tension, std::exp(-0.8f), 1e-4);
    EXPECT_STREQ(curveEditor->history->LabelAt(curveEditor->history->position), "Curve shape changed");
    EXPECT_EQ(curve->PointAt(0).flags & point_flags::kHandleSelected, 0);
    const int entries = curveEditor->history->Count();
    // The handle now lies where the bent curve is at tick 256; a right click there straightens the segment.
    bool between = false;
    const int at = curve->FindIndex(256, &between);
    const float y = curveEditor->YForValue(curve->Interpolate(at, 256));
    Feed(Press(64, y, 2));
    Feed(Button(false, 64, y, 2));
    EXPECT_EQ(curve->PointAt(0).tension, 1.0f);
    EXPECT_EQ(curveEditor->history->Count(), entries);
}

TEST_F(CurveMouse, CtrlClickInsertsAndAPinnedFirstPointKeepsItsTick)
{
    Bind(16, {{0, 200}, {512, 200}}, curve_tool::kArrow);
    const int entries = curveEditor->history->Count();
    StartScript({{20000, Button(false, 64, 30)}});
    Feed(Press(64, 30, 1, key_modifier::kControl));
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 200}, {256, 700}, {512, 200}}));
    // A click that inserts without dragging reports but records nothing.
    EXPECT_FALSE(changes.empty());
    EXPECT_EQ(curveEditor->history->Count(), entries);

    curveEditor->flags |= curve_editor_flags::kPinFirstPoint;
    StartScript({{20000, Event(KitEventType::MouseMoved, 30, 50)},
                 {40000, Event(KitEventType::MouseMoved, 40, 50)},
                 {60000, Button(false, 40, 50)}});
    Feed(Press(0, 80));
    EXPECT_EQ(curve->PointAt(0).tick, 0);
    EXPECT_NEAR(curve->PointAt(0).value, 0.5f, 1e-3);
}

TEST_F(CurveMouse, ADraggedEnvelopeIsPreviewedScaledAndDroppedAtTheMouse)
{
    Bind(16, {{0, 200}, {768, 200}}, curve_tool::kArrow);
    MIDICCCurvePreset preset;
    preset.rangeLow = 0;
    preset.rangeHigh = 2; // made for a range twice as high as this lane's
    preset.curve.AddPoint(0, 2.0f);
    preset.curve.AddPoint(128, 1.0f);
    // Dragged as the envelope browser drags it: the preset's record in the preset library.
    MIDICCCurvePresetDB library;
    DatabaseRecord record;
    record.owner = &library;
    record.payload = &preset;
    PMessage drag(FourCC("DRcv"));
    drag.AddPointer("record", &record);
    // A record of another library is no envelope.
    Database2 other(0);
    DatabaseRecord stranger;
    stranger.owner = &other;
    stranger.payload = &preset;
    PMessage strange(FourCC("DRcv"));
    strange.AddPointer("record", &stranger);
    curveEditor->MouseMoved(PPoint(64, 50), UI_TRANSIT_ENTERED, &strange);
    EXPECT_EQ(curveEditor->dropPreview, nullptr);
    curveEditor->MouseMoved(PPoint(64, 50), UI_TRANSIT_ENTERED, &drag);
    ASSERT_EQ(curveEditor->dropPreview, &preset.curve);
    EXPECT_EQ(curveEditor->dropTick, 256);
    EXPECT_FLOAT_EQ(preset.curve.PointAt(0).value, 1.0f);
    curveEditor->MessageDropped(PPoint(64, 50), &drag);
    EXPECT_EQ(PointsOf(*curve), (Points{{0, 200}, {256, 1000}, {384, 500}, {768, 200}}));
    EXPECT_STREQ(curveEditor->history->LabelAt(curveEditor->history->position), "Events dropped");
    // The preset gets its own points back, and the preview is gone.
    EXPECT_FLOAT_EQ(preset.curve.PointAt(0).value, 2.0f);
    EXPECT_EQ(curveEditor->dropPreview, nullptr);

    // Leaving during a drag also restores the preset.
    curveEditor->MouseMoved(PPoint(64, 50), UI_TRANSIT_ENTERED, &drag);
    curveEditor->MouseMoved(PPoint(300, 50), UI_TRANSIT_EXITED, &drag);
    EXPECT_EQ(curveEditor->dropPreview, nullptr);
    EXPECT_FLOAT_EQ(preset.curve.PointAt(1).value, 1.0f);
}

TEST_F(CurveMouse, UndoRestoresThePointsButKeepsTheLanesTool)
{
    Bind(16, {{0, 200}, {768, 200}}, curve_tool::kEraser);
    Feed(Press(0, 80));
    Feed(Button(false, 0, 80));
    ASSERT_EQ(curve->CountPoints(), 1);
    lane->SetTool(curve_tool::kPaintLineSet);
    curveEditor->history->Undo();
    EXPECT_EQ(curve->CountPoints(), 2);
    EXPECT_EQ(curve->Tool(), curve_tool::kPaintLineSet);
}
