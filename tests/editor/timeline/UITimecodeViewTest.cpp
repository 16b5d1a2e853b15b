/*
 * Drives a timecode view with wheel, drag, double-click and typed input over small in-memory
 * songs, and checks the resulting position, text and notifications. The fixture owns the song, a
 * test window and the view. The view takes its tempo and count-in from the song and reports its
 * own changes through onChange, which the fixture collects in order. SetTime does not notify, so
 * that list holds just the steps and edits a test performs. Tests that aim the mouse set a time,
 * place the view and then compute points, which depend on the current segments and frame.
 */
#include "editor/timeline/UITimecodeView2.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui_timecode_view_test
{

namespace
{
using namespace time_format;

// One part and one line of 4/4 bars at a tempo, its map at 48 kHz.
std::unique_ptr<Song> TimecodeTestSong(float tempo, int32_t countIn = 0)
{
    // A beat is 256 ticks, so each 1024-tick slot is one bar and the song has 16 bars. At 120 BPM
    // a second is two beats, or 512 ticks, and at 48 kHz it is 48000 samples. The expected values
    // in the tests rest on these figures.
    auto song = std::make_unique<Song>();
    song->outputSampleRate = 48000;
    SongFragment* root = song->rootFragment;
    root->tempo = tempo;
    root->signature = TimeSignature::FourFour();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 16; ++i)
    {
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    song->SetStructureChanged(false);
    song->UpdateStructure();
    // Only the field is set, after the structure is built, so the slots keep their ticks. With a
    // count-in of 1024, tick 1440 lies 416 ticks into bar 1 and reads 1.2.160 instead of 2.2.160.
    song->countIn = countIn;
    return song;
}

class UITimecodeViewTest : public DarkV5Widgets
{
protected:
    void SetUp() override
    {
        DarkV5Widgets::SetUp();
        view = new UITimecodeView2(24, true, false);
        view->SetSong(song.get());
        window.Adopt(view);
        view->onChange = [this](UITimecodeView2* changed) { changes.push_back(changed->GetPosition()); };
    }
    void TearDown() override
    {
        // Deleted while the song and window it was given still exist: both are members and outlive
        // TearDown.
        delete view;
        DarkV5Widgets::TearDown();
    }

    // Lays the view out at its preferred size with its top-left corner at (10, 10).
    void Place()
    {
        view->CalculateLimits();
        view->SetFrame(PRect(10, 10, 10 + view->PreferredWidth(), 10 + view->PreferredHeight()));
    }

    // The middle of segment index as drawn.
    PPoint Over(int index) const
    {
        // Read afresh on each call, since a step can change the widths. Separators count too: in
        // 12.3.045 the numbers are 0, 2 and 4. The index is not range-checked.
        const std::vector<UITimecodeView2::Segment> segments = view->Segments();
        float total = 0;
        for (const auto& s : segments)
            total += s.width;
        // The text is right-aligned, so its left edge is found from the frame's right side. At a
        // display size of 24 the division truncates to 2, 2 * 2 gives 4 and the minimum of 6 wins,
        // so the text ends 10 pixels inside the frame. This must match the view's own layout, or
        // the tests would hit the wrong number.
        const int m = std::max(2 * (view->DisplaySize() / 10), 6);
        float x = view->GetFrame().right - static_cast<float>(m + 4) - total;
        for (int i = 0; i < index; ++i)
            x += segments[static_cast<size_t>(i)].width;
        return PPoint(x + segments[static_cast<size_t>(index)].width / 2, view->GetFrame().top + 4);
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& s : view->Segments())
            texts.emplace_back(s.text);
        return texts;
    }

    ThemeScope theme{"Dark V5"};
    std::unique_ptr<Song> song = TimecodeTestSong(120.0f);
    TestWindow window;
    UITimecodeView2* view = nullptr;
    std::vector<int> changes;
};

// The two flags of SetTime are independent: the first forces the text to be made again, the second
// invalidates the view. A negative position is held at 0.
TEST_F(UITimecodeViewTest, SetTimeStoresRebuildsAndRedrawsOnlyWhenAsked)
{
    view->SetTime(-100, kBarsBeatsTicks, false, false);
    EXPECT_EQ(view->GetPosition(), 0);
    EXPECT_STREQ(view->Text(), "1.1.000");
    EXPECT_TRUE(window.invalidated.empty());

    // 1440 is 1024 + 256 + 160. Bars and beats count from 1 and ticks from 0, hence 2.2.160.
    view->SetTime(1440, kBarsBeatsTicks, false, false);
    EXPECT_STREQ(view->Text(), "2.2.160");
    // Same position and format: the text is not made again, even when the song under it changed.
    const auto counted = TimecodeTestSong(120.0f, 1024);
    view->SetSong(counted.get());
    view->SetTime(1440, kBarsBeatsTicks, false, true);
    EXPECT_STREQ(view->Text(), "2.2.160");
    EXPECT_EQ(window.invalidated.size(), 1u);
    view->SetTime(1440, kBarsBeatsTicks, true, false);
    EXPECT_STREQ(view->Text(), "1.2.160");
    EXPECT_EQ(window.invalidated.size(), 1u);
}

TEST_F(UITimecodeViewTest, SegmentsAndWheelStepsPerNumber)
{
    view->SetTime((11 * 4 + 2) * 256 + 45, kBarsBeatsTicks, true, false);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"12", ".", "3", ".", "045"}));
    const auto segments = view->Segments();
    EXPECT_FALSE(segments[0].separator);
    EXPECT_TRUE(segments[1].separator);
    // Digits share one width, so "12" is twice as wide as "3".
    EXPECT_FLOAT_EQ(segments[0].width, 2 * segments[2].width);
    Place();

    const int start = view->GetPosition();
    view->MouseWheel(Over(2), 1, 0);
    EXPECT_EQ(view->GetPosition(), start + 256);
    view->MouseWheel(Over(0), 1, 0);
    EXPECT_EQ(view->GetPosition(), start + 256 + 1024);
    view->MouseWheel(Over(4), -1, 0);
    EXPECT_EQ(view->GetPosition(), start + 256 + 1024 - 1);
    view->MouseWheel(Over(1), 1, 0); // a separator does not step
    view->MouseWheel(PPoint(0, 0), 1, 0);
    // Neither the separator nor the point outside the frame left an entry, so a wheel turn that
    // steps nothing does not notify either.
    EXPECT_EQ(changes, (std::vector<int>{start + 256, start + 1280, start + 1279}));

    // Stepping below the start stops at 0.
    view->SetTime(100, kBarsBeatsTicks, true, false);
    view->MouseWheel(Over(0), -1, 0);
    EXPECT_EQ(view->GetPosition(), 0);

    view->SetEnabled(false);
    view->MouseWheel(Over(0), 1, 0);
    EXPECT_EQ(view->GetPosition(), 0);
}

// One expected step size; index is a segment index with separators included.
struct StepCase
{
    const char* label;
    float tempo;
    int format;
    int index;
    int ticks;
};

// Steps round to the nearest tick. At 120 BPM a hundredth of a beat is 2.56 ticks and gives 3, a
// hundredth of a second is 5.12 and gives 5, and a frame at 24 per second is 21.33 and gives 21.
constexpr StepCase kStepCases[] = {
    {"beats.hundredths beat", 120, kBeatsHundredths, 0, 256},
    {"beats.hundredths hundredth", 120, kBeatsHundredths, 2, 3},
    {"bars.beats.hundredths hundredth", 120, kBarsBeatsHundredths, 4, 3},
    {"16ths.ticks sixteenth", 120, kBarsBeatsSixteenthsTicks, 4, 64},
    {"16ths.ticks tick", 120, kBarsBeatsSixteenthsTicks, 6, 1},
    {"beats.16ths sixteenth", 120, kBeatsSixteenths, 2, 64},
    {"bars.beats.16ths bar", 120, kBarsBeatsSixteenths, 0, 1024},
    {"mm:ss minute", 120, kMinutesSecondsHundredths, 0, 30720},
    {"mm:ss second", 120, kMinutesSecondsHundredths, 2, 512},
    {"mm:ss hundredth", 120, kMinutesSecondsHundredths, 4, 5},
    {"hh:mm:ss hour", 120, kHoursHundredths, 0, 1843200},
    {"smpte 24 frame", 120, kSMPTE24, 6, 21},
    {"smpte 25 frame", 120, kSMPTE25, 6, 20},
    {"smpte 30 frame", 120, kSMPTE30, 6, 17},
    {"samples", 120, kSamples, 0, 256},
    {"samples has one number", 120, kSamples, 2, 0},
    // At 10 BPM a millisecond is 0.04 ticks, raised to one; a hundredth (0.43) does not move.
    {"slow thousandth", 10, kHoursThousandths, 6, 1},
    {"slow hundredth", 10, kHoursHundredths, 6, 0},
    {"slow mm:ss thousandth", 10, kMinutesSecondsThousandths, 4, 1},
};

TEST_F(UITimecodeViewTest, StepSizesFollowFormatAndTempo)
{
    for (const StepCase& c : kStepCases)
    {
        const auto stepped = TimecodeTestSong(c.tempo);
        view->SetSong(stepped.get());
        // The rebuild is forced because the position is 0 in every case and neighbouring cases can
        // share a format, which would otherwise keep the previous text.
        view->SetTime(0, c.format, true, false);
        EXPECT_EQ(view->StepTicks(c.index), c.ticks) << c.label;
    }
}

// One step for every 20 pixels dragged upwards; dragging back takes the steps back.
TEST_F(UITimecodeViewTest, DragStepsEveryTwentyPixels)
{
    view->SetTime(2048, kBarsBeatsTicks, true, false);
    Place();
    const PPoint press = Over(2);
    // Steps are the upward distance divided by 20, rounded down, and are applied to the position
    // at the press. 19 pixels up gives none, 20 gives one and 45 gives two, while a single pixel
    // below the press already gives minus one. The first point changes nothing and so adds no
    // entry.
    window.trackPoints = {PPoint(press.x, press.y - 19), PPoint(press.x, press.y - 20),
                          PPoint(press.x, press.y - 19), PPoint(press.x, press.y - 45),
                          PPoint(press.x, press.y + 1)};
    view->MouseDown(press, 1, 1, 0);
    EXPECT_EQ(changes, (std::vector<int>{2048 + 256, 2048, 2048 + 512, 2048 - 256}));

    // A press on a separator tracks nothing.
    changes.clear();
    view->MouseDown(Over(1), 1, 1, 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(UITimecodeViewTest, TypedPositionsAcceptedOrCancelled)
{
    view->SetTime(1440, kBarsBeatsTicks, true, false);
    Place();
    view->MouseDown(Over(0), 1, 2, 0);
    ASSERT_EQ(window.editsStarted, 1);
    EXPECT_STREQ(window.editText.String(), "2.2.160");
    EXPECT_EQ(window.editHint, "Timecode");
    EXPECT_EQ(window.editStyle, 0x603);
    window.EditChange("3.2.120");
    window.EndEdit(true);
    // Bar 3, beat 2, tick 120 is 2048 + 256 + 120. Accepting the edit notifies once.
    EXPECT_EQ(view->GetPosition(), 2424);
    EXPECT_EQ(changes, (std::vector<int>{2424}));

    view->MouseDown(Over(0), 1, 2, 0);
    window.EditChange("9.9.9");
    window.EndEdit(false);
    EXPECT_EQ(view->GetPosition(), 2424);

    // A sample count goes through the song's tempo map: one second at 120 BPM is two beats.
    view->SetTime(0, kSamples, true, false);
    view->MouseDown(Over(0), 1, 2, 0);
    window.EditChange("48000");
    window.EndEdit(true);
    EXPECT_EQ(view->GetPosition(), 512);
}

TEST_F(UITimecodeViewTest, MenuAndHelpText)
{
    int built = 0;
    view->optionsBuilder = [&]
    {
        ++built;
        return nullptr;
    };
    view->UpdateHelpText(PPoint());
    EXPECT_EQ(view->HelpText().View().substr(0, 30), "Right-click to change format.\n");

    UITimecodeView2 plain(24, false, true);
    plain.optionsBuilder = view->optionsBuilder;
    // This view has a builder too, yet a right click does not call it: the constructor flags
    // decide whether there is a menu. The copied builder still counts into the same variable.
    plain.MouseDown(PPoint(), 2, 1, 0);
    EXPECT_EQ(built, 0);
    plain.UpdateHelpText(PPoint());
    EXPECT_EQ(
        plain.HelpText().View(),
        "Double-click to enter a new timecode.\nClick or use mouse wheel to increment/decrement numbers.");
}

// The primary view of the song editor with a number hovered and its menu triangle, and an inspector's small
// view with its hover background.
TEST_F(UITimecodeViewTest, Goldens)
{
    view->SetTime(1440, kBarsBeatsHundredths, true, false);
    Place();
    // Hovering comes before drawing, so the highlighted number is part of the image.
    view->MouseMoved(Over(2), UI_TRANSIT_ENTERED, nullptr);
    PDrawSurface primary =
        Canvas(static_cast<int>(view->PreferredWidth()) + 20, static_cast<int>(view->PreferredHeight()) + 20);
    DrawElement(&primary, view);
    EXPECT_TRUE(MatchesGolden(primary, "timecode_view_primary"));

    auto* small = new UITimecodeView2(14, false, true);
    small->SetSong(song.get());
    // One minute and one second at 120 BPM.
    small->SetTime(30720 + 512, kHoursThousandths, true, false);
    small->CalculateLimits();
    small->SetFrame(PRect(4, 4, 4 + small->PreferredWidth(), 4 + small->PreferredHeight()));
    small->MouseMoved(PPoint(6, 6), UI_TRANSIT_ENTERED, nullptr);
    PDrawSurface secondary =
        Canvas(static_cast<int>(small->PreferredWidth()) + 8, static_cast<int>(small->PreferredHeight()) + 8);
    DrawElement(&secondary, small);
    EXPECT_TRUE(MatchesGolden(secondary, "timecode_view_inspector"));
    // This view was never adopted by the window or stored in the fixture, so the test frees it.
    delete small;
}
} // namespace
} // namespace ui_timecode_view_test
