// The edits made while notes are edited in the lanes are taken back by one undo once note editing ends.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongView.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "ui/controls/UILightWeightSlider.h"

#include <vector>

namespace
{
// Drives a SongView in a window of its own against the editor's composition history and checks how
// steps recorded in note editing collapse once mode 1 is left. Edit, Post and Drain come from the
// fixture, and state is read back through Current() and CompositionHistory::Get(). Each test
// records a starting state, enters mode 1, makes its changes and returns to mode 0. Tempos serve
// as markers in the first test, since each state has a different one, while the last test reads
// note velocities.
TEST_F(EditorFilesTest, NoteEditingIsTakenBackByOneUndo)
{
    Edit("Opened", 100);
    Edit("Tempo 110", 110);
    // The view in a window of its own: a mode switch takes the view's window's lock.
    auto* view = new SongView(editor.get(), nullptr);
    auto* page = new UIKitWindow(&platform, PRect(0, 0, 900, 500), "notehistorypage", "Test");
    page->SetRootElement(view, nullptr, true, false);
    view->SetFrame(PRect{0, 0, 900, 500});
    OnWindow(
        [&]
        {
            view->SetSong(Current());
            view->SetEditingMode(1);
        });
    ASSERT_EQ(view->editing_mode.load(), 1);
    Edit("Notes changed", 120);
    Edit("Notes deleted", 130);
    Edit("Notes pasted", 140);
    // While the mode lasts each edit still has its own entry: the one present before "Opened", the
    // two edits above and the three note edits make 6.
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), 6u);
    OnWindow([&] { view->SetEditingMode(0); });
    page->Quit();

    // The three note edits are one state now, after the state note editing started from.
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), 4u);
    // The merged entry carries the label of the last edit, not of the first.
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Notes pasted");
    // One undo goes from 140 straight to 110, passing over 130 and 120, and the redo returns to
    // 140 in the same way.
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 110);
    Post(file_command::kRedo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 140);
    // The first undo leads back to 110 and the second to 100, so the merge did not swallow "Tempo
    // 110".
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 100);

    // Edits after note editing are steps of their own again.
    Edit("Tempo 90", 90);
    Edit("Tempo 80", 80);
    // Were edits still being merged, this undo would skip 90 as well.
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 90);
}
TEST_F(EditorFilesTest, TheRecordingSwitchIsGivenBackWhenNoteEditingEnds)
{
    Edit("Opened", 100);
    auto* view = new SongView(editor.get(), nullptr);
    auto* page = new UIKitWindow(&platform, PRect(0, 0, 900, 500), "notehistorypage", "Test");
    page->SetRootElement(view, nullptr, true, false);
    view->SetFrame(PRect{0, 0, 900, 500});
    CompositionHistory& history = CompositionHistory::Get();
    history.SetRecording(false);
    OnWindow([&] { view->SetSong(Current()); });
    Edit("Not recorded", 105);
    // Still the entry from before "Opened" and "Opened" itself: the edit to 105 changed the song
    // but added nothing.
    EXPECT_EQ(history.Entries().size(), 2u);

    // Note editing records its edits whatever the switch was; its end turns the switch back off.
    OnWindow([&] { view->SetEditingMode(1); });
    Drain();
    EXPECT_TRUE(history.IsRecording());
    Edit("Notes changed", 120);
    EXPECT_EQ(history.Entries().size(), 3u);
    OnWindow([&] { view->SetEditingMode(0); });
    Drain();
    EXPECT_FALSE(history.IsRecording());
    Edit("Not recorded either", 90);
    EXPECT_EQ(history.Entries().size(), 3u);
    page->Quit();
    // The history is reached through Get() and does not belong to this test, so the switch is put
    // back on before leaving.
    history.SetRecording(true);
}

TEST_F(EditorFilesTest, ScaledVelocitiesAreOneStepThatUndoTakesBack)
{
    Track* track = nullptr;
    OnWindow(
        [&]
        {
            Song* song = Current();
            track = new Track(Track::kTypeMIDI, song->nextTrackId++, nullptr, song, false);
            song->AddTrack(track);
            auto* phrase = new PhraseInstance();
            phrase->length = phrase->definition.length = 512;
            PhraseNoteList notes(PhraseNoteList::kEmpty);
            notes.length = 512;
            notes.AddEvent(PhraseNoteEvent(0, 256, 60, 40));
            notes.AddEvent(PhraseNoteEvent(256, 256, 64, 100));
            phrase->definition.notes = notes;
            phrase->rendered_notes = notes;
            track->AddPhrase(phrase, 0);
            editor->Do("Phrase added");
        });
    Drain();
    // The id is kept because an undo can replace the song's objects, after which the track pointer
    // may no longer name the live track.
    const int32_t trackId = track->id;
    auto levels = [this, trackId]
    {
        std::vector<int> out;
        Track* now = Current()->GetTrackByID(trackId);
        // A missing track or phrase gives an empty list, so the comparison fails instead of
        // reading through a null pointer.
        if (now == nullptr || now->phrases.CountItems() == 0) return out;
        const PhraseNoteList& notes = now->phrases.ItemAt(0)->definition.notes;
        for (int i = 0; i < notes.CountEvents(); ++i)
            out.push_back(notes.EventAt(i).level);
        return out;
    };
    ASSERT_EQ(levels(), (std::vector<int>{40, 100}));

    auto* view = new SongView(editor.get(), nullptr);
    auto* page = new UIKitWindow(&platform, PRect(0, 0, 900, 500), "notehistorypage", "Test");
    page->SetRootElement(view, nullptr, true, false);
    view->SetFrame(PRect{0, 0, 900, 500});
    mini_element_info* minimum = nullptr;
    OnWindow(
        [&]
        {
            view->SetSong(Current());
            view->SetEditingMode(1);
            // Comparing track pointers is fine here, as no undo has run since the track was added.
            for (segmentinfo& band : view->segments)
                if (band.kind == segment_kind::SEG_CONTROLLER_LANE && band.track == track && band.controls)
                    for (mini_element_info* control : *band.controls)
                        if (control->slider && control->slider->Label() == "Min") minimum = control;
        });
    ASSERT_NE(minimum, nullptr);
    Drain();
    // Saving clears the modified flag, so the later check shows that the slider press alone set
    // it.
    PostWithFile(file_command::kSaveAsChosen, scratch / "Velocities.vqCOMP");
    ASSERT_FALSE(editor->IsCompositionModified());
    const size_t before = CompositionHistory::Get().Entries().size();
    OnWindow(
        [&]
        {
            // The header is not painted here: the slider is given its place, and pressed a quarter in.
            minimum->x = 10;
            minimum->y = 10;
            minimum->width = 100;
            minimum->height = 10;
            // A quarter of the width of 100 from the left edge at 10 gives x = 35; y = 15 is
            // halfway down the slider.
            view->PressHeaderSlider(*minimum, PPoint{35, 15}, 1);
        });
    Drain();
    const std::vector<int> scaled = levels();
    ASSERT_EQ(scaled.size(), 2u);
    // Raising or lowering the minimum moves the quietest note, from 40 to between 30 and 34, and
    // leaves the loudest at 100.
    EXPECT_NEAR(scaled[0], 32, 2);
    EXPECT_EQ(scaled[1], 100);
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), before + 1);
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Note velocities scaled");
    EXPECT_TRUE(editor->IsCompositionModified());
    OnWindow([&] { view->SetEditingMode(0); });
    page->Quit();

    // Undo runs after note editing has ended, and levels() looks the track up again by id, so it
    // reads the restored notes.
    Post(file_command::kUndo);
    EXPECT_EQ(levels(), (std::vector<int>{40, 100}));
}
} // namespace
