#pragma once

class Song;

// Before the audible tracks are exported one at a time: every track keeps its mute and solo switches and
// whether it is heard (read for all tracks before any solo is cleared), and is then silenced.
void SaveMuteSoloForExport(Song& song);
