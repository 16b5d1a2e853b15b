#pragma once

#include "framework/PLock.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "framework/TObjectList.h"
#include "library/BrowserTextKeys.h"
#include "library/DatabaseBrowserModel.h"
#include "library/DatabaseRecord.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class PBuffer;
class PMessage;
class PropertyList;

// Flags of the loading operations.
namespace load_flag
{
inline constexpr int32_t kOneRecordPerFile = 0x10; // every text file holds one record (no line counting)
inline constexpr int32_t kArticulations = 0x20;    // given by the articulation loader; no effect here
inline constexpr int32_t kNoFolderGroup = 0x40;    // groups come only from the records' group keys
inline constexpr int32_t kNoRead = 0x80;           // record files are parsed with no reader (name only)
inline constexpr int32_t kBinary = 0x100;          // binary records
inline constexpr int32_t kNameOnly = 0x200;        // record files are neither read nor parsed
} // namespace load_flag

// Construction flag: the database stores binary records.
inline constexpr uint16_t kDatabaseBinaryRecords = 0x100;

// Codes a database hands its handlers.
namespace database_change
{
inline constexpr int32_t kAdded = 0;
inline constexpr int32_t kRemoved = 1;
inline constexpr int32_t kChanged = 2;
} // namespace database_change

// Results of ParseRecord, ReadBinaryRecord and WriteRecord.
namespace record_result
{
inline constexpr int8_t kAccept = 0;
inline constexpr int8_t kStop = -1; // stop reading this file
inline constexpr int8_t kSkip = -2; // drop this record, go on
// A line that is no record by design (a directive such as a set name, a skipped block): dropped as kSkip is,
// but not reported as a refused record.
inline constexpr int8_t kNoRecord = -3;
inline constexpr int8_t kNoTextForm = -100; // WriteRecord: the database cannot write text
} // namespace record_result

class Database2;
struct DatabaseHandler;
using DatabaseCallback = void (*)(Database2* database, void* user, int32_t code, DatabaseHandler* handler);

// One party that wants to hear of added, removed and changed records.
struct DatabaseHandler
{
    DatabaseCallback callback = nullptr;
    void* user = nullptr;
};

// A node of the browser's group tree.
struct DatabaseGroupNode
{
    PString path;
    int32_t useCount = 1;
    int32_t id = 0;
    bool expanded = false;
};

// The base of every database: a table of records with their items, group paths and source files, loaded
// from library folders and written back record file by record file.
//
// Concrete databases override the virtual operations to parse, write, read and free their payloads.
// ParseRecord and WriteRecord of a text database call the base operations: ParseRecord first (a non-zero
// result is passed on), WriteRecord last, after writing their own keys and removing them from the record's
// items.
//
// Threads: the recursive lock (GetLock) guards the record table and the tables hanging on it. Loading,
// adding, removing and saving take it; a thread that walks the records while a background loader may run
// holds it too. A refused lock (bound to another thread) makes removals do nothing; loaders and savers go on
// without it.
class Database2
{
public:
    explicit Database2(uint16_t constructionFlags = 0);
    virtual ~Database2();
    Database2(const Database2&) = delete;
    Database2& operator=(const Database2&) = delete;

    // ---- the operations of the concrete databases
    // Gives the record the items of the reader's current line. 0; -2 without a line (no reader, or a reader
    // at its end) or for a line too long for a record.
    virtual int8_t ParseRecord(DatabaseRecord* record, PropertyList* line);
    // Appends the record's remaining items to the writer's current line (the old "group=/" form loses its
    // '/'). Always -100: the base has no text form of its own. -100 without items.
    virtual int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer);
    // Reads one record at data's cursor, consuming exactly its bytes. 0, -1 or -2 as ParseRecord; the base
    // -2.
    virtual int32_t ReadBinaryRecord(DatabaseRecord* record, PBuffer* data);
    virtual void WriteBinaryRecord(DatabaseRecord* record, PBuffer* out);
    // The base header comment line.
    virtual void WriteFileHeader(PropertyList* writer);
    virtual void FreeRecordPayload(DatabaseRecord* record);
    // A column value computed from the payload; false when the database has none for this field.
    virtual bool GetComputedField(DatabaseRecord* record, const char* field, PString* out);
    // True when every computed field reads nothing but the record itself (its payload, name, flags and
    // source file), never a setting: a browser then keeps the texts it made through any template until the
    // record changes, whatever setting changed.
    virtual bool ComputedFieldsReadOnlyTheRecord() const { return false; }

    // ---- records
    int32_t CountRecords() const { return fRecords.CountItems(); }
    // Null outside 0 … count − 1.
    DatabaseRecord* GetRecord(int32_t index) const { return fRecords.ItemAt(index); }
    const TList<DatabaseRecord*>& Records() const { return fRecords; }
    // Reorders the record table (stable), for the browser's sort order. The caller holds GetLock().
    template <typename Less> void SortRecords(Less less) { fRecords.Sort(less); }
    // The table's records in the order given, which holds each of them once. The caller holds GetLock().
    void ReorderRecords(const std::vector<DatabaseRecord*>& order);
    // The records appended since the table was sorted (from firstAppended on) put into their places, as
    // SortRecords over the whole table would: each after the records already there that it does not sort
    // before. Each finds its place by a binary search, so a few appended to thousands compare few keys;
    // placed gets the table index of each, in order. The caller holds GetLock().
    template <typename Less>
    void MergeAppendedRecords(int32_t firstAppended, Less less, std::vector<int32_t>* placed)
    {
        DatabaseRecord** const first = fRecords.begin();
        DatabaseRecord** const middle = first + firstAppended;
        DatabaseRecord** const last = fRecords.end();
        std::stable_sort(middle, last, less);
        std::vector<DatabaseRecord*> merged;
        merged.reserve(static_cast<size_t>(last - first));
        DatabaseRecord** from = first;
        for (DatabaseRecord** appended = middle; appended != last; ++appended)
        {
            DatabaseRecord** at = std::upper_bound(from, middle, *appended, less);
            merged.insert(merged.end(), from, at);
            placed->push_back(static_cast<int32_t>(merged.size()));
            merged.push_back(*appended);
            from = at;
        }
        merged.insert(merged.end(), from, middle);
        std::copy(merged.begin(), merged.end(), first);
    }
    // The first record whose name equals name without regard to case; with a group path (a leading '\'
    // ignored), whose group path equals it exactly; with a folder too, whose library folder equals it.
    DatabaseRecord* FindRecord(const char* name, const char* groupPath = nullptr,
                               const char* folder = nullptr);
    // Appends a record (built-in ones too): owner set, modified set, its keys entered in the key list.
    void AddToTable(DatabaseRecord* record);
    // Adds a new or edited record: it replaces the record of its name in its group and library, gets the
    // creation dates when it has none, a group, and a file (a file of its own, or a place in the single list
    // file of the database), and is marked changed. The number of handlers told, 0 with notifications off, or
    // Save's result with saveNow.
    int32_t AddRecord(DatabaseRecord* record, const char* groupPath, bool nameOnlyFile = false,
                      bool saveNow = false);
    // Frees the payload and deletes the record.
    void RemoveRecord(DatabaseRecord* record);
    // Removes the record; its list file is rewritten without it at the next save, or its own file is kept as
    // the hidden backup ".name".
    void RemoveRecordAndFile(DatabaseRecord* record);
    void RemoveAllRecords();
    void MarkRecordChanged(DatabaseRecord* record);
    void GetSelectedRecords(TList<DatabaseRecord*>* out) const;
    void CollectRecordsInFile(TList<DatabaseRecord*>* out, const char* path) const;

    // ---- record texts
    // The text of a record through a browser template: "{group}", "{name}", "{flags}", "{position}",
    // "{alltags}", "{tags}", "{fullpath}", "{filename}" and "{filenamenoext}" are the record's own; any other
    // "{name}" comes from GetComputedField or the record's tags. Braces that values bring in are expanded
    // again, kMaxTemplateDepth levels deep, and parenthesised comparisons are then reduced
    // (EvaluateParentheses). Evaluating, a missing tag reads as "" and the whole text is reduced to a digit
    // where it is a comparison. The output never passes kMaxRecordTextLength bytes: a longer one is cut and
    // ends with "<error: too long>". Callers that share the database with a loader hold GetLock().
    void FormatRecordText(DatabaseRecord* record, const char* templ, PString* out, bool evaluate,
                          int32_t depth = 0);

    static constexpr int32_t kMaxTemplateDepth = 10;
    // A browser row, sort key, group path or filter: twice the longest path, far past what a row shows. A
    // value that names itself gets there in a few levels, and every level is walked whole.
    static constexpr int32_t kMaxRecordTextLength = 8 * 1024;

    // ---- groups
    // -1 for a null or empty path; else the index of the path, appended when new.
    int32_t FindOrAddGroup(const char* path);
    // The path of a group index: "" for -1 or an index past the table, null for other negative values.
    const char* GetGroupPath(int32_t index) const;
    const char* GetRecordGroup(const DatabaseRecord* record) const;
    bool IsRecordInGroup(const DatabaseRecord* record, const char* path) const;
    // The library folder the record belongs to: the folder of its list file, or the folder of its own file
    // less its group folders. Empty without a source file.
    PString GetRecordFolder(const DatabaseRecord* record) const;
    // Gives the group at oldPath (and everything below it) the last name newName, in the tables and on disk.
    void RenameGroup(const char* oldPath, const char* newName);
    // Changes when group paths or file paths that records point at are rewritten (a group renamed): texts
    // made from records before then may be out of date.
    uint64_t PathsEpoch() const { return fPathsEpoch; }
    // Changes whenever a record of the table is deleted: whoever kept a record's address since an earlier
    // count looks the record up before reading it. Read under the lock.
    uint64_t RemovalCount() const { return fRemovalCount; }
    // The addresses of the records deleted since the removal count was since, to be compared only (a record
    // appended later may have taken one); false when they are not all known (the table was emptied since,
    // or too many went). Read under the lock.
    bool RemovedSince(uint64_t since, std::vector<const DatabaseRecord*>* out) const;
    // How many records have joined the table so far. Each record keeps the count it was given (appendNumber):
    // one numbered past an earlier count joined since, even where it took the address of a record deleted
    // meanwhile. Read under the lock.
    uint64_t AppendCount() const { return fAppendCount; }
    int32_t FindOrAddGroupNode(const char* path);
    void FreeGroupNodes();
    const TObjectList<DatabaseGroupNode*>& GroupNodes() const { return fGroupNodes; }
    void SaveBrowserState(PMessage* message);
    void RestoreBrowserState(const PMessage& message);
    const TObjectList<PString*>& ExpandedGroups() const { return fExpandedGroups; }

    // ---- notifications
    void SetNotifications(bool on);
    bool NotificationsOn() const { return fNotificationsOn; }
    void NotifyHandlers(int32_t code);
    // The record of the single change collected while notifications were off; null for several.
    DatabaseRecord* PendingRecord() const { return fPendingRecord; }
    DatabaseHandler* AddHandler(DatabaseCallback callback, void* user);
    // Removes every handler of this user pointer.
    void RemoveHandler(void* user);

    // ---- library files
    // Loads every matching file below root (down to kMaxFolderDepth levels), then sorts the key list.
    void LoadFolder(const char* root, const char* mask, int32_t flags);
    void ScanFolder(const char* root, const char* folder, const char* mask, int32_t flags, int32_t depth);
    // A null root means the database's root. 0, or -1 when the file gave no record.
    int32_t LoadRecordFile(const char* root, const char* path, int32_t flags);
    int32_t LoadListFile(const char* root, const char* path, int32_t flags);
    int32_t LoadBinaryFile(const char* root, const char* path, int32_t flags);
    // Writes the file of every changed user record. The number of records, or -1 when a file could not be
    // written (its records stay changed and the old file stays as it was).
    int32_t Save();
    // Writes the files of the listed records that changed, then removes every listed record.
    void SaveAndRemoveRecords(const TList<DatabaseRecord*>& records);
    // The file a new record gets: root, the group path as folders (unless nameOnly), the name and the
    // extension, each level made a safe file name that stays inside the root.
    PString NewRecordFilePath(const char* name, const char* groupPath, bool nameOnly) const;

    static constexpr int32_t kMaxFolderDepth = 12;
    // No library file the program writes comes near this; a larger one is refused unread.
    static constexpr int64_t kMaxLibraryFileSize = int64_t(1) << 26;

    // What the loaders left out, one line per file or record ("<file>: record 3 is cut short: left out"),
    // since the database was made or the report was last cleared. Each line also goes to the debug output, so
    // the start-up log shows which library files are damaged.
    std::vector<PString> LoadReport();
    // The same report with the file and the reason apart, for callers that count or group by file.
    struct LoadProblem
    {
        PString file;
        PString reason;
    };
    std::vector<LoadProblem> LoadProblems();
    void ClearLoadReport();

    // ---- state
    PLock* GetLock() { return &fLock; }
    const PString& Root() const { return fRoot; }
    void SetRoot(const char* root, bool isFile);
    bool RootIsFile() const { return fRootIsFile; }
    const PString& Extension() const { return fExtension; }
    void SetExtension(const char* extension) { fExtension.SetTo(extension); }
    bool BinaryForm() const { return fBinaryForm; }
    bool LoadingEnabled() const { return fLoadingEnabled.load(std::memory_order_acquire); }
    void SetLoadingEnabled(bool on) { fLoadingEnabled.store(on, std::memory_order_release); }
    bool KeepPayloadsFlat() const { return fKeepPayloadsFlat.load(std::memory_order_acquire); }
    void SetKeepPayloadsFlat(bool on) { fKeepPayloadsFlat.store(on, std::memory_order_release); }
    // Cleared by Save before each text file's records; a database that writes one line of its own ahead of
    // the records writes it while this is clear and then sets it.
    bool FileWritten() const { return fFileWritten; }
    void SetFileWritten(bool written) { fFileWritten = written; }
    // 0: open the groups of the expanded list; 1: all closed; 2: all open.
    int32_t BrowserState() const { return fBrowserState; }
    void SetBrowserState(int32_t state) { fBrowserState = state; }
    bool Modified() const { return fModified.load(std::memory_order_acquire); }
    void SetModified(bool modified) { fModified.store(modified, std::memory_order_release); }
    const TObjectList<PString*>& Keys() const { return fKeys; }
    const TObjectList<PString*>& SourceFiles() const { return fSourceFiles; }
    const TObjectList<PString*>& GroupPaths() const { return fGroupPaths; }
    const char* GetSourceFile(int32_t index) const;
    // The file a loader is reading (empty between loads).
    PString FileBeingLoaded();
    // ---- browser models (any thread)
    // The first model attached; null without one.
    DatabaseBrowserModel* BrowserModel() const;
    // Makes the model the only one (null: none); the models it replaces go.
    void SetBrowserModel(std::unique_ptr<DatabaseBrowserModel> model);
    // A further browser's model beside those attached: each is told of every change.
    void AddBrowserModel(std::unique_ptr<DatabaseBrowserModel> model);
    // Hands an attached model back to the caller; null when it is not attached.
    std::unique_ptr<DatabaseBrowserModel> TakeBrowserModel(DatabaseBrowserModel* model);
    int32_t CountBrowserModels() const;
    // Every model refreshes: Change after a change that no record's revision shows (a setting, a reload),
    // RecordChange after records were marked changed.
    void TellBrowsers(BrowserRefresh what);
    // Runs what with each attached model while none can be taken away. What must not wait for a window: a
    // model's own window thread may be taking its model away meanwhile.
    template <typename What> void ForEachBrowserModel(What what) const
    {
        std::lock_guard<std::mutex> lock(fBrowserModelsMutex);
        for (const std::unique_ptr<DatabaseBrowserModel>& model : fBrowserModels)
            what(model.get());
    }
    // The shared tables a browser arranges (the group nodes, the records' selected flags and group nodes,
    // the record table's order, the expanded-group list and the browser state) are laid out for one browser
    // at a time: the one that used them last. Under the lock; the owner is only compared, never read here.
    const void* BrowserArrangementOwner() const { return fBrowserArrangementOwner; }
    void SetBrowserArrangementOwner(const void* owner) { fBrowserArrangementOwner = owner; }
    // The keys the browsers make the records' texts under, shared by template. Under the lock.
    BrowserTextKeys& BrowserKeys() { return fBrowserTextKeys; }
    void ReplaceExpandedGroups(const std::vector<std::string>& paths);

protected:
    // Adds a line to the load report for a file a concrete reader took only in part.
    void ReportLoadProblem(const PString& file, const char* text);
    // Index of path in the source-file table, appended when new.
    int32_t FindOrAddSourceFile(const char* path);
    // Under the database's lock: the record takes a new payload, name and group, and a file of its own there
    // (its old file removed); it is marked changed but nobody is told yet, so that the caller tells the
    // browsers once the lock is let go (they take their window's lock before the database's).
    void ReplaceRecordLocked(DatabaseRecord* record, void* payload, const PString& name,
                             const char* groupPath);
    void SortKeys();

private:
    struct LoadContext;

    void DeliverChange(int32_t code, DatabaseRecord* record);
    void RefreshBrowser();
    bool LoadEntry(const PString& root, const PString& path, int32_t flags);
    // Whether path is a regular file of a library file's size, checked before anything opens it; anything
    // else that stands there (a folder, a pipe, a device, a link that loops or leads nowhere) gets a report
    // line, a missing file none.
    bool FileToLoad(const char* path);
    PString BeginLoad(const char* root, const char* path, int32_t flags, bool rootBecomesFile);
    void NormaliseTags(DatabaseRecord* record);
    int32_t GroupFromTags(DatabaseRecord* record, bool* found);
    void AddUnlessDuplicate(DatabaseRecord* record);
    void DiscardRecord(DatabaseRecord* record);
    [[gnu::format(printf, 3, 4)]] void ReportSkipped(const PString& file, const char* format, ...);
    bool WriteFileOf(DatabaseRecord* record, bool packed, bool checkResults, bool* stop);
    void RebaseSourceFiles(const PString& oldFolder, const PString& newFolder);
    void RebuildIndexes();
    void RebuildGroupNodeIndex();

    bool fFileWritten = false;
    int32_t fBrowserState = 0;
    uint64_t fPathsEpoch = 0;
    uint64_t fRemovalCount = 0;
    // The record deleted at each removal count after fRemovedFrom, in order.
    std::vector<const DatabaseRecord*> fRemoved;
    uint64_t fRemovedFrom = 0;
    uint64_t fAppendCount = 0;
    std::atomic<bool> fLoadingEnabled{true};
    std::atomic<bool> fKeepPayloadsFlat{false};
    uint16_t fConstructionFlags;
    TObjectList<PString*> fSourceFiles;
    TObjectList<DatabaseGroupNode*> fGroupNodes;
    // Path to node, kept with fGroupNodes.
    std::unordered_map<std::string, DatabaseGroupNode*> fGroupNodeIndex;
    TObjectList<PString*> fGroupPaths;
    // Text to first index of the two tables, so that loading many files stays linear.
    std::unordered_map<std::string, int32_t> fSourceIndex;
    std::unordered_map<std::string, int32_t> fGroupIndex;
    TList<DatabaseRecord*> fRecords;
    TObjectList<PString*> fKeys;
    bool fKeysSorted = true; // whether fKeys is in CompareKeysNoCase order
    TObjectList<DatabaseHandler*> fHandlers;
    // Guards the list, not the models: a model is used on its own window's thread, which alone takes it
    // away.
    mutable std::mutex fBrowserModelsMutex;
    std::vector<std::unique_ptr<DatabaseBrowserModel>> fBrowserModels;
    const void* fBrowserArrangementOwner = nullptr; // guarded by fLock
    BrowserTextKeys fBrowserTextKeys;               // guarded by fLock
    TObjectList<PString*> fExpandedGroups;
    std::atomic<bool> fModified{false};
    int32_t fNextNodeId = 1;
    PString fExtension;
    PString fRoot;
    bool fRootIsFile = false;
    bool fBinaryForm = false;
    PLock fLock;
    PString fFileBeingLoaded;
    std::vector<LoadProblem> fLoadReport; // guarded by fLock
    bool fNotificationsOn = true;
    int32_t fPendingCode = -1;
    DatabaseRecord* fPendingRecord = nullptr;
};

// Orders keys as the key list is sorted: without regard to case.
bool CompareKeysNoCase(const PString* a, const PString* b);
