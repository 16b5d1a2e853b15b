#pragma once

#include "framework/PString.h"
#include "library/Database2.h"

#include <cstdint>

// The list of the song view's idea-settings files (".vqIDEA"): one record per file, named after the file,
// whose payload is the file's full path. Their content belongs to the idea tools, which read and write the
// files themselves; this database never reads nor writes them.
//
// Creating one lists the folder and makes it the program's idea library (GetIdeaDB); its root is the folder
// the idea file panels open in.
class IdeaDB : public Database2
{
public:
    explicit IdeaDB(const char* folder = nullptr);
    ~IdeaDB() override;

    // ---- Database2: the loader hands no reader, only the record's file.
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    void FreeRecordPayload(DatabaseRecord* record) override;

    // The full path of the record's file; null for a record of another database.
    static const PString* PathOf(const DatabaseRecord* record);

    static constexpr const char* kExtension = "vqIDEA";
    static constexpr const char* kFileMask = "*.vqIDEA";
    static constexpr const char* kFolderName = "Ideas";
    static constexpr uint16_t kConstructionFlags = 0x90;
    static constexpr int32_t kLoadFlags = load_flag::kNoRead | load_flag::kOneRecordPerFile;
};

// The program's idea library; null when there is none.
IdeaDB* GetIdeaDB();
