// The voicing track's lane: the rows it shows for the slots' voiced notes, its scrolling and zoom, clicks
// that voice, unvoice, add and remove chord notes (checked on the song's chords), the refusals, the song
// lock, and a picture of the lane with its keyboard.
#include "SongViewFixture.h"

#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "theory/Voicing.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace song_view_voicing_track_test
{

using namespace segment_kind;

namespace
{
constexpr int kCtrl = 0x2;

class VoicingTrack : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        LoadShippedChords();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        editor.Preferences().voicing_track_chord_preview = 0;
    }

    // The view with its voicing track of the given height, laid out for a window of 1100 pixels.
    SongView& Open(int32_t voicingHeight = 180)
    {
        SongView& v = MakeView();
        v.show_voicing_track = 1;
        v.voicing_track_height = voicingHeight;
        v.SetFrame(PRect{0, 0, 1100, 700});
        v.UpdateLayout(false);
        return v;
    }
    segmentinfo& Band() const
    {
        for (segmentinfo& band : view->segments)
            if (band.kind == SEG_VOICING_TRACK) return band;
        ADD_FAILURE() << "no voicing band";
        return view->segments.front();
    }
    ChordVoicingEditorElement& Lane() const { return *view->fVoicingLane.voicing_lane; }
    std::vector<SongFragment*> Slots() const
    {
        std::vector<SongFragment*> slots;
        ForEachChordSlot(song.rootFragment, [&](SongFragment* slot) { slots.push_back(slot); });
        return slots;
    }
    // The middle of the pitch's row over the middle of the slot, in window coordinates.
    PPoint At(int slotIndex, int pitch) const
    {
        const SongFragment* slot = Slots()[static_cast<size_t>(slotIndex)];
        const ChordVoicingEditorElement& lane = Lane();
        const float x = lane.TickToX(slot->start + slot->length / 2);
        const float y = lane.RowBottomOf(pitch) - lane.RowHeight() / 2;
        return PPoint{x, y};
    }
    void Click(int slotIndex, int pitch, int modifiers = 0, int buttons = 1)
    {
        // A row below the shown ones is scrolled into view first, as the user would.
        ChordVoicingEditorElement& lane = Lane();
        if (pitch < lane.LowestShown() + 1)
            lane.ScrollByPixels(
                static_cast<int>(static_cast<float>(lane.LowestShown() + 2 - pitch) * lane.RowHeight()));
        view->fVoicingLane.HandleVoicingLanePress(&Band(), At(slotIndex, pitch), buttons, 1, modifiers);
    }
    static std::set<int> Voiced(const voicing_chord_entry& entry)
    {
        std::set<int> pitches;
        for (int p = 0; p < 128; ++p)
            if (entry.voiced[static_cast<size_t>(p)] != 0) pitches.insert(p);
        return pitches;
    }
    // The slot's notes as the song plays them: its chord's voiced notes against its scale.
    static std::set<int> Sounding(SongFragment* slot)
    {
        BasicChord chord(*slot->GetChord());
        chord.SetVoicingPattern(chord.GetVoicingName());
        chord.CalculateNotes(slot->GetScale());
        return std::set<int>(chord.voicedNotes.begin(), chord.voicedNotes.end());
    }
    static std::vector<int> Intervals(const SongFragment* slot)
    {
        return std::vector<int>(slot->chord.intervals.begin(), slot->chord.intervals.end());
    }
};
} // namespace

// The first slot is C major in root position (C4 E4 G4): each row is one click on a fresh view, and the
// voicing text, the notes the slot then plays, the refusal and the undo steps are read from the song.
TEST_F(VoicingTrack, ClicksVoiceAndUnvoiceChordNotesAsACustomPattern)
{
    struct click
    {
        int pitch;
        const char* pattern;
        std::set<int> sounding;
        const char* refusal; // "" none
    };
    const struct row
    {
        const char* name;
        std::vector<click> clicks;
    } rows[] = {
        {"C5 voiced on top", {{72, "Custom@0,1;0;0", {60, 64, 67, 72}, ""}}},
        {"C3 voiced below", {{48, "Custom@-1,0;0;0", {48, 60, 64, 67}, ""}}},
        {"E4 unvoiced of three", {{64, "Custom@0;;0", {60, 67}, ""}}},
        {"then G4 refused: two must stay",
         {{64, "Custom@0;;0", {60, 67}, ""},
          {67, "Custom@0;;0", {60, 67}, ChordVoicingEditorElement::kTooFewVoiced}}},
        {"G3 then G4 off",
         {{55, "Custom@0;0;-1,0", {55, 60, 64, 67}, ""}, {67, "Custom@0;0;-1", {55, 60, 64}, ""}}},
    };
    Open();
    SongFragment* slot = Slots()[0];
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        slot->chord = SongViewTriad(0, false, 1024);
        slot->selected = false;
        view->fVoicingLane.SetUpVoicingLane(Band(), true);
        int steps = view->recorded_undo_steps;
        for (const click& c : r.clicks)
        {
            Click(0, c.pitch);
            EXPECT_STREQ(slot->chord.VoicingNameText().String(), c.pattern) << c.pitch;
            EXPECT_EQ(Sounding(slot), c.sounding) << c.pitch;
            EXPECT_STREQ(Lane().lastRefusal.String(), c.refusal);
            const bool refused = *c.refusal != 0;
            steps += refused ? 0 : 1;
            EXPECT_EQ(view->recorded_undo_steps, steps) << "one undo step per change, none per refusal";
            if (!refused)
            {
                const std::string label = view->last_undo_label.String();
                EXPECT_EQ(label.rfind("Chord changed to '", 0), 0u) << label;
                EXPECT_TRUE(slot->selected);
                // The lane shows the new voicing at once.
                EXPECT_EQ(Voiced(*Lane().ChordEntries()[0]), c.sounding);
            }
        }
    }
}

// A pattern with a section per chord size keeps the other sizes' sections; the name becomes "Custom".
TEST_F(VoicingTrack, AClickReplacesOnlyTheSectionOfTheChordsSize)
{
    Slots()[0]->chord.SetVoicingPattern("New@0;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0$");
    Open();
    Click(0, 72);
    EXPECT_STREQ(Slots()[0]->chord.VoicingNameText().String(),
                 "Custom@0,1;0;0$0;0;0;0$0;0;0;0;0$0;0;0;0;0;0$0;0;0;0;0;0;0");
}

// Ctrl-click on a row adds its pitch class to the chord or takes it out; a chord keeps two notes.
TEST_F(VoicingTrack, CtrlClicksAddAndRemoveChordNotes)
{
    Open();
    SongFragment* c = Slots()[0];
    const int steps = view->recorded_undo_steps;

    // B is no note of C major: the chord becomes C E G B, its voicing leaving the new seventh out.
    Click(0, 71, kCtrl);
    EXPECT_EQ(Intervals(c), (std::vector<int>{0, 4, 7, 11}));
    EXPECT_EQ(c->chord.root, 0);
    EXPECT_STREQ(c->chord.VoicingNameText().String(), "Custom@0;0;0;");
    EXPECT_EQ(Sounding(c), (std::set<int>{60, 64, 67}));
    EXPECT_EQ(view->recorded_undo_steps, steps + 1);
    // The lane now offers B in every octave, not voiced.
    const voicing_chord_entry& entry = *Lane().ChordEntries()[0];
    EXPECT_EQ(entry.degree[71], 7);
    EXPECT_EQ(entry.voiced[71], 0);
    // A click voices it.
    Click(0, 71);
    EXPECT_EQ(Sounding(c), (std::set<int>{60, 64, 67, 71}));

    // Ctrl on the E of the A minor slot: A C leaves; on the two-note chord a further removal is refused.
    SongFragment* am = Slots()[1];
    Click(1, 64, kCtrl);
    EXPECT_EQ(am->chord.intervals.Count(), 2);
    std::set<int> classes;
    BasicChord left(am->chord);
    left.CalculateNotes(am->GetScale());
    for (int i = 0; i < left.intervals.Count(); ++i)
        classes.insert(left.notes[i] % 12);
    EXPECT_EQ(classes, (std::set<int>{9, 0}));
    const int before = view->recorded_undo_steps;
    Click(1, 69, kCtrl);
    EXPECT_STREQ(Lane().lastRefusal.String(), ChordVoicingEditorElement::kTooFewNotes);
    EXPECT_EQ(am->chord.intervals.Count(), 2);
    EXPECT_EQ(view->recorded_undo_steps, before);
}

// A click on a row without a chord note changes nothing and records nothing: it selects the slot and plays
// it when the preference's "For Background Click" bit is on. Right clicks and clicks beside the rows do
// nothing at all.
TEST_F(VoicingTrack, AnEmptyRowSelectsTheSlotAndPreviewsOnlyWhenAsked)
{
    Open();
    SongFragment* f = Slots()[2];
    const std::string pattern = f->chord.VoicingNameText().String();
    const struct
    {
        int32_t preference;
        int previews;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    for (const auto& r : rows)
    {
        editor.Preferences().voicing_track_chord_preview = r.preference;
        Slots()[0]->selected = true;
        f->selected = false;
        const int steps = view->recorded_undo_steps;
        const int previews = Lane().previews;
        Click(2, 62); // D is no note of F major
        EXPECT_EQ(Lane().previews - previews, r.previews) << r.preference;
        EXPECT_TRUE(f->selected);
        EXPECT_FALSE(Slots()[0]->selected) << "the song's selection is cleared first";
        EXPECT_EQ(view->recorded_undo_steps, steps);
        EXPECT_EQ(f->chord.VoicingNameText().String(), pattern);
    }
    // With the preview on for changes, a voiced note plays the chord; at 0 nothing previews.
    editor.Preferences().voicing_track_chord_preview = 1;
    int previews = Lane().previews;
    Click(2, 77);
    EXPECT_EQ(Lane().previews, previews + 1);
    editor.Preferences().voicing_track_chord_preview = 0;
    previews = Lane().previews;
    Click(2, 72);
    EXPECT_EQ(Lane().previews, previews);

    Slots()[3]->selected = false;
    const int steps = view->recorded_undo_steps;
    Click(3, 61, 0, 2);
    EXPECT_FALSE(Slots()[3]->selected) << "a right click does nothing";
    view->fVoicingLane.HandleVoicingLanePress(&Band(), PPoint{At(3, 61).x, Lane().GetFrame().bottom + 5}, 1,
                                              1, 0);
    EXPECT_FALSE(Slots()[3]->selected) << "below the rows";
    EXPECT_EQ(view->recorded_undo_steps, steps);
}

// While another thread holds the song's track lock a click changes nothing, records nothing and says why.
TEST_F(VoicingTrack, AClickWhileTheSongIsBusyChangesNothing)
{
    Open();
    SongFragment* slot = Slots()[0];
    const std::string pattern = slot->chord.VoicingNameText().String();
    const int steps = view->recorded_undo_steps;
    std::atomic<bool> held{false}, release{false};
    std::thread holder(
        [&]
        {
            song.trackLock.Lock();
            held = true;
            while (!release)
                std::this_thread::yield();
            song.trackLock.Unlock();
        });
    while (!held)
        std::this_thread::yield();
    Click(0, 72);
    release = true;
    holder.join();
    EXPECT_EQ(slot->chord.VoicingNameText().String(), pattern);
    EXPECT_EQ(view->recorded_undo_steps, steps);
    EXPECT_STREQ(Lane().lastRefusal.String(), ChordVoicingEditorElement::kSongBusy);
    EXPECT_FALSE(slot->selected);
    Click(0, 72);
    EXPECT_STREQ(slot->chord.VoicingNameText().String(), "Custom@0,1;0;0") << "free again, the click works";
}

// Over a boundary between two slots the lane shows the boundary line, and a press there is no note click.
TEST_F(VoicingTrack, ABoundaryUnderThePointerShowsItsLine)
{
    Open();
    const float y = At(0, 64).y;
    const float boundary = Lane().TickToX(1024);
    int32_t tick = -1;
    EXPECT_EQ(view->fVoicingLane.VoicingBoundaryAt(PPoint{boundary + 2, y}, &tick), Slots()[0]);
    EXPECT_EQ(tick, 1024);
    EXPECT_EQ(view->fVoicingLane.VoicingBoundaryAt(PPoint{boundary + 5, y}, nullptr), nullptr);
    EXPECT_EQ(view->fVoicingLane.VoicingBoundaryAt(PPoint{Lane().TickToX(0), y}, nullptr), nullptr)
        << "the segment's start";
    view->fVoicingLane.HoverVoicingBoundary(PPoint{boundary - 1, y}, UI_TRANSIT_INSIDE);
    EXPECT_EQ(Lane().BoundaryLine(), 1024);
    view->fVoicingLane.HoverVoicingBoundary(PPoint{boundary - 40, y}, UI_TRANSIT_INSIDE);
    EXPECT_EQ(Lane().BoundaryLine(), -1);

    const std::string pattern = Slots()[0]->chord.VoicingNameText().String();
    const int steps = view->recorded_undo_steps;
    view->fVoicingLane.HandleVoicingLanePress(&Band(), PPoint{boundary, At(0, 60).y}, 1, 1, 0);
    EXPECT_EQ(Slots()[0]->chord.VoicingNameText().String(), pattern);
    EXPECT_EQ(view->recorded_undo_steps, steps);
}

// The rows follow the voiced notes: the content range with its margin of four rows, widened to twelve rows.
TEST(VoicingLaneRange, TheShownRowsFollowTheVoicedNotes)
{
    const short triad[] = {0, 4, 7};
    BasicChord cMajor("maj", 3, triad);
    BasicChord high(cMajor);
    high.SetVoicingPattern("Custom@1;1;1");
    const short unison[] = {0, 12};
    BasicChord octave("oct", 2, unison);
    octave.SetVoicingPattern("Custom@0;");
    BasicChord none(cMajor);
    none.SetVoicingPattern("Custom@;;");
    const Scale scale = SongFragment::DefaultScale();
    const struct
    {
        const char* name;
        std::vector<const BasicChord*> chords;
        int low, high;
    } rows[] = {
        {"no slots", {}, 44, 76},
        {"C4 E4 G4", {&cMajor}, 56, 71},
        {"C4 alone, then C5 E5 G5", {&octave, &high}, 56, 83},
        {"C5 E5 G5", {&high}, 68, 83},
        {"a single C4 widened to twelve rows", {&octave}, 54, 66},
        {"nothing voiced counts as C4", {&none}, 54, 66},
    };
    for (const auto& r : rows)
    {
        ChordVoicingEditorElement lane(ChordVoicingEditorElement::kLeftMargin);
        int32_t at = 0;
        for (const BasicChord* chord : r.chords)
        {
            lane.AddChordEntry(at, 1024, chord, &scale, nullptr);
            at += 1024;
        }
        lane.UpdatePitchRange();
        EXPECT_EQ(lane.LowestShown(), r.low) << r.name;
        EXPECT_EQ(lane.HighestShown(), r.high) << r.name;
    }
    // Voiced between 60 and 64 (C and E, G left out): 56 to 68 is already thirteen rows.
    BasicChord third(cMajor);
    third.SetVoicingPattern("Custom@0;0;");
    ChordVoicingEditorElement lane(0);
    lane.AddChordEntry(0, 1024, &third, &scale, nullptr);
    lane.UpdatePitchRange();
    EXPECT_EQ(lane.LowestShown(), 56);
    EXPECT_EQ(lane.HighestShown(), 68);
}

// Scrolling stops at pitch 0 (without a pixel offset) and at 96; the wheel turns the other way with the
// invert preference; Ctrl and the wheel keep the row height within 3 and the maximum note height.
TEST_F(VoicingTrack, ScrollingAndZoomStayWithinTheirBounds)
{
    Open(120);
    ChordVoicingEditorElement& lane = Lane();
    lane.ScrollByPixels(100000);
    EXPECT_EQ(lane.ManualScrollPitch(), 0);
    EXPECT_EQ(lane.PixelOffset(), 0.0f);
    EXPECT_EQ(lane.LowestShown(), 0);
    lane.ScrollByPixels(-100000);
    EXPECT_EQ(lane.ManualScrollPitch(), 96);
    EXPECT_EQ(lane.LowestShown(), 96);

    lane.ResetVerticalView();
    const int lowest = lane.LowestShown();
    lane.MouseWheel(PPoint{}, 1, 0);
    EXPECT_EQ(lane.LowestShown(), lowest - 2);
    editor.Preferences().invert_piano_roll_scrolling_direction = 1;
    lane.MouseWheel(PPoint{}, 1, 0);
    EXPECT_EQ(lane.LowestShown(), lowest) << "inverted";
    editor.Preferences().invert_piano_roll_scrolling_direction = 0;

    editor.Options().noteHeight = 20;
    view->UpdateLayout(false);
    for (int i = 0; i < 40; ++i)
        lane.MouseWheel(PPoint{}, 1, kCtrl);
    EXPECT_EQ(lane.RowHeight(), 20.0f);
    for (int i = 0; i < 40; ++i)
        lane.MouseWheel(PPoint{}, -1, kCtrl);
    EXPECT_EQ(lane.RowHeight(), 3.0f);
}

// The wheel over the voicing lane goes as over a track's lane: "enable_mouse_wheel_over_tracks" 0 leaves it
// alone, 1 scrolls the window unless Ctrl or Alt is held, 2 gives the rows momentum; Ctrl or Alt zoom the
// rows a step, Shift scrolls the window sideways; the keyboard strip in the header takes the wheel whatever
// the setting. The momentum runs frame by frame (no window: the test steps the frames) and stops at rest or
// at the lane's end; the trackpad moves the rows at once.
TEST_F(VoicingTrack, TheWheelScrollsTheRowsWithMomentumAsTheSettingAllows)
{
    Open(120);
    ChordVoicingEditorElement& lane = Lane();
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
        int modifiers;
        bool strip;
        effect wanted;
    } rows[] = {
        {"0, plain", 0, 0, false, effect::none},
        {"0, Ctrl", 0, key_modifier::kControl, false, effect::none},
        {"1, plain", 1, 0, false, effect::none},
        {"1, Ctrl", 1, key_modifier::kControl, false, effect::zoom},
        {"1, Alt", 1, key_modifier::kAlt, false, effect::zoom},
        {"2, plain", 2, 0, false, effect::momentum},
        {"2, Ctrl", 2, key_modifier::kControl, false, effect::zoom},
        {"2, Shift", 2, key_modifier::kShift, false, effect::none},
        {"keyboard strip, 0", 0, 0, true, effect::momentum},
        {"keyboard strip, Ctrl", 0, key_modifier::kControl, true, effect::zoom},
    };
    // The keyboard strip's width as the header's paint leaves it.
    view->fVoicingLane.voicing_keyboard_width = PFontManager::ScaleSize(2.4f);
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.label);
        editor.Preferences().enable_mouse_wheel_over_tracks = r.setting;
        lane.ResetVerticalView();
        view->fWheelMomentum.voicing_wheel.Clear();
        view->fWheelMomentum.voicing_wheel_target = nullptr;
        const int lowest = lane.LowestShown();
        const float rowHeight = lane.RowHeight();
        const PPoint at = r.strip ? PPoint{static_cast<float>(Band().x) - 4, At(0, 64).y} : At(0, 64);
        view->MouseWheel(at, 1, r.modifiers);
        EXPECT_EQ(view->fWheelMomentum.voicing_wheel_target != nullptr, r.wanted == effect::momentum);
        if (r.wanted == effect::momentum)
        {
            EXPECT_EQ(view->fWheelMomentum.voicing_wheel.velocity.load(), 4.0f)
                << "a notch up: 4 pixels a frame";
        }
        const float zoomed = lane.FixedRowHeight() > 0 ? lane.FixedRowHeight() : lane.RowHeight();
        EXPECT_EQ(zoomed != rowHeight, r.wanted == effect::zoom) << rowHeight << " -> " << zoomed;
        if (r.wanted != effect::zoom)
        {
            EXPECT_EQ(lane.LowestShown(), lowest) << "nothing moved yet";
        }
    }

    // The frames: the speed loses half a pixel each, the rows move by the rounded speeds (14 pixels in all,
    // toward lower pitches for a notch up), and the ninth frame finds it at rest.
    editor.Preferences().enable_mouse_wheel_over_tracks = 2;
    lane.ResetVerticalView();
    const int lowest = lane.LowestShown();
    const float row = lane.RowHeight();
    view->fWheelMomentum.voicing_wheel.lastImpulse.store(0);
    view->MouseWheel(At(0, 64), 1, 0);
    std::vector<float> speeds;
    for (int frame = 0; frame < 20; ++frame)
    {
        const bool going = view->fWheelMomentum.VoicingScrollAnimationStep();
        speeds.push_back(view->fWheelMomentum.voicing_wheel.velocity.load());
        if (!going) break;
    }
    EXPECT_EQ(speeds, (std::vector<float>{3.5f, 3, 2.5f, 2, 1.5f, 1, 0.5f, 0, 0}));
    EXPECT_EQ(view->fWheelMomentum.voicing_wheel_target, nullptr) << "at rest";
    EXPECT_EQ(lane.ManualScrollPitch(), lowest - static_cast<int>(std::floor(14 / row)));
    // At pitch 0 the rows cannot move further: the momentum stops before it comes to rest.
    lane.ScrollByPixels(100000);
    view->fWheelMomentum.voicing_wheel.lastImpulse.store(0);
    view->MouseWheel(At(0, 64), 1, 0);
    int frames = 0;
    while (view->fWheelMomentum.VoicingScrollAnimationStep() && frames < 20)
        ++frames;
    EXPECT_LT(frames, 8);
    EXPECT_EQ(lane.ManualScrollPitch(), 0);

    // The trackpad: the rows follow the fingers at once, no momentum; Ctrl zooms a step.
    lane.ResetVerticalView();
    const int before = lane.LowestShown();
    view->Trackpad(At(0, 64), 0, -5 * row, 0);
    EXPECT_EQ(view->fWheelMomentum.voicing_wheel_target, nullptr);
    EXPECT_EQ(lane.LowestShown(), before + 5);
    view->Trackpad(At(0, 64), 0, 1, key_modifier::kControl);
    EXPECT_EQ(lane.FixedRowHeight(), row + 1);
    editor.Preferences().enable_mouse_wheel_over_tracks = 0;
    const int still = lane.LowestShown();
    view->Trackpad(At(0, 64), 0, -5 * row, 0);
    EXPECT_EQ(lane.LowestShown(), still) << "setting 0";
}

// What a row height draws: black-key shading from 4 pixels, scale shading from 3, key separators and key
// names above 2, note labels above 4.
TEST(VoicingLaneDraw, SmallRowsLeaveOutShadingSeparatorsAndLabels)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get();
    const short triad[] = {0, 4, 7};
    BasicChord chord("maj", 3, triad);
    chord.SetVoicingPattern("Custom@0;;"); // C4 alone: rows 54 to 66
    const Scale scale = SongFragment::DefaultScale();
    const uint32_t workspace = UIColorManager::Get()->GetColor(0x200000);
    const uint32_t shaded = UIColorManager::Get()->GetColor(0x230000);
    const uint32_t active = UIColorManager::Get()->GetColor(0x4C0000);
    for (int h : {2, 3, 4, 5, 12})
    {
        SCOPED_TRACE(h);
        for (int choice : {1, 2})
        {
            ChordVoicingEditorElement lane(0);
            lane.ApplyNoteShadingChoice(choice);
            lane.SetShowAllNoteNames(true);
            lane.SetTimeRange(0, 1024);
            lane.SetZoom(64);
            lane.SetFixedHeight(static_cast<float>(13 * h));
            lane.SetFrame(PRect{0, 0, 300, static_cast<float>(13 * h)});
            lane.AddScaleEntry(0, 1024, &scale);
            lane.AddChordEntry(0, 1024, &chord, &scale, nullptr);
            lane.UpdatePitchRange();
            ASSERT_EQ(lane.LowestShown(), 54);
            ASSERT_EQ(lane.RowHeight(), static_cast<float>(h));
            PDrawSurface surface = MakeSurface(300, 13 * h, 0xFF000000);
            lane.Draw(&surface);
            // C#4 (61): a black key, outside C major.
            const auto y61 = static_cast<int>(lane.RowBottomOf(61)) - (h + 1) / 2;
            const uint32_t row61 = surface.PixelAt(150, y61);
            if (choice == 1)
                EXPECT_EQ(row61, h >= 4 ? shaded : workspace) << "black keys";
            else
                EXPECT_EQ(row61, workspace) << "scale notes: C# is none";
            if (choice == 2)
            {
                // D4 (62) is a scale note: shaded one pixel in from its row's edges.
                const auto y62 = static_cast<int>(lane.RowBottomOf(62)) - (h + 1) / 2;
                EXPECT_EQ(surface.PixelAt(150, y62), h >= 3 ? shaded : workspace) << "scale shading";
            }
            // The voiced C4's bar: a label only above 4 pixels.
            bool label = false;
            const auto top60 = static_cast<int>(lane.RowBottomOf(60)) - h;
            for (int y = top60 + 1; y < top60 + h - 1; ++y)
                for (int x = 2; x < 60; ++x)
                    label = label || surface.PixelAt(x, y) != active;
            EXPECT_EQ(label, h > 4) << "note label";

            PDrawSurface keys = MakeSurface(60, 13 * h, 0xFF000000);
            lane.DrawKeyboard(&keys, 60, 0, 60);
            const auto bottom61 = static_cast<int>(lane.RowBottomOf(61));
            EXPECT_EQ(keys.PixelAt(59, bottom61 - 1), h > 2 ? 0xFF999999u : 0xFF111111u)
                << "black key separator";
            const auto bottom62 = static_cast<int>(lane.RowBottomOf(62));
            EXPECT_EQ(keys.PixelAt(59, bottom62 - 1), h > 2 ? 0xFFBBBBBBu : 0xFFFFFFFFu)
                << "white key separator";
        }
    }
}

// The lane under the master track, with the black keys shaded and the keyboard in the header, at rows tall
// enough for the note labels.
TEST_F(VoicingTrack, TheLaneShowsVoicedAndPossibleNotesBesideItsKeyboard)
{
    editor.Preferences().voicing_track_note_shading = 1;
    editor.Preferences().voicing_track_show_all_note_names = 1;
    Slots()[1]->chord.SetVoicingPattern("Custom@-1,0;0;0");
    Open(200);
    const segmentinfo& band = Band();
    ASSERT_GT(Lane().RowHeight(), 4.0f);
    const int height = band.y + band.height;
    PDrawSurface surface = MakeSurface(1100, height, 0xFF000000);
    view->Draw(&surface);

    // A voiced note's bar and a possible one's, sampled right of their labels.
    const PPoint voiced = At(0, 64);
    const PPoint possible = At(0, 76);
    EXPECT_EQ(surface.PixelAt(static_cast<int>(Lane().TickToX(Slots()[0]->start + 1000)),
                              static_cast<int>(voiced.y)),
              UIColorManager::Get()->GetColor(0x4C0000));
    EXPECT_EQ(surface.PixelAt(static_cast<int>(Lane().TickToX(Slots()[0]->start + 1000)),
                              static_cast<int>(possible.y)),
              UIColorManager::Get()->GetColor(0x4D0000));
    EXPECT_TRUE(MatchesGolden(surface, "songview_voicing_lane"));
}

// The voicing track's help opens beside the lanes' left edge, halfway down the band, the first time a window
// shows the band; the editor option keeps it from opening again. A view without a window waits for one.
TEST_F(VoicingTrack, TheExplanationBubbleOpensOnceInAWindow)
{
    SongView& bare = Open(3000);
    EXPECT_EQ(editor.Preferences().voicing_track_explanation_displayed, 0) << "nobody saw it";
    EXPECT_EQ(bare.fVoicingLane.voicing_explanation_layer, 0u);

    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 1100, 700), "song view", "Test");
    SongView* v = view.release();
    v->show_voicing_track = 1;
    window->SetRootElement(v, nullptr, true, false);
    v->SetFrame(PRect{0, 40, 1100, 740});
    v->idea_column_width = 30;
    v->RebuildLayout();
    EXPECT_EQ(editor.Preferences().voicing_track_explanation_displayed, 1);
    for (int round = 0; round < 500 && v->fVoicingLane.voicing_explanation_layer == 0; ++round)
    {
        platform.PumpPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(v->fVoicingLane.voicing_explanation_layer, 0u);
    const segmentinfo* band = nullptr;
    for (const segmentinfo& b : v->segments)
        if (b.kind == SEG_VOICING_TRACK) band = &b;
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->height, 128) << "the stored 3000 is shown as 128";
    EXPECT_FLOAT_EQ(v->fVoicingLane.voicing_explanation_anchor.x, static_cast<float>(v->header_width) + 30);
    EXPECT_FLOAT_EQ(v->fVoicingLane.voicing_explanation_anchor.y, static_cast<float>(band->y) + 40 + 64);
    UIWindowBase::layer_info* layer = window->FindLayer(v->fVoicingLane.voicing_explanation_layer);
    ASSERT_NE(layer, nullptr);
    const UIElement* text = layer->element->FindIf([](UIElement* e) { return dynamic_cast<UIString*>(e); });
    ASSERT_NE(text, nullptr);
    const PString shown = static_cast<const UIString*>(text)->GetText();
    EXPECT_NE(std::strstr(shown.String(), "[b]Chord voicing editor track[/b]"), nullptr) << shown.String();
    EXPECT_NE(
        std::strstr(shown.String(), "[b]Add/Remove Chord Note[/b]:[t1]Ctrl-click on background or note\n"),
        nullptr);

    const int32_t layers = window->CountLayers();
    v->RebuildLayout();
    for (int round = 0; round < 20; ++round)
    {
        platform.PumpPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(window->CountLayers(), layers) << "shown once";
    window->Quit();
}

} // namespace song_view_voicing_track_test
