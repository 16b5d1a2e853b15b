#pragma once

#include <functional>

class TESKEditor;

// What a sound font or SFZ file dropped onto the editor window does: the settings window, once built,
// installs its "Soundfonts/SFZ" page's handler here (the editor library cannot name the page itself). An
// empty handler takes the editor's away.
void SetSoundFontDropHandler(TESKEditor& editor, std::function<void(const char* file)> handler);
// Hands an ".sf2" or ".sfz" file to the editor's handler; false for other files and without a handler.
bool HandleSoundFontDrop(TESKEditor& editor, const char* file);
