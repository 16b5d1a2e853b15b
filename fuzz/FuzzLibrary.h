// What the library-file targets do with the records a file gave: every computed column the browser shows,
// the browser's templates over them, then every record written back through Save (as after an edit), so the
// writers meet what the readers let in. Also the emptying of the scanned plug-in list, which the targets that
// read plug-in records start from.
#pragma once

#include "framework/PString.h"
#include "framework/TList.h"
#include "library/Database2.h"
#include "library/InstrumentManager.h"

namespace fuzz_library
{

// The columns and templates of one record, which is then marked changed.
inline void ShowRecord(Database2& database, DatabaseRecord* record)
{
    static const char* const kFields[] = {
        "aliases",   "chordkind",   "harmony", "instkind", "namewithlength", "notecount",  "phrasekind",
        "scalekind", "lengthbeats", "length",  "progkind", "chordcount",     "complexity", "chordlist"};
    static const char* const kTemplates[] = {"{group}/{name}",
                                             "{name} ({notecount}>2) [{alltags}] {tags} {filenamenoext}",
                                             "{chordkind}=1&{name}$maj|{length}>=4"};
    PString text;
    for (const char* field : kFields)
        database.GetComputedField(record, field, &text);
    for (const char* templ : kTemplates)
    {
        database.FormatRecordText(record, templ, &text, false);
        database.FormatRecordText(record, templ, &text, true);
    }
    database.MarkRecordChanged(record);
}

inline void ShowAndSave(Database2& database)
{
    for (int32_t i = 0; i < database.CountRecords(); ++i)
        ShowRecord(database, database.GetRecord(i));
    database.Save();
}

// The same for the records one file gave, in a database that holds many more (built-in ones) whose texts are
// the same for every input.
inline void ShowAndSave(Database2& database, const TList<DatabaseRecord*>& records)
{
    for (DatabaseRecord* record : records)
        ShowRecord(database, record);
    database.Save();
}

// Forgets every plug-in the manager lists as available, so that one input's list is not seen by the next.
inline void ClearAvailablePlugins(InstrumentManager* manager)
{
    InstrumentManager::AvailablePluginInfo info;
    while (manager->AvailableAt(0, &info))
        manager->RemoveAvailable(info.path.String());
}

} // namespace fuzz_library
