/*
 * Builds a list of idea files from their paths alone. The constructor loads the folder,
 * ParseRecord turns each file into a record holding a heap copy of its path, and PathOf hands that
 * copy out until FreeRecordPayload deletes it. The instance is published only after loading, so
 * GetIdeaDB doesn't return a half-filled list.
 */
#include "library/IdeaDB.h"

#include "library/TagList.h"

#include <atomic>
#include <memory>
#include <string_view>

namespace
{
std::atomic<IdeaDB*> gIdeaDB{nullptr};
} // namespace

IdeaDB* GetIdeaDB()
{
    return gIdeaDB.load(std::memory_order_acquire);
}

IdeaDB::IdeaDB(const char* folder) : Database2(kConstructionFlags)
{
    SetRoot(folder != nullptr ? folder : "", false);
    SetExtension(kExtension);
    if (folder != nullptr && *folder != 0) LoadFolder(folder, kFileMask, kLoadFlags);
    gIdeaDB.store(this, std::memory_order_release);
}

IdeaDB::~IdeaDB()
{
    IdeaDB* self = this;
    // Clears the global pointer only if it still names this object; a database created later stays
    // current.
    gIdeaDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Nothing to save: the records only name files that the idea tools write.
    RemoveAllRecords();
}

const PString* IdeaDB::PathOf(const DatabaseRecord* record)
{
    // The payload is an untyped pointer, so the owner's type must be checked before the cast.
    if (record == nullptr || dynamic_cast<IdeaDB*>(record->owner) == nullptr) return nullptr;
    return static_cast<const PString*>(record->payload);
}

int8_t IdeaDB::ParseRecord(DatabaseRecord* record, PropertyList*)
{
    if (record == nullptr) return record_result::kSkip;
    record->tags.reset();
    std::string_view path = "";
    // A record without a file is still accepted, with an empty path and name.
    if (record->file >= 0)
    {
        const char* source = GetSourceFile(record->file);
        if (source == nullptr) return record_result::kSkip;
        path = source;
    }
    auto* copy = new PString(path.data(), static_cast<int>(path.size()));
    // Parsing a record again would otherwise leak its earlier path.
    FreeRecordPayload(record);
    record->payload = copy;

    // Forward slashes count only when there is no backslash. The dot is then sought in the last
    // component alone: "/a.b/Verse.1.vqIDEA" gives "Verse.1".
    size_t start = path.rfind('\\');
    if (start == std::string_view::npos) start = path.rfind('/');
    std::string_view name = start == std::string_view::npos ? path : path.substr(start + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    record->name.SetTo(name.data(), static_cast<int>(name.size()));
    record->tags = std::make_unique<TagList>();
    return record_result::kAccept;
}

void IdeaDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<PString*>(record->payload);
    record->payload = nullptr;
}
