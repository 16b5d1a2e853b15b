// LIVE mode's timeline: a click on a section's box plays it as its trigger key does, through the window's
// pointer, on the editor's live renderer; the box lights up; a second click lets the key go. What the live
// renderer plays is heard on the hub's MIDI output, switching sections at the song's quantisation.
#include "SongViewMouseFixture.h"

#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/PixelTable.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace song_view_live_trigger_click_test
{
namespace
{
constexpr int32_t kRate = 48000;
// A quarter note at 120 in frames.
constexpr int64_t kBeatFrames = kRate / 2;
// The heard track's channel byte: channel 16 of port 0, which no other track of the song uses.
constexpr int32_t kHeardChannel = 15;
constexpr int32_t kFirstPitch = 40;

class SongViewLiveTriggerClick : public SongViewMouseTest
{
public:
    void SetUp() override
    {
        SongViewMouseTest::SetUp();
        // One note a beat over the first part (four 4/4 bars at 120), beat b on pitch 40 + b.
        std::vector<hub_test::NoteSpec> notes;
        for (int32_t beat = 0; beat < 16; ++beat)
            notes.push_back({beat * 256, 128, kFirstPitch + beat});
        Track* heardTrack = hub_test::AddNoteTrack(song, InstrumentKind::kMIDI, kHeardChannel, notes);
        heardTrack->id = song.nextTrackId++;
        // The fixture's soloed track would silence it.
        childSoloed->SetSolo(false, nullptr);
        song.outputSampleRate = kRate;
        // A section per line: [0, 2048), [2048, 4096), then the 7/8 part's two lines; keys from C2 (36).
        song.keyAssignmentMode = Song::kLiveKeysByLines;
        song.liveTriggerOctave = 2;
        hub.SetInternalClock(true);
        hub.AddRenderer(new RTSongRenderer(&song, false, false), &editor);
        editor.ConnectPlayback({&hub, &output, nullptr, [this] { return &song; }});
        editor.SetSong(&song);
        v->editing_mode = 7;
        v->RebuildLayout();
        v->UpdateLayout(false);
        ASSERT_GE(song.liveKeyMap.CountItems(), 3);
    }
    void TearDown() override
    {
        editor.Live().StopLivePlayback();
        editor.StopPlayback(false, false);
        editor.SetSong(nullptr);
        SongViewMouseTest::TearDown();
        hub.RemoveAllRenderers();
    }
    // A click in a section's box, a beat into it, high in the row where the boxes are.
    void ClickSection(int32_t tick) { Press(X(tick + 256), static_cast<float>(Row().y + 2)); }
    const segmentinfo& Row() const { return Band(segment_kind::SEG_TIMELINE); }
    float X(int32_t tick) const { return At(Row(), tick).x; }
    RTSongRenderer* Live() const { return editor.GetLiveRenderer(); }
    bool Playing() const { return Live() != nullptr && Live()->IsPlaying(); }
    uint8_t CurrentNote() { return editor.Live().CurrentLiveSection().note; }
    // The colour of a section's box, half a beat in and low in the box (clear of its key's name).
    uint32_t BoxPixel(int32_t tick)
    {
        PDrawSurface surface = MakeSurface(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
        v->Draw(&surface);
        const int32_t x = static_cast<int32_t>(X(tick + 128));
        const int32_t y =
            Row().y + static_cast<int32_t>(std::floor(0.7f * static_cast<float>(Row().height))) - 2;
        return surface.PixelAt(x, y);
    }
    // The heard track's note-ons: (frame, pitch).
    std::vector<std::pair<int64_t, int32_t>> HeardOnsets() const
    {
        std::vector<std::pair<int64_t, int32_t>> onsets;
        for (const hub_test::SentEvent& e : run.events)
            if (e.status == (0x90 | kHeardChannel) && e.data2 > 0) onsets.push_back({e.frame, e.data1});
        return onsets;
    }

    RTSongRendererHandler hub{nullptr, kRate};
    AudioRenderer output;
    hub_test::HostRun run{hub};
};
} // namespace

TEST_F(SongViewLiveTriggerClick, AClickPlaysTheSectionLightsItsBoxAndASecondClickLetsItGo)
{
    const uint32_t idleFirst = BoxPixel(0);
    const uint32_t idleSecond = BoxPixel(2048);
    ClickSection(2048);
    EXPECT_STREQ(v->last_press_handler, "live trigger");
    ASSERT_TRUE(Playing());
    EXPECT_EQ(Live()->StartTick(), 2048);
    EXPECT_EQ(Live()->EndTick(), 4096);
    EXPECT_EQ(CurrentNote(), 37) << "the second line's key, C#2";
    EXPECT_EQ(song.liveKey, 37);
    EXPECT_EQ(editor.GetLiveKeys()[37], 1) << "the click holds its key";
    EXPECT_NE(BoxPixel(2048), idleSecond) << "the played box is lit";
    EXPECT_EQ(BoxPixel(0), idleFirst) << "the others keep their colours";
    EXPECT_EQ(v->timeline_position.load(), 0) << "a trigger leaves the play cursor alone";

    // What a second click on the playing box does, by trigger mode: "Play while held" releases the key
    // (the section stops), "Latch playback" stops live playback, "Play full bar" lets the section finish.
    struct row
    {
        const char* mode;
        uint8_t trigger;
        bool playsOn;
    };
    for (const row& r :
         {row{"Play while held", 1, false}, row{"Latch playback", 2, false}, row{"Play full bar", 0, true}})
    {
        SCOPED_TRACE(r.mode);
        editor.Live().StopLivePlayback();
        song.liveTriggerMode = r.trigger;
        song.liveQuantisationB = 0;
        ClickSection(2048);
        ASSERT_TRUE(Playing());
        ClickSection(2048);
        EXPECT_EQ(Playing(), r.playsOn);
        EXPECT_EQ(editor.GetLiveKeys()[37], 0) << "the key is let go";
        if (r.trigger == 2)
        {
            EXPECT_EQ(CurrentNote(), 255);
        }
    }
    editor.Live().StopLivePlayback();
    EXPECT_EQ(BoxPixel(2048), idleSecond) << "stopped, the box is dark again";

    // A box is the left hand's wherever the keyboard's split lies: above it, the click still plays it.
    song.triggerKeyLimit = 30;
    ClickSection(2048);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(CurrentNote(), 37);
    editor.Live().StopLivePlayback();
    song.triggerKeyLimit = 60;

    // Left of the lanes, with keys past the last MIDI note (base key octave 10), and with a section list
    // that holds no tick there, a click triggers nothing.
    Press(static_cast<float>(v->header_width) - 4, static_cast<float>(Row().y + 2));
    EXPECT_FALSE(Playing());
    song.liveTriggerOctave = 10;
    ClickSection(2048);
    EXPECT_FALSE(Playing());
    song.liveTriggerOctave = 2;
    song.liveKeyMap.MakeEmpty();
    ClickSection(2048);
    EXPECT_FALSE(Playing());
}

TEST_F(SongViewLiveTriggerClick, TheClickedSectionsNotesAreHeardAndASecondSectionFollowsOnTheNextBar)
{
    song.liveTriggerMode = 2;      // "Latch playback"
    song.liveQuantisationA = 1024; // switch on the next bar
    song.liveByteA = 0;            // no repeat: a section plays once
    ClickSection(0);
    ASSERT_TRUE(Playing());
    // A bar and a half: the first six beats of the first line.
    run.Run(6 * kBeatFrames, 512);
    std::vector<std::pair<int64_t, int32_t>> heard = HeardOnsets();
    ASSERT_EQ(heard.size(), 6u);
    for (int32_t beat = 0; beat < 6; ++beat)
    {
        EXPECT_NEAR(static_cast<double>(heard[static_cast<size_t>(beat)].first),
                    static_cast<double>(beat * kBeatFrames), 512.0)
            << beat;
        EXPECT_EQ(heard[static_cast<size_t>(beat)].second, kFirstPitch + beat);
    }

    // The cursor is in bar 2 when the second line's box is clicked: that line waits for bar 3.
    editor.GetSongViewPort().SetTimelinePosition(6 * 256);
    ClickSection(2048);
    EXPECT_EQ(Live()->EndTick(), 2048);
    ASSERT_EQ(editor.Live().QueuedLiveSections().size(), 1u);
    EXPECT_EQ(editor.Live().QueuedLiveSections()[0].start, 2048);
    EXPECT_EQ(CurrentNote(), 36) << "the first line plays on";
    run.Run(10 * kBeatFrames, 512);
    heard = HeardOnsets();
    // The renderer turns into the queued line at the first line's end by itself, with no pass of the window:
    // bar 3's first beat follows the first line's last beat by exactly one beat.
    ASSERT_EQ(heard.size(), 10u);
    EXPECT_EQ(heard[7].second, kFirstPitch + 7) << "the first line ends with its second bar";
    EXPECT_EQ(heard[8].second, kFirstPitch + 8) << "bar 3's first beat";
    EXPECT_EQ(heard[8].first - heard[7].first, kBeatFrames);
    EXPECT_EQ(heard[9].second, kFirstPitch + 9);
    EXPECT_TRUE(Playing());

    // The window hears of the turn: the queued line is the current one.
    editor.Live().LiveSectionEnded(2048, true);
    EXPECT_EQ(CurrentNote(), 37);
    EXPECT_TRUE(editor.Live().QueuedLiveSections().empty());
}
} // namespace song_view_live_trigger_click_test
