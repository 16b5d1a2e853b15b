#include "model/phrase/ArticulationRecords.h"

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
    // Called outside the lock: the library may take its own locks while listing.
    return source ? source() : std::vector<ArticulationRecord>();
}
