#include "editor/TESKEditor.h"

// Placeholder bodies until the composition commands land.
Song* TESKEditor::CreateDefaultComposition()
{
    return nullptr;
}

Song* TESKEditor::NewComposition()
{
    return nullptr;
}

void TESKEditor::ReplaceSong(Song*, bool, const char*) {}

bool TESKEditor::OpenComposition(const char*)
{
    return false;
}

void TESKEditor::CompositionOpened() {}

void TESKEditor::Do(const char*, ...) {}

void TESKEditor::WriteEditorState() {}

void TESKEditor::ReadEditorState() {}
