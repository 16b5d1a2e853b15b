/*
 * Keeps one factory function per companion kind in a table guarded by a mutex, and makes
 * companions through it. Kinds beyond the table are ignored by SetFactory and give null from
 * Create.
 */
#include "model/controller/ControllerCompanion.h"

#include <array>
#include <mutex>

namespace
{
struct FactoryTable
{
    std::mutex mutex;
    std::array<CompanionFactory, kCompanionKindCount> factories{};
};

FactoryTable& Table()
{
    static FactoryTable table;
    return table;
}

size_t Slot(CompanionKind kind)
{
    return static_cast<size_t>(kind);
}
} // namespace

namespace controller_companions
{
void SetFactory(CompanionKind kind, CompanionFactory factory)
{
    if (Slot(kind) >= kCompanionKindCount) return;
    std::lock_guard lock(Table().mutex);
    Table().factories[Slot(kind)] = factory;
}

std::unique_ptr<ControllerCompanion> Create(CompanionKind kind)
{
    if (Slot(kind) >= kCompanionKindCount) return nullptr;
    CompanionFactory factory;
    {
        std::lock_guard lock(Table().mutex);
        // Copied out under the lock and called after its release, so a factory may itself call
        // SetFactory or Create without a deadlock.
        factory = Table().factories[Slot(kind)];
    }
    return factory != nullptr ? factory() : nullptr;
}
} // namespace controller_companions
