/*
 * Keeps the list of loaded plug-in instances and serves lookups, loads, releases and state
 * requests by instrument id. A load tries both plug-in kinds, picks an id and enters the instance
 * in the list and in the instrument manager; the last release takes the effect chain and the
 * plug-in object with it. fLock guards the list, and the calls that load, delete or question a
 * plug-in through its roster are made after it is let go. Reading a state, opening an editor and
 * asking a VST2 program name raise the reference count under the lock and end with
 * ReleaseInstance.
 */
#include "standalone/hosting/HostedInstruments.h"

#include "standalone/hosting/HostedInstrumentEntry.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/VST3Roster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

HostedInstruments* HostedInstruments::Get()
{
    // Lives to the end of the process: the render thread may still look at it while statics go.
    static HostedInstruments* const instruments = new HostedInstruments();
    return instruments;
}

// Constructor and destructor are defined here because the list holds Entry by unique_ptr, and
// destroying one needs the full type that the header only declares.
HostedInstruments::HostedInstruments() = default;

HostedInstruments::~HostedInstruments() = default;

// Compares with the low byte cleared on both sides, so 0x30000105 finds the entry stored as
// 0x30000100. The pointer is good only while fLock is held, since a release on another thread may
// delete the entry.
HostedInstruments::Entry* HostedInstruments::Find(instrument_id id)
{
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (hosted_ids::Stripped(entry->id) == hosted_ids::Stripped(id)) return entry.get();
    return nullptr;
}

instrument_id HostedInstruments::NewId(instrument_id bits)
{
    // The number field holds 19 bits: past its end the numbers start again from 1, passing over those in
    // use (a stored id may have taken the highest number).
    for (int32_t tries = 0; tries <= 0x7FFFF; ++tries)
    {
        // After the highest number fNextNumber stands at 0x80000; its low 19 bits are then 0,
        // which is not handed out here, and counting restarts at 1.
        if ((fNextNumber & 0x7FFFF) == 0) fNextNumber = 1;
        // With the VST3 bits 0x30000000 and number 1 the id is 0x30000100. The highest number,
        // 0x7FFFF, lands at 0x07FFFF00, just under kPreviewBit, so a number never touches the
        // flags.
        const instrument_id id = bits | static_cast<instrument_id>(fNextNumber & 0x7FFFF) << 8;
        ++fNextNumber;
        if (Find(id) == nullptr) return id;
    }
    return bits | static_cast<instrument_id>(fNextNumber & 0x7FFFF) << 8;
}

void HostedInstruments::Register(std::unique_ptr<Entry> entry)
{
    Entry* raw = entry.get();
    // The render buffers (about 0.6 MB, every page written) come with the first plug-in: a program that
    // hosts none never needs them. Made outside the lock, which the render thread takes for every block.
    bool needBuffers = false;
    {
        PAutoLock hold(fLock);
        needBuffers = fBuffers == nullptr;
    }
    std::unique_ptr<HostedRenderBuffers> buffers =
        needBuffers ? std::make_unique<HostedRenderBuffers>() : nullptr;
    {
        PAutoLock hold(fLock);
        // Two first loads may both have built buffers. The first to get here installs its own; the
        // other's are freed at the end of the function, after the lock is released.
        if (fBuffers == nullptr) fBuffers = std::move(buffers);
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
        // The comparison is case-sensitive and covers the very end of the path, so "Piano.vst3"
        // does not count as ".vst" and is tried as VST3 first.
        return file.size() >= n && file.compare(file.size() - n, n, suffix) == 0;
    };
    // The path's suffix says which kind to try first; the other kind is the fallback.
    const bool vst2First = endsWith(".so") || endsWith(".dll") || endsWith(".vst");
    LoadProgressCallback progress = nullptr;
    void* progressUser = nullptr;
    {
        // Callback and user pointer are copied under one lock so that they belong together, then
        // called without it, since a load can take long.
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
        // For "a.so" the first pass compares true with true and tries VST2, the second false with
        // true and tries VST3; for "a.vst3" the order is reversed. The loop stops at the first
        // success.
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
            entry->id = hosted_ids::Stripped(fixedId);
            // Moves the counter past the restored number so that later loads do not run into it:
            // restoring number 40 leaves the counter at 41 or higher.
            fNextNumber = std::max(fNextNumber, hosted_ids::NumberOf(fixedId) + 1);
        }
        else
        {
            // A stored id another loaded instance already has (two compositions, or the same one opened
            // twice) gets a number of its own: one id never names two instances.
            entry->id = NewId(kind | (effect ? kEffectBit : 0) |
                              (hosted_ids::InPreviewRange(context) ? kPreviewBit : 0));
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
        // Earlier releases only count down. The entry leaves the list under the same lock as the
        // last count, so no other thread can find it once its teardown starts.
        const auto at = std::find_if(fLoaded.begin(), fLoaded.end(),
                                     [entry](const std::unique_ptr<Entry>& e) { return e.get() == entry; });
        gone = std::move(*at);
        fLoaded.erase(at);
    }
    // Outside the lock: the effects and the instance go through the main thread.
    InstrumentManager::Get()->RemoveLoadedPlugin(gone->id);
    if (gone->effects)
    {
        // Each effect of the chain is an instance with its own count, and this gives up one
        // reference to it, so an effect held elsewhere lives on. The nested call takes fLock
        // itself, which is not held here.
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
    // Preview contexts run from -61440 to -61185; another value could be a composition's key and
    // is refused.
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
    // The ids are gathered first because ReleaseInstance takes fLock itself and removes entries,
    // which would upset a walk over fLoaded. GetReferenceCount answers 0 once an id is gone, and
    // that ends the inner loop below.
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
    // An id such as 0xB0000100 carries kEffectBit and is left out; 0x30000100 passes when its
    // entry plays.
    for (const std::unique_ptr<Entry>& entry : fLoaded)
        if (entry->Plays() && (entry->id & (kEffectBit | kPreviewBit)) == 0) ids.push_back(entry->id);
    return ids;
}

// No reference is taken for the caller, so the object lasts only as long as a reference held
// elsewhere does.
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
    // Reached by a silent record and by a VST3 plug-in whose name is null or empty:
    // "/v/Piano.vst3" then shows as "Piano.vst3".
    const size_t slash = entry->path.find_last_of('/');
    return slash == std::string::npos ? entry->path : entry->path.substr(slash + 1);
}

void HostedInstruments::SetContext(instrument_id id, int64_t context)
{
    PAutoLock hold(fLock);
    if (Entry* entry = Find(id)) entry->context = context;
}

int64_t HostedInstruments::GetContext(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->context : 0;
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
    // Say three playing entries share a path, with contexts 5, 5 and 9. For the second, context 5
    // and context 0 both give 2; for the third, context 9 finds a single match and gives 0, while
    // context 0 gives 3. When the instance itself is silent or outside the context, number stays
    // 0.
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
        // A silent record has no plug-in to ask, so the bytes kept in its entry are handed back
        // instead.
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
        // The roster's buffer is this caller's to release, and free accepts the null left when
        // there was no state.
        std::free(data);
    }
    // Gives back the reference taken above. If the other holders let go meanwhile, the plug-in is
    // deleted here, after the read.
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
    // Owned from the first line, so the list is also freed on the early return for an unknown id.
    std::unique_ptr<TObjectList<FXInformation*>> list(effects);
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    if (entry == nullptr) return;
    // The plug-in has to be handed the list before the move below, which leaves list empty and
    // would make get() null.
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
    // The elements themselves are copied, so the caller can go on using them after the lock is
    // gone and the chain is replaced.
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
        // object is compared by address and never followed, so it may name a plug-in already
        // deleted; the id must still play that very object.
        if (entry->plugin != nullptr && entry->plugin == object)
        {
            *name = entry->plugin->GetProgramName();
            return true;
        }
        if (entry->vst2 == nullptr || entry->vst2 != object) return false;
        vst2 = entry->vst2;
        ++entry->references; // kept alive while the main thread asks it
    }
    // Zeroed, with room for 128 characters and the terminator, so assign finds an end even when
    // nothing is written.
    char text[129] = {};
    VST2Roster::Get()->GetProgramName(vst2, text, sizeof text);
    name->assign(text);
    ReleaseInstance(id);
    return true;
}

VST2Plugin* HostedInstruments::GetVST2Object(instrument_id id)
{
    PAutoLock hold(fLock);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->vst2 : nullptr;
}
