#pragma once

class EditorCommandTable;

// The window commands of live mode: a left-hand key handed over by the input thread ('LVky'), the end of a
// live section ('LVnd') and a note-on bound to a shortcut ('MIsc').
void AddLiveCommands(EditorCommandTable& table);

// The recording commands: 'MIDl' imports the captured take, 'REC!' starts recording (or stops it).
void AddRecordingCommands(EditorCommandTable& table);

// The chord commands of the main window: 'ChPV' previews a chord, 'GeP2' writes a progression into the
// timeline's region.
void AddChordCommands(EditorCommandTable& table);

// The preview slots' settings: 'ChpC' … 'ChpG' ("channel", from 0), 'DevC' … 'DevG' ("ID", "Name") and
// 'PIch' ("controller": the settings control whose slot got a new instrument).
void AddPreviewSlotCommands(EditorCommandTable& table);
