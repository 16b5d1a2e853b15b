#include "model/song/SongTemplateDB.h"

#include "model/song/Song.h"

#include <string_view>

namespace
{

SongTemplateDB* gSongTemplateDB = nullptr;

} // namespace

SongTemplateDB* GetSongTemplateDB()
{
    return gSongTemplateDB;
}

SongTemplateDB::SongTemplateDB(const char* folder)
{
    SetExtension(kExtension);
    if (folder != nullptr && *folder != 0)
    {
        SetRoot(folder, false);
        LoadFolder(folder, kFileMask, kLoadFlags);
    }
    gSongTemplateDB = this;
}

SongTemplateDB::~SongTemplateDB()
{
    if (gSongTemplateDB == this) gSongTemplateDB = nullptr;
    RemoveAllRecords();
}

PString SongTemplateDB::TemplateName(const char* path)
{
    std::string_view name(path != nullptr ? path : "");
    size_t slash = name.rfind('\\');
    if (slash == std::string_view::npos) slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return PString(name.data(), static_cast<int32_t>(name.size()));
}

int8_t SongTemplateDB::ParseRecord(DatabaseRecord* record, PropertyList*)
{
    record->payload = nullptr;
    const int32_t index = record->file;
    const char* path = nullptr;
    if (index == -1 || index >= SourceFiles().CountItems())
        path = "";
    else if (index >= 0)
        path = GetSourceFile(index);
    if (path == nullptr) return kMissingSource;
    record->payload = new PString(path);
    record->name = TemplateName(path);
    // Listed either way, so that the user sees it; one that does not read is marked and never used.
    if (*path != 0)
    {
        Song probe;
        if (probe.Load(path) != 0)
        {
            record->tags = std::make_unique<TagList>();
            record->tags->Add(kUnreadableTag, probe.fileError.IsEmpty()
                                                  ? "not a composition this program reads"
                                                  : probe.fileError.String());
        }
    }
    return record_result::kAccept;
}

void SongTemplateDB::WriteBinaryRecord(DatabaseRecord*, PBuffer*) {}

void SongTemplateDB::FreeRecordPayload(DatabaseRecord* record)
{
    delete static_cast<PString*>(record->payload);
    record->payload = nullptr;
}

const PString& SongTemplateDB::TemplatePath(const DatabaseRecord* record)
{
    static const PString empty;
    if (record == nullptr || record->payload == nullptr) return empty;
    return *static_cast<const PString*>(record->payload);
}

bool SongTemplateDB::IsReadable(const DatabaseRecord* record)
{
    return record != nullptr && !TemplatePath(record).IsEmpty() &&
           !(record->tags && record->tags->Find(kUnreadableTag) >= 0);
}

std::unique_ptr<Song> SongTemplateDB::NewSongFromTemplate(const DatabaseRecord* record, PString* why) const
{
    const PString& path = TemplatePath(record);
    if (path.IsEmpty())
    {
        if (why != nullptr) why->SetTo("the template has no file");
        return nullptr;
    }
    auto song = std::make_unique<Song>();
    if (song->Load(path.String()) != 0)
    {
        if (why != nullptr)
            *why = song->fileError.IsEmpty() ? PString("the template is not a composition this program reads")
                                             : song->fileError;
        return nullptr;
    }
    song->SetFilePath(nullptr);
    return song;
}
