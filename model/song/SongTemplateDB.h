#pragma once

#include "framework/PString.h"
#include "library/Database2.h"

#include <cstdint>
#include <memory>

class Song;

// The song templates: ordinary composition files (".vqCOMP") in the templates folder, one record per file.
// A record is named after its file (no folder, no extension) and keeps the file's full path as its text.
// Every file is read once, whole, by the composition reader while it is listed: one that does not read stays
// listed but is marked unreadable, and using a template reads it again with the same checks.
class SongTemplateDB : public Database2
{
public:
    static constexpr const char* kExtension = "vqCOMP";
    static constexpr const char* kFileMask = "*.vqCOMP";
    static constexpr const char* kFolderName = "Templates";
    // The loader's flags: one record per file, the file not read while listing.
    static constexpr int32_t kLoadFlags = load_flag::kOneRecordPerFile | load_flag::kNoRead;
    // ParseRecord's result when the record names no scanned path.
    static constexpr int8_t kMissingSource = static_cast<int8_t>(0xFE);

    // folder: the templates folder, scanned for "*.vqCOMP"; may be null (an empty library).
    explicit SongTemplateDB(const char* folder = nullptr);
    ~SongTemplateDB() override;

    // ---- Database2
    // The record text becomes the scanned path of the record's file and the name its file name without
    // extension. 0, or kMissingSource for a source index that selects no path.
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    void WriteBinaryRecord(DatabaseRecord* record, PBuffer* out) override;
    void FreeRecordPayload(DatabaseRecord* record) override;

    // The tag that marks a template whose file did not read when it was listed, with the reason.
    static constexpr const char* kUnreadableTag = "unreadable";
    static bool IsReadable(const DatabaseRecord* record);

    // The full path a record stands for; empty for none.
    static const PString& TemplatePath(const DatabaseRecord* record);
    // The name a path gives its record: after the last '\', else after the last '/', cut before its last '.'.
    static PString TemplateName(const char* path);

    // A new song read from the template, owned by the caller, with no file path of its own (saving it asks
    // where). Null when the file does not read whole; why then says so.
    std::unique_ptr<Song> NewSongFromTemplate(const DatabaseRecord* record, PString* why = nullptr) const;
};

// The program's song-template library (the start-up loader's); null when there is none.
SongTemplateDB* GetSongTemplateDB();
