#include "editor/EditorScenes.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongScenes.h"

bool StoreEditorScene(TESKEditor& editor, int32_t index)
{
    if (index < 0 || index >= SongScenes::kSceneCount) return false;
    Song* song = editor.LockSong();
    if (song == nullptr) return false;
    editor.Scenes().Store(index, *song, editor.Preferences().scene_functions_to_store,
                          static_cast<float>(editor.Options().newDefaultTempo));
    TESKEditor::UnlockSong(song);
    return true;
}

bool RecallEditorScene(TESKEditor& editor, int32_t index)
{
    if (index < 0 || index >= SongScenes::kSceneCount) return false;
    // Every setting of the scene reaches the song at once: the renderer never plays half a scene.
    Song* song = editor.LockSong();
    if (song == nullptr) return false;
    editor.Scenes().Recall(index, *song, editor.Preferences().scene_functions_to_store);
    song->InvalidateTracks(0, 0x7FFFFF, true);
    TESKEditor::UnlockSong(song);
    editor.Preferences().last_pressed_scene_button = index;
    song->RenderPhrases2(false);
    // The views redraw the recalled mutes and gains; the data names the scene, so the structure inspector
    // refreshes the node it shows instead of going back to the composition.
    if (Context* bus = editor.GetBusContext())
    {
        PMessage data;
        data.AddInt32(kRecalledSceneField, index);
        bus->Broadcast("SongStructureChanged", nullptr, nullptr, 0, &data, true);
    }
    return true;
}
