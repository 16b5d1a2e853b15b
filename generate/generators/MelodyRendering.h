#pragma once

#include "generate/generators/MelodyEditorSettings.h"

#include <cstdint>

class PhraseNoteList;

// Appends one scale-degree event per note of a rendered section placed at start_tick: octaves raised by the
// settings' octave offset, levels from the velocities, selected notes marked only in the section under edit,
// and, in the swing feel, off-beat eighths moved to 170 ticks into their quarter.
void AppendSectionNotes(const TArray<BasicNote>& section_notes, const MelodyEditorSettings& settings,
                        PhraseNoteList& out, int start_tick, int section_index);
