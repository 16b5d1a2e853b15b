#pragma once

class Context;
class SongView;
class TESKEditor;
class UINoteInspector;

// The song view's note inspector: made as a child of the song editor's context, it follows the view's note
// selection, edits the selected notes of the lanes (every change one undo step "Notes changed") and runs the
// lanes' note commands from its buttons and from the note shortcuts of lane editing.
UINoteInspector* AttachSongViewNoteInspector(SongView* view, Context* parent, TESKEditor* editor);
