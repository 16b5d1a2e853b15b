#include "editor/EditorVariableRegistry.h"

#include "editor/EditorOptionKeys.h"
#include "editor/EditorPreferences.h"

#include <cstring>

EditorVariableRegistry::EditorVariableRegistry(EditorVariableRegistry&& other) noexcept
{
    std::lock_guard lock(other.fMutex);
    fEntries = std::move(other.fEntries);
    fNextId = other.fNextId;
}

EditorVariableRegistry::Id EditorVariableRegistry::Add(const char* name, void* variable, int width,
                                                       std::function<int32_t()> source)
{
    if (variable == nullptr && !source) return kNoVariable;
    std::lock_guard lock(fMutex);
    const Id id = fNextId++;
    Entry& entry = fEntries[id];
    entry.name.SetTo(name);
    entry.variable = variable;
    entry.width = width;
    entry.source = std::move(source);
    return id;
}

EditorVariableRegistry::Id EditorVariableRegistry::Register(const char* name, int8_t* variable)
{
    return Add(name, variable, 1, nullptr);
}

EditorVariableRegistry::Id EditorVariableRegistry::Register(const char* name, uint8_t* variable)
{
    return Add(name, variable, 1, nullptr);
}

EditorVariableRegistry::Id EditorVariableRegistry::Register(const char* name, int32_t* variable)
{
    return Add(name, variable, 4, nullptr);
}

EditorVariableRegistry::Id EditorVariableRegistry::RegisterSource(const char* name,
                                                                  std::function<int32_t()> source)
{
    return Add(name, nullptr, 0, std::move(source));
}

void EditorVariableRegistry::Unregister(Id id)
{
    std::lock_guard lock(fMutex);
    fEntries.erase(id);
}

EditorVariableRegistry::Id EditorVariableRegistry::Find(const char* name) const
{
    std::lock_guard lock(fMutex);
    for (const auto& [id, entry] : fEntries)
        if (entry.name == (name != nullptr ? name : "")) return id;
    return kNoVariable;
}

bool EditorVariableRegistry::SetByte(Id id, uint8_t value)
{
    std::lock_guard lock(fMutex);
    const auto found = fEntries.find(id);
    if (found == fEntries.end() || found->second.width != 1) return false;
    std::memcpy(found->second.variable, &value, 1);
    return true;
}

bool EditorVariableRegistry::SetWord(Id id, uint32_t value)
{
    std::lock_guard lock(fMutex);
    const auto found = fEntries.find(id);
    if (found == fEntries.end() || found->second.width != 4) return false;
    std::memcpy(found->second.variable, &value, 4);
    return true;
}

bool EditorVariableRegistry::XorWord(Id id, uint32_t value)
{
    std::lock_guard lock(fMutex);
    const auto found = fEntries.find(id);
    if (found == fEntries.end() || found->second.width != 4) return false;
    uint32_t current = 0;
    std::memcpy(&current, found->second.variable, 4);
    current ^= value;
    std::memcpy(found->second.variable, &current, 4);
    return true;
}

bool EditorVariableRegistry::ReadWord(Id id, uint32_t* value) const
{
    std::function<int32_t()> source;
    {
        std::lock_guard lock(fMutex);
        const auto found = fEntries.find(id);
        if (found == fEntries.end()) return false;
        if (found->second.width == 4)
        {
            std::memcpy(value, found->second.variable, 4);
            return true;
        }
        if (!found->second.source) return false;
        source = found->second.source;
    }
    // Outside the lock: the source may reach into a panel that registers variables of its own.
    *value = uint32_t(source());
    return true;
}

EditorVariableRegistry MakePreferenceVariables(EditorPreferences& preferences, EditorOptionValues& options)
{
    EditorVariableRegistry registry;
    for (int i = 0; i < preferences.CountBindings(); ++i)
    {
        const bound_member* binding = preferences.BindingAt(i);
        if (binding->IsArray()) continue;
        if (binding->type == bound_type::Int8)
            registry.Register(binding->name, static_cast<int8_t*>(binding->member));
        else if (binding->type == bound_type::UInt8)
            registry.Register(binding->name, static_cast<uint8_t*>(binding->member));
        else if (binding->type == bound_type::Int32)
            registry.Register(binding->name, static_cast<int32_t*>(binding->member));
    }
    for (const IntOptionKey& option : IntOptionKeys())
        registry.Register(option.key, &(options.*option.field));
    return registry;
}
