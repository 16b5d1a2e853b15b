#pragma once

#include <cstdint>

class PBuffer;
class TESKEditor;

// What the plug-in's state chunk asks of the main editor.

// The current song with the editor's state keys, flattened into out (emptied first). False, out empty, when
// no song appeared within the polls.
bool FlattenEditorSong(TESKEditor& editor, PBuffer* out, int32_t polls, int32_t pauseMs);

// Reads the state bytes into a new song and hands it to the editor window ('ExtO'); a song that does not read
// leaves the current one and shows "Error when restoring state from plug-in host". The bytes are only
// borrowed. True when a song was handed over.
bool RestoreStateFromHost(TESKEditor& editor, const uint8_t* bytes, int32_t count);

inline constexpr const char* kRestoreErrorText = "Error when restoring state from plug-in host";
