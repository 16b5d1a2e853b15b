// Any bytes as an instrument file (".vqINST": preset lines and "vstiplugin" lines), loaded as the file that
// goes with a sound font is. Every preset it gives must be found by the lookups of the track menus and be
// written back.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "library/InstrumentDB.h"
#include "library/LibraryFormat.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("Instruments/");
    const std::string font = folder + "Input.sf2";
    fuzz_files::WriteFile(font, data, 0);
    fuzz_files::WriteMaybePacked(font + InstrumentDB::kFileSuffix, data, size, library_format::kPackedMarker);

    InstrumentDB db(folder.c_str());
    LoadInstrumentFileFor(font.c_str(), false);

    for (int32_t i = 0; i < db.CountRecords(); ++i)
    {
        const Instrument* preset = InstrumentDB::GetInstrumentOfRecord(db.GetRecord(i));
        CountInstrumentsInFile(preset);
        db.FindInstrument("Input.sf2", db.GetRecord(i)->name.String());
    }
    for (int32_t n = 0; db.FindInstrumentNext("Input.sf2", n) != nullptr; ++n)
    {
    }
    const int32_t files = db.CountInstrumentFiles();
    for (int32_t i = -1; i <= files; ++i)
        GetInstrumentFileName(i);
    GetGMInstrument(0);
    GetGMInstrument(127);
    GetPercussionInstrument("Input.sf2");
    PString name;
    GetDefaultSoundFontName(&name);
    db.FindPluginDescriptor("Input.sf2");

    fuzz_library::ShowAndSave(db);
    RemoveSoundFontInstruments(font.c_str());
    return 0;
}
