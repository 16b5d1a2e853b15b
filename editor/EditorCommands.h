#pragma once

class EditorCommandTable;
class PMessage;

// The editor window's table of commands, built once by the editor: every duty adds its codes.
EditorCommandTable BuildEditorCommandTable();

// The handler of every code posted to the editor window (registered for '****' with the editor as data).
// '_KYD' goes to the keyboard shortcuts when a song exists; every other code runs its command from the table
// with the main renderer looked up for it, and a code without a command does nothing. Always true.
bool mainwindow_message_handler(void* editor, PMessage* message);
