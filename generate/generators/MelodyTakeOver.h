#pragma once

#include "generate/generators/MelodyEditorSettings.h"

#include <cstdint>
#include <vector>

class PhraseDef;
class PhraseNoteEvent;
class PhraseNoteList;
class Scale;

// Carrying phrase notes back into the motive melody: a whole phrase as a one-motive melody, edited notes of
// sections back into their motives (each section's transformations undone), and the selection kept to the
// section under edit.

// Replaces the melody by one section and one motive holding the phrase's notes as they are (meant for notes
// given as scale degrees). Null does nothing.
void TakeOverPhrase(MelodyEditorSettings& settings, const PhraseDef* phrase);
// Rebuilds the motive of each section found at positions (paired with second_positions when given, each
// motive once) from the notes of notes that start inside that section.
void WriteBackFromPhrase(MelodyEditorSettings& settings, const std::vector<int32_t>& positions,
                         const std::vector<int32_t>& second_positions, const PhraseNoteList& notes,
                         const Scale& scale);
// Appends event, placed in section (which starts at section_start), to motive in the motive's terms.
void TakeOverNote(const MelodyEditorSettings& settings, const PhraseNoteEvent& event,
                  const MelodyEditorSettings::MelodySegment& section, int32_t section_start, NoteList& motive,
                  const Scale& scale);
// Clears the selection of every note in a section with a motive that lies outside the active section (the
// one under edit, else the one at position).
void DeselectOutsideSection(const MelodyEditorSettings& settings, PhraseNoteList& notes, int32_t position);
