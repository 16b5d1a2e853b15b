// The live scenes travel with the composition's editor state: written under "scenes", read back equal, and
// a composition without them leaves the scenes as they were.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/EditorScenes.h"
#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongScenes.h"
#include "model/song/Track.h"

#include <memory>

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
