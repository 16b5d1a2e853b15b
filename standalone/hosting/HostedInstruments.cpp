#include "standalone/hosting/HostedInstruments.h"

#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/VST3Roster.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr instrument_id kHostedLowBits = 0xFF;
constexpr uint32_t kHostedAlertCode = 0x416C7274; // 'Alrt'

instrument_id Stripped(instrument_id id)
{
    return id & ~kHostedLowBits;
}

int32_t NumberOf(instrument_id id)
{
    return static_cast<int32_t>((id >> 8) & 0x7FFFF);
}

bool InPreviewRange(int64_t context)
{
    return context >= HostedInstruments::kPreviewContext &&
           context < HostedInstruments::kPreviewContext + 256;
}
} // namespace

// One loaded instance, or the silent record of one that was not allowed to load.
struct HostedInstruments::Entry final : public HostedInstance
{
    instrument_id id = 0;
    std::string path;
    int32_t references = 1;
    int64_t context = 0;
    VST3Plugin* plugin = nullptr;   // null for a silent record
    std::vector<uint8_t> keptState; // a silent record's stored state
    std::unique_ptr<TObjectList<FXInformation*>> effects;

    void SaveState(PBuffer* out) const override
    {
        if (plugin == nullptr)
        {
            if (!keptState.empty()) out->AddBytes(keptState.data(), static_cast<int32_t>(keptState.size()));
            return;
        }
        void* data = nullptr;
        int32_t size = 0;
        VST3Roster::Get()->GetPluginStateSync(plugin, &data, &size);
        if (data != nullptr && size > 0) out->AddBytes(data, size);
        std::free(data);
    }
    const TObjectList<FXInformation*>* Effects() const override { return effects.get(); }
};

HostedInstruments* HostedInstruments::Get()
{
    // Lives to the end of the process: the render thread may still look at it while statics go.
    static HostedInstruments* const instruments = new HostedInstruments();
    return instruments;
}

HostedInstruments::HostedInstruments() : fBuffers(std::make_unique<HostedRenderBuffers>()) {}

HostedInstruments::~HostedInstruments() = default;

HostedInstruments::Entry* HostedInstruments::Find(instrument_id id)
{
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (Stripped(entry->id) == Stripped(id)) return entry.get();
    return nullptr;
}

void HostedInstruments::Register(std::unique_ptr<Entry> entry)
{
    Entry* raw = entry.get();
    {
        PAutoLock hold(fLock);
        fLoaded.push_back(std::move(entry));
    }
    InstrumentManager::Get()->AddLoadedPlugin(raw->id, raw->path.c_str(), raw);
}

instrument_id HostedInstruments::LoadInstance(const char* path, int64_t context, instrument_id fixedId)
{
    if (path == nullptr || *path == 0) return 0;
    VST3Plugin* plugin = VST3Roster::Get()->CreateVSTiPluginObjectInOwnThread(path, 1, false);
    if (plugin == nullptr) return 0;
    auto entry = std::make_unique<Entry>();
    {
        PAutoLock hold(fLock);
        if (fixedId != 0 && Find(fixedId) == nullptr)
        {
            entry->id = Stripped(fixedId);
            fNextNumber = std::max(fNextNumber, NumberOf(fixedId) + 1);
        }
        else
        {
            // A stored id another loaded instance already has (two compositions, or the same one opened
            // twice) gets a number of its own: one id never names two instances.
            entry->id = kVST3Kind | static_cast<instrument_id>(fNextNumber & 0x7FFFF) << 8;
            if (plugin->IsEffect()) entry->id |= kEffectBit;
            if (InPreviewRange(context)) entry->id |= kPreviewBit;
            ++fNextNumber;
        }
    }
    entry->path = path;
    entry->context = context;
    entry->plugin = plugin;
    const instrument_id id = entry->id;
    Register(std::move(entry));
    return id;
}

void HostedInstruments::AddReference(instrument_id id)
{
    PAutoLock hold(fLock);
    if (Entry* entry = Find(id)) ++entry->references;
}

void HostedInstruments::ReleaseInstance(instrument_id id)
{
    std::unique_ptr<Entry> gone;
    {
        PAutoLock hold(fLock);
        Entry* entry = Find(id);
        if (entry == nullptr) return;
        if (--entry->references > 0) return;
        const auto at = std::find_if(fLoaded.begin(), fLoaded.end(),
                                     [entry](const std::unique_ptr<Entry>& e) { return e.get() == entry; });
        gone = std::move(*at);
        fLoaded.erase(at);
    }
    // Outside the lock: the effects and the instance go through the main thread.
    InstrumentManager::Get()->RemoveLoadedPlugin(gone->id);
    if (gone->effects)
    {
        for (int32_t i = 0; i < gone->effects->CountItems(); ++i)
            ReleaseInstance(static_cast<instrument_id>(gone->effects->ItemAt(i)->id));
        gone->effects.reset();
    }
    if (gone->plugin != nullptr) VST3Roster::Get()->DeleteVSTiPluginObjectInOwnThread(gone->plugin);
}

int32_t HostedInstruments::CountLoaded()
{
    PAutoLock hold(fLock);
    return static_cast<int32_t>(fLoaded.size());
}

VST3Plugin* HostedInstruments::GetPluginObject(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->plugin : nullptr;
}

std::string HostedInstruments::GetPath(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->path : std::string();
}

int32_t HostedInstruments::GetReferenceCount(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->references : 0;
}

int32_t HostedInstruments::GetInstanceNumberFor(instrument_id id, int64_t context)
{
    PAutoLock hold(fLock);
    Entry* self = Find(id);
    if (self == nullptr) return 0;
    int32_t number = 0;
    int32_t count = 0;
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        // Silent records play nothing and are not counted.
        if (entry->plugin == nullptr || entry->path != self->path ||
            (context != 0 && entry->context != context))
            continue;
        ++count;
        if (entry.get() == self) number = count;
    }
    return count < 2 ? 0 : number;
}

std::vector<uint8_t> HostedInstruments::GetInstanceState(instrument_id id)
{
    VST3Plugin* plugin = nullptr;
    {
        PAutoLock hold(fLock);
        Entry* entry = Find(id);
        if (entry == nullptr) return {};
        if (entry->plugin == nullptr) return entry->keptState;
        plugin = entry->plugin;
        ++entry->references; // kept alive while the main thread reads it
    }
    void* data = nullptr;
    int32_t size = 0;
    VST3Roster::Get()->GetPluginStateSync(plugin, &data, &size);
    std::vector<uint8_t> state;
    if (data != nullptr && size > 0)
        state.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    std::free(data);
    ReleaseInstance(id);
    return state;
}

void HostedInstruments::SetInstanceState(instrument_id id, const void* data, int32_t size)
{
    VST3Plugin* plugin = GetPluginObject(id);
    if (plugin == nullptr || data == nullptr || size <= 0) return;
    plugin->Suspend();
    VST3Roster::Get()->SetPluginStateSync(plugin, data, size);
    plugin->Resume();
}

void HostedInstruments::SetEffectList(instrument_id id, TObjectList<FXInformation*>* effects)
{
    std::unique_ptr<TObjectList<FXInformation*>> list(effects);
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    if (entry == nullptr) return;
    if (entry->plugin != nullptr) entry->plugin->SetEffectList(list.get());
    entry->effects = std::move(list);
}

void HostedInstruments::SuspendAll()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (entry->plugin != nullptr && (entry->id & kEffectBit) == 0) entry->plugin->Suspend();
}

void HostedInstruments::ResumeAll()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (entry->plugin != nullptr && (entry->id & kEffectBit) == 0) entry->plugin->Resume();
}

void HostedInstruments::DecayMeters()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (entry->plugin != nullptr)
            entry->plugin->SetPeaks(entry->plugin->LeftPeak() * 0.8f, entry->plugin->RightPeak() * 0.8f);
}

instrument_id HostedInstruments::RestoreInstance(instrument_id stored, const char* path, const uint8_t* state,
                                                 int32_t size, TObjectList<FXInformation*>* effects,
                                                 int64_t context)
{
    std::unique_ptr<TObjectList<FXInformation*>> list(effects);
    const std::string modulePath = path != nullptr ? path : "";
    {
        // A record naming an instance this composition already plays on shares it.
        PAutoLock hold(fLock);
        for (const std::unique_ptr<Entry>& entry : fLoaded)
            if (stored != 0 && Stripped(entry->id) == Stripped(stored) && entry->path == modulePath &&
                entry->context == context)
            {
                ++entry->references;
                return entry->id;
            }
    }
    instrument_id id = 0;
    // Code from a composition file runs only when the user's own scan or choice put it on the list.
    if (!modulePath.empty() && InstrumentManager::Get()->FindAvailable(modulePath.c_str()))
        id = LoadInstance(modulePath.c_str(), context, stored);
    if (id == 0)
    {
        bool tell = false;
        {
            PAutoLock hold(fLock);
            tell = fRefused.insert(modulePath).second;
        }
        if (tell)
            if (PApplication* application = PApplication::Current())
            {
                PMessage alert(kHostedAlertCode);
                alert.AddString("msg", ("The composition's plug-in \"" + modulePath +
                                        "\" is not in the plug-in list, so it was not loaded. Add it under "
                                        "Settings / Plug-ins to hear its tracks.")
                                           .c_str());
                application->PostMessage(&alert);
            }
        auto silent = std::make_unique<Entry>();
        {
            PAutoLock hold(fLock);
            silent->id = stored != 0 && Find(stored) == nullptr
                             ? Stripped(stored)
                             : kVST3Kind | static_cast<instrument_id>(fNextNumber & 0x7FFFF) << 8;
            fNextNumber = std::max(fNextNumber, NumberOf(silent->id) + 1);
        }
        silent->path = modulePath;
        silent->context = context;
        if (state != nullptr && size > 0) silent->keptState.assign(state, state + size);
        silent->effects = std::move(list);
        id = silent->id;
        Register(std::move(silent));
        return id;
    }
    if (state != nullptr && size > 0) SetInstanceState(id, state, size);
    SetEffectList(id, list.release());
    return id;
}

void HostedInstruments::InstallRestorer()
{
    InstrumentManager::Get()->SetInstanceRestorer(
        [this](instrument_id stored, const char* path, const uint8_t* state, int32_t size,
               TObjectList<FXInformation*>* effects)
        { return RestoreInstance(stored, path, state, size, effects, 0); });
}

std::vector<std::string> HostedInstruments::RefusedPaths()
{
    PAutoLock hold(fLock);
    return {fRefused.begin(), fRefused.end()};
}

void HostedInstruments::BeginBlock(int64_t blockStart)
{
    PAutoLock hold(fLock);
    if (!hold) return;
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if (entry->plugin == nullptr || (entry->id & kEffectBit) != 0) continue;
        VQMIDIEventList& list = entry->plugin->BlockEvents();
        if (!list.Lock()) continue;
        list.RemoveAll();
        list.SetBaseTime(blockStart);
        list.Unlock();
    }
}

void HostedInstruments::RenderBlock(int64_t blockStart, int32_t frames, float* left, float* right)
{
    PAutoLock hold(fLock);
    if (!hold) return;
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        VST3Plugin* plugin = entry->plugin;
        if (plugin == nullptr || (entry->id & kEffectBit) != 0 || !plugin->IsRunning()) continue;
        plugin->RenderBlock(*fBuffers, blockStart, frames, left, right, this);
    }
}

bool HostedInstruments::ProcessEffect(int32_t effect, float** inputs, float** outputs, int32_t frames)
{
    PAutoLock hold(fLock);
    if (!hold) return false;
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        // The chain names its effects by their exact stored id.
        if (entry->id != static_cast<instrument_id>(effect) || entry->plugin == nullptr ||
            !entry->plugin->IsRunning())
            continue;
        std::array<float*, HostedRenderBuffers::kMaxChannels> in{};
        std::array<float*, HostedRenderBuffers::kMaxChannels> out{};
        in[0] = inputs[0];
        in[1] = inputs[1];
        out[0] = outputs[0];
        out[1] = outputs[1];
        entry->plugin->Process(in.data(), out.data(), frames);
        return true;
    }
    return false;
}

bool HostedInstruments::AppendBlockEvent(uint32_t instrument, int32_t offset, uint8_t kind, uint8_t channel,
                                         uint8_t data1, uint8_t data2)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    if (entry == nullptr || entry->plugin == nullptr) return false;
    VQMIDIEventList& list = entry->plugin->BlockEvents();
    return list.Insert({kind, channel, data1, data2, 0, 0, list.BaseTime() + offset});
}

bool HostedInstruments::AppendTimedEvent(uint32_t instrument, int64_t time, uint8_t kind, uint8_t channel,
                                         uint8_t data1, uint8_t data2)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    if (entry == nullptr || entry->plugin == nullptr) return false;
    return entry->plugin->TimedEvents().Insert({kind, channel, data1, data2, 0, 0, time});
}
