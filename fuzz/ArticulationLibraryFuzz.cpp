// Any bytes as an articulation file (".vqCTRL": controller-set lines, controller blocks and articulation
// records, plain or packed in a "VQCD" block), loaded from its folder as at start-up. Whatever it gives must
// make the three menus, answer name lookups, write back and read again.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzLibrary.h"

#include "framework/PMessage.h"
#include "library/ArticulationDB.h"
#include "library/LibraryFormat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    const std::string folder = fuzz_files::PathOf("Articulations/");
    fuzz_files::WriteMaybePacked(folder + "Input.vqCTRL", data, size, library_format::kPackedMarker);

    ArticulationDB::SetCurrentControllerSet("");
    int32_t count = 0;
    {
        ArticulationDB db(folder.c_str());
        count = db.CountRecords();
        db.PrepareControllerSetMenu(1, 0);
        for (int32_t i = 0; i < db.CountRecords(); ++i)
        {
            const auto* articulation = static_cast<const ArticulationDef*>(db.GetRecord(i)->payload);
            if (articulation == nullptr) std::abort();
            db.PrepareArticulationSetMenu(articulation->controllerSet, articulation->articulationSet);
            db.PrepareArticulationMenu(articulation->controllerSet, articulation->articulationSet, 2,
                                       HashString(articulation->name.String()));
            if (db.GetArticulationName(articulation->controllerSet, articulation->articulationSet,
                                       HashString(articulation->name.String())) == nullptr)
                std::abort();
        }
        fuzz_library::ShowAndSave(db);
    }
    // What was written holds no more records than were read.
    ArticulationDB::SetCurrentControllerSet("");
    ArticulationDB again(folder.c_str());
    if (again.CountRecords() > count) std::abort();
    return 0;
}
