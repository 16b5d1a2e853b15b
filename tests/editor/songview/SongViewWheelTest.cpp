// The wheel over the song view by the row under the pointer: Ctrl zooms the time axis over the timeline and
// the master track around the pointer; over a lane "enable_mouse_wheel_over_tracks" and the modifiers decide
// whether its rows scroll with momentum, zoom, or the window scrolls; the momentum runs frame by frame until
// it comes to rest.
#include "SongViewMouseFixture.h"

#include "editor/EditorPreferences.h"
#include "editor/songview/MiniElementInfo.h"
#include "framework/FourCC.h"
#include "model/curves/MIDICCCurve.h"
#include "platform/kit/KeyCodes.h"
#include "ui/controls/UILightWeightSlider.h"

#include <cmath>
#include <string>

namespace song_view_wheel_test
{
namespace
{
class SongViewWheelTest : public SongViewMouseTest
{
public:
    // The wheel as the window hands it on, under the window's lock.
    void Wheel(PPoint at, float delta, uint32_t modifiers = 0)
    {
        ASSERT_TRUE(window->LockWindow());
        v->MouseWheel(at, delta, static_cast<int>(modifiers));
        window->UnlockWindow();
    }
    // What the lane's rows show: the lowest row, the row height and the pixel offset.
    static std::string Rows(const PhraseEditorElement2* lane)
    {
        return std::to_string(lane->bottomVisiblePitch) + "/" + std::to_string(lane->fixedLowPitch) + "/" +
               std::to_string(static_cast<int>(std::lround(lane->rowHeight * 100))) + "/" +
               std::to_string(lane->verticalOffset);
    }
    // The momentum given, taken back at once: the frames are the next test's to run.
    // Called with the window's lock held.
    float TakeImpulseLocked(const PhraseEditorElement2* lane)
    {
        const float velocity =
            v->fWheelMomentum.lane_wheel_target == lane ? v->fWheelMomentum.lane_wheel.velocity.load() : 0.0f;
        v->fWheelMomentum.lane_wheel.Clear();
        v->fWheelMomentum.lane_wheel_target = nullptr;
        return velocity;
    }
};
} // namespace

// With Ctrl the wheel zooms the time axis over the timeline and the master track, ten per cent a step from 12
// pixels a quarter on and a pixel a step below, never under 4; the tick under the pointer stays there.
// Without Ctrl these rows leave the zoom alone.
TEST_F(SongViewWheelTest, CtrlZoomsTheTimeAxisAroundThePointerOverTheTimelineAndTheMasterTrack)
{
    // A composition wider than the view at every zoom here, so that the scroll can keep the tick in place.
    ASSERT_TRUE(window->LockWindow());
    AddChordSlot(AddNode(AddNode(song.rootFragment)), 0, false, 256 * 1024);
    song.SetStructureChanged(false);
    song.mergePending = 1;
    song.UpdateStructure();
    v->RebuildLayout();
    window->UnlockWindow();
    const struct
    {
        int32_t kind;
        float from;
        float delta;
        uint32_t modifiers;
        float to;
    } rows[] = {
        {segment_kind::SEG_TIMELINE, 32, 1, key_modifier::kControl, 35.2f},
        {segment_kind::SEG_TIMELINE, 32, -1, key_modifier::kControl, 32 * 0.9090909f},
        {segment_kind::SEG_MASTER_TRACK, 32, 1, key_modifier::kControl, 35.2f},
        {segment_kind::SEG_MASTER_TRACK, 8, 1, key_modifier::kControl, 9},
        {segment_kind::SEG_TIMELINE, 5, -1, key_modifier::kControl, 4},
        {segment_kind::SEG_TIMELINE, 4, -1, key_modifier::kControl, 4},
        {segment_kind::SEG_TIMELINE, 32, 1, 0, 32},
        {segment_kind::SEG_MASTER_TRACK, 32, 1, key_modifier::kShift, 32},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.kind) + " from " + std::to_string(r.from) + " by " +
                     std::to_string(r.delta) + " with " + std::to_string(r.modifiers));
        // Scrolled in, so that zooming out can keep the tick in place too.
        ASSERT_TRUE(window->LockWindow());
        v->fRowSizing.ChangeZoomKeepingScroll(r.from, 400);
        window->UnlockWindow();
        const segmentinfo& band = Band(r.kind);
        ASSERT_NE(band.height, 0);
        const PPoint at{static_cast<float>(band.x + 306), static_cast<float>(band.y + band.height / 2)};
        const auto tickAt = [&]
        { return (at.x + v->RoundedScroll().x - 6 - band.x) * 256.0 / v->pixels_per_beat; };
        const double before = tickAt();
        Wheel(at, r.delta, r.modifiers);
        EXPECT_NEAR(v->pixels_per_beat, r.to, 1e-3);
        EXPECT_NEAR(tickAt(), before, 256.0 / v->pixels_per_beat + 1) << "the tick under the pointer";
    }
}

// Over a lane: 0 nothing; 1 the window scrolls, Ctrl zooms the lane's rows and Alt gives them momentum; 2 the
// rows get momentum (without modifiers or with Alt) or zoom (Ctrl); Shift, and the DAW view, scroll sideways.
// Over the keyboard strip in the header the lane's rows scroll or zoom whatever the setting.
TEST_F(SongViewWheelTest, OverALaneTheSettingAndTheModifiersDecideWhatScrolls)
{
    // Tall enough for its keyboard strip.
    instrument->laneHeight = 160;
    AddPhrase(instrument, 0, 1024);
    v->RebuildLayout();
    window->RunFrame();
    enum class effect
    {
        none,
        zoom,
        momentum
    };
    const struct
    {
        const char* label;
        int32_t setting;
        uint32_t modifiers;
        bool daw;
        bool strip;
        effect wanted;
    } rows[] = {
        {"0, plain", 0, 0, false, false, effect::none},
        {"0, Ctrl", 0, key_modifier::kControl, false, false, effect::none},
        {"1, plain", 1, 0, false, false, effect::none},
        {"1, Shift", 1, key_modifier::kShift, false, false, effect::none},
        {"1, Ctrl", 1, key_modifier::kControl, false, false, effect::zoom},
        {"1, Alt", 1, key_modifier::kAlt, false, false, effect::momentum},
        {"2, plain", 2, 0, false, false, effect::momentum},
        {"2, Alt", 2, key_modifier::kAlt, false, false, effect::momentum},
        {"2, Ctrl", 2, key_modifier::kControl, false, false, effect::zoom},
        {"2, Shift", 2, key_modifier::kShift, false, false, effect::none},
        {"2, DAW view", 2, 0, true, false, effect::none},
        {"keyboard strip, 0", 0, 0, false, true, effect::momentum},
        {"keyboard strip, Ctrl", 1, key_modifier::kControl, false, true, effect::zoom},
        {"keyboard strip, DAW view", 2, 0, true, true, effect::none},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.label);
        editor.Preferences().enable_mouse_wheel_over_tracks = r.setting;
        if (r.daw != (song.dawView != 0))
        {
            ASSERT_TRUE(window->LockWindow());
            v->SetDAWView(r.daw);
            v->UpdateLayout(false);
            window->UnlockWindow();
        }
        PhraseEditorElement2* lane = LaneOf(instrument);
        ASSERT_NE(lane, nullptr);
        const segmentinfo* band = BandOf(instrument);
        ASSERT_NE(band, nullptr);
        PPoint at = At(*band, 512);
        if (r.strip)
        {
            ASSERT_GT(lane->keyboardWidth, 8.0f) << "the lane shows no keyboard strip";
            at = PPoint{static_cast<float>(band->x) - 4, at.y};
        }
        const std::string before = Rows(lane);
        const float zoomBefore = lane->rowHeight;
        // The wheel and the reading under one hold of the window's lock, so that no frame of the window's
        // timer slows the momentum in between.
        ASSERT_TRUE(window->LockWindow());
        v->MouseWheel(at, 1, static_cast<int>(r.modifiers));
        const float impulse = TakeImpulseLocked(lane);
        window->UnlockWindow();
        EXPECT_EQ(impulse != 0.0f, r.wanted == effect::momentum) << "momentum " << impulse;
        if (r.wanted == effect::momentum)
        {
            EXPECT_FLOAT_EQ(impulse, 4.0f) << "a notch up: 4 pixels a frame";
        }
        EXPECT_EQ(lane->rowHeight != zoomBefore, r.wanted == effect::zoom) << before << " -> " << Rows(lane);
        if (r.wanted == effect::none)
        {
            EXPECT_EQ(Rows(lane), before);
        }
    }
}

// The trackpad goes the same way as the wheel, but a lane's rows follow the fingers at once (no momentum),
// and Ctrl with the fingers sideways over the timeline zooms by a quarter pixel a step.
TEST_F(SongViewWheelTest, TheTrackpadScrollsALanesRowsAtOnceAndZoomsTheTimeAxisSideways)
{
    instrument->laneHeight = 160;
    AddPhrase(instrument, 0, 1024);
    v->RebuildLayout();
    window->RunFrame();
    PhraseEditorElement2* lane = LaneOf(instrument);
    ASSERT_NE(lane, nullptr);
    const PPoint at = At(*BandOf(instrument), 512);
    const auto pad = [&](PPoint where, float dx, float dy, uint32_t modifiers)
    {
        ASSERT_TRUE(window->LockWindow());
        v->Trackpad(where, dx, dy, static_cast<int>(modifiers));
        window->UnlockWindow();
    };

    editor.Preferences().enable_mouse_wheel_over_tracks = 2;
    ASSERT_TRUE(window->LockWindow());
    lane->fixedLowPitch = 40;
    lane->verticalOffset = 0;
    window->UnlockWindow();
    const std::string before = Rows(lane);
    pad(at, 0, 24, 0);
    EXPECT_NE(Rows(lane), before) << "the rows moved at once";
    EXPECT_EQ(v->fWheelMomentum.lane_wheel_target, nullptr) << "no momentum";
    const std::string moved = Rows(lane);
    pad(at, 0, 24, key_modifier::kShift);
    EXPECT_EQ(Rows(lane), moved) << "Shift goes sideways";
    editor.Preferences().enable_mouse_wheel_over_tracks = 0;
    pad(at, 0, 24, 0);
    EXPECT_EQ(Rows(lane), moved) << "setting 0: nothing";

    ASSERT_TRUE(window->LockWindow());
    v->fRowSizing.ChangeZoomKeepingScroll(32, 0);
    window->UnlockWindow();
    const segmentinfo& timeline = Band(segment_kind::SEG_TIMELINE);
    const PPoint onTimeline{static_cast<float>(timeline.x + 100), static_cast<float>(timeline.y + 4)};
    pad(onTimeline, 8, 0, key_modifier::kControl);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 34.0f);
    pad(onTimeline, 8, 0, 0);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 34.0f) << "without Ctrl the timeline scrolls";
}

// With "enable_mouse_wheel_on_track_sliders" a slider of a track's header takes the wheel and the trackpad;
// without it the wheel scrolls the window and the slider keeps its value.
TEST_F(SongViewWheelTest, AHeaderSliderTakesTheWheelOnlyWhenTheSettingAllowsIt)
{
    // An expression controller shown as one value sits in the header as a slider.
    MIDICCCurve* expression = instrument->AddCCCurve(11, 0);
    expression->SetFlags(MIDICCCurve::kSingleValue | MIDICCCurve::kShown);
    instrument->laneHeight = 160;
    v->RebuildLayout();
    window->RunFrame();
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    ASSERT_NE(band->controls, nullptr);
    mini_element_info* slider = nullptr;
    for (mini_element_info* control : *band->controls)
        if (control != nullptr && control->id == FourCC("slid") && control->slider && control->visible != 0 &&
            control->width > 20 && slider == nullptr)
            slider = control;
    ASSERT_NE(slider, nullptr) << "the track's header shows no slider";
    const PRect rect = SongView::ControlRect(*slider);
    const PPoint on{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    for (const int32_t setting : {0, 1})
    {
        SCOPED_TRACE(setting);
        editor.Preferences().enable_mouse_wheel_on_track_sliders = setting;
        const float before = slider->slider->value;
        Wheel(on, slider->slider->value > slider->slider->minimum ? -1.0f : 1.0f);
        EXPECT_EQ(slider->slider->value != before, setting == 1) << before << " -> " << slider->slider->value;
    }
}

// The momentum of a wheel notch on a scripted clock, one frame at a time (a view of no window, so that no
// timer runs the frames meanwhile): the speed loses 0.5 pixel a frame from 4, the rows move by the rounded
// sum of the speeds, and the ninth frame finds it at rest.
TEST_F(SongViewTest, TheWheelsMomentumOverALaneRunsDownFrameByFrame)
{
    editor.Preferences().enable_mouse_wheel_over_tracks = 2;
    SongView& view = MakeView();
    view.SetFrame(PRect{0, 0, 1200, 700});
    view.UpdateLayout(false);
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    PhraseEditorElement2* lane = band->piano_roll;
    ASSERT_NE(lane, nullptr);
    lane->fixedLowPitch = 40;
    lane->rowHeight = 4;
    lane->verticalOffset = 0;
    const PPoint at{static_cast<float>(band->x + 40), static_cast<float>(band->y + band->height / 2)};
    view.MouseWheel(at, 1, 0);
    ASSERT_EQ(view.fWheelMomentum.lane_wheel_target, lane);
    EXPECT_EQ(view.fWheelMomentum.lane_wheel.velocity.load(), 4.0f)
        << "a notch up gives the rows 4 pixels a frame";
    std::vector<float> speeds;
    for (int frame = 0; frame < 20; ++frame)
    {
        const bool going = view.fWheelMomentum.ScrollAnimationStep();
        speeds.push_back(view.fWheelMomentum.lane_wheel.velocity.load());
        if (!going) break;
    }
    EXPECT_EQ(speeds, (std::vector<float>{3.5f, 3, 2.5f, 2, 1.5f, 1, 0.5f, 0, 0}));
    EXPECT_EQ(view.fWheelMomentum.lane_wheel_target, nullptr) << "at rest";
    // 3.5 + 3 + ... + 0.5 = 14 pixels of rows of 4: the lowest row moved by three or four.
    EXPECT_NE(lane->fixedLowPitch, 40) << "the rows moved";
    // A lane at its end stops the momentum at once.
    lane->fixedLowPitch = 0;
    lane->verticalOffset = 0;
    view.fWheelMomentum.lane_wheel.lastImpulse.store(0);
    view.MouseWheel(at, -1, 0);
    const int16_t low = lane->fixedLowPitch;
    bool going = true;
    int frames = 0;
    while (going && frames < 20)
    {
        going = view.fWheelMomentum.ScrollAnimationStep();
        ++frames;
    }
    EXPECT_LT(frames, 9) << "the end stops it before it comes to rest (" << low << " -> "
                         << lane->fixedLowPitch << ")";
}
} // namespace song_view_wheel_test
