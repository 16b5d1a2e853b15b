// The MIDI drag handles of a track header and of the master track's header: the press writes the track (or
// the chords) into a drag file and drags it for other programs only, telling in a bubble which span goes.
// Inside our own windows the drag changes nothing: released on the track's own header it would otherwise
// replace the track's phrases by the file's notes. A drag that never left our windows takes its file along.
#include "SongViewMouseFixture.h"

#include "editor/songview/MIDIFileDrag.h"
#include "editor/timeline/UITimelineInspector.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"

#include <filesystem>
#include <memory>
#include <string>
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
