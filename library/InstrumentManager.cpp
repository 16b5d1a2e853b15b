#include "library/InstrumentManager.h"

#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "framework/PMessage.h"
#include "library/InstrumentDB.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr instrument_id kLowBits = 0xFF;
constexpr int kTypeShift = 28;
constexpr instrument_id kTypeMask = 0x7;
// One effect in the list record: int32 id and one enabled byte.
constexpr int32_t kEffectBytes = 5;

instrument_id WithoutLowBits(instrument_id id)
{
    return id & ~kLowBits;
}

bool IsInstrumentType(instrument_id id)
{
    const instrument_id type = (id >> kTypeShift) & kTypeMask;
    return type == 2 || type == 3;
}

} // namespace

InstrumentManager::InstrumentManager() = default;

InstrumentManager* InstrumentManager::Get()
{
    // Never destroyed: tracks and presets may ask for it while static objects are torn down.
    static InstrumentManager* const registry = new InstrumentManager;
    return registry;
}

InstrumentManager::LoadedPluginInfo* InstrumentManager::AddLoadedPlugin(instrument_id id, const char* name,
                                                                        HostedInstance* instance)
{
    PAutoLock lock(fLock);
    if (!lock) return nullptr;
    auto* entry = new LoadedPluginInfo;
    entry->id = id;
    entry->name.SetTo(name != nullptr ? name : "");
    entry->useCount = 1;
    entry->instance = instance;
    fLoaded.AddItem(entry);
    return entry;
}

void InstrumentManager::RemoveLoadedPlugin(instrument_id id)
{
    PAutoLock lock(fLock);
    if (!lock) return;
    fLoaded.RemoveItem(FindLoadedPlugin(id));
}

InstrumentManager::LoadedPluginInfo* InstrumentManager::FindLoadedPlugin(instrument_id id)
{
    PAutoLock lock(fLock);
    if (!lock) return nullptr;
    const int index = fLoaded.FindIndexIf([&](const LoadedPluginInfo* entry)
                                          { return WithoutLowBits(entry->id) == WithoutLowBits(id); });
    return fLoaded.ItemAt(index);
}

HostedInstance* InstrumentManager::InstanceOf(instrument_id id)
{
    PAutoLock lock(fLock);
    if (!lock) return nullptr;
    const int index = fLoaded.FindIndexIf([&](const LoadedPluginInfo* entry) { return entry->id == id; });
    const LoadedPluginInfo* entry = fLoaded.ItemAt(index);
    return entry != nullptr && IsInstrumentType(id) ? entry->instance : nullptr;
}

void InstrumentManager::AddInstanceUse(instrument_id id)
{
    {
        PAutoLock lock(fLock);
        if (LoadedPluginInfo* entry = FindLoadedPlugin(id)) ++entry->useCount;
    }
    UseCounter counter;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        counter = fUseCounter;
    }
    // Outside the registry's lock: the host takes its own, and finds the instance by its id again.
    if (counter) counter(id);
}

void InstrumentManager::SetUseCounter(UseCounter counter)
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    fUseCounter = std::move(counter);
}

void InstrumentManager::ReleaseInstanceUse(instrument_id id)
{
    if (id == 0) return;
    {
        PAutoLock lock(fLock);
        if (LoadedPluginInfo* entry = FindLoadedPlugin(id); entry != nullptr && entry->useCount > 0)
            --entry->useCount;
    }
    UseCounter releaser;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        releaser = fUseReleaser;
    }
    // Outside the registry's lock: the host's last release removes the entry.
    if (releaser) releaser(id);
}

void InstrumentManager::SetUseReleaser(UseCounter releaser)
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    fUseReleaser = std::move(releaser);
}

int32_t InstrumentManager::FlattenContext(instrument_id id, PBuffer* out)
{
    PAutoLock lock(fLock);
    LoadedPluginInfo* entry = lock ? FindLoadedPlugin(id) : nullptr;
    if (entry == nullptr || out == nullptr) return -1;

    out->AddUInt32(kInstanceTag);
    out->AddUInt8(kVersion);
    out->AddUInt32(WithoutLowBits(id));
    out->AddString(entry->name.String());
    PBuffer state;
    if (entry->instance != nullptr && !SkipsStates()) entry->instance->SaveState(&state);
    out->AddSizedBlock(state);
    const TObjectList<FXInformation*>* effects =
        entry->instance != nullptr ? entry->instance->Effects() : nullptr;
    out->AddUInt8(effects != nullptr ? 1 : 0);
    if (effects != nullptr) WriteEffectList(*effects, out);
    ++entry->useCount;
    return 0;
}

int32_t InstrumentManager::UnflattenContext(instrument_id* id, PBuffer* in)
{
    if (id != nullptr) *id = 0;
    if (in == nullptr) return -1;
    uint32_t tag = 0;
    if (!in->ReadUInt32(&tag) || tag != kInstanceTag) return -1;
    uint8_t version = 0;
    if (!in->ReadUInt8(&version) || version != kVersion) return -1;

    uint32_t storedId = 0;
    PString name;
    int32_t stateLength = 0;
    uint8_t effectsFollow = 0;
    if (!in->ReadUInt32(&storedId) || !IsStoredId(storedId) || !in->ReadString(name) ||
        !in->ReadInt32(&stateLength))
        return -1;
    // A negative or oversized length is a broken record: its bytes cannot be told from what follows.
    if (stateLength < 0 || stateLength > in->Remaining())
    {
        in->Skip(in->Remaining());
        return -1;
    }
    std::vector<uint8_t> state(static_cast<size_t>(stateLength));
    if (stateLength > 0 && !in->ReadBytes(state.data(), stateLength)) return -1;
    if (!in->ReadUInt8(&effectsFollow)) return -1;
    std::unique_ptr<TObjectList<FXInformation*>> effects;
    int32_t result = 0;
    if (effectsFollow != 0)
    {
        effects = std::make_unique<TObjectList<FXInformation*>>();
        result = ReadEffectList(effects.get(), in);
        if (result != 0) effects.reset();
    }
    InstanceRestorer restorer;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        restorer = fRestorer;
    }
    // A record damaged anywhere runs nothing: its effects and what follows it cannot be trusted either.
    if (restorer && result == 0)
    {
        const instrument_id restored =
            restorer(storedId, name.String(), state.data(), stateLength, effects.release());
        if (id != nullptr) *id = restored;
    }
    return result;
}

void InstrumentManager::SetInstanceRestorer(InstanceRestorer restorer)
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    fRestorer = std::move(restorer);
}

void InstrumentManager::SetStateApplier(StateApplier applier)
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    fStateApplier = std::move(applier);
}

bool InstrumentManager::ApplyState(instrument_id id, const uint8_t* state, int32_t size)
{
    StateApplier applier;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        applier = fStateApplier;
    }
    return id != 0 && applier && applier(id, state, size);
}

void InstrumentManager::SetInstanceLoader(InstanceLoader loader)
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    fLoader = std::move(loader);
}

bool InstrumentManager::LoadsInstances()
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    return static_cast<bool>(fLoader);
}

instrument_id InstrumentManager::LoadInstanceFor(const Instrument& preset, int64_t context,
                                                 instrument_id stateOf, PString* error)
{
    InstanceLoader loader;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        loader = fLoader;
    }
    // The loader runs outside the lock: loading waits for the main thread, which may ask the registry.
    return loader ? loader(preset, context, stateOf, error) : 0;
}

void InstrumentManager::SetContextReleaser(ContextReleaser releaser)
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    fReleaser = std::move(releaser);
}

int32_t InstrumentManager::ReleaseContext(int64_t context)
{
    ContextReleaser releaser;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        releaser = fReleaser;
    }
    return context != 0 && releaser ? releaser(context) : 0;
}

void InstrumentManager::SetInstanceNumberer(InstanceNumberer numberer)
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    fNumberer = std::move(numberer);
}

int32_t InstrumentManager::InstanceNumberFor(instrument_id id, int64_t context)
{
    InstanceNumberer numberer;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        numberer = fNumberer;
    }
    return id != 0 && numberer ? numberer(id, context) : 0;
}

void InstrumentManager::SetContextRecordHandlers(ContextWriter writer, ContextReader reader)
{
    std::lock_guard<std::mutex> hold(fRestorerMutex);
    fContextWriter = std::move(writer);
    fContextReader = std::move(reader);
}

void InstrumentManager::AppendContextRecord(int64_t context, PBuffer* out, bool withStates, bool saving)
{
    ContextWriter writer;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        writer = fContextWriter;
    }
    if (!writer || out == nullptr) return;
    out->AddInt32(kContextMarker);
    writer(context, out, !withStates || SkipsStates(), saving);
}

int32_t InstrumentManager::ReadContextRecord(PBuffer* in, int64_t context, LoadFeedback feedback, void* user,
                                             InstanceLinks* links)
{
    if (links != nullptr) links->clear();
    ContextReader reader;
    {
        std::lock_guard<std::mutex> hold(fRestorerMutex);
        reader = fContextReader;
    }
    if (in == nullptr) return -1;
    if (!reader) return SkipContextRecord(in);
    return reader(in, context, feedback, user, links);
}

int32_t InstrumentManager::SkipContextRecord(PBuffer* in)
{
    if (in == nullptr) return -1;
    uint32_t tag = 0;
    uint8_t version = 0;
    if (!in->ReadUInt32(&tag) || tag != kContextTag || !in->ReadUInt8(&version) || version != kVersion)
        return -1;
    int32_t count = 0;
    // A record that ends after its version holds no instances.
    if (in->AtEnd()) return 0;
    if (!in->ReadInt32(&count) || count < 0) return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        uint64_t key = 0;
        int32_t references = 0;
        uint32_t instanceTag = 0;
        uint8_t instanceVersion = 0;
        uint32_t stored = 0;
        PString path;
        int32_t stateLength = 0;
        uint8_t effectsFollow = 0;
        if (!in->ReadUInt64(&key) || !in->ReadInt32(&references) || !in->ReadUInt32(&instanceTag) ||
            instanceTag != kInstanceTag || !in->ReadUInt8(&instanceVersion) || instanceVersion != kVersion ||
            !in->ReadUInt32(&stored) || !IsStoredId(stored) || !in->ReadString(path) ||
            !in->ReadInt32(&stateLength) || stateLength < 0 || stateLength > in->Remaining())
            return -1;
        in->Skip(stateLength);
        if (!in->ReadUInt8(&effectsFollow)) return -1;
        if (effectsFollow != 0)
        {
            TObjectList<FXInformation*> effects;
            if (ReadEffectList(&effects, in) != 0) return -1;
        }
    }
    return 0;
}

int32_t ReadEffectList(TObjectList<FXInformation*>* list, PBuffer* in)
{
    if (list == nullptr || in == nullptr) return -1;
    list->MakeEmpty();
    uint32_t tag = 0;
    uint8_t version = 0;
    if (!in->ReadUInt32(&tag) || tag != InstrumentManager::kEffectListTag) return -1;
    if (!in->ReadUInt8(&version) || version != InstrumentManager::kVersion) return -1;
    int32_t count = 0;
    if (!in->ReadInt32(&count)) return -1;
    if (count < 0 || count > in->Remaining() / kEffectBytes)
    {
        in->Skip(in->Remaining());
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        auto* effect = new FXInformation;
        uint8_t enabled = 0;
        in->ReadInt32(&effect->id);
        in->ReadUInt8(&enabled);
        effect->enabled = enabled != 0;
        list->AddItem(effect);
    }
    return 0;
}

void WriteEffectList(const TObjectList<FXInformation*>& list, PBuffer* out)
{
    if (out == nullptr) return;
    out->AddUInt32(InstrumentManager::kEffectListTag);
    out->AddUInt8(InstrumentManager::kVersion);
    out->AddInt32(list.CountItems());
    for (const FXInformation* effect : list)
    {
        out->AddInt32(effect->id);
        out->AddUInt8(effect->enabled ? 1 : 0);
    }
}

bool InstrumentManager::AddAvailable(int32_t kind, bool isInstrument, const char* path, const char* name,
                                     const char* info, const char* version, const char* sdkVersion)
{
    PAutoLock hold(fAvailableLock);
    if (!hold || path == nullptr || FindAvailable(path)) return false;
    auto entry = std::make_unique<AvailablePluginInfo>();
    entry->kind = kind;
    entry->isInstrument = isInstrument;
    entry->path.SetTo(path);
    entry->name.SetTo(name);
    entry->info.SetTo(info);
    entry->version.SetTo(version);
    entry->sdkVersion.SetTo(sdkVersion);
    fAvailable.AddItem(entry.release());
    return true;
}

bool InstrumentManager::FindAvailable(const char* text, AvailablePluginInfo* out)
{
    PAutoLock hold(fAvailableLock);
    if (!hold || text == nullptr) return false;
    const std::string_view wanted(text);
    for (int32_t i = 0; i < fAvailable.CountItems(); ++i)
    {
        const AvailablePluginInfo* entry = fAvailable.ItemAt(i);
        if (entry->path.View() != wanted && entry->name.View() != wanted) continue;
        if (out != nullptr) *out = *entry;
        return true;
    }
    return false;
}

bool InstrumentManager::AvailableAt(int32_t index, AvailablePluginInfo* out)
{
    PAutoLock hold(fAvailableLock);
    const AvailablePluginInfo* entry = hold ? fAvailable.ItemAt(index) : nullptr;
    if (entry == nullptr) return false;
    if (out != nullptr) *out = *entry;
    return true;
}

int32_t InstrumentManager::CountAvailable()
{
    PAutoLock hold(fAvailableLock);
    return hold ? fAvailable.CountItems() : 0;
}

bool InstrumentManager::RemoveAvailable(const char* path, bool deleteFile)
{
    bool removed = false;
    {
        PAutoLock hold(fAvailableLock);
        if (!hold || path == nullptr) return false;
        for (int32_t i = 0; i < fAvailable.CountItems(); ++i)
            if (fAvailable.ItemAt(i)->path.View() == std::string_view(path))
            {
                fAvailable.RemoveItemAt(i);
                removed = true;
                break;
            }
    }
    if (removed && deleteFile)
    {
        PString candidate(path, -1);
        candidate += InstrumentDB::kFileSuffix;
        if (!PFile::FileExists(candidate.String()))
            if (InstrumentDB* database = GetInstrumentDB();
                database != nullptr && !database->Root().IsEmpty())
                candidate = database->Root() + "/" + GetFileNamePart(path) + InstrumentDB::kFileSuffix;
        if (PFile::FileExists(candidate.String())) std::remove(candidate.String());
    }
    return removed;
}

void InstrumentManager::FlattenAvailable(PBuffer* out)
{
    if (out == nullptr) return;
    PAutoLock hold(fAvailableLock);
    out->AddUInt32(kAvailableTag);
    out->AddUInt8(kVersion);
    const int32_t count = hold ? fAvailable.CountItems() : 0;
    out->AddInt32(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const AvailablePluginInfo* entry = fAvailable.ItemAt(i);
        out->AddInt32(entry->kind);
        out->AddUInt8(entry->isInstrument ? 1 : 0);
        for (const PString* text :
             {&entry->name, &entry->path, &entry->info, &entry->version, &entry->sdkVersion})
            out->AppendString(*text);
    }
}

int32_t InstrumentManager::ReadAvailable(PBuffer* in)
{
    uint32_t tag = 0;
    uint8_t version = 0;
    if (in == nullptr || !in->ReadUInt32(&tag) || tag != kAvailableTag || !in->ReadUInt8(&version) ||
        version != kVersion)
        return -1;
    int32_t count = 0;
    if (!in->ReadInt32(&count)) return -1;
    {
        PAutoLock hold(fAvailableLock);
        if (!hold) return -1;
        fAvailable.MakeEmpty();
    }
    std::vector<std::string> instruments;
    int32_t result = 0;
    // The count is only a promise: the entries end where the data does.
    for (int32_t i = 0; i < count; ++i)
    {
        AvailablePluginInfo entry;
        uint8_t instrument = 0;
        if (!in->ReadInt32(&entry.kind) || !in->ReadUInt8(&instrument) || !in->ReadString(entry.name) ||
            !in->ReadString(entry.path) || !in->ReadString(entry.info) || !in->ReadString(entry.version) ||
            !in->ReadString(entry.sdkVersion))
        {
            result = -1;
            break;
        }
        entry.isInstrument = instrument != 0;
        if (AddAvailable(entry.kind, entry.isInstrument, entry.path.String(), entry.name.String(),
                         entry.info.String(), entry.version.String(), entry.sdkVersion.String()) &&
            entry.isInstrument)
            instruments.emplace_back(entry.path.View());
    }
    for (const std::string& path : instruments)
        LoadInstrumentFileFor(path.c_str(), false);
    return result;
}

int32_t InstrumentManager::ReadLegacyVST3List(PBuffer* in)
{
    uint32_t tag = 0;
    uint8_t version = 0;
    if (in == nullptr || !in->ReadUInt32(&tag) || tag != kLegacyVST3Tag || !in->ReadUInt8(&version) ||
        (version != 1 && version != 2))
        return -1;
    int16_t count = 0;
    if (!in->ReadInt16(&count)) return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        PString name, path, info, pluginVersion, sdkVersion;
        if (!in->ReadString(name) || !in->ReadString(path) || !in->ReadString(info) ||
            !in->ReadString(pluginVersion) || !in->ReadString(sdkVersion))
            return -1;
        uint8_t instrument = 1;
        if (version >= 2 && !in->ReadUInt8(&instrument)) return -1;
        if (AddAvailable(available_kind::kVST3, instrument != 0, path.String(), name.String(), info.String(),
                         pluginVersion.String(), sdkVersion.String()) &&
            instrument != 0)
            LoadInstrumentFileFor(path.String(), false);
    }
    return 0;
}

void InstrumentManager::ReadLegacyVSTList(const PMessage& list)
{
    for (int index = 0;; ++index)
    {
        const char* path = nullptr;
        if (list.FindString("path", &path, index) != 0 || path == nullptr) break;
        const char* name = nullptr;
        const char* info = nullptr;
        if (list.FindString("name", &name, index) != 0 || name == nullptr) name = "<unnamed>";
        if (list.FindString("info", &info, index) != 0 || info == nullptr) info = "<no info>";
        if (AddAvailable(available_kind::kVST2, true, path, name, info, "", ""))
            LoadInstrumentFileFor(path, false);
    }
}
