#pragma once

#include "model/melody/NoteList.h"

// The last step of fitting a melody onto a rhythm of more onsets than it has groups: the stretched melody in
// list is struck again at every onset of onsets (a one-note-per-group rhythm in start order) that directly
// follows the note before it (SplitAt), and silenced from the end of each onset's note to the next onset,
// from 0 to the first and from the last one's end to list's length (a note across a silenced span keeps its
// part behind it as a note of its own). The notes, and their order, are those of splitting and silencing
// onset by onset; only the notes that a step can still reach are visited, so a long rhythm takes time in step
// with what it changes.
void RestrikeAtOnsets(NoteList& list, const NoteList& onsets);
