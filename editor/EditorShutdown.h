#pragma once

class TESKEditor;

// What the plug-in unit (and the standalone) do to end the editor: stop the loaders of the user's phrases
// and rhythms and wait for them, delete the editor, save the settings file, delete the libraries and remove
// the history's "LastSession.txt". Safe with a null editor.
void ShutDownEditor(TESKEditor* editor);

// Removes "LastSession.txt" of the composition history: the session ended cleanly.
void RemoveLastSessionMarker();
