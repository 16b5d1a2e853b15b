#include "framework/ContextRegistry.h"

#include "framework/PLock.h"

#include <algorithm>
#include <vector>

namespace
{

struct Registry
{
    PLock lock;
    std::vector<Context*> contexts;            // guarded by lock
    std::vector<ContextRegistry::Walk*> walks; // guarded by lock
};

// Never destroyed: contexts that outlive main (statics of other units) still find it.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

PLock& ContextRegistry::Lock()
{
    return TheRegistry().lock;
}

void ContextRegistry::Add(Context* context)
{
    Registry& registry = TheRegistry();
    PAutoLock lock(registry.lock);
    registry.contexts.push_back(context);
}

void ContextRegistry::Remove(Context* context)
{
    Registry& registry = TheRegistry();
    PAutoLock lock(registry.lock);
    const auto found = std::find(registry.contexts.begin(), registry.contexts.end(), context);
    if (found == registry.contexts.end()) return;
    const size_t position = size_t(found - registry.contexts.begin());
    registry.contexts.erase(found);
    // Walks past that place step back with the list.
    for (Walk* walk : registry.walks)
        if (position < walk->fNext) --walk->fNext;
}

ContextRef ContextRegistry::FindByName(const char* name)
{
    const std::string_view wanted = name != nullptr ? name : "";
    Registry& registry = TheRegistry();
    PAutoLock lock(registry.lock);
    const uint64_t bus = Context::CurrentBus();
    for (Context* context : registry.contexts)
    {
        if (context->fName != wanted) continue;
        const uint64_t its = context->Bus();
        if (bus != 0 && its != 0 && its != bus) continue;
        if (context->TryAddReference()) return ContextRef::Adopt(context);
    }
    return {};
}

ContextRegistry::Walk::Walk()
{
    Registry& registry = TheRegistry();
    PAutoLock lock(registry.lock);
    registry.walks.push_back(this);
}

ContextRegistry::Walk::~Walk()
{
    Registry& registry = TheRegistry();
    PAutoLock lock(registry.lock);
    std::erase(registry.walks, this);
}

ContextRef ContextRegistry::Walk::Next(const std::function<bool(Context*)>& wants)
{
    Registry& registry = TheRegistry();
    PAutoLock lock(registry.lock);
    while (fNext < registry.contexts.size())
    {
        Context* context = registry.contexts[fNext++];
        if (wants(context) && context->TryAddReference()) return ContextRef::Adopt(context);
    }
    return {};
}

ContextRef ContextRegistry::AcquireIfLive(Context* context)
{
    if (context == nullptr) return {};
    Registry& registry = TheRegistry();
    PAutoLock lock(registry.lock);
    const bool registered =
        std::find(registry.contexts.begin(), registry.contexts.end(), context) != registry.contexts.end();
    return registered && context->TryAddReference() ? ContextRef::Adopt(context) : ContextRef();
}
