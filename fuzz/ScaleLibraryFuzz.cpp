// Any bytes as a scale library file (".vqSCAL", list, single record or packed), loaded from its folder as at
// start-up. Whatever scales it gives must survive the searches that fit scales to chords and notes and the
// writing back of every record.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "library/LibraryFormat.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"

#include <array>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("Scales/");
    fuzz_files::WriteMaybePacked(folder + "Input.vqSCAL", data, size, library_format::kPackedMarker);

    ScaleDB db((folder + ScaleDB::kUserFileName).c_str());
    db.LoadFolder(folder.c_str(), ScaleDB::kFileMask, 0);
    db.AddMissingBasicScales();

    Scale scale;
    db.FindScale("Dorian", &scale);
    db.FindScale("Major", true);
    BasicChord chord("Am7");
    TList<Scale*> found;
    db.FindScalesForChord(&chord, &found, false, true);
    const std::array<int64_t, 12> weights = {5, 0, 3, 0, 4, 2, 0, 5, 0, 1, 0, 2};
    db.FindScalesForNoteWeights(weights, &found, 0xFF);
    for (Scale* s : found)
        delete s;
    Scale best;
    db.FindBestScaleForNoteWeights(weights, &best, 0xFF);
    best.ContainsNote(61);

    fuzz_library::ShowAndSave(db);
    return 0;
}
