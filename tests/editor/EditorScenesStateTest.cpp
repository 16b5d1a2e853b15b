// The live scenes travel with the composition's editor state: written under "scenes", read back equal, and
// a composition without them leaves the scenes as they were.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/Song.h"
#include "model/song/SongScenes.h"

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
