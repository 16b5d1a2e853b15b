// Any bytes as a phrase library file (".vqPHRS": binary records behind "VQBN", packed "VQCD" blocks, or a
// single record), loaded as a custom phrase folder is, kept flat or read at once as bit 1 of the first input
// byte chooses. Every phrase it gives must read whole, show its columns, be written back and unload; the load
// report names nothing after the record the file's data end in. The built-in phrases show their columns once,
// at start: they look the same for every input and would take most of its time.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "framework/DebugLog.h"
#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/PhraseDB.h"
#include "library/LibraryFormat.h"
#include "model/phrase/PhraseDef.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PhraseDB* db = []
    {
        // A line per record left out would be most of the log, and its writes a sixth of the time.
        SetDebugPrintToStderr(false);
        RegisterPhraseBuiltIns();
        auto* phrases = new PhraseDB; // one per process, as in the program
        fuzz_library::ShowAndSave(*phrases);
        return phrases;
    }();
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("Phrases/");
    fuzz_files::WriteMaybePacked(fuzz_files::PathOf("Phrases/Group/Input.vqPHRS"), data, size,
                                 library_format::kPackedMarker);

    db->SetKeepPayloadsFlat(size > 0 && (data[0] & 2) != 0);
    db->ClearLoadReport();
    const int32_t builtIn = db->CountRecords();
    db->LoadCustomFolder(folder.c_str());

    // Without packed blocks the only record that can be cut short is the one the file ends in: the report
    // names nothing after it (the bytes a cut record leaves are no records of their own).
    bool packed = size > 0 && (data[0] & 1) != 0;
    for (size_t at = 1; at + 4 <= size && !packed; ++at)
        packed = library_format::IsPackedMarker(data + at);
    if (!packed)
    {
        const std::vector<PString> report = db->LoadReport();
        for (size_t i = 0; i + 1 < report.size(); ++i)
            if (report[i].View().find("is cut short") != std::string_view::npos) std::abort();
    }
    TList<DatabaseRecord*> loaded;
    for (int32_t i = builtIn; i < db->CountRecords(); ++i)
    {
        DatabaseRecord* record = db->GetRecord(i);
        const PhraseDef copy(*db->GetPhraseDef(record));
        PBuffer stored;
        copy.Flatten(&stored);
        loaded.AddItem(record);
    }
    fuzz_library::ShowAndSave(*db, loaded);
    db->UnloadCustomFolder();
    // The report is kept until the next load, as the program keeps it for its browsers; left to the next
    // input, its lines would end this one with more allocations than frees, and libFuzzer runs every such
    // input again to look for a leak.
    db->ClearLoadReport();
    return 0;
}
