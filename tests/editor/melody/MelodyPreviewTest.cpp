// The melody page's preview on the editor's playback hub, driven block by block as a host would: what it
// plays, from where, over which range, and how it ends.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/SongViewPort.h"
#include "editor/TESKEditor.h"
#include "editor/timeline/UITimeline.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/editor/melody/MelodyEditorFixture.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace melody_editor_test;

namespace
{
struct melody_heard
{
    std::vector<int> noteOns;
    // Every note-on's (pitch, velocity).
    std::vector<std::pair<int, int>> velocities;
    // Per pitch: note-ons not yet switched off, after an all-notes-off counts as none.
    std::map<int, int> sounding;
};

// Blocks of 512 frames of the hub (48 kHz: at 120 BPM a quarter lasts about 47 blocks, a bar 188).
void HearMelodyBlocks(RTSongRendererHandler& hub, int blocks, melody_heard& heard)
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
                heard.velocities.emplace_back(e.data1, e.data2);
                ++heard.sounding[e.data1];
            }
            else if (kind == 0x80 || kind == 0x90)
                heard.sounding[e.data1] = std::max(0, heard.sounding[e.data1] - 1);
            else if (kind == 0xB0 && (e.data1 == 123 || e.data1 == 120))
                heard.sounding.clear();
        }
    }
}

class MelodyPreview : public MelodyEditorFixture
{
protected:
    void SetUp() override
    {
        MelodyEditorFixture::SetUp();
        // The page of the editor, on the editor's hub.
        melody->Release();
        melody = new MelodyEditorContext(editor.GetBusContext(), editor.PlaybackHub(), &editor);
        melody->showFeedback = [this](const char* text, bool error)
        { feedback.push_back((error ? "error: " : "info: ") + std::string(text)); };
        instrument.name = "Piano";
        melody->previewInstrument = [this] { return &instrument; };
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "melodypreview", "Melody");
        window->SetRootElement(melody->CreatePanel(), nullptr, true, false);
        melody->ResetToNewMelody(true);
        MakeMelody({{1, 1, 1024}, {2, 2, 1024}}, 2);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        // As the window's thread does it: the ruler's tracking thread works under the window's lock.
        window->LockWindow();
        melody->StopPreview();
        window->UnlockWindow();
        // The end's own thread hands it to the window before the window goes.
        for (int wait = 0; wait < 500 && melody_editor_preview_end_pending(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        window->Quit();
        MelodyEditorFixture::TearDown();
    }

    // As the window's thread does it, under the window's lock.
    void Send(uint32_t code)
    {
        PMessage message(code);
        window->LockWindow();
        melody->MessageReceived(&message);
        window->UnlockWindow();
    }
    RTSongRendererHandler& Hub() { return *editor.PlaybackHub(); }

    // The preview's end comes to the window's thread from a thread of its own.
    bool WaitForPreviewEnd()
    {
        for (int i = 0; i < 400; ++i)
        {
            platform.RunMainThreadJobs();
            window->LockWindow();
            const bool following = melody->IsRulerFollowingPreview();
            window->UnlockWindow();
            if (!following) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The rendered pitches of the notes starting in [from, to).
    std::vector<int> PitchesIn(int32_t from, int32_t to)
    {
        std::vector<int> pitches;
        for (const PhraseNoteEvent& event : melody->WorkInstance()->edit_notes.events)
            if (event.start >= from && event.start < to) pitches.push_back(event.note_rendered);
        return pitches;
    }

    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Instrument instrument;
    UIKitWindow* window = nullptr;
};
} // namespace

TEST_F(MelodyPreview, WithoutAnInstrumentNothingPlays)
{
    melody->previewInstrument = [] { return static_cast<const Instrument*>(nullptr); };
    Send(FourCC("ME>>"));
    EXPECT_EQ(feedback, (std::vector<std::string>{"error: Melody Preview Instrument not found!"}));
    EXPECT_EQ(Hub().FindRenderer(melody->PreviewKey()), nullptr);
    EXPECT_EQ(melody->PreviewButton()->GetState(), 0);
}

// Without a range the preview plays once from the ruler's cursor to the end; at its end the Preview button
// is released and the cursor goes back to where the preview started.
TEST_F(MelodyPreview, PlaysFromTheCursorOnceAndPutsTheCursorBack)
{
    melody->TimelineView()->ruler->SetPosition(1024, false, false);
    Send(FourCC("ME>>"));
    ASSERT_TRUE(melody->IsPreviewPlaying());
    EXPECT_EQ(melody->PreviewButton()->GetState(), 1);
    EXPECT_TRUE(melody->IsRulerFollowingPreview());
    melody_heard heard;
    HearMelodyBlocks(Hub(), 230, heard);
    EXPECT_EQ(heard.noteOns, PitchesIn(1024, 2048));
    ASSERT_FALSE(heard.noteOns.empty());
    ASSERT_TRUE(WaitForPreviewEnd()) << "the ruler still follows the ended preview";
    EXPECT_EQ(melody->PreviewButton()->GetState(), 0);
    EXPECT_EQ(melody->TimelineView()->GetPosition(), 1024);
    EXPECT_EQ(melody->playPosition, 1024);
    for (const auto& [pitch, count] : heard.sounding)
        EXPECT_EQ(count, 0) << "pitch " << pitch << " still sounds";
}

// With a play range and Loop the preview repeats the range alone; Stop, at any block, leaves no note
// sounding.
TEST_F(MelodyPreview, LoopsOverThePlayRangeAndStopsWithoutAHungNote)
{
    const std::vector<int> first = PitchesIn(0, 1024);
    for (int stopAfter : {1, 23, 47, 94})
    {
        SCOPED_TRACE(stopAfter);
        melody->playRangeOn = true;
        melody->playRangeStart = 0;
        melody->playRangeEnd = 1024;
        melody->loop = 1;
        Send(FourCC("ME>>"));
        ASSERT_TRUE(melody->IsPreviewPlaying());
        melody_heard heard;
        HearMelodyBlocks(Hub(), stopAfter, heard);
        Send(FourCC("ME>>"));
        EXPECT_FALSE(melody->IsPreviewPlaying());
        HearMelodyBlocks(Hub(), 4, heard);
        for (int pitch : heard.noteOns)
            EXPECT_NE(std::find(first.begin(), first.end(), pitch), first.end()) << pitch;
        for (const auto& [pitch, count] : heard.sounding)
            EXPECT_EQ(count, 0) << "pitch " << pitch << " hangs";
        ASSERT_TRUE(WaitForPreviewEnd());
    }
    // Long enough for two passes: the range comes round again.
    melody->playRangeOn = true;
    Send(FourCC("ME>>"));
    melody_heard heard;
    HearMelodyBlocks(Hub(), 400, heard);
    ASSERT_GE(heard.noteOns.size(), 2 * first.size());
    EXPECT_EQ(
        std::vector<int>(heard.noteOns.begin(), heard.noteOns.begin() + static_cast<long>(first.size())),
        first);
    EXPECT_EQ(std::vector<int>(heard.noteOns.begin() + static_cast<long>(first.size()),
                               heard.noteOns.begin() + static_cast<long>(2 * first.size())),
              first);
}

// Leaving the page stops the preview with its notes switched off.
TEST_F(MelodyPreview, LeavingThePageStopsThePreview)
{
    Send(FourCC("ME>>"));
    ASSERT_TRUE(melody->IsPreviewPlaying());
    melody_heard heard;
    HearMelodyBlocks(Hub(), 30, heard);
    Send(FourCC("MEst"));
    EXPECT_FALSE(melody->IsPreviewPlaying());
    EXPECT_EQ(melody->PreviewButton()->GetState(), 0);
    HearMelodyBlocks(Hub(), 4, heard);
    for (const auto& [pitch, count] : heard.sounding)
        EXPECT_EQ(count, 0) << "pitch " << pitch << " hangs";
}

// "Play with composition" plays the song from the edited phrase with that phrase muted; the preview's end
// unmutes it. A library phrase mutes nothing and the song starts at 0.
TEST_F(MelodyPreview, PlayingWithTheCompositionMutesTheEditedPhraseUntilThePreviewEnds)
{
    std::unique_ptr<Song> song = hub_test::MakeSong(4);
    Track* track = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {});
    editor.SetSong(song.get());
    // The editor lets go of the song before it is deleted, however the test ends.
    struct song_reset
    {
        TESKEditor& editor;
        ~song_reset() { editor.SetSong(nullptr); }
    } reset{editor};
    PhraseInstance* placed =
        track->AddNewPhrase(std::make_unique<PhraseInstance>(melody->Definition()), 1024);
    ASSERT_NE(placed, nullptr);
    melody->EditPhraseInstance(placed);
    ASSERT_EQ(melody->CompositionInstance(), placed);
    editor.GetSongViewPort().SetTimelinePosition(3000);
    melody_heard heard;

    window->LockWindow();
    melody->PlayCompositionWithMelody();
    window->UnlockWindow();
    EXPECT_EQ(placed->muted, 1);
    EXPECT_EQ(editor.GetSongViewPort().Cursor(), 1024);
    window->LockWindow();
    melody->PreviewEnded();
    window->UnlockWindow();
    EXPECT_EQ(placed->muted, 0);
    HearMelodyBlocks(Hub(), 4, heard);

    PhraseDef library(*melody->Definition());
    library.name = "Saved Melody";
    melody->EditLibraryPhrase(library, "");
    window->LockWindow();
    melody->PlayCompositionWithMelody();
    window->UnlockWindow();
    EXPECT_EQ(editor.GetSongViewPort().Cursor(), 0);
    EXPECT_EQ(placed->muted, 0);
    editor.StopPlayback(false, false);
    HearMelodyBlocks(Hub(), 4, heard);
}

// With "Play back chords track" the chords track sounds with the melody, each chord for its own length at the
// chords velocity, in root position or led from the chord before; without it only the melody plays.
TEST_F(MelodyPreview, TheChordsTrackPlaysAlongWhenAsked)
{
    melody->SetChordsTrackEnabled(true);
    ASSERT_EQ(melody->chordsTrack.CountChords(), 2);
    Instrument strings;
    strings.name = "Strings";
    melody->previewChordsInstrument = [&strings] { return &strings; };
    melody->chordsVelocity = 77;
    const auto chordNotes = [](const melody_heard& heard)
    {
        std::vector<int> pitches;
        for (const auto& [pitch, velocity] : heard.velocities)
            if (velocity == 77) pitches.push_back(pitch);
        return pitches;
    };
    struct chords_case
    {
        int32_t play;
        int32_t rootPosition;
        std::set<int> second; // "Am" after "C" (60, 64, 67)
    };
    const std::vector<chords_case> cases = {
        {0, 1, {}},
        // Root position keeps every chord below G#4.
        {1, 1, {57, 60, 64}},
        // Voice leading holds C and E and moves G up to A.
        {1, 0, {60, 64, 69}},
    };
    for (const chords_case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.play << " " << c.rootPosition);
        melody->playChordsTrack = c.play;
        melody->chordsRootPosition = c.rootPosition;
        Send(FourCC("ME>>"));
        ASSERT_TRUE(melody->IsPreviewPlaying());
        melody_heard heard;
        HearMelodyBlocks(Hub(), 400, heard);
        const std::vector<int> chords = chordNotes(heard);
        if (c.play == 0)
            EXPECT_TRUE(chords.empty());
        else
        {
            ASSERT_EQ(chords.size(), 6u);
            EXPECT_EQ(std::set<int>(chords.begin(), chords.begin() + 3), (std::set<int>{60, 64, 67}));
            EXPECT_EQ(std::set<int>(chords.begin() + 3, chords.end()), c.second);
        }
        EXPECT_EQ(heard.noteOns.size() - chords.size(), PitchesIn(0, 2048).size()) << "the melody plays too";
        ASSERT_TRUE(WaitForPreviewEnd());
    }
}

// The melody is heard against the chords it was made for: they lie under it in the preview song's line
// whether the chords track is on, off (its chords kept) or played, and the edited phrase stays the page's.
TEST_F(MelodyPreview, ThePreviewLaysTheChordsUnderTheMelody)
{
    using Slot = std::tuple<int32_t, int32_t, int>; // start, length, chord root
    const auto slotsOf = [](Song& song)
    {
        std::vector<Slot> slots;
        const SongFragment* part = song.rootFragment->ChildAt(0);
        const SongFragment* line = part != nullptr ? part->ChildAt(0) : nullptr;
        for (int i = 0; line != nullptr && i < line->CountChildren(); ++i)
            slots.emplace_back(line->ChildAt(i)->start, line->ChildAt(i)->length,
                               line->ChildAt(i)->chord.root);
        return slots;
    };
    std::unique_ptr<Song> song = melody->CreatePreviewSong(&instrument);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(slotsOf(*song), (std::vector<Slot>{{0, 2048, 0}})) << "no chords yet: the phrase's own chord";

    struct chords_case
    {
        bool on;
        int32_t play;
    };
    for (const chords_case& c : {chords_case{true, 0}, chords_case{true, 1}, chords_case{false, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.play);
        melody->SetChordsTrackEnabled(c.on);
        melody->playChordsTrack = c.play;
        song = melody->CreatePreviewSong(&instrument);
        ASSERT_NE(song, nullptr);
        // "C" then "Am".
        EXPECT_EQ(slotsOf(*song), (std::vector<Slot>{{0, 1024, 0}, {1024, 1024, 9}}));
        EXPECT_EQ(song->GetTrackCount(), c.on && c.play != 0 ? 2 : 1);
        ASSERT_GT(song->GetTrack(0)->GetPhraseCount(), 0);
        EXPECT_NE(song->GetTrack(0)->GetPhrase(0), melody->WorkInstance()) << "the song plays a copy";
    }
}

// "Playback Options" offers the composition's tracks and the preview slots for the melody and the chords.
TEST_F(MelodyPreview, ThePlaybackOptionsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    // As the pop-up layer shows it: in a window of its own.
    UIElement* shown = melody->PreparePlaybackOptionsMenu();
    auto* layer = new UIKitWindow(&platform, PRect(0, 0, 480, 150), "playbackoptions", "Playback Options");
    layer->SetRootElement(shown, nullptr, true, false);
    layer->RequestLayout(shown, 0, 0);
    layer->RecalculateLayout2(true);
    PDrawSurface surface = WindowCanvas(480, 150);
    DrawElementTree(&surface, shown, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "melody_editor_playback_options"));
    layer->Quit();
}

// A play range edited on the ruler while the preview plays is taken at once.
TEST_F(MelodyPreview, ARangeEditedWhilePlayingIsTakenAtOnce)
{
    melody->loop = 1;
    Send(FourCC("ME>>"));
    ASSERT_TRUE(melody->IsPreviewPlaying());
    melody_heard before;
    HearMelodyBlocks(Hub(), 10, before);
    melody->playRangeOn = true;
    melody->playRangeStart = 1024;
    melody->playRangeEnd = 2048;
    window->LockWindow();
    melody->TimelineRangeChanged();
    window->UnlockWindow();
    // Once the pass under way is over, only the range comes round.
    melody_heard settling;
    HearMelodyBlocks(Hub(), 220, settling);
    melody_heard last;
    HearMelodyBlocks(Hub(), 188, last);
    const std::vector<int> second = PitchesIn(1024, 2048);
    ASSERT_FALSE(last.noteOns.empty());
    EXPECT_EQ(std::set<int>(last.noteOns.begin(), last.noteOns.end()),
              std::set<int>(second.begin(), second.end()));
    EXPECT_LE(last.noteOns.size(), second.size() + 1);
}

// Starting the preview stops the other pages' previews on the editor's hub; the composition (its first
// renderer) plays on.
TEST_F(MelodyPreview, StartingStopsTheOtherPreviewsButNotTheComposition)
{
    const auto playingRenderer = [this](void* key)
    {
        std::unique_ptr<Song> song = hub_test::MakeSong(8);
        hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {});
        auto* renderer = new RTSongRenderer(song.release(), true, false);
        Hub().AddRenderer(renderer, key);
        renderer->Prepare(0, 0, -1, true);
        return renderer;
    };
    char otherKey = 0;
    RTSongRenderer* composition = playingRenderer(nullptr);
    RTSongRenderer* other = playingRenderer(&otherKey);
    melody_heard heard;
    HearMelodyBlocks(Hub(), 2, heard);
    ASSERT_TRUE(composition->IsPlaying());
    ASSERT_TRUE(other->IsPlaying());

    Send(FourCC("ME>>"));
    ASSERT_TRUE(melody->IsPreviewPlaying());
    HearMelodyBlocks(Hub(), 2, heard);
    EXPECT_TRUE(composition->IsPlaying() && !composition->IsFinished()) << "the composition plays on";
    EXPECT_TRUE(!other->IsPlaying() || other->IsFinished()) << "the other preview stopped";
    EXPECT_TRUE(melody->IsPreviewPlaying());

    Send(FourCC("ME>>"));
    ASSERT_TRUE(WaitForPreviewEnd());
    Hub().RemoveAllRenderers();
}
