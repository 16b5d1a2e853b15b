// The live scenes travel with the composition's editor state: written under "scenes", read back equal, and
// a composition without them leaves the scenes as they were; a saved scene that names a deleted track.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/EditorScenes.h"
#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongScenes.h"
#include "model/song/Track.h"

#include <algorithm>
#include <memory>
#include <string>

TEST_F(EditorFilesTest, ScenesTravelWithTheEditorState)
{
    std::unique_ptr<Song> song(editor->CreateDefaultComposition());
    editor->Scenes().Store(2, *song, scene_setting::kAll, 120);
    ASSERT_FALSE(editor->Scenes().IsEmpty(2));
    const SongScenes saved = editor->Scenes();
    editor->WriteEditorState(song.get());
    ASSERT_NE(song->viewState.Find("scenes"), nullptr);

    editor->Scenes() = SongScenes();
    editor->ReadEditorState(song.get());
    Drain();
    for (int i = 0; i < SongScenes::kSceneCount; ++i)
        EXPECT_EQ(editor->Scenes().SceneAt(i), saved.SceneAt(i)) << i;

    // A composition whose state has no scenes keeps the ones the editor holds.
    std::unique_ptr<Song> other(editor->CreateDefaultComposition());
    other->viewState.Set("timeline_position", int32_t(5));
    editor->ReadEditorState(other.get());
    Drain();
    EXPECT_FALSE(editor->Scenes().IsEmpty(2));
}

// A scene stored and recalled through the editor: the whole scene at once, under the editor's mask, and the
// recalled scene becomes the last pressed one.
TEST_F(EditorFilesTest, EditorScenesStoreAndRecallUnderTheMask)
{
    Song* song = nullptr;
    OnWindow(
        [&]
        {
            song = Current();
            ASSERT_GT(song->GetTrackCount(), 0);
            song->GetTrack(0)->SetVolume(0.7f);
            song->rootFragment->tempo = 100;
            EXPECT_TRUE(StoreEditorScene(*editor, 4));
            EXPECT_FALSE(StoreEditorScene(*editor, 8));
            song->GetTrack(0)->SetVolume(0.2f);
            song->rootFragment->tempo = 80;
            editor->Preferences().scene_functions_to_store =
                scene_setting::kAll & ~scene_setting::kCompositionTempo;
            EXPECT_TRUE(RecallEditorScene(*editor, 4));
        });
    Drain();
    OnWindow(
        [&]
        {
            EXPECT_FLOAT_EQ(song->GetTrack(0)->volume, 0.7f);
            EXPECT_FLOAT_EQ(song->rootFragment->tempo, 80);
            EXPECT_EQ(editor->Preferences().last_pressed_scene_button, 4);
            EXPECT_FALSE(RecallEditorScene(*editor, -1));
            EXPECT_EQ(editor->Preferences().last_pressed_scene_button, 4);
        });
}

// A composition saved after a track its scene names was deleted: it opens with that scene, and the recall
// brings back the tracks that are still there, skips the missing one and makes up no track for it.
TEST_F(EditorFilesTest, ACompositionWhoseSceneNamesAMissingTrackOpensAndRecallsTheRest)
{
    const std::string path = scratch / "Scenes.vqCOMP";
    int32_t kept = -1;
    OnWindow(
        [&]
        {
            Song* song = Current();
            ASSERT_GT(song->GetTrackCount(), 0);
            int32_t id = 1;
            for (int32_t i = 0; i < song->GetTrackCount(); ++i)
                id = std::max(id, song->GetTrack(i)->id + 1);
            auto* gone = new Track(Track::kTypeMIDI, id, nullptr, song, false, 0);
            song->AddTrack(gone);
            Track* first = song->GetTrack(0);
            kept = first->id;
            first->SetVolume(0.6f);
            gone->SetVolume(0.3f);
            EXPECT_TRUE(StoreEditorScene(*editor, 2));
            first->SetVolume(0.9f);
            song->DeleteTrack(gone->id);
        });
    PostWithFile(file_command::kSaveAsChosen, path);
    Post(file_command::kNew);
    editor->Scenes() = SongScenes();
    PostWithFile(file_command::kOpen, path);
    ASSERT_EQ(Current()->filePath, path.c_str());
    ASSERT_FALSE(editor->Scenes().IsEmpty(2));
    OnWindow(
        [&]
        {
            Song* song = Current();
            const int32_t tracks = song->GetTrackCount();
            EXPECT_TRUE(RecallEditorScene(*editor, 2));
            EXPECT_EQ(song->GetTrackCount(), tracks);
            Track* first = nullptr;
            for (int32_t i = 0; i < song->GetTrackCount(); ++i)
                if (song->GetTrack(i)->id == kept) first = song->GetTrack(i);
            ASSERT_NE(first, nullptr);
            EXPECT_FLOAT_EQ(first->volume, 0.6f);
        });
}
