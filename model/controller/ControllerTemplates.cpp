/*
 * Maps the names found in stored data to factories of built-in controllers, with a separate name
 * and alias map for each kind. Registration, lookup and removal share one registry behind one
 * mutex. Read ties it together: it peeks at the stored name, creates the matching controller and
 * lets that controller read the chunk.
 */
#include "model/controller/ControllerTemplates.h"

#include "framework/PString.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/Chunk.h"

#include <array>
#include <map>
#include <mutex>

namespace
{
// Names are keyed as the family matches them, so one map lookup does the matching.
std::string MatchKey(TemplateKind kind, std::string_view name)
{
    std::string key(name);
    // Only the letters a to z are raised, independent of the locale; other bytes stay as they are.
    // "Walk 2" becomes "WALK 2" for a generator and stays "Walk 2" for a variation.
    if (kind != TemplateKind::Variation)
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

struct Entry
{
    // The spelling given at registration, which Find returns; the map key may be upper-cased.
    std::string name;
    TemplateFactory factory;
};

struct Family
{
    std::map<std::string, Entry> names;
    std::map<std::string, std::string> aliases; // match key of the old name -> match key of the new one
};

struct Registry
{
    std::mutex mutex;
    std::array<Family, 3> families;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

Family& FamilyOf(Registry& registry, TemplateKind kind)
{
    // The modulo keeps the index within the three families for any value of kind.
    return registry.families[static_cast<size_t>(kind) % registry.families.size()];
}

// The entry a stored name stands for; the caller holds the lock.
const Entry* Lookup(Family& family, TemplateKind kind, std::string_view name)
{
    std::string key = MatchKey(kind, name);
    // One alias step only: with A meaning B and B meaning C, looking up A searches the names for B
    // and does not go on to C.
    if (auto alias = family.aliases.find(key); alias != family.aliases.end()) key = alias->second;
    auto found = family.names.find(key);
    return found != family.names.end() ? &found->second : nullptr;
}
} // namespace

namespace controller_templates
{
void Register(TemplateKind kind, std::string_view name, TemplateFactory factory)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    FamilyOf(registry, kind).names[MatchKey(kind, name)] = Entry{std::string(name), std::move(factory)};
}

// The new name need not be registered yet, since it is resolved at lookup.
void RegisterAlias(TemplateKind kind, std::string_view oldName, std::string_view name)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    FamilyOf(registry, kind).aliases[MatchKey(kind, oldName)] = MatchKey(kind, name);
}

void Unregister(TemplateKind kind, std::string_view name)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    Family& family = FamilyOf(registry, kind);
    const std::string key = MatchKey(kind, name);
    family.names.erase(key);
    // Removes the aliases that lead to the name; one that has this name as its old name stays.
    std::erase_if(family.aliases, [&](const auto& alias) { return alias.second == key; });
}

std::string Find(TemplateKind kind, std::string_view name)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* entry = Lookup(FamilyOf(registry, kind), kind, name);
    return entry != nullptr ? entry->name : std::string();
}

std::unique_ptr<PhraseController> Create(TemplateKind kind, std::string_view name)
{
    TemplateFactory factory;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const Entry* entry = Lookup(FamilyOf(registry, kind), kind, name);
        if (entry == nullptr) return nullptr;
        // A copy, because the entry may be replaced or erased once the lock is released.
        factory = entry->factory;
    }
    return factory ? factory() : nullptr;
}

std::unique_ptr<PhraseController> Read(TemplateKind kind, PBuffer* in, int32_t* result)
{
    PString name;
    // Only peeks: the cursor must still be at the chunk's start for Unflatten below.
    chunk::PeekNameBehindHeader(in, name);
    std::unique_ptr<PhraseController> controller = Create(kind, name.View());
    if (controller == nullptr) controller = std::make_unique<PhraseController>();
    const int32_t status = controller->Unflatten(in);
    // Only after a successful read, when the stored values are in place.
    if (status == 0 && kind == TemplateKind::Variation) controller->ConstrainValues();
    if (result != nullptr) *result = status;
    return status == 0 ? std::move(controller) : nullptr;
}
} // namespace controller_templates
