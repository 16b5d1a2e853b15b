// Any bytes as a Standard MIDI File through the file import: the file read into its tracks, classified, and
// converted into a song under one chord and into one with a slot per detected chord. The plain conversion
// takes any file; the one with chords only a file whose notes, where chords are detected, end within the
// conversion bound (fuzz/MIDIConversionBound.h).
#include "fileio/MIDIFileImport.h"
#include "fuzz/MIDIConversionBound.h"
#include "model/song/Song.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Whether the notes that the chord detection takes (those of every track but the drums', moved to the first
// note's beat, as the conversion below asks) end past the bound.
bool ChordsPastTheBound(const MIDIFileImport& import)
{
    int64_t reach = 0;
    for (const auto& info : import.tracks)
        if (info->channel != 9)
            reach =
                midi_fuzz::ReachInTheStretch(info->notes.Notes(), import.division, import.firstStart, reach);
    return reach > midi_fuzz::kMostConvertedTicks;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MIDIFileImport import;
    import.LoadBytes(data, size);
    import.AnalyseTracks();
    delete import.Convert();
    if (import.division < 1 || ChordsPastTheBound(import)) return 0;
    delete import.ConvertWithChords(1, true);
    return 0;
}
