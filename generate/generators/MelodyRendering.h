#pragma once

#include "generate/generators/MelodyEditorSettings.h"

#include <cstdint>

class PhraseNoteList;

// Appends one scale-degree event per note of a rendered section placed at start_tick: octaves raised by the
// settings' octave offset, levels from the velocities, selected notes marked only in the section under edit,
// and, in the swing feel, off-beat eighths moved to 170 ticks into their quarter.
void AppendSectionNotes(const TArray<BasicNote>& section_notes, const MelodyEditorSettings& settings,
                        PhraseNoteList& out, int start_tick, int section_index);

// Renders every section into the settings' `rendered` lists and lays them one after another into out as
// scale-degree events; section edited_index (-1: none) shows without its variations. The melody's length.
int32_t RenderMelody(MelodyEditorSettings& settings, PhraseNoteList& out, int edited_index);
// Appends section index's rendered notes to the settings' `rendered`. A section whose motive or rhythm names
// no motive renders silent.
void RenderSection(MelodyEditorSettings& settings, MelodyEditorSettings::MelodySegment& section, int index,
                   int edited_index);
// The section's variations (when apply_variations) and transformations on notes; with apply_lead_in its
// lead-in notes and its note-length and velocity rules also reach previous, the section before it.
void ApplySectionTransforms(MelodyEditorSettings::MelodySegment& section, NoteList& notes, NoteList* previous,
                            bool apply_variations, bool apply_lead_in);

// One rendered note in its motive's terms: the section's transformations undone (not its variations).
struct MotiveNote
{
    int32_t start = 0;
    int32_t length = 0; // -1 when nothing of the note lies in the motive
    int32_t pitch = 0;
    int32_t octave = 0;
    int32_t semi = 0;
};
MotiveNote InverseTransformNote(const MelodyEditorSettings::MelodySegment& section, int32_t start,
                                int32_t length, int32_t pitch, int32_t semi);
