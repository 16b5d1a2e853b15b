// Any bytes as a file of the variation folder ("*.lua"), listed as at start-up: its records are kept as data
// and written back unchanged; the built-in variations must stay as they were.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "generate/PhraseBuiltIns.h"
#include "generate/variations/VariationDB.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VariationDB* db = []
    {
        RegisterPhraseBuiltIns();
        return new VariationDB; // built once at start-up, as in the program
    }();
    static const int32_t builtIn = db->CountVariations();
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    // The problems an input's file gave, kept for the start-up report, are not the next input's.
    db->ClearLoadReport();
    const std::string folder = fuzz_files::PathOf("Variations/");
    const std::string file = folder + "Input.lua";
    fuzz_files::WriteFile(file, data, size);

    db->LoadFolder(folder.c_str(), VariationDB::kFileMask, VariationDB::kLoadMode);
    // Only the file's records: the built-in ones look the same for every input and would take most of its
    // time.
    TList<DatabaseRecord*> listed;
    db->CollectRecordsInFile(&listed, file.c_str());
    for (const DatabaseRecord* record : listed)
    {
        db->GetVariation(record);
        db->FindVariation(record->name.String());
    }
    fuzz_library::ShowAndSave(*db, listed);
    if (db->CountVariations() != builtIn) std::abort();

    for (DatabaseRecord* record : listed)
        db->RemoveRecord(record);
    return 0;
}
