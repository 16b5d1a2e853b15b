#include "editor/TESKEditor.h"

// Placeholder bodies until the preference load and store land.
int32_t TESKEditor::LoadEditorPreferences()
{
    return 0;
}

int32_t TESKEditor::StoreEditorPreferences()
{
    return 0;
}

void TESKEditor::ReadEarlyUISettings() {}
