#include "theory/GuitarTuning.h"

#include "framework/TArray.h"
#include "theory/PitchClass.h"

namespace
{

// "Standard Tuning" → "Standard Tuning (E2 A2 D3 G3 B3 E4)", open notes named with their octave.
PString NameWithNotes(const GuitarTuningPreset& preset)
{
    PString notes;
    for (int s = 0; s < preset.stringCount; ++s)
    {
        notes += GetNoteName(preset.notes[s], true, nullptr, false);
        notes += ' ';
    }
    int keep = notes.Length();
    while (keep > 0)
    {
        const auto c = static_cast<unsigned char>(notes.String()[keep - 1]);
        if (c > ' ' && c != 0x7F) break;
        --keep;
    }
    notes.RemoveLast(notes.Length() - keep);

    PString name(preset.name.data(), static_cast<int>(preset.name.size()));
    name += " (";
    name += notes;
    name += ")";
    return name;
}

TArray<guitar_tuning> BuildTunings()
{
    TArray<guitar_tuning> tunings;
    for (const GuitarTuningPreset& preset : kGuitarTuningPresets)
    {
        guitar_tuning tuning;
        tuning.stringCount = preset.stringCount;
        for (int s = 0; s < kGuitarMaxStrings; ++s)
            tuning.notes[s] = preset.notes[s];
        tuning.capo = 0;
        if (preset.stringCount > 0)
            tuning.name = NameWithNotes(preset);
        else
            tuning.name = PString(preset.name.data(), static_cast<int>(preset.name.size()));
        tunings.Add(std::move(tuning));
    }
    return tunings;
}

} // namespace

const TArray<guitar_tuning>& GetGuitarTunings()
{
    // Names and notes are settled together under the one-time initialisation, so no caller ever sees a
    // half-named table, whichever thread asks first.
    static const TArray<guitar_tuning> tunings = BuildTunings();
    return tunings;
}
