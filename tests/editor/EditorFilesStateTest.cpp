/*
 * Checks how editor settings travel inside a composition. WriteEditorState puts the transport,
 * view, keyboard and preview settings into a Song, and ReadEditorState takes them back out,
 * bounding or skipping what does not fit. The tests set values on the fixture's editor, pass them
 * through a Song or a file on disk, and overwrite the editor's copies in between, so that a match
 * afterwards must come from the song. The editor and the AIHelper singleton keep their state
 * between steps, so a test resets what an earlier step or loop pass may have left there.
 */
#include "tests/editor/EditorFilesFixture.h"

#include "ai/AIHelper.h"
#include "editor/timeline/TimeFormat.h"
#include "model/song/SongFragment.h"

#include <cmath>
#include <limits>

// A full round trip through the file commands: set unusual values, save, overwrite them with
// others, open the file, compare. A setting added to the saved state needs a line in three places
// here, since without the reset in the middle the last check would pass even if nothing was read.
TEST_F(EditorFilesTest, EditorStateTravelsWithTheSavedComposition)
{
    EditorTransportModel& transport = editor->GetTransportModel();
    transport.SetLoop(true);
    transport.SetSelection(1024, 2048);
    transport.SetRegion(true);
    transport.SetCursor(1536);
    transport.SetSpeed(2);
    // This is a reference to the editor's own state, not a copy. The reset and the checks after
    // opening both go through it, so it has to stay a reference.
    SongViewState& view = editor->HeldViewState();
    view.primaryTimeFormat = 2;
    view.secondaryTimeFormat = 1;
    view.pixelsPerBeat = 48;
    view.activeViewPath.SetTo("/Part 1/Line 1");
    EditorPreferences& keyboard = editor->Preferences();
    editor->Keyboard().SetKeyboardOpen(true);
    keyboard.virtual_keyboard_minnote = 48;
    keyboard.virtual_keyboard_maxnote = 84;
    keyboard.virtual_keyboard_size = 7.5f;
    keyboard.virtual_keyboard_position = PPoint(20, 30);
    PreviewInstrumentSetting& chordPreview =
        editor->Options().previews[static_cast<size_t>(PreviewRole::Chord)];
    chordPreview.group.SetTo("Piano");
    chordPreview.instrument.SetTo("Grand");
    chordPreview.channel = 3;
    editor->HeldPreviews()[4] = PreviewSetting{"Click", "Wood", 10}; // the metronome's, held as read

    const std::string path = scratch / "State.vqCOMP";
    PostWithFile(file_command::kSaveAsChosen, path);
    // Assigning a fresh SongViewState clears the formats, the zoom and the path in one go, inside
    // the editor itself.
    view = SongViewState();
    transport.SetLoop(false);
    transport.SetSpeed(1);
    editor->Keyboard().SetKeyboardOpen(false);
    keyboard.virtual_keyboard_minnote = 0;
    keyboard.virtual_keyboard_maxnote = 127;
    keyboard.virtual_keyboard_size = 6;
    keyboard.virtual_keyboard_position = PPoint(0, 0);
    chordPreview = PreviewInstrumentSetting();
    editor->HeldPreviews()[4] = PreviewSetting();
    // A new composition takes the place of the saved one, so the open below really has to load the
    // song again.
    Post(file_command::kNew);

    PostWithFile(file_command::kOpen, path);
    EXPECT_TRUE(transport.Loop());
    EXPECT_TRUE(transport.Region());
    EXPECT_TRUE(transport.HasValidSelection());
    EXPECT_EQ(transport.SelectionStart(), 1024);
    EXPECT_EQ(transport.SelectionEnd(), 2048);
    EXPECT_EQ(transport.Cursor(), 1536);
    // Speed has to differ from the 1 set before opening, or this would not show that it was read.
    EXPECT_EQ(transport.Speed(), 2);
    // The song plays at the speed the transport shows: its tempo map is built with it.
    Song* opened = editor->GetSong();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->tempoMapOption, 2);
    // Taken while the map still runs at option 2. The same 1024 ticks are measured again at option
    // 1 and must last exactly twice as long: 500 units here would mean 1000 there.
    const int64_t twiceAsFast = opened->TicksToTime(1024);
    opened->tempoMapOption = 1;
    // Needed after changing the option by hand, so that the second measurement uses a map built
    // for option 1.
    opened->UpdateTempoMap();
    EXPECT_EQ(opened->TicksToTime(1024), 2 * twiceAsFast);
    EXPECT_EQ(view.primaryTimeFormat, 2);
    EXPECT_EQ(view.secondaryTimeFormat, 1);
    EXPECT_FLOAT_EQ(view.pixelsPerBeat, 48);
    EXPECT_EQ(view.activeViewPath, "/Part 1/Line 1");
    EXPECT_TRUE(editor->Keyboard().IsKeyboardOpen());
    EXPECT_EQ(keyboard.virtual_keyboard_minnote, 48);
    EXPECT_EQ(keyboard.virtual_keyboard_maxnote, 84);
    EXPECT_FLOAT_EQ(keyboard.virtual_keyboard_size, 7.5f);
    EXPECT_FLOAT_EQ(keyboard.virtual_keyboard_position.x, 20);
    const PreviewInstrumentSetting& chord =
        editor->Options().previews[static_cast<size_t>(PreviewRole::Chord)];
    EXPECT_EQ(chord.instrument, "Grand");
    EXPECT_EQ(chord.channel, 3);
    EXPECT_EQ(editor->HeldPreviews()[4].name, "Wood");

    // The whole composition as the viewed fragment is "/".
    Song song;
    // The empty path is how the editor holds the whole composition. It is written as "/", and the
    // empty default passed to Get below keeps a missing key from looking like a match.
    view.activeViewPath.SetTo("");
    editor->WriteEditorState(&song);
    EXPECT_EQ(song.viewState.Get<PString>("active_view_path", PString()), "/");
}

// Table test: a row puts a few keys into a fresh song, reads it, and checks the editor. Keys that
// belong together, such as the two range ends or the four rectangle sides, take effect as a group,
// so a row with part of a group must leave the earlier value standing.
TEST_F(EditorFilesTest, StateReadFromASongIsClampedAndIncompleteGroupsAreSkipped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        // KeyedValue keeps the type it was given, which is why the rows spell out int32_t,
        // int16_t, double or PString: the reader has to cope with the type as well as the value.
        std::vector<std::pair<const char*, KeyedValue>> keys;
        std::function<void(TESKEditor&)> check;
    };
    const std::vector<Row> rows = {
        {"equal range is no selection",
         {{"range_start", int32_t(480)}, {"range_stop", int32_t(480)}},
         [](TESKEditor& e) { EXPECT_FALSE(e.GetTransportModel().HasValidSelection()); }},
        {"negative start is no selection",
         {{"range_start", int32_t(-1)}, {"range_stop", int32_t(960)}},
         [](TESKEditor& e) { EXPECT_FALSE(e.GetTransportModel().HasValidSelection()); }},
        {"stop 0 is no selection",
         {{"range_start", int32_t(0)}, {"range_stop", int32_t(0)}},
         [](TESKEditor& e) { EXPECT_FALSE(e.GetTransportModel().HasValidSelection()); }},
        {"loop without region changes neither",
         {{"loop_mode", int32_t(1)}},
         [](TESKEditor& e) { EXPECT_FALSE(e.GetTransportModel().Loop()); }},
        {"region without a selection is forced off",
         {{"loop_mode", int32_t(1)}, {"region_mode", int32_t(1)}},
         [](TESKEditor& e)
         {
             // Here both mode keys are present, so the loop is taken over, unlike in the row above
             // where loop_mode stood alone. Region was asked for too, but without a range it ends
             // up off.
             EXPECT_TRUE(e.GetTransportModel().Loop());
             EXPECT_FALSE(e.GetTransportModel().Region());
         }},
        {"tiny zoom becomes 1",
         {{"songview_pixels_per_beat", 0.25f}},
         [](TESKEditor& e) { EXPECT_FLOAT_EQ(e.HeldViewState().pixelsPerBeat, 1); }},
        {"zoom that is not a number becomes 1",
         {{"songview_pixels_per_beat", nan}},
         [](TESKEditor& e) { EXPECT_FLOAT_EQ(e.HeldViewState().pixelsPerBeat, 1); }},
        {"huge zoom is bounded",
         {{"songview_pixels_per_beat", 1e30f}},
         [](TESKEditor& e) { EXPECT_LE(e.HeldViewState().pixelsPerBeat, 4096); }},
        {"three rectangle keys leave the rectangle",
         {{"songview_datarectangle_left", 1.0f},
          {"songview_datarectangle_top", 2.0f},
          {"songview_datarectangle_right", 3.0f}},
         [](TESKEditor& e) { EXPECT_FLOAT_EQ(e.HeldViewState().dataRectLeft, 7); }},
        {"cursor before the song starts at 0, speed is bounded, any number type reads",
         {{"timeline_position", int64_t(-50)}, {"playback_speed", double(1e9)}, {"primary_timeformat", true}},
         [](TESKEditor& e)
         {
             // Traced: -50 is raised to 0, a speed of 1e9 is lowered to 4, and the bool true reads
             // as format 1.
             EXPECT_EQ(e.GetTransportModel().Cursor(), 0);
             EXPECT_EQ(e.GetTransportModel().Speed(), 4);
             EXPECT_EQ(e.HeldViewState().primaryTimeFormat, 1);
         }},
        {"a text where a number belongs reads as 0",
         {{"secondary_timeformat", PString("three")}},
         [](TESKEditor& e) { EXPECT_EQ(e.HeldViewState().secondaryTimeFormat, 0); }},
        {"a path naming no fragment keeps the view",
         {{"active_view_path", PString("/Part 9")}},
         [](TESKEditor& e) { EXPECT_EQ(e.HeldViewState().activeViewPath, "/Part 1"); }},
        {"keyboard closed still takes its settings, notes clamped, missing ones zero",
         {{"kb_open", false}, {"kb_minnote", int16_t(300)}, {"kb_maxnote", int16_t(-4)}, {"kb_size", 100.0f}},
         [](TESKEditor& e)
         {
             const EditorPreferences& k = e.Preferences();
             EXPECT_FALSE(e.Keyboard().IsKeyboardOpen());
             // The pair 300 and -4 ends as the full range, 0 to 127.
             EXPECT_EQ(k.virtual_keyboard_minnote, 0);
             EXPECT_EQ(k.virtual_keyboard_maxnote, 127);
             EXPECT_FLOAT_EQ(k.virtual_keyboard_size, 32);
             // The loop below sets the position to 5, 5 first, so 0 shows that a missing keyboard
             // key overwrites the old setting instead of keeping it.
             EXPECT_FLOAT_EQ(k.virtual_keyboard_position.x, 0);
             EXPECT_EQ(k.source_track_id, 0);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EditorTransportModel& transport = editor->GetTransportModel();
        // The rows share one editor, so whatever the previous row switched on is cleared here.
        transport.SetLoop(false);
        transport.SetRegion(false);
        transport.ClearSelection();
        SongViewState& view = editor->HeldViewState();
        view = SongViewState();
        // 7 and the path below are marker values: rows whose keys must be ignored check that they
        // are still there.
        view.dataRectLeft = 7;
        view.activeViewPath.SetTo("/Part 1");
        // Opened first, so that the row with kb_open false has something to close.
        editor->Keyboard().SetKeyboardOpen(true);
        editor->Preferences().virtual_keyboard_position = PPoint(5, 5);
        // A new song for every row, so that keys from earlier rows cannot complete a group.
        std::unique_ptr<Song> song(editor->CreateDefaultComposition());
        for (const auto& [key, value] : row.keys)
            song->viewState.Set(key, value);
        editor->ReadEditorState(song.get());
        // The keyboard's panel opens or closes on the window's thread, which sets the open flag again: the
        // checks and the next row's settings wait for it.
        Drain();
        row.check(*editor);
    }
}

// A song with an empty viewState is left alone as a whole: its previews are skipped even though
// they are filled in. One view key is enough for the same previews to be taken over.
TEST_F(EditorFilesTest, SongWithoutViewStateChangesNothingNotEvenThePreviews)
{
    editor->GetTransportModel().SetCursor(999);
    editor->HeldPreviews()[1] = PreviewSetting{"Drums", "Kit", 9};
    std::unique_ptr<Song> song(editor->CreateDefaultComposition());
    std::array<PreviewSetting, kPreviewKinds> stored;
    stored[1] = PreviewSetting{"Other", "Kit 2", 4};
    song->SetPreviewSettings(stored);
    editor->ReadEditorState(song.get());
    EXPECT_EQ(editor->GetTransportModel().Cursor(), 999);
    EXPECT_EQ(editor->HeldPreviews()[1].group, "Drums");

    // With view state, only previews that name both group and instrument change.
    song->viewState.Set("timeline_position", int32_t(5));
    // The empty group makes this entry incomplete, so slot 2 keeps what the editor holds, while
    // slot 1, complete, is replaced in the same read.
    stored[2] = PreviewSetting{"", "Lonely", 2};
    editor->HeldPreviews()[2] = PreviewSetting{"Keep", "This", 1};
    song->SetPreviewSettings(stored);
    editor->ReadEditorState(song.get());
    EXPECT_EQ(editor->HeldPreviews()[1].group, "Other");
    EXPECT_EQ(editor->HeldPreviews()[1].channel, 4);
    EXPECT_EQ(editor->HeldPreviews()[2].name, "This");
}

TEST_F(EditorFilesTest, WithoutATimelineTheFormatsWrittenAreTheTimelinesFirstOnesOrThoseRead)
{
    std::unique_ptr<Song> song(editor->CreateDefaultComposition());
    editor->WriteEditorState(song.get());
    // The -1 default stands for a missing key, so these checks also prove that both formats were
    // written.
    EXPECT_EQ(song->viewState.Get<int32_t>("primary_timeformat", -1), time_format::kBarsBeatsHundredths);
    EXPECT_EQ(song->viewState.Get<int32_t>("secondary_timeformat", -1), time_format::kHoursThousandths);

    // A format read from a composition travels on, even one no list has (20 lies beyond the clock codes).
    song->viewState.Set("primary_timeformat", int32_t(time_format::kBeatsSixteenths));
    song->viewState.Set("secondary_timeformat", int32_t(40));
    editor->ReadEditorState(song.get());
    // Written into a second song, so the formats found there can only have come through the
    // editor.
    std::unique_ptr<Song> saved(editor->CreateDefaultComposition());
    editor->WriteEditorState(saved.get());
    EXPECT_EQ(saved->viewState.Get<int32_t>("primary_timeformat", -1), time_format::kBeatsSixteenths);
    EXPECT_EQ(saved->viewState.Get<int32_t>("secondary_timeformat", -1), 40);
}

TEST_F(EditorFilesTest, TheChatTravelsInTheCompositionOnlyWhenKeptThere)
{
    // Of the three settings only 2 puts the chat into the song; 1 and 0 leave the key out, and
    // reading such a song must not touch the running chat.
    for (const int8_t keep : {int8_t(2), int8_t(1), int8_t(0)})
    {
        SCOPED_TRACE(keep);
        editor->Preferences().ai_restore_last_chat_messages = keep;
        AIHelper& assistant = AIHelper::Get();
        assistant.Reset();
        assistant.fConversation.Add(PString("user|a bridge in F"));
        std::unique_ptr<Song> song(editor->CreateDefaultComposition());
        editor->WriteEditorState(song.get());
        EXPECT_EQ(song->viewState.Find("ai_chat") != nullptr, keep == 2);

        // Through the composition file, into a session whose chat is something else.
        const std::string path = scratch / "Chat.vqCOMP";
        ASSERT_EQ(song->Save(path.c_str()), 0);
        Song reread;
        ASSERT_EQ(reread.Load(path.c_str()), 0);
        // The chat is replaced by another one before reading, so the text found afterwards tells
        // whether it came from the file or stayed.
        assistant.Reset();
        assistant.fConversation.Add(PString("user|something else"));
        editor->ReadEditorState(&reread);
        // One item in either case: a chat that is read replaces the current one and is not
        // appended to it.
        ASSERT_EQ(assistant.fConversation.CountItems(), 1);
        EXPECT_EQ(*assistant.fConversation.ItemAt(0),
                  keep == 2 ? "user|a bridge in F" : "user|something else");
    }
    // The assistant is shared by the whole process, so its chat is emptied for the tests that
    // follow.
    AIHelper::Get().Reset();
}
