// The note commands of the inspector's buttons on the phrase editor page and on a lane: what each does to
// the notes, under the selection rule, and that each reports once.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace phrase_editor_note_commands_test
{

using namespace editing_flags;

namespace
{
using Element = PhraseEditorElement2;

// The phrase editor page over one 1024-tick phrase in C major.
struct PageScene
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    std::unique_ptr<PhraseInstance> phrase;
    Element element{nullptr, EF_KEYBOARD | EF_NOTE_HIT, EM_EDIT_NOTES};
    BasicChord chord{"tmp"};
    Scale scale{"tmp", 0, nullptr};
    int reports = 0;

    PageScene(const std::vector<NoteSpec>& notes, const std::vector<int>& selected)
        : phrase(MakeInstance(0, 1024, notes))
    {
        scale.SetMajor();
        element.window = &window;
        element.SetChord(&chord);
        element.SetScale(scale);
        element.AddPhraseInstance(phrase.get());
        for (int i : selected)
            phrase->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
        phrase->definition.notes = phrase->edit_notes;
        element.callbacks.clickEdit = [this] { ++reports; };
        element.callbacks.dragFinished = [this] { reports += 100; };
    }

    // start+length@pitch, * for a selected note; the pitch as the note sounds.
    std::string Notes() const
    {
        std::string out;
        for (const PhraseNoteEvent& note : phrase->edit_notes.events)
        {
            if (!out.empty()) out += ' ';
            out += std::to_string(note.start) + "+" + std::to_string(note.length) + "@" +
                   std::to_string(note.note_rendered);
            if ((note.flags & PhraseNoteEvent::kSelected) != 0) out += "*";
        }
        return out;
    }
};
} // namespace

TEST(PhraseEditorNoteCommands, EachCommandEditsTheSelectionOrEveryNote)
{
    const std::vector<NoteSpec> scale = {{0, 200, 60}, {256, 200, 62}, {512, 200, 64}, {768, 200, 65}};
    const std::vector<NoteSpec> sloppy = {{10, 100, 60}, {250, 100, 62}, {530, 100, 64}, {760, 100, 65}};
    struct Case
    {
        const char* what;
        std::vector<NoteSpec> before;
        std::vector<int> selected;
        int grid;
        std::function<void(Element&)> command;
        std::string after;
    };
    const Case cases[] = {
        {"quantize every note to quarters",
         sloppy,
         {},
         0,
         [](Element& e) { e.NoteCommand_Quantize(0); },
         "0+100@60 256+100@62 512+100@64 768+100@65"},
        {"quantize the selection only",
         sloppy,
         {1},
         0,
         [](Element& e) { e.NoteCommand_Quantize(0); },
         "10+100@60 256+100@62* 530+100@64 760+100@65"},
        {"align every note by one offset",
         {{20, 100, 60}, {276, 100, 62}, {532, 100, 64}},
         {},
         0,
         [](Element& e) { e.NoteCommand_AlignToBeats(); },
         "0+100@60 256+100@62 512+100@64"},
        {"detect tempo with two selected notes leaves them",
         {{0, 100, 60}, {128, 100, 62}, {256, 100, 64}},
         {0, 1},
         0,
         [](Element& e) { e.NoteCommand_DetectTempo(); },
         "0+100@60* 128+100@62* 256+100@64"},
        {"detect tempo makes the common distance a quarter",
         {{0, 100, 60}, {128, 100, 62}, {256, 100, 64}, {384, 100, 65}},
         {},
         0,
         [](Element& e) { e.NoteCommand_DetectTempo(); },
         "0+200@60 256+200@62 512+200@64 768+200@65"},
        {"timing: double the starts and lengths",
         {{0, 100, 60}, {128, 100, 62}},
         {},
         0,
         [](Element& e) { e.NoteCommand_AdjustTiming(2, 2); },
         "0+200@60 256+200@62"},
        {"timing: halve the selected note's length",
         {{0, 100, 60}, {128, 100, 62}},
         {1},
         0,
         [](Element& e) { e.NoteCommand_AdjustTiming(1, -2); },
         "0+100@60 128+50@62*"},
        {"mirror horizontally within the phrase",
         {{0, 100, 60}, {256, 300, 62}},
         {},
         0,
         [](Element& e) { e.NoteCommand_MirrorHorizontally(false); },
         "468+300@62 924+100@60"},
        {"mirror horizontally keeping the starts",
         {{0, 100, 60}, {256, 300, 62}},
         {},
         0,
         [](Element& e) { e.NoteCommand_MirrorHorizontally(true); },
         "0+300@62 256+100@60"},
        {"mirror vertically",
         {{0, 100, 60}, {256, 100, 64}, {512, 100, 62}},
         {},
         0,
         [](Element& e) { e.NoteCommand_MirrorVertically(); },
         "0+100@64 256+100@60 512+100@62"},
        {"join touching notes of one pitch",
         {{0, 100, 60}, {120, 100, 60}, {512, 100, 62}},
         {},
         0,
         [](Element& e) { e.NoteCommand_Join(); },
         "0+220@60 512+100@62"},
        {"join leaves a gap wider than 32 ticks",
         {{0, 100, 60}, {140, 100, 60}},
         {},
         0,
         [](Element& e) { e.NoteCommand_Join(); },
         "0+100@60 140+100@60"},
        {"legato",
         {{0, 100, 60}, {256, 100, 62}, {512, 100, 64}},
         {},
         0,
         [](Element& e) { e.NoteCommand_Legato(); },
         "0+256@60 256+256@62 512+512@64"},
        {"legato of the selection",
         {{0, 100, 60}, {256, 100, 62}, {512, 100, 64}},
         {1},
         0,
         [](Element& e) { e.NoteCommand_Legato(); },
         "0+100@60 256+256@62* 512+100@64"},
        {"split on the play position",
         {{0, 512, 60}, {256, 512, 62}, {300, 100, 64}},
         {},
         0,
         [](Element& e)
         {
             e.positionMarkerTick = 384;
             e.NoteCommand_SplitAtPlaybackPosition();
         },
         "0+384@60 256+128@62 300+84@64 384+128@60 384+384@62 384+16@64"},
        {"a note ending or starting at the split point stays whole",
         {{0, 384, 60}, {384, 128, 62}},
         {},
         0,
         [](Element& e)
         {
             e.positionMarkerTick = 384;
             e.NoteCommand_SplitAtPlaybackPosition();
         },
         "0+384@60 384+128@62"},
        {"split on the triplet grid of 170",
         {{0, 1024, 60}},
         {},
         170,
         [](Element& e) { e.NoteCommand_SplitOnGrid(); },
         "0+170@60 170+170@60 340+172@60 512+170@60 682+170@60 852+172@60"},
        {"split the selection on the grid of 256",
         {{0, 512, 60}, {0, 512, 64}},
         {1},
         256,
         [](Element& e) { e.NoteCommand_SplitOnGrid(); },
         "0+512@60 0+256@64* 256+256@64*"},
        {"move right by the snap keeps the phrase length",
         {{0, 100, 60}, {256, 100, 62}},
         {1},
         0,
         [](Element& e) { e.NoteCommand_MoveSelected(64, 0, false); },
         "0+100@60 320+100@62*"},
        {"move an absolute note up a step",
         {{0, 100, 60}},
         {0},
         0,
         [](Element& e) { e.NoteCommand_MoveSelected(0, 1, false); },
         "0+100@61*"},
        {"move a chromatic step",
         {{0, 100, 60}},
         {0},
         0,
         [](Element& e) { e.NoteCommand_MoveSelected(0, -1, true); },
         "0+100@59*"},
        {"remove the selection",
         {{0, 100, 60}, {256, 100, 62}},
         {0},
         0,
         [](Element& e) { e.NoteCommand_RemoveSelected(); },
         "256+100@62"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PageScene scene(c.before, c.selected);
        scene.element.SetGrid(c.grid);
        c.command(scene.element);
        EXPECT_EQ(scene.Notes(), c.after);
        EXPECT_EQ(scene.reports, 1) << "one notes-changed report, no drag report";
    }
}

TEST(PhraseEditorNoteCommands, TheGridSplitPointsOfTripletGridsDoNotDrift)
{
    EXPECT_EQ(Element::GridSplitPositions(170, 1024), (std::vector<int32_t>{0, 170, 340, 512, 682, 852}));
    const std::vector<int32_t> fine = Element::GridSplitPositions(42, 1024);
    ASSERT_GE(fine.size(), 4u);
    EXPECT_EQ(fine[1], 43);
    EXPECT_EQ(fine[3], 128);
    EXPECT_EQ(Element::GridSplitPositions(256, 1024), (std::vector<int32_t>{0, 256, 512, 768}));
    EXPECT_TRUE(Element::GridSplitPositions(0, 1024).empty());
}

TEST(PhraseEditorNoteCommands, TheMovedNotesLeaveWhereTheyWereAndWhereTheyWent)
{
    PageScene scene({{0, 100, 60}, {256, 100, 62}}, {0, 1});
    scene.phrase->start = 1024;
    scene.element.NoteCommand_MoveSelected(-64, 0, false);
    EXPECT_EQ(scene.element.dragOriginStarts.CountItems(), 2);
    EXPECT_EQ(*scene.element.dragOriginStarts.ItemAt(1), 1280);
    EXPECT_EQ(*scene.element.dragCurrentStarts.ItemAt(1), 1216);
    // The definition keeps the moved notes.
    EXPECT_EQ(scene.phrase->definition.notes.EventAt(1).start, 192);
}

// A lane's note moved a beat before its phrase takes the phrase with it: the first note lies in the first
// beat again and keeps its place in the song.
TEST(PhraseEditorNoteCommands, ALaneNoteMovedBeforeItsPhraseMovesThePhrase)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    Song song;
    auto* part = new SongFragment;
    song.rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    auto* slot = new SongFragment;
    slot->length = 4096;
    line->AddChild(slot);
    song.SetStructureChanged(false);
    song.UpdateStructure();
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    PhraseInstance* phrase = MakeInstance(1024, 512, {{0, 256, 60}, {256, 256, 62}}).release();
    phrase->track = track;
    phrase->id = song.nextPhraseId++;
    track->phrases.AddItem(phrase);
    phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    Element element(nullptr, 0, EM_LANE_EDIT);
    element.window = &window;
    element.AddTrack(track);
    element.NoteCommand_MoveSelected(-256, 0, false);
    ASSERT_EQ(track->phrases.CountItems(), 1);
    PhraseInstance* moved = track->phrases.ItemAt(0);
    EXPECT_EQ(moved->start, 768);
    EXPECT_EQ(moved->edit_notes.EventAt(0).start, 0);
    EXPECT_EQ(moved->edit_notes.EventAt(1).start + moved->start, 1280) << "the other note stays in the song";
}

// While the song refuses its lock (it is being closed) a command changes nothing and reports nothing.
TEST(PhraseEditorNoteCommands, ARefusedLockChangesAndReportsNothing)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    Song song;
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    PhraseInstance* phrase = MakeInstance(0, 1024, {{10, 100, 60}, {250, 100, 62}}).release();
    phrase->track = track;
    track->phrases.AddItem(phrase);
    Element element(nullptr, 0, EM_LANE_EDIT);
    element.window = &window;
    element.AddTrack(track);
    int reports = 0;
    element.callbacks.clickEdit = [&] { ++reports; };
    song.trackLock.SetBlockingThread(0xFFFFFFF0u);
    const std::vector<std::function<void()>> commands = {
        [&] { element.NoteCommand_Quantize(0); }, [&] { element.NoteCommand_Legato(); },
        [&] { element.NoteCommand_SplitOnGrid(); }, [&] { element.NoteCommand_Join(); },
        [&] { element.NoteCommand_MirrorVertically(); }};
    for (const auto& command : commands)
        command();
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(phrase->edit_notes.EventAt(0).start, 10);
    EXPECT_EQ(phrase->edit_notes.CountEvents(), 2);
}

// On a lane: removing the last note of a phrase removes the phrase unless the lane keeps empty phrases.
TEST(PhraseEditorNoteCommands, RemovingTheLastNoteOfALanePhraseRemovesThePhrase)
{
    for (bool keep : {false, true})
    {
        SCOPED_TRACE(keep);
        TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
        TestWindow window;
        Song song;
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        auto* slot = new SongFragment;
        slot->length = 4096;
        line->AddChild(slot);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
        PhraseInstance* phrase = MakeInstance(0, 1024, {{0, 256, 60}}).release();
        phrase->track = track;
        phrase->id = song.nextPhraseId++;
        track->phrases.AddItem(phrase);
        phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
        Element element(nullptr, keep ? EF_KEEP_EMPTY_PHRASES : 0, EM_LANE_EDIT);
        element.window = &window;
        element.AddTrack(track);
        int reports = 0;
        element.callbacks.clickEdit = [&] { ++reports; };
        element.NoteCommand_RemoveSelected();
        EXPECT_EQ(track->phrases.CountItems(), keep ? 1 : 0);
        EXPECT_EQ(reports, 1);
    }
}
} // namespace phrase_editor_note_commands_test
