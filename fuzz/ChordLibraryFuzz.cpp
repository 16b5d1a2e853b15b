// Any bytes as a chord library file (".vqCHRD": a list of record lines, one record, or either packed in a
// "VQCD" block), loaded from its folder as at start-up. Whatever chords it gives must survive the searches
// that name played pitches and the writing back of every record.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "library/LibraryFormat.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("Chords/");
    fuzz_files::WriteMaybePacked(folder + "Input.vqCHRD", data, size, library_format::kPackedMarker);

    ChordDB db((folder + ChordDB::kUserFileName).c_str());
    db.LoadFolder(folder.c_str(), ChordDB::kFileMask, 0);

    BasicChord chord;
    db.GetChordByName("Cmaj7", &chord);
    const unsigned char pitches[] = {60, 64, 67, 71, 74};
    db.FindChord(pitches, 5, &chord, true, true);
    db.FindOrCreateChord(pitches, 3, &chord, false, true);
    const int16_t cluster[] = {60, 61, 62, 66};
    db.GetNameForUnknownChord(4, cluster);
    db.FindSimplestChordByMaskIncludingNotes(0x891, 0, &chord);
    db.FindChordByMask(0x91, 7, &chord);
    TList<BasicChord*> found;
    db.CollectChordsContainingMask(0x90, &found, false);
    Scale major;
    db.CollectChordsForRoot(&major, 2, &found);
    for (BasicChord* c : found)
        delete c;
    BasicChord named("F#m7b5/C");
    named.CalculateNotes(&major);

    fuzz_library::ShowAndSave(db);
    return 0;
}
