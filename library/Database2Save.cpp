/*
 * Writes changed records back to their source files, a whole file at a time. Save passes a changed
 * record that is not built in to WriteFileOf, which writes that file's other records along with
 * it, changed or not, and clears their changed flags, so the walk then skips them. A failed write
 * sets those flags again, which leaves the records due for a later save. Save and
 * SaveAndRemoveRecords hold fLock throughout.
 */
#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "library/Database2.h"
#include "library/LibraryFormat.h"
#include "library/LibraryPaths.h"
#include "library/PropertyList.h"

#include <set>

// With nameOnly, a null group path or an empty folder path, the file lies directly under fRoot; a
// null name is treated as an empty one.
PString Database2::NewRecordFilePath(const char* name, const char* groupPath, bool nameOnly) const
{
    PString path = fRoot + "/";
    if (!nameOnly && groupPath != nullptr)
    {
        const PString folders = library_paths::GroupFolderPath(groupPath);
        if (!folders.IsEmpty()) path += folders + "/";
    }
    path += library_paths::SafeNameComponent(name != nullptr ? name : "");
    path += ".";
    path += fExtension;
    return path;
}

// False means no source path or a failed write. True also covers a file with only built-in
// records, which is left untouched, and the case that sets *stop, which needs checkResults.
bool Database2::WriteFileOf(DatabaseRecord* record, bool packed, bool checkResults, bool* stop)
{
    const char* source = GetSourceFile(record->file);
    if (source == nullptr || *source == 0) return false;
    const PString path(source, -1);
    TList<DatabaseRecord*> records;
    CollectRecordsInFile(&records, path.String());
    records.RemoveIf([](const DatabaseRecord* r) { return r->HasFlag(record_flag::kBuiltIn); });
    if (records.IsEmpty()) return true;
    CreateDirectoryPath(library_paths::FolderOf(path.View()).String());

    // Records handed to a writer count as written only once their file is.
    TList<DatabaseRecord*> cleared;
    // Holds only records that were changed beforehand, so undoing a failed write does not mark
    // unchanged ones.
    auto restore = [&cleared]
    {
        for (DatabaseRecord* r : cleared)
            r->SetFlag(record_flag::kChanged);
    };

    if (fBinaryForm)
    {
        PBuffer raw(4096);
        raw.AddBytes("VQBN", 4);
        for (DatabaseRecord* r : records)
        {
            WriteBinaryRecord(r, &raw);
            if (r->HasFlag(record_flag::kChanged)) cleared.AddItem(r);
            r->SetFlag(record_flag::kChanged, false);
        }
        PBuffer block;
        if (raw.Compress(&block, library_format::kPackedMarker) != 0 || block.WriteFile(path.String()) != 0)
        {
            restore();
            return false;
        }
        return true;
    }

    PropertyList writer(path.String(), true, packed);
    WriteFileHeader(&writer);
    fFileWritten = false;
    for (DatabaseRecord* r : records)
    {
        const int8_t result = WriteRecord(r, &writer);
        if (checkResults && result == record_result::kNoTextForm)
        {
            // The database has no text form: nothing of this file is written.
            writer.Discard();
            // Records earlier in this file have already lost their flag in this loop.
            restore();
            *stop = true;
            return true;
        }
        writer.EndLine();
        if (r->HasFlag(record_flag::kChanged)) cleared.AddItem(r);
        r->SetFlag(record_flag::kChanged, false);
    }
    if (writer.WriteFile() != 0)
    {
        restore();
        return false;
    }
    return true;
}

int32_t Database2::Save()
{
    PAutoLock lock(fLock);
    bool failed = false;
    // A failed write leaves its records marked changed; without this set, three changed records in
    // one unwritable file would mean three attempts instead of one.
    std::set<int32_t> failedFiles;
    // The count is read again at each step: a concrete writer may add records.
    for (int32_t i = 0; i < CountRecords(); ++i)
    {
        DatabaseRecord* record = GetRecord(i);
        if (!record->HasFlag(record_flag::kChanged) || record->HasFlag(record_flag::kBuiltIn)) continue;
        if (failedFiles.contains(record->file)) continue;
        bool stop = false;
        if (!WriteFileOf(record, true, true, &stop))
        {
            failed = true;
            failedFiles.insert(record->file);
        }
        if (stop) break;
    }
    // One failed file gives -1 even if others were written; the count covers all records, not just
    // those saved.
    return failed ? -1 : CountRecords();
}

void Database2::SaveAndRemoveRecords(const TList<DatabaseRecord*>& records)
{
    PAutoLock lock(fLock);
    // Every file is written before any record goes: a file written after one of its records was removed
    // would lose that record.
    for (DatabaseRecord* record : records)
        if (fRecords.HasItem(record) && record->HasFlag(record_flag::kChanged) &&
            !record->HasFlag(record_flag::kBuiltIn))
        {
            // Stays false here, since checkResults is off.
            bool stop = false;
            WriteFileOf(record, false, false, &stop);
        }
    for (DatabaseRecord* record : records)
        RemoveRecord(record);
}
