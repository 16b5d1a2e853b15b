#pragma once

#include "framework/PString.h"
#include "library/Database2.h"

#include <cstdint>
#include <vector>

class PBuffer;
class PLock;
class Song;
class Track;

// The track templates: whole tracks (instrument, processors, phrases, settings) kept for reuse. A record's
// bytes are the track's "trak" chunk followed by its plug-in instance block; a ".vqTRAK" file holds one or
// more of them behind "VQBN" (either byte order), packed in a "VQCD" block or not. Every record keeps its
// bytes as a PBuffer payload, written afresh so that they read from the start of a buffer: a file holding
// several templates is rewritten whole when one of them changes, and a record without its bytes would be
// lost from it.
//
// Files are checked as they load: a template whose track chunk does not read is left out with the reason in
// the load report, and the other files of the folder load as usual.
class TrackTemplateDB : public Database2
{
public:
    static constexpr const char* kExtension = "vqTRAK";
    static constexpr const char* kFileMask = "*.vqTRAK";
    static constexpr const char* kFileName = "Tracks.vqTRAK";
    static constexpr const char* kFolderName = "TrackTemplates";
    // A record file larger than this is refused unread, and so is a packed block that claims to unpack to
    // more: no track the program writes comes near either.
    static constexpr int64_t kMaxTemplateFileSize = int64_t(1) << 24;
    static constexpr int32_t kMaxTemplateBytes = 1 << 26;

    // folder: the library's folder, whose "*.vqTRAK" files ("Tracks.vqTRAK" and the files of the groups
    // saved there) are loaded; may be null (an empty library).
    explicit TrackTemplateDB(const char* folder = nullptr);
    ~TrackTemplateDB() override;

    // ---- Database2
    // Templates have no text form: a text file is no template.
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    // Reads one template (the track chunk and the instance block) to check it and keeps its bytes.
    // record_result::kStop for a track chunk that does not read: without a length the rest of the file
    // cannot be found again.
    int32_t ReadBinaryRecord(DatabaseRecord* record, PBuffer* data) override;
    void WriteBinaryRecord(DatabaseRecord* record, PBuffer* out) override;
    void FreeRecordPayload(DatabaseRecord* record) override;

    // Adds the templates found below path (nothing for a null or empty path) and sorts the records by name.
    void LoadFolder(const char* path);
    using Database2::LoadFolder;
    const PString& TemplateFolder() const { return fTemplateFolder; }

    // A new track read from the record's template, owned by the caller and not yet in the song (its song
    // pointer is set); null when the template cannot be read.
    Track* LoadTrack(DatabaseRecord* record, Song* song);
    // Loads the template and puts the track into the song: in the place of replace when that is one of the
    // song's tracks (replace is then deleted), else at the end. lock (may be null) is held around the
    // insertion. Null, the song unchanged, when the template does not load or the song's track lock is
    // refused (the new track is then freed and replace stays).
    Track* InsertTrack(DatabaseRecord* record, Song* song, Track* replace, PLock* lock);
    // Stores the track as the template name (null: its display name) in group, replacing a record of that
    // name and group, and saves the library. The file of a new record is named after the group ('/' kept
    // apart as '^'), as one safe file name inside the library's folder. Save's result; -1, nothing stored,
    // for a library without a folder.
    int32_t SaveTrack(Track* track, const char* name, const char* group);

    // The template bytes of a track: its "trak" chunk and its instrument's instance block.
    static void WriteTemplateBytes(const Track& track, PBuffer* out);
    // The bytes of the record's template (no marker), from its payload or else its file.
    bool GetTemplateBytes(DatabaseRecord* record, std::vector<uint8_t>* out);

private:
    PString fTemplateFolder;
};

// The program's track-template library (the start-up loader's); null when there is none.
TrackTemplateDB* GetTrackTemplateDB();
