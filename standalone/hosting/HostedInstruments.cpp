#include "standalone/hosting/HostedInstruments.h"

#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "standalone/hosting/AppThreadJobQueue.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/VST3Roster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
    VST3Plugin* plugin = nullptr;   // a VST3 instance
    VST2Plugin* vst2 = nullptr;     // a VST2 instance; both null for a silent record
    std::vector<uint8_t> keptState; // a silent record's stored state
    std::unique_ptr<TObjectList<FXInformation*>> effects;

    bool Plays() const { return plugin != nullptr || vst2 != nullptr; }
    VQMIDIEventList* BlockList() const
    {
        return plugin != nullptr ? &plugin->BlockEvents() : vst2 != nullptr ? &vst2->BlockEvents() : nullptr;
    }
    VQMIDIEventList* TimedList() const
    {
        return plugin != nullptr ? &plugin->TimedEvents() : vst2 != nullptr ? &vst2->TimedEvents() : nullptr;
    }

    void SaveState(PBuffer* out) const override
    {
        if (vst2 != nullptr)
        {
            const std::string state = VST2Roster::Get()->GetPluginState(vst2);
            if (!state.empty()) out->AddBytes(state.data(), static_cast<int32_t>(state.size()));
            return;
        }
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

instrument_id HostedInstruments::NewId(instrument_id bits)
{
    // The number field holds 19 bits: past its end the numbers start again from 1, passing over those in
    // use (a stored id may have taken the highest number).
    for (int32_t tries = 0; tries <= 0x7FFFF; ++tries)
    {
        if ((fNextNumber & 0x7FFFF) == 0) fNextNumber = 1;
        const instrument_id id = bits | static_cast<instrument_id>(fNextNumber & 0x7FFFF) << 8;
        ++fNextNumber;
        if (Find(id) == nullptr) return id;
    }
    return bits | static_cast<instrument_id>(fNextNumber & 0x7FFFF) << 8;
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
    const std::string file = path;
    auto endsWith = [&file](const char* suffix)
    {
        const size_t n = std::strlen(suffix);
        return file.size() >= n && file.compare(file.size() - n, n, suffix) == 0;
    };
    // The path's suffix says which kind to try first; the other kind is the fallback.
    const bool vst2First = endsWith(".so") || endsWith(".dll") || endsWith(".vst");
    LoadProgressCallback progress = nullptr;
    void* progressUser = nullptr;
    {
        PAutoLock hold(fLock);
        progress = fProgress;
        progressUser = fProgressUser;
    }
    const size_t slash = file.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? file : file.substr(slash + 1);
    const int64_t handle =
        progress != nullptr ? progress(0, progressUser, 0, ("['wait'] Loading [m]" + leaf).c_str(), -1) : 0;
    VST3Plugin* plugin = nullptr;
    VST2Plugin* vst2 = nullptr;
    for (int attempt = 0; attempt < 2 && plugin == nullptr && vst2 == nullptr; ++attempt)
    {
        if ((attempt == 0) == vst2First)
            vst2 = VST2Roster::Get()->LoadPlugin(path, true, false);
        else
            plugin = VST3Roster::Get()->CreateVSTiPluginObjectInOwnThread(path, 1, false);
    }
    if (handle != 0) progress(1, progressUser, handle, ("['chck'] Loaded [m]" + leaf).c_str(), -1);
    if (plugin == nullptr && vst2 == nullptr) return 0;
    const bool effect = plugin != nullptr ? plugin->IsEffect() : vst2->IsEffect();
    const instrument_id kind = plugin != nullptr ? kVST3Kind : kVST2Kind;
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
            entry->id = NewId(kind | (effect ? kEffectBit : 0) | (InPreviewRange(context) ? kPreviewBit : 0));
        }
    }
    entry->path = path;
    entry->context = context;
    entry->plugin = plugin;
    entry->vst2 = vst2;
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
    if (gone->vst2 != nullptr) VST2Roster::Get()->DeletePlugin(gone->vst2);
}

instrument_id HostedInstruments::LoadPreviewInstance(const char* path, int64_t slot, const uint8_t* state,
                                                     int32_t size, float gain)
{
    if (path == nullptr || *path == 0 || !IsPreviewContext(slot)) return 0;
    // The settings name the plug-in: it runs only when the user's own scan or choice put it on the list.
    if (!InstrumentManager::Get()->FindAvailable(path)) return 0;
    const instrument_id id = LoadInstance(path, slot, 0);
    if (id == 0) return 0;
    if (state != nullptr && size > 0) SetInstanceState(id, state, size);
    SetGain(id, gain);
    return id;
}

void HostedInstruments::SetGain(instrument_id id, float gain)
{
    if (!std::isfinite(gain) || gain < 0.0f) return;
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    if (entry == nullptr) return;
    if (entry->plugin != nullptr) entry->plugin->SetOutputGain(gain);
    if (entry->vst2 != nullptr) entry->vst2->SetOutputGain(gain);
}

float HostedInstruments::GetGain(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    if (entry == nullptr) return 0.0f;
    if (entry->plugin != nullptr) return entry->plugin->OutputGain();
    return entry->vst2 != nullptr ? entry->vst2->OutputGain() : 0.0f;
}

int32_t HostedInstruments::ReleaseContext(int64_t context)
{
    // A preview slot's instance belongs to the slot, never to a composition.
    if (context == 0 || IsPreviewContext(context)) return 0;
    return ReleaseWhere([context](int64_t owner) { return owner == context; });
}

int32_t HostedInstruments::ReleasePreviewInstances()
{
    return ReleaseWhere([](int64_t owner) { return IsPreviewContext(owner); });
}

int32_t HostedInstruments::ReleaseWhere(const std::function<bool(int64_t context)>& owned)
{
    std::vector<instrument_id> ids;
    {
        PAutoLock hold(fLock);
        for (const std::unique_ptr<Entry>& entry : fLoaded)
            if (owned(entry->context)) ids.push_back(entry->id);
    }
    // Every reference goes: whatever counted them is gone. An instrument takes the effects of its chain with
    // it, so an effect may be gone by the time its turn comes.
    for (instrument_id id : ids)
        while (GetReferenceCount(id) > 0)
            ReleaseInstance(id);
    return static_cast<int32_t>(ids.size());
}

int32_t HostedInstruments::CountLoaded()
{
    PAutoLock hold(fLock);
    return static_cast<int32_t>(fLoaded.size());
}

std::vector<instrument_id> HostedInstruments::PlayingInstruments()
{
    PAutoLock hold(fLock);
    std::vector<instrument_id> ids;
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (entry->Plays() && (entry->id & (kEffectBit | kPreviewBit)) == 0) ids.push_back(entry->id);
    return ids;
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

std::string HostedInstruments::GetDisplayName(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    if (entry == nullptr) return {};
    if (entry->vst2 != nullptr) return entry->vst2->GetName();
    if (entry->plugin != nullptr)
        if (const char* name = entry->plugin->GetName(); name != nullptr && *name != '\0') return name;
    const size_t slash = entry->path.find_last_of('/');
    return slash == std::string::npos ? entry->path : entry->path.substr(slash + 1);
}

void HostedInstruments::SetContext(instrument_id id, int64_t context)
{
    PAutoLock hold(fLock);
    if (Entry* entry = Find(id)) entry->context = context;
}

bool HostedInstruments::IsContextModified(int64_t context)
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if (entry->context != context) continue;
        if (entry->plugin != nullptr && entry->plugin->Modified() != 0) return true;
        if (entry->vst2 != nullptr && entry->vst2->Modified() != 0) return true;
    }
    return false;
}

void HostedInstruments::SetLoadProgressCallback(LoadProgressCallback callback, void* user)
{
    PAutoLock hold(fLock);
    fProgress = callback;
    fProgressUser = user;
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
        if (!entry->Plays() || entry->path != self->path || (context != 0 && entry->context != context))
            continue;
        ++count;
        if (entry.get() == self) number = count;
    }
    return count < 2 ? 0 : number;
}

std::vector<uint8_t> HostedInstruments::GetInstanceState(instrument_id id)
{
    VST3Plugin* plugin = nullptr;
    VST2Plugin* vst2 = nullptr;
    {
        PAutoLock hold(fLock);
        Entry* entry = Find(id);
        if (entry == nullptr) return {};
        if (!entry->Plays()) return entry->keptState;
        plugin = entry->plugin;
        vst2 = entry->vst2;
        ++entry->references; // kept alive while the main thread reads it
    }
    std::vector<uint8_t> state;
    if (vst2 != nullptr)
    {
        const std::string bytes = VST2Roster::Get()->GetPluginState(vst2);
        state.assign(bytes.begin(), bytes.end());
    }
    else
    {
        void* data = nullptr;
        int32_t size = 0;
        VST3Roster::Get()->GetPluginStateSync(plugin, &data, &size);
        if (data != nullptr && size > 0)
            state.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        std::free(data);
    }
    ReleaseInstance(id);
    return state;
}

void HostedInstruments::SetInstanceState(instrument_id id, const void* data, int32_t size)
{
    VST3Plugin* plugin = nullptr;
    VST2Plugin* vst2 = nullptr;
    {
        PAutoLock hold(fLock);
        Entry* entry = Find(id);
        if (entry == nullptr) return;
        plugin = entry->plugin;
        vst2 = entry->vst2;
    }
    if (data == nullptr || size <= 0) return;
    if (vst2 != nullptr)
    {
        vst2->Suspend();
        VST2Roster::Get()->SetPluginState(vst2, data, size);
        vst2->Resume();
        return;
    }
    if (plugin == nullptr) return;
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
    if (entry->vst2 != nullptr) entry->vst2->SetEffectList(list.get());
    entry->effects = std::move(list);
}

bool HostedInstruments::CopyEffectList(instrument_id id, std::vector<FXInformation>* out)
{
    if (out == nullptr) return false;
    out->clear();
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    if (entry == nullptr || entry->effects == nullptr) return false;
    for (int32_t i = 0; i < entry->effects->CountItems(); ++i)
        out->push_back(*entry->effects->ItemAt(i));
    return true;
}

void HostedInstruments::OpenEditor(instrument_id id, void* cookie)
{
    VST3Plugin* plugin = nullptr;
    VST2Plugin* vst2 = nullptr;
    {
        PAutoLock hold(fLock);
        Entry* entry = Find(id);
        if (entry == nullptr || !entry->Plays()) return;
        plugin = entry->plugin;
        vst2 = entry->vst2;
        ++entry->references; // kept alive while its window opens
    }
    if (plugin != nullptr) VST3Roster::Get()->OpenEditorWindow(plugin);
    if (vst2 != nullptr)
    {
        if (cookie != nullptr) vst2->SetEditorCookie(cookie);
        VST2Roster::Get()->OpenEditorWindow(vst2);
    }
    ReleaseInstance(id);
}

bool HostedInstruments::GetProgramName(instrument_id id, const void* object, std::string* name)
{
    if (name != nullptr) name->clear();
    if (object == nullptr || name == nullptr || id == 0) return false;
    VST2Plugin* vst2 = nullptr;
    {
        PAutoLock hold(fLock);
        Entry* entry = Find(id);
        if (entry == nullptr || !entry->Plays()) return false;
        if (entry->plugin != nullptr && entry->plugin == object)
        {
            *name = entry->plugin->GetProgramName();
            return true;
        }
        if (entry->vst2 == nullptr || entry->vst2 != object) return false;
        vst2 = entry->vst2;
        ++entry->references; // kept alive while the main thread asks it
    }
    char text[129] = {};
    VST2Roster::Get()->GetProgramName(vst2, text, sizeof text);
    name->assign(text);
    ReleaseInstance(id);
    return true;
}

void HostedInstruments::SuspendAll()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if ((entry->id & kEffectBit) != 0) continue;
        if (entry->plugin != nullptr) entry->plugin->Suspend();
        if (entry->vst2 != nullptr) entry->vst2->Suspend();
    }
}

void HostedInstruments::ResumeAll()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if ((entry->id & kEffectBit) != 0) continue;
        if (entry->plugin != nullptr) entry->plugin->Resume();
        if (entry->vst2 != nullptr) entry->vst2->Resume();
    }
}

void HostedInstruments::ResumeAll(int32_t sampleRate, int32_t blockFrames)
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if ((entry->id & kEffectBit) != 0)
        {
            SetUpEffect(*entry, sampleRate, blockFrames);
            continue;
        }
        if (entry->plugin != nullptr)
        {
            entry->plugin->SetUpProcessing(sampleRate, blockFrames);
            entry->plugin->Resume();
        }
        if (entry->vst2 != nullptr)
        {
            entry->vst2->SetUpProcessing(sampleRate, blockFrames);
            entry->vst2->Resume();
        }
    }
}

namespace
{
// The job on the main thread (at once when the caller is that thread), or on the caller's thread when no
// application runs: there is no main thread then.
void RunOnMainThread(std::function<void()> job)
{
    if (PApplication::Current() == nullptr)
        job();
    else
        AppThreadJobQueue::Run(std::move(job), true);
}
} // namespace

void HostedInstruments::RestForDeviceSwitch()
{
    // Silent before anything else: the next device may pull blocks of another size before the main thread
    // has set the instruments up for it.
    const uint64_t number = fLastSwitch.fetch_add(1, std::memory_order_acq_rel) + 1;
    RunOnMainThread(
        [this, number]
        {
            SuspendAll();
            // Suspended instruments are not rendered: unless a set-up is on its way, the rest has done its
            // part, and an instrument loaded from now on plays (a file rendered while no device is open).
            if (fLastSwitch.load(std::memory_order_acquire) == number)
                fSetUpSwitch.store(number, std::memory_order_release);
        });
}

void HostedInstruments::SetUpForDevice(int32_t sampleRate, int32_t blockFrames)
{
    const uint64_t number = fLastSwitch.fetch_add(1, std::memory_order_acq_rel) + 1;
    RunOnMainThread(
        [this, number, sampleRate, blockFrames]
        {
            // A later switch rests them again and brings its own set-up.
            if (fLastSwitch.load(std::memory_order_acquire) != number) return;
            ResumeAll(sampleRate, blockFrames);
            fSetUpSwitch.store(number, std::memory_order_release);
        });
}

void HostedInstruments::SetUpEffect(Entry& entry, int32_t sampleRate, int32_t blockFrames)
{
    // Effects are not suspended with the instruments: they run inside the chains, which stop with the device.
    // One whose rate or block size differs is stopped only for its set-up, and runs again only if it ran.
    auto differs = [sampleRate, blockFrames](float rate, int32_t frames)
    {
        return (sampleRate > 0 && static_cast<float>(sampleRate) != rate) ||
               (blockFrames > 0 && blockFrames != frames);
    };
    if (VST3Plugin* plugin = entry.plugin;
        plugin != nullptr && differs(plugin->SampleRate(), plugin->BlockSize()))
    {
        const bool running = plugin->IsRunning();
        if (running) plugin->Suspend();
        plugin->SetUpProcessing(sampleRate, blockFrames);
        if (running) plugin->Resume();
    }
    if (VST2Plugin* vst2 = entry.vst2; vst2 != nullptr && differs(vst2->SampleRate(), vst2->BlockSize()))
    {
        const bool active = vst2->IsActive();
        if (active) vst2->Suspend();
        vst2->SetUpProcessing(sampleRate, blockFrames);
        if (active) vst2->Resume();
    }
}

void HostedInstruments::DecayMeters()
{
    PAutoLock hold(fLock);
    for (const std::unique_ptr<Entry>& entry : fLoaded)
    {
        if (entry->plugin != nullptr)
            entry->plugin->SetPeaks(entry->plugin->LeftPeak() * 0.8f, entry->plugin->RightPeak() * 0.8f);
        if (entry->vst2 != nullptr)
            entry->vst2->SetPeaks(entry->vst2->LeftPeak() * 0.8f, entry->vst2->RightPeak() * 0.8f);
    }
}

bool HostedInstruments::GetLevels(instrument_id id, float& left, float& right)
{
    PAutoLock hold(fLock);
    const Entry* entry = Find(id);
    if (entry == nullptr || (id & kEffectBit) != 0) return false;
    if (entry->plugin != nullptr)
    {
        left = entry->plugin->LeftPeak();
        right = entry->plugin->RightPeak();
        return true;
    }
    if (entry->vst2 != nullptr)
    {
        left = entry->vst2->LeftPeak();
        right = entry->vst2->RightPeak();
        return true;
    }
    return false;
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
            if (Stripped(stored) != 0 && Find(stored) == nullptr)
            {
                silent->id = Stripped(stored);
                fNextNumber = std::max(fNextNumber, NumberOf(silent->id) + 1);
            }
            else
                silent->id = NewId(kVST3Kind);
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

void HostedInstruments::FlattenContext(int64_t context, PBuffer* out, bool skipStates, bool keepModified)
{
    if (out == nullptr) return;
    const bool previews = context == kPreviewContext;
    struct member
    {
        instrument_id id;
        int64_t context;
        int32_t references;
        std::string path;
    };
    std::vector<member> members;
    {
        PAutoLock hold(fLock);
        for (const std::unique_ptr<Entry>& entry : fLoaded)
            if (previews ? InPreviewRange(entry->context) : entry->context == context)
            {
                members.push_back({entry->id, entry->context, entry->references, entry->path});
                // Kept alive while their states are read outside the lock.
                ++entry->references;
            }
    }
    out->AddUInt32(kContextTag);
    out->AddUInt8(kContextVersion);
    out->AddInt32(static_cast<int32_t>(members.size()));
    for (const member& m : members)
    {
        out->AddUInt64(static_cast<uint64_t>(m.context));
        out->AddInt32(m.references);
        out->AddUInt32(InstrumentManager::kInstanceTag);
        out->AddUInt8(InstrumentManager::kVersion);
        out->AddUInt32(Stripped(m.id));
        out->AddString(m.path.c_str());
        const std::vector<uint8_t> state = skipStates ? std::vector<uint8_t>() : GetInstanceState(m.id);
        out->AddInt32(static_cast<int32_t>(state.size()));
        if (!state.empty()) out->AddBytes(state.data(), static_cast<int32_t>(state.size()));
        std::unique_ptr<TObjectList<FXInformation*>> effects;
        {
            PAutoLock hold(fLock);
            if (Entry* entry = Find(m.id); entry != nullptr && entry->effects != nullptr)
            {
                effects = std::make_unique<TObjectList<FXInformation*>>();
                for (int32_t i = 0; i < entry->effects->CountItems(); ++i)
                    effects->AddItem(new FXInformation(*entry->effects->ItemAt(i)));
            }
        }
        out->AddUInt8(effects != nullptr ? 1 : 0);
        if (effects != nullptr) WriteEffectList(*effects, out);
    }
    // The record now holds what the instances are: an unchanged context no longer counts as changed.
    if (!skipStates && !keepModified)
        for (const member& m : members)
            ClearModified(m.id);
    for (const member& m : members)
        ReleaseInstance(m.id);
}

void HostedInstruments::ClearModified(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    if (entry == nullptr) return;
    if (entry->plugin != nullptr) entry->plugin->ClearModified();
    if (entry->vst2 != nullptr) entry->vst2->ClearModified();
}

int32_t HostedInstruments::ReadContext(PBuffer* in, bool skipStates,
                                       std::vector<std::pair<instrument_id, instrument_id>>* restored,
                                       InstrumentManager::InstanceLinks* links)
{
    std::vector<std::pair<instrument_id, instrument_id>> read;
    InstrumentManager::InstanceLinks named;
    // Whatever was restored before a damaged instance stays: its chains and the caller still learn of it.
    struct Finish
    {
        HostedInstruments& self;
        std::vector<std::pair<instrument_id, instrument_id>>& read;
        InstrumentManager::InstanceLinks& named;
        std::vector<std::pair<instrument_id, instrument_id>>* restored;
        InstrumentManager::InstanceLinks* links;
        ~Finish()
        {
            self.RemapEffects(read);
            if (restored != nullptr) restored->insert(restored->end(), read.begin(), read.end());
            if (links != nullptr) links->insert(links->end(), named.begin(), named.end());
        }
    } finish{*this, read, named, restored, links};
    if (in == nullptr) return -1;
    uint32_t tag = 0;
    uint8_t version = 0;
    if (!in->ReadUInt32(&tag) || tag != kContextTag || !in->ReadUInt8(&version) || version != kContextVersion)
        return -1;
    int32_t count = 0;
    // A record that ends after its version holds no instances; a count cut short or below zero is damage,
    // as the file's check (InstrumentManager::SkipContextRecord) finds it.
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
        if (!in->ReadUInt64(&key) || !in->ReadInt32(&references) || !in->ReadUInt32(&instanceTag) ||
            instanceTag != InstrumentManager::kInstanceTag || !in->ReadUInt8(&instanceVersion) ||
            instanceVersion != InstrumentManager::kVersion || !in->ReadUInt32(&stored) ||
            !InstrumentManager::IsStoredId(stored) || !in->ReadString(path) || !in->ReadInt32(&stateLength) ||
            stateLength < 0 || stateLength > in->Remaining())
            return -1;
        std::vector<uint8_t> state(static_cast<size_t>(stateLength));
        uint8_t effectsFollow = 0;
        if ((stateLength > 0 && !in->ReadBytes(state.data(), stateLength)) || !in->ReadUInt8(&effectsFollow))
            return -1;
        std::unique_ptr<TObjectList<FXInformation*>> effects;
        if (effectsFollow != 0)
        {
            effects = std::make_unique<TObjectList<FXInformation*>>();
            if (ReadEffectList(effects.get(), in) != 0) return -1;
        }
        const auto context = static_cast<int64_t>(key);
        instrument_id shared = 0;
        {
            PAutoLock hold(fLock);
            for (const std::unique_ptr<Entry>& entry : fLoaded)
                if (stored != 0 && Stripped(entry->id) == Stripped(stored) && entry->path == path.View() &&
                    entry->context == context)
                {
                    entry->references += std::max(references, 1);
                    shared = entry->id;
                    break;
                }
        }
        if (skipStates) state.clear();
        if (shared != 0)
        {
            // The same song read again (an undo): the instance plays on, and takes the state the record
            // kept, if it kept one.
            if (!state.empty())
            {
                SetInstanceState(shared, state.data(), static_cast<int32_t>(state.size()));
                ClearModified(shared);
            }
            named.emplace_back(Stripped(stored), shared);
            continue;
        }
        const instrument_id id =
            RestoreInstance(stored, path.String(), state.data(), static_cast<int32_t>(state.size()),
                            effects.release(), context);
        {
            PAutoLock hold(fLock);
            if (Entry* entry = Find(id)) entry->references = std::max(references, 1);
        }
        // Just read: the stored state is what the instance holds.
        ClearModified(id);
        read.emplace_back(Stripped(stored), id);
        named.emplace_back(Stripped(stored), id);
    }
    return 0;
}

void HostedInstruments::RemapEffects(const std::vector<std::pair<instrument_id, instrument_id>>& read)
{
    PAutoLock hold(fLock);
    for (const auto& [stored, now] : read)
    {
        if (stored == Stripped(now)) continue;
        for (const auto& [unused, owner] : read)
        {
            Entry* entry = Find(owner);
            if (entry == nullptr || entry->effects == nullptr) continue;
            for (int32_t i = 0; i < entry->effects->CountItems(); ++i)
                if (FXInformation* effect = entry->effects->ItemAt(i);
                    Stripped(static_cast<instrument_id>(effect->id)) == stored)
                    effect->id = static_cast<int32_t>(now);
        }
    }
}

void HostedInstruments::InstallContextRecords()
{
    InstrumentManager::Get()->SetContextReleaser([this](int64_t context) { return ReleaseContext(context); });
    InstrumentManager::Get()->SetContextRecordHandlers(
        [this](int64_t context, PBuffer* out, bool skipStates, bool saving)
        { FlattenContext(context, out, skipStates, !saving); },
        [this](PBuffer* in, int64_t context, InstrumentManager::LoadFeedback feedback, void* user,
               InstrumentManager::InstanceLinks* links)
        { return ReadSongContext(in, context, feedback, user, links); });
}

HostedInstruments::ShownLoadProgress::ShownLoadProgress(HostedInstruments& instruments,
                                                        InstrumentManager::LoadFeedback feedback, void* user)
    : fInstruments(instruments), fFeedback(feedback), fUser(user)
{
    if (fFeedback == nullptr) return;
    PAutoLock hold(fInstruments.fLock);
    fPrevious = fInstruments.fProgress;
    fPreviousUser = fInstruments.fProgressUser;
    fInstruments.fProgress = &ShownLoadProgress::Forward;
    fInstruments.fProgressUser = this;
}

HostedInstruments::ShownLoadProgress::~ShownLoadProgress()
{
    if (fFeedback == nullptr) return;
    {
        PAutoLock hold(fInstruments.fLock);
        fInstruments.fProgress = fPrevious;
        fInstruments.fProgressUser = fPreviousUser;
    }
    for (void* entry : fOpened)
        fFeedback(2, fUser, entry, nullptr, 0.0f);
}

int64_t HostedInstruments::ShownLoadProgress::Forward(int32_t code, void* data, int64_t handle,
                                                      const char* text, float progress)
{
    auto* self = static_cast<ShownLoadProgress*>(data);
    if (code == 0)
    {
        void* entry = self->fFeedback(0, self->fUser, nullptr, text, progress);
        if (entry != nullptr) self->fOpened.push_back(entry);
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(entry));
    }
    auto* entry = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
    if (code == 1) self->fFeedback(1, self->fUser, entry, text, 1.0f);
    return handle;
}

int32_t HostedInstruments::ReadSongContext(PBuffer* in, int64_t context,
                                           InstrumentManager::LoadFeedback feedback, void* user,
                                           InstrumentManager::InstanceLinks* links)
{
    std::vector<std::pair<instrument_id, instrument_id>> restored;
    int32_t result = 0;
    {
        const ShownLoadProgress shown(*this, feedback, user);
        result = ReadContext(in, false, &restored, links);
    }
    // The file's keys are those of the run that wrote it: the song's own key holds its instances now.
    for (const auto& [stored, now] : restored)
        SetContext(now, context);
    return result;
}

void HostedInstruments::InstallRestorer()
{
    InstrumentManager::Get()->SetInstanceRestorer(
        [this](instrument_id stored, const char* path, const uint8_t* state, int32_t size,
               TObjectList<FXInformation*>* effects)
        { return RestoreInstance(stored, path, state, size, effects, 0); });
    InstrumentManager::Get()->SetStateApplier(
        [this](instrument_id id, const uint8_t* state, int32_t size)
        {
            if (GetReferenceCount(id) <= 0) return false;
            SetInstanceState(id, state, size);
            return true;
        });
}

void HostedInstruments::InstallInstanceLoader()
{
    // A track copied onto the same instance holds a reference of its own: deleting either track leaves the
    // other one playing.
    InstrumentManager::Get()->SetUseCounter([this](instrument_id id) { AddReference(id); });
    InstrumentManager::Get()->SetInstanceLoader(
        [this](const Instrument& preset, int64_t context, instrument_id stateOf,
               PString* error) -> instrument_id
        {
            const std::string path = preset.file.String();
            // As with a composition's instances, only a plug-in the user's scan or choice listed is run: a
            // definition file could name any library.
            if (path.empty() || !InstrumentManager::Get()->FindAvailable(path.c_str()))
            {
                if (error != nullptr)
                    error->SetTo(
                        ("The plug-in \"" + path +
                         "\" is not in the plug-in list. Add it under Settings / Plug-ins to play it.")
                            .c_str());
                return 0;
            }
            const instrument_id id = LoadInstance(path.c_str(), context, 0);
            if (id == 0)
            {
                if (error != nullptr)
                    error->SetTo(("The plug-in \"" + path + "\" could not be loaded.").c_str());
                return 0;
            }
            if (stateOf != 0)
            {
                const std::vector<uint8_t> state = GetInstanceState(stateOf);
                if (!state.empty()) SetInstanceState(id, state.data(), static_cast<int32_t>(state.size()));
            }
            return id;
        });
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
        if (!entry->Plays() || (entry->id & kEffectBit) != 0) continue;
        VQMIDIEventList& list = *entry->BlockList();
        if (!list.Lock()) continue;
        list.RemoveAll();
        list.SetBaseTime(blockStart);
        list.Unlock();
    }
}

void HostedInstruments::RenderBlock(int64_t blockStart, int32_t frames, float* left, float* right)
{
    // Set up for another device than the one pulling this block, or not set up yet.
    if (IsResting()) return;
    PAutoLock hold(fLock);
    if (!hold) return;
    // VST2 instruments first, then VST3 ones.
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (VST2Plugin* vst2 = entry->vst2;
            vst2 != nullptr && (entry->id & kEffectBit) == 0 && vst2->IsActive())
            vst2->RenderBlock(*fBuffers, blockStart, frames, left, right, this);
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
        if (entry->id != static_cast<instrument_id>(effect)) continue;
        std::array<float*, HostedRenderBuffers::kMaxChannels> in{};
        std::array<float*, HostedRenderBuffers::kMaxChannels> out{};
        in[0] = inputs[0];
        in[1] = inputs[1];
        out[0] = outputs[0];
        out[1] = outputs[1];
        if (entry->vst2 != nullptr && entry->vst2->IsActive())
        {
            entry->vst2->ProcessReplacing(in.data(), out.data(), frames);
            return true;
        }
        if (entry->plugin != nullptr && entry->plugin->IsRunning())
        {
            entry->plugin->Process(in.data(), out.data(), frames);
            return true;
        }
        return false;
    }
    return false;
}

bool HostedInstruments::AppendBlockEvent(uint32_t instrument, int32_t offset, uint8_t kind, uint8_t channel,
                                         uint8_t data1, uint8_t data2)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    VQMIDIEventList* list = entry != nullptr ? entry->BlockList() : nullptr;
    if (list == nullptr) return false;
    return list->Insert({kind, channel, data1, data2, 0, 0, list->BaseTime() + offset});
}

bool HostedInstruments::AppendTimedEvent(uint32_t instrument, int64_t time, uint8_t kind, uint8_t channel,
                                         uint8_t data1, uint8_t data2)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    VQMIDIEventList* list = entry != nullptr ? entry->TimedList() : nullptr;
    if (list == nullptr) return false;
    return list->Insert({kind, channel, data1, data2, 0, 0, time});
}

bool HostedInstruments::AppendTimedNote(uint32_t instrument, int64_t time, uint8_t channel, uint8_t note,
                                        uint8_t velocity, int32_t length)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    VQMIDIEventList* list = entry != nullptr ? entry->TimedList() : nullptr;
    if (list == nullptr) return false;
    return list->Insert({0, channel, note, velocity, std::max(length, 0), 0, time});
}

void HostedInstruments::DropTimedEventsAfter(uint32_t instrument, int64_t time)
{
    PAutoLock hold(fLock);
    Entry* entry = hold ? Find(instrument) : nullptr;
    VQMIDIEventList* list = entry != nullptr ? entry->TimedList() : nullptr;
    if (list == nullptr || !list->Lock()) return;
    list->RemoveAfter(time);
    list->Unlock();
}

VST2Plugin* HostedInstruments::GetVST2Object(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->vst2 : nullptr;
}
