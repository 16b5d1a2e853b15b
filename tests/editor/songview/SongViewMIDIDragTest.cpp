// The MIDI drag handles of a track header and of the master track's header: the press writes the track (or
// the chords) into a drag file and drags it for other programs only, telling in a bubble which span goes.
// Inside our own windows the drag changes nothing: released on the track's own header it would otherwise
// replace the track's phrases by the file's notes. A drag that never left our windows takes its file along.
#include "SongViewMouseFixture.h"

#include "editor/DragRecord.h"
#include "editor/DragSources.h"
#include "editor/songview/MIDIFileDrag.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/DragFiles.h"
#include "model/song/TimedEventList.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class SongViewMIDIDragTest : public SongViewMouseTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(runtime);
        runtimeVariable = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.string());
        SongViewMouseTest::SetUp();
    }
    void TearDown() override
    {
        // The editor would delete the song it was given, which is the fixture's, had a test ended early.
        editor.SetSong(nullptr);
        SongViewMouseTest::TearDown();
        runtimeVariable.reset();
    }

    // The centre of a header control in window units, as the last paint placed it.
    PPoint MIDIHandleOf(const Track* track)
    {
        v->Invalidate();
        window->RunFrame();
        const TObjectList<mini_element_info*>* list = &v->header_items_1;
        if (track != nullptr)
        {
            const segmentinfo* band = BandOf(track);
            if (band == nullptr || !band->controls) return PPoint(-1, -1);
            list = band->controls.get();
        }
        for (const mini_element_info* control : *list)
            if (control->id == FourCC("drgM"))
                return PPoint(control->x + control->width / 2, control->y + control->height / 2);
        return PPoint(-1, -1);
    }

    std::vector<std::string> MIDIFilesLeft() const
    {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(runtime, error))
            if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
        return files;
    }

    ScratchFolder scratch;
    fs::path runtime = fs::path(scratch.Path()) / "run";
    std::unique_ptr<ScopedEnv> runtimeVariable;
};
} // namespace

TEST_F(SongViewMIDIDragTest, ATrackDraggedInsideOurWindowsChangesNothingAndLeavesNoFile)
{
    PhraseInstance* phrase = AddPhrase(instrument, 0, 1024);
    const PPoint handle = MIDIHandleOf(instrument);
    ASSERT_GE(handle.x, 0);

    // A click: the drag starts and ends at once on the track's own header.
    Press(handle.x, handle.y);
    EXPECT_STREQ(v->last_press_handler, "track MIDI drag");
    EXPECT_STREQ(v->last_feedback.String(), "Dragging track as MIDI (from start to end)");
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(instrument->phrases.ItemAt(0), phrase) << "the track's own phrase is still there";

    // Dragged over another track's header and its lane, released there.
    const segmentinfo* other = BandOf(childMuted);
    ASSERT_NE(other, nullptr);
    const int tracksBefore = song.tracks.CountItems();
    Press(handle.x, handle.y, 0, 1, 1,
          {{20000, Moved(handle.x, static_cast<float>(other->y) + 4)},
           {50000, Moved(handle.x + 400, static_cast<float>(other->y) + 4)},
           {80000, Button(false, handle.x + 400, static_cast<float>(other->y) + 4)}});
    EXPECT_EQ(childMuted->phrases.CountItems(), 0);
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(song.tracks.CountItems(), tracksBefore);
    EXPECT_EQ(MIDIFilesLeft(), std::vector<std::string>{}) << "nobody outside took the files";
    EXPECT_EQ(drag_record::Held(), nullptr) << "the ended drags hold nothing";
}

// The drag record keeps the object of the program's last drag-out; a file dragged in from outside entering
// the view lets go of it. A file no other program took goes with it (once a drag still running lets go too);
// one another program was given stays, for it may still read it.
TEST_F(SongViewMIDIDragTest, AFileDragEnteringTheViewReleasesTheDragRecordsObject)
{
    const auto dragFile = [&](const char* name)
    {
        const std::string path = drag_files::NewFilePath(name, ".mid");
        std::ofstream(path) << "MThd";
        return path;
    };
    PMessage outside(SongView::kDropCode);
    outside.AddString("file", (scratch.Path() + std::string("/other.mid")).c_str());
    const PPoint inside(400, 200);
    const struct
    {
        const char* label;
        bool givenAway;
        bool dragStillRuns;
        bool fileStays;
    } cases[] = {
        {"nobody took the file", false, false, false},
        {"another program took it", true, false, true},
        {"its drag still runs", false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = dragFile("Lead");
        ASSERT_FALSE(path.empty());
        if (c.givenAway)
        {
            PMessage drag;
            OutsideFilesDragMessage({path}, &drag);
            ASSERT_EQ(MessageDragFiles(drag), std::vector<std::string>{path})
                << "handed to the other program";
        }
        auto running = std::make_shared<DragFileHold>(path);
        drag_record::Hold(running);
        if (!c.dragStillRuns) running.reset();

        // A phrase entering leaves the record alone.
        PMessage phrase(FourCC("DRph"));
        v->MouseMoved(inside, UI_TRANSIT_ENTERED, &phrase);
        ASSERT_NE(drag_record::Held(), nullptr);

        v->MouseMoved(inside, UI_TRANSIT_ENTERED, &outside);
        EXPECT_EQ(drag_record::Held(), nullptr) << "released";
        EXPECT_EQ(fs::exists(path), c.fileStays);
        running.reset();
        EXPECT_EQ(fs::exists(path), c.givenAway) << "once every holder has let go";
        v->MouseMoved(PPoint(-10, -10), UI_TRANSIT_EXITED, nullptr);
    }
    // An empty record stays empty.
    v->MouseMoved(inside, UI_TRANSIT_ENTERED, &outside);
    EXPECT_EQ(drag_record::Held(), nullptr);
    v->MouseMoved(PPoint(-10, -10), UI_TRANSIT_EXITED, nullptr);

    // A file drag whose first move the window reports as one inside the view (the pointer was over it when
    // the other program took it) enters with that move; its further moves leave a new record alone.
    v->MouseMoved(inside, UI_TRANSIT_INSIDE, nullptr);
    drag_record::Hold(std::make_shared<DragFileHold>(dragFile("First")));
    v->MouseMoved(inside, UI_TRANSIT_INSIDE, &outside);
    EXPECT_EQ(drag_record::Held(), nullptr) << "the file drag's first move";
    const std::string later = dragFile("Later");
    drag_record::Hold(std::make_shared<DragFileHold>(later));
    v->MouseMoved(PPoint(inside.x + 5, inside.y), UI_TRANSIT_INSIDE, &outside);
    EXPECT_NE(drag_record::Held(), nullptr) << "a further move of the same drag";
    v->MouseMoved(PPoint(-10, -10), UI_TRANSIT_EXITED, nullptr);
    drag_record::Release();

    // The same through the window, as the platform reports another program's files entering it.
    const std::string path = dragFile("Lead");
    drag_record::Hold(std::make_shared<DragFileHold>(path));
    const auto files = [&](KitEventType type)
    {
        kit_event event;
        event.type = type;
        event.window = window->GetNativeWindow();
        event.where = inside;
        if (type == KitEventType::FilesEntered) event.files.emplace_back(outside.GetString("file", 0));
        platform.Post(event);
        platform.DeliverPostedEvents();
    };
    files(KitEventType::FilesEntered);
    EXPECT_EQ(drag_record::Held(), nullptr) << "released as the files entered";
    EXPECT_FALSE(fs::exists(path));
    files(KitEventType::FilesLeft);
}

TEST_F(SongViewMIDIDragTest, AFolderTrackIsNotDraggedAndTheChordsHandleDragsTheChords)
{
    v->DragTrackAsMIDI(folder, PRect(0, 0, 10, 10));
    EXPECT_STREQ(v->last_feedback.String(), "Folder tracks cannot be dragged as MIDI at the moment.");
    EXPECT_STREQ(v->last_press_handler, "track drag as MIDI");
    EXPECT_FALSE(window->IsDragOutPending());

    const PPoint chords = MIDIHandleOf(nullptr);
    ASSERT_GE(chords.x, 0);
    editor.Preferences().drag_midi_time = 1;
    const int tracksBefore = song.tracks.CountItems();
    Press(chords.x, chords.y);
    EXPECT_STREQ(v->last_press_handler, "chords MIDI drag");
    EXPECT_STREQ(v->last_feedback.String(), "Dragging chords as MIDI (from start to end)")
        << "no timeline range: the whole composition";
    EXPECT_EQ(song.tracks.CountItems(), tracksBefore) << "the export's chord track is gone again";
    EXPECT_EQ(MIDIFilesLeft(), std::vector<std::string>{});
}

TEST_F(SongViewMIDIDragTest, TheSpanAndTheBubbleFollowTheDragTimeSetting)
{
    auto* timeline = new UITimelineInspector(editor.GetBusContext(), &editor);
    SongFragment* root = song.GetRootFragment();
    SongFragment* verse = root->ChildAt(0);
    ASSERT_NE(verse, nullptr);
    verse->name.SetTo("Verse");
    SongFragment* line = verse->ChildAt(0);
    SongFragment* slot = line->ChildAt(0);
    const int32_t length = root->length;
    struct
    {
        const char* name;
        int32_t setting;
        int32_t rangeStart;
        int32_t rangeEnd;
        SongFragment* view;
        int32_t from;
        int32_t to;
        const char* track;
    } cases[] = {
        {"whole composition", 0, 1024, 2048, verse, 0, 0, "Dragging track as MIDI (from start to end)"},
        {"timeline range", 1, 1024, 3072, nullptr, 1024, 3072, "Dragging track as MIDI (timeline selection)"},
        {"no timeline range", 1, 0, 0, verse, 0, 0, "Dragging track as MIDI (from start to end)"},
        {"a range over the whole song", 1, 0, length, nullptr, 0, length,
         "Dragging track as MIDI (from start to end)"},
        {"the part shown", 2, 0, 0, verse, verse->start, verse->start + verse->length,
         "Dragging track as MIDI ('Verse')"},
        {"the composition shown", 2, 1024, 2048, root, 0, 0, "Dragging track as MIDI (from start to end)"},
        {"a chord slot is no part or line", 2, 0, 0, slot, 0, 0,
         "Dragging track as MIDI (from start to end)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        timeline->SetRange(c.rangeStart, c.rangeEnd, false);
        const midi_file_drag::drag_span span = midi_file_drag::SpanFor(c.setting, timeline, c.view);
        EXPECT_EQ(span.from, c.from);
        EXPECT_EQ(span.to, c.to);
        EXPECT_EQ(midi_file_drag::BubbleText("Dragging track as MIDI", c.setting, span, length), c.track);
    }
    timeline->Release();
}

TEST_F(SongViewMIDIDragTest, ATrackNameBecomesAFileNameWithUnderscores)
{
    EXPECT_EQ(midi_file_drag::TrackFileName("Lead: \"Hook\" 2"), "Lead_ _Hook_ 2");
    EXPECT_EQ(midi_file_drag::TrackFileName("a/b\\c*d?e<f>g|h`i\tj"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(midi_file_drag::TrackFileName("Bass (fingered) #1"), "Bass (fingered) #1");
}

TEST_F(SongViewMIDIDragTest, TheCompositionDragWritesTheTracksTheSettingAsksFor)
{
    song.name.SetTo("Tune/One");
    editor.SetSong(&song);
    childSoloed->solo = 0;
    AddPhrase(instrument, 0, 1024);
    AddPhrase(childMuted, 0, 1024);
    const PRect button(100, 10, 132, 30);
    struct
    {
        const char* name;
        int8_t what;
        std::vector<std::string> names;
    } cases[] = {
        // Tablature tracks are no MIDI tracks of the file.
        {"all tracks", 0, {"Piano", "Drums", "Rhythm", "Strings", "Bass"}},
        {"unmuted tracks", 1, {"Piano", "Drums", "Rhythm", "Bass"}},
        {"the selected track", 2, {"Piano"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        editor.Preferences().drag_midi_what = c.what;
        DragCompositionAsMIDI(editor, window, button, nullptr);
        EXPECT_TRUE(window->IsDragOutPending());
        const std::vector<std::string> files = MIDIFilesLeft();
        ASSERT_EQ(files.size(), 1u) << "the drag replaced before it started took its file along";
        EXPECT_EQ(fs::path(files[0]).filename().string().rfind("Velquor-Tune", 0), 0u) << files[0];
        if (!mido_support::Available()) continue;
        std::vector<std::string> names;
        for (const std::string& line : mido_support::Dump(files[0], scratch.Path()))
            if (line.rfind("name ", 0) == 0) names.push_back(line.substr(5));
        // The conductor track comes first, named after the song.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), c.names);
    }

    // Only the selected track, and none is selected: a warning, and nothing is written or dragged (the last
    // case's drag still waits for its press).
    const std::vector<std::string> before = MIDIFilesLeft();
    instrument->selected = 0;
    DragCompositionAsMIDI(editor, window, button, nullptr);
    EXPECT_EQ(MIDIFilesLeft(), before);
}

TEST_F(SongViewMIDIDragTest, TheCompositionBubbleNamesTheSpan)
{
    midi_file_drag::drag_span whole;
    midi_file_drag::drag_span range{1024, 2048, {}};
    midi_file_drag::drag_span part{0, 4096, PString("Verse")};
    EXPECT_EQ(midi_file_drag::CompositionBubbleText(0, range, 8192),
              "Dragging composition as MIDI (from start to end)");
    EXPECT_EQ(midi_file_drag::CompositionBubbleText(1, whole, 8192),
              "Dragging composition as MIDI (from start to end)");
    EXPECT_EQ(midi_file_drag::CompositionBubbleText(1, range, 8192), "Dragging timeline selection as MIDI");
    EXPECT_EQ(midi_file_drag::CompositionBubbleText(2, part, 8192), "Dragging 'Verse' as MIDI");
    EXPECT_EQ(midi_file_drag::CompositionBubbleText(2, part, 4096),
              "Dragging composition as MIDI (from start to end)");
}

TEST_F(SongViewMIDIDragTest, TheDragOptionsChooseWhichTracksAndWhichSpanAreDragged)
{
    EditorPreferences& preferences = editor.Preferences();
    preferences.drag_midi_what = 1;
    preferences.drag_midi_time = 0;
    preferences.embed_program_change_in_exported_midi = 0;
    UIElement* options = context->PrepareDragOptionsMenu();
    ASSERT_NE(options, nullptr);
    auto box = [&](const char* name)
    {
        auto* found = dynamic_cast<UIButton*>(options->FindChild(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    EXPECT_EQ(box("Drag unmuted tracks")->GetState(), 1) << "the current choice is checked";
    EXPECT_EQ(box("Drag all tracks")->GetState(), 0);
    // After the MIDI choices, a separator and the audio drag's three rows.
    ASSERT_EQ(options->CountChildren(), 10);
    for (int i = 7; i < 10; ++i)
        EXPECT_GT(options->ChildAt(i)->CountChildren(), 0) << "audio row " << i;

    box("Drag only the selected track")->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_EQ(preferences.drag_midi_what, 2);
    EXPECT_EQ(box("Drag unmuted tracks")->GetState(), 0) << "one choice at a time";
    box("Timeline selection (if any)")->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_EQ(preferences.drag_midi_time, 1);
    box("From start to end")->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_EQ(preferences.drag_midi_time, 0);
    box("[MIDI] Embed program changes")->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_EQ(preferences.embed_program_change_in_exported_midi, 1);
    box("[MIDI] Embed program changes")->MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_EQ(preferences.embed_program_change_in_exported_midi, 0);
    delete options;
}

TEST_F(SongViewMIDIDragTest, TheDragOptionsLayerLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    // As a right click on the Drag button shows it: a modal layer at the button.
    const layer_id layer = window->OpenStandardModalLayer(
        PRect(900, 40, 930, 70), 1, context->PrepareDragOptionsMenu(), "Drag Options", 0, 0, nullptr);
    PPoint topLeft;
    float opacity = 0;
    UIElement* shown = window->GetLayerElement(layer, &topLeft, &opacity);
    ASSERT_NE(shown, nullptr);
    window->RecalculateLayout2(true);
    window->RunFrame();
    PDrawSurface surface = WindowCanvas(1280, 720);
    DrawElementTree(&surface, shown, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "drag_options"));
    window->CloseLayer(layer, true, true);
}

namespace song_view_midi_drag_test
{
using Lines = std::vector<std::string>;

// What the file must hold for a track that the song renders: its name, then its program change and
// controllers and its notes over [from, to) in the file's 96 ticks a quarter, on the track's channel; a note
// still sounding at the range's end is closed there, and one that began before the range stays out.
Lines RenderedTrack(Track* track, int32_t from, int32_t to)
{
    TimedEventList list;
    track->CollectMIDIEvents(0, Track::kWholeTrackEnd, &list, false);
    const auto at = [from](int64_t tick) { return std::to_string(((tick - from) * 3) >> 3); };
    const std::string channel = std::to_string(track->channel & 15);
    Lines lines{std::string("name ") + track->GetDisplayName().String()};
    std::vector<std::tuple<int32_t, int, int32_t, int>> notes;
    for (const TimedEvent& e : list.events)
    {
        if (e.tick < from || e.tick >= to) continue;
        if (e.status == 0xC0)
            lines.push_back("program " + at(e.tick) + " " + channel + " " + std::to_string(e.data1));
        if (e.status == 0xB0)
            lines.push_back("cc " + at(e.tick) + " " + channel + " " + std::to_string(e.data1) + " " +
                            std::to_string(e.data2));
        if (e.status != 0x90) continue;
        const int64_t off = int64_t{e.tick} + e.length;
        const auto start = static_cast<int32_t>(((e.tick - from) * 3) >> 3);
        // A note still sounding at the span's end closes on the span's last tick.
        const auto end = static_cast<int32_t>((((off < to ? off : to - 1) - from) * 3) >> 3);
        notes.emplace_back(start, e.data1, end - start, e.data2);
    }
    std::sort(notes.begin(), notes.end());
    for (const auto& [start, pitch, length, velocity] : notes)
        lines.push_back("note " + std::to_string(start) + " " + std::to_string(length) + " " +
                        std::to_string(pitch) + " " + std::to_string(velocity) + " " + channel);
    return lines;
}

// A dump's chunks (each without its "chunk i" line), the header line first.
std::vector<Lines> Chunks(const Lines& dump)
{
    std::vector<Lines> chunks;
    for (const std::string& line : dump)
    {
        if (line.rfind("chunk ", 0) == 0 || chunks.empty()) chunks.emplace_back();
        if (line.rfind("chunk ", 0) != 0) chunks.back().push_back(line);
    }
    return chunks;
}

// The conductor's tempo in force from each file tick on (the last of several on one tick counts), in
// microseconds a quarter.
std::map<int32_t, int32_t> TempoMap(const Lines& conductor)
{
    std::map<int32_t, int32_t> tempos;
    for (const std::string& line : conductor)
        if (int tick = 0, micros = 0; std::sscanf(line.c_str(), "tempo %d %d", &tick, &micros) == 2)
            tempos[tick] = micros;
    // A tempo repeated later changes nothing.
    for (auto it = tempos.begin(); it != tempos.end();)
    {
        const auto before = it == tempos.begin() ? tempos.end() : std::prev(it);
        it = before != tempos.end() && before->second == it->second ? tempos.erase(it) : std::next(it);
    }
    return tempos;
}

// The Drag button's composition, read by another program's MIDI reader (python3-mido): for each choice of
// tracks and of span, the file holds the chosen tracks in the song's order, each on its channel with its
// program and the notes the song renders over the span, and the conductor holds the span's tempos.
TEST_F(SongViewMIDIDragTest, TheDraggedCompositionHoldsWhatTheSongRendersForEveryChoice)
{
    REQUIRE_MIDO_FOR_EXPORT();
    editor.SetSong(&song);
    childSoloed->solo = 0;
    editor.Preferences().embed_program_change_in_exported_midi = 1;
    instrument->channel = 2;
    instrument->program = 12;
    percussion->channel = 9;
    childMuted->channel = 4;
    childMuted->program = 49;
    childSoloed->channel = 5;
    childSoloed->program = 34;
    // Notes in both parts, and a phrase over the chorus's first tick (4096), which a span may cut.
    AddPhrase(instrument, 0, 2048);
    AddPhrase(instrument, 4608, 1024);
    AddPhrase(percussion, 1024, 1024);
    AddPhrase(childMuted, 0, 1024);
    AddPhrase(childSoloed, 3584, 1536);
    timelineInspector = new UITimelineInspector(editor.GetBusContext(), &editor);
    timelineInspector->SetRange(1024, 5120, false);
    SongFragment* root = song.GetRootFragment();
    SongFragment* chorus = root->ChildAt(1);
    ASSERT_NE(chorus, nullptr);
    ASSERT_EQ(chorus->start, 4096);
    const int32_t end = root->length;
    ASSERT_EQ(end, 4096 + 3584);

    // 120 BPM in the verse, 96 in the chorus.
    struct span_case
    {
        int8_t time;
        int32_t from;
        int32_t to;
        std::map<int32_t, int32_t> tempos;
    } spans[] = {
        {0, 0, end, {{0, 500000}, {1536, 625000}}},
        {1, 1024, 5120, {{0, 500000}, {1152, 625000}}},
        {2, 4096, end, {{0, 625000}}},
    };
    struct what_case
    {
        int8_t what;
        std::vector<Track*> tracks;
    } whats[] = {
        // Tablature, audio and folder tracks are no MIDI tracks of the file; a muted one goes with "all".
        {0, {instrument, percussion, rhythm, childMuted, childSoloed}},
        {1, {instrument, percussion, rhythm, childSoloed}},
        {2, {instrument}},
    };
    int notesSeen = 0;
    for (const span_case& s : spans)
        for (const what_case& w : whats)
        {
            SCOPED_TRACE("drag_midi_what " + std::to_string(w.what) + ", drag_midi_time " +
                         std::to_string(s.time));
            editor.Preferences().drag_midi_what = w.what;
            editor.Preferences().drag_midi_time = s.time;
            DragCompositionAsMIDI(editor, window, PRect(100, 10, 132, 30), chorus);
            const std::vector<std::string> files = MIDIFilesLeft();
            ASSERT_EQ(files.size(), 1u);
            const std::vector<Lines> chunks = Chunks(mido_support::Dump(files[0], scratch.Path()));
            ASSERT_EQ(chunks.size(), w.tracks.size() + 2) << "the header, the conductor and the tracks";
            EXPECT_EQ(chunks[0], Lines{"file 1 96 " + std::to_string(w.tracks.size() + 1)});
            EXPECT_EQ(TempoMap(chunks[1]), s.tempos);
            for (size_t i = 0; i < w.tracks.size(); ++i)
            {
                const Lines expected = RenderedTrack(w.tracks[i], s.from, s.to);
                EXPECT_EQ(chunks[i + 2], expected);
                notesSeen += static_cast<int>(std::count_if(expected.begin(), expected.end(),
                                                            [](const std::string& line)
                                                            { return line.rfind("note ", 0) == 0; }));
            }
        }
    // The song really rendered notes for the comparison, and the programs went along.
    EXPECT_GT(notesSeen, 40);
    const Lines piano = RenderedTrack(instrument, 0, end);
    EXPECT_NE(std::find_if(piano.begin(), piano.end(),
                           [](const std::string& line) { return line.rfind("program 0 2 ", 0) == 0; }),
              piano.end());
}

// Song names a file system or a user could not want as they stand: every file lands alone in a folder of its
// own inside the drag folder, under one name component no longer than a file system takes, and reads back.
TEST_F(SongViewMIDIDragTest, HostileSongNamesStillGiveOneFileInsideTheDragFolder)
{
    editor.SetSong(&song);
    AddPhrase(instrument, 0, 1024);
    const fs::path folder = fs::weakly_canonical(runtime / "velquor-drag");
    const std::string names[] = {
        "a/b/../../c",
        "..",
        "../../outside",
        "/",
        "\x01\x1f\x7f bell\a",
        std::string(4096, 'x'),
        std::string(4096, '/'),
        "caf\xc3\xa9 \xff\xfe\xc3",
        "",
        ".",
        "...",
        "\\:*?\"<>|",
    };
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name.size() > 40 ? name.substr(0, 40) + "..." : name);
        song.name.SetTo(name.c_str());
        DragCompositionAsMIDI(editor, window, PRect(100, 10, 132, 30), nullptr);
        const std::vector<std::string> files = MIDIFilesLeft();
        ASSERT_EQ(files.size(), 1u);
        const fs::path file = fs::weakly_canonical(files[0]);
        EXPECT_EQ(file.parent_path().parent_path(), folder) << file;
        EXPECT_LE(file.filename().string().size(), 255u);
        EXPECT_EQ(file.filename().string().rfind("Velquor-", 0), 0u) << file;
        EXPECT_GT(fs::file_size(file), 14u) << "a whole file was written";
        EXPECT_TRUE(window->IsDragOutPending());
    }
    EXPECT_EQ(song.name.String(), std::string("\\:*?\"<>|")) << "the song keeps its name";
}

// With no drag folder to be had (the runtime folder's place taken by a link, the cache's by a file), the
// drag says so and nothing is written or dragged; the link's target stays untouched.
TEST_F(SongViewMIDIDragTest, WithoutADragFolderTheDragSaysSoAndStartsNothing)
{
    editor.SetSong(&song);
    AddPhrase(instrument, 0, 1024);
    const fs::path elsewhere = fs::path(scratch.Path()) / "elsewhere";
    const fs::path home = fs::path(scratch.Path()) / "home";
    fs::create_directories(elsewhere);
    fs::create_directories(home);
    fs::create_directory_symlink(elsewhere, runtime / "velquor-drag");
    std::ofstream(home / ".cache") << "not a folder";
    ScopedEnv homeVariable("HOME", home.string());
    for (int8_t what : {0, 2})
    {
        SCOPED_TRACE(what);
        editor.Preferences().drag_midi_what = what;
        DragCompositionAsMIDI(editor, window, PRect(100, 10, 132, 30), nullptr);
        window->RunFrame();
        EXPECT_FALSE(window->IsDragOutPending());
        EXPECT_TRUE(fs::is_empty(elsewhere));
        std::vector<std::string> texts;
        const std::function<void(UIElement*)> collect = [&](UIElement* element)
        {
            if (auto* label = dynamic_cast<UIString*>(element)) texts.emplace_back(label->GetText().String());
            for (int i = 0; element != nullptr && i < element->CountChildren(); ++i)
                collect(element->ChildAt(i));
        };
        for (int i = 0; i < window->CountLayers(); ++i)
            collect(window->LayerAt(i)->element);
        EXPECT_NE(
            std::find(texts.begin(), texts.end(), "No drag folder could be made, so nothing is dragged."),
            texts.end())
            << "shown: " << ::testing::PrintToString(texts);
    }
}

} // namespace song_view_midi_drag_test
