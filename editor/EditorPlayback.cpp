#include "editor/TESKEditor.h"

// Placeholder bodies until the playback commands land.
void TESKEditor::StopPlayback(bool, bool) {}

void TESKEditor::PlaySong(std::function<void()>) {}
