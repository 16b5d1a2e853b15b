// Presses on the song view reach the handler of the row they hit, with the keyboard focus moved to the
// region that was clicked; driven through a headless window with scripted mouse input.
#include "SongViewMouseFixture.h"

#include "model/controller/PhraseController.h"

TEST_F(SongViewMouseTest, EachRowSendsThePressToItsHandlerAndMovesTheFocus)
{
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    const segmentinfo* piano = BandOf(instrument);
    ASSERT_NE(piano, nullptr);
    const float headerX = static_cast<float>(v->header_width) / 2;
    const struct
    {
        const char* label;
        PPoint at;
        uint32_t button;
        const char* handler;
        const char* focus;
    } rows[] = {
        {"track header, left", {headerX, static_cast<float>(piano->y + 5)}, 1, "track header left", "trak"},
        {"track header, right", {headerX, static_cast<float>(piano->y + 5)}, 3, "track inspector", "trak"},
        {"master header", {headerX, static_cast<float>(master.y + 5)}, 1, "master header", "trak"},
        {"master cell, left", At(master, 512, 4), 1, "master left", "mast"},
        {"master cell, right", At(master, 512, 4), 3, "master inspector", "mast"},
        {"empty lane space", At(*piano, 3000), 1, "phrase move", "work"},
        {"timeline, upper half", At(Band(segment_kind::SEG_TIMELINE), 3000, 1), 1, "loop range", "time"},
    };
    // Past the first chord click, whose tools would open over the master track at once.
    v->fChordTools.first_chord_click = 0;
    for (const auto& row : rows)
    {
        v->fChordTools.CloseChordLayers();
        v->last_press_handler = "";
        editor.GetFocusHandler()->SetFocusArea(FourCC("edit"), 0);
        Press(row.at.x, row.at.y, 0, row.button);
        EXPECT_STREQ(v->last_press_handler, row.handler) << row.label;
        EXPECT_EQ(Code(FocusArea()), row.focus) << row.label;
    }
}

TEST_F(SongViewMouseTest, TheBottomRightSixPixelsOfARowResizeItExceptOnTheTimeline)
{
    const segmentinfo* piano = BandOf(instrument);
    const segmentinfo& timeline = Band(segment_kind::SEG_TIMELINE);
    const float right = static_cast<float>(piano->x + piano->width);
    const float bottom = static_cast<float>(piano->y + piano->height);
    const struct
    {
        const char* label;
        float x, y;
        bool resize;
    } rows[] = {{"exactly 6 pixels in", right - 6, bottom - 6, true},
                {"the last pixel", right - 1, bottom - 1, true},
                {"7 pixels in sideways", right - 7, bottom - 2, false},
                {"7 pixels up", right - 2, bottom - 7, false},
                {"the timeline's corner", static_cast<float>(timeline.x + timeline.width - 2),
                 static_cast<float>(timeline.y + timeline.height - 2), false}};
    for (const auto& row : rows)
    {
        v->last_press_handler = "";
        Press(row.x, row.y);
        EXPECT_EQ(std::string(v->last_press_handler) == "resize row", row.resize) << row.label;
    }
}

TEST_F(SongViewMouseTest, PinnedRowsAreFoundWhileTheTracksAreScrolledDown)
{
    for (Track* track : song.tracks)
        track->laneHeight = 400;
    v->RebuildLayout();
    v->SetContentScroll(PPoint{0, 120}, false);
    v->ClampScroll();
    ASSERT_GT(v->DataPosition()->scroll.y, 0);
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    Press(At(master, 1100, 4).x, At(master, 1100, 4).y);
    EXPECT_STREQ(v->last_press_handler, "master left");
    EXPECT_EQ(v->last_clicked_chord, SongFragment::FindFragmentAt(1100, song.rootFragment, 3));
}

TEST_F(SongViewMouseTest, TheSongViewModeIgnoresPresses)
{
    v->editing_mode = 5;
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    Press(At(master, 512, 4).x, At(master, 512, 4).y);
    EXPECT_STREQ(v->last_press_handler, "");
    EXPECT_EQ(v->last_clicked_chord, nullptr);
}

TEST_F(SongViewMouseTest, ModifiersOnAPhraseChooseDragOutNothingOrTheMove)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    const PPoint at = Middle(instrument, phrase);
    const struct
    {
        uint32_t modifiers;
        const char* handler;
    } rows[] = {{0, "phrase move"},
                {key_modifier::kShift | key_modifier::kControl | key_modifier::kAlt, "phrases MIDI drag"}};
    // (An Alt click on a phrase is the lane's own split, glue or cut: SongViewPhraseLaneMouseTest.cpp.)
    for (const auto& row : rows)
    {
        v->last_press_handler = "";
        phrase->selected = 0;
        Press(at.x, at.y, row.modifiers);
        EXPECT_STREQ(v->last_press_handler, row.handler) << row.modifiers;
        EXPECT_NE(phrase->selected, 0) << "the lane selected the phrase first";
    }
}

// The inspector's pop-up opens a pixel above the bottom of the row of the phrase's lowest sounding note,
// whatever order the notes come in; a phrase without notes points at middle C's row and a rest generator's
// band at 58.
TEST_F(SongViewMouseTest, TheInspectorOpensAtThePhrasesLowestNoteRow)
{
    const struct
    {
        const char* label;
        std::vector<int> pitches;
        bool restGenerator;
        int expectedRow;
    } rows[] = {
        {"lowest note in the middle", {64, 55, 67}, false, 55},
        {"a silent note is no row", {62, -70, 66}, false, 62},
        {"no notes", {}, false, 60},
        {"rest generator", {72, 76}, true, 58},
    };
    PhraseEditorElement2* lane = LaneOf(instrument);
    ASSERT_NE(lane, nullptr);
    for (const auto& row : rows)
    {
        instrument->DeletePhrasesInRange(0, 0x7fffff, false);
        PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 1024;
        for (size_t i = 0; i < row.pitches.size(); ++i)
            notes.AddEvent(PhraseNoteEvent(static_cast<int>(i) * 256, 256, row.pitches[i], 100));
        phrase->rendered_notes = notes;
        phrase->edit_notes = notes;
        if (row.restGenerator)
        {
            phrase->definition.note_generator = std::make_unique<PhraseController>();
            phrase->definition.note_generator->flags |= PhraseControllerFlags::kRestGenerator;
        }
        v->UpdateLayout(false);
        const size_t before = phraseInspector->Received().size();
        // The left end of the box: any row inside it is on the phrase.
        const PRect box = lane->GetPhraseBox(phrase);
        Press(box.left + 3, (box.top + box.bottom) / 2, 0, 2);
        const auto received = phraseInspector->Received();
        ASSERT_EQ(received.size(), before + 1) << row.label;
        void* pointer = nullptr;
        received.back().message.FindPointer("phrase", &pointer);
        EXPECT_EQ(pointer, phrase) << row.label;
        PPoint at;
        received.back().message.FindPoint("pos", &at);
        // One pixel above the row's last pixel.
        EXPECT_FLOAT_EQ(at.y, lane->RowBottom(row.expectedRow) - 2) << row.label;
    }
}

TEST_F(SongViewMouseTest, FolderLanesIgnorePressesAndEmptyLaneSpaceAsksForANewPhraseOrAnImport)
{
    const segmentinfo* folderBand = BandOf(folder);
    ASSERT_NE(folderBand, nullptr);
    v->last_press_handler = "";
    DoubleClick(At(*folderBand, 512).x, At(*folderBand, 512).y);
    EXPECT_STREQ(v->last_press_handler, "");
    EXPECT_TRUE(phraseInspector->Received().empty());

    // A double click on empty space: the snapped tick under the pointer and, on a single-track lane, the
    // track; the audio lane asks for an audio import instead.
    const segmentinfo* piano = BandOf(instrument);
    const PPoint emptyMidi = At(*piano, 1024 + 100);
    DoubleClick(emptyMidi.x, emptyMidi.y);
    const segmentinfo* audioBand = BandOf(audio);
    const PPoint emptyAudio = At(*audioBand, 2048 + 140);
    DoubleClick(emptyAudio.x, emptyAudio.y);
    auto received = phraseInspector->Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(Code(received[0].what), "AdX!");
    EXPECT_EQ(received[0].message.GetInt32("insert_pos", -1), 1024);
    void* track = nullptr;
    received[0].message.FindPointer("insert_track", &track);
    EXPECT_EQ(track, instrument);
    EXPECT_EQ(Code(received[1].what), "ImpA");
    EXPECT_EQ(received[1].message.GetInt32("position", -1), 2304);
    received[1].message.FindPointer("track", &track);
    EXPECT_EQ(track, audio);
}

TEST_F(SongViewMouseTest, DoubleClicksOpenAPhraseByItsKind)
{
    PhraseInstance* plain = AddPhrase(instrument, 0, 1024);
    PhraseInstance* forwarded = AddPhrase(instrument, 2048, 1024);
    forwarded->definition.flags |= 0x1000000;
    const PPoint plainAt = Middle(instrument, plain);
    DoubleClick(plainAt.x, plainAt.y);
    EXPECT_STREQ(v->last_opened_tab, "Phrase Editor");
    EXPECT_EQ(v->last_opened_phrase, plain);

    // Shift opens the recaster with the selection, and only when the recaster is there.
    v->last_opened_tab = "";
    DoubleClick(plainAt.x, plainAt.y, key_modifier::kShift);
    EXPECT_STREQ(v->last_opened_tab, "");
    auto* recaster = new RecordingContext(app.Get(), "midirecaster");
    DoubleClick(plainAt.x, plainAt.y, key_modifier::kShift);
    EXPECT_STREQ(v->last_opened_tab, "MIDI Recaster");
    // The recaster is handed the phrase to open.
    const std::vector<ReceivedMessage> received = recaster->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].what, FourCC("EdPI"));
    void* opened = nullptr;
    EXPECT_EQ(received[0].message.FindPointer("instance", &opened), 0);
    EXPECT_EQ(opened, plain);

    v->last_opened_tab = "";
    const int layers = window->CountLayers();
    const PPoint forwardedAt = Middle(instrument, forwarded);
    DoubleClick(forwardedAt.x, forwardedAt.y);
    EXPECT_STREQ(v->last_opened_tab, "") << "a forwarded phrase only explains itself";
    EXPECT_EQ(window->CountLayers(), layers + 1) << "the information feedback";
}

// The second press of a double click on a phrase that goes on into a drag moves the phrase, in the DAW view
// and outside it, and opens nothing; let go where it was pressed, the double click opens the phrase.
TEST_F(SongViewMouseTest, ADoubleClickOnAPhraseThatDragsMovesItInsteadOfOpeningIt)
{
    for (const bool daw : {false, true})
    {
        SCOPED_TRACE(daw ? "DAW view" : "song view");
        song.dawView = daw ? 1 : 0;
        instrument->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);
        PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
        v->last_opened_tab = "";
        v->last_opened_phrase = nullptr;
        const PPoint at = Middle(instrument, phrase);
        Press(at.x, at.y);
        // Two beats to the right at 32 pixels a beat, in steps, then let go.
        std::vector<std::pair<int64_t, kit_event>> steps;
        int64_t when = 10000;
        for (int dx = 4; dx <= 64; dx += 4, when += 30000)
            steps.push_back({when, Moved(at.x + static_cast<float>(dx), at.y)});
        steps.push_back({when + 30000, Button(false, at.x + 64, at.y, 1, 2)});
        Press(at.x, at.y, 0, 1, 2, std::move(steps));
        EXPECT_STREQ(v->last_opened_tab, "") << "a double click that drags opens nothing";
        ASSERT_EQ(instrument->phrases.CountItems(), 1);
        EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 1536);
        EXPECT_EQ(v->last_opened_phrase, nullptr);

        const PPoint moved = Middle(instrument, instrument->phrases.ItemAt(0));
        DoubleClick(moved.x, moved.y);
        EXPECT_STREQ(v->last_opened_tab, "Phrase Editor");
        EXPECT_EQ(v->last_opened_phrase, instrument->phrases.ItemAt(0));
        EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 1536)
            << "a double click let go in place moves nothing";
    }
    song.dawView = 0;
}

TEST_F(SongViewMouseTest, BelowTheLastRowOnlyTheDAWViewStartsARubberBand)
{
    const float belowY = kHeight - 3;
    const float x = static_cast<float>(v->header_width) + 200;
    ASSERT_EQ(v->FindSegmentAt(static_cast<int>(x), static_cast<int>(belowY)), nullptr);
    editor.GetFocusHandler()->SetFocusArea(FourCC("mast"), 0);
    Press(x, belowY);
    EXPECT_STREQ(v->last_press_handler, "");
    EXPECT_EQ(Code(FocusArea()), "work");
    song.dawView = 1;
    Press(x, belowY);
    EXPECT_STREQ(v->last_press_handler, "rubber band");
}

TEST_F(SongViewMouseTest, TheActiveChordToolStaysOnlyWhileItsLayerIsOpen)
{
    const segmentinfo* piano = BandOf(instrument);
    auto* content = new UIElement(PRect{0, 0, 40, 40}, "tool", 0, 40, 40, 40, 40, 0, 0);
    PPoint where{10, 10};
    const uint32_t layer = window->AddLayer(content, where, 1, 0, 0, false);
    context->chord_tools.toolLayer = layer;
    v->fChordTools.active_chord_tool = 1;
    Press(At(*piano, 3000).x, At(*piano, 3000).y);
    EXPECT_EQ(v->fChordTools.active_chord_tool, 1);
    window->CloseLayer(layer, true, false);
    Press(At(*piano, 3000).x, At(*piano, 3000).y);
    EXPECT_EQ(v->fChordTools.active_chord_tool, 0);
}

// A right click on a phrase lane opens the phrase inspector on the phrase under it, at the snapped tick, and
// moves the play cursor there; on empty lane space it opens without a phrase.
TEST_F(SongViewMouseTest, ARightClickOnALaneOpensThePhraseInspector)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    const PPoint on = Middle(instrument, phrase);
    Press(on.x, on.y, 0, 2);
    const segmentinfo* piano = BandOf(instrument);
    const PPoint empty = At(*piano, 4096 + 100);
    Press(empty.x, empty.y, 0, 2);
    auto received = phraseInspector->Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(Code(received[0].what), "open");
    void* pointer = nullptr;
    received[0].message.FindPointer("phrase", &pointer);
    EXPECT_EQ(pointer, phrase);
    received[0].message.FindPointer("track", &pointer);
    EXPECT_EQ(pointer, instrument);
    received[0].message.FindPointer("editor", &pointer);
    EXPECT_EQ(pointer, piano->piano_roll);
    received[1].message.FindPointer("phrase", &pointer);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(received[1].message.GetInt32("click_pos", -1), 4096);
    EXPECT_EQ(v->timeline_position.load(), 4096);
}
