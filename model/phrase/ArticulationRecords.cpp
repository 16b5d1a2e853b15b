#include "model/phrase/ArticulationRecords.h"

#include "framework/PLock.h"
#include "library/ArticulationDB.h"

#include <mutex>
#include <utility>

namespace
{
std::mutex& ArticulationSourceLock()
{
    static std::mutex lock;
    return lock;
}

ArticulationRecordSource& ArticulationSourceSlot()
{
    static ArticulationRecordSource source;
    return source;
}
} // namespace

void SetArticulationRecordSource(ArticulationRecordSource source)
{
    std::lock_guard<std::mutex> guard(ArticulationSourceLock());
    ArticulationSourceSlot() = std::move(source);
}

std::vector<ArticulationRecord> CopyArticulationRecords()
{
    ArticulationRecordSource source;
    {
        std::lock_guard<std::mutex> guard(ArticulationSourceLock());
        source = ArticulationSourceSlot();
    }
    // Called outside the lock: the library takes its own lock while listing.
    return source ? source() : CopyArticulationLibraryRecords();
}

std::vector<ArticulationRecord> CopyArticulationLibraryRecords()
{
    std::vector<ArticulationRecord> records;
    ArticulationDB* library = GetArticulationDB();
    if (library == nullptr) return records;
    // Held while copying: "Reload all articulations" frees the payloads under the same lock.
    PAutoLock lock(library->GetLock());
    for (const DatabaseRecord* record : library->Records())
        if (const auto* articulation = static_cast<const ArticulationDef*>(record->payload))
            records.push_back({articulation->controllerSet, articulation->articulationSet,
                               articulation->Value(), articulation->name});
    return records;
}
