#pragma once

#include "fileio/AudioClipRequests.h"
#include "framework/PString.h"
#include "model/phrase/AudioSampleSource.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class AudioFile;

// The process-wide register of the audio clips that audio phrases and tracks play. A clip is known by a
// small id; the pool keeps its file name and the clip decoded at the pool's rate. Names beginning with '#'
// are built in: "#audio220Hz" is a ten-second 220 Hz test tone, others get a clip only through SetAudioFile.
//
// Thread-safe. Files decode outside the lock; clips are shared read-only, so a renderer that holds one keeps
// it while the pool decodes the file again at a new rate or the clip is replaced.
//
// The audio thread (inside a RealTimeScope) never takes the lock: every change publishes an immutable table
// of the entries, which GetClip and AddSample read there. Its clips hold no reference (counting one could
// leave the audio thread freeing a clip); a table replaced is freed once no real-time scope is open, so the
// samples stay valid to the end of the audio thread's block. There AddSample only finds entries and GetClip
// reports an entry still decoding as failed; what they do not find (a name not added yet, an entry whose clip
// was let go) they ask the pool's loader thread to decode, so the phrase sounds from a later block on. What
// was asked for before a Clear is not decoded after it: the new pool gets only what is asked of it.
class AudioSamplePool final : public AudioSampleSource
{
public:
    static constexpr int32_t kDefaultSampleRate = 48000;
    static constexpr float kTestToneFrequency = 220.0f;
    static constexpr int32_t kTestToneSeconds = 10;

    // The pool of the process, made on first use.
    static AudioSamplePool* Get();

    // Pools of their own are for tests; the program uses Get().
    AudioSamplePool() = default;
    // Stops the loader, waiting for a decode that is under way.
    ~AudioSamplePool();
    AudioSamplePool(const AudioSamplePool&) = delete;
    AudioSamplePool& operator=(const AudioSamplePool&) = delete;

    // The id of the entry named name (compared byte for byte; null matches the empty name), or of a new entry
    // whose file is decoded first. A file that is missing or does not decode still gets an entry, holding the
    // failed clip. One name gives one entry, also when two threads add it at once.
    int32_t AddSample(const char* name) override;
    // The clip of id: decoded, failed (see its status), or null when no entry has the id or a built-in name
    // has no clip. Waits while the entry's file is decoding.
    std::shared_ptr<const AudioFile> GetAudioFile(int32_t id);
    // Stores clip in the entry id; the clip held before goes when its last user lets go.
    void SetAudioFile(int32_t id, std::shared_ptr<const AudioFile> clip);
    // The waveform drawing's peak envelope of id, kept with the entry until the rate changes.
    std::shared_ptr<const AudioFile> GetPeakEnvelope(int32_t id);
    void SetPeakEnvelope(int32_t id, std::shared_ptr<const AudioFile> envelope);
    // Decodes every entry's file again at rate, beside the clips in use, and swaps the new ones in. Built-in
    // clips other than the test tone are dropped (their makers store them again).
    void SetSampleRate(int32_t rate);
    // 0 until the first AddSample or SetSampleRate.
    int32_t GetSampleRate();
    // Removes every entry; ids keep counting up. The loader drops the audio thread's requests made before.
    void Clear();
    // The name of id, empty when none has it.
    PString GetName(int32_t id);
    // Every entry as diagnostic text, under the pool's lock: id, name and the number of holders of its clip
    // (the pool's own included, 0 without a clip), then the clip's and the envelope's dumps.
    PString Dump();

    AudioClipState GetClip(int32_t id, AudioClip* clip) override;
    void SetProgressCallback(ProgressCallback callback, void* userData) override;

    // The loader thread runs while someone plays through the pool (each AudioRenderer holds it): the first
    // hold starts it, the last release stops it, waiting for a decode under way, so that no thread of the
    // pool outlives the plug-in or the engine that used it. Requests made while no loader runs wait for the
    // next hold; those still waiting when it stops are dropped. Not from the audio thread.
    void HoldLoader();
    void ReleaseLoader();
    // Stops the loader whatever the holds (the plug-in module's unload); a later release does nothing.
    void EndLoader();

    // Called on the decoding thread before each file decodes, whoever asked for it; checks use it to see that
    // no file decodes on the audio thread. Null removes it.
    using DecodeObserver = void (*)(void* userData, const char* name);
    void SetDecodeObserver(DecodeObserver observer, void* userData);

private:
    struct TableEntry
    {
        int32_t id = 0;
        PString name;
        std::shared_ptr<const AudioFile> clip; // null while decoding
        // No clip, though the file could give one: the audio thread asks the loader for it.
        bool reloadable = false;
    };
    struct ClipTable
    {
        std::vector<TableEntry> entries;
        uint64_t era = 0; // the clears before it was published: the era of the requests made from it
    };

    // Caller holds fLock.
    void PublishLocked();
    // Frees the tables replaced, once the audio thread cannot read them any more. Not under fLock.
    void ReclaimTables();
    AudioClipState GetClipRealTime(int32_t id, AudioClip* clip);
    int32_t FindSampleRealTime(const char* name);
    // The loader thread: decodes what the audio thread asked for.
    void RunLoader();
    void ReloadForAudioThread(int32_t id, uint64_t era);
    // Caller holds fLoaderLock.
    void StopLoaderLocked();

    struct Entry
    {
        int32_t id = 0;
        PString name;
        bool nullName = false;
        std::shared_ptr<const AudioFile> clip;
        std::shared_ptr<const AudioFile> peakEnvelope;
        bool loading = false;
        // Counts the clips stored with SetAudioFile: a rate change that decoded meanwhile leaves such a clip.
        uint64_t storedClips = 0;
        // A reload the audio thread asked for failed at this rate: it does not ask again until the rate
        // changes or a clip is stored.
        bool reloadFailed = false;
    };

    Entry* Find(int32_t id);
    // showProgress: through the progress callback (the loader thread decodes without it). With era, adds
    // nothing (and gives 0) once the pool was cleared since then.
    int32_t AddSampleEntry(const char* name, bool showProgress, std::optional<uint64_t> era = std::nullopt);
    std::shared_ptr<const AudioFile> FindAudioFile(int32_t id, bool showProgress);
    // Decodes the file of entry id (marked loading) outside the lock, again when the rate changed meanwhile,
    // and stores the result; a failed decode is stored only with keepFailure (a first load keeps it, to say
    // what went wrong; a reload leaves no clip). Called and returns with lock held.
    void LoadEntry(std::unique_lock<std::mutex>& lock, int32_t id, const PString& name, bool keepFailure,
                   bool showProgress);
    // The clip a name stands for at rate: a decoded file, the test tone, or null.
    std::shared_ptr<const AudioFile> MakeClip(const PString& name, bool nullName, int32_t rate,
                                              bool showProgress);

    std::mutex fLock;
    std::condition_variable fLoaded;
    int32_t fLastId = 0;
    int32_t fSampleRate = 0;
    // Counts rate changes, so that a decode started before one is done again.
    uint64_t fRateGeneration = 0;
    uint64_t fClears = 0;
    std::vector<Entry> fEntries;
    ProgressCallback fProgressCallback = nullptr;
    void* fProgressUserData = nullptr;
    DecodeObserver fDecodeObserver = nullptr;
    void* fDecodeObserverData = nullptr;

    std::atomic<const ClipTable*> fTable{nullptr};
    std::vector<std::unique_ptr<const ClipTable>> fRetiredTables; // under fLock
    std::unique_ptr<const ClipTable> fCurrentTable;               // under fLock

    AudioClipRequests fRequests;
    std::atomic<bool> fStopping{false};
    // Apart from fLock, which the loader takes while it decodes: the stop joins it under this one.
    std::mutex fLoaderLock;
    int32_t fLoaderHolds = 0; // under fLoaderLock
    std::thread fLoader;      // under fLoaderLock
};

// Makes the process's pool the audio sample source of the phrase model.
void InstallAudioSamplePool();
