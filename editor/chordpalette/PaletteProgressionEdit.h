#pragma once

#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <cstdint>
#include <vector>

class Scale;

// The progression row of the Chord Selector as data: the chords in order, insertion point k standing in
// front of chord k (k = count: after the last), at most one of a selected chord and an active insertion
// point, and the chords toggled for a multiple delete. The panel shows it and every gesture edits it here.
class PaletteProgressionEdit
{
public:
    // Naming schemes: letters ("C, D, E") or scale degrees ("I, II, III").
    static constexpr int32_t kLetters = 0;
    static constexpr int32_t kDegrees = 1;

    ChordProgression& Chords() { return fChords; }
    const ChordProgression& Chords() const { return fChords; }
    int32_t Count() const { return fChords.CountChords(); }

    // Replaces the chords with copies of source's (null: empties), clearing selection and insertion point.
    void Load(const ChordProgression* source);
    void Clear();

    int32_t Selected() const { return fSelected; }
    int32_t ActiveInsertion() const { return fInsertion; }
    // Selects chord i (toggle on) and ends an active insertion point; -1 deselects.
    void Select(int32_t index);
    // Makes insertion point k active and deselects; -1 ends it.
    void ActivateInsertion(int32_t point);
    void SetToggled(int32_t index, bool on);
    bool IsToggled(int32_t index) const;

    // The chord in the naming scheme: degrees through the scale (unless already one), letters resolved.
    static BasicChord Converted(const BasicChord& chord, int32_t scheme, const Scale* scale);
    // Inserts at point k: the chord takes the length of the chord before k (the first chord's at k = 0;
    // its own without chords); the point then follows the new chord, so repeated inserts append in order.
    // With a selected chord the new one becomes the selected one. The new chord's index, -1 for a bad point.
    int32_t InsertAt(int32_t point, const BasicChord& chord, int32_t scheme, const Scale* scale);
    // Replaces the selected chord, keeping its length. False without a selection.
    bool ReplaceSelected(const BasicChord& chord, int32_t scheme, const Scale* scale);
    // Replaces chord i the same way. False for an index outside the progression.
    bool ReplaceAt(int32_t index, const BasicChord& chord, int32_t scheme, const Scale* scale);
    // Deletes chord i, or every toggled chord for i < 0 (each with the insertion point in front of it).
    // The number deleted.
    int32_t Delete(int32_t index);
    // Every chord in the scheme; selection and insertion point cleared, every toggle off.
    void ConvertAll(int32_t scheme, const Scale* scale);

private:
    void ClearToggles();

    ChordProgression fChords;
    std::vector<bool> fToggled;
    int32_t fSelected = -1;
    int32_t fInsertion = -1;
};
