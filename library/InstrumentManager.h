#pragma once

#include "framework/PLock.h"
#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "library/Instrument.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class PBuffer;

// One effect of a hosted instance's effect chain, as stored with the instance.
struct FXInformation
{
    int32_t id = 0;
    bool enabled = false;
};

// A plug-in instance as the registry sees it: whatever hosts it gives its saved state and effect chain.
class HostedInstance
{
public:
    virtual ~HostedInstance() = default;
    // Appends the instance's saved state; nothing when it has none.
    virtual void SaveState(PBuffer* out) const = 0;
    // The effect chain, or null when the instance has none.
    virtual const TObjectList<FXInformation*>* Effects() const { return nullptr; }
};

// The kinds of available plug-ins.
namespace available_kind
{
inline constexpr int32_t kVST2 = 1;
inline constexpr int32_t kVST3 = 4;
} // namespace available_kind

// The registry of hosted plug-in instances. Only the standalone program hosts plug-ins; elsewhere the
// registry stays empty, but its instance record is part of the stored track data and is read and written
// here.
//
// Instance record (little-endian): int32 'IMin' (bytes "niMI"), uint8 version 1, uint32 instance id with its
// low 8 bits cleared, NUL-terminated name, int32 state length and the state bytes, uint8 effects flag, and
// when the flag is 1 the effect list record: int32 'FXQu' (bytes "uQXF"), uint8 version 1, int32 count, then
// per effect int32 id and uint8 enabled.
class PMessage;

class InstrumentManager
{
public:
    // A plug-in found by a scan or added by hand.
    struct AvailablePluginInfo
    {
        int32_t kind = 0; // available_kind
        bool isInstrument = false;
        PString name;
        PString path;
        PString info;
        PString version;
        PString sdkVersion;
    };

    struct LoadedPluginInfo
    {
        instrument_id id = 0;
        PString name;
        int32_t useCount = 0;
        HostedInstance* instance = nullptr; // owned by the host, not by the registry
    };

    // The process-wide registry, created on first use.
    static InstrumentManager* Get();

    // Appends an entry for a hosted instance (the host's job); use count 1.
    LoadedPluginInfo* AddLoadedPlugin(instrument_id id, const char* name, HostedInstance* instance);
    // Removes and deletes the entry found as FindLoadedPlugin finds it.
    void RemoveLoadedPlugin(instrument_id id);

    // The first loaded entry whose id equals id with the low 8 bits of both cleared; null when none.
    LoadedPluginInfo* FindLoadedPlugin(instrument_id id);
    // The instance of the entry whose id equals id exactly, when its type bits (28 to 30) are 2 or 3.
    HostedInstance* InstanceOf(instrument_id id);
    // One more use of the entry (a copied track plays on the same instance); the host that counts its own
    // references is told through its use counter.
    void AddInstanceUse(instrument_id id);
    using UseCounter = std::function<void(instrument_id id)>;
    void SetUseCounter(UseCounter counter);
    // One use less (a track that played on the instance was given another); the host is told through its
    // use releaser, and deletes the instance at its last use.
    void ReleaseInstanceUse(instrument_id id);
    void SetUseReleaser(UseCounter releaser);
    // Appends the instance record and counts one more use. 0, or -1 without a loaded entry (nothing
    // written).
    int32_t FlattenContext(instrument_id id, PBuffer* out);
    // Reads an instance record at in's cursor. *id is always 0: instances are not restored from stored
    // data here. The tag is consumed in any case, the version byte after a matching tag; a record of
    // another tag or version is read no further. 0 when a whole version-1 record was read, -1 otherwise
    // (reads stop at the end of the data), also for a stored id that is none (IsStoredId): nothing is
    // restored from a damaged record.
    int32_t UnflattenContext(instrument_id* id, PBuffer* in);

    // The program that hosts plug-ins restores stored instances through this: it gets the stored id, the
    // path, the state bytes and the effect list (its own from then on, may be null) and answers the id the
    // track plays on, 0 for none. Without one, stored instances are read over.
    using InstanceRestorer =
        std::function<instrument_id(instrument_id stored, const char* path, const uint8_t* state,
                                    int32_t size, TObjectList<FXInformation*>* effects)>;
    void SetInstanceRestorer(InstanceRestorer restorer);
    // The host gives a saved state to one of its instances through this (a preset made from a plug-in's
    // state, chosen again). Without one, or for an id it does not hold, nothing happens and false comes back.
    using StateApplier = std::function<bool(instrument_id id, const uint8_t* state, int32_t size)>;
    void SetStateApplier(StateApplier applier);
    bool ApplyState(instrument_id id, const uint8_t* state, int32_t size);
    // The host loads a new instance for a plug-in preset through this: the preset names the plug-in (kind
    // and file), context is the composition's key the instance belongs to, and stateOf, when not 0, an
    // instance whose state the new one takes (a copied track's). The new id, counted once for the caller;
    // 0 with *error telling the user why when the plug-in could not be loaded.
    using InstanceLoader = std::function<instrument_id(const Instrument& preset, int64_t context,
                                                       instrument_id stateOf, PString* error)>;
    void SetInstanceLoader(InstanceLoader loader);
    // False while no loader is installed: presets then keep the instance they name, which may be none.
    bool LoadsInstances();
    // 0 without a loader (error untouched).
    instrument_id LoadInstanceFor(const Instrument& preset, int64_t context, instrument_id stateOf,
                                  PString* error);
    // The host lets go of every instance of a context through this, whatever their counts (the composition
    // that owned them was closed). Without one, or for context 0, nothing happens and 0 comes back; else
    // the number of instances released.
    using ContextReleaser = std::function<int32_t(int64_t context)>;
    void SetContextReleaser(ContextReleaser releaser);
    int32_t ReleaseContext(int64_t context);
    // The host numbers the instances that play one plug-in through this, so that labels tell them apart:
    // 1, 2, ... in load order among the loaded instances of that plug-in (in the context, when not 0), or 0
    // while the instance is the only one. Without one every instance answers 0.
    using InstanceNumberer = std::function<int32_t(instrument_id id, int64_t context)>;
    void SetInstanceNumberer(InstanceNumberer numberer);
    int32_t InstanceNumberFor(instrument_id id, int64_t context);

    // ---- a composition's hosted instances in its file
    // A composition file of the program that hosts plug-ins ends, after the song body, with an int32 -1 and
    // the context record of the song's key: int32 'IMcx' (bytes "xcMI"), uint8 version 1, int32 count, then
    // per instance its uint64 context key, int32 reference count and its instance record. The host installs
    // the writer and the reader; without them a composition is written without the record and a record read
    // is checked and passed over.
    static constexpr uint32_t kContextTag = 0x494D6378; // 'IMcx'
    static constexpr int32_t kContextMarker = -1;
    // Progress of the instances loading: kind 0 adds an entry, 1 updates its text and progress, 2 removes it;
    // answers the entry (as the song's load progress does).
    using LoadFeedback = void* (*)(int kind, void* user, void* entry, const char* text, float progress);
    // Appends the context record of the context's instances; skipStates writes every state empty. saving:
    // the record goes into a composition file (the instances' states count as saved then), not into a
    // history state.
    using ContextWriter = std::function<void(int64_t context, PBuffer* out, bool skipStates, bool saving)>;
    // {stored id, id the instance plays on now} of every instance a context record names.
    using InstanceLinks = std::vector<std::pair<instrument_id, instrument_id>>;
    // Reads a context record at in's cursor and moves the instances it restores into context; links, when
    // given, gets every instance the record names. 0, or -1 for a damaged record.
    using ContextReader = std::function<int32_t(PBuffer* in, int64_t context, LoadFeedback feedback,
                                                void* user, InstanceLinks* links)>;
    void SetContextRecordHandlers(ContextWriter writer, ContextReader reader);
    // Appends the -1 marker and the context record when a writer is installed; nothing otherwise. Without
    // withStates, or while the skip-states flag is set, the record carries no plug-in states.
    void AppendContextRecord(int64_t context, PBuffer* out, bool withStates = true, bool saving = true);
    // Reads a context record through the installed reader, or checks it and passes over it without one
    // (links then stays empty: nothing plays).
    int32_t ReadContextRecord(PBuffer* in, int64_t context, LoadFeedback feedback, void* user,
                              InstanceLinks* links = nullptr);
    // While set, instance records and context records are written with empty states.
    void SetSkipStates(bool skip) { fSkipStates.store(skip, std::memory_order_relaxed); }
    bool SkipsStates() const { return fSkipStates.load(std::memory_order_relaxed); }
    // Passes over a whole context record at in's cursor without loading anything. 0, or -1 (cursor
    // undefined) when its tag, version, instance records or effect lists are damaged or it runs short.
    static int32_t SkipContextRecord(PBuffer* in);
    // Every writer stores ids with bits 0 to 7 clear (lookups ignore them): a record holding another id is
    // damaged, and an instance made from it could never be found to be released again.
    static constexpr bool IsStoredId(uint32_t id) { return (id & 0xFF) == 0; }

    // ---- the plug-ins that can be loaded, guarded by the available-list lock
    // Adds the entry unless FindAvailable finds its path. True when added.
    bool AddAvailable(int32_t kind, bool isInstrument, const char* path, const char* name, const char* info,
                      const char* version, const char* sdkVersion);
    // A copy of the first entry whose path or name equals text; false when none does.
    bool FindAvailable(const char* text, AvailablePluginInfo* out = nullptr);
    // A copy of the entry at index; false outside the list.
    bool AvailableAt(int32_t index, AvailablePluginInfo* out);
    int32_t CountAvailable();
    // Removes the entry with that path; with deleteFile also the plug-in's instrument definition file, when
    // one exists. True when there was an entry.
    bool RemoveAvailable(const char* path, bool deleteFile = false);

    // The available list as the settings keep it ("AvInstr"): int32 'AvaI' (bytes "IavA"), uint8 version 1,
    // int32 count, then per entry int32 kind, uint8 is-instrument and the name, path, info, version and SDK
    // version as NUL-terminated texts.
    void FlattenAvailable(PBuffer* out);
    // Replaces the list with the record's entries; every instrument's definition file is loaded into the
    // instrument database. -1 at a wrong tag or version (the list is left as it was) or when the data ends
    // early (the entries read so far stay).
    int32_t ReadAvailable(PBuffer* in);
    // The older forms, read once at start-up: the 'VST3' list ("vst3plugins": uint8 version 1 or 2, int16
    // count, five texts per entry and from version 2 an is-instrument byte) and the message list
    // ("vstiplugins": repeated "path", "name" and "info" texts). Entries are added to the list.
    int32_t ReadLegacyVST3List(PBuffer* in);
    void ReadLegacyVSTList(const PMessage& list);
    static constexpr uint32_t kAvailableTag = 0x41766149;  // 'AvaI'
    static constexpr uint32_t kLegacyVST3Tag = 0x56535433; // 'VST3'

    PLock* GetLock() { return &fLock; }

    static constexpr uint32_t kInstanceTag = 0x494D696E;   // 'IMin'
    static constexpr uint32_t kEffectListTag = 0x46585175; // 'FXQu'
    static constexpr uint8_t kVersion = 1;

private:
    InstrumentManager();

    std::atomic<bool> fSkipStates{false};
    TObjectList<AvailablePluginInfo*> fAvailable; // guarded by fAvailableLock
    PLock fAvailableLock;
    std::mutex fRestorerMutex;
    InstanceRestorer fRestorer;   // guarded by fRestorerMutex
    StateApplier fStateApplier;   // guarded by fRestorerMutex
    InstanceLoader fLoader;       // guarded by fRestorerMutex
    UseCounter fUseCounter;       // guarded by fRestorerMutex
    UseCounter fUseReleaser;      // guarded by fRestorerMutex
    ContextReleaser fReleaser;    // guarded by fRestorerMutex
    InstanceNumberer fNumberer;   // guarded by fRestorerMutex
    ContextWriter fContextWriter; // guarded by fRestorerMutex
    ContextReader fContextReader; // guarded by fRestorerMutex
    TObjectList<LoadedPluginInfo*> fLoaded;
    PLock fLock;
};

// Reads an effect list record at in's cursor into list (emptied first). 0; -1 when the data ends before the
// tag or version, or the tag or version is wrong, or the count cannot fit in the data (list left empty).
int32_t ReadEffectList(TObjectList<FXInformation*>* list, PBuffer* in);
// Appends the effect list record of list.
void WriteEffectList(const TObjectList<FXInformation*>& list, PBuffer* out);
