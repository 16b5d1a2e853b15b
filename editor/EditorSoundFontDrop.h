#pragma once

#include <functional>

class TESKEditor;

// What a sound font or SFZ file dropped onto the editor window does: the settings window, once built,
// installs its "Soundfonts/SFZ" page's handler here (the editor library cannot name the page itself). The
// newest owner's handler serves; an empty handler takes the owner's away and leaves a newer owner's.
void SetSoundFontDropHandler(TESKEditor& editor, const void* owner,
                             std::function<void(const char* file)> handler);
// Hands an ".sf2" or ".sfz" file to the editor's handler; false for other files and without a handler.
bool HandleSoundFontDrop(TESKEditor& editor, const char* file);
