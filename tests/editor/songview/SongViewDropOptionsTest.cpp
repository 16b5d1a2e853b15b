// The import options of a MIDI file dropped on the song view: giving them up (their Cancel button, Escape, a
// new drag) leaves the composition exactly as it was, a track made below the tracks included, and a lane that
// goes while they are open takes them along.
#include "SongViewDropFixture.h"

#include "editor/EditorPreferences.h"
#include "fileio/MIDIDropContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/CompositionHistory.h"
#include "tests/support/ElementSearch.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Every track's phrases: name, start, length and notes (start, length, pitch).
using held_song = std::vector<std::vector<std::tuple<std::string, int32_t, int32_t, std::vector<int>>>>;
held_song Held(const Song& song)
{
    held_song held;
    for (const Track* track : song.tracks)
    {
        auto& phrases = held.emplace_back();
        for (const PhraseInstance* phrase : track->phrases)
        {
            std::vector<int> notes;
            for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                notes.insert(notes.end(), {note.start, note.length, note.note_rendered});
            phrases.emplace_back(phrase->definition.name.String(), phrase->start, phrase->length, notes);
        }
    }
    return held;
}

// Options are asked for every drop, so that a one-track file asks them too.
class SongViewDropOptionsTest : public SongViewDropTest
{
public:
    void SetUp() override
    {
        SongViewDropTest::SetUp();
        asked = editor.Preferences().display_midi_import_options;
        editor.Preferences().display_midi_import_options = 0;
    }
    void TearDown() override
    {
        editor.Preferences().display_midi_import_options = asked;
        SongViewDropTest::TearDown();
    }
    // The lane whose options are open, if any.
    PhraseEditorElement2* Asking() const
    {
        for (const segmentinfo& band : v->segments)
            if (band.piano_roll != nullptr && band.piano_roll->importLayer != 0) return band.piano_roll;
        return nullptr;
    }
    int32_t asked = 1;
};
} // namespace

TEST_F(SongViewDropOptionsTest, GivingTheOptionsUpLeavesTheSongAsItWas)
{
    AddPhrase(instrument, 0, 1024, "First");
    AddPhrase(instrument, 2048, 512, "Second");
    const held_song before = Held(song);
    const int32_t steps = v->recorded_undo_steps;
    const int queued = window->CountQueued();

    struct way
    {
        const char* name;
        std::function<void(PhraseEditorElement2*)> giveUp;
    };
    const way ways[] = {
        {"the Cancel button",
         [&](PhraseEditorElement2* lane)
         {
             UIWindowBase::layer_info* layer = window->FindLayer(lane->importLayer);
             ASSERT_NE(layer, nullptr);
             UIButton* cancel = FindButtonLabelled(layer->element, "Cancel");
             ASSERT_NE(cancel, nullptr);
             cancel->Invoke(1);
         }},
        // What the editor does with Escape.
        {"Escape", [&](PhraseEditorElement2*) { window->CancelTransientLayer(); }},
        {"a new drag on the lane",
         [&](PhraseEditorElement2* lane)
         {
             PMessage dragged(SongView::kDropCode);
             dragged.AddString("file", midiPath.c_str());
             lane->DragOver(At(*BandOf(instrument), 4096), &dragged);
             lane->DragOver(PPoint{0, 0}, nullptr);
         }},
    };
    for (const way& w : ways)
        for (const char* target : {"on the header", "on the lane", "below the tracks"})
        {
            SCOPED_TRACE(std::string(w.name) + ", " + target);
            const std::string where = target;
            DropFile(midiPath, where == "on the header" ? OnHeader(instrument)
                               : where == "on the lane" ? At(*BandOf(instrument), 1024)
                                                        : BelowTheTracks());
            ASSERT_EQ(v->last_drop_error, "");
            PhraseEditorElement2* lane = Asking();
            ASSERT_NE(lane, nullptr) << "the options are open";
            const uint32_t layer = lane->importLayer;
            if (where == "below the tracks")
            {
                EXPECT_EQ(song.tracks.CountItems(), static_cast<int>(before.size()) + 1) << "a track for it";
            }
            ASSERT_TRUE(window->LockWindow());
            w.giveUp(lane);
            window->UnlockWindow();
            EXPECT_EQ(Asking(), nullptr);
            EXPECT_FALSE(window->HasLayer(layer));
            EXPECT_FALSE(PhraseEditorElement2::DropContext().layerOpen);
            EXPECT_EQ(Held(song), before);
            EXPECT_EQ(v->recorded_undo_steps, steps);
            EXPECT_EQ(window->CountQueued(), queued) << "no undo step asked for";
            ASSERT_NE(BandOf(instrument), nullptr);
            // The keyboard strip beside the lane is drawn before the lane: its rows are there already.
            EXPECT_NE(BandOf(instrument)->piano_roll->topVisiblePitch, 0);
        }

    // A click beside the options still keeps the file.
    DropFile(midiPath, OnHeader(instrument));
    PhraseEditorElement2* lane = Asking();
    ASSERT_NE(lane, nullptr);
    ASSERT_TRUE(window->LockWindow());
    window->CloseLayer(lane->importLayer, true, true);
    window->UnlockWindow();
    EXPECT_EQ(Pitches(instrument), (std::vector<int>{60, 62, 64, 65}));
    EXPECT_EQ(window->CountQueued(), queued + 1);
}

// The options hold the lane in their controls: when the lane goes (its track deleted, or undone away) they
// close with it, and the next drop is not refused as if they were still open.
TEST_F(SongViewDropOptionsTest, OptionsCloseWhenTheirLaneGoes)
{
    const int tracks = song.tracks.CountItems();
    for (const bool below : {false, true})
    {
        SCOPED_TRACE(below ? "a track made below the tracks" : "an existing track");
        Track* extra = nullptr;
        ASSERT_TRUE(window->LockWindow());
        if (!below)
        {
            extra = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
            song.AddTrack(extra);
            v->RebuildLayout();
        }
        window->UnlockWindow();
        DropFile(midiPath, below ? BelowTheTracks() : OnHeader(extra));
        ASSERT_EQ(v->last_drop_error, "");
        PhraseEditorElement2* lane = Asking();
        ASSERT_NE(lane, nullptr);
        const uint32_t layer = lane->importLayer;
        Track* going = song.tracks.LastItem();
        ASSERT_TRUE(lane->tracks.HasItem(going));

        ASSERT_TRUE(window->LockWindow());
        song.DeleteTrack(going->id);
        v->RebuildLayout();
        window->UnlockWindow();
        EXPECT_FALSE(window->HasLayer(layer));
        EXPECT_EQ(Asking(), nullptr);
        EXPECT_FALSE(PhraseEditorElement2::DropContext().layerOpen);
        EXPECT_EQ(song.tracks.CountItems(), tracks);
        // The next rebuild deletes the lane that went; nothing of the drop calls back into it.
        ASSERT_TRUE(window->LockWindow());
        v->RebuildLayout();
        window->UnlockWindow();
    }
    DropFile(midiPath, BelowTheTracks());
    EXPECT_EQ(v->last_drop_error, "") << "the next drop is taken";
    PhraseEditorElement2* lane = Asking();
    ASSERT_NE(lane, nullptr);
    ASSERT_TRUE(window->LockWindow());
    window->CloseLayer(lane->importLayer, true, true);
    window->UnlockWindow();
    ASSERT_EQ(song.tracks.CountItems(), tracks + 1);
    EXPECT_EQ(Pitches(song.tracks.LastItem()), (std::vector<int>{60, 62, 64, 65}));
}

// A view that goes while a header drop's options are open (its window closing) gives the drop up: the track
// keeps its own phrases, and no preview of the file is left in the song.
TEST_F(SongViewDropOptionsTest, AViewGoingWhileTheOptionsAreOpenLeavesTheSongAsItWas)
{
    AddPhrase(instrument, 0, 1024, "First");
    AddPhrase(instrument, 2048, 512, "Second");
    const held_song before = Held(song);
    DropFile(midiPath, OnHeader(instrument));
    ASSERT_NE(Asking(), nullptr);
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the file's phrase in place of the track's";

    ASSERT_TRUE(window->LockWindow());
    window->SetRootElement(new UIElement(VERTICAL, "no view", 0, 0), nullptr, true, false);
    window->UnlockWindow();
    v = nullptr;
    EXPECT_EQ(Held(song), before);
    EXPECT_FALSE(PhraseEditorElement2::DropContext().layerOpen);
    EXPECT_EQ(window->CountLayers(), 0);
}

// A composition saved while a dropped file's options are open (an auto-save, a save from the menu) is the
// one before the drop: on a header drop the track shows the file's phrase alone but is saved with its own
// phrases; on a lane drop the file's phrase is not saved with them. What a lane shows under a dragged
// phrase is not saved either. Once the options keep the file, a save has what the track shows.
TEST_F(SongViewDropOptionsTest, ASaveWhileTheOptionsAreOpenIsTheCompositionBeforeTheDrop)
{
    AddPhrase(instrument, 0, 1024, "First");
    AddPhrase(instrument, 2048, 512, "Second");
    const std::string path = scratch / "saved meanwhile.vqsong";
    const auto savedAndOpened = [&]()
    {
        EXPECT_EQ(song.Save(path.c_str()), 0);
        Song reopened;
        EXPECT_EQ(reopened.Load(path.c_str()), 0);
        return Held(reopened);
    };
    for (const bool onHeader : {true, false})
        for (const bool keep : {false, true})
        {
            SCOPED_TRACE(std::string(onHeader ? "on the header, " : "on the lane, ") +
                         (keep ? "kept" : "given up"));
            const held_song before = Held(song);
            const int phrases = instrument->phrases.CountItems();
            DropFile(midiPath, onHeader ? OnHeader(instrument) : At(*BandOf(instrument), 4096));
            PhraseEditorElement2* lane = Asking();
            ASSERT_NE(lane, nullptr);
            EXPECT_EQ(instrument->phrases.CountItems(), onHeader ? 1 : phrases + 1)
                << "the file's phrase shows";
            EXPECT_EQ(savedAndOpened(), before);
            EndImportOptions(lane, keep);
            EXPECT_EQ(Asking(), nullptr);
            EXPECT_EQ(savedAndOpened(), Held(song));
            if (!keep)
            {
                EXPECT_EQ(Held(song), before);
            }
        }
    EXPECT_EQ(instrument->phrases.CountItems(), 2) << "the file's phrase twice, the header's replacing";

    PhraseDef riff;
    riff.name = "Riff";
    riff.length = 1024;
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", &riff);
    const held_song before = Held(song);
    const PPoint over = At(*BandOf(instrument), 6144);
    window->DispatchMouseMoved(static_cast<int32_t>(over.x), static_cast<int32_t>(over.y), &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 3) << "the dragged phrase shows";
    EXPECT_EQ(savedAndOpened(), before);
    window->DispatchMouseMoved(-1, -1, nullptr);
    EXPECT_EQ(Held(song), before);
}

// A track made below the tracks for a drop whose lane leaves the view while its options are open (its
// folder closed, or the composite track shown in place of the tracks) goes with the given-up drop: the song
// is as it was, with no undo step.
TEST_F(SongViewDropOptionsTest, ATrackMadeForADropGoesWhenItsLaneLeavesTheView)
{
    const held_song before = Held(song);
    const int tracks = song.tracks.CountItems();
    const int queued = window->CountQueued();
    for (const bool inFolder : {true, false})
    {
        SCOPED_TRACE(inFolder ? "its folder closed" : "the composite track shown");
        DropFile(midiPath, BelowTheTracks());
        ASSERT_EQ(v->last_drop_error, "");
        PhraseEditorElement2* lane = Asking();
        ASSERT_NE(lane, nullptr);
        const uint32_t layer = lane->importLayer;
        ASSERT_EQ(song.tracks.CountItems(), tracks + 1);
        Track* made = song.tracks.LastItem();
        ASSERT_TRUE(lane->tracks.HasItem(made));
        ASSERT_TRUE(window->LockWindow());
        if (inFolder)
        {
            made->folderId = folder->id;
            folder->folderOpen = 0;
        }
        else
            song.showCompositeTrack = 1;
        v->RebuildLayout();
        window->UnlockWindow();
        EXPECT_FALSE(window->HasLayer(layer));
        EXPECT_EQ(Asking(), nullptr);
        EXPECT_FALSE(PhraseEditorElement2::DropContext().layerOpen);
        EXPECT_EQ(song.tracks.CountItems(), tracks) << "the made track went with the drop";
        EXPECT_EQ(Held(song), before);
        EXPECT_EQ(v->recorded_undo_steps, 0);
        EXPECT_EQ(window->CountQueued(), queued) << "no undo step asked for";
        ASSERT_TRUE(window->LockWindow());
        folder->folderOpen = 1;
        song.showCompositeTrack = 0;
        v->RebuildLayout();
        window->UnlockWindow();
    }
}

// Another program's file reaches the window only as it is let go: the window hears it enter at the drop
// point and then the drop. While a DAW view drop's options are open, such a file gives that whole drop up, on
// the lanes below as on the lane under the pointer, and lands where it was let go.
TEST_F(SongViewDropOptionsTest, AFileDroppedWhileTheOptionsAreOpenGivesTheEarlierDropUpOnEveryLane)
{
    const std::string band = scratch / "three tracks.mid";
    WriteTextFile(band, QuarterNoteMIDIFileOfTracks({{60, 62}, {48, 50}, {72, 74}}));
    ASSERT_TRUE(window->LockWindow());
    v->SetDAWView(true);
    v->UpdateLayout(false);
    window->UnlockWindow();
    const held_song before = Held(song);
    const int queued = window->CountQueued();

    DropFile(band, At(*BandOf(rhythm), 1024));
    ASSERT_EQ(v->last_drop_error, "");
    ASSERT_EQ(Asking(), LaneOf(rhythm));
    const uint32_t layer = LaneOf(rhythm)->importLayer;
    EXPECT_EQ(Pitches(childMuted), (std::vector<int>{48, 50})) << "the lanes below show the file's tracks";
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{72, 74}));

    PMessage dropped(SongView::kDropCode);
    dropped.AddString("file", midiPath.c_str());
    const PPoint at = At(*BandOf(childSoloed), 4096);
    window->OnFilesEntered(dropped, at);
    EXPECT_FALSE(window->HasLayer(layer)) << "the earlier drop's options are given up";
    dropped.AddPoint("drop_point", at);
    window->OnFilesDropped(dropped);
    PhraseEditorElement2* asking = Asking();
    ASSERT_EQ(asking, LaneOf(childSoloed)) << "the new file asks its own options where it was let go";
    EndImportOptions(asking, true);

    held_song want = before;
    want[song.tracks.IndexOf(childSoloed)] = Held(song)[song.tracks.IndexOf(childSoloed)];
    EXPECT_EQ(Held(song), want) << "nothing of the earlier drop is left on any lane";
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{60, 62, 64, 65}));
    ASSERT_EQ(childSoloed->phrases.CountItems(), 1);
    EXPECT_EQ(childSoloed->phrases.ItemAt(0)->start, 4096);
    EXPECT_EQ(window->CountQueued(), queued + 1) << "one undo step, the new file's";
}
