#pragma once

class EditorCommandTable;

// The items dragged inside the editor window ('DRch', 'DRin', 'DRsc', 'DRcv', 'DRpr', 'DRph', 'DRmo', 'DRtt')
// reach the window's looper when no element took them as they were dropped: each is offered to the context
// of the element under its "drop_point", else to the song view (the song editor installs that fallback in
// the editor). A dragged progression that the song view shows where it would land (the master track's
// picture) lands there first, whatever the point. A dragged phrase copy that
// nobody took is freed afterwards.
void AddDropCommands(EditorCommandTable& table);
