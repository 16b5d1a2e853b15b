// LIVE playback mode on the Composition page: the rows every track but an audio track gets in its header,
// what entering and leaving the mode change (live keys, the metronome switch, the tracks' transpose marks),
// and the live bytes as the composition file keeps them. Regenerate the picture after a deliberate change
// with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
//     --gtest_filter='SongViewTest.LiveModeDraw*'
#include "SongPageFixture.h"

#include "editor/TimelineTheme.h"
#include "editor/inspectors/UIMetronomeInspector.h"
#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "theory/ChordDB.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// The page under a "songeditor" context in a headless window, with the transport and metronome inspectors
// the editor's bus holds in the program.
class SongViewLiveMode : public SongPageTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        new UITransportInspector(editor.GetBusContext(), &editor);
        metronome = new UIMetronomeInspector(editor.GetBusContext(), &editor);
        // The piano has its own "Transpose": the mode marks its first three parameters for the live keys.
        transpose = new PhraseController;
        transpose->name = "Transpose";
        for (int i = 0; i < 4; ++i)
            transpose->AddParameter();
        instrument->processors.AddItem(transpose);
        MakeContext(&host);
        ShowPage();
    }

    void Send(int32_t mode)
    {
        PMessage message(FourCC("EMch"));
        message.AddInt32("mode", mode);
        context->MessageReceived(&message);
        ASSERT_EQ(v->editing_mode.load(), mode);
    }
    const segmentinfo* Band(const Track* track) const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track) return &band;
        return nullptr;
    }
    std::vector<bool> TransposeMarks() const
    {
        std::vector<bool> marks;
        for (int i = 0; i < transpose->CountParameters(); ++i)
            marks.push_back((transpose->ParameterAt(i)->flags & Song::kLiveTransposeFlag) != 0);
        return marks;
    }
    // The value control of a track's row: 0 offset, 1 tempo, 2 velocity.
    template <typename T> UIUniversalController2T<T>* RowControl(const Track* track, int row) const
    {
        const segmentinfo* band = Band(track);
        if (band == nullptr || band->live_controls == nullptr) return nullptr;
        UIElement* line = band->live_controls->ChildAt(row);
        return line != nullptr ? FindControl<T>(line) : nullptr;
    }
    template <typename T> static UIUniversalController2T<T>* FindControl(UIElement* element)
    {
        if (auto* control = dynamic_cast<UIUniversalController2T<T>*>(element)) return control;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (auto* found = FindControl<T>(element->ChildAt(i))) return found;
        return nullptr;
    }

    static UIButton* FindButton(UIElement* element, const char* label)
    {
        if (element == nullptr) return nullptr;
        if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && button->Label() == label)
            return button;
        for (int i = 0; i < element->CountChildren(); ++i)
            if (UIButton* found = FindButton(element->ChildAt(i), label)) return found;
        return nullptr;
    }

    UIMetronomeInspector* metronome = nullptr;
    PhraseController* transpose = nullptr;
};

TEST_F(SongViewLiveMode, EnteringGivesTheRowsKeysAndMarksAndLeavingTakesThemBack)
{
    ASSERT_NE(metronome->metronomeButton, nullptr);
    song.keyAssignmentMode = Song::kLiveKeysByLines;
    song.liveKeyMap.MakeEmpty();
    editor.GetLiveKeys()[40] = 1; // a key still marked held from before the mode
    Send(7);
    EXPECT_EQ(editor.GetLiveKeys()[40], 0);

    // Every shown track but the audio track ends its header with one embedded group of three rows.
    int groups = 0;
    for (const segmentinfo& band : v->segments)
    {
        if (band.kind != segment_kind::SEG_TRACK) continue;
        const std::string name = band.track->name.String();
        if (band.track == audio)
        {
            EXPECT_EQ(band.live_controls, nullptr);
            for (mini_element_info* control : *band.controls)
                EXPECT_NE(control->id, FourCC("UIEl")) << name;
            continue;
        }
        ASSERT_NE(band.live_controls, nullptr) << name;
        EXPECT_EQ(band.live_controls->Parent(), v) << name;
        EXPECT_EQ(band.live_controls->CountChildren(), 3) << name;
        mini_element_info* last = band.controls->LastItem();
        EXPECT_EQ(last->id, FourCC("UIEl")) << name;
        EXPECT_EQ(last->element, band.live_controls) << name;
        EXPECT_EQ(last->track, band.track) << name;
        ++groups;
    }
    EXPECT_EQ(groups, static_cast<int>(v->live_groups.size()));
    EXPECT_GT(groups, 0);

    // One key per line from C2 up, at the lines' starts.
    std::vector<std::pair<int, int>> keys;
    for (const LiveTrigger& trigger : std::as_const(song.liveKeyMap))
        keys.emplace_back(trigger.key, trigger.start);
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{36, 0}, {37, 2048}, {38, 4096}, {39, 5888}}));
    EXPECT_FALSE(metronome->metronomeButton->IsEnabled());
    EXPECT_EQ(TransposeMarks(), (std::vector<bool>{true, true, true, false}));

    // A rebuild in the mode replaces the groups; the new ones are the view's children.
    const std::vector<UIElement*> before = v->live_groups;
    v->RebuildLayout();
    ASSERT_EQ(v->live_groups.size(), before.size());
    for (UIElement* group : v->live_groups)
        EXPECT_EQ(group->Parent(), v);

    Send(0);
    EXPECT_TRUE(v->live_groups.empty());
    for (const segmentinfo& band : v->segments)
    {
        EXPECT_EQ(band.live_controls, nullptr);
        if (band.controls)
        {
            for (mini_element_info* control : *band.controls)
                EXPECT_NE(control->id, FourCC("UIEl"));
        }
    }
    EXPECT_TRUE(metronome->metronomeButton->IsEnabled());
    EXPECT_EQ(TransposeMarks(), (std::vector<bool>(4, false)));
}

// Leaving the mode through its switch takes the live playback apart: the renderer the first key made leaves
// the hub, and the right-hand track copied from the melody source goes from the composition.
class SongViewLeavingLive : public SongViewLiveMode
{
public:
    void SetUp() override
    {
        SongViewLiveMode::SetUp();
        hub.AddRenderer(new RTSongRenderer(&song, false, false), &editor);
        editor.ConnectPlayback({&hub, &output, nullptr, [this] { return &song; }});
        editor.SetSong(&song);
    }
    void TearDown() override
    {
        editor.Live().LeaveLiveMode();
        editor.StopPlayback(false, false);
        SongViewLiveMode::TearDown();
        editor.SetSong(nullptr);
        hub.RemoveAllRenderers();
    }

    RTSongRendererHandler hub{nullptr, 48000};
    AudioRenderer output;
};

TEST_F(SongViewLeavingLive, TheSwitchToAnotherModeRemovesTheRendererAndTheRightHandTrack)
{
    song.keyAssignmentMode = Song::kLiveKeysByLines;
    song.liveInputTrackId = instrument->id;
    editor.Preferences().virtual_keyboard_play_mode = EditorLiveMode::kPlayModePhrase;
    editor.Live().PublishRealTimePreferences();
    const int32_t tracks = song.GetTrackCount();
    Send(7);
    std::array<uint8_t, 128> keys{};
    keys[36] = 1;
    AsInput([&] { editor.Live().ProcessLiveMIDIInput(0x90u | 36u << 8 | 100u << 16, keys.data()); });
    RTSongRenderer* live = editor.GetLiveRenderer();
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(hub.HasRenderer(live));
    ASSERT_NE(song.GetTrackByID(-101), nullptr);
    ASSERT_EQ(song.GetTrackCount(), tracks + 1);

    Send(0);
    EXPECT_EQ(editor.GetLiveRenderer(), nullptr);
    EXPECT_FALSE(hub.HasRenderer(live)) << "the live renderer leaves the hub";
    EXPECT_EQ(song.GetTrackByID(-101), nullptr) << "the right-hand track goes";
    EXPECT_EQ(song.GetTrackCount(), tracks);
    EXPECT_EQ(editor.Live().CurrentLiveSection().start, -1);
}

TEST_F(SongViewLiveMode, RowsWriteOnlyWhatIsTouchedAndTheCompositionKeepsTheBytes)
{
    // Bytes a file may hold: in range, and outside it on both sides.
    const struct
    {
        Track* track;
        int offset, tempo, velocity;
        int shownOffset, shownTempo, shownVelocity;
    } rows[] = {
        {instrument, 2, -2, 1, 2, -2, 1},
        {percussion, 9, -100, 200, 3, -4, 2},
        {guitar, -128, 127, 3, -3, 4, 2},
    };
    for (const auto& r : rows)
    {
        r.track->timingOffset = static_cast<int8_t>(r.offset);
        r.track->playbackTempo = static_cast<int8_t>(r.tempo);
        r.track->velocitySource = static_cast<uint8_t>(r.velocity);
    }
    Send(7);
    for (const auto& r : rows)
    {
        const std::string name = r.track->name.String();
        auto* offset = RowControl<signed char>(r.track, 0);
        auto* tempo = RowControl<signed char>(r.track, 1);
        auto* velocity = RowControl<unsigned char>(r.track, 2);
        ASSERT_TRUE(offset != nullptr && tempo != nullptr && velocity != nullptr) << name;
        EXPECT_EQ(offset->GetValue(), r.shownOffset) << name;
        EXPECT_EQ(tempo->GetValue(), r.shownTempo) << name;
        EXPECT_EQ(velocity->GetValue(), r.shownVelocity) << name;
    }

    // One wheel step on the percussion's tempo: that byte takes the value shown, the others keep what the
    // file gave them.
    window->RunFrame();
    auto* tempo = RowControl<signed char>(percussion, 1);
    const PRect frame = tempo->GetFrame();
    tempo->MouseWheel(PPoint{frame.left + 2, frame.top + 2}, 1.0f, 0);
    const int touched = tempo->GetValue();
    EXPECT_NE(touched, -4) << "the wheel moves the choice";
    EXPECT_EQ(percussion->playbackTempo, touched);
    EXPECT_EQ(percussion->timingOffset, 9);
    EXPECT_EQ(percussion->velocitySource, 200);

    // Saved and read back: every byte as the track holds it, untouched ones out of range as they were.
    PBuffer out;
    ASSERT_EQ(song.FlattenBinary(&out), 0);
    Song stored;
    PBuffer in = out.ReadingView();
    ASSERT_EQ(stored.Unflatten(&in), 0) << stored.fileError.String();
    ASSERT_EQ(stored.tracks.CountItems(), song.tracks.CountItems());
    const struct
    {
        int index, offset, tempo, velocity;
    } kept[] = {
        {0, 2, -2, 1},
        {1, 9, touched, 200},
        {2, -128, 127, 3},
        {3, 0, 0, 0},
    };
    for (const auto& k : kept)
    {
        const Track* track = stored.tracks.ItemAt(k.index);
        EXPECT_EQ(track->timingOffset, k.offset) << k.index;
        EXPECT_EQ(track->playbackTempo, k.tempo) << k.index;
        EXPECT_EQ(track->velocitySource, k.velocity) << k.index;
    }
}

// The view in LIVE mode at a size, from the top left.
PDrawSurface DrawInLiveMode(SongView& v, int width, int height)
{
    v.editing_mode = 7;
    v.RebuildLayout();
    PDrawSurface surface = MakeSurface(width, height, 0xFF000000);
    v.SetFrame(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
    v.UpdateLayout(false);
    // The rows are children of the view, drawn after it within the clip its header painter gives them.
    v.Draw(&surface);
    for (UIElement* group : v.live_groups)
        UIWindowBase::DrawDetached(group, surface.Bounds(), &surface);
    return surface;
}

// The headers in LIVE mode: each row's icon label and its value, an out-of-range byte shown at its end.
TEST_F(SongViewTest, LiveModeDrawHeadersMatchTheirPicture)
{
    UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    childSoloed->solo = 0;
    childMuted->muted = 0;
    for (Track* track : song.tracks)
        track->laneHeight = 128;
    instrument->timingOffset = 2;
    instrument->playbackTempo = -2;
    instrument->velocitySource = 1;
    percussion->timingOffset = 9;
    percussion->playbackTempo = 100;
    percussion->velocitySource = 200;
    SongView& v = MakeView();
    EXPECT_TRUE(MatchesGolden(DrawInLiveMode(v, 360, 860), "songview_headers_live"));
}

// Tracks too low for the LIVE rows grow for them while the mode lasts: every row lies inside the header
// that draws it, above its separator line and lower edge, and leaving the mode gives the tracks their own
// heights back, which the mode never changed.
TEST_F(SongViewTest, LiveModeDrawLowTracksGrowForTheirRows)
{
    UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    constexpr int32_t kLow = 24;
    for (Track* track : song.tracks)
        track->laneHeight = kLow;
    SongView& v = MakeView();
    const PDrawSurface surface = DrawInLiveMode(v, 360, 1100);
    int withRows = 0;
    for (const segmentinfo& band : v.segments)
    {
        if (band.kind != segment_kind::SEG_TRACK || band.live_controls == nullptr) continue;
        ++withRows;
        const char* name = band.track->GetName().String();
        EXPECT_GT(band.height, kLow) << name;
        EXPECT_GE(band.min_height, band.height) << name << ": a drag cannot cut the rows off either";
        const PRect rows = band.live_controls->GetFrame();
        const PRect clip = band.live_controls->ClipRect();
        ASSERT_NE(clip, SongView::kHiddenChildClip) << name << ": the rows are drawn";
        EXPECT_GE(rows.top, clip.top) << name;
        // Above the separator line and the lower edge a press drags.
        EXPECT_LE(rows.bottom, clip.bottom - static_cast<float>(SongView::SeparatorThickness())) << name;
        EXPECT_LE(rows.bottom, clip.bottom - static_cast<float>(SongView::kEdgeZone)) << name;
        EXPECT_EQ(band.live_controls->CountChildren(), 3) << name;
    }
    EXPECT_EQ(withRows, 7) << "every track but the audio track";
    EXPECT_TRUE(MatchesGolden(surface, "songview_headers_live_low"));

    v.editing_mode = 0;
    v.RebuildLayout();
    for (const segmentinfo& band : v.segments)
    {
        if (band.kind == segment_kind::SEG_TRACK)
        {
            EXPECT_EQ(band.height, kLow) << band.track->GetName().String();
        }
    }
    for (const Track* track : song.tracks)
        EXPECT_EQ(track->laneHeight, kLow);
}

// The pixels two pictures of one size differ in.
size_t LiveStripDifference(const PDrawSurface& a, const PDrawSurface& b)
{
    const size_t count = size_t(a.Width()) * size_t(a.Height());
    size_t differing = 0;
    for (size_t i = 0; i < count; ++i)
        differing += a.Pixels()[i] != b.Pixels()[i] ? 1 : 0;
    return differing;
}

// The chord held on the live input is named at the top left in LIVE mode, and only there.
TEST_F(SongViewTest, LiveModeNamesTheHeldChordAtTheTopLeft)
{
    UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    ChordDB chords;
    const std::string chordFile = std::string(VQ_BUNDLED_DATA_DIR) + "/Chords/DefaultChords.vqCHRD";
    ASSERT_EQ(chords.LoadListFile(nullptr, chordFile.c_str(), 0), 0);
    editor.SetSong(&song);
    std::array<uint8_t, 128> held{};
    for (int note : {57, 60, 64})
        held[static_cast<size_t>(note)] = 1;
    song.liveChordSwitch = 1;
    song.liveInputHandler = held.data();
    SongView& v = MakeView();
    editor.Live().ShowHeldLiveChord();
    EXPECT_STREQ(editor.Live().LiveChordText().String(), "Am");

    const auto strip = [&](int32_t mode)
    {
        v.editing_mode = mode;
        v.RebuildLayout();
        PDrawSurface surface = MakeSurface(400, 300, 0xFF000000);
        v.SetFrame(PRect{0, 0, 400, 300});
        v.UpdateLayout(false);
        v.Draw(&surface);
        PDrawSurface cut = MakeSurface(v.header_width, 60, 0xFF000000);
        cut.DrawBitmap(&surface, cut.Bounds(), pixel_mode::Copy);
        return cut;
    };
    const PDrawSurface live = strip(7);
    EXPECT_TRUE(MatchesGolden(live, "songview_live_chord"));
    EXPECT_NE(LiveStripDifference(live, strip(0)), 0u) << "the name shows in LIVE mode only";
    held.fill(0);
    editor.Live().ShowHeldLiveChord();
    EXPECT_STREQ(editor.Live().LiveChordText().String(), "");
    EXPECT_EQ(LiveStripDifference(strip(7), strip(0)), 0u) << "nothing held, nothing named";

    song.liveInputHandler = nullptr;
    editor.SetSong(nullptr);
}

// The timeline in LIVE mode with the editor's playback: a key of the left hand starts its section, whose box
// takes "LIVE mode active timeline section color"; the other boxes keep their key colours.
class SongViewLiveSections : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        hub.AddRenderer(new RTSongRenderer(&song, false, false), &editor);
        editor.ConnectPlayback({&hub, &output, nullptr, [this] { return &song; }});
        editor.SetSong(&song);
    }
    void TearDown() override
    {
        editor.Live().StopLivePlayback();
        editor.StopPlayback(false, false);
        view.reset();
        editor.SetSong(nullptr);
        hub.RemoveAllRenderers();
    }
    uint32_t PixelIn(SongView& v, int32_t tick)
    {
        PDrawSurface surface = MakeSurface(1280, 400, 0xFF000000);
        v.SetFrame(PRect{0, 0, 1280, 400});
        v.UpdateLayout(false);
        v.Draw(&surface);
        const segmentinfo& timeline = v.segments[static_cast<size_t>(v.timeline_segment_index)];
        // Half a beat into the section, low in its box: away from the key's name and the ruler's beat lines.
        const int32_t x = timeline.x + 6 + (tick + 128 - timeline.start) * 32 / 256;
        const int32_t y = timeline.y + static_cast<int32_t>(std::floor(0.7f * timeline.height)) - 2;
        return surface.PixelAt(x, y);
    }

    RTSongRendererHandler hub{nullptr, 48000};
    AudioRenderer output;
};

TEST_F(SongViewLiveSections, ThePlayedSectionTakesTheActiveColour)
{
    song.keyAssignmentMode = Song::kLiveKeysByLines;
    SongView& v = MakeView();
    v.pixels_per_beat = 32;
    v.editing_mode = 7;
    v.RebuildLayout();
    ASSERT_GE(song.liveKeyMap.CountItems(), 3);
    // The ruler alone, and each box before any key: the first and third keys (C2, D2) are white keys.
    v.editing_mode = 0;
    const uint32_t ruler = PixelIn(v, 0);
    v.editing_mode = 7;
    const uint32_t idleFirst = PixelIn(v, 0);
    const uint32_t idleThird = PixelIn(v, 4096);
    EXPECT_NE(idleFirst, ruler) << "the boxes are drawn over the ruler";

    std::array<uint8_t, 128> keys{};
    keys[36] = 1;
    editor.Live().ProcessLiveMIDIInput(0x90u | 36u << 8 | 100u << 16, keys.data());
    ASSERT_EQ(editor.Live().CurrentLiveSection().note, 36);
    PDrawSurface expected = MakeSurface(1, 1, ruler);
    expected.FillRect(expected.Bounds(), pixel_mode::Blend,
                      timeline_theme::Colour(timeline_theme::kLiveSection));
    EXPECT_EQ(PixelIn(v, 0), expected.PixelAt(0, 0));
    EXPECT_EQ(PixelIn(v, 4096), idleThird);

    editor.Live().StopLivePlayback();
    EXPECT_EQ(PixelIn(v, 0), idleFirst);
}
} // namespace
