/*
 * Edits a chord row held as three pieces of state: the chord list, one toggle flag per chord, and
 * the index of a selected chord or an active insertion point. Edits that add or remove a chord
 * change the list and the flags together, so an index checked against Count() is valid for both.
 * Choosing a chord or a point switches the other off, and -1 means neither. Chords that are
 * inserted or replace another pass through Converted() for the naming scheme first, and these
 * edits end by recomputing the chord positions.
 */
#include "editor/chordpalette/PaletteProgressionEdit.h"

#include "theory/Scale.h"

void PaletteProgressionEdit::Load(const ChordProgression* source)
{
    fChords.CopyFrom(source, false);
    if (source == nullptr) fChords.name.SetTo("");
    fToggled.assign(static_cast<size_t>(fChords.CountChords()), false);
    fSelected = -1;
    fInsertion = -1;
}

void PaletteProgressionEdit::Clear()
{
    Load(nullptr);
}

void PaletteProgressionEdit::ClearToggles()
{
    fToggled.assign(static_cast<size_t>(fChords.CountChords()), false);
}

void PaletteProgressionEdit::Select(int32_t index)
{
    ClearToggles();
    // An index out of range deselects but leaves an active insertion point alone; only a valid one
    // ends it.
    fSelected = index >= 0 && index < Count() ? index : -1;
    if (fSelected >= 0)
    {
        fToggled[static_cast<size_t>(fSelected)] = true;
        fInsertion = -1;
    }
}

void PaletteProgressionEdit::ActivateInsertion(int32_t point)
{
    if (point < 0 || point > Count())
    {
        fInsertion = -1;
        return;
    }
    fSelected = -1;
    ClearToggles();
    fInsertion = point;
}

void PaletteProgressionEdit::SetToggled(int32_t index, bool on)
{
    if (index >= 0 && index < Count()) fToggled[static_cast<size_t>(index)] = on;
}

bool PaletteProgressionEdit::IsToggled(int32_t index) const
{
    return index >= 0 && index < Count() && fToggled[static_cast<size_t>(index)];
}

BasicChord PaletteProgressionEdit::Converted(const BasicChord& chord, int32_t scheme, const Scale* scale)
{
    BasicChord copy(chord);
    // Without a scale there is nothing to convert through, so the chord comes back unchanged in
    // either scheme.
    if (scale == nullptr) return copy;
    if (scheme == kDegrees)
    {
        if (copy.degreeMode == 0) copy.ConvertToScaleDegree(scale);
    }
    else if (copy.degreeMode != 0)
    {
        copy.ResolveScaleDegree(scale);
    }
    return copy;
}

int32_t PaletteProgressionEdit::InsertAt(int32_t point, const BasicChord& chord, int32_t scheme,
                                         const Scale* scale)
{
    if (point < 0 || point > Count()) return -1;
    BasicChord copy = Converted(chord, scheme, scale);
    if (Count() > 0) copy.length = fChords.GetChord(point > 0 ? point - 1 : 0)->length;
    fChords.InsertChord(copy, point);
    fToggled.insert(fToggled.begin() + point, false);
    if (fSelected >= 0)
    {
        ClearToggles();
        fSelected = point;
        fToggled[static_cast<size_t>(point)] = true;
    }
    // The used point now stands after the new chord.
    if (fInsertion == point) fInsertion = point + 1;
    fChords.UpdateChordPositions();
    return point;
}

bool PaletteProgressionEdit::ReplaceSelected(const BasicChord& chord, int32_t scheme, const Scale* scale)
{
    // With nothing selected fSelected is -1, which ReplaceAt turns down.
    return ReplaceAt(fSelected, chord, scheme, scale);
}

bool PaletteProgressionEdit::ReplaceAt(int32_t index, const BasicChord& chord, int32_t scheme,
                                       const Scale* scale)
{
    if (index < 0 || index >= Count()) return false;
    BasicChord* old = fChords.GetChord(index);
    // Copied before the old chord is overwritten, so chord may even refer to the one being
    // replaced.
    BasicChord copy = Converted(chord, scheme, scale);
    copy.length = old->length;
    *old = copy;
    fChords.UpdateChordPositions();
    return true;
}

int32_t PaletteProgressionEdit::Delete(int32_t index)
{
    std::vector<int32_t> doomed;
    if (index >= 0)
    {
        if (index >= Count()) return 0;
        doomed.push_back(index);
    }
    else
    {
        fSelected = -1;
        for (int32_t i = 0; i < Count(); ++i)
            if (fToggled[static_cast<size_t>(i)]) doomed.push_back(i);
    }
    // Runs from the highest index down, so that removing a chord does not shift those still to go.
    // With chords 1 and 2 doomed and the insertion point at 3, the point moves to 2, then to 1.
    for (auto at = doomed.rbegin(); at != doomed.rend(); ++at)
    {
        const int32_t i = *at;
        fChords.chords.RemoveItemAt(i); // owning: deletes the chord
        fToggled.erase(fToggled.begin() + i);
        if (fSelected == i)
            fSelected = -1;
        else if (fSelected > i)
            --fSelected;
        // The point in front of the chord goes with it; later points move down.
        if (fInsertion > i) --fInsertion;
    }
    fChords.UpdateChordPositions();
    return static_cast<int32_t>(doomed.size());
}

void PaletteProgressionEdit::ConvertAll(int32_t scheme, const Scale* scale)
{
    for (int32_t i = 0; i < Count(); ++i)
    {
        BasicChord* chord = fChords.GetChord(i);
        const int32_t length = chord->length;
        *chord = Converted(*chord, scheme, scale);
        chord->length = length;
    }
    fSelected = -1;
    fInsertion = -1;
    ClearToggles();
}
