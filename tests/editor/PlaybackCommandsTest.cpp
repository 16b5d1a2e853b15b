// Play, Stop and the sections on the real playback engine: what the editor starts is what the host hears.
#include "editor/EditorCommandTable.h"
#include "editor/EditorPlaybackCommands.h"

#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"

#include "tests/editor/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace playback_commands_test
{

namespace
{
using namespace editor_playback;

// ---- where playback starts, loops and ends

struct SpanCase
{
    const char* label;
    int32_t cursor;
    int32_t selectionStart; // selectionEnd 0: no selection
    int32_t selectionEnd;
    bool loop;
    bool startFromSelection;
    bool stopAtSelectionEnd;
    int32_t start, loopStart, end;
    std::vector<int> firstEightBeats;
};

const SpanCase kSpanCases[] = {
    {"CursorWithoutSelection", 512, 0, 0, false, false, false, 512, 0, -1, {42, 43, 44, 45, 46, 47, 48, 49}},
    {"CursorAtTheEndStartsFromTheTop",
     8192,
     0,
     0,
     false,
     false,
     false,
     0,
     0,
     -1,
     {40, 41, 42, 43, 44, 45, 46, 47}},
    {"CursorPastTheEndStartsFromTheTop",
     9000,
     0,
     0,
     false,
     false,
     false,
     0,
     0,
     -1,
     {40, 41, 42, 43, 44, 45, 46, 47}},
    {"SelectionWithoutOptionsRunsToTheEnd",
     512,
     1024,
     2048,
     false,
     false,
     false,
     512,
     1024,
     -1,
     {42, 43, 44, 45, 46, 47, 48, 49}},
    {"LoopOverTheSelectionFromTheCursor",
     1536,
     1024,
     2048,
     true,
     false,
     false,
     1536,
     1024,
     2048,
     {46, 47, 44, 45, 46, 47, 44, 45}},
    {"LoopIgnoresStopAtSelectionEnd",
     1536,
     1024,
     2048,
     true,
     false,
     true,
     1536,
     1024,
     2048,
     {46, 47, 44, 45, 46, 47, 44, 45}},
    {"LoopWithoutSelectionLoopsTheSong",
     512,
     0,
     0,
     true,
     false,
     false,
     512,
     0,
     -1,
     {42, 43, 44, 45, 46, 47, 48, 49}},
    {"StartFromSelection",
     512,
     1024,
     2048,
     false,
     true,
     false,
     1024,
     1024,
     -1,
     {44, 45, 46, 47, 48, 49, 50, 51}},
    {"StopAtSelectionEnd", 512, 1024, 2048, false, false, true, 512, 1024, 2048, {42, 43, 44, 45, 46, 47}},
    {"SelectionFromStartToEnd", 3000, 1024, 2048, false, true, true, 1024, 1024, 2048, {44, 45, 46, 47}},
};

class PlaySongSpan : public testing::TestWithParam<SpanCase>
{
};

TEST_P(PlaySongSpan, StartsLoopsAndEndsWhereTheRulesSay)
{
    const SpanCase& c = GetParam();
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    PlaybackOptions& options = engine.editor.GetPlaybackOptions();
    options.startPlaybackFromTimelineSelection = c.startFromSelection;
    options.stopPlaybackAtTheEndOfTimelineSelection = c.stopAtSelectionEnd;
    model.SetCursor(c.cursor);
    if (c.selectionEnd > 0) model.SetSelection(c.selectionStart, c.selectionEnd);
    model.SetLoop(c.loop);

    engine.editor.PlaySong(nullptr);
    ASSERT_TRUE(engine.editor.IsSongPlaying());
    EXPECT_EQ(model.PlayState(), 1);
    EXPECT_EQ(engine.renderer->StartTick(), c.start);
    EXPECT_EQ(engine.renderer->LoopStartTick(), c.loopStart);
    EXPECT_EQ(engine.renderer->EndTick(), c.end);
    EXPECT_EQ(engine.renderer->IsLooping(), c.loop);
    EXPECT_EQ(engine.editor.GetPlaybackStartPosition(), c.start);

    engine.RunBeats(8);
    EXPECT_EQ(engine.NoteOnPitches(), c.firstEightBeats);
}

INSTANTIATE_TEST_SUITE_P(Rules, PlaySongSpan, testing::ValuesIn(kSpanCases),
                         [](const testing::TestParamInfo<SpanCase>& info)
                         { return std::string(info.param.label); });

TEST(PlaySong, TheClockFollowsWhetherTheSongPlaysToMIDIOnly)
{
    EditorOnEngine engine;
    engine.editor.PlaySong(nullptr);
    EXPECT_TRUE(engine.renderer->IsOnSequencerClock());
    engine.editor.StopPlayback(false, false);

    hub_test::AddNoteTrack(*engine.song, InstrumentKind::kVSTInstrument, 0x01, {});
    engine.editor.PlaySong(nullptr);
    EXPECT_FALSE(engine.renderer->IsOnSequencerClock()) << "a hosted instrument plays on the audio stream";
    engine.RunBeats(2);
    EXPECT_EQ(engine.NoteOnPitches(), (std::vector<int>{40, 41}));
}

// ---- controller resets at the start of the song

struct ResetCase
{
    const char* label;
    int32_t cursor;
    int32_t allControllers, pan, volume;
    std::vector<std::pair<int, int>> perChannel; // (controller, value) in order
};

const ResetCase kResetCases[] = {
    {"AllThreeAtTickZero", 0, 1, 1, 1, {{121, 0}, {10, 64}, {7, 100}}},
    {"OnlyTheOptionsSet", 0, 0, 1, 0, {{10, 64}}},
    {"NoneWhenAllOff", 0, 0, 0, 0, {}},
    {"NoneAwayFromTickZero", 256, 1, 1, 1, {}},
};

class ControllerResets : public testing::TestWithParam<ResetCase>
{
};

TEST_P(ControllerResets, GoToEveryChannelOfEveryMIDIPort)
{
    const ResetCase& c = GetParam();
    EditorOnEngine engine;
    // A second MIDI port (bus 2) and a hosted instrument, which has no MIDI port of its own.
    hub_test::AddNoteTrack(*engine.song, InstrumentKind::kMIDI, 0x21, {});
    hub_test::AddNoteTrack(*engine.song, InstrumentKind::kVSTInstrument, 0x35, {});
    PlaybackOptions& options = engine.editor.GetPlaybackOptions();
    options.sendMidiResetAllControllers = c.allControllers;
    options.sendMidiResetPan = c.pan;
    options.sendMidiResetVolume = c.volume;
    engine.editor.GetTransportModel().SetCursor(c.cursor);

    engine.editor.PlaySong(nullptr);
    engine.Run(1);

    std::vector<hub_test::SentEvent> resets;
    for (const hub_test::SentEvent& e : engine.events)
        if ((e.status & 0xF0) == 0xB0 && (e.data1 == 121 || e.data1 == 10 || e.data1 == 7))
            resets.push_back(e);
    std::vector<hub_test::SentEvent> expected;
    if (!c.perChannel.empty())
        for (uint8_t port : {0, 2})
            for (uint8_t channel = 0; channel < 16; ++channel)
                for (const auto& [controller, value] : c.perChannel)
                    expected.push_back({0, static_cast<uint8_t>(0xB0 | channel),
                                        static_cast<uint8_t>(controller), static_cast<uint8_t>(value), port,
                                        0});
    ASSERT_EQ(resets.size(), expected.size());
    for (size_t i = 0; i < resets.size(); ++i)
    {
        EXPECT_EQ(resets[i].frame, 0) << i;
        EXPECT_EQ(resets[i].status, expected[i].status) << i;
        EXPECT_EQ(resets[i].data1, expected[i].data1) << i;
        EXPECT_EQ(resets[i].data2, expected[i].data2) << i;
        EXPECT_EQ(resets[i].port, expected[i].port) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ControllerResets, testing::ValuesIn(kResetCases),
                         [](const testing::TestParamInfo<ResetCase>& info)
                         { return std::string(info.param.label); });

TEST(ControllerResets, NoneForASongWithoutAMIDITrack)
{
    EditorOnEngine engine;
    engine.song->GetTrack(0)->instrument.kind = InstrumentKind::kVSTInstrument;
    engine.editor.PlaySong(nullptr);
    engine.Run(2);
    for (const hub_test::SentEvent& e : engine.events)
        EXPECT_NE(e.status & 0xF0, 0xB0) << "controller " << int(e.data1);
}

// ---- stopping

TEST(StopPlayback, WhileStoppedTheCursorStepsBackToTheSelectionThenToTheStart)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    int wholeComposition = 0;
    engine.editor.GetSongViewPort().Bind(
        [&](TransportChange change) { wholeComposition += change == TransportChange::WholeComposition; });
    model.SetSelection(1024, 2048);
    model.SetCursor(1500);

    engine.editor.StopPlayback(false, false);
    EXPECT_EQ(model.Cursor(), 1024);
    EXPECT_EQ(wholeComposition, 0);
    engine.editor.StopPlayback(false, false);
    EXPECT_EQ(model.Cursor(), 0);
    EXPECT_EQ(wholeComposition, 1) << "the whole composition becomes the active view";

    model.SetCursor(700);
    engine.editor.StopPlayback(false, true);
    EXPECT_EQ(model.Cursor(), 700) << "keep the cursor";
    model.ClearSelection();
    engine.editor.StopPlayback(false, false);
    EXPECT_EQ(model.Cursor(), 0);
    EXPECT_FALSE(engine.editor.IsSongPlaying());
}

struct StopCase
{
    const char* label;
    bool toggle;
    bool returnToStart;
    int32_t expectedCursor; // -1: where playback got to
};

const StopCase kStopCases[] = {
    {"StaysWherePlaybackGot", false, false, -1},
    {"ReturnsToTheStartWithTheOption", false, true, 512},
    {"ToggleAlwaysReturnsToTheStart", true, false, 512},
};

class StopWhilePlaying : public testing::TestWithParam<StopCase>
{
};

TEST_P(StopWhilePlaying, ReleasesPlayRunsTheCallbackOnceAndPlacesTheCursor)
{
    const StopCase& c = GetParam();
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    engine.editor.GetPlaybackOptions().cursorJumpsToPlaybackStartWhenStopped = c.returnToStart;
    model.SetCursor(512);
    int stops = 0;
    engine.editor.PlaySong([&] { ++stops; });
    engine.RunBeats(2);

    engine.editor.StopPlayback(c.toggle, false);
    EXPECT_FALSE(engine.editor.IsSongPlaying());
    EXPECT_EQ(model.PlayState(), 0);
    EXPECT_EQ(stops, 1);
    if (c.expectedCursor >= 0)
    {
        EXPECT_EQ(model.Cursor(), c.expectedCursor);
    }
    else
    {
        EXPECT_GE(model.Cursor(), 1000);
        EXPECT_LE(model.Cursor(), 1024);
    }
    EXPECT_EQ(model.ReturnPosition(), EditorTransportModel::kNoReturnPosition) << "used up";

    // The song falls silent: the next blocks send no new notes.
    const size_t before = engine.events.size();
    engine.RunBeats(2);
    EXPECT_TRUE(engine.NoteOnPitches(before).empty());
    engine.editor.StopPlayback(false, false);
    EXPECT_EQ(stops, 1) << "the callback is used up";
}

INSTANTIATE_TEST_SUITE_P(Rules, StopWhilePlaying, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info)
                         { return std::string(info.param.label); });

TEST(StopPlayback, TheToggleStartsAStoppedSong)
{
    EditorOnEngine engine;
    engine.editor.GetTransportModel().SetCursor(256);
    engine.editor.StopPlayback(true, false);
    EXPECT_TRUE(engine.editor.IsSongPlaying());
    engine.RunBeats(1);
    EXPECT_EQ(engine.NoteOnPitches(), std::vector<int>{41});
}

TEST(PlaySong, IsAToggleThatDropsTheSecondCallback)
{
    EditorOnEngine engine;
    int first = 0, second = 0;
    engine.editor.PlaySong([&] { ++first; });
    engine.editor.PlaySong([&] { ++second; });
    EXPECT_FALSE(engine.editor.IsSongPlaying());
    EXPECT_EQ(first, 1);
    engine.editor.PlaySong(nullptr);
    engine.editor.StopPlayback(false, false);
    EXPECT_EQ(second, 0);
}

TEST(PlaySong, ARefusedHubLockStartsNothingAndShowsNothing)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    std::vector<int32_t> shown;
    engine.editor.GetTransportPort().Bind(
        [&](TransportChange change)
        {
            if (change == TransportChange::PlayState) shown.push_back(model.PlayState());
        });
    // Some other thread is tearing the playback objects down.
    engine.hub.RendererLock().SetBlockingThread(0xFFFFFFF0u);
    int stops = 0;
    engine.editor.PlaySong([&] { ++stops; });
    EXPECT_FALSE(engine.renderer->IsPlaying());
    EXPECT_EQ(model.PlayState(), 0);
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 0})) << "the button is put back as it was";
    engine.Run(4);
    EXPECT_TRUE(engine.events.empty()) << "not even the controller resets";

    engine.hub.RendererLock().SetBlockingThread(0);
    engine.editor.PlaySong(nullptr);
    engine.editor.StopPlayback(false, false);
    EXPECT_EQ(stops, 0) << "the refused start's callback was dropped";
}

TEST(PlaySong, InLiveModePlayAndStopOnlyEndTheLiveRenderer)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    RTSongRenderer live(engine.song.get(), false, false);
    live.Prepare(0, 0, -1, false);
    engine.editor.SetLiveRenderer(&live);
    model.SetEditingMode(EditorTransportModel::kLiveMode);

    for (int round = 0; round < 2; ++round)
    {
        engine.editor.GetLiveKeys()[60] = 1;
        int stops = 0;
        if (round == 0)
            engine.editor.PlaySong([&] { ++stops; });
        else
            engine.editor.StopPlayback(true, false);
        EXPECT_FALSE(live.IsPlaying()) << round;
        EXPECT_EQ(engine.editor.GetLiveKeys()[60], 0) << round;
        EXPECT_FALSE(engine.renderer->IsPlaying()) << round;
        EXPECT_EQ(model.PlayState(), 0) << round;
        EXPECT_EQ(stops, 0) << round;
        live.Prepare(0, 0, -1, false);
    }
}

TEST(PlaySong, TheSongsEndReleasesPlayAndRunsTheCallback)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    model.SetCursor(8192 - 2 * kBeat);
    int stops = 0;
    engine.editor.PlaySong([&] { ++stops; });
    engine.editor.ServicePlayback();
    EXPECT_EQ(model.PlayState(), 1) << "still playing";
    engine.RunBeats(3);
    EXPECT_FALSE(engine.renderer->IsPlaying());
    engine.editor.ServicePlayback();
    EXPECT_EQ(model.PlayState(), 0);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(model.Cursor(), 8192);
}

TEST(PlaySong, TheMetronomeSoundsExactlyWhenItsSwitchIsOn)
{
    EditorOnEngine engine;
    engine.editor.PlaySong(nullptr);
    EXPECT_EQ(engine.song->GetTrackByID(Track::kPreviewTrackId), nullptr)
        << "no metronome made to stay muted";
    engine.editor.StopPlayback(false, false);

    engine.editor.GetTransportModel().SetMetronome(true);
    engine.editor.PlaySong(nullptr);
    Track* metronome = engine.song->GetTrackByID(Track::kPreviewTrackId);
    ASSERT_NE(metronome, nullptr);
    EXPECT_FALSE(metronome->IsMuted());
    engine.RunBeats(1);
    bool clicked = false;
    for (const hub_test::SentEvent& e : engine.events)
        clicked |= e.status == 0x99 && e.data2 > 0;
    EXPECT_TRUE(clicked);
    engine.editor.StopPlayback(false, false);

    engine.editor.GetTransportModel().SetMetronome(false);
    engine.editor.PlaySong(nullptr);
    EXPECT_TRUE(metronome->IsMuted());
}

// ---- sections

TEST(PlaySongSection, SelectsPlaysAndStopsAtTheSectionsEndWithoutTouchingTheOption)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    engine.editor.GetTransportModel().SetCursor(4096);
    engine.editor.PlaySong(nullptr);
    engine.RunBeats(1);
    const size_t before = engine.NoteOnPitches().size();

    int stops = 0;
    engine.editor.PlaySongSection(1024, 1536, 1, false, [&] { ++stops; });
    EXPECT_TRUE(model.HasValidSelection());
    EXPECT_EQ(model.SelectionStart(), 1024);
    EXPECT_EQ(model.SelectionEnd(), 1536);
    EXPECT_EQ(model.Cursor(), 1024);
    EXPECT_EQ(engine.editor.GetPlaybackOptions().stopPlaybackAtTheEndOfTimelineSelection, 0);
    engine.RunBeats(4);
    const std::vector<int> pitches = engine.NoteOnPitches();
    EXPECT_EQ(std::vector<int>(pitches.begin() + static_cast<long>(before), pitches.end()),
              (std::vector<int>{44, 45}));
    engine.editor.ServicePlayback();
    EXPECT_EQ(stops, 1);

    engine.editor.PlaySongSection(1024, 1536, 1, true, nullptr);
    engine.RunBeats(3);
    EXPECT_GT(engine.NoteOnPitches().size(), pitches.size() + 2) << "runs past the section's end";
    engine.editor.StopPlayback(false, false);

    engine.editor.PlaySongSection(2048, 2560, 0, false, [&] { ++stops; });
    EXPECT_FALSE(engine.editor.IsSongPlaying());
    EXPECT_EQ(model.Cursor(), 2048);
    engine.editor.StopPlayback(false, false);
    EXPECT_EQ(stops, 1) << "play mode 0 drops the callback";
}

TEST(PlaySongSection, ARefusedSongLockLeavesSelectionAndCursorButStillPlays)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    model.SetCursor(300);
    engine.song->trackLock.SetBlockingThread(0xFFFFFFF0u);
    engine.editor.PlaySongSection(1024, 1536, 1, false, nullptr);
    EXPECT_FALSE(model.HasSelectionFlag());
    EXPECT_EQ(model.Cursor(), 300);
    EXPECT_TRUE(engine.editor.IsSongPlaying());
    EXPECT_EQ(engine.renderer->StartTick(), 300);
    engine.editor.StopPlayback(false, false);
    engine.song->trackLock.SetBlockingThread(0);
}

TEST(CutTrackNotesInSpan, StopsTheTracksNotesWhenTheSpanIsAtThePlayPosition)
{
    struct Case
    {
        int32_t start, end;
        bool cut;
    };
    // Playback stands just after tick 1024.
    const Case cases[] = {{1100, 2000, true}, {900, 1100, true}, {0, 1024, false}, {1400, 2000, false}};
    for (const Case& c : cases)
    {
        EditorOnEngine engine;
        engine.editor.GetTransportModel().SetCursor(512);
        engine.editor.PlaySong(nullptr);
        engine.RunBeats(2);
        engine.Run(1);
        const size_t before = engine.events.size();
        engine.editor.CutTrackNotesInSpan(c.start, c.end, engine.song->GetTrack(0));
        engine.Run(1);
        bool cut = false;
        for (size_t i = before; i < engine.events.size(); ++i)
            cut |= engine.events[i].status == 0xB0 && engine.events[i].data1 == 123;
        EXPECT_EQ(cut, c.cut) << c.start << ".." << c.end;
    }
}

// A phrase edited while the song plays through it: the notes the track holds are cut, since the edit may
// have taken away the releases they wait for. Only the edited track is cut, and an edit past the playing
// cursor cuts nothing.
TEST(CutTrackNotesInSpan, ANoteHeldUnderTheCursorIsCutWhenItsPhraseIsEdited)
{
    EditorOnEngine engine;
    // The composition opens in the editor, with a note held over its first four bars on channel 2.
    Song* song = engine.song.release();
    Track* held = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 1, {{0, 4096, 72}});
    EditorPlaybackLinks links;
    links.hub = &engine.hub;
    links.output = &engine.output;
    links.song = [&engine] { return engine.editor.GetSong(); };
    engine.editor.ConnectPlayback(links);
    engine.editor.Options().autoSave = 0;
    engine.editor.ReplaceSong(song, false, nullptr);
    engine.editor.PlaySong(nullptr);
    engine.RunBeats(2);
    const auto cuts = [&](int channel, size_t from)
    {
        int count = 0;
        for (size_t i = from; i < engine.events.size(); ++i)
            count += engine.events[i].status == (0xB0 | channel) && engine.events[i].data1 == 123;
        return count;
    };
    int held72 = 0;
    for (const hub_test::SentEvent& e : engine.events)
        held72 += e.status == 0x91 && e.data1 == 72 && e.data2 > 0;
    ASSERT_EQ(held72, 1) << "the long note sounds";

    size_t before = engine.events.size();
    {
        PAutoLock guard(song->trackLock);
        held->MarkDirty(6144, 8192, false);
    }
    engine.Run(1);
    EXPECT_EQ(cuts(1, before), 0) << "an edit past the cursor";

    before = engine.events.size();
    {
        PAutoLock guard(song->trackLock);
        held->phrases.ItemAt(0)->definition.notes.EventAt(0).expr = 0.5f;
        held->MarkDirty(0, Track::kWholeTrackEnd, true);
    }
    engine.Run(1);
    EXPECT_EQ(cuts(1, before), 1) << "the held note is cut";
    EXPECT_EQ(cuts(0, before), 0) << "the other track plays on";

    engine.editor.StopPlayback(false, false);
    engine.hub.RemoveAllRenderers();
}

// ---- the transport codes

TEST(PlaybackCommands, TransportCodesPlayStopLoopAndSeek)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    EditorCommandTable table;
    AddPlaybackCommands(table);
    auto send = [&](const char(&code)[5])
    {
        PMessage message(FourCC(code));
        return table.Dispatch(engine.editor, message);
    };

    EXPECT_TRUE(send("PLAY"));
    EXPECT_TRUE(engine.editor.IsSongPlaying());
    EXPECT_TRUE(send("PLAY"));
    EXPECT_FALSE(engine.editor.IsSongPlaying());

    // With a selection, 'PLLO' loops it.
    model.SetSelection(1024, 1536);
    model.SetCursor(1024);
    EXPECT_TRUE(send("PLLO"));
    EXPECT_TRUE(model.Loop());
    EXPECT_TRUE(model.Region());
    EXPECT_TRUE(engine.renderer->IsLooping());
    EXPECT_EQ(engine.renderer->EndTick(), 1536);
    EXPECT_TRUE(send("TLOP"));
    EXPECT_FALSE(model.Loop());
    EXPECT_FALSE(engine.renderer->IsLooping());
    EXPECT_TRUE(send("PLLO"));
    EXPECT_FALSE(engine.editor.IsSongPlaying());

    PMessage seek(FourCC("sTim"));
    seek.AddInt32("position", 3072);
    EXPECT_TRUE(table.Dispatch(engine.editor, seek));
    EXPECT_EQ(engine.renderer->StartTick(), 3072);

    // 'XUPd' follows the host's position while the editor does not play; that move is the host's, so the
    // plug-in's relative sync keeps its start. A move of the user's is counted.
    const uint32_t movesBefore = engine.editor.CursorMovesByUser();
    PMessage position(FourCC("XUPd"));
    position.AddInt64("samplepos", engine.song->TicksToTime(2048));
    EXPECT_TRUE(table.Dispatch(engine.editor, position));
    EXPECT_EQ(model.Cursor(), 2048);
    EXPECT_EQ(engine.editor.CursorMovesByUser(), movesBefore);

    model.SetCursor(0);
    EXPECT_EQ(engine.editor.CursorMovesByUser(), movesBefore + 1);
    EXPECT_TRUE(send("STO2"));
    EXPECT_TRUE(engine.editor.IsSongPlaying());
    EXPECT_TRUE(send("Pani"));
    EXPECT_FALSE(engine.editor.IsSongPlaying());
    EXPECT_EQ(model.PlayState(), 0);
    EXPECT_TRUE(send("STOP"));
}

// The song view's word that playback ended ('Sto0') is the program's move of the cursor, not the user's: the
// plug-in's relative sync keeps its start over it. On a loaded machine the window may take it only after a
// host locate posted later (the host stopped and moved back to 0): the cursor then stays at the host's place.
TEST(PlaybackCommands, AnEndOfPlaybackIsNoMoveOfTheUsersNorUndoesALaterHostLocate)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    EditorCommandTable table;
    AddPlaybackCommands(table);
    const int32_t songEnd = 4096;
    auto ended = [&](uint32_t locatesBefore)
    {
        PMessage message(FourCC("Sto0"));
        message.AddInt32("newpos", songEnd);
        message.AddInt32("locates", static_cast<int32_t>(locatesBefore));
        return table.Dispatch(engine.editor, message);
    };
    auto locate = [&](int32_t tick)
    {
        PMessage message(FourCC("XUPd"));
        message.AddInt64("samplepos", engine.song->TicksToTime(tick));
        message.AddInt32("locate", static_cast<int32_t>(engine.editor.NoteHostLocate()));
        return table.Dispatch(engine.editor, message);
    };
    const uint32_t movesBefore = engine.editor.CursorMovesByUser();

    // In order: the end puts the cursor at the song's end, the locate after it at the host's place.
    model.SetCursorQuietly(1024);
    ASSERT_TRUE(ended(engine.editor.HostLocatesPosted()));
    EXPECT_EQ(model.Cursor(), songEnd);
    ASSERT_TRUE(locate(0));
    EXPECT_EQ(model.Cursor(), 0);
    EXPECT_EQ(engine.editor.CursorMovesByUser(), movesBefore);

    // Taken late: the end was posted before the locate that the window has already applied.
    const uint32_t atEnd = engine.editor.HostLocatesPosted();
    ASSERT_TRUE(locate(512));
    ASSERT_TRUE(ended(atEnd));
    EXPECT_EQ(model.Cursor(), 512) << "a stale end of playback moved the cursor over the host's locate";
    EXPECT_EQ(engine.editor.CursorMovesByUser(), movesBefore);
    EXPECT_EQ(model.PlayState(), 0);
}

} // namespace
} // namespace playback_commands_test
