#pragma once

class KeyboardFocusHandler;

// Registers the default keyboard shortcuts, in the order the shortcut file stores them: of the composition
// workspace's keys undo and redo, the transport's start/stop (Space) and stop/jump to the beginning (Enter),
// and the file commands (Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Alt+S, Ctrl+Shift+S, Ctrl+E); the timeline registers
// its own. The other groups' keys are registered with the panels that take their actions.
void RegisterDefaultShortcuts(KeyboardFocusHandler& handler);
