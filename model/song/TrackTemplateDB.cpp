#include "model/song/TrackTemplateDB.h"

#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "framework/PLock.h"
#include "library/InstrumentManager.h"
#include "library/LibraryFormat.h"
#include "library/LibraryPaths.h"
#include "model/phrase/Chunk.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

TrackTemplateDB* gTrackTemplateDB = nullptr;

// The stem every template file of the default library has: its records belong to no group.
constexpr std::string_view kDefaultStem = "Tracks";

// One template at the cursor: the track chunk and, when one follows, the instance block. The instance reader
// consumes a tag that is not its own, so it is only asked when its tag is there: otherwise it would swallow
// the next template's "trak".
int32_t ReadOneTemplate(PBuffer& in, Track& track)
{
    if (track.Unflatten(in) != 0) return -1;
    if (chunk::NextTagIs(&in, InstrumentManager::kInstanceTag))
    {
        instrument_id instance = 0;
        InstrumentManager::Get()->UnflattenContext(&instance, &in);
        if (instance != 0) track.instrument.pluginInstance = instance;
    }
    track.id = 0;
    return 0;
}

// A template's bytes as they read from the start of a buffer of their own. The track chunk pads a block to a
// multiple of four from the start of the buffer it is written into, so bytes taken from the middle of a file
// read back only where they stood; written afresh they read from offset 0.
//
// A record keeps them for as long as the program runs: in a block of their own length, not in the one the
// track chunk was written into, which leaves room for a whole track (32 KB) around a template of a few.
PBuffer* FittedTemplateBytes(const PBuffer& written)
{
    if (written.RanShort()) return new PBuffer(written);
    auto* bytes = new PBuffer(written.Length());
    bytes->AddBytes(written.Data(), written.Length());
    return bytes;
}

PBuffer* CanonicalBytes(const Track& track)
{
    PBuffer written;
    TrackTemplateDB::WriteTemplateBytes(track, &written);
    return FittedTemplateBytes(written);
}

std::string_view StemOf(std::string_view path)
{
    std::string_view name = library_paths::FileNameOf(path);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The raw length a packed block at data claims, read before anything is unpacked.
bool PackedBlockFits(const PBuffer& data)
{
    if (data.Capacity() < 8) return false;
    int32_t rawLength = 0;
    std::memcpy(&rawLength, data.Data() + 4, sizeof rawLength);
    return rawLength >= 0 && rawLength <= TrackTemplateDB::kMaxTemplateBytes;
}

} // namespace

TrackTemplateDB* GetTrackTemplateDB()
{
    return gTrackTemplateDB;
}

TrackTemplateDB::TrackTemplateDB(const char* folder) : Database2(kDatabaseBinaryRecords)
{
    SetExtension(kExtension);
    if (folder != nullptr && *folder != 0)
    {
        SetRoot(folder, false);
        // Every file of the folder, not only the default one: a template saved in a group goes to a file of
        // that group's name here, and would be gone at the next start otherwise.
        Database2::LoadFolder(folder, kFileMask, load_flag::kBinary);
    }
    gTrackTemplateDB = this;
}

TrackTemplateDB::~TrackTemplateDB()
{
    if (gTrackTemplateDB == this) gTrackTemplateDB = nullptr;
    RemoveAllRecords();
}

int8_t TrackTemplateDB::ParseRecord(DatabaseRecord* record, PropertyList*)
{
    record->payload = nullptr;
    return record_result::kSkip;
}

int32_t TrackTemplateDB::ReadBinaryRecord(DatabaseRecord* record, PBuffer* data)
{
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    if (ReadOneTemplate(*data, track) != 0) return record_result::kStop;
    record->payload = CanonicalBytes(track);
    record->SetFlag(record_flag::kFlat);

    const PString file = FileBeingLoaded();
    const std::string_view stem = StemOf(file.View());
    record->name =
        !track.name.IsEmpty() ? track.name : PString(stem.data(), static_cast<int32_t>(stem.size()));
    // The file of a group is named after it; the default file holds the templates of no group.
    record->tags = std::make_unique<TagList>();
    if (!stem.empty() && stem != kDefaultStem)
    {
        PString group(stem.data(), static_cast<int32_t>(stem.size()));
        group.Replace("^", "/");
        record->tags->Add("group2", group.String());
    }
    return record_result::kAccept;
}

void TrackTemplateDB::WriteBinaryRecord(DatabaseRecord* record, PBuffer* out)
{
    if (record->payload == nullptr) return;
    if (!record->HasFlag(record_flag::kFlat) && !record->HasFlag(record_flag::kPacked))
    {
        WriteTemplateBytes(*static_cast<const Track*>(record->payload), out);
        return;
    }
    // Written again from the track rather than copied: the track chunk aligns a block of its own to the
    // offset it stands at, so its bytes read back only at the place they were written for.
    std::vector<uint8_t> bytes;
    if (!GetTemplateBytes(record, &bytes)) return;
    PBuffer in = PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    if (ReadOneTemplate(in, track) == 0) WriteTemplateBytes(track, out);
}

void TrackTemplateDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
        delete static_cast<PBuffer*>(record->payload);
    else
        delete static_cast<Track*>(record->payload);
    record->payload = nullptr;
    record->SetFlag(record_flag::kFlat, false);
    record->SetFlag(record_flag::kPacked, false);
}

void TrackTemplateDB::LoadFolder(const char* path)
{
    if (path == nullptr || *path == 0) return;
    char* resolved = realpath(path, nullptr);
    fTemplateFolder.SetTo(resolved != nullptr ? resolved : "");
    std::free(resolved);
    SetRoot(fTemplateFolder.String(), false);
    if (fTemplateFolder.IsEmpty()) return;
    Database2::LoadFolder(fTemplateFolder.String(), kFileMask, load_flag::kBinary);
    PAutoLock lock(*GetLock());
    SortRecords([](const DatabaseRecord* a, const DatabaseRecord* b)
                { return CompareNoCase(a->name.String(), b->name.String()) < 0; });
}

void TrackTemplateDB::WriteTemplateBytes(const Track& track, PBuffer* out)
{
    track.Flatten(*out);
    if (track.instrument.pluginInstance != 0)
        InstrumentManager::Get()->FlattenContext(track.instrument.pluginInstance, out);
}

bool TrackTemplateDB::GetTemplateBytes(DatabaseRecord* record, std::vector<uint8_t>* out)
{
    if (record == nullptr) return false;
    PAutoLock lock(*GetLock());
    if (record->payload != nullptr && record->HasFlag(record_flag::kFlat))
    {
        const auto* stored = static_cast<const PBuffer*>(record->payload);
        out->assign(stored->Data(), stored->Data() + stored->Length());
        return true;
    }
    if (record->payload != nullptr && record->HasFlag(record_flag::kPacked))
    {
        const auto* stored = static_cast<const PBuffer*>(record->payload);
        PBuffer block = PBuffer::Borrow(stored->Data(), stored->Length());
        PBuffer unpacked;
        if (unpacked.Decompress(block, true) != 0) return false;
        if (unpacked.Remaining() >= 4 && library_format::IsBinaryMarker(unpacked.Data())) unpacked.Skip(4);
        Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
        if (ReadOneTemplate(unpacked, track) != 0 || unpacked.RanShort()) return false;
        std::unique_ptr<PBuffer> canonical(CanonicalBytes(track));
        out->assign(canonical->Data(), canonical->Data() + canonical->Length());
        return true;
    }
    if (record->payload != nullptr) return false;

    // No bytes kept: the file is read again and the record's template taken from it.
    const char* source = GetSourceFile(record->file);
    if (source == nullptr || *source == 0) return false;
    PBuffer data;
    if (data.ReadFile(source, false, kMaxTemplateFileSize) != 0) return false;
    if (data.Capacity() >= 4 && library_format::IsPackedMarker(data.Data()))
    {
        if (!PackedBlockFits(data)) return false;
        PBuffer unpacked;
        if (unpacked.Decompress(data) != 0) return false;
        data = std::move(unpacked);
    }
    if (data.Remaining() < 4 || !library_format::IsBinaryMarker(data.Data() + data.Length())) return false;
    data.Skip(4);
    for (int32_t skipped = 0; skipped < record->position; ++skipped)
    {
        Track scratch(Track::kTypeMIDI, 0, nullptr, nullptr, false);
        if (ReadOneTemplate(data, scratch) != 0 || data.AtEnd()) return false;
    }
    Track track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    if (ReadOneTemplate(data, track) != 0 || data.RanShort()) return false;
    std::unique_ptr<PBuffer> canonical(CanonicalBytes(track));
    out->assign(canonical->Data(), canonical->Data() + canonical->Length());
    return true;
}

Track* TrackTemplateDB::LoadTrack(DatabaseRecord* record, Song* song)
{
    std::vector<uint8_t> stored;
    if (!GetTemplateBytes(record, &stored)) return nullptr;
    PBuffer bytes = PBuffer::Borrow(stored.data(), static_cast<int32_t>(stored.size()));
    auto track = std::make_unique<Track>(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    // A track that reads only in part is refused rather than handed out half made.
    if (ReadOneTemplate(bytes, *track) != 0 || bytes.RanShort()) return nullptr;
    track->song = song;
    // Assigned again so that the preset's font is loaded and the channel checked against the song's tracks.
    const Instrument preset(track->instrument);
    track->AssignInstrument(&preset, track->channel);
    return track.release();
}

Track* TrackTemplateDB::InsertTrack(DatabaseRecord* record, Song* song, Track* replace, PLock* lock)
{
    if (song == nullptr) return nullptr;
    std::unique_ptr<Track> track(LoadTrack(record, song));
    if (!track) return nullptr;
    const bool locked = lock != nullptr && lock->Lock();
    bool replaced = false;
    bool inserted = false;
    {
        PAutoLock tracksLock(song->trackLock);
        if (tracksLock)
        {
            if (track->id == 0) track->id = song->nextTrackId++;
            track->song = song;
            const int32_t index = replace != nullptr ? song->tracks.IndexOf(replace) : -1;
            if (index >= 0)
            {
                song->tracks.RemoveAt(index);
                song->tracks.AddItem(track.get(), index);
                replaced = true;
            }
            else
                song->tracks.AddItem(track.get());
            inserted = true;
        }
    }
    if (replaced) delete replace;
    if (locked) lock->Unlock();
    return inserted ? track.release() : nullptr;
}

int32_t TrackTemplateDB::SaveTrack(Track* track, const char* name, const char* group)
{
    // Without a folder there is nowhere to write the template.
    if (track == nullptr || Root().IsEmpty()) return -1;
    const PString recordName(name != nullptr ? PString(name) : track->GetDisplayName());
    const char* groupText = group != nullptr ? group : "";
    PAutoLock lock(*GetLock());
    DatabaseRecord* record = FindRecord(recordName.String(), groupText);
    while (*groupText == '/')
        ++groupText;

    // The record's name travels as the stored track's name.
    PBuffer written;
    const PString trackName = track->name;
    track->name = recordName;
    WriteTemplateBytes(*track, &written);
    track->name = trackName;
    PBuffer* bytes = FittedTemplateBytes(written);

    if (record != nullptr)
    {
        FreeRecordPayload(record);
        record->payload = bytes;
        record->SetFlag(record_flag::kFlat);
        record->SetFlag(record_flag::kChanged);
        return Save();
    }
    record = new DatabaseRecord;
    record->name = recordName;
    record->group = FindOrAddGroup(groupText);
    record->SetFlag(record_flag::kChanged);
    const std::string_view stem = *groupText != 0 ? std::string_view(groupText) : kDefaultStem;
    const PString path = library_paths::Normalised(Root().String()) + "/" +
                         library_paths::SafeNameComponent(stem) + "." + kExtension;
    record->file = FindOrAddSourceFile(path.String());
    int32_t position = 0;
    for (const DatabaseRecord* other : Records())
        if (other->file == record->file) ++position;
    record->position = position;
    record->payload = bytes;
    record->SetFlag(record_flag::kFlat);
    record->tags = std::make_unique<TagList>();
    if (*groupText != 0) record->tags->Add("group2", groupText);
    AddToTable(record);
    return Save();
}
