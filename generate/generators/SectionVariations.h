#pragma once

#include "generate/generators/MelodyEditorSettings.h"

class NoteList;

// The note processors a melody section varies its motive with. Each runs on the section's rendered notes
// (pitches are scale steps) and draws from a fresh copy of the variation's seed, so a section always
// renders the same; "Lead-in Notes" works on the previous section instead (AddLeadInNotes) and is skipped
// here.
void ApplySectionVariation(NoteList& notes, MelodyEditorSettings::MelodySegment& section,
                           const MelodyEditorSettings::MelodyVariation& variation);

// Ends previous with one or two notes of the variation's length that lead by steps into target_pitch, the
// first pitch of the following section, making room for them by cutting previous's last notes.
void AddLeadInNotes(NoteList& previous, int32_t target_pitch,
                    const MelodyEditorSettings::MelodyVariation& variation);

// Draws the section's transformations and variations from the settings' probabilities and generator (a
// variation of a type the section has stays as it is).
void DrawSectionVariations(MelodyEditorSettings& settings, MelodyEditorSettings::MelodySegment& section);
// The editor's "Replace": the section's transformations and variations are cleared and drawn anew.
void ReplaceSectionVariations(MelodyEditorSettings& settings, MelodyEditorSettings::MelodySegment& section);
// The editor's "Change": the section's inversions, transposition and contour are drawn again and every
// enabled variation gets new parameters, all from the program-wide generator; shift, caesura and seeds stay.
void MutateSectionVariations(const MelodyEditorSettings& settings,
                             MelodyEditorSettings::MelodySegment& section);
