// Any bytes as a phrase library file (".vqPHRS": binary records behind "VQBN", packed "VQCD" blocks, or a
// single record), loaded as a custom phrase folder is, kept flat or read at once as bit 1 of the first input
// byte chooses. Every phrase it gives must read whole, show its columns, be written back and unload.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/PhraseDB.h"
#include "library/LibraryFormat.h"
#include "model/phrase/PhraseDef.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PhraseDB* db = []
    {
        RegisterPhraseBuiltIns();
        return new PhraseDB; // one per process, as in the program
    }();
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("Phrases/");
    fuzz_files::WriteMaybePacked(fuzz_files::PathOf("Phrases/Group/Input.vqPHRS"), data, size,
                                 library_format::kPackedMarker);

    db->SetKeepPayloadsFlat(size > 0 && (data[0] & 2) != 0);
    const int32_t builtIn = db->CountRecords();
    db->LoadCustomFolder(folder.c_str());
    for (int32_t i = builtIn; i < db->CountRecords(); ++i)
    {
        const PhraseDef copy(*db->GetPhraseDef(db->GetRecord(i)));
        PBuffer stored;
        copy.Flatten(&stored);
    }
    fuzz_library::ShowAndSave(*db);
    db->UnloadCustomFolder();
    return 0;
}
