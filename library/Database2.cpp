#include "library/Database2.h"

#include "framework/DebugLog.h"
#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "library/LibraryFormat.h"
#include "library/LibraryPaths.h"
#include "library/PropertyList.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

namespace
{

PString* NewString(std::string_view text)
{
    return new PString(text.data(), static_cast<int>(text.size()));
}

// "creationdate" and "creationdatetime" of now, local time; the year as the format has always written it.
void CreationDates(PString* date, PString* dateTime)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d", local.tm_year % 100, local.tm_mon + 1,
                  local.tm_mday);
    date->SetTo(text);
    std::snprintf(text, sizeof text, "20%02d-%02d-%02d %02d:%02d:%02d", local.tm_year % 100, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    dateTime->SetTo(text);
}

} // namespace

bool CompareKeysNoCase(const PString* a, const PString* b)
{
    return CompareNoCase(a->String(), b->String()) < 0;
}

Database2::Database2(uint16_t constructionFlags) : fConstructionFlags(constructionFlags)
{
    fKeys.AddItem(NewString("name"));
    fBinaryForm = (constructionFlags & kDatabaseBinaryRecords) != 0;
}

Database2::~Database2()
{
    SetLoadingEnabled(false);
    // The models first, while the records their rows show and the lock they give back are still there.
    std::vector<std::unique_ptr<DatabaseBrowserModel>> models;
    {
        std::lock_guard<std::mutex> lock(fBrowserModelsMutex);
        models.swap(fBrowserModels);
    }
    models.clear();
    // Payloads are the concrete database's: its destructor has released them (RemoveAllRecords) by now.
    for (DatabaseRecord* record : fRecords)
        delete record;
    fRecords.MakeEmpty();
}

// ---- the operations of the concrete databases
// -------------------------------------------------------------------------------------------------

int8_t Database2::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    if (record == nullptr || line == nullptr || line->AtEnd()) return record_result::kSkip;
    auto tags = std::make_unique<TagList>();
    if (!tags->Parse(line->CurrentLine())) return record_result::kSkip;
    record->tags = std::move(tags);
    return record_result::kAccept;
}

int8_t Database2::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    if (record == nullptr || !record->tags || writer == nullptr) return record_result::kNoTextForm;
    PString items;
    record->tags->WriteItems(&items);
    std::string line(items.View());
    // Files of an older release wrote group paths from the root.
    const size_t oldGroup = line.find("group=/");
    if (oldGroup != std::string::npos) line.erase(oldGroup + 6, 1);
    writer->AppendText(line);
    return record_result::kNoTextForm;
}

int32_t Database2::ReadBinaryRecord(DatabaseRecord*, PBuffer*)
{
    return record_result::kSkip;
}

void Database2::WriteBinaryRecord(DatabaseRecord*, PBuffer*) {}

void Database2::WriteFileHeader(PropertyList* writer)
{
    if (writer != nullptr) writer->AppendComment(library_format::kHeaderText);
}

void Database2::FreeRecordPayload(DatabaseRecord*) {}

bool Database2::GetComputedField(DatabaseRecord*, const char*, PString*)
{
    return false;
}

// ---- records
// -------------------------------------------------------------------------------------------------

DatabaseRecord* Database2::FindRecord(const char* name, const char* groupPath, const char* folder)
{
    if (name == nullptr) return nullptr;
    PAutoLock lock(fLock);
    std::string_view group(groupPath != nullptr ? groupPath : "");
    if (!group.empty() && group.front() == '\\') group.remove_prefix(1);
    const PString wantedFolder = folder != nullptr ? library_paths::Normalised(folder) : PString();
    for (DatabaseRecord* record : fRecords)
    {
        if (CompareNoCase(record->name.String(), name) != 0) continue;
        if (groupPath == nullptr) return record;
        if (std::string_view(GetRecordGroup(record)) != group) continue;
        if (folder == nullptr || GetRecordFolder(record) == wantedFolder) return record;
    }
    return nullptr;
}

void Database2::AddToTable(DatabaseRecord* record)
{
    if (record == nullptr) return;
    PAutoLock lock(fLock);
    fRecords.AddItem(record);
    record->appendNumber = ++fAppendCount;
    SetModified(true);
    record->owner = this;
    if (!record->tags) return;
    PString key;
    for (int i = 0; i < record->tags->CountItems(); ++i)
    {
        record->tags->GetItem(i, &key, nullptr);
        if (key.IsEmpty() || key.String()[0] == '_') continue;
        const bool known = fKeys.FindIndexIf([&](const PString* k)
                                             { return CompareNoCase(k->String(), key.String()) == 0; }) >= 0;
        if (known) continue;
        const PString* last = fKeys.LastItem();
        fKeysSorted = fKeysSorted && (last == nullptr || !CompareKeysNoCase(&key, last));
        fKeys.AddItem(NewString(key.View()));
    }
}

int32_t Database2::AddRecord(DatabaseRecord* record, const char* groupPath, bool nameOnlyFile, bool saveNow)
{
    if (record == nullptr) return 0;
    {
        PAutoLock lock(fLock);
        DatabaseRecord* old = nullptr;
        if (fRootIsFile)
        {
            // A single list file is the library: the record it replaces is the one of that file.
            const int32_t rootFile = FindOrAddSourceFile(fRoot.String());
            const int32_t group = FindOrAddGroup(groupPath);
            for (DatabaseRecord* candidate : fRecords)
                if (candidate->file == rootFile && candidate->group == group &&
                    CompareNoCase(candidate->name.String(), record->name.String()) == 0)
                {
                    old = candidate;
                    break;
                }
        }
        else
        {
            old = FindRecord(record->name.String(), groupPath, fRoot.String());
        }
        if (old != nullptr && old != record) RemoveRecordAndFile(old);

        if (!record->tags) record->tags = std::make_unique<TagList>();
        if (record->tags->Find("creationdate") < 0)
        {
            PString date, dateTime;
            CreationDates(&date, &dateTime);
            record->tags->Add("creationdate", date.String());
            record->tags->Add("creationdatetime", dateTime.String());
        }
        record->group = FindOrAddGroup(groupPath);
        if (fRootIsFile)
        {
            record->file = FindOrAddSourceFile(fRoot.String());
            record->position = fRecords.CountIf([&](const DatabaseRecord* r)
                                                { return r != record && r->file == record->file; });
        }
        else
        {
            record->position = -1;
            record->file =
                fRoot.IsEmpty()
                    ? -1
                    : FindOrAddSourceFile(
                          NewRecordFilePath(record->name.String(), groupPath, nameOnlyFile).String());
        }
        // A new or edited record is what the next save has to write.
        record->SetFlag(record_flag::kChanged);
        if (!fRecords.HasItem(record)) AddToTable(record);
    }

    int32_t result = 0;
    if (fNotificationsOn)
    {
        RefreshBrowser();
        result = fHandlers.CountItems();
        NotifyHandlers(database_change::kAdded);
    }
    else
    {
        DeliverChange(database_change::kAdded, record);
    }
    return saveNow ? Save() : result;
}

void Database2::RemoveRecord(DatabaseRecord* record)
{
    PAutoLock lock(fLock);
    if (!lock || record == nullptr) return;
    const int index = fRecords.IndexOf(record);
    if (index < 0) return;
    FreeRecordPayload(record);
    fRecords.RemoveAt(index);
    if (fPendingRecord == record) fPendingRecord = nullptr;
    // Browsers ask for the few removed since their last arrangement; a long history is never asked for whole.
    constexpr size_t kRemovedKept = 1u << 16;
    if (fRemoved.size() == kRemovedKept)
    {
        fRemoved.erase(fRemoved.begin(), fRemoved.begin() + kRemovedKept / 2);
        fRemovedFrom += kRemovedKept / 2;
    }
    fRemoved.push_back(record);
    delete record;
    ++fRemovalCount;
    SetModified(true);
}

bool Database2::RemovedSince(uint64_t since, std::vector<const DatabaseRecord*>* out) const
{
    out->clear();
    if (since < fRemovedFrom || since > fRemovalCount) return false;
    out->assign(fRemoved.begin() + static_cast<std::ptrdiff_t>(since - fRemovedFrom), fRemoved.end());
    return true;
}

void Database2::RemoveRecordAndFile(DatabaseRecord* record)
{
    if (record == nullptr) return;
    {
        PAutoLock lock(fLock);
        if (!lock || !fRecords.HasItem(record)) return;
        const char* source = GetSourceFile(record->file);
        if (source != nullptr && *source != 0)
        {
            const PString path(source, -1);
            bool retire = true;
            if (record->position >= 0)
            {
                TList<DatabaseRecord*> sameFile;
                CollectRecordsInFile(&sameFile, path.String());
                const int other = sameFile.FindIndexIf([&](DatabaseRecord* r) { return r != record; });
                if (other >= 0)
                {
                    sameFile.ItemAt(other)->SetFlag(record_flag::kChanged);
                    retire = false;
                }
            }
            if (retire)
            {
                // Dot-files are never loaded: the renamed file is the one backup of the record.
                const std::string backupName = "." + std::string(library_paths::FileNameOf(path.View()));
                const PString backup = library_paths::FolderOf(path.View()) + "/" + backupName.c_str();
                if (PFile::FileExists(backup.String())) PFile(backup.String()).Remove();
                PFile file(path.String());
                if (file.Status() == 0) file.Rename(backupName.c_str());
            }
        }
        RemoveRecord(record);
    }
    DeliverChange(database_change::kRemoved, nullptr);
}

void Database2::RemoveAllRecords()
{
    PAutoLock lock(fLock);
    if (!lock) return;
    SetNotifications(false);
    TList<DatabaseRecord*> doomed(std::move(fRecords));
    ++fRemovalCount;
    fRemoved.clear();
    fRemovedFrom = fRemovalCount;
    for (DatabaseRecord* record : doomed)
    {
        FreeRecordPayload(record);
        delete record;
    }
    SetModified(true);
    fPendingCode = -1;
    fPendingRecord = nullptr;
    fNotificationsOn = true;
}

void Database2::ReplaceRecordLocked(DatabaseRecord* record, void* payload, const PString& name,
                                    const char* groupPath)
{
    if (const char* oldFile = GetSourceFile(record->file); oldFile != nullptr && *oldFile != '\0')
        std::remove(oldFile);
    FreeRecordPayload(record);
    record->SetFlag(record_flag::kFlat, false);
    record->SetFlag(record_flag::kPacked, false);
    record->name = name;
    record->payload = payload;
    record->group = FindOrAddGroup(groupPath);
    record->position = -1;
    record->file = FindOrAddSourceFile(NewRecordFilePath(record->name.String(), groupPath, false).String());
    record->SetFlag(record_flag::kChanged);
}

void Database2::MarkRecordChanged(DatabaseRecord* record)
{
    if (record == nullptr) return;
    record->SetFlag(record_flag::kChanged);
    DeliverChange(database_change::kChanged, record);
}

void Database2::GetSelectedRecords(TList<DatabaseRecord*>* out) const
{
    if (out == nullptr) return;
    for (DatabaseRecord* record : fRecords)
        if (record->HasFlag(record_flag::kSelected)) out->AddItem(record);
}

void Database2::CollectRecordsInFile(TList<DatabaseRecord*>* out, const char* path) const
{
    if (out == nullptr) return;
    const PString wanted = library_paths::Normalised(path);
    for (DatabaseRecord* record : fRecords)
    {
        const char* source = GetSourceFile(record->file);
        if (std::string_view(source != nullptr ? source : "") == wanted.View()) out->AddItem(record);
    }
}

// ---- notifications
// -------------------------------------------------------------------------------------------------

void Database2::ReorderRecords(const std::vector<DatabaseRecord*>& order)
{
    if (static_cast<int32_t>(order.size()) == fRecords.CountItems())
        std::copy(order.begin(), order.end(), fRecords.begin());
}

void Database2::RefreshBrowser()
{
    TellBrowsers(BrowserRefresh::Change);
}

void Database2::TellBrowsers(BrowserRefresh what)
{
    // A model of another window's thread takes the refresh there; the others refresh here once the list is
    // let go, since a refresh takes its window's lock and the database's. None of them can go meanwhile: a
    // model goes only on its own window's thread, and those are refreshed on this one.
    std::vector<DatabaseBrowserModel*> now;
    {
        std::lock_guard<std::mutex> lock(fBrowserModelsMutex);
        const bool several = fBrowserModels.size() > 1;
        for (const std::unique_ptr<DatabaseBrowserModel>& model : fBrowserModels)
            if (!several || !model->RefreshElsewhere(what)) now.push_back(model.get());
    }
    for (DatabaseBrowserModel* model : now)
        switch (what)
        {
        case BrowserRefresh::Change:
            model->RefreshAfterChange();
            break;
        case BrowserRefresh::RecordChange:
            model->RefreshAfterRecordChange();
            break;
        case BrowserRefresh::Loader:
            model->RefreshFromLoader();
            break;
        }
}

DatabaseBrowserModel* Database2::BrowserModel() const
{
    std::lock_guard<std::mutex> lock(fBrowserModelsMutex);
    return fBrowserModels.empty() ? nullptr : fBrowserModels.front().get();
}

void Database2::SetBrowserModel(std::unique_ptr<DatabaseBrowserModel> model)
{
    std::vector<std::unique_ptr<DatabaseBrowserModel>> replaced;
    {
        std::lock_guard<std::mutex> lock(fBrowserModelsMutex);
        replaced.swap(fBrowserModels);
        if (model) fBrowserModels.push_back(std::move(model));
    }
    // Outside the list's lock: a model's end gives back the database's lock.
    replaced.clear();
}

void Database2::AddBrowserModel(std::unique_ptr<DatabaseBrowserModel> model)
{
    if (!model) return;
    std::lock_guard<std::mutex> lock(fBrowserModelsMutex);
    fBrowserModels.push_back(std::move(model));
}

std::unique_ptr<DatabaseBrowserModel> Database2::TakeBrowserModel(DatabaseBrowserModel* model)
{
    std::lock_guard<std::mutex> lock(fBrowserModelsMutex);
    for (auto it = fBrowserModels.begin(); it != fBrowserModels.end(); ++it)
        if (it->get() == model)
        {
            std::unique_ptr<DatabaseBrowserModel> taken = std::move(*it);
            fBrowserModels.erase(it);
            return taken;
        }
    return nullptr;
}

int32_t Database2::CountBrowserModels() const
{
    std::lock_guard<std::mutex> lock(fBrowserModelsMutex);
    return static_cast<int32_t>(fBrowserModels.size());
}

void Database2::DeliverChange(int32_t code, DatabaseRecord* record)
{
    if (fNotificationsOn)
    {
        if (code == database_change::kChanged && record != nullptr)
            TellBrowsers(BrowserRefresh::RecordChange);
        else
            RefreshBrowser();
        NotifyHandlers(code);
        return;
    }
    if (fPendingCode == -1)
    {
        fPendingCode = code;
        fPendingRecord = record;
    }
    else
    {
        fPendingRecord = nullptr;
    }
}

void Database2::SetNotifications(bool on)
{
    if (!on)
    {
        fNotificationsOn = false;
        fPendingCode = -1;
        fPendingRecord = nullptr;
        return;
    }
    fNotificationsOn = true;
    if (fPendingCode == -1) return;
    const int32_t code = fPendingCode;
    fPendingCode = -1;
    RefreshBrowser();
    NotifyHandlers(code);
}

void Database2::NotifyHandlers(int32_t code)
{
    // A handler may remove itself (or others) while it is called: the count is read again each time.
    for (int i = 0; i < fHandlers.CountItems(); ++i)
    {
        DatabaseHandler* handler = fHandlers.ItemAt(i);
        if (handler->callback != nullptr) handler->callback(this, handler->user, code, handler);
    }
}

DatabaseHandler* Database2::AddHandler(DatabaseCallback callback, void* user)
{
    auto* handler = new DatabaseHandler{callback, user};
    fHandlers.AddItem(handler);
    return handler;
}

void Database2::RemoveHandler(void* user)
{
    for (int i = fHandlers.CountItems() - 1; i >= 0; --i)
        if (fHandlers.ItemAt(i)->user == user) fHandlers.RemoveItemAt(i);
}

// ---- state
// -------------------------------------------------------------------------------------------------

void Database2::SetRoot(const char* root, bool isFile)
{
    PAutoLock lock(fLock);
    fRoot = library_paths::Normalised(root);
    fRootIsFile = isFile;
}

const char* Database2::GetSourceFile(int32_t index) const
{
    const PString* path = fSourceFiles.ItemAt(index);
    return path != nullptr ? path->String() : nullptr;
}

std::vector<PString> Database2::LoadReport()
{
    PAutoLock lock(fLock);
    std::vector<PString> lines;
    lines.reserve(fLoadReport.size());
    for (const LoadProblem& problem : fLoadReport)
        lines.push_back(PString::Format("%s: %s", problem.file.String(), problem.reason.String()));
    return lines;
}

std::vector<Database2::LoadProblem> Database2::LoadProblems()
{
    PAutoLock lock(fLock);
    return fLoadReport;
}

void Database2::ClearLoadReport()
{
    PAutoLock lock(fLock);
    fLoadReport.clear();
}

void Database2::ReportSkipped(const PString& file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const PString why = PString::FormatV(format, args);
    va_end(args);
    DebugPrint(0, nullptr, 0, "Library: %s: %s", file.String(), why.String());
    PAutoLock lock(fLock);
    fLoadReport.push_back({file, why});
}

void Database2::ReportLoadProblem(const PString& file, const char* text)
{
    ReportSkipped(file, "%s", text != nullptr ? text : "");
}

PString Database2::FileBeingLoaded()
{
    PAutoLock lock(fLock);
    return PString(fFileBeingLoaded.String(), fFileBeingLoaded.Length());
}

int32_t Database2::FindOrAddSourceFile(const char* path)
{
    const PString wanted = library_paths::Normalised(path);
    const auto [entry, added] =
        fSourceIndex.try_emplace(std::string(wanted.View()), fSourceFiles.CountItems());
    if (added) fSourceFiles.AddItem(NewString(wanted.View()));
    return entry->second;
}

void Database2::RebuildIndexes()
{
    fSourceIndex.clear();
    for (int i = 0; i < fSourceFiles.CountItems(); ++i)
        fSourceIndex.try_emplace(std::string(fSourceFiles.ItemAt(i)->View()), i);
    fGroupIndex.clear();
    for (int i = 0; i < fGroupPaths.CountItems(); ++i)
        fGroupIndex.try_emplace(std::string(fGroupPaths.ItemAt(i)->View()), i);
}

void Database2::SortKeys()
{
    // Each file loaded sorts again, and most add no key: the list knows whether a key came out of order,
    // which spares a pass over every key the library ever held at each file.
    if (fKeysSorted) return;
    fKeys.Sort(CompareKeysNoCase);
    fKeysSorted = true;
}
