#pragma once

#include <functional>

class TESKEditor;

// What the plug-in unit (and the standalone) do to end the editor: stop the loaders of the user's phrases
// and rhythms and wait for them, delete the editor, save the settings file, delete the libraries unless
// another editor of the process still holds them (the last one also sets the fonts back to their first
// sizes), and remove the history's "LastSession.txt". Safe with a null editor.
void ShutDownEditor(TESKEditor* editor);

// Removes "LastSession.txt" of the composition history: the session ended cleanly.
void RemoveLastSessionMarker();

// The song view's cursor thread reads the editor's window, renderers and song. The view hands its editor the
// way to end the thread, so that the editor's destructor ends it before any of those goes: the view itself
// goes only with the window's elements, later. A view replaces the stop of an earlier one of its editor;
// clearing names the view, so that a view that goes late leaves a newer view's stop alone. Any thread.
void SetSongViewThreadStop(const TESKEditor* editor, const void* view, std::function<void()> stop);
void ClearSongViewThreadStop(const TESKEditor* editor, const void* view);
// Runs the editor's stop once (it waits for the thread to end) and forgets it; nothing when there is none.
void StopSongViewThread(const TESKEditor* editor);

// The library browsers shown in a window of their own go back into the editor's window before the panels'
// contexts are released, so that they go with that window's tree and their own window goes first. The song
// editor hands the editor the way, as the song view does its stop above, and clears it naming itself.
void SetBrowsersWindowDock(const TESKEditor* editor, const void* owner, std::function<void()> dock);
void ClearBrowsersWindowDock(const TESKEditor* editor, const void* owner);
// Runs the editor's dock once and forgets it (a plug-in's view closing, the editor's end); nothing when the
// browsers have no window. Not under the editor window's lock.
void DockBrowsersWindow(const TESKEditor* editor);
