#include "framework/LiveObjectRegistry.h"

#include <mutex>
#include <unordered_map>

namespace
{
struct LiveRegistry
{
    std::mutex mutex;
    std::unordered_map<uintptr_t, int> live[2];
};

LiveRegistry& TheLiveRegistry()
{
    static LiveRegistry registry;
    return registry;
}

std::unordered_map<uintptr_t, int>& Table(LiveRegistry& registry, LiveObjectKind kind)
{
    return registry.live[kind == LiveObjectKind::Bitmap ? 0 : 1];
}
} // namespace

void LiveObjectRegistry::Register(LiveObjectKind kind, const void* object)
{
    if (object == nullptr) return;
    LiveRegistry& registry = TheLiveRegistry();
    std::lock_guard guard(registry.mutex);
    ++Table(registry, kind)[reinterpret_cast<uintptr_t>(object)];
}

void LiveObjectRegistry::Unregister(LiveObjectKind kind, const void* object)
{
    if (object == nullptr) return;
    LiveRegistry& registry = TheLiveRegistry();
    std::lock_guard guard(registry.mutex);
    auto& table = Table(registry, kind);
    auto at = table.find(reinterpret_cast<uintptr_t>(object));
    if (at != table.end() && --at->second <= 0) table.erase(at);
}

bool LiveObjectRegistry::IsLive(LiveObjectKind kind, uintptr_t address)
{
    if (address == 0) return false;
    LiveRegistry& registry = TheLiveRegistry();
    std::lock_guard guard(registry.mutex);
    return Table(registry, kind).contains(address);
}
