// Any bytes as a chord voicing file (".vqVOIC": name and quoted inversion lists, plain or packed in a
// "VQCD" block), loaded from its folder as at start-up. Whatever voicings it gives must make the voicing
// menus for every chord size, write back and read again.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "library/LibraryFormat.h"
#include "theory/ChordVoicingDB.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("ChordVoicings/");
    fuzz_files::WriteMaybePacked(folder + "Input.vqVOIC", data, size, library_format::kPackedMarker);

    int32_t count = 0;
    {
        ChordVoicingDB db(folder.c_str());
        count = db.CountRecords();
        for (int32_t chordSize = 0; chordSize <= 7; ++chordSize)
        {
            std::vector<VoicingMenuItem> menu;
            if (db.PrepareVoicingMenu(&menu, chordSize, "Drop 2") != count) std::abort();
            if (chordSize == 0 && static_cast<int32_t>(menu.size()) != count) std::abort();
        }
        fuzz_library::ShowAndSave(db);
        if (count > 0) db.AddVoicing(new PString(*ChordVoicingDB::PatternOf(db.GetRecord(0))));
    }
    ChordVoicingDB again(folder.c_str());
    if (again.CountRecords() > count + 1) std::abort();
    return 0;
}
