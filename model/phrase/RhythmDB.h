#pragma once

#include "framework/PString.h"
#include "library/Database2.h"

#include <cstdint>
#include <memory>

class PhraseDef;

// The rhythm library: one rhythm per ".vqRHYT" file, each record the "PDef" chunk of a definition whose
// notes are the hits of the rhythm (or whose rhythm generator makes them). Factory rhythms come from
// "FactoryRhythms" below the shared data folder, the user's from "CustomRhythms" below the user's.
//
// One per process: constructing it makes it the program's rhythm library; destroying it writes changed
// user records. The database lock guards the records.
class RhythmDB : public Database2
{
public:
    static constexpr const char* kExtension = "vqRHYT";
    static constexpr const char* kFileMask = "*.vqRHYT";
    // A record from a file of this name is a factory rhythm.
    static constexpr const char* kFactoryFileName = "Rhythms.vqRHYT";

    // folder: the factory rhythm folder; may be null.
    explicit RhythmDB(const char* folder = nullptr);
    ~RhythmDB() override;

    // ---- Database2
    // record_result::kSkip (-2) for a "PDef" chunk that does not read.
    int32_t ReadBinaryRecord(DatabaseRecord* record, PBuffer* data) override;
    // The tags become the definition's comment; a plain rhythm is stored with flags exactly 1.
    void WriteBinaryRecord(DatabaseRecord* record, PBuffer* out) override;
    void FreeRecordPayload(DatabaseRecord* record) override;
    // "rhythmkind" ("1" factory, "2" custom), "namewithlength", "lengthbeats" and "length"; false for other
    // keys and for a record without payload.
    bool GetComputedField(DatabaseRecord* record, const char* field, PString* out) override;
    // The definition's name, length and flags and the record's source file: no setting.
    bool ComputedFieldsReadOnlyTheRecord() const override { return true; }

    // The record's definition, read from its stored bytes on first use. A record of another database (or
    // null) gives one shared empty definition, which callers must not change. Never null.
    PhraseDef* GetPhraseDef(DatabaseRecord* record);
    // Adds def (taken over) as the rhythm of its name in group, or gives the existing record def. A new
    // rhythm loses its note generator; a plain one gets flags exactly 1. With saveNow the changed records
    // are written and whether that succeeded is returned; otherwise true. False, nothing changed, for a
    // group or name that would reach outside the library's folder.
    bool AddRhythm(std::unique_ptr<PhraseDef> def, const char* group, bool saveNow);
    // Stores an edited rhythm (taken over) in place of the record oldName of group, under its own name and in
    // a file of that name; the old file is deleted. False when there is no such record or a name or the group
    // would reach outside the library's folder.
    bool ReplaceRhythm(std::unique_ptr<PhraseDef> def, const char* group, const char* oldName);

    // Nothing for a null or empty folder.
    void SetCustomFolder(const char* folder);
    void LoadCustomRhythms(const char* folder);
    // Writes the changed custom rhythms and removes every record of the custom folder.
    void UnloadCustomRhythms();
    const PString& CustomFolder() const { return fCustomFolder; }

private:
    PString fCustomFolder;
};

// The program's rhythm library; null when there is none.
RhythmDB* GetRhythmDB();
