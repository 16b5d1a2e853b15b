#include "PhraseEditorFixture.h"

#include "model/song/Track.h"

#include <gtest/gtest.h>

namespace phrase_editor_note_selection_test
{

using namespace editing_flags;

namespace
{
void Select(PhraseInstance* instance, std::initializer_list<int> indices)
{
    for (int i : indices)
        instance->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
}
} // namespace

TEST(PhraseEditorNoteSelection, TheOwnerHearsOfNoneOneOrSeveralSelectedNotes)
{
    auto a = MakeInstance(0, 1024, {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}});
    auto b = MakeInstance(1024, 1024, {{0, 256, 60}});
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.AddPhraseInstance(a.get());
    element.AddPhraseInstance(b.get());
    std::vector<std::pair<PhraseInstance*, int>> heard;
    element.callbacks.noteSelectionChanged = [&](PhraseInstance* instance, int index)
    { heard.emplace_back(instance, index); };

    element.NotifySelectionChanged();
    element.currentInstance = a.get();
    EXPECT_TRUE(element.UpdateCurrentInstance());
    EXPECT_EQ(element.currentInstance, nullptr);

    Select(a.get(), {2});
    element.NotifySelectionChanged();
    EXPECT_TRUE(element.UpdateCurrentInstance());
    EXPECT_EQ(element.currentInstance, a.get());
    EXPECT_FALSE(element.UpdateCurrentInstance());

    Select(a.get(), {0});
    element.NotifySelectionChanged();
    Select(b.get(), {0});
    EXPECT_TRUE(element.UpdateCurrentInstance());
    EXPECT_EQ(element.currentInstance, nullptr); // notes in two phrases

    const std::vector<std::pair<PhraseInstance*, int>> expected = {{nullptr, -1}, {a.get(), 2}, {a.get(), 0}};
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(element.CollectSelectedNotePointers(nullptr), 3);
    TList<PhraseNoteEvent*> pointers;
    EXPECT_EQ(element.CollectSelectedNotePointers(&pointers), 3);
    EXPECT_EQ(pointers.ItemAt(0), &a->edit_notes.EventAt(0));
}

TEST(PhraseEditorNoteSelection, DeletingSparesFixedNotesAndRecordsTheStarts)
{
    auto phrase = MakeInstance(512, 1024, {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 65}});
    Select(phrase.get(), {1, 2, 3});
    phrase->edit_notes.EventAt(2).flags |= PhraseNoteEvent::kFrozen;
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.AddPhraseInstance(phrase.get());
    element.DeleteSelectedNotes();
    ASSERT_EQ(phrase->edit_notes.CountEvents(), 2);
    EXPECT_EQ(phrase->edit_notes.EventAt(0).note_rendered, 60);
    EXPECT_EQ(phrase->edit_notes.EventAt(1).note_rendered, 64);
    ASSERT_EQ(element.dragOriginStarts.CountItems(), 2);
    EXPECT_EQ(*element.dragOriginStarts.ItemAt(0), 768);
    EXPECT_EQ(*element.dragOriginStarts.ItemAt(1), 1280);

    PhraseEditorElement2 audio(nullptr, EF_AUDIO_TRACK, EM_EDIT_NOTES);
    audio.AddPhraseInstance(phrase.get());
    Select(phrase.get(), {0});
    audio.DeleteSelectedNotes();
    EXPECT_EQ(phrase->edit_notes.CountEvents(), 2);
}

TEST(PhraseEditorNoteSelection, ALanePhraseLosingItsLastNoteLeavesItsTrackUnlessKept)
{
    for (bool keep : {false, true})
    {
        SCOPED_TRACE(keep);
        Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
        PhraseInstance* emptied = MakeInstance(0, 1024, {{0, 256, 60}}).release();
        PhraseInstance* kept = MakeInstance(1024, 1024, {{0, 256, 60}, {256, 256, 62}}).release();
        for (PhraseInstance* phrase : {emptied, kept})
        {
            phrase->track = &track;
            track.phrases.AddItem(phrase);
        }
        Select(emptied, {0});
        Select(kept, {1});
        PhraseEditorElement2 element(nullptr, 0x5B0B | (keep ? EF_KEEP_EMPTY_PHRASES : 0), EM_LANE_EDIT);
        element.AddTrack(&track);
        element.DeleteSelectedNotes();
        EXPECT_EQ(track.phrases.CountItems(), keep ? 2 : 1);
        EXPECT_EQ(kept->edit_notes.CountEvents(), 1);
    }
}

TEST(PhraseEditorNoteSelection, SelectedNotesBecomeANewPhraseOnTheirBeat)
{
    auto phrase =
        MakeInstance(2048, 2048, {{1000, 64, 60}, {1100, 128, 62}, {1300, 200, 64}, {1500, 100, 65}});
    Select(phrase.get(), {1, 2});
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.AddPhraseInstance(phrase.get());
    PhraseInstance* made = element.NewPhraseFromSelection();
    ASSERT_NE(made, nullptr);
    std::unique_ptr<PhraseInstance> owned(made);
    EXPECT_EQ(made->start, 3072);
    ASSERT_EQ(made->edit_notes.CountEvents(), 2);
    EXPECT_EQ(made->edit_notes.EventAt(0).start, 76);
    EXPECT_EQ(made->edit_notes.EventAt(1).start, 276);
    EXPECT_EQ(made->length % 256, 0);
    EXPECT_GE(made->length, 276 + 200);
    EXPECT_STREQ(made->definition.name.String(), "New");
    EXPECT_EQ(phrase->edit_notes.CountEvents(), 2);
    EXPECT_EQ(element.instances.ItemAt(1), made);
    element.ClearPhraseInstances();
    EXPECT_EQ(element.NewPhraseFromSelection(), nullptr);
}

TEST(PhraseEditorNoteSelection, RowScrollingStopsAtTheEndsAndZoomKeepsTheMiddle)
{
    PhraseEditorElement2 element(nullptr, 0x30074393, EM_EDIT_NOTES);
    element.SetFrame(PRect{0, 0, 400, 200});
    element.bottomVisiblePitch = 40;
    element.rowHeight = 10;

    // Less than a row moves by pixels: the rows move 4 pixels down to show higher pitches.
    EXPECT_EQ(element.RowTop(40), 189);
    element.ScrollRows(4);
    EXPECT_EQ(element.fixedLowPitch, 41);
    EXPECT_EQ(element.verticalOffset, 6);
    element.bottomVisiblePitch = element.fixedLowPitch;
    EXPECT_EQ(element.RowTop(40), 193);
    EXPECT_EQ(element.fixedRowHeight, 10);
    element.ScrollRows(-1000);
    EXPECT_EQ(element.fixedLowPitch, 0);
    EXPECT_EQ(element.verticalOffset, 0);
    element.ScrollRows(5000);
    EXPECT_EQ(element.fixedLowPitch, 96);

    struct Case
    {
        float from;
        int steps;
        float to;
    };
    const Case cases[] = {{10, 2, 12}, {15, 5, 16}, {4, -3, 3}, {0.5f, 1, 3}};
    for (const Case& c : cases)
    {
        PhraseEditorElement2 zoomed(nullptr, 0x30074393, EM_EDIT_NOTES);
        zoomed.SetFrame(PRect{0, 0, 400, 200});
        zoomed.bottomVisiblePitch = 40;
        zoomed.rowHeight = c.from;
        zoomed.ZoomRows(c.steps);
        EXPECT_EQ(zoomed.rowHeight, c.to) << c.from << " " << c.steps;
        EXPECT_EQ(zoomed.fixedRowHeight, c.to);
    }
    // The pitch in the middle of the frame stays where it was, up to a pixel.
    PhraseEditorElement2 middle(nullptr, 0x30074393, EM_EDIT_NOTES);
    middle.SetFrame(PRect{0, 0, 400, 200});
    middle.bottomVisiblePitch = 40;
    middle.rowHeight = 10;
    const int before = middle.PitchAtY(100);
    middle.ZoomRows(2);
    middle.bottomVisiblePitch = middle.fixedLowPitch;
    EXPECT_NEAR(middle.PitchAtY(100), before, 1);
}
} // namespace phrase_editor_note_selection_test
