#pragma once

#include "framework/PBuffer.h"
#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Song;

// Local time of day and date, as a history record stores it.
struct HistoryTime
{
    int year = 1900; // four digits
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;

    int SecondsOfDay() const { return hour * 3600 + minute * 60 + second; }
    static HistoryTime Now();
};

// One record of the history table and of the "index" file (96 bytes on disk). Record 0 is the header: id is
// the current state's id (0 = none) and chainId the next id to give out.
struct HistoryEntry
{
    static constexpr int32_t kSize = 96;
    static constexpr int32_t kLabelSize = 64; // 63 bytes of text and a zero
    static constexpr uint8_t kStartsBranch = 0x01;
    static constexpr uint8_t kMarked = 0x02;

    int32_t id = 0;
    uint32_t chainId = 0;
    // The masked song body while it is in memory; null when the data is on disk only, or packed.
    std::unique_ptr<PBuffer> data;
    // A large state's masked body, compressed, while it is in memory (data is then null): a long song's
    // state is megabytes and packs some fifty times smaller. packedSerial names it for the store's copy of
    // the last one unpacked.
    std::unique_ptr<PBuffer> packed;
    uint64_t packedSerial = 0;
    uint8_t flags = 0;
    uint8_t year = 0; // year - 1900, low byte
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    char label[kLabelSize] = {};

    void SetLabel(const char* text);
    void SetTime(const HistoryTime& time);
    int SecondsOfDay() const { return hour * 3600 + minute * 60 + second; }
    bool HasData() const { return (data != nullptr && data->Length() > 0) || packed != nullptr; }

    // The record as stored: the data reference is never written (zeros in its place).
    void Encode(uint8_t* out) const;
    // Reads a stored record; the data reference is cleared and the label always ends in a zero.
    static HistoryEntry Decode(const uint8_t* in);
};

// The past states of the composition open in the editor, for undo, redo and the menus of past and next
// states. A state is the flattened song, masked, with the label the editor gave it. In on-disk mode the
// states are written, at most every 10 seconds, into "<composition>.history/" (one file per state named by
// its id, and the "index" file of all records); "LastSession.txt" in the settings folder names the
// composition whose history is open on disk until the history is closed cleanly.
//
// The lock guards the operations that touch the files; the editor calls the rest from the same thread.
class CompositionHistory
{
public:
    CompositionHistory();
    CompositionHistory(const CompositionHistory&) = delete;
    CompositionHistory& operator=(const CompositionHistory&) = delete;

    // The process-wide store, created on first use.
    static CompositionHistory& Get();

    // Starts the history of a composition; null or empty: an empty memory-only store.
    void Open(const char* path, bool memoryOnlyFlag);
    void CloseSession();
    // At the program's end: writes the states not yet on disk (an on-disk history) and lets go of every
    // state it holds. Unlike CloseSession it leaves "LastSession.txt" to the caller.
    void Unload();
    void OnCompositionSaved(const char* path);
    void MoveToDisk(const char* path);
    void ClearUntitledHistory();

    // Adds the song (its view state left out) as a new state.
    void AddSong(const char* label, Song& song);
    // Adds an already flattened and masked state.
    void AddState(const char* label, const uint8_t* data, int32_t length);
    // The same, taking the buffer (its length is the state's).
    void AddState(const char* label, PBuffer&& state);

    // Load the state before or after the current one into song (a new, empty song). 0 on success; -1 when
    // there is none, its data is missing, or the data is damaged or cut short (song.fileError says why). On
    // failure the current state is unchanged and the song is not to be used.
    int32_t Undo(Song& song);
    int32_t Redo(Song& song);

    // The state's masked data (owned by the store); an empty buffer when the state or its data is missing.
    const PBuffer& GetStateData(int32_t id);

    int32_t GetCurrentId() const { return fEntries.empty() ? 0 : fEntries[0].id; }
    // id < 0: the current state. -1 when there is none.
    int32_t GetPreviousId(int32_t id) const;
    int32_t GetNextId() const;
    // The table index (1 or more) of the state, -1 when none.
    int32_t FindIndex(int32_t id) const;

    void DeleteFollowingStates(int32_t id);
    // Deletes every state that is neither id nor after it in its line; -1 (nothing deleted) when id is not
    // an ancestor of the current state.
    int32_t TrimBefore(int32_t id);
    void Flush(bool fullIndex);

    // A run of edits that undo takes back in one step (note editing): the start remembers the current state;
    // the end removes the states recorded since then but the last, so that the state before the run follows
    // the run's last state directly. The end removes nothing when the current state does not lead back to
    // the start along one line (an undo went past it, or a branch lies between); true when it removed any.
    // The start also keeps the recording switch and turns it on; the end gives it back its value from before.
    void BeginCollapse();
    bool EndCollapse();
    int32_t CollapseStart() const { return fCollapseStart; }

    // While off, new states are not stored (AddSong and AddState do nothing).
    bool IsRecording() const { return fRecording; }
    void SetRecording(bool on) { fRecording = on; }

    // The text of "LastSession.txt" (also kept in lastSessionText); empty when there is none.
    PString ReadLastSession();

    // The table as the menus read it, under the lock.
    std::unique_lock<std::recursive_mutex> LockTable() { return std::unique_lock(fLock); }
    const std::vector<HistoryEntry>& Entries() const { return fEntries; }
    // Sets the current state (returning to a state chosen in the menus).
    void SetCurrentId(int32_t id);

    // Names the folder of "LastSession.txt" under the lock, and only when it is another: a plug-in instance
    // being made and an earlier one's start-up job both name it, each from its own thread.
    void SetSettingsFolder(const char* folder);

    PString settingsFolder;
    PString lastSessionText;
    PString compositionPath;
    PString historyFolder;
    PString indexPath;
    int32_t markId = -1;
    bool memoryOnly = false;
    bool savedMemoryOnly = false;
    int32_t lastFlushTime = 0;
    bool moveToDiskPending = false;
    // The "history_keep_last_N_entries" preference: past states kept on disk.
    int32_t keepLastEntries = 50;
    // The local time; tests set their own clock.
    std::function<HistoryTime()> clock = HistoryTime::Now;

    // An index file holds at most this many records; the rest of a larger file is ignored.
    static constexpr int32_t kMaxRecords = 1 << 20;

    // An index that is there but cannot be read (empty, shorter than a record, over the size limit, no
    // access, a link that leads nowhere) is moved aside under this suffix before a fresh one is written, and
    // the user is told.
    static constexpr const char* kDamagedIndexSuffix = ".damaged";
    static constexpr const char* kDamagedIndexCaption = "History Not Read";
    static constexpr const char* kDamagedIndexFormat =
        "The undo history of this composition could not be read. It starts afresh, and the unreadable "
        "index is kept as\n%s";
    static constexpr const char* kDamagedIndexKeptFailedFormat =
        "The undo history of this composition could not be read, and its index could not be kept aside "
        "either:\n%s\nThe history of this session is kept in memory only.";

private:
    void ResetTable();
    // Moves the unreadable index aside and starts the ids of the fresh history after the state files still
    // in the folder, so that none of them is written over; false when the index could not be moved.
    bool KeepDamagedIndex();
    void SetPaths(const char* path);
    void WriteLastSession(const char* path);
    PString LastSessionPath() const;
    PString DataFilePath(int32_t id) const;
    void DeleteFollowing(int32_t id, int depth);
    // Removes the marked records (and their files unless memory-only); true when any was removed.
    bool RemoveMarked();
    int32_t Step(int32_t target, Song& song);
    // Rewrites the index file whole; errors are reported only when report is set.
    void WriteFullIndex(bool report);
    void WriteIndexIncrement();

    std::vector<HistoryEntry> fEntries;
    int32_t fCollapseStart = -1;
    bool fRecording = true;
    // A run of note edits has begun, and the recording switch it found then.
    bool fCollapseOpen = false;
    bool fRecordingBeforeCollapse = true;
    // Keeps the state in the entry, packed when it is large.
    void Keep(HistoryEntry& entry, PBuffer&& state);
    // The entry's masked body as it was added (unpacked into fUnpacked for a packed one); fEmpty when a
    // packed one cannot be read back.
    const PBuffer& BodyOf(HistoryEntry& entry);
    // A packed entry's masked body into out: 0, or -1 with out unchanged when it cannot be read back.
    static int32_t Unpack(const HistoryEntry& entry, PBuffer& out);

    PBuffer fEmpty;
    // The last packed state read back, and its serial (0 for none).
    PBuffer fUnpacked;
    uint64_t fUnpackedSerial = 0;
    uint64_t fNextPackedSerial = 1;
    std::recursive_mutex fLock;
};
