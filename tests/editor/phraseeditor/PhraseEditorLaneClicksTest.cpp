// Presses on a song lane in its in-lane editing mode, as the mouse dispatch routes them: what they do to the
// notes and what they report (slot 4 codes, slot 5, slot 6 and the one edit report on slot 9).
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace phrase_editor_lane_clicks_test
{

using namespace editing_flags;

namespace
{
// One lane over four bars of C major: a quarter every 64 pixels from x 40, rows of 10 pixels from pitch 48
// (row 60 spans y 70 .. 80, row 62 50 .. 60, row 64 30 .. 40), a snap of 64 ticks.
struct Lane
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    // Window and song are declared before the element that points to them, so they outlive it:
    // members are destroyed in reverse order.
    TestWindow window;
    Song song;
    Track* track = nullptr;
    PhraseEditorElement2 element;
    // The callbacks append here as they fire, so comparing the list checks the order of the
    // reports as well as their content.
    std::vector<std::string> heard;

    Lane(const std::vector<NoteSpec>& notes, EditingFlags2 extra = 0)
        : element(nullptr, EF_KEYBOARD | EF_NOTE_HIT | extra, EM_LANE_EDIT)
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
        // The phrase already fits its notes in whole beats, so that only the presses change the song.
        int32_t end = 0;
        for (const NoteSpec& note : notes)
            end = std::max(end, note.start + note.length);
        // The end is rounded up to whole beats of 256 ticks, with one beat as the least: notes
        // ending at 448 give (448 + 255) / 256 × 256 = 512. release() gives up the pointer here
        // because the track's list takes the phrase below.
        PhraseInstance* phrase = MakeInstance(0, std::max(256, (end + 255) / 256 * 256), notes).release();
        phrase->track = track;
        phrase->id = song.nextPhraseId++;
        track->phrases.AddItem(phrase);
        element.window = &window;
        element.keyboardWidth = 40;
        element.SetFrame(PRect{0, 0, 600, 200});
        element.SetTickRange(0, 4096);
        // 64 pixels for 256 ticks make 4 ticks a pixel, counted from the keyboard's right edge: x
        // 50 is tick (50 - 40) × 4 = 40.
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddTrack(track);
        element.callbacks.notification = [this](int code) { heard.push_back("4:" + std::to_string(code)); };
        element.callbacks.doubleClick = [this](PPoint) { heard.push_back("5"); };
        // A null instance is written as "-", so "no note" with index -1 reads 6:--1, while the
        // second note of a phrase reads 6:p1.
        element.callbacks.noteSelectionChanged = [this](PhraseInstance* instance, int index)
        { heard.push_back("6:" + std::string(instance != nullptr ? "p" : "-") + std::to_string(index)); };
        // None of the expected lists holds an 8, so a call of this slot fails the comparison.
        element.callbacks.dragFinished = [this] { heard.push_back("8"); };
        element.callbacks.clickEdit = [this] { heard.push_back("9"); };
    }

    // Writes each note as start+length@pitch with a star when it is selected, so 256+256@62* is a
    // selected quarter at tick 256. The phrase's start is added to the note's, so the listing
    // shows song positions and stays the same if an edit shifts a phrase's start and its notes'
    // offsets against each other.
    std::string Notes()
    {
        std::string out;
        for (PhraseInstance* phrase : track->phrases)
            for (const PhraseNoteEvent& note : phrase->edit_notes.events)
            {
                if (!out.empty()) out += ' ';
                out += std::to_string(phrase->start + note.start) + "+" + std::to_string(note.length) + "@" +
                       std::to_string(note.note_rendered);
                if ((note.flags & PhraseNoteEvent::kSelected) != 0) out += "*";
            }
        return out;
    }
};

// Three quarters end to end, on screen at x 40 .. 104, 104 .. 168 and 168 .. 232, each in its own
// row.
const std::vector<NoteSpec> kThree = {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}};
} // namespace

TEST(PhraseEditorLaneClicks, ScriptedLanePressesEditAndReport)
{
    const int ctrl = key_modifier::kControl;
    const int alt = key_modifier::kAlt;
    struct Case
    {
        const char* what;
        std::vector<NoteSpec> notes;
        // Indices into the phrase's events before the press; an edit may renumber them, so the
        // indices in the reports can differ.
        std::vector<int> selected;
        PPoint press;
        int buttons, clicks, modifiers;
        // True for the Ctrl-drag alone; the plain drags follow their points with this left false.
        bool dragStarts;
        // Where the pointer goes after the press. From x 120 to 152 is 32 pixels or 128 ticks, so
        // the note at 256 ends at 384; the Ctrl-drag's 64 pixels put the copy 256 ticks on.
        std::vector<PPoint> drag;
        std::string after;
        std::vector<std::string> heard;
    };
    // In the Alt cases the place of the press decides. x 136 is tick 384, the middle of the note
    // 256 .. 512, so the split gives two lengths of 128. x 100 is tick 240, just before the end at
    // 256, so the notes are joined and the gap up to 320 is filled: 0 .. 448. For the drawn note,
    // x 300 is tick 1040, which the 64-tick snap brings to 1024, and y 115 lies in row 56.
    const Case cases[] = {
        {"a click selects the note alone",
         kThree,
         {2},
         {50, 75},
         1,
         1,
         0,
         false,
         {},
         "0+256@60* 256+256@62 512+256@64",
         {"6:p0", "6:p0"}},
        {"Ctrl-click on a selected note deselects it",
         kThree,
         {0, 1},
         {50, 75},
         1,
         1,
         ctrl,
         false,
         {},
         "0+256@60 256+256@62* 512+256@64",
         {"6:p1"}},
        {"Ctrl-drag copies the selection",
         kThree,
         {0},
         {50, 75},
         1,
         1,
         ctrl,
         true,
         {{114, 75}},
         "0+256@60 256+256@60* 256+256@62 512+256@64",
         {"6:p0", "6:p1", "4:1", "9"}},
        {"a drag moves the selected note",
         kThree,
         {1},
         {120, 55},
         1,
         1,
         0,
         false,
         {{152, 55}},
         "0+256@60 384+256@62* 512+256@64",
         {"6:p1", "4:1", "9"}},
        {"a press that does not move reports nothing",
         kThree,
         {1},
         {120, 55},
         1,
         1,
         0,
         false,
         {},
         "0+256@60 256+256@62* 512+256@64",
         {"6:p1"}},
        {"a double click deletes the selected note",
         kThree,
         {1},
         {120, 55},
         1,
         2,
         0,
         false,
         {},
         "0+256@60 512+256@64",
         {"4:3", "9"}},
        {"Alt inside a note splits it",
         kThree,
         {1},
         {136, 55},
         1,
         1,
         alt,
         false,
         {},
         "0+256@60 256+128@62 384+128@62* 512+256@64",
         {"6:p2", "9", "4:11"}},
        {"Alt at a note's end joins the next of its pitch",
         {{0, 256, 62}, {320, 128, 62}},
         {0},
         {100, 55},
         1,
         1,
         alt,
         false,
         {},
         "0+448@62*",
         {"6:p0", "9", "4:12"}},
        {"a plain press on empty space draws a note",
         kThree,
         {},
         {300, 115},
         1,
         1,
         0,
         false,
         {{340, 115}},
         "0+256@60 256+256@62 512+256@64 1024+256@56*",
         {"6:p0", "4:0", "9"}},
        {"a Ctrl press on empty space is a band that never moved",
         kThree,
         {0},
         {300, 115},
         1,
         1,
         ctrl,
         false,
         {},
         "0+256@60 256+256@62 512+256@64",
         {"6:--1"}},
        {"a right press selects the note and calls slot 5",
         kThree,
         {},
         {120, 55},
         2,
         1,
         0,
         false,
         {},
         "0+256@60 256+256@62* 512+256@64",
         {"6:p1", "5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Lane lane(c.notes);
        // The flags are set directly on the notes, so no selection report is heard before the
        // press.
        for (int i : c.selected)
            lane.track->phrases.ItemAt(0)->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
        lane.window.dragStarts = c.dragStarts;
        lane.window.trackPoints = c.drag;
        // The window's drag script has to be in place by now: MouseDown runs the whole gesture,
        // and the checks follow it without a separate release.
        lane.element.MouseDown(c.press, c.buttons, c.clicks, c.modifiers);
        EXPECT_EQ(lane.Notes(), c.after);
        EXPECT_EQ(lane.heard, c.heard);
        EXPECT_EQ(lane.element.clickInProgress, 0);
    }
}

TEST(PhraseEditorLaneClicks, DeletingTheLastNoteRemovesThePhrase)
{
    Lane lane({{0, 256, 60}});
    lane.track->phrases.ItemAt(0)->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    lane.element.MouseDown(PPoint{50, 75}, 1, 2, 0);
    EXPECT_EQ(lane.track->phrases.CountItems(), 0);
    // While other notes remain, the same double click reports only 4:3 and 9. Here 6:--1 comes in
    // between, since no note is left to name.
    EXPECT_EQ(lane.heard, (std::vector<std::string>{"4:3", "6:--1", "9"}));
}

// In one band of hits a right press steps an accented hit down: strong, medium, weak, then it is gone; a hit
// with a velocity stays as it is.
TEST(PhraseEditorLaneClicks, RightPressesStepAHitsAccentDownAndRemoveIt)
{
    Lane lane({{0, 64, 60}, {256, 64, 60}}, EF_COMPACT);
    PhraseInstance* phrase = lane.track->phrases.ItemAt(0);
    phrase->edit_notes.EventAt(0).level = PhraseNoteEvent::kStrongAccent;
    // The level field holds either one of the accent constants or a velocity such as this one, and
    // the right press has to tell them apart.
    phrase->edit_notes.EventAt(1).level = 90;
    float left = 0, top = 0, right = 0, bottom = 0;
    // The y is taken from the note's own rectangle, because in the compact band it cannot be
    // worked out from pitch rows as in the tests above.
    lane.element.GetNoteRect(phrase, phrase->edit_notes.EventAt(0), &left, &top, &right, &bottom);
    const float bandY = (top + bottom) / 2;
    std::vector<int> levels;
    for (int i = 0; i < 2; ++i)
    {
        // One pixel inside the hit's left edge. Two presses bring strong to medium and then weak;
        // the third, after the loop, removes the hit.
        lane.element.MouseDown(PPoint{left + 1, bandY}, 2, 1, 0);
        ASSERT_EQ(lane.track->phrases.CountItems(), 1);
        levels.push_back(lane.track->phrases.ItemAt(0)->edit_notes.EventAt(0).level);
    }
    EXPECT_EQ(levels, (std::vector<int>{PhraseNoteEvent::kMediumAccent, PhraseNoteEvent::kWeakAccent}));
    lane.element.MouseDown(PPoint{left + 1, bandY}, 2, 1, 0);
    ASSERT_EQ(lane.track->phrases.CountItems(), 1);
    EXPECT_EQ(lane.track->phrases.ItemAt(0)->edit_notes.CountEvents(), 1) << "the weak hit is gone";
    // The velocity hit is left alone.
    const float x = lane.element.XForTick(lane.track->phrases.ItemAt(0)->start +
                                          lane.track->phrases.ItemAt(0)->edit_notes.EventAt(0).start) +
                    1;
    // With the first hit gone, event 0 is the former second one. Its x comes from the phrase's
    // start plus its own, so the press finds it even if the removal moved the phrase's start.
    lane.element.MouseDown(PPoint{x, bandY}, 2, 1, 0);
    EXPECT_EQ(lane.track->phrases.ItemAt(0)->edit_notes.EventAt(0).level, 90);
}
} // namespace phrase_editor_lane_clicks_test
