#pragma once

class KeyboardFocusHandler;

// Registers the default keyboard shortcuts, in the order the shortcut file stores them. So far the
// transport's start/stop (Space) and stop/jump to the beginning (Enter) of the composition workspace; the
// track inspector adds the rest of the table when it lands.
void RegisterDefaultShortcuts(KeyboardFocusHandler& handler);
