// Edits made with the mouse as the song keeps them: one undo step per edit through the composition history,
// and the final notes as a MIDI file read back by python3-mido.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/model/song/SavedSongBody.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace phrase_editor_edit_history_test
{

using namespace editing_flags;

namespace
{
// One track lane over a song of four bars of C major: a quarter every 64 pixels from x 40, rows of 10 pixels
// from pitch 48; the lane's owner records an undo step whenever the element reports a finished edit.
struct LaneScene
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    Song song;
    Track* track = nullptr;
    PhraseEditorElement2 element{nullptr, EF_KEYBOARD | EF_NOTE_HIT, EM_LANE_EDIT};
    CompositionHistory history;
    int reports = 0;

    LaneScene()
    {
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        PhraseInstance* phrase =
            MakeInstance(0, 1024, {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}}).release();
        phrase->track = track;
        phrase->id = song.nextPhraseId++;
        track->phrases.AddItem(phrase);

        element.window = &window;
        element.keyboardWidth = 40;
        element.SetFrame(PRect{0, 0, 600, 200});
        element.SetTickRange(0, 4096);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddTrack(track);
        history.Open(nullptr, true);
        history.AddSong("Opened", song);
        element.callbacks.dragFinished = [this] { Record("Notes moved"); };
        element.callbacks.clickEdit = [this] { Record("Notes edited"); };
    }

    void Record(const char* label)
    {
        ++reports;
        history.AddSong(label, song);
    }

    PhraseInstance* Phrase() { return track->phrases.ItemAt(0); }
};

// start+length@pitch of each note the phrase keeps, and the phrase's length.
std::string NotesOf(PhraseInstance& phrase)
{
    std::string out = std::to_string(phrase.GetLength()) + ":";
    for (const PhraseNoteEvent& note : phrase.definition.notes.events)
        out += " " + std::to_string(note.start) + "+" + std::to_string(note.length) + "@" +
               std::to_string(note.note_index);
    return out;
}
} // namespace

TEST(PhraseEditorEditHistory, EachMouseEditOfALaneIsOneUndoStep)
{
    struct Edit
    {
        const char* what;
        std::vector<int> selected;
        PPoint press;
        int clicks, modifiers;
        std::vector<PPoint> drag;
    };
    const Edit edits[] = {
        {"move a beat later", {0}, {50, 75}, 1, 0, {{82, 75}, {114, 75}}},
        {"move up a row", {1}, {120, 55}, 1, 0, {{120, 45}}},
        {"stretch", {}, {160, 55}, 1, 0, {{200, 55}}},
        {"split", {2}, {190, 35}, 1, key_modifier::kAlt, {}},
        {"delete", {2}, {190, 35}, 2, 0, {}},
        {"create", {}, {300, 115}, 1, 0, {{340, 115}}},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        LaneScene scene;
        for (int i : edit.selected)
            scene.Phrase()->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
        const std::string before = SavedSongBody(scene.song);
        scene.window.trackPoints = edit.drag;
        scene.element.PhraseEditor_HandleLeftRightClick(edit.press, 1, edit.clicks, edit.modifiers);
        EXPECT_EQ(scene.reports, 1);
        const std::string after = SavedSongBody(scene.song);
        EXPECT_NE(after, before);

        Song undone;
        ASSERT_EQ(scene.history.Undo(undone), 0);
        EXPECT_EQ(SavedSongBody(undone), before);
        Song redone;
        ASSERT_EQ(scene.history.Redo(redone), 0);
        EXPECT_EQ(SavedSongBody(redone), after);
        EXPECT_EQ(scene.track->phrases.CountItems(), 1);
    }
}

// A press that edits reports once on the edit slot (9) and never on the drag slot (8): a move or a resize
// that leaves the notes as they were reports nothing, and one undo step takes back what the press did.
TEST(PhraseEditorEditHistory, APressReportsOnlyTheEditsThatChangedNotes)
{
    struct Edit
    {
        const char* what;
        std::vector<int> selected;
        PPoint press;
        int clicks, modifiers;
        std::vector<PPoint> drag;
        int editReports, dragReports;
    };
    const Edit edits[] = {
        {"move changed", {0}, {50, 75}, 1, 0, {{82, 75}}, 1, 0},
        {"move within the snap", {0}, {50, 75}, 1, 0, {{52, 75}}, 0, 0},
        {"move without a drag", {0}, {50, 75}, 1, 0, {}, 0, 0},
        {"move up a row", {1}, {120, 55}, 1, 0, {{120, 45}}, 1, 0},
        {"resize changed", {}, {160, 55}, 1, 0, {{200, 55}}, 1, 0},
        {"resize within the snap", {}, {160, 55}, 1, 0, {{162, 55}}, 0, 0},
        {"resize without a drag", {}, {160, 55}, 1, 0, {}, 0, 0},
        {"create with a length", {}, {300, 115}, 1, 0, {{340, 115}}, 1, 0},
        {"delete", {2}, {190, 35}, 2, 0, {}, 1, 0},
        {"Alt split", {2}, {190, 35}, 1, key_modifier::kAlt, {}, 1, 0},
        {"Ctrl copy left in place", {0}, {50, 75}, 1, key_modifier::kControl, {}, 1, 0},
    };
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        LaneScene scene;
        int editReports = 0, dragReports = 0;
        scene.element.callbacks.dragFinished = [&] { ++dragReports; };
        scene.element.callbacks.clickEdit = [&]
        {
            ++editReports;
            scene.Record("Notes edited");
        };
        // The phrase already fits its notes, so that only the press itself can change the song.
        scene.Phrase()->length = scene.Phrase()->definition.length = 768;
        scene.history.AddSong("Fitted", scene.song);
        for (int i : edit.selected)
            scene.Phrase()->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
        const std::string before = SavedSongBody(scene.song);
        const std::string notesBefore = NotesOf(*scene.Phrase());
        scene.window.dragStarts = edit.modifiers == key_modifier::kControl;
        scene.window.trackPoints = edit.drag;
        scene.element.PhraseEditor_HandleLeftRightClick(edit.press, 1, edit.clicks, edit.modifiers);
        EXPECT_EQ(editReports, edit.editReports);
        EXPECT_EQ(dragReports, edit.dragReports);
        if (editReports == 0)
        {
            EXPECT_EQ(NotesOf(*scene.Phrase()), notesBefore);
            continue;
        }
        Song undone;
        ASSERT_EQ(scene.history.Undo(undone), 0);
        EXPECT_EQ(SavedSongBody(undone), before);
    }
}

TEST(PhraseEditorEditHistory, TheNotesOfALongEditScriptExportAsTheyAre)
{
    REQUIRE_MIDO_FOR_EXPORT();
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    auto phrase = MakeInstance(0, 2048, {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 65}});
    phrase->definition.name = "Edited";
    PhraseEditorElement2 element(nullptr, EF_KEYBOARD | EF_NOTE_HIT, EM_EDIT_NOTES);
    element.window = &window;
    element.keyboardWidth = 40;
    element.SetFrame(PRect{0, 0, 800, 200});
    element.SetTickRange(0, 2048);
    element.SetHorizontalZoom(64);
    element.bottomVisiblePitch = 48;
    element.rowHeight = 10;
    element.SetSnap(32);
    element.AddPhraseInstance(phrase.get());
    // The rows stay put while the notes' range changes.
    element.fixedLowPitch = 48;
    element.fixedRowHeight = 10;
    element.ComputeNoteRange();

    struct Step
    {
        PPoint press;
        int clicks, modifiers;
        bool dragStarts;
        std::vector<PPoint> drag;
    };
    const Step script[] = {
        {{50, 75}, 1, 0, false, {{60, 75}, {90, 65}}},     // note 60: later, one row up
        {{300, 155}, 1, 0, false, {{330, 155}}},           // a new note at 52
        {{120, 55}, 1, key_modifier::kControl, false, {}}, // add 62 to the selection
        {{120, 55},
         1,
         key_modifier::kControl,
         true,
         {{184, 55}, {184, 25}}},                         // copy both a beat on, up 3 rows
        {{220, 35}, 1, 0, false, {{236, 35}}},            // stretch 64
        {{200, 35}, 1, key_modifier::kAlt, false, {}},    // split it
        {{230, 25}, 2, 0, false, {}},                     // delete a copy
        {{500, 95}, 1, 0, false, {{520, 95}, {520, 85}}}, // a new note, pulled up a row
    };
    for (const Step& step : script)
    {
        window.dragStarts = step.dragStarts;
        window.trackPoints = step.drag;
        element.PhraseEditor_HandleLeftRightClick(step.press, 1, step.clicks, step.modifiers);
    }
    ASSERT_GE(phrase->edit_notes.CountEvents(), 7);

    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    BasicChord chord("tmp");
    Scale scale("tmp", 0, nullptr);
    scale.SetMajor();
    const std::string path = scratch.Path() + "/edited.mid";
    ASSERT_EQ(phrase->ExportMIDIFile(path.c_str(), &chord, &scale, 120.0f), 0);

    std::vector<std::string> expected;
    std::vector<std::tuple<int, int, int, int>> notes;
    for (const PhraseNoteEvent& note : phrase->edit_notes.events)
        notes.emplace_back(note.start * 3 / 8, note.note_rendered, note.length * 3 / 8,
                           PhraseEditorElement2::AuditionVelocity(note.level));
    std::sort(notes.begin(), notes.end());
    for (const auto& [start, pitch, length, velocity] : notes)
        expected.push_back("note " + std::to_string(start) + " " + std::to_string(length) + " " +
                           std::to_string(pitch) + " " + std::to_string(velocity) + " 0");
    std::vector<std::string> read;
    for (const std::string& line : mido_support::Dump(path, scratch.Path()))
        if (line.rfind("note ", 0) == 0) read.push_back(line);
    EXPECT_EQ(read, expected);
}

// A lane's chord-tone note moved up a row sounds at that row: it is described against the song's harmony
// there, not the element's own chord.
TEST(PhraseEditorEditHistory, ALaneNoteMovedInPitchSoundsAtTheRowItWasMovedTo)
{
    for (int rows : {1, 2, 3})
    {
        SCOPED_TRACE(rows);
        LaneScene scene;
        // The element's own harmony is not the song's.
        BasicChord other("tmp");
        other.SetTriad(2, true);
        scene.element.SetChord(&other);
        Scale dorian("tmp", 2, nullptr);
        dorian.SetMajor();
        scene.element.SetScale(dorian);
        PhraseInstance* phrase = scene.Phrase();
        PhraseNoteEvent& note = phrase->edit_notes.EventAt(1);
        note.flags = PhraseNoteEvent::kChordToneSemi | PhraseNoteEvent::kSelected;
        note.note_index = 1; // E over C major
        note.oct = 0;
        phrase->definition.notes = phrase->edit_notes;
        scene.track->RenderPhrases(true);
        const int before = phrase->edit_notes.EventAt(1).note_rendered;
        const float y = scene.element.RowTop(before) + 5;
        scene.window.trackPoints = {{120, y - 10.0f * static_cast<float>(rows)}};
        scene.element.PhraseEditor_HandleLeftRightClick(PPoint{120, y}, 1, 1, 0);
        EXPECT_EQ(phrase->edit_notes.EventAt(1).note_rendered, before + rows);
        EXPECT_EQ(phrase->edit_notes.EventAt(1).flags & PhraseNoteEvent::kAbsolute, 0u);
    }
}
} // namespace phrase_editor_edit_history_test
