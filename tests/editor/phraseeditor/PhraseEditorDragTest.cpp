/*
 * Plays scripted mouse gestures into a phrase editor element without a real screen and checks the
 * notes, the callbacks and the sounds that come out. A test first puts the pointer path into the
 * test window and the held modifiers into the headless platform, because one press call runs the
 * whole gesture before it returns. The results are then read from the phrase's edit list, which
 * carries selection and sounding pitches, and from its definition, which is what the phrase keeps.
 * DragScene supplies the common setup and the callback log, while the lane test builds a song with
 * a track and a chord instead.
 */
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UICursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phrase_editor_drag_test
{

using namespace editing_flags;

namespace
{
// The phrase editor page over one phrase with a snap of 64 ticks: a quarter every 64 pixels from x 40 (one
// pixel is 4 ticks), rows of 10 pixels from pitch 48 (row 60 spans y 70 .. 80, row 62 50 .. 60).
struct DragScene
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    TestWindow window;
    // Declared before the element and so destroyed after it: the element is handed only the raw
    // pointer of this phrase, and likewise of the window.
    std::unique_ptr<PhraseInstance> phrase;
    PhraseEditorElement2 element{nullptr, EF_KEYBOARD | EF_KEYBOARD_CLICKS | EF_NOTE_HIT, EM_EDIT_NOTES};
    // One string per callback in the order of arrival: a number for the kind, then its argument.
    // Tests compare the whole list, so an additional or swapped call fails too.
    std::vector<std::string> heard;

    explicit DragScene(const std::vector<NoteSpec>& notes) : phrase(MakeInstance(0, 1024, notes))
    {
        window.platform = &platform;
        element.window = &window;
        // With 200 pixels of height and rows of 10, pitches 48 to 67 are on screen, and a press at
        // y 200 or more lies below the notes.
        element.SetFrame(PRect{0, 0, 600, 200});
        // Tick 0 begins right of the keyboard, so a pointer x becomes the tick (x - 40) * 4: x 120
        // is tick 320.
        element.keyboardWidth = 40;
        element.SetTickRange(0, 2048);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddPhraseInstance(phrase.get());
        // The rows stay put while the notes' range changes.
        element.fixedLowPitch = 48;
        element.fixedRowHeight = 10;
        element.ComputeNoteRange();
        // A null instance is written as "-", so a press that clears the selection reads "6:--1",
        // while a phrase without one single index reads "6:p-1".
        element.callbacks.noteSelectionChanged = [this](PhraseInstance* instance, int index)
        { heard.push_back("6:" + std::string(instance != nullptr ? "p" : "-") + std::to_string(index)); };
        // A move passes the earliest start of the dragged notes at each step and closes with -1;
        // the closing call also comes when a press moved nothing.
        element.callbacks.notesMoving = [this](int earliest)
        { heard.push_back("7:" + std::to_string(earliest)); };
        element.callbacks.dragFinished = [this] { heard.push_back("8"); };
        element.callbacks.clickEdit = [this] { heard.push_back("9"); };
        element.callbacks.noteClicked = [this](int index) { heard.push_back("10:" + std::to_string(index)); };
    }

    // Sets the flag straight in the edit list, so no callback is raised and the log stays empty
    // until the press. It only adds to a selection, and the indices must exist in the list.
    void Select(const std::vector<int>& indices)
    {
        for (int i : indices)
            phrase->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
    }

    // start+length@pitch, with * for a selected note; byIndex names the pitch by the absolute note's index,
    // which a definition keeps (only the shown list is resolved).
    static std::string Describe(const PhraseNoteList& list, bool byIndex = false)
    {
        std::string out;
        for (const PhraseNoteEvent& note : list.events)
        {
            if (!out.empty()) out += ' ';
            // For a chord tone the two numbers differ: index 1 is the chord's second tone,
            // whatever pitch it sounds at.
            out += std::to_string(note.start) + "+" + std::to_string(note.length) + "@" +
                   std::to_string(byIndex ? note.note_index : note.note_rendered);
            // The mark is left out by index, so that a selection in the edit list does not spoil
            // the comparison with the definition.
            if (!byIndex && (note.flags & PhraseNoteEvent::kSelected) != 0) out += "*";
        }
        return out;
    }
};
} // namespace

// Each row: the notes and selection before, one press with the pointer positions the drag goes through and
// the modifiers held meanwhile; the notes after (also what the phrase keeps) and the callbacks raised. A
// press reports its edit once (9) when the notes changed; its drag reports nothing of its own (8).
TEST(PhraseEditorDrag, ScriptedDragsMoveResizeCopySplitAndJoin)
{
    struct Case
    {
        const char* what;
        std::vector<NoteSpec> before;
        std::vector<int> selected;
        PPoint press;
        // These come with the press itself and choose the gesture, such as copy or split; the held
        // ones below are what the platform reports while the drag runs.
        int modifiers;
        // Handed to the test window. The Ctrl-drag that copies is the one row that sets it.
        bool dragStarts;
        uint32_t held;
        std::vector<PPoint> drag;
        std::string after;
        std::vector<std::string> callbacks;
    };
    const int ctrl = key_modifier::kControl;
    const int alt = key_modifier::kAlt;
    // On screen these are x 40 to 104 in row 60, x 104 to 168 in row 62 and x 168 to 232 in row
    // 64. Each begins where the one before ends, so a press near a border tells end zone from
    // start.
    const std::vector<NoteSpec> three = {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}};
    // In the first row the pointer goes 10 pixels, or 40 ticks: 0 + 40 snaps to 64 and 250 + 40 =
    // 290 snaps to 320, so the notes end up 256 apart instead of 250. At 80 ticks they still snap
    // to 64 and 320, hence "7:64" twice. With Shift the same path gives 80 and 330. In the passing
    // row 140 pixels are 560 ticks, which snap to 576; the note then lies behind the one at 512,
    // so its index changes from 0 to 2 and the selection is reported again.
    const Case cases[] = {
        {"a move snaps every note by itself",
         {{0, 256, 60}, {250, 256, 62}},
         {0, 1},
         {50, 75},
         0,
         false,
         0,
         {{60, 75}, {70, 75}},
         "64+256@60* 320+256@62*",
         {"7:64", "7:64", "7:-1", "9"}},
        {"with Shift the grid is one tick and the offsets stay",
         {{0, 256, 60}, {250, 256, 62}},
         {0, 1},
         {50, 75},
         0,
         false,
         key_modifier::kShift,
         {{60, 75}, {70, 75}},
         "80+256@60* 330+256@62*",
         {"7:40", "7:80", "7:-1", "9"}},
        {"a move in pitch",
         three,
         {1},
         {120, 55},
         0,
         false,
         0,
         {{120, 35}},
         "0+256@60 256+256@64* 512+256@64",
         {"7:256", "7:-1", "9"}},
        {"a move back to the start row gives the pitch it had",
         three,
         {1},
         {120, 55},
         0,
         false,
         0,
         {{120, 45}, {120, 55}},
         "0+256@60 256+256@62* 512+256@64",
         {"7:256", "7:256", "7:-1"}},
        {"notes that pass each other go back into order",
         three,
         {0},
         {50, 75},
         0,
         false,
         0,
         {{190, 75}},
         "256+256@62 512+256@64 576+256@60*",
         {"7:576", "7:-1", "6:p2", "9"}},
        {"Ctrl-drag leaves an unselected copy behind",
         three,
         {0},
         {50, 75},
         ctrl,
         true,
         0,
         {{114, 75}},
         "0+256@60 256+256@60* 256+256@62 512+256@64",
         {"7:256", "7:-1", "6:p1", "9"}},
        {"a press in the end zone stretches the note",
         three,
         {},
         {100, 75},
         0,
         false,
         0,
         {{120, 75}},
         "0+320@60* 256+256@62 512+256@64",
         {"6:p0", "10:0", "9"}},
        {"a stretch never goes below 16 ticks or the grid",
         three,
         {},
         {100, 75},
         0,
         false,
         0,
         {{-200, 75}},
         "0+64@60* 256+256@62 512+256@64",
         {"6:p0", "10:0", "9"}},
        {"Ctrl during the stretch gives every selected note the clicked note's length",
         {{0, 256, 60}, {256, 128, 62}},
         {0, 1},
         {100, 75},
         0,
         false,
         key_modifier::kControl,
         {{112, 75}},
         "0+320@60* 256+320@62*",
         {"9"}},
        {"Alt inside a note splits it at the snapped tick",
         three,
         {1},
         {136, 55},
         alt,
         false,
         0,
         {},
         "0+256@60 256+128@62 384+128@62* 512+256@64",
         {"6:p2", "9"}},
        {"Alt at a note's start joins it with the note before",
         {{0, 256, 62}, {256, 256, 62}},
         {1},
         {104, 55},
         alt,
         false,
         0,
         {},
         "0+512@62*",
         {"6:p0", "9"}},
        {"Alt at a note's end joins it with the note after",
         {{0, 256, 62}, {320, 128, 62}},
         {0},
         {100, 55},
         alt,
         false,
         0,
         {},
         "0+448@62*",
         {"6:p0", "9"}},
        {"a press without moving changes nothing",
         three,
         {1},
         {120, 55},
         0,
         false,
         0,
         {},
         "0+256@60 256+256@62* 512+256@64",
         {"7:-1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DragScene scene(c.before);
        scene.Select(c.selected);
        scene.window.dragStarts = c.dragStarts;
        // The path has to be in place before the press, since the press goes through it to the
        // end.
        scene.window.trackPoints = c.drag;
        scene.platform.SetModifiers(c.held);
        scene.element.MouseDown(c.press, 1, 1, c.modifiers);
        EXPECT_EQ(DragScene::Describe(scene.phrase->edit_notes), c.after);
        EXPECT_EQ(scene.heard, c.callbacks);
        // What the phrase keeps is what the element shows; a split or join of a phrase on no track is left
        // to the owner (see below).
        if ((c.modifiers & alt) == 0)
        {
            EXPECT_EQ(DragScene::Describe(scene.phrase->definition.notes, true),
                      DragScene::Describe(scene.phrase->edit_notes, true));
        }
        // The press must leave no click pending, even where the drag changed nothing.
        EXPECT_EQ(scene.element.clickInProgress, 0);
    }
}

TEST(PhraseEditorDrag, TheDragStartsFollowTheMovedNotes)
{
    DragScene scene({{0, 256, 60}, {256, 256, 62}});
    scene.Select({0, 1});
    std::vector<std::vector<int32_t>> seen;
    scene.element.callbacks.notesMoving = [&](int) {
        seen.push_back({scene.element.dragCurrentStarts.begin(), scene.element.dragCurrentStarts.end()});
    };
    // 32 pixels to the right are 128 ticks, so the starts 0 and 256 become 128 and 384, already on
    // the grid.
    scene.window.trackPoints = {{82, 75}};
    scene.element.MouseDown(PPoint{50, 75}, 1, 1, 0);
    // One call for the single pointer position and one that closes the move.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<int32_t>{128, 384}));
    // The origins still hold the starts from before the drag, so a step can be measured from them
    // and not from the step before.
    EXPECT_EQ(
        std::vector<int32_t>(scene.element.dragOriginStarts.begin(), scene.element.dragOriginStarts.end()),
        (std::vector<int32_t>{0, 256}));
}

TEST(PhraseEditorDrag, LoopsRefuseWithoutAWindowAnEditorOrASelection)
{
    DragScene scene({{0, 256, 60}});
    // The press point lies on the note, so it is the missing selection alone that makes the loop
    // refuse.
    EXPECT_FALSE(scene.element.NoteMoveLoop(PPoint{50, 75}, true)) << "nothing selected";
    EXPECT_EQ(scene.element.CollectSelectedNotes(nullptr), 0);
    scene.Select({0});
    EXPECT_EQ(scene.element.CollectSelectedNotes(nullptr), 1);
    // Fixed notes are never dragged.
    scene.phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kFrozen;
    // The note is still selected here; the frozen flag outweighs the selection.
    EXPECT_EQ(scene.element.CollectSelectedNotes(nullptr), 0);

    auto phrase = MakeInstance(0, 1024, {{0, 256, 60}});
    phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    PhraseEditorElement2 alone(nullptr, EF_NOTE_HIT, EM_EDIT_NOTES);
    alone.AddPhraseInstance(phrase.get());
    // This element was given no window to track the pointer in, so both loops return false
    // although the note is selected.
    EXPECT_FALSE(alone.NoteMoveLoop(PPoint{50, 75}, true));
    EXPECT_FALSE(alone.NoteResizeLoop(PPoint{50, 75}, phrase.get(), 0, false, true));
}

// A phrase on no track resolves a split at once but leaves its definition to the owner's click-edit callback
// (on a track the split reaches the definition: the edit history test shows it).
TEST(PhraseEditorDrag, AnAltSplitOfAPhraseOnNoTrackLeavesTheDefinitionToTheOwner)
{
    DragScene own({{0, 256, 62}});
    own.Select({0});
    // x 72 is tick 128, the middle of the note and on the grid, so the split gives two halves of
    // 128; the second one stays selected.
    own.element.MouseDown(PPoint{72, 55}, 1, 1, key_modifier::kAlt);
    EXPECT_EQ(DragScene::Describe(own.phrase->edit_notes), "0+128@62 128+128@62*");
    EXPECT_EQ(DragScene::Describe(own.phrase->definition.notes, true), "0+256@62");
}

// A note moved in pitch is described again by the phrase's own algorithm under EF_OWN_PITCH_ALGORITHM, else
// by the editor's "pe_algo"; a scale-degree description and a chord-tone one differ in their kind bits.
TEST(PhraseEditorDrag, AMovedNoteIsDescribedByThePhrasesOwnAlgorithmWhenAsked)
{
    struct Case
    {
        bool ownAlgorithm;
        int phraseAlgorithm, editorAlgorithm;
        // The kind bit the moved note must carry afterwards.
        uint32_t kind;
    };
    // The first two rows differ only in the switch, so the changed kind must come from it. The
    // third swaps the two algorithms, which shows that the phrase's own one is followed and not a
    // fixed kind.
    const Case cases[] = {
        {false, pitch_encoding::kScaleRelative, pitch_encoding::kChordRelativeAlt,
         PhraseNoteEvent::kChordTone},
        {true, pitch_encoding::kScaleRelative, pitch_encoding::kChordRelativeAlt,
         PhraseNoteEvent::kScaleDegree},
        {true, pitch_encoding::kChordRelativeAlt, pitch_encoding::kScaleRelative,
         PhraseNoteEvent::kChordTone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ownAlgorithm << " " << c.phraseAlgorithm);
        DragScene scene({{0, 256, 60}, {256, 256, 62}});
        // A chord tone (the second of C major): the move describes it again.
        PhraseNoteEvent& tone = scene.phrase->edit_notes.EventAt(1);
        // The assignment wipes the flags the note had, a selection included, so Select has to come
        // later.
        tone.flags = PhraseNoteEvent::kChordTone;
        tone.note_index = 1;
        if (c.ownAlgorithm) scene.element.flags |= EF_OWN_PITCH_ALGORITHM;
        // The phrase's own algorithm is read from this field.
        scene.phrase->setting_a = c.phraseAlgorithm;
        scene.editor.Options().phraseEditorAlgorithm = c.editorAlgorithm;
        scene.element.SetScale(Scale("Major", 0, nullptr));
        BasicChord major;
        major.SetTriad(0, false);
        scene.element.SetChord(&major);
        scene.Select({1});
        // From y 55 to y 35 is two rows up, from 62 to 64, with x unchanged so that the start
        // stays put.
        scene.window.trackPoints = {{120, 35}};
        scene.element.MouseDown(PPoint{120, 55}, 1, 1, 0);
        const PhraseNoteEvent& moved = scene.phrase->edit_notes.EventAt(1);
        // The mask leaves out the selection and other flags; exactly one of the two kinds may be
        // set.
        EXPECT_EQ(moved.flags & (PhraseNoteEvent::kChordTone | PhraseNoteEvent::kScaleDegree), c.kind);
        EXPECT_EQ(moved.note_rendered, 64);
    }
}

// A lane note moved in pitch is described against the harmony of the song where it lies, as the phrase sounds
// it there: after the drag it sounds in the row it was dropped in, also when the phrase is transposed or
// inverted.
TEST(PhraseEditorDrag, ALaneNoteMovedInPitchSoundsWhereItWasDroppedUnderTheTransposition)
{
    struct Case
    {
        // A positive row count moves the note up, a negative one down.
        int transposeMode, amount, rows;
    };
    const Case cases[] = {
        {0, 0, 2}, {1, 1, 2}, {1, 2, -3}, {2, 1, 1}, {3, 12, 4}, {1, -1, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.transposeMode << " " << c.amount << " " << c.rows);
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        TestWindow window;
        Song song;
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        // Long enough that the chord covers the whole phrase of 1024 ticks.
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        // release() ends the unique_ptr's ownership; the phrase goes into the track's list further
        // down.
        PhraseInstance* phrase = MakeInstance(0, 1024, {{0, 256, 60}, {256, 256, 60}}).release();
        // The second note is the chord's second tone, which the transposition moves.
        PhraseNoteEvent& tone = phrase->edit_notes.EventAt(1);
        tone.flags = PhraseNoteEvent::kChordTone | PhraseNoteEvent::kSelected;
        tone.note_index = 1;
        // The definition must get the chord tone as well, so that both lists describe the same
        // notes before rendering.
        phrase->definition.notes = phrase->edit_notes;
        phrase->transpose_mode = c.transposeMode;
        phrase->transpose_amount = c.amount;
        phrase->track = track;
        phrase->id = song.nextPhraseId++;
        track->phrases.AddItem(phrase);
        // Rendering resolves the pitches under the transposition, so track, mode and amount have
        // to be set by now.
        track->RenderPhrases(true);
        // The sounding pitch depends on the row of the table, so the place to press is worked out
        // from it and not written down.
        const int before = phrase->edit_notes.EventAt(1).note_rendered;
        // Leaves room for the downward drag: three rows below pitch 12 is still pitch 9.
        ASSERT_GE(before, 12);

        PhraseEditorElement2 element(nullptr, EF_NOTE_HIT, EM_LANE_EDIT);
        element.window = &window;
        // 1300 pixels hold 130 rows of 10, so with pitch 0 at the bottom every MIDI pitch is on
        // screen.
        element.SetFrame(PRect{0, 0, 600, 1300});
        element.SetTickRange(0, 4096);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 0;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddTrack(track);
        const float y = element.RowTop(before) + 5;
        // Rows count upwards and y downwards, hence the minus: 2 rows go 20 pixels up and -3 rows
        // 30 pixels down. Both points lie in the middle of their row.
        window.trackPoints = {{80, y - 10.0f * c.rows}};
        element.PhraseEditor_HandleLeftRightClick(PPoint{80, y}, 1, 1, 0);
        // The lane shows (and the song renders) the edit list, whose pitches rendering resolves.
        EXPECT_EQ(phrase->edit_notes.EventAt(1).note_rendered, before + c.rows);
        // The undragged note keeps its description and just follows the transposition: an amount
        // of 12 gives 72, an amount of -1 gives 59.
        EXPECT_EQ(phrase->edit_notes.EventAt(0).note_rendered, 60 + (c.transposeMode != 0 ? c.amount : 0))
            << "an absolute note stays where it was";
    }
}

namespace
{
// The note inspector's part: it writes down the point of each 'open' it gets.
class NoteInspectorStandIn : public Context
{
public:
    NoteInspectorStandIn() : Context(nullptr, "note inspector") {}
    bool MessageReceived(PMessage* message) override
    {
        PPoint point;
        // FindPoint returns 0 on success, so an 'open' without a position is not written down.
        if (message->what == 0x6F70656E && message->FindPoint("pos", &point) == 0) opened.push_back(point);
        return true;
    }
    std::vector<PPoint> opened;
};
} // namespace

// Presses in an empty spot of the note area (x 260 is tick 880, y 115 is pitch 56): which of them create,
// what they create and what the owner hears.
TEST(PhraseEditorCreate, PressesInAnEmptySpotCreateNotesByThePencilSetting)
{
    struct Case
    {
        const char* what;
        int pencil;
        EditingFlags2 extraFlags;
        PPoint press;
        int clicks, modifiers;
        uint32_t held;
        std::vector<PPoint> drag;
        std::string added; // the notes after the three of the phrase
        std::vector<std::string> callbacks;
    };
    const int ctrl = key_modifier::kControl;
    // Tick 880 lies between the snap points 832 and 896. The pencil takes the one before, 832,
    // though 896 is nearer; drums at x 262, tick 888, take the nearer 896. A drag to x 276, tick
    // 944, gives the length 128, up to the snap point 960. Going on to y 95 reaches row 58, which
    // raises the new note from 56 to 58.
    const Case cases[] = {
        {"pencil: a left press creates on the snap point before",
         1,
         0,
         {260, 115},
         1,
         0,
         0,
         {},
         " 832+64@56*",
         {"6:p3", "9"}},
        {"pencil: the drag sets the length",
         1,
         0,
         {260, 115},
         1,
         0,
         0,
         {{276, 115}},
         " 832+128@56*",
         {"6:p3", "9"}},
        {"pencil: the drag also transposes a new note",
         1,
         0,
         {260, 115},
         1,
         0,
         0,
         {{276, 115}, {276, 95}},
         " 832+128@58*",
         {"6:p3", "9"}},
        {"pencil: Ctrl selects instead", 1, 0, {260, 115}, 1, ctrl, 0, {}, "", {"6:--1", "10:-1"}},
        {"select mode: a left press selects", 0, 0, {260, 115}, 1, 0, 0, {}, "", {"6:--1", "10:-1"}},
        {"select mode: Ctrl creates", 0, 0, {260, 115}, 1, ctrl, 0, {}, " 832+64@56*", {"6:p3", "9"}},
        {"select mode: a double click creates", 0, 0, {260, 115}, 2, 0, 0, {}, " 832+64@56*", {"6:p3", "9"}},
        {"Shift snaps to the tick under the pointer, 16 ticks long",
         1,
         0,
         {260, 115},
         1,
         0,
         key_modifier::kShift,
         {},
         " 880+16@56*",
         {"6:p3", "9"}},
        {"drums round to the nearest snap point",
         1,
         EF_DRUMS,
         {262, 115},
         1,
         0,
         0,
         {},
         " 896+64@56*",
         {"6:p3", "9"}},
        {"below the note area nothing is made", 1, 0, {260, 230}, 1, 0, 0, {}, "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DragScene scene({{0, 256, 60}, {256, 256, 62}, {512, 256, 64}});
        // Set for each row, as the same left press creates or selects depending on it.
        scene.editor.Preferences().app_note_editing_with_pencil = c.pencil;
        scene.element.flags |= c.extraFlags;
        scene.platform.SetModifiers(c.held);
        scene.window.trackPoints = c.drag;
        scene.element.MouseDown(c.press, 1, c.clicks, c.modifiers);
        EXPECT_EQ(DragScene::Describe(scene.phrase->edit_notes), "0+256@60 256+256@62 512+256@64" + c.added);
        EXPECT_EQ(scene.heard, c.callbacks);
        // The pencil shape is asked for only in the rows that add a note.
        EXPECT_EQ(UICursor::CurrentShape(), c.added.empty() ? UICursor::CurrentShape() : CURSOR_PENCIL);
    }
}

TEST(PhraseEditorCreate, ADoubleClickWithThePencilCreatesThenDeletes)
{
    // The pencil preference stays as the editor starts with it; the first press below relies on it
    // being on.
    DragScene scene({{0, 256, 60}});
    scene.element.MouseDown(PPoint{260, 115}, 1, 1, 0);
    EXPECT_EQ(DragScene::Describe(scene.phrase->edit_notes), "0+256@60 832+64@56*");
    // The second press of a double click arrives with a count of 2 and meets the note the first
    // one made, so it deletes it.
    scene.element.MouseDown(PPoint{260, 115}, 1, 2, 0);
    EXPECT_EQ(DragScene::Describe(scene.phrase->edit_notes), "0+256@60");
    EXPECT_EQ(DragScene::Describe(scene.phrase->definition.notes, true), "0+256@60");
}

TEST(PhraseEditorCreate, AltStacksSixChordTonesOfTheSnapLength)
{
    DragScene scene({{0, 256, 60}});
    BasicChord triad("tmp");
    triad.SetTriad(0, false);
    scene.element.SetChord(&triad);
    Scale major("tmp", 0, nullptr);
    major.SetMajor();
    scene.element.SetScale(major);
    scene.element.MouseDown(PPoint{260, 115}, 1, 1, key_modifier::kAlt);
    const PhraseNoteList& list = scene.phrase->edit_notes;
    // The phrase's own note at tick 0 and the six stacked ones, which follow it by start; the loop
    // below therefore begins at 1.
    ASSERT_EQ(list.CountEvents(), 7);
    int sounding = 0;
    for (int i = 1; i < 7; ++i)
    {
        const PhraseNoteEvent& note = list.EventAt(i);
        EXPECT_EQ(note.start, 832);
        EXPECT_EQ(note.length, 64) << "the snap, without the single notes' minimum";
        EXPECT_EQ(note.note_index, i - 1);
        EXPECT_EQ(note.flags & 0x111u, 0x111u);
        EXPECT_NE(note.flags & PhraseNoteEvent::kSelected, 0u);
        if (note.note_rendered >= 0) ++sounding;
    }
    EXPECT_EQ(sounding, 6) << "tones the triad lacks sound by extending it";
    // Six notes are selected at once, so the phrase is reported with the index -1.
    EXPECT_EQ(scene.heard, (std::vector<std::string>{"6:p-1", "9"}));

    DragScene drums({{0, 256, 60}});
    drums.element.flags |= EF_DRUMS;
    drums.element.MouseDown(PPoint{262, 115}, 1, 1, key_modifier::kAlt);
    // The phrase's note and one single new note: the drum flag turns the Alt press into a plain
    // creation.
    EXPECT_EQ(drums.phrase->edit_notes.CountEvents(), 2) << "no stacks of drums";
}

TEST(PhraseEditorCreate, AuditionsFollowThePreviewSwitches)
{
    struct Case
    {
        const char* what;
        // The first is the main switch, and 0 silences everything even with all mask bits set. In
        // the mask, 0xFE lacks bit 0, which lets a selected note play, and 0xFB lacks bit 2, which
        // does so for a created one.
        int enable, mask;
        std::vector<int> selected;
        PPoint press;
        int modifiers;
        std::vector<std::string> heard;
    };
    const int ctrl = key_modifier::kControl;
    const Case cases[] = {
        {"a click selects and plays", 1, 0xFF, {}, {120, 55}, 0, {"62/256/100"}},
        {"Ctrl adds to the selection and plays", 1, 0xFF, {0}, {120, 55}, ctrl, {"62/256/100"}},
        {"Ctrl takes away silently", 1, 0xFF, {0, 1}, {120, 55}, ctrl, {}},
        {"a new note plays", 1, 0xFF, {}, {260, 115}, 0, {"56/64/127"}},
        {"without the selection bit", 1, 0xFE, {}, {120, 55}, 0, {}},
        {"without the creation bit", 1, 0xFB, {}, {260, 115}, 0, {}},
        {"with previews off", 0, 0xFF, {}, {120, 55}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DragScene scene({{0, 256, 60}, {256, 256, 62}, {512, 256, 64}});
        scene.editor.Options().enablePreview = c.enable;
        scene.editor.Options().notePreview = c.mask;
        scene.Select(c.selected);
        std::vector<std::string> played;
        // Takes the notes in place of real sound and writes each as pitch/length/velocity, so
        // "62/256/100" is the phrase's second note.
        scene.element.auditionOutput = [&](const std::vector<PhraseEditorAuditionNote>& notes, bool onTracks)
        {
            EXPECT_FALSE(onTracks);
            for (const PhraseEditorAuditionNote& note : notes)
                played.push_back(std::to_string(note.pitch) + "/" + std::to_string(note.length) + "/" +
                                 std::to_string(note.velocity));
        };
        scene.element.MouseDown(c.press, 1, 1, c.modifiers);
        EXPECT_EQ(played, c.heard);
    }

    // Moving notes plays them at their new pitch whenever the row changes, each from its place.
    DragScene moving({{0, 256, 60}, {256, 128, 62}});
    moving.editor.Options().enablePreview = 1;
    moving.Select({0, 1});
    std::vector<std::string> played;
    moving.element.auditionOutput = [&](const std::vector<PhraseEditorAuditionNote>& notes, bool)
    {
        for (const PhraseEditorAuditionNote& note : notes)
            played.push_back(std::to_string(note.offset) + ":" + std::to_string(note.pitch));
    };
    // The first position stays in row 60 and only shifts the time, so nothing plays; the second is
    // one row up and plays both notes a semitone higher.
    moving.window.trackPoints = {{60, 75}, {60, 65}};
    moving.element.MouseDown(PPoint{50, 75}, 1, 1, 0);
    EXPECT_EQ(played, (std::vector<std::string>{"0:61", "256:63"}));
}

TEST(PhraseEditorCreate, RightPressesRegionsAndTheOwnPosition)
{
    // Without a right-click callback the note inspector opens its menu at the press.
    DragScene scene({{0, 256, 60}});
    NoteInspectorStandIn inspector;
    scene.element.noteInspector = &inspector;
    scene.element.MouseDown(PPoint{50, 75}, 2, 1, 0);
    scene.element.MouseDown(PPoint{300, 150}, 2, 1, 0);
    ASSERT_EQ(inspector.opened.size(), 2u);
    EXPECT_EQ(inspector.opened[0], PPoint(50, 75));
    EXPECT_EQ(inspector.opened[1], PPoint(300, 150));
    // Neither press made a note, though the second one was in an empty spot.
    EXPECT_EQ(scene.phrase->edit_notes.CountEvents(), 1);

    // Clickable regions: a press in an empty spot highlights the region under it (a single tick for a
    // region of length 0), a press on a note leaves the highlight.
    DragScene regions({{0, 256, 60}});
    regions.element.flags |= EF_CLICKABLE_REGIONS;
    regions.element.AddColourRegion(256, 256, nullptr, 0);
    regions.element.AddColourRegion(880, 0, nullptr, 0);
    regions.editor.Preferences().app_note_editing_with_pencil = 0;
    // The first region covers ticks 256 up to but not including 512, so x 120 (tick 320) hits it
    // and x 168 (tick 512) does not. The second holds just tick 880: x 260 hits it, while x 261 is
    // already tick 884. The order matters for the press on the note at (50, 75): it keeps the -1
    // of the press before it.
    const std::pair<PPoint, int> presses[] = {
        {{120, 150}, 0}, {{260, 150}, 1}, {{261, 150}, -1}, {{50, 75}, -1}, {{40 + 128, 150}, -1}};
    for (const auto& [point, highlighted] : presses)
    {
        regions.element.MouseDown(point, 1, 1, 0);
        EXPECT_EQ(regions.element.highlightedRegion, highlighted) << point.x;
    }

    // With the position marker that clicks set, a selecting press also moves the element's own position.
    DragScene marker({{0, 256, 60}});
    marker.element.flags |= EF_POSITION_MARKER | EF_CLICK_SETS_MARKER;
    marker.editor.Preferences().app_note_editing_with_pencil = 0;
    int positions = 0;
    marker.element.callbacks.ownPositionSet = [&](PhraseEditorElement2* element)
    {
        EXPECT_EQ(element, &marker.element);
        ++positions;
    };
    marker.element.MouseDown(PPoint{260, 150}, 1, 1, 0);
    // The marker goes to the nearest snap point, so tick 880 gives 896, where a pencil press at
    // the same x would start its note at 832.
    EXPECT_EQ(marker.element.positionMarkerTick, 896);
    EXPECT_EQ(positions, 1);
}
} // namespace phrase_editor_drag_test
