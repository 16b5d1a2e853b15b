// Any bytes as a Standard MIDI File through the import page: the file read into its records, their scales and
// chords detected, and the whole converted into a song (parts and lines per signature, the chord slots, a
// track per record with its notes and curves). Files whose notes end past the conversion bound are read but
// not converted, and a file whose structure reaches past it gets longer lines (fuzz/MIDIConversionBound.h).
#include "fileio/MIDITrackImport.h"
#include "fuzz/MIDIConversionBound.h"
#include "model/song/Song.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MidiImportContext context;
    PString result, warnings;
    context.LoadMIDIBytes(result, data, size, "fuzz.mid", warnings);
    context.data.Finish();
    for (const auto& record : context.data.records)
        if (record->onsetDensity != record->onsetDensity) std::abort();
    int64_t reach = 0;
    for (const auto& record : context.data.records)
        reach =
            midi_fuzz::ReachInTheStretch(record->notes.Notes(), std::max(context.data.division, 1), 0, reach);
    if (reach > midi_fuzz::kMostConvertedTicks) return 0;
    // The page's structure reaches the last note's end or the last time signature, up to the import's
    // longest stretch, a line every few bars. A file that reaches past the bound (a late signature, a note
    // past the stretch) gets lines as much longer as the page's bars-per-line setting allows, so that its
    // structure has as many lines as one of the bound's length: the lines are what such a file's conversion
    // spends its time on, and their count is the setting's.
    const int32_t division = std::max(context.data.division, 1);
    int64_t structure = MIDIFileTicksToTicks(context.data.fileLength, division);
    for (const MidiSignatureChange& change : context.data.signatures)
        structure = std::max(structure, MIDIFileTicksToTicks(change.tick, division));
    structure = std::min(structure, kMaxImportTicks);
    if (structure > midi_fuzz::kMostConvertedTicks)
    {
        const int64_t boundLine = midi_fuzz::kMostConvertedTicks / context.barsPerLine;
        context.barsPerLine =
            static_cast<int32_t>(std::min<int64_t>((structure + boundLine - 1) / boundLine, 9999));
    }
    context.RunScaleAndChordDetection();
    Song* song = nullptr;
    context.ConvertToComposition(false, &song);
    delete song;
    return 0;
}
