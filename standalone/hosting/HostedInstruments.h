#pragma once

#include "framework/PLock.h"
#include "library/Instrument.h"
#include "library/InstrumentManager.h"
#include "playback/HostedInstrumentSink.h"
#include "standalone/hosting/HostedEffectProcessor.h"
#include "standalone/hosting/HostedRenderBuffers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class PBuffer;
class VST2Plugin;
class VST3Plugin;
class VQMIDIEventList;

// The standalone's loaded plug-in instances (VST3 and VST2): loaded through the roster on the main thread,
// shared by reference count, tied to a context (a composition's key or a preview slot) and found by
// instrument_id. The render thread feeds and renders the running instruments each block and runs their effect
// chains; the song renderer and the note routing hand events to them as the playback sink. Each instance is
// also entered in the instrument registry, which stores it with the tracks that play on it.
class HostedInstruments : public HostedInstrumentSink, public HostedEffectProcessor
{
public:
    static constexpr instrument_id kVST2Kind = 0x20000000;
    static constexpr instrument_id kVST3Kind = 0x30000000;
    static constexpr instrument_id kEffectBit = 0x80000000;
    static constexpr instrument_id kPreviewBit = 0x08000000;
    static constexpr int64_t kPreviewContext = -61440;

    static constexpr uint32_t kContextTag = 0x494D6378; // 'IMcx'
    static constexpr uint8_t kContextVersion = 1;

    // Shown while instances load: code 0 opens a progress display for the text and answers its handle
    // (progress -1: no measure), code 1 ends it with the text, code 2 closes it.
    using LoadProgressCallback = int64_t (*)(int32_t code, void* user, int64_t handle, const char* text,
                                             float progress);

    static HostedInstruments* Get();
    ~HostedInstruments() override;

    // Loads the module as a started instance. fixedId: the id to take (its low byte cleared), 0 for a new
    // number. 0 when it could not be loaded.
    instrument_id LoadInstance(const char* path, int64_t context, instrument_id fixedId);
    void AddReference(instrument_id id);
    // One reference less; the last one releases the effects of the chain and deletes the instance.
    void ReleaseInstance(instrument_id id);
    int32_t CountLoaded();
    // The instances that play as instruments (no effects, no preview slots' instances, no silent records), in
    // load order.
    std::vector<instrument_id> PlayingInstruments();
    // A preview slot's instance (slot: the slot's target code, a preview context) of a plug-in of the
    // available list, with the state the settings kept for the slot (size 0: none) and its output gain. 0
    // when the plug-in is not on the list or does not load.
    instrument_id LoadPreviewInstance(const char* path, int64_t slot, const uint8_t* state, int32_t size,
                                      float gain);
    // The instance's output gain; a negative or non-finite one is refused.
    void SetGain(instrument_id id, float gain);
    // 0 for an id that is not a playing instance.
    float GetGain(instrument_id id);
    // Lets go of every instance of a composition's context, whatever its count, with the effects of their
    // chains: the composition was closed and nothing can name them again. Context 0 and the preview slots'
    // contexts are never released this way. The number of instances released.
    int32_t ReleaseContext(int64_t context);
    // Lets go of every preview slot's instance: the editor that owned the slots is gone. The number released.
    int32_t ReleasePreviewInstances();
    // The contexts of the preview slots: kPreviewContext and the 255 after it.
    static bool IsPreviewContext(int64_t context)
    {
        return context >= kPreviewContext && context <= kPreviewContext + 255;
    }
    // The VST3 instance of the id (low byte ignored), or null.
    VST3Plugin* GetPluginObject(instrument_id id);
    // The VST2 instance of the id (low byte ignored), or null.
    VST2Plugin* GetVST2Object(instrument_id id);
    std::string GetPath(instrument_id id);
    // The plug-in's own name (the path's leaf for a silent record); empty for an id that is not loaded.
    std::string GetDisplayName(instrument_id id);
    // Moves the instance to another context (a composition's key or a preview slot).
    void SetContext(instrument_id id, int64_t context);
    // 0 for an id that is not loaded.
    int64_t GetContext(instrument_id id);
    // True when an instance of the context has changed since its state was last read or written.
    bool IsContextModified(int64_t context);
    // Null takes the callback away.
    void SetLoadProgressCallback(LoadProgressCallback callback, void* user);
    // While it lives, the instances' loads show in a window's feedback (a song's load progress callback:
    // kind 0 adds an entry, 1 updates it, 2 removes it) instead of the load-progress callback; the entries
    // it opened are closed when it goes.
    class ShownLoadProgress
    {
    public:
        // Null feedback changes nothing.
        ShownLoadProgress(HostedInstruments& instruments, InstrumentManager::LoadFeedback feedback,
                          void* user);
        ~ShownLoadProgress();
        ShownLoadProgress(const ShownLoadProgress&) = delete;
        ShownLoadProgress& operator=(const ShownLoadProgress&) = delete;

    private:
        static int64_t Forward(int32_t code, void* data, int64_t handle, const char* text, float progress);
        HostedInstruments& fInstruments;
        InstrumentManager::LoadFeedback fFeedback;
        void* fUser;
        LoadProgressCallback fPrevious = nullptr;
        void* fPreviousUser = nullptr;
        std::vector<void*> fOpened;
    };
    int32_t GetReferenceCount(instrument_id id);
    // 0 when fewer than two instances (of the context, when not 0) share this one's path; else its number
    // among them, from 1 in list order.
    int32_t GetInstanceNumberFor(instrument_id id, int64_t context);
    std::vector<uint8_t> GetInstanceState(instrument_id id);
    void SetInstanceState(instrument_id id, const void* data, int32_t size);
    // Takes the list over; deleted when the id is not loaded.
    void SetEffectList(instrument_id id, TObjectList<FXInformation*>* effects);
    // A copy of the instance's effect chain in processing order; false (out emptied) when the id is not
    // loaded or the instance has no chain.
    bool CopyEffectList(instrument_id id, std::vector<FXInformation>* out);
    // Opens the instance's editor window (VST3 or VST2); nothing for an id that is not loaded. A cookie (the
    // selector whose Edit opened it) is handed back with the programs a VST2 plug-in switches to itself.
    void OpenEditor(instrument_id id, void* cookie = nullptr);
    // The current program name of the loaded instance id when its plug-in object (VST2 or VST3) is plugin,
    // which may have gone since it was named: false then, and for an id that plays another object or
    // nothing. A VST2 plug-in is asked on the main thread, waiting; a VST3 plug-in's last reported program
    // is read.
    bool GetProgramName(instrument_id id, const void* plugin, std::string* name);
    void SuspendAll();
    // After a device switch, on the main thread: every suspended instrument is set up for the new device's
    // rate and block size (0 keeps its own) and then resumed; so is every effect whose rate or block size
    // differs (the others are left running as they are).
    void ResumeAll(int32_t sampleRate, int32_t blockFrames);
    // A device switch, from the thread that changes the device: the instruments render silence from now on,
    // and their suspension (SuspendAll) is handed to the main thread, which runs it at once when it is the
    // caller. Never waits for the main thread.
    void RestForDeviceSwitch();
    // The new device is open, from the thread that changes the device before it starts it: the instruments'
    // set-up at its rate and block size (ResumeAll with them) runs on the main thread, at once when that is
    // the caller, else handed to it and waited for, however long a busy main thread takes to get to it, so
    // that the device's first block finds them set up. The wait ends early, saying so on stderr, only when
    // the main thread sits in a wait of its own for a second without getting to it (it may be waiting for
    // the caller), or when the set-up has run for two seconds (a plug-in that hangs in it): they sound from
    // its end. A set-up that a later switch overtook before it ran is skipped. Without an application there
    // is no main thread, and both run on the caller's thread; once the main thread's queue has stopped (the
    // program ends) the instruments stay silent and nothing is waited for.
    void SetUpForDevice(int32_t sampleRate, int32_t blockFrames);
    // From a switch's rest until the main thread has run the last suspension or set-up handed to it. Any
    // thread.
    bool IsResting() const
    {
        return fSetUpSwitch.load(std::memory_order_acquire) != fLastSwitch.load(std::memory_order_acquire);
    }
    void DecayMeters();
    // The instance's current left and right output levels (what the meters show); false for an id that is
    // not a playing instance (not loaded, or a silent record).
    bool GetLevels(instrument_id id, float& left, float& right);

    // A stored instance of a composition. Only a module the scan or the user added to the available plug-ins
    // is run: any other, and a listed one that fails to load, stays a silent record that keeps its path,
    // state and effects for the next save, and the user is told once per path which of the two it was.
    instrument_id RestoreInstance(instrument_id stored, const char* path, const uint8_t* state, int32_t size,
                                  TObjectList<FXInformation*>* effects, int64_t context);
    // The context record of a composition (or, for kPreviewContext, of every preview slot): int32 'IMcx'
    // (bytes "xcMI"), uint8 version 1, int32 count, then per instance its uint64 context key, int32
    // reference count and its 'IMin' record (the registry's instance record). skipStates writes empty
    // states; a record with states clears the instances' modified flags unless keepModified (a history
    // state is no save).
    void FlattenContext(int64_t context, PBuffer* out, bool skipStates = false, bool keepModified = false);
    // Reads a context record: each instance is restored as RestoreInstance does (only plug-ins of the
    // available list run) and takes the stored reference count; an instance already loaded with the same
    // id, path and context gains that count instead. 0; -1 at a wrong tag or version or a damaged instance
    // record (the instances before it stay). An instance counted again also takes a stored state (an undo
    // to a state that kept them). restored, when given, gets {stored id, id now} of every instance the read
    // restored (not those it only counted again); links gets that of every instance the record names, those
    // counted again included. An effect chain that names an effect by a stored id that changed is pointed
    // at the new one.
    int32_t ReadContext(PBuffer* in, bool skipStates = false,
                        std::vector<std::pair<instrument_id, instrument_id>>* restored = nullptr,
                        InstrumentManager::InstanceLinks* links = nullptr);
    // Makes composition files carry their song's context record: written on save (the instances' modified
    // flags are cleared then), read on load with the song's load progress shown, the restored instances
    // moved into the song's context; and lets the editor release a closed composition's instances
    // (InstrumentManager::ReleaseContext).
    void InstallContextRecords();
    // Makes the registry restore stored instances through RestoreInstance (context 0) and give saved
    // states (a preset made from an instance's state) to the instances.
    void InstallRestorer();
    // Makes plug-in presets copied to a composition's tracks, and copied tracks that want an instance of
    // their own, load their instances here (only plug-ins of the available list run); a copied track's
    // instance takes its source's state; a copy that shares its source's instance adds a reference to it, and
    // a track given another instrument lets go of the reference it held.
    void InstallInstanceLoader();
    // The paths of stored instances left silent so far.
    std::vector<std::string> RefusedPaths();

    // ---- the render thread
    // Empties every instrument's block list and sets its base time.
    void BeginBlock(int64_t blockStart) override;
    // Every running instrument instance adds its block, after its effect chain, to left and right.
    void RenderBlock(int64_t blockStart, int32_t frames, float* left, float* right) override;
    bool ProcessEffect(int32_t effect, float** inputs, float** outputs, int32_t frames) override;

    // ---- HostedInstrumentSink
    bool AppendBlockEvent(uint32_t instrument, int32_t offset, uint8_t kind, uint8_t channel, uint8_t data1,
                          uint8_t data2) override;
    void DropTimedEventsAfter(uint32_t instrument, int64_t time) override;
    bool AppendTimedEvent(uint32_t instrument, int64_t time, uint8_t kind, uint8_t channel, uint8_t data1,
                          uint8_t data2) override;
    bool AppendTimedNote(uint32_t instrument, int64_t time, uint8_t channel, uint8_t note, uint8_t velocity,
                         int32_t length) override;

private:
    struct Entry;
    HostedInstruments();
    Entry* Find(instrument_id id); // fLock held; low byte ignored
    // An effect's part of ResumeAll(rate, frames); fLock held.
    static void SetUpEffect(Entry& entry, int32_t sampleRate, int32_t blockFrames);
    // The next free number under the kind and flag bits; fLock held.
    instrument_id NewId(instrument_id bits);
    void Register(std::unique_ptr<Entry> entry);
    void ClearModified(instrument_id id);
    // Points the effect chains of the instances just read at the new ids of effects that could not keep
    // their stored ones.
    void RemapEffects(const std::vector<std::pair<instrument_id, instrument_id>>& read);
    // Releases every instance whose context owned() accepts, whatever its count.
    int32_t ReleaseWhere(const std::function<bool(int64_t context)>& owned);
    int32_t ReadSongContext(PBuffer* in, int64_t context, InstrumentManager::LoadFeedback feedback,
                            void* user, InstrumentManager::InstanceLinks* links);

    PLock fLock;
    std::vector<std::unique_ptr<Entry>> fLoaded;   // guarded by fLock
    int32_t fNextNumber = 1;                       // guarded by fLock
    std::set<std::string> fRefused;                // guarded by fLock
    LoadProgressCallback fProgress = nullptr;      // guarded by fLock
    void* fProgressUser = nullptr;                 // guarded by fLock
    std::unique_ptr<HostedRenderBuffers> fBuffers; // guarded by fLock; made with the first entry
    // Device switches: the number of the last rest or set-up handed on, and of the last set-up run.
    std::atomic<uint64_t> fLastSwitch{0};
    std::atomic<uint64_t> fSetUpSwitch{0};
};
