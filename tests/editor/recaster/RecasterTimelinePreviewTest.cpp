// The recaster's preview with its ruler, on the editor's playback hub driven block by block as a host
// would: where it starts, the region it loops over, changes made while it plays, and how its end puts the
// ruler back.
#include "editor/recaster/MIDIRecasterContext.h"

#include "editor/SongViewPort.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct recaster_heard
{
    std::vector<int> noteOns;
    // Per pitch: note-ons not yet switched off; an all-notes-off counts as none.
    std::map<int, int> sounding;
};

// Blocks of 512 frames at 48 kHz: at 120 BPM a quarter lasts about 47 blocks, a bar 188.
void HearRecasterBlocks(RTSongRendererHandler& hub, int blocks, recaster_heard& heard)
{
    for (int block = 0; block < blocks; ++block)
    {
        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        int32_t count = 0;
        hub.RenderMIDI(true, 0, 0, 512, &count, events.data(), static_cast<int32_t>(events.size()));
        for (int32_t i = 0; i < count; ++i)
        {
            const MIDIOutputEvent& e = events[static_cast<size_t>(i)];
            const int kind = e.status & 0xF0;
            if (kind == 0x90 && e.data2 > 0)
            {
                heard.noteOns.push_back(e.data1);
                ++heard.sounding[e.data1];
            }
            else if (kind == 0x80 || kind == 0x90)
                heard.sounding[e.data1] = std::max(0, heard.sounding[e.data1] - 1);
            else if (kind == 0xB0 && (e.data1 == 123 || e.data1 == 120))
                heard.sounding.clear();
        }
    }
}

const std::vector<int> kRecasterFirstBar{60, 62, 64, 65};
const std::vector<int> kRecasterSecondBar{67, 69, 71, 72};

class RecasterTimelinePreview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new Context(nullptr, "recastertimelineroot");
        recaster = new MIDIRecasterContext(root, &editor, editor.PlaybackHub());
        instrument.name = "Piano";
        recaster->previewInstrument = [this] { return &instrument; };
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "recastertimeline", "Recaster");
        window->SetRootElement(recaster->CreatePanel(), nullptr, true, false);
        recaster->StartSession();
        // Two bars of quarter notes, each bar its own pitches.
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 2048;
        for (int i = 0; i < 4; ++i)
        {
            notes.AddEvent(PhraseNoteEvent(i * 256, 256, static_cast<int16_t>(kRecasterFirstBar[i]), 100));
            notes.AddEvent(
                PhraseNoteEvent(1024 + i * 256, 256, static_cast<int16_t>(kRecasterSecondBar[i]), 100));
        }
        recaster->Engine().LoadFromNoteList(notes);
        recaster->Refresh(true);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        // As the window's thread does it: the ruler's tracking thread works under the window's lock.
        window->LockWindow();
        recaster->StopPreview();
        window->UnlockWindow();
        // The end's own thread hands it to the window before the window goes.
        for (int wait = 0; wait < 500 && midi_recaster_preview_end_pending(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform.RunMainThreadJobs();
        window->Quit();
        recaster->Release();
        root->Release();
    }

    // "Preview" pressed, as the window's thread does it.
    void PressPreview()
    {
        window->LockWindow();
        recaster->StartPlayback();
        window->UnlockWindow();
    }
    void SetRegion(bool on, int32_t start, int32_t end)
    {
        window->LockWindow();
        recaster->fRegionOn = on;
        recaster->fRegionStart = start;
        recaster->fRegionEnd = end;
        recaster->TimelineRangeChanged();
        window->UnlockWindow();
    }
    void SetLoop(bool on)
    {
        window->LockWindow();
        recaster->LoopPressed(on);
        window->UnlockWindow();
    }
    RTSongRendererHandler& Hub() { return *editor.PlaybackHub(); }
    RTSongRenderer* Preview() { return Hub().FindRenderer(recaster->PreviewKey()); }

    // The preview's end comes to the window's thread from a thread of its own.
    bool WaitForPreviewEnd()
    {
        for (int i = 0; i < 400; ++i)
        {
            platform.RunMainThreadJobs();
            window->LockWindow();
            const bool following = recaster->IsRulerFollowingPreview();
            window->UnlockWindow();
            if (!following) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static std::vector<int> Twice(const std::vector<int>& bar)
    {
        std::vector<int> both = bar;
        both.insert(both.end(), bar.begin(), bar.end());
        return both;
    }

    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Instrument instrument;
    UIKitWindow* window = nullptr;
    Context* root = nullptr;
    MIDIRecasterContext* recaster = nullptr;
};
} // namespace

// The roll's play cursor moves the ruler; without a region the preview plays once from there, the ruler
// follows it, and at the end the button is released and the ruler goes back to where the preview began.
TEST_F(RecasterTimelinePreview, PlaysFromTheCursorOnceAndPutsTheRulerBack)
{
    PhraseEditorElement2* roll = recaster->PianoRoll();
    ASSERT_TRUE(roll->callbacks.playPositionSet);
    roll->callbacks.playPositionSet(1024, roll);
    EXPECT_EQ(recaster->TimelineView()->GetPosition(), 1024);
    PressPreview();
    ASSERT_TRUE(recaster->IsPreviewPlaying());
    EXPECT_EQ(recaster->PreviewButton()->GetState(), 1);
    EXPECT_TRUE(recaster->IsRulerFollowingPreview());
    EXPECT_TRUE(recaster->TimelineView()->ruler->TrackingActive());
    recaster_heard heard;
    HearRecasterBlocks(Hub(), 240, heard);
    EXPECT_EQ(heard.noteOns, kRecasterSecondBar);
    ASSERT_TRUE(WaitForPreviewEnd()) << "the ruler still follows the ended preview";
    EXPECT_FALSE(recaster->TimelineView()->ruler->TrackingActive());
    EXPECT_EQ(recaster->PreviewButton()->GetState(), 0);
    EXPECT_EQ(recaster->TimelineView()->GetPosition(), 1024);
    for (const auto& [pitch, count] : heard.sounding)
        EXPECT_EQ(count, 0) << "pitch " << pitch << " still sounds";
}

// With a region and "Loop" the preview repeats that bar alone, whatever the cursor; a region moved while
// it plays is taken at once, and "Loop" switched off lets it end at the region's end.
TEST_F(RecasterTimelinePreview, LoopsOverTheRegionAndTakesChangesWhilePlaying)
{
    window->LockWindow();
    recaster->TimelineView()->ruler->SetPosition(512, false, false);
    window->UnlockWindow();
    SetRegion(true, 1024, 2048);
    SetLoop(true);
    PressPreview();
    ASSERT_NE(Preview(), nullptr);
    EXPECT_EQ(Preview()->StartTick(), 1024);
    EXPECT_EQ(Preview()->EndTick(), 2048);
    EXPECT_TRUE(Preview()->IsLooping());
    recaster_heard looped;
    HearRecasterBlocks(Hub(), 2 * 188 + 20, looped);
    ASSERT_GE(looped.noteOns.size(), 8u);
    EXPECT_EQ(std::vector<int>(looped.noteOns.begin(), looped.noteOns.begin() + 8),
              Twice(kRecasterSecondBar));

    // The first bar instead: once the pass under way is over, only it comes round.
    SetRegion(true, 0, 1024);
    EXPECT_EQ(Preview()->LoopStartTick(), 0);
    EXPECT_EQ(Preview()->EndTick(), 1024);
    recaster_heard settling;
    HearRecasterBlocks(Hub(), 200, settling);
    recaster_heard moved;
    HearRecasterBlocks(Hub(), 188, moved);
    ASSERT_FALSE(moved.noteOns.empty());
    for (int pitch : moved.noteOns)
        EXPECT_NE(std::find(kRecasterFirstBar.begin(), kRecasterFirstBar.end(), pitch),
                  kRecasterFirstBar.end())
            << pitch;

    SetLoop(false);
    EXPECT_FALSE(Preview()->IsLooping());
    EXPECT_EQ(Preview()->EndTick(), 1024);
    recaster_heard ending;
    HearRecasterBlocks(Hub(), 2 * 188 + 20, ending);
    EXPECT_LE(ending.noteOns.size(), kRecasterFirstBar.size());
    ASSERT_TRUE(WaitForPreviewEnd());
    EXPECT_FALSE(recaster->IsPreviewPlaying());
    // The ruler goes back to its cursor, not to the region.
    EXPECT_EQ(recaster->TimelineView()->GetPosition(), 512);
    for (const auto& [pitch, count] : ending.sounding)
        EXPECT_EQ(count, 0) << "pitch " << pitch << " hangs";
}

// A region cleared while the looped preview plays: the whole phrase comes round from its start.
TEST_F(RecasterTimelinePreview, ARegionClearedWhilePlayingLoopsTheWholePhrase)
{
    SetRegion(true, 1024, 2048);
    SetLoop(true);
    PressPreview();
    ASSERT_NE(Preview(), nullptr);
    recaster_heard heard;
    HearRecasterBlocks(Hub(), 20, heard); // into the second bar's first note
    SetRegion(false, 1024, 2048);
    EXPECT_EQ(Preview()->LoopStartTick(), 0);
    EXPECT_EQ(Preview()->EndTick(), 2048);
    EXPECT_TRUE(Preview()->IsLooping());
    HearRecasterBlocks(Hub(), 2 * 188 + 120, heard);
    // The second bar to its end, then the whole phrase from its start.
    const std::vector<int> expected{67, 69, 71, 72, 60, 62, 64, 65, 67, 69};
    ASSERT_GE(heard.noteOns.size(), expected.size());
    EXPECT_EQ(std::vector<int>(heard.noteOns.begin(), heard.noteOns.begin() + 10), expected);
}

// A second press stops the preview at once, wherever it is, with no note left on.
TEST_F(RecasterTimelinePreview, ASecondPressStopsWithoutAHungNote)
{
    for (int stopAfter : {1, 30, 47, 200})
    {
        SCOPED_TRACE(stopAfter);
        PressPreview();
        ASSERT_TRUE(recaster->IsPreviewPlaying());
        recaster_heard heard;
        HearRecasterBlocks(Hub(), stopAfter, heard);
        PressPreview();
        EXPECT_FALSE(recaster->IsPreviewPlaying());
        HearRecasterBlocks(Hub(), 4, heard);
        for (const auto& [pitch, count] : heard.sounding)
            EXPECT_EQ(count, 0) << "pitch " << pitch << " hangs";
        ASSERT_TRUE(WaitForPreviewEnd());
        EXPECT_EQ(recaster->PreviewButton()->GetState(), 0);
    }
}

// A phrase made shorter takes the part of the region past its new end with it.
TEST_F(RecasterTimelinePreview, AShorterPhraseCutsTheRegion)
{
    struct region_case
    {
        int32_t start, end;
        bool on;
        int32_t keptStart, keptEnd;
    };
    for (const region_case& c :
         {region_case{512, 1536, true, 512, 1024}, region_case{1024, 2048, false, 1024, 1024},
          region_case{0, 512, true, 0, 512}})
    {
        SCOPED_TRACE(c.start);
        recaster->SetLengthInBeats(8);
        SetRegion(true, c.start, c.end);
        recaster->SetLengthInBeats(4);
        EXPECT_EQ(recaster->fRegionOn, c.on);
        EXPECT_EQ(recaster->fRegionStart, c.keptStart);
        EXPECT_EQ(recaster->fRegionEnd, c.keptEnd);
    }
}

// 'ME2>' (Ctrl+Space, or Ctrl-click on "Preview") plays the composition from the opened phrase with it muted
// while the preview plays the recast notes; stopping un-mutes it. A composition that replaced the one the
// phrase came from plays from its start with nothing muted.
TEST_F(RecasterTimelinePreview, PlayingWithTheCompositionMutesTheOpenedPhraseUntilThePreviewStops)
{
    std::unique_ptr<Song> song = hub_test::MakeSong(4);
    Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {});
    // As the program makes a song current: its renderer is the hub's first.
    const auto makeCurrent = [this](Song* current)
    {
        Hub().RemoveAllRenderers();
        editor.SetSong(current);
        Hub().AddRenderer(new RTSongRenderer(current, false, false), nullptr);
    };
    makeCurrent(song.get());
    // The editor and the hub let go of the song before it is deleted, however the test ends.
    struct song_reset
    {
        TESKEditor& editor;
        ~song_reset()
        {
            editor.PlaybackHub()->RemoveAllRenderers();
            editor.SetSong(nullptr);
        }
    } reset{editor};
    PhraseDef definition;
    definition.length = 1024;
    definition.notes.length = 1024;
    definition.notes.AddEvent(PhraseNoteEvent(0, 512, 48, 100));
    PhraseInstance* placed = track->AddNewPhrase(std::make_unique<PhraseInstance>(&definition), 1024);
    ASSERT_NE(placed, nullptr);
    window->LockWindow();
    recaster->LoadFromInstances({placed});
    window->UnlockWindow();
    editor.GetSongViewPort().SetTimelinePosition(3000);
    const auto send = [this](uint32_t code)
    {
        PMessage message(code);
        window->LockWindow();
        recaster->MessageReceived(&message);
        window->UnlockWindow();
    };

    send(FourCC("ME2>"));
    EXPECT_EQ(placed->muted, 1);
    EXPECT_EQ(editor.GetSongViewPort().Cursor(), 1024) << "the composition plays from the opened phrase";
    EXPECT_TRUE(editor.IsSongPlaying());
    EXPECT_TRUE(recaster->IsPreviewPlaying());
    EXPECT_EQ(recaster->PreviewButton()->GetState(), 1);
    recaster_heard heard;
    HearRecasterBlocks(Hub(), 20, heard);

    // Again: the composition and the preview stop, and the phrase is heard again.
    send(FourCC("ME2>"));
    EXPECT_FALSE(editor.IsSongPlaying());
    EXPECT_FALSE(recaster->IsPreviewPlaying());
    EXPECT_EQ(placed->muted, 0);
    HearRecasterBlocks(Hub(), 4, heard);
    for (const auto& [pitch, count] : heard.sounding)
        EXPECT_EQ(count, 0) << "pitch " << pitch << " hangs";
    ASSERT_TRUE(WaitForPreviewEnd());

    // Ctrl-click on "Preview" is the same command, as its help says.
    UIButton* preview = recaster->PreviewButton();
    EXPECT_EQ(
        std::string(preview->HelpText().String()),
        "Preview\n\nRight click to edit playback options\nCtrl-click to play composition with the edited "
        "notes.");
    const PRect frame = preview->GetFrame();
    const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    window->LockWindow();
    preview->MouseDown(centre, 1, 1, 0x2);
    preview->MouseUp(centre);
    window->UnlockWindow();
    EXPECT_EQ(placed->muted, 1);
    EXPECT_TRUE(recaster->IsPreviewPlaying());
    window->LockWindow();
    recaster->StartPlayback();
    window->UnlockWindow();
    EXPECT_EQ(placed->muted, 0) << "stopping the preview un-mutes the phrase";
    EXPECT_FALSE(editor.IsSongPlaying());
    ASSERT_TRUE(WaitForPreviewEnd());

    // A new composition: from its start, nothing muted.
    std::unique_ptr<Song> other = hub_test::MakeSong(4);
    hub_test::AddNoteTrack(*other, InstrumentKind::kMIDI, 0, {});
    makeCurrent(other.get());
    editor.GetSongViewPort().SetTimelinePosition(3000);
    send(FourCC("ME2>"));
    EXPECT_EQ(editor.GetSongViewPort().Cursor(), 0);
    EXPECT_EQ(placed->muted, 0);
    send(FourCC("ME2>"));
    EXPECT_FALSE(editor.IsSongPlaying());
    ASSERT_TRUE(WaitForPreviewEnd());
}

// L ('MElo') flips the loop switch and the button with it; a running preview keeps how it plays.
TEST_F(RecasterTimelinePreview, TheLoopKeyFlipsTheLoopSwitchAndItsButton)
{
    PMessage loop(FourCC("MElo"));
    window->LockWindow();
    recaster->MessageReceived(&loop);
    window->UnlockWindow();
    EXPECT_EQ(recaster->fLoop, 1);
    EXPECT_EQ(recaster->LoopButton()->GetState(), 1);
    window->LockWindow();
    recaster->MessageReceived(&loop);
    window->UnlockWindow();
    EXPECT_EQ(recaster->fLoop, 0);
    EXPECT_EQ(recaster->LoopButton()->GetState(), 0);
}
