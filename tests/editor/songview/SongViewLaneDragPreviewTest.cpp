// Drags over the song view's lanes: a dragged phrase or MIDI file shows on the lane under the pointer as it
// would land, moves from lane to lane with the pointer and goes when the drag leaves; in the DAW view a file
// of several tracks shows its further tracks on the lanes below. The drop places what was dropped once.
#include "SongViewDropFixture.h"

#include "model/phrase/PhraseDef.h"

#include <string>
#include <vector>

namespace
{
PhraseDef LaneDragDefinition(const char* name)
{
    PhraseDef def;
    def.name = name;
    def.length = 1024;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 1024;
    list.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    list.AddEvent(PhraseNoteEvent(512, 256, 64, 100));
    def.notes = list;
    return def;
}

} // namespace

class SongViewLaneDragPreview : public SongViewDropTest
{
public:
    // The window point over the tick of the track's lane, in the middle of its band.
    PPoint Over(const Track* track, int32_t tick) const
    {
        const segmentinfo* band = BandOf(track);
        return PPoint{LaneOf(track)->XForTick(tick) + 1, static_cast<float>(band->y + band->height / 2)};
    }
    void Hover(PPoint at, PMessage* dragged)
    {
        window->DispatchMouseMoved(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), dragged);
    }
    void Leave() { window->DispatchMouseMoved(-1, -1, nullptr); }
};

TEST_F(SongViewLaneDragPreview, ADraggedPhraseShowsOnTheLaneUnderThePointerUntilTheDragLeaves)
{
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));

    Hover(Over(instrument, 1024), &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the phrase shows where it would land";
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 1024);
    EXPECT_STREQ(instrument->phrases.ItemAt(0)->definition.name.String(), "Riff");

    // Along the lane it follows the pointer; onto the next lane it moves there.
    Hover(Over(instrument, 2048), &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 2048);
    Hover(Over(childMuted, 2048), &dragged);
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
    EXPECT_EQ(childMuted->phrases.CountItems(), 1);
    // Not on an audio lane, and nothing is left behind when the drag goes.
    Hover(Over(audio, 2048), &dragged);
    EXPECT_EQ(audio->phrases.CountItems(), 0);
    EXPECT_EQ(childMuted->phrases.CountItems(), 0);
    Hover(Over(instrument, 1024), &dragged);
    Leave();
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
    EXPECT_EQ(v->recorded_undo_steps, 0) << "showing is no edit";

    // Dropped after hovering: the phrase lands once, as one undo step.
    Hover(Over(instrument, 1024), &dragged);
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", PPoint{Over(instrument, 1024).x + 4, Over(instrument, 1024).y});
    drop.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    Drop(drop);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 1024);
    EXPECT_EQ(v->recorded_undo_steps, 1);
    EXPECT_EQ(v->last_undo_label, "Phrase 'Riff' added to track 'Piano' @4.00");
}

TEST_F(SongViewLaneDragPreview, OverAPhraseTheDragMarksItInsteadOfShowingItself)
{
    PhraseInstance* there = AddPhrase(instrument, 0, 1024);
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    Hover(Middle(instrument, there), &dragged);
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(LaneOf(instrument)->dropTargetInstance, there);
    Leave();
    EXPECT_EQ(LaneOf(instrument)->dropTargetInstance, nullptr);
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
}

TEST_F(SongViewLaneDragPreview, InTheDAWViewAFileShowsItsFurtherTracksOnTheLanesBelow)
{
    const std::string path = scratch / "three tracks.mid";
    WriteTextFile(path, QuarterNoteMIDIFileOfTracks({{60, 62}, {48, 50}, {72, 74}}));
    ASSERT_TRUE(window->LockWindow());
    v->SetDAWView(true);
    v->UpdateLayout(false);
    window->UnlockWindow();
    PMessage dragged(SongView::kDropCode);
    dragged.AddString("file", path.c_str());

    window->OnFilesEntered(dragged, Over(rhythm, 1024));
    EXPECT_EQ(Pitches(rhythm), (std::vector<int>{60, 62}));
    EXPECT_EQ(audio->phrases.CountItems(), 0);
    EXPECT_EQ(folder->phrases.CountItems(), 0);
    EXPECT_EQ(Pitches(childMuted), (std::vector<int>{48, 50}));
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{72, 74}));
    window->OnFilesMoved(Over(rhythm, 2048));
    ASSERT_EQ(childSoloed->phrases.CountItems(), 1);
    EXPECT_EQ(childSoloed->phrases.ItemAt(0)->start, 2048) << "the lanes below follow the pointer";
    window->OnFilesLeft();
    for (Track* track : {rhythm, childMuted, childSoloed})
        EXPECT_EQ(track->phrases.CountItems(), 0) << track->GetDisplayName().String();

    // Dropped after hovering: the lane asks for its import options (a file of several tracks); once they
    // close, each track's notes are there once and the lane has asked the window for one undo step.
    window->OnFilesEntered(dragged, Over(rhythm, 1024));
    PMessage drop(SongView::kDropCode);
    drop.AddString("file", path.c_str());
    drop.AddPoint("drop_point", Over(rhythm, 1024));
    const int queued = window->CountQueued();
    window->OnFilesDropped(drop);
    PhraseEditorElement2* lane = LaneOf(rhythm);
    ASSERT_NE(lane->importLayer, 0u);
    ASSERT_TRUE(window->LockWindow());
    window->CloseLayer(lane->importLayer, true, true);
    window->UnlockWindow();
    EXPECT_EQ(Pitches(rhythm), (std::vector<int>{60, 62}));
    EXPECT_EQ(Pitches(childMuted), (std::vector<int>{48, 50}));
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{72, 74}));
    EXPECT_EQ(window->CountQueued(), queued + 1);
    EXPECT_EQ(v->recorded_undo_steps, 0) << "the view adds no step of its own";
}
