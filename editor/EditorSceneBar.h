#pragma once

class EditorCommandTable;
class TESKEditor;

// The scene buttons show what the scenes hold now: enabled when their scene has entries, pressed for the
// last pressed scene. After the scenes were read from a composition.
void RefreshEditorSceneButtons(TESKEditor& editor);

// 'Scn1' to 'Scn8' (Ctrl+1 to Ctrl+8): in LIVE mode, a click on that scene button when it is enabled.
void AddSceneCommands(EditorCommandTable& table);
