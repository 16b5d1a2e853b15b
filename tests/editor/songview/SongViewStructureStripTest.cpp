// Presses and drags on the structure strip: Alt splits and glues lines (also across parts), a boundary drag
// keeps a quarter note on each side, a double click zooms into a line and back out, a right click selects
// the line's span, and dragged lines and parts take their phrases, curve points and tempo changes with them.
// Each edit is checked in the exported MIDI file read by python3-mido: its tempo and signature events, its
// controller events and every note, in file ticks and in milliseconds. Every structure edit is refused while
// another thread holds the song's lock: nothing changes and no undo step is recorded; one made while another
// thread holds the window's lock for a moment waits for it. A line zoomed into with "Select line/part and
// enable loop" plays over and over on the playback hub; zooming back out brings the scroll and its bars back;
// a dragged line is edged in white while it moves; and on the Composition page the strip shows without a
// timeline inspector.
#include "SongPageFixture.h"
#include "SongViewMouseFixture.h"

#include "editor/TimelinePort.h"
#include "editor/timeline/UITimelineInspector.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCDensity.h"
#include "tests/editor/PlaybackTestSupport.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowLockHolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Strings = std::vector<std::string>;

class SongViewStructureBarTest : public SongViewMouseTest
{
public:
    void SetUp() override
    {
        SongViewMouseTest::SetUp();
        ShowStructureStrip();
        v->RebuildLayout();
        v->UpdateLayout(false);
        window->RunFrame();
    }

    const segmentinfo& Strip() const { return Band(segment_kind::SEG_STRUCTURE_STRIP); }
    PPoint OnStrip(int32_t tick) const { return At(Strip(), tick); }

    // Each line as "part/start:slot,slot".
    Strings Lines()
    {
        song.UpdateStructure();
        Strings lines;
        for (int p = 0; p < song.rootFragment->CountChildren(); ++p)
        {
            SongFragment* part = song.rootFragment->ChildAt(p);
            for (int l = 0; l < part->CountChildren(); ++l)
            {
                SongFragment* line = part->ChildAt(l);
                std::string text = std::to_string(p) + "/" + std::to_string(line->start) + ":";
                for (int i = 0; i < line->CountChildren(); ++i)
                    text += (i > 0 ? "," : "") + std::to_string(line->ChildAt(i)->length);
                lines.push_back(text);
            }
        }
        return lines;
    }
    // Where the track's phrase of that name starts (-1: none). A move cuts and pastes the track's content,
    // so the instances that arrive are new ones.
    int32_t StartOf(const Track* track, const char* name) const
    {
        for (const PhraseInstance* p : track->phrases)
            if (p->definition.name == PString(name)) return p->start;
        return -1;
    }
    SongFragment* LineAt(int part, int line) const { return song.rootFragment->ChildAt(part)->ChildAt(line); }

    // A drag on the strip from one tick to another, in steps of 4 pixels.
    void DragOnStrip(int32_t from, int32_t to, uint32_t modifiers = 0)
    {
        const PPoint a = OnStrip(from);
        const PPoint b = OnStrip(to);
        Drag(a.x, a.y, b.x, b.y, modifiers);
    }

    // The song exported to the folder and read back by mido: its tempo and signature events, and its notes
    // when asked for.
    Strings Exported(const ScratchFolder& folder, const char* name, bool notes)
    {
        const std::string path = folder / name;
        if (song.ExportMIDI(path.c_str(), 0, 0, true, false) != 0) return {"export failed"};
        Strings events;
        for (const std::string& line : mido_support::Dump(path, folder.Path()))
            if (line.rfind("tempo ", 0) == 0 || line.rfind("signature ", 0) == 0 ||
                (notes && line.rfind("note ", 0) == 0))
                events.push_back(line);
        return events;
    }

    // What the file holds: its tempo, signature, controller and note events in file ticks, then when each
    // note sounds in milliseconds.
    Strings Heard(const ScratchFolder& folder, const char* name)
    {
        const std::string path = folder / name;
        if (song.ExportMIDI(path.c_str(), 0, 0, true, false) != 0) return {"export failed"};
        Strings heard;
        for (const std::string& line : mido_support::Dump(path, folder.Path()))
        {
            // A note as start, length and pitch: no strip edit touches velocities or channels.
            if (line.rfind("note ", 0) == 0)
                heard.push_back(line.substr(0, line.rfind(' ', line.rfind(' ') - 1)));
            for (const char* kind : {"tempo ", "signature ", "cc "})
                if (line.rfind(kind, 0) == 0) heard.push_back(line);
        }
        for (const std::string& line : mido_support::NoteSeconds(path, folder.Path()))
            heard.push_back(line);
        return heard;
    }

    // A verse phrase of four quarters on the first line, a chorus phrase of two on the third, and a reverb
    // curve (a controller without a fine partner) with a point of its own value a half note into each line.
    // The file opens with the curve's first value at 0.
    void AddContent()
    {
        AddPhrase(instrument, 0, 1024, "Verse");
        AddPhrase(instrument, 4096, 512, "Chorus");
        MIDICCCurve* reverb = instrument->AddCCCurve(91, 0);
        reverb->SetDensity(ccdensity::kIndividualEvents);
        const std::pair<int32_t, float> points[] = {{512, 0.25f}, {2560, 0.5f}, {4608, 0.75f}, {6400, 1.0f}};
        for (const auto& [tick, value] : points)
            reverb->AddPoint(tick, value, 1.0f, static_cast<uint8_t>(MIDICCShape::Hold));
        instrument->MarkAllDirty(true);
    }

    const Strings kBuilt{"0/0:1024,1024", "0/2048:1024,1024", "1/4096:896,896", "1/5888:896,896"};
    // The built song with AddContent's phrases and curve, 96 file ticks a quarter: 120 BPM in 4/4, the
    // chorus at 96 BPM in 7/8 from 4096 (1536). The chorus phrase sounds 16 quarters of half a second in.
    const Strings kBuiltFile{"signature 0 4 4",  "tempo 0 500000",  "tempo 1536 625000", "signature 1536 7 8",
                             "cc 0 0 91 31",     "cc 192 0 91 31",  "cc 960 0 91 63",    "cc 1728 0 91 95",
                             "cc 2400 0 91 127", "note 0 96 60",    "note 96 96 64",     "note 192 96 67",
                             "note 288 96 72",   "note 1536 96 60", "note 1632 96 64",   "at 0 60",
                             "at 500 64",        "at 1000 67",      "at 1500 72",        "at 8000 60",
                             "at 8625 64"};
};

struct AltCase
{
    const char* what;
    int32_t tick;
    Strings lines;
    const char* label; // "" when nothing is recorded
    Strings file;      // empty: the built file, as no time moved
};

class SongViewStructureBarAltTest : public SongViewStructureBarTest,
                                    public ::testing::WithParamInterface<AltCase>
{
};

TEST_P(SongViewStructureBarAltTest, AltClickSplitsOnTheNearestQuarterOrGluesNearABoundary)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    AddContent();
    ASSERT_EQ(Heard(folder, "built.mid"), kBuiltFile);
    const AltCase& c = GetParam();
    const int32_t steps = v->recorded_undo_steps;
    const PPoint at = OnStrip(c.tick);
    Press(at.x, at.y, key_modifier::kAlt);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Heard(folder, "edited.mid"), c.file.empty() ? kBuiltFile : c.file);
    EXPECT_EQ(v->recorded_undo_steps, steps + (*c.label != 0 ? 1 : 0));
    if (*c.label != 0)
    {
        EXPECT_EQ(std::string(v->last_undo_label.String()), c.label);
        EXPECT_TRUE(Broadcast("SongStructureChanged"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SongViewStructureBarAltTest,
    ::testing::Values(
        // 1000 is nearer 1024 than 768; the snap grid plays no part.
        AltCase{"middle of a line",
                1000,
                {"0/0:1024", "0/1024:1024", "0/2048:1024,1024", "1/4096:896,896", "1/5888:896,896"},
                "Line split",
                {}},
        AltCase{"on a quarter that is not a chord boundary",
                1290,
                {"0/0:1024,256", "0/1280:768", "0/2048:1024,1024", "1/4096:896,896", "1/5888:896,896"},
                "Line split",
                {}},
        AltCase{"just after a boundary in a part",
                2052,
                {"0/0:1024,1024,1024,1024", "1/4096:896,896", "1/5888:896,896"},
                "Lines glued",
                {}},
        AltCase{"just before a boundary in a part",
                2044,
                {"0/0:1024,1024,1024,1024", "1/4096:896,896", "1/5888:896,896"},
                "Lines glued",
                {}},
        // The chorus's tempo and signature start with its remaining line at 5888 (2208): its phrase, still at
        // 4096, now sounds at 120 BPM.
        AltCase{"at the first line of the next part",
                4100,
                {"0/0:1024,1024", "0/2048:1024,1024,896,896", "1/5888:896,896"},
                "Lines glued",
                {"signature 0 4 4",  "tempo 0 500000",  "tempo 2208 625000", "signature 2208 7 8",
                 "cc 0 0 91 31",     "cc 192 0 91 31",  "cc 960 0 91 63",    "cc 1728 0 91 95",
                 "cc 2400 0 91 127", "note 0 96 60",    "note 96 96 64",     "note 192 96 67",
                 "note 288 96 72",   "note 1536 96 60", "note 1632 96 64",   "at 0 60",
                 "at 500 64",        "at 1000 67",      "at 1500 72",        "at 8000 60",
                 "at 8500 64"}},
        AltCase{"at the very start of the song",
                2,
                {"0/0:1024,1024", "0/2048:1024,1024", "1/4096:896,896", "1/5888:896,896"},
                "",
                {}}));

TEST_F(SongViewStructureBarTest, AGlueAcrossPartsMovesTheTempoChangeToTheEndOfTheGluedLine)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    Press(OnStrip(4100).x, OnStrip(4100).y, key_modifier::kAlt);
    ASSERT_EQ(Lines(), (Strings{"0/0:1024,1024", "0/2048:1024,1024,896,896", "1/5888:896,896"}));

    const Strings events = Exported(folder, "glued.mid", false);
    // The chorus's 96 BPM in 7/8 now starts with its remaining line, at 5888 (2208 in the file's ticks).
    EXPECT_EQ(events,
              (Strings{"signature 0 4 4", "tempo 0 500000", "tempo 2208 625000", "signature 2208 7 8"}));
}

TEST_F(SongViewStructureBarTest, ABoundaryDragStopsAQuarterNoteShortOfEitherEnd)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    AddContent();
    DragOnStrip(2044, 4000);
    EXPECT_STREQ(v->last_press_handler, "line boundary");
    EXPECT_EQ(Lines(), (Strings{"0/0:1024,1024,1024,768", "0/3840:256", "1/4096:896,896", "1/5888:896,896"}));
    EXPECT_EQ(std::string(v->last_undo_label.String()), "Line length changed");
    EXPECT_EQ(v->split_marker.bottom, 0) << "the marker goes with the release";

    // Dragged back past the start: the first line keeps one quarter; the slot the first drag cut in two is
    // whole again once both halves share a line.
    DragOnStrip(3836, 0);
    EXPECT_EQ(Lines(), (Strings{"0/0:256", "0/256:768,1024,1024,1024", "1/4096:896,896", "1/5888:896,896"}));
    EXPECT_EQ(Heard(folder, "inside.mid"), kBuiltFile) << "a boundary inside a part moves no time";

    // A drag that ends where it began moves nothing and records nothing.
    const int32_t steps = v->recorded_undo_steps;
    DragOnStrip(252, 300);
    DragOnStrip(300, 252);
    EXPECT_EQ(v->recorded_undo_steps, steps);
}

TEST_F(SongViewStructureBarTest, ABoundaryDraggedBetweenPartsMovesThePartsTempoInTheExportedFile)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    AddContent();
    DragOnStrip(4092, 1000);
    EXPECT_STREQ(v->last_press_handler, "line boundary");
    EXPECT_EQ(std::string(v->last_undo_label.String()), "Line length changed");
    const Strings lines = Lines();

    const Strings heard = Heard(folder, "boundary.mid");
    // Dragged towards 1000, the chorus's first boundary stops a quarter after the verse's second line starts:
    // that line keeps 256 ticks and the chorus takes the rest of its chords.
    EXPECT_EQ(lines, (Strings{"0/0:1024,1024", "0/2048:256", "1/2304:768,1024,896,896", "1/5888:896,896"}));
    // 96 ticks a quarter in the file: the chorus's 96 BPM in 7/8 now starts at 2304 (864); phrases and points
    // keep their ticks, since a boundary moves no time, but the chorus phrase now comes 9 quarters of half a
    // second and 7 of 0.625 s in.
    EXPECT_EQ(heard, (Strings{"signature 0 4 4",  "tempo 0 500000",  "tempo 864 625000", "signature 864 7 8",
                              "cc 0 0 91 31",     "cc 192 0 91 31",  "cc 960 0 91 63",   "cc 1728 0 91 95",
                              "cc 2400 0 91 127", "note 0 96 60",    "note 96 96 64",    "note 192 96 67",
                              "note 288 96 72",   "note 1536 96 60", "note 1632 96 64",  "at 0 60",
                              "at 500 64",        "at 1000 67",      "at 1500 72",       "at 8875 60",
                              "at 9500 64"}));
}

TEST_F(SongViewStructureBarTest, DoubleClickZoomsIntoALineAndBackOutRightClickSelectsItsSpan)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    AddContent();
    const float zoom = v->pixels_per_beat;
    DoubleClick(OnStrip(2500).x, OnStrip(2500).y);
    EXPECT_STREQ(v->last_press_handler, "structure zoom in");
    EXPECT_EQ(v->ActiveViewFragment(), LineAt(0, 1));
    EXPECT_GT(v->pixels_per_beat, zoom) << "the line fills the lane";
    const PPoint again = OnStrip(Strip().start + 256);
    DoubleClick(again.x, again.y);
    EXPECT_STREQ(v->last_press_handler, "structure zoom out");
    EXPECT_EQ(v->ActiveViewFragment(), song.rootFragment);
    EXPECT_EQ(v->pixels_per_beat, zoom);
    EXPECT_EQ(Heard(folder, "zoomed.mid"), kBuiltFile) << "zooming is no edit";

    TimelinePort& range = editor.GetTimelinePort();
    Press(OnStrip(4500).x, OnStrip(4500).y, 0, 3);
    EXPECT_STREQ(v->last_press_handler, "structure select");
    EXPECT_EQ(range.SelectionStart(), 4096);
    EXPECT_EQ(range.SelectionEnd(), 5888);
    EXPECT_TRUE(LineAt(1, 0)->selected);
    EXPECT_FALSE(LineAt(1, 1)->selected);
    Press(OnStrip(4500).x, OnStrip(4500).y, key_modifier::kShift, 3);
    EXPECT_EQ(range.SelectionStart(), 4096);
    EXPECT_EQ(range.SelectionEnd(), 7680) << "Shift: the part";
}

TEST_F(SongViewStructureBarTest, DraggedLinesAndPartsTakeTheirPhrasesAndTempoToTheExportedFile)
{
    REQUIRE_MIDO_FOR_EXPORT();
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    AddContent();
    const uint32_t partColour = song.rootFragment->ChildAt(1)->colour;

    // The first line passes the verse's second line, then the chorus's first one.
    SongFragment* first = LineAt(0, 0);
    DragOnStrip(1000, 4500);
    EXPECT_STREQ(v->last_press_handler, "lines drag");
    EXPECT_EQ(Lines(), (Strings{"0/0:1024,1024", "1/2048:896,896", "1/3840:1024,1024", "1/5888:896,896"}));
    EXPECT_EQ(first->parent, song.rootFragment->ChildAt(1));
    EXPECT_EQ(first->colour, partColour) << "colours come back from the dimming, the new part's";
    EXPECT_EQ(StartOf(instrument, "Verse"), 3840);
    EXPECT_EQ(StartOf(instrument, "Chorus"), 2048);
    EXPECT_EQ(std::string(v->last_undo_label.String()), "Lines dragged");

    // With Shift the whole chorus goes to the front, its tempo and signature with it.
    DragOnStrip(4000, 500, key_modifier::kShift);
    EXPECT_EQ(Lines(), (Strings{"0/0:896,896", "0/1792:1024,1024", "0/3840:896,896", "1/5632:1024,1024"}));
    EXPECT_EQ(StartOf(instrument, "Verse"), 1792);
    EXPECT_EQ(StartOf(instrument, "Chorus"), 0);

    const Strings heard = Heard(folder, "dragged.mid");
    // 96 ticks a quarter in the file: the chorus at 96 BPM in 7/8 up to 5632 (2112), then 120 BPM in 4/4.
    // The composition's own 120 BPM 4/4 opens the file and the chorus's values follow on the same tick. Each
    // line's curve point is still a half note into it: the chorus's lines' at 512 and 4352, the first verse
    // line's at 2304, the second's at 6144. The verse phrase starts 7 quarters of 0.625 s in.
    const Strings expected{
        "signature 0 4 4",    "tempo 0 500000", "tempo 0 625000", "signature 0 7 8", "tempo 2112 500000",
        "signature 2112 4 4", "cc 0 0 91 95",   "cc 192 0 91 95", "cc 864 0 91 31",  "cc 1632 0 91 127",
        "cc 2304 0 91 63",    "note 0 96 60",   "note 96 96 64",  "note 672 96 60",  "note 768 96 64",
        "note 864 96 67",     "note 960 96 72", "at 0 60",        "at 625 64",       "at 4375 60",
        "at 5000 64",         "at 5625 67",     "at 6250 72"};
    EXPECT_EQ(heard, expected);
}

TEST_F(SongViewStructureBarTest, EveryStructureEditIsRefusedWhileAnotherThreadHoldsTheSongsLock)
{
    SongFragment* slot = LineAt(0, 0)->ChildAt(0);
    const std::vector<std::pair<const char*, std::function<void()>>> edits{
        {"Alt split", [&] { Press(OnStrip(1000).x, OnStrip(1000).y, key_modifier::kAlt); }},
        {"Alt glue", [&] { Press(OnStrip(2052).x, OnStrip(2052).y, key_modifier::kAlt); }},
        {"boundary drag", [&] { DragOnStrip(2044, 3000); }},
        {"line drag", [&] { DragOnStrip(1000, 4500); }},
        {"part drag", [&] { DragOnStrip(5000, 500, key_modifier::kShift); }},
        {"chord section split", [&] { v->SplitOrGlueChordSection(512, nullptr); }},
        {"chord section glue", [&] { v->SplitOrGlueChordSection(1024 + 4, nullptr); }},
        {"signature rescale",
         [&]
         {
             v->fMarkerPopups.marker_settings.resizeChordsOnSignatureChange = 1;
             v->fMarkerPopups.ApplyFragmentSignature(LineAt(0, 0), TimeSignature(3, 4));
         }},
    };
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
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
    const int32_t steps = v->recorded_undo_steps;
    for (const auto& [what, edit] : edits)
    {
        SCOPED_TRACE(what);
        const size_t mark = Broadcasts().size();
        v->last_refusal = "";
        edit();
        EXPECT_EQ(Lines(), kBuilt);
        EXPECT_EQ(slot->length, 1024);
        EXPECT_EQ(LineAt(0, 0)->signature, TimeSignature{});
        EXPECT_EQ(v->recorded_undo_steps, steps);
        const Strings after = Broadcasts();
        EXPECT_EQ(std::count(after.begin() + static_cast<std::ptrdiff_t>(mark), after.end(),
                             "SongStructureChanged"),
                  0);
        EXPECT_EQ(std::string(v->last_refusal.String()), "The song is busy: nothing was changed.");
    }
    release = true;
    holder.join();

    // Once the lock is free the same split goes through.
    Press(OnStrip(1000).x, OnStrip(1000).y, key_modifier::kAlt);
    EXPECT_EQ(Lines().size(), 5u);
}

// Another of the window's threads (the level meters' one, a painting) holds the window's lock for a moment
// while a structure edit is made: the edit waits for it and is made, instead of being dropped without a word.
TEST_F(SongViewStructureBarTest, AStructureEditWaitsForAnotherThreadHoldingTheWindowsLock)
{
    const std::vector<std::pair<const char*, std::function<void()>>> edits{
        {"Alt split",
         [&]
         {
             // The press as the view hands it on, the strip's view point unscrolled.
             auto strip = std::find_if(v->segments.begin(), v->segments.end(),
                                       [](const segmentinfo& band)
                                       { return band.kind == segment_kind::SEG_STRUCTURE_STRIP; });
             ASSERT_NE(strip, v->segments.end());
             v->HandleStructureBarPress(&*strip, OnStrip(1000), SongView::kLeftButton, 1, SongView::kAltKey);
         }},
        {"chord section split", [&] { v->SplitOrGlueChordSection(512, nullptr); }},
        {"signature rescale",
         [&]
         {
             v->fMarkerPopups.marker_settings.resizeChordsOnSignatureChange = 1;
             v->fMarkerPopups.ApplyFragmentSignature(LineAt(0, 0), TimeSignature(3, 4));
         }},
    };
    for (const auto& [what, edit] : edits)
    {
        SCOPED_TRACE(what);
        const Strings before = Lines();
        const TimeSignature signature = LineAt(0, 0)->signature;
        const int32_t steps = v->recorded_undo_steps;
        v->last_refusal = "";
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(*window, edit);
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        EXPECT_TRUE(hold.waited) << "the edit did not wait for the window's lock";
        EXPECT_EQ(std::string(v->last_refusal.String()), "");
        EXPECT_TRUE(Lines() != before || LineAt(0, 0)->signature != signature) << "nothing was changed";
        EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    }
}
} // namespace

namespace
{
// A line of the counting-beats song zoomed into with "When zooming into lines/parts:" at "Select line/part
// and enable loop": the transport's Loop goes on and the hub's renderer plays the line, beat 16 to 31, over
// and over. Zooming into the line with "Select line/part" only selects it.
TEST(SongViewStructureZoomLoop, AZoomedLinePlaysOverAndOverOnTheHub)
{
    editor_playback::EditorOnEngine engine;
    Song& song = *engine.song;
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    ASSERT_TRUE(line->SplitLine(4096));
    song.InvalidateAll();
    song.SetStructureChanged(true);
    song.UpdateStructure();
    SongFragment* second = song.rootFragment->ChildAt(0)->ChildAt(1);
    ASSERT_EQ(second->start, 4096);
    ASSERT_EQ(second->length, 4096);
    ScriptedSongViewHost host;
    SongView view(&engine.editor, &host);
    view.SetSong(&song);
    view.SetFrame(PRect{0, 0, 1200, 600});
    view.UpdateLayout(false);
    EditorTransportModel& model = engine.editor.GetTransportModel();

    engine.editor.Preferences().action_when_opening_line = 1;
    view.ZoomStructureBar(nullptr, 5000, 0);
    EXPECT_EQ(view.ActiveViewFragment(), second);
    EXPECT_EQ(model.SelectionStart(), 4096);
    EXPECT_EQ(model.SelectionEnd(), 8192);
    EXPECT_FALSE(engine.editor.IsSongPlaying()) << "selecting alone plays nothing";
    EXPECT_FALSE(model.Loop());
    view.ZoomStructureBar(nullptr, 5000, 0);
    ASSERT_EQ(view.ActiveViewFragment(), song.rootFragment);

    engine.editor.Preferences().action_when_opening_line = 2;
    view.ZoomStructureBar(nullptr, 5000, 0);
    EXPECT_EQ(view.ActiveViewFragment(), second);
    EXPECT_TRUE(model.Loop()) << "the transport's Loop is on";
    ASSERT_TRUE(engine.editor.IsSongPlaying());
    EXPECT_TRUE(engine.renderer->IsLooping());
    EXPECT_EQ(engine.renderer->StartTick(), 4096);
    EXPECT_EQ(engine.renderer->LoopStartTick(), 4096);
    EXPECT_EQ(engine.renderer->EndTick(), 8192);

    // Twenty beats rendered: the line's sixteen, then its first four again.
    engine.RunBeats(20);
    std::vector<int> heard;
    for (int beat = 16; beat < 32; ++beat)
        heard.push_back(editor_playback::kFirstPitch + beat);
    for (int beat = 16; beat < 20; ++beat)
        heard.push_back(editor_playback::kFirstPitch + beat);
    EXPECT_EQ(engine.NoteOnPitches(), heard);
    EXPECT_TRUE(engine.editor.IsSongPlaying()) << "a loop does not end at the line's end";
    engine.editor.StopPlayback(false, false);
}

// While a line is dragged on the strip, its box is drawn dimmed and edged in white: the strip's pixels
// under the dragged line differ from those of the same strip without the drag, and no other box changes.
TEST_F(SongViewStructureBarTest, ADraggedLineIsEdgedInWhileItMoves)
{
    SongFragment* held = LineAt(0, 1);
    const segmentinfo& strip = Strip();
    auto picture = [&]
    {
        window->RunFrame();
        PDrawSurface page = WindowCanvas(static_cast<int>(kWidth), static_cast<int>(kHeight));
        DrawElementTree(&page, window->GetRootElement(), page.Bounds());
        return page;
    };
    const PDrawSurface plain = picture();
    v->structure_drag = held;
    const PDrawSurface dragged = picture();
    v->structure_drag = nullptr;
    const PPoint from = OnStrip(held->start);
    const PPoint to = OnStrip(held->start + held->length);
    int inside = 0;
    int outside = 0;
    const int top = static_cast<int>(v->GetFrame().top) + strip.y;
    for (int y = top; y < top + strip.height; ++y)
        for (int x = static_cast<int>(v->GetFrame().left) + v->header_width; x < static_cast<int>(kWidth);
             ++x)
            if (plain.PixelAt(x, y) != dragged.PixelAt(x, y))
                ++(x >= static_cast<int>(from.x) - 1 && x <= static_cast<int>(to.x) + 1 ? inside : outside);
    EXPECT_GT(inside, 2 * strip.height) << "the held box has an edge";
    EXPECT_EQ(outside, 0) << "the other boxes stay as they were";
    // The edge is white: down the middle of the box, the changed pixels include white ones.
    const int middle = static_cast<int>((from.x + to.x) / 2);
    int white = 0;
    for (int y = top; y < top + strip.height; ++y)
    {
        const uint32_t pixel = dragged.PixelAt(middle, y);
        if ((pixel & 0xF0F0F0u) == 0xF0F0F0u && plain.PixelAt(middle, y) != pixel) ++white;
    }
    EXPECT_GT(white, 0);

    // A real drag leaves no edge behind.
    DragOnStrip(2500, 4500);
    EXPECT_STREQ(v->last_press_handler, "lines drag");
    EXPECT_EQ(v->structure_drag, nullptr);
}

// The Composition page in a headless window, with no timeline inspector: the strip follows the page's own
// "Display Structure" setting.
class StructureStripOnThePage : public SongPageTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        MakeContext(&host);
        ShowPage();
        window->RequestLayout(window->GetRootElement(), 0, 0);
        window->RunFrame();
    }
    bool ShowsStrip() const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_STRUCTURE_STRIP) return true;
        return false;
    }
};

TEST_F(StructureStripOnThePage, TheStripShowsWithoutATimelineInspectorAndItsSwitchHidesIt)
{
    ASSERT_EQ(FindTimelineInspector(editor), nullptr);
    EXPECT_EQ(context->Timeline().displayStructure, 1);
    EXPECT_TRUE(v->DisplaysStructure());
    EXPECT_TRUE(ShowsStrip());
    AsInput([&] { v->ToggleStructureStrip(); });
    AsInput([&] { v->UpdateLayout(true); });
    EXPECT_EQ(context->Timeline().displayStructure, 0) << "the page keeps the switch";
    EXPECT_FALSE(ShowsStrip());
    AsInput([&] { v->ToggleStructureStrip(); });
    AsInput([&] { v->UpdateLayout(true); });
    EXPECT_TRUE(ShowsStrip());
}

// Zoomed into a line and back out by double clicks on the strip: the view comes back to the scroll offset
// and zoom it had, and the horizontal scroll bar is drawn where it was drawn before the zoom.
TEST_F(StructureStripOnThePage, ZoomingBackOutScrollsTheViewAndItsBarBack)
{
    UIScrollbar* bar = v->scroll_group->GetScrollbar(false);
    ASSERT_NE(bar, nullptr);
    PRect barFrame;
    auto barPixels = [&]
    {
        window->RunFrame();
        PDrawSurface page = WindowCanvas(1200, 700);
        DrawElementTree(&page, window->GetRootElement(), page.Bounds());
        std::vector<uint32_t> pixels;
        for (int y = static_cast<int>(barFrame.top); y < static_cast<int>(barFrame.bottom); ++y)
            for (int x = static_cast<int>(barFrame.left); x < static_cast<int>(barFrame.right); ++x)
                pixels.push_back(page.PixelAt(x, y));
        return pixels;
    };
    AsInput([&] { v->fRowSizing.ChangeZoomKeepingScroll(96, 900); });
    const float scroll = v->GetDataPosition().x;
    ASSERT_GT(scroll, 0);
    window->RunFrame();
    barFrame = bar->GetFrame();
    ASSERT_GT(barFrame.Width(), 100) << "the bar shows";
    ASSERT_GT(barFrame.Height(), 4);
    const std::vector<uint32_t> before = barPixels();
    segmentinfo* strip = nullptr;
    for (segmentinfo& band : v->segments)
        if (band.kind == segment_kind::SEG_STRUCTURE_STRIP) strip = &band;
    ASSERT_NE(strip, nullptr);
    // A tick in view: the one at the lanes' left edge, a beat in.
    const auto tick = static_cast<int32_t>(scroll * 256 / v->pixels_per_beat) + 256;
    SongFragment* line = song.GetFragmentAt(tick, 2);
    ASSERT_NE(line, nullptr);
    AsInput([&] { v->ZoomStructureBar(strip, tick, 0); });
    EXPECT_EQ(v->ActiveViewFragment(), line);
    EXPECT_EQ(v->GetDataPosition().x, 0) << "the line is shown from its start";
    EXPECT_NE(barPixels(), before);

    AsInput([&] { v->ZoomStructureBar(nullptr, line->start + 10, 0); });
    EXPECT_EQ(v->ActiveViewFragment(), song.rootFragment);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 96);
    EXPECT_EQ(v->GetDataPosition().x, scroll);
    const PRect dirty = window->PendingDirtyRect();
    EXPECT_TRUE(dirty.left <= barFrame.left && dirty.top <= barFrame.top && dirty.right >= barFrame.right &&
                dirty.bottom >= barFrame.bottom)
        << "the bar repaints";
    EXPECT_EQ(barPixels(), before) << "the bar's thumb is back where it was";
}
} // namespace
