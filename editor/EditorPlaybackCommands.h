#pragma once

class EditorCommandTable;

// The transport codes of the editor window: 'PLAY', 'PLLO', 'STOP', 'STO2', 'TLOP', 'Pani', 'sTim', 'XPRt'
// and 'XUPd'.
void AddPlaybackCommands(EditorCommandTable& table);
