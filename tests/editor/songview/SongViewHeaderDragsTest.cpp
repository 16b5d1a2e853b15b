// Drags on the track headers through a headless window. The piano keyboard strip at a header's right end: a
// drag scrolls the lane's pitches, a Ctrl drag zooms its rows a step per pointer step, a double click gives
// the automatic layout back; the track keeps the lane's view in its file; the composite lane's strip does the
// same for its roll. A header slider follows the pointer and reports the drag's end once.
#include "SongViewMouseFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/MiniElementInfo.h"
#include "framework/PBuffer.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCDensity.h"
#include "platform/kit/KeyCodes.h"
#include "ui/controls/UILightWeightSlider.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

namespace
{
class SongViewHeaderDragsTest : public SongViewMouseTest
{
protected:
    // A point on the strip of a band, in window units, and the band's roll.
    PPoint StripPoint(const segmentinfo& band) const
    {
        return PPoint{static_cast<float>(band.x) - 4, static_cast<float>(band.y + band.height / 2)};
    }
};

TEST_F(SongViewHeaderDragsTest, DraggingTheStripScrollsZoomsAndADoubleClickResetsTheLane)
{
    instrument->laneHeight = 160;
    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    PhraseEditorElement2* roll = band->piano_roll;
    ASSERT_NE(roll, nullptr);
    ASSERT_GT(roll->keyboardWidth, 8) << "the strip is wide enough to take presses";
    const PPoint strip = StripPoint(*band);

    // Down by 40 pixels: the rows follow the pointer, higher pitches come into view.
    const int16_t lowBefore = roll->bottomVisiblePitch;
    Drag(strip.x, strip.y, strip.x, strip.y + 40);
    EXPECT_STREQ(v->last_press_handler, "piano roll keyboard");
    window->RunFrame();
    EXPECT_GT(roll->bottomVisiblePitch, lowBefore);
    EXPECT_NE(roll->fixedLowPitch, -1) << "the lane keeps the position it was dragged to";

    // With Ctrl each pointer step is one zoom step, up zooms in, however far it moves.
    const float rowsBefore = roll->rowHeight;
    // Started away from the first press, so that the window does not take it for a double click.
    Drag(strip.x, strip.y - 20, strip.x, strip.y - 32, key_modifier::kControl);
    EXPECT_FLOAT_EQ(roll->fixedRowHeight, std::min(rowsBefore + 3, static_cast<float>(roll->rowHeightBase)));

    // The lane's view is its track's: saved with the composition and shown again by the next lane built
    // for the track.
    EXPECT_EQ(instrument->editorScrollRow, roll->fixedLowPitch);
    EXPECT_FLOAT_EQ(instrument->editorZoom, roll->fixedRowHeight);
    EXPECT_EQ(instrument->editorScrollOffset, roll->verticalOffset);
    {
        PBuffer saved;
        ASSERT_EQ(song.FlattenBinary(&saved), 0);
        Song reopened;
        PBuffer in = saved.ReadingView();
        ASSERT_EQ(reopened.Unflatten(&in), 0) << reopened.fileError.String();
        const Track* again = reopened.GetTrack(0);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->editorScrollRow, roll->fixedLowPitch);
        EXPECT_FLOAT_EQ(again->editorZoom, roll->fixedRowHeight);
    }
    const int16_t draggedLow = roll->fixedLowPitch;
    const float draggedRows = roll->fixedRowHeight;
    v->RebuildLayout();
    window->RunFrame();
    band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    roll = band->piano_roll;
    ASSERT_NE(roll, nullptr);
    EXPECT_EQ(roll->fixedLowPitch, draggedLow);
    EXPECT_FLOAT_EQ(roll->fixedRowHeight, draggedRows);

    DoubleClick(strip.x, strip.y);
    EXPECT_EQ(roll->fixedLowPitch, -1);
    EXPECT_FLOAT_EQ(roll->fixedRowHeight, -1.0f);
    EXPECT_EQ(instrument->editorScrollRow, -1) << "the automatic layout is kept as well";
    EXPECT_FLOAT_EQ(instrument->editorZoom, -1.0f);

    // The right button does the same: it drags the rows and its double press resets them.
    Drag(strip.x, strip.y + 10, strip.x, strip.y + 50);
    ASSERT_NE(roll->fixedLowPitch, -1);
    Press(strip.x, strip.y - 30, 0, 2);
    Press(strip.x, strip.y - 30, 0, 2, 2);
    EXPECT_STREQ(v->last_press_handler, "piano roll keyboard");
    EXPECT_EQ(roll->fixedLowPitch, -1) << "a right double press on the strip resets the lane too";
    EXPECT_EQ(v->recorded_undo_steps, 0) << "the view of a lane is no edit";
}

TEST_F(SongViewHeaderDragsTest, TheCompositeStripScrollsItsRoll)
{
    song.showCompositeTrack = 1;
    instrument->SetInComposite(true);
    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo& lane = Band(segment_kind::SEG_COMPOSITE_TRACK);
    ASSERT_EQ(lane.kind, segment_kind::SEG_COMPOSITE_TRACK);
    ASSERT_NE(lane.piano_roll, nullptr);
    v->SetContentScroll(PPoint{0, 0}, false);
    ASSERT_LT(lane.y + lane.height, static_cast<int32_t>(kHeight));
    const int16_t lowBefore = lane.piano_roll->bottomVisiblePitch;
    const PPoint strip = StripPoint(lane);
    Drag(strip.x, strip.y + 4, strip.x, strip.y + 40);
    EXPECT_STREQ(v->last_press_handler, "piano roll keyboard");
    window->RunFrame();
    EXPECT_GT(lane.piano_roll->bottomVisiblePitch, lowBefore);
}
TEST_F(SongViewHeaderDragsTest, AHeaderSliderFollowsThePointerAndReportsTheEndOnce)
{
    // An expression controller shown as one value sits in the header as a slider.
    MIDICCCurve* expression = instrument->AddCCCurve(11, 0);
    expression->SetFlags(MIDICCCurve::kSingleValue | MIDICCCurve::kShown);
    instrument->laneHeight = 160;
    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    mini_element_info* control = nullptr;
    for (mini_element_info* item : *band->controls)
        if (item->id == FourCC("slid") && item->slider && item->visible != 0 && item->width > 20)
        {
            control = item;
            break;
        }
    ASSERT_NE(control, nullptr) << "the header shows a slider";
    UILightWeightSlider& slider = *control->slider;
    std::vector<int> actions;
    auto forward = slider.changeCallback;
    slider.changeCallback = [&](UILightWeightSlider* s, int action, float value)
    {
        actions.push_back(action);
        if (forward) forward(s, action, value);
    };
    const float y = control->y + control->height / 2;
    Drag(control->x + 2, y, control->x + control->width + 20, y);
    EXPECT_FLOAT_EQ(slider.value, slider.maximum) << "the knob follows the pointer to the end";
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.front(), 1) << "the press sets the value";
    EXPECT_EQ(std::count(actions.begin(), actions.end(), 2), 1) << "the end is reported once";
    EXPECT_GT(std::count(actions.begin(), actions.end(), 0), 1) << "each step on the way is reported";
}
TEST_F(SongViewHeaderDragsTest, AControllerLanesMenuButtonSwitchesItsEventPlacement)
{
    MIDICCCurve* modulation = instrument->AddCCCurve(1, 0);
    modulation->SetFlags(MIDICCCurve::kShown);
    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo& lane = Band(segment_kind::SEG_CONTROLLER_LANE);
    ASSERT_EQ(lane.curve, modulation);
    const mini_element_info* button = nullptr;
    for (const mini_element_info* item : *lane.controls)
        if (item->id == FourCC("view") && item->visible != 0) button = item;
    ASSERT_NE(button, nullptr);
    const uint8_t defaultDensity = MIDICCCurve::DefaultDensity();
    const uint8_t before = modulation->Density();
    // The menu offers the curve's placements with the current one marked; the test picks the 1/16 grid (2),
    // or the 1/8 one (1) when that is already the curve's.
    const uint8_t wanted = before == 2 ? 1 : 2;
    std::vector<std::string> marked;
    int offered = 0;
    v->fHeaderMenus.menu_chooser = [&](UIPopUp& menu) -> uint32_t
    {
        uint32_t pick = 0;
        for (int i = 0; i < menu.CountItems(); ++i)
        {
            UIMenuItem* item = menu.ItemAt(i);
            const auto code =
                item->GetData() != nullptr ? static_cast<uint32_t>(item->GetData()->GetInt32()) : 0;
            if (code < HeaderMenus::kControllerPlacementCode) continue; // a separator
            ++offered;
            if (item->IsMarked()) marked.emplace_back(item->Label().String());
            if (code == HeaderMenus::kControllerPlacementCode + wanted) pick = code;
        }
        return pick;
    };
    const int32_t undoBefore = v->recorded_undo_steps;
    Press(button->x + button->width / 2, button->y + button->height / 2);
    EXPECT_STREQ(v->last_press_handler, "controller display menu");
    EXPECT_EQ(offered, 10) << "three steps, six grids and the point-by-point switch";
    EXPECT_EQ(marked, std::vector<std::string>{GetCCDensityName(before).String()});
    EXPECT_EQ(modulation->Density(), wanted);
    EXPECT_EQ(v->recorded_undo_steps, undoBefore + 1);

    // Nothing chosen changes nothing.
    v->fHeaderMenus.menu_chooser = [](UIPopUp&) -> uint32_t { return 0; };
    Press(button->x + button->width / 2, button->y + button->height / 2);
    EXPECT_EQ(modulation->Density(), wanted);
    EXPECT_EQ(v->recorded_undo_steps, undoBefore + 1);
    MIDICCCurve::SetDefaultDensity(defaultDensity);
}
} // namespace
