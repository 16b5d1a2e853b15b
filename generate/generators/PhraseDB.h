#pragma once

#include "framework/PString.h"
#include "library/Database2.h"

#include <cstdint>
#include <memory>

class PhraseDef;

// The phrase library: the built-in pitch generators (records of the group "Generators", added at
// construction) and the factory and user phrases of ".vqPHRS" files. Every record holds a PhraseDef, or until
// first use the stored bytes of its "PDef" chunk.
//
// One per process: constructing it makes it the program's phrase library, runs the generator registry and
// installs the generator lookup of stored phrases; destroying it writes changed user records and undoes all
// that. The database lock guards the records; FindGenerator hands out copies.
class PhraseDB : public Database2
{
public:
    static constexpr const char* kExtension = "vqPHRS";
    static constexpr const char* kFileMask = "*.vqPHRS";
    static constexpr const char* kGeneratorGroup = "Generators";

    // folder: the factory phrase folder; may be null.
    explicit PhraseDB(const char* folder = nullptr);
    ~PhraseDB() override;

    // ---- Database2
    int32_t ReadBinaryRecord(DatabaseRecord* record, PBuffer* data) override;
    void WriteBinaryRecord(DatabaseRecord* record, PBuffer* out) override;
    void FreeRecordPayload(DatabaseRecord* record) override;
    // "phrasekind", "namewithlength", "lengthbeats" and "length".
    bool GetComputedField(DatabaseRecord* record, const char* field, PString* out) override;
    // The definition's name, length and flags and the record's source file: no setting.
    bool ComputedFieldsReadOnlyTheRecord() const override { return true; }

    // A deep copy (generators included) of the generator record of that name into out, when out is given.
    // "LineGen" stands for "Line". 0, or -1 when there is no such generator (out untouched).
    int32_t FindGenerator(const char* name, PhraseDef* out);
    // The record's definition, parsed from its stored bytes on first use. A record of another database (or
    // null) gives one shared empty definition, which callers must not change. Never null.
    PhraseDef* GetPhraseDef(DatabaseRecord* record);
    // Adds def (taken over) as the record of its name in the group, replacing that record's definition when
    // it exists. Built-in records are never written; user records go to a file of their group in the
    // database folder, saved at once with save. The record.
    DatabaseRecord* AddPhraseDef(bool builtIn, std::unique_ptr<PhraseDef> def, const char* groupPath,
                                 bool save);
    // Stores an edited definition (taken over) in place of the record oldName of the group, under its own
    // name and in a file of that name; the old file is deleted. Nothing when there is no such record.
    void ReplacePhrase(std::unique_ptr<PhraseDef> def, const char* groupPath, const char* oldName);

    // Gives the "Phrase Container" generator its two default phrases anew, from the records there are now.
    // Construction finds only the generators, so its defaults fall back to "Generic Generator"; the loader
    // calls this once the factory phrases, among them "Sample1" and "Sample2", are in.
    void RenewContainerSamples();

    void SetCustomFolder(const char* path);
    void LoadCustomFolder(const char* path);
    void UnloadCustomFolder();
    const PString& CustomFolder() const { return fCustomFolder; }
    const PString& Folder() const { return fFolder; }

    // The library's phrase names with their fraction texts made uniform ("3-4" and "3~4" become "3/4").
    static PString NormalisePhraseName(const PString& name);

private:
    void AddDefaultContainerPhrases();
    void AddDefaultPercussionTracks();
    PString FilePathFor(const char* groupPath) const;

    PString fCustomFolder;
    PString fFolder;
};

// The length column of the phrase browser: "---" below 0, "0", "n/4", "n/8" or "n/16".
PString FormatPhraseLength(int32_t ticks);

// The program's phrase library; null when there is none.
PhraseDB* GetPhraseDB();
