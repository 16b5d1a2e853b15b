// Any bytes as a progression library file (".vqCHPR", list, single record or packed), loaded as the library
// loads its folder, with the shipped chord library to name the chords. Every progression it gives must show
// its columns, be found by name and be written back.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "library/LibraryFormat.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ChordDB* chords = []
    {
        auto* db = new ChordDB; // lives as long as the process, as the program's chord library does
        if (db->LoadListFile(nullptr, VQ_SOURCE_DIR "/data/Chords/DefaultChords.vqCHRD", 0) != 0)
            std::abort();
        return db;
    }();
    (void)chords;
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("Progressions/");
    fuzz_files::WriteMaybePacked(folder + "Input.vqCHPR", data, size, library_format::kPackedMarker);

    ChordProgressionDB db(folder.c_str());
    db.LoadLibrary();
    for (int32_t i = 0; i < db.CountRecords(); ++i)
    {
        ChordProgression copy;
        db.FindProgression(db.GetRecord(i)->name.String(), &copy);
    }
    fuzz_library::ShowAndSave(db);
    return 0;
}
