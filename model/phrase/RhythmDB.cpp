/*
 * Keeps rhythm definitions as database records and converts them between stored bytes and parsed
 * PhraseDef objects. A payload is a PBuffer while the record's flat or packed flag is set and a
 * PhraseDef otherwise, so payload and flags must change together. Loading parses a chunk for its
 * name and tags and may then keep just the bytes; GetPhraseDef parses them again on first use and
 * swaps the payload. Adding and replacing alter the records under the database lock and report the
 * change after releasing it.
 */
#include "model/phrase/RhythmDB.h"

#include "framework/PBuffer.h"
#include "library/LibraryFormat.h"
#include "library/LibraryPaths.h"
#include "library/TagList.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// Holds the library constructed last; it does not own it.
std::atomic<RhythmDB*> gRhythmDB{nullptr};

// The stored form of a plain rhythm: a rhythm pattern and nothing else.
constexpr uint32_t kPlainRhythmFlags = 1;

PString Copy(std::string_view text)
{
    return PString(text.data(), static_cast<int>(text.size()));
}

// The length label of the libraries: "---" below 0, "0" up to 63 ticks, else quarters, eighths or
// sixteenths.
PString LengthText(int32_t ticks)
{
    // A quarter is 256 ticks: 512 gives "2/4", 384 gives "3/8" and 64 gives "1/16". Lengths
    // between the steps are cut down to whole sixteenths, so 100 also gives "1/16".
    char text[32];
    if (ticks < 0) return PString("---");
    if (ticks < 64) return PString("0");
    if ((ticks & 0xFF) == 0)
        std::snprintf(text, sizeof(text), "%d/4", ticks >> 8);
    else if ((ticks & 0xFF) == 128)
        std::snprintf(text, sizeof(text), "%d/8", ticks >> 7);
    else
        std::snprintf(text, sizeof(text), "%d/16", ticks >> 6);
    return Copy(text);
}

std::unique_ptr<PhraseDef> ParseDef(PBuffer* in)
{
    auto def = std::make_unique<PhraseDef>();
    def->flags = kPlainRhythmFlags;
    if (def->Unflatten(in) != 0) return nullptr;
    return def;
}

// The stored bytes of a flat or packed payload, from the "PDef" chunk on.
bool StoredChunk(const DatabaseRecord* record, PBuffer* out)
{
    // A flat payload is the chunk itself, while a packed one must be decompressed and may begin
    // with a four-byte marker, which is skipped so that both forms start at the chunk. The callers
    // finish with the bytes before the payload is deleted.
    const auto* stored = static_cast<const PBuffer*>(record->payload);
    if (stored == nullptr) return false;
    if (record->HasFlag(record_flag::kFlat))
    {
        *out = PBuffer::Borrow(stored->Data(), stored->Length());
        return true;
    }
    PBuffer block = PBuffer::Borrow(stored->Data(), stored->Length());
    if (out->Decompress(block, true) != 0) return false;
    if (out->Remaining() >= 4 && library_format::IsBinaryMarker(out->Data())) out->Skip(4);
    return true;
}

// Whether a group path or a record name stays inside the library's folder: no "." or ".." level, no drive
// prefix and no leading '\'.
bool StaysInside(std::string_view text)
{
    if (text.starts_with('\\') || text.find(':') != std::string_view::npos) return false;
    size_t at = 0;
    // Each level between separators is compared whole, so "a/../b" is refused but "a..b" passes.
    // An empty text has one empty level and passes too.
    while (at <= text.size())
    {
        size_t end = text.find_first_of("\\/", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view level = text.substr(at, end - at);
        if (level == "." || level == "..") return false;
        at = end + 1;
    }
    return true;
}

void MakePlain(PhraseDef& def)
{
    // A definition with a rhythm generator keeps its flags; any other has them reset to the plain
    // value.
    if (!def.rhythm_generator) def.flags = kPlainRhythmFlags;
}
} // namespace

RhythmDB* GetRhythmDB()
{
    return gRhythmDB.load();
}

RhythmDB::RhythmDB(const char* folder) : Database2(kDatabaseBinaryRecords)
{
    SetRoot(folder != nullptr ? folder : "", false);
    SetExtension(kExtension);
    gRhythmDB.store(this);
}

RhythmDB::~RhythmDB()
{
    // Saving comes first, while the records still exist. Both calls belong here and not in the
    // base destructor, where virtual calls would no longer reach this class's overrides for
    // writing and freeing payloads.
    Save();
    RemoveAllRecords();
    RhythmDB* self = this;
    // Clears the global pointer only if it still names this object, so a library constructed later
    // stays registered.
    gRhythmDB.compare_exchange_strong(self, nullptr);
}

int32_t RhythmDB::ReadBinaryRecord(DatabaseRecord* record, PBuffer* data)
{
    // The position before parsing; with the position afterwards it marks out the bytes that this
    // record's chunk took up.
    const int32_t start = data->Length();
    std::unique_ptr<PhraseDef> def = ParseDef(data);
    if (!def) return record_result::kSkip;
    record->name = def->name;
    if (!def->comment.IsEmpty())
    {
        record->tags = std::make_unique<TagList>(def->comment.View());
        record->tags->Remove("group");
        record->tags->Remove("group2");
    }
    else
        record->tags.reset();

    if (KeepPayloadsFlat())
    {
        // Only the bytes are kept, and the definition parsed for the name and tags is dropped on
        // return. The flag tells the other methods that the payload is a PBuffer.
        auto* stored = new PBuffer;
        stored->AddBytes(data->Data() + start, data->Length() - start);
        record->payload = stored;
        record->SetFlag(record_flag::kFlat);
        return record_result::kAccept;
    }
    record->payload = def.release();
    return record_result::kAccept;
}

void RhythmDB::WriteBinaryRecord(DatabaseRecord* record, PBuffer* out)
{
    if (record->payload == nullptr) return;
    if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
    {
        // Stored bytes are passed on without building a definition; bytes that cannot be unpacked
        // write nothing.
        PBuffer bytes;
        if (!StoredChunk(record, &bytes)) return;
        out->AddBytes(bytes.Data() + bytes.Length(), bytes.Remaining());
        return;
    }
    auto* def = static_cast<PhraseDef*>(record->payload);
    def->comment = record->tags ? record->tags->ToText() : PString();
    MakePlain(*def);
    def->Flatten(out);
}

void RhythmDB::FreeRecordPayload(DatabaseRecord* record)
{
    // The payload is an untyped pointer, so the flags must still describe it when this runs:
    // deleting it as the wrong type is undefined behaviour. Setting it to null makes a second call
    // harmless.
    if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
        delete static_cast<PBuffer*>(record->payload);
    else
        delete static_cast<PhraseDef*>(record->payload);
    record->payload = nullptr;
}

// The record keeps ownership of the result. The pointer is good only until the payload is freed,
// which AddRhythm does when it is given a rhythm of the same name and group.
PhraseDef* RhythmDB::GetPhraseDef(DatabaseRecord* record)
{
    static PhraseDef empty;
    if (record == nullptr || record->owner != this) return &empty;
    PAutoLock lock(*GetLock());
    if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
    {
        PBuffer bytes;
        std::unique_ptr<PhraseDef> def;
        // Parsing must precede the delete below, since the bytes may lie in the payload itself.
        if (StoredChunk(record, &bytes)) def = ParseDef(&bytes);
        delete static_cast<PBuffer*>(record->payload);
        record->SetFlag(record_flag::kFlat, false);
        record->SetFlag(record_flag::kPacked, false);
        // Bytes that no longer read leave an empty definition rather than a record without payload.
        record->payload = def ? def.release() : new PhraseDef;
    }
    if (record->payload == nullptr) record->payload = new PhraseDef;
    return static_cast<PhraseDef*>(record->payload);
}

bool RhythmDB::GetComputedField(DatabaseRecord* record, const char* field, PString* out)
{
    if (record == nullptr || record->payload == nullptr || field == nullptr || out == nullptr) return false;
    // Even reading a field turns a flat or packed payload into a parsed definition.
    const PhraseDef* def = GetPhraseDef(record);
    const bool generated = def->IsGenerated();
    const std::string_view key = field;
    if (key == "rhythmkind")
    {
        const char* path = GetSourceFile(record->file);
        const bool factory = path != nullptr && std::strstr(path, kFactoryFileName) != nullptr;
        *out = PString(factory ? "1" : "2");
        return true;
    }
    if (key == "namewithlength")
    {
        std::string text(def->name.View());
        // A name "X" of 512 ticks becomes "X  [c:00340000](2/4)"; a generated definition without a
        // positive length shows its name alone.
        if (!(generated && def->length < 1))
            text += std::string("  [c:00340000](") + std::string(LengthText(def->length).View()) + ")";
        *out = Copy(text);
        return true;
    }
    // Only a generated length of exactly 0 gives an empty text; a negative one still shows as
    // "---" under "lengthbeats".
    const bool noLength = generated && def->length == 0;
    if (key == "lengthbeats")
    {
        *out = noLength ? PString() : LengthText(def->length);
        return true;
    }
    if (key == "length")
    {
        *out = noLength ? PString() : Copy(std::to_string(def->length / 256));
        // Whole quarters, with the remainder cut off: 384 ticks give "1".
        return true;
    }
    return false;
}

bool RhythmDB::AddRhythm(std::unique_ptr<PhraseDef> def, const char* groupPath, bool saveNow)
{
    if (!def) return false;
    const char* group = groupPath != nullptr ? groupPath : "";
    if (!StaysInside(group) || !StaysInside(def->name.View())) return false;
    // The library's lock covers the change only: the browsers are told once it is let go, since they take
    // their window's lock before the library's and a change told under the library's lock would take the
    // two the other way round (a deadlock with a browser drawing its rows).
    DatabaseRecord* replaced = nullptr;
    DatabaseRecord* added = nullptr;
    {
        PAutoLock lock(*GetLock());
        DatabaseRecord* record = FindRecord(def->name.String(), group);
        // Leading slashes are dropped for the category and the new record, so "/Rock" is stored as
        // "Rock".
        while (*group == '/')
            ++group;
        if (record != nullptr)
        {
            // The old payload is freed while its flags still describe it; they are cleared
            // afterwards because the new payload is a PhraseDef. The record keeps its tags, and
            // those become the comment when it is written.
            FreeRecordPayload(record);
            record->SetFlag(record_flag::kFlat, false);
            record->SetFlag(record_flag::kPacked, false);
            record->payload = def.release();
            replaced = record;
        }
        else
        {
            added = new DatabaseRecord;
            added->name = def->name;
            added->position = -1;
            added->tags = std::make_unique<TagList>();
            added->SetFlag(record_flag::kChanged);
            def->category = Copy(group);
            if (def->note_generator)
            {
                // The generator and its flag go together; MakePlain alone would leave the flag set
                // on a definition that has a rhythm generator.
                def->note_generator.reset();
                def->flags &= ~PhraseDef::kGenerated;
            }
            MakePlain(*def);
            added->payload = def.release();
        }
    }
    if (replaced != nullptr)
        MarkRecordChanged(replaced);
    else
        AddRecord(added, group, false, false);
    return saveNow ? Save() >= 0 : true;
}

bool RhythmDB::ReplaceRhythm(std::unique_ptr<PhraseDef> def, const char* groupPath, const char* oldName)
{
    if (!def || oldName == nullptr) return false;
    const char* group = groupPath != nullptr ? groupPath : "";
    if (!StaysInside(group) || !StaysInside(def->name.View())) return false;
    DatabaseRecord* record = nullptr;
    {
        // As in AddRhythm: the browsers hear of the change after the lock.
        PAutoLock lock(*GetLock());
        record = FindRecord(oldName, group);
        if (record == nullptr) return false;
        def->category = Copy(group);
        // Copied first because release() empties def, and the order in which the arguments of the
        // call below are evaluated is not fixed.
        const PString name = def->name;
        ReplaceRecordLocked(record, def.release(), name, group);
    }
    MarkRecordChanged(record);
    return Save() >= 0;
}

void RhythmDB::SetCustomFolder(const char* folder)
{
    if (folder == nullptr || *folder == '\0') return;
    fCustomFolder = library_paths::Normalised(folder);
    SetRoot(fCustomFolder.String(), false);
}

void RhythmDB::LoadCustomRhythms(const char* folder)
{
    if (folder == nullptr || *folder == '\0') return;
    // Loading uses the normalised path stored here, the same one UnloadCustomRhythms later
    // compares source files with.
    SetCustomFolder(folder);
    LoadFolder(fCustomFolder.String(), kFileMask, load_flag::kBinary);
}

void RhythmDB::UnloadCustomRhythms()
{
    // With an empty folder the prefix would be just "/", which matches every path that starts at
    // the root.
    if (fCustomFolder.IsEmpty()) return;
    // The closing slash keeps a folder "Custom" from also matching files in "Custom2".
    const std::string prefix = std::string(fCustomFolder.View()) + "/";
    TList<DatabaseRecord*> records;
    {
        // The records are gathered first and removed after the loop, so the list is not changed
        // while it is being walked. Records without a source file stay.
        PAutoLock lock(*GetLock());
        for (DatabaseRecord* record : Records())
        {
            const char* file = GetSourceFile(record->file);
            if (file != nullptr && std::string_view(file).starts_with(prefix)) records.AddItem(record);
        }
    }
    SaveAndRemoveRecords(records);
}
