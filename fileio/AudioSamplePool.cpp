#include "fileio/AudioSamplePool.h"

#include "fileio/AudioFile.h"
#include "framework/RealTimeScope.h"

#include <pthread.h>

#include <algorithm>
#include <string_view>
#include <system_error>

namespace
{

constexpr std::string_view kTestToneName = "#audio220Hz";

bool IsBuiltInName(const PString& name)
{
    return name.String()[0] == '#';
}

// The file's own name, for the progress texts.
const char* LeafName(const PString& path)
{
    const char* text = path.String();
    const char* leaf = text;
    for (const char* c = text; *c != 0; ++c)
        if (*c == '/' || *c == '\\') leaf = c + 1;
    return leaf;
}

} // namespace

AudioSamplePool* AudioSamplePool::Get()
{
    static AudioSamplePool pool;
    return &pool;
}

AudioSamplePool::~AudioSamplePool()
{
    EndLoader();
    fTable.store(nullptr);
}

void AudioSamplePool::HoldLoader()
{
    std::lock_guard<std::mutex> guard(fLoaderLock);
    // Counted first: a hold while no thread runs (one could not be had before) tries to start it again.
    ++fLoaderHolds;
    if (fLoader.joinable()) return;
    fStopping.store(false);
    try
    {
        fLoader = std::thread([this] { RunLoader(); });
        // Named here rather than by the thread itself, so that it has its name once the hold returns.
        pthread_setname_np(fLoader.native_handle(), "clip loader");
    }
    catch (const std::system_error&)
    {
        // No thread to be had: what the audio thread asks for waits, and plays once the editor loads it.
    }
}

void AudioSamplePool::ReleaseLoader()
{
    std::lock_guard<std::mutex> guard(fLoaderLock);
    if (fLoaderHolds == 0 || --fLoaderHolds > 0) return;
    StopLoaderLocked();
}

void AudioSamplePool::EndLoader()
{
    std::lock_guard<std::mutex> guard(fLoaderLock);
    fLoaderHolds = 0;
    StopLoaderLocked();
}

void AudioSamplePool::StopLoaderLocked()
{
    if (!fLoader.joinable()) return;
    fStopping.store(true);
    fRequests.Wake();
    fLoader.join();
    // A later hold starts with what is asked for from then on, not with the files of a session gone by.
    AudioClipRequests::Request request;
    while (fRequests.Take(&request))
    {
    }
}

void AudioSamplePool::RunLoader()
{
    AudioClipRequests::Request request;
    for (;;)
    {
        fRequests.Wait();
        if (fStopping.load()) return;
        while (fRequests.Take(&request))
        {
            if (fStopping.load()) return;
            // No progress: the window whose callback is installed may be gone by the time a file decodes
            // here.
            if (request.id != 0)
                ReloadForAudioThread(request.id, request.era);
            else
                AddSampleEntry(request.name.c_str(), false, request.era);
            ReclaimTables();
        }
    }
}

void AudioSamplePool::ReloadForAudioThread(int32_t id, uint64_t era)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (era != fClears) return;
        const Entry* entry = Find(id);
        // Asked again before the table showed the first answer, or stored meanwhile: nothing to do.
        if (entry == nullptr || entry->loading || entry->clip != nullptr || entry->reloadFailed) return;
    }
    if (FindAudioFile(id, false) != nullptr) return;
    // A file that does not decode now is not decoded again for every block that asks.
    std::lock_guard<std::mutex> lock(fLock);
    Entry* entry = Find(id);
    if (entry != nullptr && entry->clip == nullptr && !entry->loading)
    {
        entry->reloadFailed = true;
        PublishLocked();
    }
}

void AudioSamplePool::PublishLocked()
{
    auto table = std::make_unique<ClipTable>();
    table->entries.reserve(fEntries.size());
    for (const Entry& entry : fEntries)
    {
        const bool reloadable = !entry.loading && entry.clip == nullptr && !entry.nullName &&
                                !IsBuiltInName(entry.name) && !entry.reloadFailed;
        table->entries.push_back({entry.id, entry.name, entry.loading ? nullptr : entry.clip, reloadable});
    }
    table->era = fClears;
    fTable.store(table.get(), std::memory_order_release);
    if (fCurrentTable != nullptr) fRetiredTables.push_back(std::move(fCurrentTable));
    fCurrentTable = std::move(table);
}

void AudioSamplePool::ReclaimTables()
{
    if (RealTimeScope::IsRealTimeThread()) return;
    std::vector<std::unique_ptr<const ClipTable>> retired;
    {
        std::lock_guard<std::mutex> lock(fLock);
        retired.swap(fRetiredTables);
    }
    if (retired.empty()) return;
    RealTimeScope::WaitForOpenScopes();
    // retired goes here: the clips only these tables still held are freed on this thread.
}

AudioClipState AudioSamplePool::GetClipRealTime(int32_t id, AudioClip* clip)
{
    const ClipTable* table = fTable.load(std::memory_order_acquire);
    if (table == nullptr) return AudioClipState::kUnknownId;
    for (const TableEntry& entry : table->entries)
    {
        if (entry.id != id) continue;
        const AudioFile* file = entry.clip.get();
        if (entry.reloadable) fRequests.PostEntry(id, table->era);
        if (file == nullptr || file->Status() != audio_status::kOk) return AudioClipState::kFailed;
        if (clip != nullptr)
        {
            // No reference: the table keeps the clip until the audio thread's block has ended.
            clip->samples =
                std::shared_ptr<const float>(std::shared_ptr<const float>(), file->Samples().data());
            clip->frames = file->FrameCount();
            clip->channels = file->Channels();
            clip->sampleRate = file->SampleRate();
        }
        return AudioClipState::kReady;
    }
    return AudioClipState::kUnknownId;
}

int32_t AudioSamplePool::FindSampleRealTime(const char* name)
{
    if (name == nullptr) return 0;
    const std::string_view key(name);
    const ClipTable* table = fTable.load(std::memory_order_acquire);
    if (table != nullptr)
        for (const TableEntry& entry : table->entries)
            if (entry.name.View() == key) return entry.id;
    // Other built-in names get their clips from their makers, not from a file.
    if (key.empty() || (key[0] == '#' && key != kTestToneName)) return 0;
    // Stamped with the table's era: a Clear since that table makes the request stale, however late it is
    // posted or served.
    fRequests.PostName(name, table != nullptr ? table->era : 0);
    return 0;
}

AudioSamplePool::Entry* AudioSamplePool::Find(int32_t id)
{
    auto it = std::find_if(fEntries.begin(), fEntries.end(), [id](const Entry& e) { return e.id == id; });
    return it == fEntries.end() ? nullptr : &*it;
}

std::shared_ptr<const AudioFile> AudioSamplePool::MakeClip(const PString& name, bool nullName, int32_t rate,
                                                           bool showProgress)
{
    if (nullName) return nullptr;
    if (IsBuiltInName(name))
    {
        if (name.View() != kTestToneName) return nullptr;
        auto tone = std::make_shared<AudioFile>(
            static_cast<size_t>(kTestToneSeconds) * static_cast<size_t>(rate), 2, rate);
        tone->MakeSine(kTestToneFrequency);
        return tone;
    }

    ProgressCallback callback = nullptr;
    void* userData = nullptr;
    DecodeObserver observer = nullptr;
    void* observerData = nullptr;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (showProgress)
        {
            callback = fProgressCallback;
            userData = fProgressUserData;
        }
        observer = fDecodeObserver;
        observerData = fDecodeObserverData;
    }
    if (observer != nullptr) observer(observerData, name.String());
    void* handle = nullptr;
    if (callback != nullptr)
    {
        const PString text = PString::Format("['wait'] Loading [m]%s", LeafName(name));
        handle = callback(0, userData, nullptr, text.String(), -1.0f);
    }
    auto clip = std::make_shared<AudioFile>(name.String(), rate);
    if (handle != nullptr)
    {
        const char* format = clip->Status() == audio_status::kOk ? "['chck'] Loaded [m]%s"
                             : clip->Status() == audio_status::kFileMissing
                                 ? "['warn'] File does not exist:[m]%s"
                                 : "['warn'] Error loading [m]%s";
        const PString text = PString::Format(format, name.String());
        callback(1, userData, handle, text.String(), -1.0f);
    }
    return clip;
}

void AudioSamplePool::LoadEntry(std::unique_lock<std::mutex>& lock, int32_t id, const PString& name,
                                bool keepFailure, bool showProgress)
{
    std::shared_ptr<const AudioFile> clip;
    for (;;)
    {
        const int32_t rate = fSampleRate;
        const uint64_t generation = fRateGeneration;
        lock.unlock();
        clip = MakeClip(name, false, rate, showProgress);
        lock.lock();
        if (generation == fRateGeneration) break;
    }
    if (!keepFailure && clip != nullptr && clip->Status() != audio_status::kOk) clip.reset();
    // The entry may have gone with Clear, or received a clip through SetAudioFile meanwhile.
    Entry* entry = Find(id);
    if (entry != nullptr && entry->loading)
    {
        entry->clip = std::move(clip);
        entry->loading = false;
        PublishLocked();
    }
    fLoaded.notify_all();
}

int32_t AudioSamplePool::AddSample(const char* name)
{
    // The audio thread finds what was loaded and leaves the rest to the loader; it never decodes.
    if (RealTimeScope::IsRealTimeThread()) return FindSampleRealTime(name);
    const int32_t id = AddSampleEntry(name, true);
    ReclaimTables();
    return id;
}

int32_t AudioSamplePool::AddSampleEntry(const char* name, bool showProgress, std::optional<uint64_t> era)
{
    const bool nullName = name == nullptr;
    const PString key(nullName ? "" : name);
    std::unique_lock<std::mutex> lock(fLock);
    if (era.has_value() && *era != fClears) return 0;
    auto it = std::find_if(fEntries.begin(), fEntries.end(),
                           [&](const Entry& e) { return e.name.View() == key.View(); });
    if (it != fEntries.end()) return it->id;
    if (fSampleRate == 0) fSampleRate = kDefaultSampleRate;

    // The entry goes in before its file decodes, so that a second thread adding the same name finds it (and
    // waits for the clip when it asks for it) instead of decoding the file again.
    Entry entry;
    entry.id = ++fLastId;
    entry.name = key;
    entry.nullName = nullName;
    const bool decodes = !nullName && !IsBuiltInName(key);
    entry.loading = decodes;
    if (!decodes) entry.clip = MakeClip(key, nullName, fSampleRate, false); // the tone is quick to make
    const int32_t id = entry.id;
    fEntries.push_back(std::move(entry));
    PublishLocked();
    if (decodes) LoadEntry(lock, id, key, true, showProgress);
    return id;
}

std::shared_ptr<const AudioFile> AudioSamplePool::GetAudioFile(int32_t id)
{
    std::shared_ptr<const AudioFile> file = FindAudioFile(id, true);
    ReclaimTables();
    return file;
}

std::shared_ptr<const AudioFile> AudioSamplePool::FindAudioFile(int32_t id, bool showProgress)
{
    std::unique_lock<std::mutex> lock(fLock);
    Entry* entry = Find(id);
    while (entry != nullptr && entry->loading)
    {
        fLoaded.wait(lock);
        entry = Find(id);
    }
    if (entry == nullptr) return nullptr;
    if (entry->clip == nullptr && !entry->nullName && !IsBuiltInName(entry->name))
    {
        // A clip taken away with SetAudioFile(id, null), or one whose reload at a new rate failed: decode the
        // file again. A failure now leaves no clip, and the caller gets null.
        entry->loading = true;
        // The audio thread sees the entry decoding, and does not ask for it meanwhile.
        PublishLocked();
        const PString name = entry->name;
        LoadEntry(lock, id, name, false, showProgress);
        entry = Find(id);
        if (entry == nullptr) return nullptr;
    }
    return entry->clip;
}

void AudioSamplePool::SetAudioFile(int32_t id, std::shared_ptr<const AudioFile> clip)
{
    std::shared_ptr<const AudioFile> old;
    {
        std::lock_guard<std::mutex> lock(fLock);
        Entry* entry = Find(id);
        if (entry == nullptr) return;
        old = std::move(entry->clip);
        entry->clip = std::move(clip);
        entry->loading = false;
        entry->reloadFailed = false;
        ++entry->storedClips;
        PublishLocked();
    }
    fLoaded.notify_all();
    ReclaimTables();
    // old is released here, outside the lock.
}

std::shared_ptr<const AudioFile> AudioSamplePool::GetPeakEnvelope(int32_t id)
{
    std::lock_guard<std::mutex> lock(fLock);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->peakEnvelope : nullptr;
}

void AudioSamplePool::SetPeakEnvelope(int32_t id, std::shared_ptr<const AudioFile> envelope)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Entry* entry = Find(id)) entry->peakEnvelope = std::move(envelope);
}

void AudioSamplePool::SetSampleRate(int32_t rate)
{
    struct Pending
    {
        int32_t id;
        PString name;
        bool nullName;
        uint64_t storedClips;
    };
    std::vector<Pending> pending;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (rate == fSampleRate || rate <= 0) return;
        fSampleRate = rate;
        generation = ++fRateGeneration;
        for (Entry& entry : fEntries)
        {
            entry.peakEnvelope.reset();
            entry.reloadFailed = false;
            // An entry still decoding notices the change and decodes again itself.
            if (!entry.loading) pending.push_back({entry.id, entry.name, entry.nullName, entry.storedClips});
        }
    }
    for (const Pending& item : pending)
    {
        std::shared_ptr<const AudioFile> clip = MakeClip(item.name, item.nullName, rate, true);
        // A file that no longer decodes leaves no clip: the next request tries again and gets null.
        if (clip != nullptr && clip->Status() != audio_status::kOk) clip.reset();
        std::lock_guard<std::mutex> lock(fLock);
        // A later rate change rebuilds everything itself.
        if (generation != fRateGeneration) break;
        Entry* entry = Find(item.id);
        // A clip stored with SetAudioFile while this one decoded is newer than the file: it stays.
        if (entry != nullptr && !entry->loading && entry->storedClips == item.storedClips)
        {
            entry->clip.swap(clip);
            // An envelope drawn meanwhile was drawn from the clip just replaced.
            entry->peakEnvelope.reset();
            PublishLocked();
        }
        // clip now holds the old one: released after the lock, when no renderer holds it any more.
    }
    ReclaimTables();
}

int32_t AudioSamplePool::GetSampleRate()
{
    std::lock_guard<std::mutex> lock(fLock);
    return fSampleRate;
}

void AudioSamplePool::Clear()
{
    std::vector<Entry> old;
    {
        std::lock_guard<std::mutex> lock(fLock);
        old.swap(fEntries);
        ++fClears;
        PublishLocked();
    }
    fLoaded.notify_all();
    ReclaimTables();
}

PString AudioSamplePool::GetName(int32_t id)
{
    std::lock_guard<std::mutex> lock(fLock);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->name : PString();
}

AudioClipState AudioSamplePool::GetClip(int32_t id, AudioClip* clip)
{
    if (RealTimeScope::IsRealTimeThread()) return GetClipRealTime(id, clip);
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (Find(id) == nullptr) return AudioClipState::kUnknownId;
    }
    std::shared_ptr<const AudioFile> file = GetAudioFile(id);
    if (file == nullptr || file->Status() != audio_status::kOk) return AudioClipState::kFailed;
    if (clip != nullptr)
    {
        // The samples share the clip's ownership: holding them keeps the whole clip.
        clip->samples = std::shared_ptr<const float>(file, file->Samples().data());
        clip->frames = file->FrameCount();
        clip->channels = file->Channels();
        clip->sampleRate = file->SampleRate();
    }
    return AudioClipState::kReady;
}

void AudioSamplePool::SetDecodeObserver(DecodeObserver observer, void* userData)
{
    std::lock_guard<std::mutex> lock(fLock);
    fDecodeObserver = observer;
    fDecodeObserverData = userData;
}

void AudioSamplePool::SetProgressCallback(ProgressCallback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(fLock);
    fProgressCallback = callback;
    fProgressUserData = userData;
}

void InstallAudioSamplePool()
{
    SetAudioSampleSource(AudioSamplePool::Get());
}
