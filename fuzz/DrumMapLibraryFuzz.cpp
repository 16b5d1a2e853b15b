// Any bytes as a drum map file (".vqDRUM"), loaded from its folder as at start-up. The map it gives must
// make both drum menus and store as a track stores it.
#include "fuzz/FuzzFiles.h"

#include "framework/PBuffer.h"
#include "library/DrumMapDB.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("DrumMaps/");
    fuzz_files::WriteFile(folder + "Input.vqDRUM", data, size);

    DrumMapDB db(folder.c_str());
    drummap* map = db.FindDrumMap("Input");
    db.BuildDrumMapMenu("Input");
    DrumMapDB::PrepareDrumPresetMenuForPercussionGenerator(map, 36);
    DrumMapDB::PrepareDrumPresetMenuForPercussionGenerator(map, drum_sound_code::kChordRoot);
    if (map == nullptr) return 0;

    map->UpdateVisibleNotes();
    PBuffer stored;
    map->Flatten(&stored);
    PBuffer view = stored.ReadingView();
    drummap copy;
    if (copy.Unflatten(&view) != 0 || !(copy == *map)) std::abort();
    return 0;
}
