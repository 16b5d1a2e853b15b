// The chord and scale regions that shade the element's rows by the harmony under them.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "theory/ChordProgression.h"

namespace
{
// Keeps two lists of tick ranges, one for chords and one for scales, and answers which range
// covers a tick. Adding a range works out its pitch classes once, so that a lookup only has to
// compare ticks and read a table. Ranges stay in the order they were added until both lists are
// cleared together.
int HarmonyPitchClass(int pitch)
{
    // The remainder of a negative number is negative in C++; the added 12 brings -1 to 11, so the
    // result can index a table of 12.
    return ((pitch % 12) + 12) % 12;
}
} // namespace

void PhraseEditorElement2::ClearHarmonyRegions()
{
    chordRegions.clear();
    scaleRegions.clear();
}

// Lays the chords end to end from start. A null chord counts as length 0, so its region covers no
// tick and the next chord begins at the same place.
void PhraseEditorElement2::AddChordRegions(int32_t start, const ChordProgression& progression,
                                           const Scale& scale)
{
    int64_t at = start;
    for (int i = 0; i < progression.CountChords(); ++i)
    {
        const BasicChord* chord = progression.GetChord(i);
        const int32_t length = chord != nullptr ? chord->length : 0;
        AddChordRegion(static_cast<int32_t>(at), length, chord, scale);
        at += length;
    }
}

void PhraseEditorElement2::AddChordRegion(int32_t start, int32_t length, const BasicChord* chord,
                                          const Scale& scale)
{
    auto region = std::make_unique<ChordRegion>();
    region->start = start;
    region->length = length;
    if (chord != nullptr)
    {
        // Resolving writes into the chord; the owner's chord stays as it was.
        BasicChord resolved(*chord);
        resolved.CalculateNotes(&scale);
        const int count = resolved.notes.Count();
        // The stored notes stop at kMaxNotes, but the pitch classes below are marked from the full
        // count.
        region->noteCount = std::min(count, ChordRegion::kMaxNotes);
        region->bassPitch = static_cast<int16_t>(resolved.GetBassPitch(&scale));
        region->firstNote = count > 0 ? resolved.notes[0] : static_cast<int16_t>(-1);
        for (int i = 0; i < region->noteCount; ++i)
            region->notes[static_cast<size_t>(i)] = resolved.notes[i];
        // Later notes of a pitch class decide its mark.
        for (int i = 0; i < count; ++i)
        {
            const int note = resolved.notes[i];
            // More than an octave above the first note makes an upper tone: over 48, note 60 is a
            // plain chord tone and 62 an upper one.
            region->pitchClassFlags[static_cast<size_t>(HarmonyPitchClass(note))] =
                note > region->firstNote + 12 ? ChordRegion::kUpperChordTone : ChordRegion::kChordTone;
        }
    }
    chordRegions.push_back(std::move(region));
}

void PhraseEditorElement2::AddHarmonyRegion(int32_t start, int32_t length, const Scale* scale)
{
    auto region = std::make_unique<ScaleRegion>();
    region->start = start;
    region->length = length;
    if (scale != nullptr)
    {
        region->noteCount = std::min(scale->intervals.Count(), 12);
        region->root = static_cast<int16_t>(HarmonyPitchClass(scale->root));
        for (int i = 0; i < region->noteCount; ++i)
        {
            // Root 62 with interval 11 gives 73, pitch class 1; the root itself is stored as class
            // 2.
            const int pitchClass = HarmonyPitchClass(scale->root + scale->intervals[i]);
            region->pitchClasses[static_cast<size_t>(i)] = static_cast<int16_t>(pitchClass);
            region->inScale[static_cast<size_t>(pitchClass)] = 1;
        }
    }
    scaleRegions.push_back(std::move(region));
}

// The start tick belongs to the region, start plus length no longer does, and the sum is made in
// 64 bits so that it cannot overflow. Where regions overlap, the one added first wins. The pointer
// is valid only until ClearHarmonyRegions.
const ChordRegion* PhraseEditorElement2::ChordRegionAt(int32_t tick) const
{
    for (const auto& region : chordRegions)
        if (tick >= region->start && int64_t{tick} < int64_t{region->start} + region->length)
            return region.get();
    return nullptr;
}

const ScaleRegion* PhraseEditorElement2::ScaleRegionAt(int32_t tick) const
{
    for (const auto& region : scaleRegions)
        if (region->Contains(tick)) return region.get();
    return nullptr;
}

// A tick outside all scale regions answers false, the same as a pitch foreign to the scale.
bool PhraseEditorElement2::IsPitchInScaleAt(int32_t tick, int32_t pitch) const
{
    const ScaleRegion* region = ScaleRegionAt(tick);
    return region != nullptr && region->inScale[static_cast<size_t>(HarmonyPitchClass(pitch))] != 0;
}
