#include "model/song/CompositionHistory.h"

#include "framework/FourCC.h"
#include "framework/PFile.h"
#include "framework/SafeFileWriter.h"
#include "model/song/Song.h"
#include "platform/os/PlatformAlert.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>
#include <sys/stat.h>

namespace
{
// The index holds at most kMaxRecords records (and a partial one); the last-session file one path.
constexpr int64_t kMaxIndexFileSize = int64_t(CompositionHistory::kMaxRecords + 1) * HistoryEntry::kSize;
constexpr int64_t kMaxLastSessionFileSize = 1 << 16;

constexpr int32_t kMaxNextId = 10000000;
// States from this size on are kept packed in memory; the small ones (short songs) as they are.
constexpr int32_t kPackStatesFrom = 64 * 1024;
constexpr uint32_t kPackedStateMarker = FourCC("HSpk");
// Branch chains deeper than this (only a crafted index holds them) are cut rather than recursed into.
constexpr int kMaxBranchDepth = 256;

void PutInt32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetUInt32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void Alert(const char* caption, const char* format, const PString& path)
{
    vq::os::PlatformAlert(vq::os::AlertKind::Warning, caption, PString::Format(format, path.String()).View());
}

void RemoveFile(const PString& path)
{
    PFile file(path, file_mode::kRead);
    if (file.Status() == 0 && file.IsFile()) file.Remove();
}
} // namespace

HistoryTime HistoryTime::Now()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void HistoryEntry::SetLabel(const char* text)
{
    std::memset(label, 0, sizeof(label));
    if (text != nullptr) std::strncpy(label, text, kLabelSize - 1);
}

void HistoryEntry::SetTime(const HistoryTime& time)
{
    year = static_cast<uint8_t>(time.year - 1900);
    month = static_cast<uint8_t>(time.month);
    day = static_cast<uint8_t>(time.day);
    hour = static_cast<uint8_t>(time.hour);
    minute = static_cast<uint8_t>(time.minute);
    second = static_cast<uint8_t>(time.second);
}

void HistoryEntry::Encode(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    PutInt32(out, static_cast<uint32_t>(id));
    PutInt32(out + 4, chainId);
    out[24] = flags;
    out[25] = year;
    out[26] = month;
    out[27] = day;
    out[28] = hour;
    out[29] = minute;
    out[30] = second;
    std::memcpy(out + 31, label, kLabelSize - 1);
}

HistoryEntry HistoryEntry::Decode(const uint8_t* in)
{
    HistoryEntry entry;
    entry.id = static_cast<int32_t>(GetUInt32(in));
    entry.chainId = GetUInt32(in + 4);
    entry.flags = in[24] & kStartsBranch;
    entry.year = in[25];
    entry.month = in[26];
    entry.day = in[27];
    entry.hour = in[28];
    entry.minute = in[29];
    entry.second = in[30];
    std::memcpy(entry.label, in + 31, kLabelSize - 1);
    entry.label[kLabelSize - 1] = 0;
    return entry;
}

CompositionHistory::CompositionHistory()
{
    ResetTable();
}

CompositionHistory& CompositionHistory::Get()
{
    static CompositionHistory* store = new CompositionHistory; // lives as long as the process
    return *store;
}

void CompositionHistory::ResetTable()
{
    // A run begun in the history of another composition has nothing to fold here.
    fCollapseStart = -1;
    // A run of note edits does not outlive the states it was collapsing.
    if (fCollapseOpen) fRecording = fRecordingBeforeCollapse;
    fCollapseOpen = false;
    fEntries.clear();
    fEntries.reserve(128);
    HistoryEntry header;
    header.id = 0;
    header.chainId = 1;
    fEntries.push_back(std::move(header));
}

void CompositionHistory::SetPaths(const char* path)
{
    compositionPath.SetTo(path);
    historyFolder = compositionPath;
    historyFolder += ".history";
    indexPath = historyFolder;
    indexPath += "/index";
}

void CompositionHistory::SetSettingsFolder(const char* folder)
{
    std::lock_guard guard(fLock);
    if (folder != nullptr && settingsFolder != folder) settingsFolder.SetTo(folder);
}

PString CompositionHistory::LastSessionPath() const
{
    PString path = settingsFolder;
    path += "/LastSession.txt";
    return path;
}

PString CompositionHistory::DataFilePath(int32_t id) const
{
    PString path = historyFolder;
    path += PString::Format("/%d", id);
    return path;
}

void CompositionHistory::WriteLastSession(const char* path)
{
    // The path and its zero byte; nothing is reported when it fails.
    WriteFileSafely(LastSessionPath().String(), path, std::strlen(path) + 1);
}

void CompositionHistory::Open(const char* path, bool memoryOnlyFlag)
{
    std::lock_guard guard(fLock);
    if (!compositionPath.IsEmpty()) CloseSession();

    if (path == nullptr || *path == 0)
    {
        memoryOnly = true;
        moveToDiskPending = true;
        ResetTable();
        return;
    }

    memoryOnly = memoryOnlyFlag;
    moveToDiskPending = memoryOnlyFlag;
    SetPaths(path);

    PBuffer index;
    const bool read = index.ReadFile(indexPath.String(), false, kMaxIndexFileSize) == 0;
    if (read && index.Capacity() >= HistoryEntry::kSize)
    {
        // A partial record at the end is ignored; the history continues where it stopped.
        int32_t count = std::min(index.Capacity() / HistoryEntry::kSize, kMaxRecords);
        fEntries.clear();
        fEntries.reserve(count);
        for (int32_t i = 0; i < count; ++i)
            fEntries.push_back(HistoryEntry::Decode(index.Data() + i * HistoryEntry::kSize));
    }
    else
    {
        ResetTable();
        struct stat st;
        // Only an on-disk history writes a fresh index over the old one; a missing index is a new history.
        const bool damaged = !moveToDiskPending && ::lstat(indexPath.String(), &st) == 0;
        if (damaged && !KeepDamagedIndex())
            memoryOnly = true; // nothing of the old history is written over
        else if (!moveToDiskPending)
        {
            CreateDirectoryPath(historyFolder.String());
            WriteFullIndex(false);
        }
    }

    if (!memoryOnly) WriteLastSession(path);
}

bool CompositionHistory::KeepDamagedIndex()
{
    PString kept = indexPath;
    kept += kDamagedIndexSuffix;
    if (std::rename(indexPath.String(), kept.String()) != 0)
    {
        Alert(kDamagedIndexCaption, kDamagedIndexKeptFailedFormat, indexPath);
        return false;
    }
    Alert(kDamagedIndexCaption, kDamagedIndexFormat, kept);

    // The states' own files are still there, named by their ids: the fresh history gives out ids after them.
    int64_t highest = 0;
    PFile listing(historyFolder, file_mode::kRead);
    PString name;
    bool isFolder = false;
    for (int32_t status = listing.GetFirstEntry(&name, "*", &isFolder); status == 0;
         status = listing.GetNextEntry(&name, &isFolder))
    {
        const std::string_view leaf = name.View();
        int64_t id = 0;
        const auto [end, error] = std::from_chars(leaf.data(), leaf.data() + leaf.size(), id);
        if (!isFolder && error == std::errc() && end == leaf.data() + leaf.size() && id > highest &&
            id < kMaxNextId)
            highest = id;
    }
    fEntries[0].chainId = static_cast<uint32_t>(highest + 1);
    return true;
}

void CompositionHistory::CloseSession()
{
    std::lock_guard guard(fLock);
    compositionPath.SetTo("");
    fEntries.clear(); // not even the header: the store is opened again before states are added
    lastFlushTime = 0;
    RemoveFile(LastSessionPath());
}

void CompositionHistory::Unload()
{
    std::lock_guard guard(fLock);
    if (!compositionPath.IsEmpty()) Flush(false);
    compositionPath.SetTo("");
    fEntries.clear();
    fEntries.shrink_to_fit();
    lastFlushTime = 0;
}

void CompositionHistory::OnCompositionSaved(const char* path)
{
    std::lock_guard guard(fLock);
    bool hasPath = path != nullptr && *path != 0;
    if (!moveToDiskPending)
        Open(path, true);
    else if (hasPath)
    {
        moveToDiskPending = false;
        MoveToDisk(path);
    }
}

void CompositionHistory::MoveToDisk(const char* path)
{
    std::lock_guard guard(fLock);
    if (!memoryOnly || path == nullptr || *path == 0) return;
    SetPaths(path);

    // A fresh folder: nothing of an older history at this path may remain.
    CreateDirectoryPath(historyFolder.String());
    PFile folder(historyFolder, file_mode::kRead);
    if (folder.IsFolder()) folder.RemoveDirectoryContents();

    // States whose data lives only in the files just removed cannot follow; the index keeps only states it
    // can still give back.
    bool dropped = false;
    for (size_t i = 1; i < fEntries.size(); ++i)
    {
        if (!fEntries[i].HasData())
        {
            fEntries[i].flags |= HistoryEntry::kMarked;
            dropped = true;
        }
    }
    if (dropped)
    {
        int32_t current = GetCurrentId();
        RemoveMarked(); // still memory-only: their files are gone already
        if (FindIndex(current) < 0) fEntries[0].id = 0;
    }

    memoryOnly = false;
    Flush(true);
    WriteLastSession(path);
}

void CompositionHistory::ClearUntitledHistory()
{
    std::lock_guard guard(fLock);
    PString folder = settingsFolder;
    int cut = -1;
    for (int i = folder.Length() - 1; i >= 0; --i)
    {
        char c = folder.String()[i];
        if (c == '/' || c == '\\')
        {
            cut = i;
            break;
        }
    }
    if (cut < 0) return;
    PString untitled(folder.String(), cut + 1);
    untitled += "Untitled.vqCOMP.history";
    PFile entry(untitled, file_mode::kRead);
    if (entry.IsFolder()) entry.RemoveDirectoryContents();
}

void CompositionHistory::AddState(const char* label, const uint8_t* data, int32_t length)
{
    if (!fRecording) return;
    length = std::max(length, 0);
    PBuffer state(length);
    state.AddBytes(data, length);
    AddState(label, std::move(state));
}

void CompositionHistory::AddState(const char* label, PBuffer&& state)
{
    if (!fRecording) return;
    // The window's looper adds states while the menus and the undo buttons read the table on other threads.
    std::lock_guard guard(fLock);
    // A state read back for an undo is not read again once the song moves on.
    fUnpacked = PBuffer();
    fUnpackedSerial = 0;
    if (fEntries.empty()) ResetTable(); // closed: a store always has its header
    DeleteFollowingStates(GetCurrentId());

    HistoryTime time = clock();
    int32_t now = time.SecondsOfDay();

    if (label != nullptr && label[0] == '*' && fEntries.size() > 1)
    {
        HistoryEntry& last = fEntries.back();
        if (last.label[0] == '*' && now < last.SecondsOfDay() + 2 &&
            std::strncmp(last.label, label, HistoryEntry::kLabelSize - 1) == 0 &&
            std::strlen(label) < static_cast<size_t>(HistoryEntry::kLabelSize))
        {
            Keep(last, std::move(state));
            last.SetTime(time);
            return;
        }
    }

    HistoryEntry& header = fEntries[0];
    HistoryEntry entry;
    entry.id = static_cast<int32_t>(header.chainId);
    header.chainId += 1;
    int32_t currentIndex = FindIndex(header.id);
    entry.chainId = currentIndex > 0 ? fEntries[currentIndex].chainId : 0;
    entry.SetLabel(label);
    entry.SetTime(time);
    Keep(entry, std::move(state));
    fEntries[0].id = entry.id;
    fEntries.push_back(std::move(entry));

    if (!memoryOnly && (now < lastFlushTime || now >= lastFlushTime + 10))
    {
        Flush(false);
        lastFlushTime = now;
    }
}

void CompositionHistory::SetCurrentId(int32_t id)
{
    std::lock_guard guard(fLock);
    if (!fEntries.empty()) fEntries[0].id = id;
}

int32_t CompositionHistory::FindIndex(int32_t id) const
{
    for (size_t i = 1; i < fEntries.size(); ++i)
        if (fEntries[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

int32_t CompositionHistory::GetPreviousId(int32_t id) const
{
    if (id < 0) id = GetCurrentId();
    int32_t index = FindIndex(id);
    if (index < 0) return -1;
    const HistoryEntry& entry = fEntries[index];
    if (entry.flags & HistoryEntry::kStartsBranch) return static_cast<int32_t>(entry.chainId);
    int32_t best = -1;
    for (int32_t i = 1; i < index; ++i)
    {
        const HistoryEntry& other = fEntries[i];
        if (other.chainId == entry.chainId && other.id < id && other.id > best) best = other.id;
    }
    return best;
}

int32_t CompositionHistory::GetNextId() const
{
    int32_t current = GetCurrentId();
    int32_t index = FindIndex(current);
    if (index < 0) return -1;
    uint32_t chain = fEntries[index].chainId;
    int32_t best = -1;
    for (size_t i = index + 1; i < fEntries.size(); ++i)
    {
        const HistoryEntry& other = fEntries[i];
        if (other.chainId == chain && other.id > current && other.id < kMaxNextId &&
            (best < 0 || other.id < best))
            best = other.id;
    }
    return best;
}

void CompositionHistory::DeleteFollowingStates(int32_t id)
{
    DeleteFollowing(id, 0);
}

void CompositionHistory::DeleteFollowing(int32_t a, int depth)
{
    int32_t index = FindIndex(a);
    if (index < 0) return;
    uint32_t chain = fEntries[index].chainId;
    int32_t entryCurrent = GetCurrentId();

    for (size_t i = index + 1; i < fEntries.size(); ++i)
    {
        HistoryEntry& r = fEntries[i];
        if (r.id == entryCurrent) fEntries[0].id = a;
        if (r.id > a && r.chainId == chain) r.flags |= HistoryEntry::kMarked;
        if (r.id > a && (r.flags & HistoryEntry::kStartsBranch))
        {
            int32_t from = FindIndex(static_cast<int32_t>(r.chainId));
            if (from >= 0 && (fEntries[from].flags & HistoryEntry::kMarked))
            {
                if (depth < kMaxBranchDepth) DeleteFollowing(r.id, depth + 1);
                fEntries[i].flags |= HistoryEntry::kMarked;
            }
        }
    }

    if (depth == 0 && RemoveMarked() && !memoryOnly) WriteFullIndex(false);
}

bool CompositionHistory::RemoveMarked()
{
    bool removed = false;
    for (size_t i = 1; i < fEntries.size();)
    {
        if (fEntries[i].flags & HistoryEntry::kMarked)
        {
            if (!memoryOnly) RemoveFile(DataFilePath(fEntries[i].id));
            fEntries.erase(fEntries.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
        else
            ++i;
    }
    return removed;
}

void CompositionHistory::BeginCollapse()
{
    std::lock_guard guard(fLock);
    fCollapseStart = GetCurrentId();
    // A second start keeps the switch the first one found.
    if (!fCollapseOpen) fRecordingBeforeCollapse = fRecording;
    fCollapseOpen = true;
    fRecording = true;
}

bool CompositionHistory::EndCollapse()
{
    std::lock_guard guard(fLock);
    const int32_t start = fCollapseStart;
    fCollapseStart = -1;
    if (fCollapseOpen) fRecording = fRecordingBeforeCollapse;
    fCollapseOpen = false;
    const int32_t current = GetCurrentId();
    const int32_t startIndex = FindIndex(start);
    const int32_t currentIndex = FindIndex(current);
    if (start < 1 || current == start || startIndex < 0 || currentIndex < 0) return false;
    const uint32_t chain = fEntries[static_cast<size_t>(startIndex)].chainId;
    if (fEntries[static_cast<size_t>(currentIndex)].chainId != chain ||
        (fEntries[static_cast<size_t>(currentIndex)].flags & HistoryEntry::kStartsBranch) != 0)
        return false;
    // The way back from the current state, bounded by the table's size (a crafted index may hold a cycle).
    std::vector<int32_t> between;
    int32_t walk = GetPreviousId(current);
    for (size_t steps = 0; walk != start; ++steps)
    {
        const int32_t index = FindIndex(walk);
        if (walk < 1 || index < 0 || steps >= fEntries.size()) return false;
        const HistoryEntry& entry = fEntries[static_cast<size_t>(index)];
        if (entry.chainId != chain || (entry.flags & HistoryEntry::kStartsBranch) != 0) return false;
        between.push_back(walk);
        walk = GetPreviousId(walk);
    }
    if (between.empty()) return false;
    // A branch that starts from a state of the run would lose its way back: the run stays as it is.
    for (size_t i = 1; i < fEntries.size(); ++i)
        if ((fEntries[i].flags & HistoryEntry::kStartsBranch) != 0 &&
            std::find(between.begin(), between.end(), static_cast<int32_t>(fEntries[i].chainId)) !=
                between.end())
            return false;
    for (size_t i = 1; i < fEntries.size(); ++i)
        if (std::find(between.begin(), between.end(), fEntries[i].id) != between.end())
            fEntries[i].flags |= HistoryEntry::kMarked;
    RemoveMarked();
    if (!memoryOnly) WriteFullIndex(false);
    return true;
}

int32_t CompositionHistory::TrimBefore(int32_t a)
{
    std::lock_guard guard(fLock);
    // A crafted index can make the predecessors a cycle (a branch that starts from itself or from a later
    // state): no way back takes more steps than there are states.
    int32_t walk = GetCurrentId();
    for (size_t steps = 0; walk != a; ++steps)
    {
        if (steps >= fEntries.size()) return -1;
        walk = GetPreviousId(walk);
        if (walk < 1) return -1;
    }

    // Each state's predecessor once, then whether a lies on its way back (a cycle in a crafted index ends
    // the walk).
    std::map<int32_t, int32_t> previous;
    for (size_t i = 1; i < fEntries.size(); ++i)
        previous[fEntries[i].id] = GetPreviousId(fEntries[i].id);
    for (size_t i = 1; i < fEntries.size(); ++i)
    {
        bool keep = false;
        int32_t step = fEntries[i].id;
        for (size_t guard = 0; step >= 1 && guard <= fEntries.size(); ++guard)
        {
            if (step == a)
            {
                keep = true;
                break;
            }
            auto found = previous.find(step);
            step = found == previous.end() ? -1 : found->second;
        }
        if (!keep) fEntries[i].flags |= HistoryEntry::kMarked;
    }

    RemoveMarked();
    if (!memoryOnly) WriteFullIndex(false);
    return 0;
}

void CompositionHistory::Flush(bool fullIndex)
{
    std::lock_guard guard(fLock);
    if (memoryOnly || fEntries.empty()) return;

    int32_t current = GetCurrentId();
    if (current > 0) TrimBefore(current - keepLastEntries);

    for (size_t i = 1; i < fEntries.size(); ++i)
    {
        HistoryEntry& entry = fEntries[i];
        if (!entry.HasData()) continue;
        PString path = DataFilePath(entry.id);
        SafeFileWriter writer(path.String());
        if (!writer.IsOpen())
        {
            Alert("History Error", "Could not create data file:\n%s", path);
            Alert("History Error", "Could not write data file:\n%s", path);
            continue; // the data stays in memory for the next flush
        }
        // A packed state is unpacked for its file alone: the store's copy of the last one read stays free.
        PBuffer unpacked;
        if (entry.packed != nullptr && Unpack(entry, unpacked) != 0) unpacked = PBuffer();
        const PBuffer& body = entry.packed != nullptr ? unpacked : *entry.data;
        if (body.Length() <= 0 || !writer.Write(body.Data(), static_cast<size_t>(body.Length())) ||
            writer.Commit() != 0)
        {
            Alert("History Error", "Could not write data file:\n%s", path);
            continue;
        }
        entry.data.reset();
        entry.packed.reset();
    }

    if (fullIndex)
        WriteFullIndex(true);
    else
        WriteIndexIncrement();
}

void CompositionHistory::WriteFullIndex(bool report)
{
    std::vector<uint8_t> bytes(fEntries.size() * HistoryEntry::kSize);
    for (size_t i = 0; i < fEntries.size(); ++i)
        fEntries[i].Encode(bytes.data() + i * HistoryEntry::kSize);
    SafeFileWriter writer(indexPath.String());
    if (!writer.IsOpen())
    {
        if (report) Alert("History Error", "Could not create index file:\n%s", indexPath);
        return;
    }
    if ((!writer.Write(bytes.data(), bytes.size()) || writer.Commit() != 0) && report)
        Alert("History Error", "Could not write index file:\n%s", indexPath);
}

void CompositionHistory::WriteIndexIncrement()
{
    // The records already in the file are the table's first ones (every removal rewrites the index whole):
    // keep them, refresh the header's current and next id, and add the new records behind them. The file is
    // replaced as a whole so that a failed write never leaves half an index.
    PBuffer old;
    std::vector<uint8_t> bytes;
    if (old.ReadFile(indexPath.String(), false, kMaxIndexFileSize) == 0)
    {
        int32_t stored =
            std::min<int32_t>(old.Capacity() / HistoryEntry::kSize, static_cast<int32_t>(fEntries.size()));
        bytes.assign(old.Data(), old.Data() + static_cast<size_t>(stored) * HistoryEntry::kSize);
    }
    if (bytes.empty())
    {
        bytes.resize(HistoryEntry::kSize);
        fEntries[0].Encode(bytes.data());
    }
    PutInt32(bytes.data(), static_cast<uint32_t>(fEntries[0].id));
    PutInt32(bytes.data() + 4, fEntries[0].chainId);
    size_t k = bytes.size() / HistoryEntry::kSize;
    bytes.resize(fEntries.size() * HistoryEntry::kSize);
    for (size_t i = k; i < fEntries.size(); ++i)
        fEntries[i].Encode(bytes.data() + i * HistoryEntry::kSize);

    SafeFileWriter writer(indexPath.String());
    if (!writer.IsOpen())
    {
        Alert("History Error #2", "Could not write index file:\n%s", indexPath);
        return;
    }
    if (!writer.Write(bytes.data(), bytes.size()) || writer.Commit() != 0)
        Alert("History Error #3", "Could not write index file:\n%s", indexPath);
}

const PBuffer& CompositionHistory::GetStateData(int32_t id)
{
    std::lock_guard guard(fLock);
    if (fEntries.size() < 2) return fEmpty;
    int32_t index = FindIndex(id);
    if (index < 0) return fEmpty;
    HistoryEntry& entry = fEntries[index];
    if (entry.HasData()) return BodyOf(entry);
    if (entry.data == nullptr) entry.data = std::make_unique<PBuffer>();
    if (entry.data->ReadFile(DataFilePath(id).String(), false, Song::kMaxFileSize) == 0)
        entry.data->SetLength(entry.data->Capacity()); // kept as written data, like a fresh state
    return *entry.data;
}

PString CompositionHistory::ReadLastSession()
{
    std::lock_guard guard(fLock);
    PBuffer file;
    if (file.ReadFile(LastSessionPath().String(), false, kMaxLastSessionFileSize) != 0 ||
        file.Capacity() == 0)
        return PString();
    int32_t length = 0;
    while (length < file.Capacity() && file.Data()[length] != 0)
        ++length;
    if (length == 0) return PString();
    lastSessionText.SetTo(reinterpret_cast<const char*>(file.Data()), length);
    return lastSessionText;
}

void CompositionHistory::Keep(HistoryEntry& entry, PBuffer&& state)
{
    entry.packed.reset();
    if (state.Length() >= kPackStatesFrom)
    {
        auto packed = std::make_unique<PBuffer>();
        if (state.Compress(packed.get(), kPackedStateMarker) == 0)
        {
            packed->ShrinkToFit();
            entry.packed = std::move(packed);
            entry.packedSerial = fNextPackedSerial++;
            entry.data.reset();
            return;
        }
    }
    entry.data = std::make_unique<PBuffer>(std::move(state));
}

const PBuffer& CompositionHistory::BodyOf(HistoryEntry& entry)
{
    if (entry.packed == nullptr) return entry.data != nullptr ? *entry.data : fEmpty;
    if (fUnpackedSerial != entry.packedSerial)
    {
        fUnpackedSerial = 0;
        if (Unpack(entry, fUnpacked) != 0) return fEmpty;
        fUnpackedSerial = entry.packedSerial;
    }
    return fUnpacked;
}

int32_t CompositionHistory::Unpack(const HistoryEntry& entry, PBuffer& out)
{
    PBuffer view = entry.packed->ReadingView();
    if (out.Decompress(view) != 0) return -1;
    // Kept as written data, like a fresh state.
    out.SetLength(out.Capacity());
    return 0;
}
