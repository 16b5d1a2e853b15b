#pragma once

#include <cstdint>

class TESKEditor;

// The scene commands of the editor on its window thread: storing the current settings into a scene and
// recalling one as a single change to the song. Both use the settings mask "scene_functions_to_store"; a
// recall also becomes the last pressed scene. Indices outside 0 to 7 do nothing. False when there was no
// song, or when its lock was refused (then nothing changed).
bool StoreEditorScene(TESKEditor& editor, int32_t index);
bool RecallEditorScene(TESKEditor& editor, int32_t index);

// A recall announces "SongStructureChanged" with a data message that holds this field (the scene's index):
// the structure is the same, only the settings of tracks and composition changed.
inline constexpr const char* kRecalledSceneField = "recalled_scene";
