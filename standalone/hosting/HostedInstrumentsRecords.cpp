#include "standalone/hosting/HostedInstruments.h"

#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "standalone/hosting/HostedInstrumentEntry.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kHostedAlertCode = 0x416C7274; // 'Alrt'
} // namespace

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
            if (stored != 0 && hosted_ids::Stripped(entry->id) == hosted_ids::Stripped(stored) &&
                entry->path == modulePath && entry->context == context)
            {
                ++entry->references;
                return entry->id;
            }
    }
    instrument_id id = 0;
    // Code from a composition file runs only when the user's own scan or choice put it on the list.
    const bool listed = !modulePath.empty() && InstrumentManager::Get()->FindAvailable(modulePath.c_str());
    if (listed) id = LoadInstance(modulePath.c_str(), context, stored);
    if (id == 0)
    {
        bool tell = false;
        {
            PAutoLock hold(fLock);
            tell = fRefused.insert(modulePath).second;
        }
        // A listed plug-in that failed was told by its roster; the tracks on it are told here, once per path.
        if (tell)
            if (PApplication* application = PApplication::Current())
            {
                const std::string text =
                    listed ? "Plug-in could not be loaded.\nThe composition's plug-in \"" + modulePath +
                                 "\" could not be loaded, so its tracks stay silent. Give them another "
                                 "instrument, or check the plug-in under Settings / Plug-ins."
                           : "The composition's plug-in \"" + modulePath +
                                 "\" is not in the plug-in list, so it was not loaded. Add it under "
                                 "Settings / Plug-ins to hear its tracks.";
                PMessage alert(kHostedAlertCode);
                alert.AddString("msg", text.c_str());
                application->PostMessage(&alert);
            }
        auto silent = std::make_unique<Entry>();
        {
            PAutoLock hold(fLock);
            if (hosted_ids::Stripped(stored) != 0 && Find(stored) == nullptr)
            {
                silent->id = hosted_ids::Stripped(stored);
                fNextNumber = std::max(fNextNumber, hosted_ids::NumberOf(silent->id) + 1);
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
            if (previews ? hosted_ids::InPreviewRange(entry->context) : entry->context == context)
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
        out->AddUInt32(hosted_ids::Stripped(m.id));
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
                if (stored != 0 && hosted_ids::Stripped(entry->id) == hosted_ids::Stripped(stored) &&
                    entry->path == path.View() && entry->context == context)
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
            named.emplace_back(hosted_ids::Stripped(stored), shared);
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
        read.emplace_back(hosted_ids::Stripped(stored), id);
        named.emplace_back(hosted_ids::Stripped(stored), id);
    }
    return 0;
}

void HostedInstruments::RemapEffects(const std::vector<std::pair<instrument_id, instrument_id>>& read)
{
    PAutoLock hold(fLock);
    for (const auto& [stored, now] : read)
    {
        if (stored == hosted_ids::Stripped(now)) continue;
        for (const auto& [unused, owner] : read)
        {
            Entry* entry = Find(owner);
            if (entry == nullptr || entry->effects == nullptr) continue;
            for (int32_t i = 0; i < entry->effects->CountItems(); ++i)
                if (FXInformation* effect = entry->effects->ItemAt(i);
                    hosted_ids::Stripped(static_cast<instrument_id>(effect->id)) == stored)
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
    InstrumentManager::Get()->SetUseReleaser([this](instrument_id id) { ReleaseInstance(id); });
    // Two instances of one plug-in in a composition are told apart by their number in its labels.
    InstrumentManager::Get()->SetInstanceNumberer([this](instrument_id id, int64_t context)
                                                  { return GetInstanceNumberFor(id, context); });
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
