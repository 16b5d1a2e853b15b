/*
 * Keeps chord voicings as database records and converts them between file lines and pattern
 * strings. A record's payload is a heap-allocated PString of the form name@inversion$inversion,
 * which parsing builds, writing splits again and FreeRecordPayload deletes. The constructor loads
 * the folder and then publishes the object through a global pointer, which the destructor
 * withdraws before it saves and empties the records.
 */
#include "theory/ChordVoicingDB.h"

#include "framework/PLock.h"
#include "framework/TArray.h"
#include "library/PropertyList.h"
#include "library/TagList.h"
#include "theory/Voicing.h"

#include <atomic>
#include <memory>
#include <string>

namespace
{

std::atomic<ChordVoicingDB*> gChordVoicingDB{nullptr};

constexpr const char* kVoicingHeaderTitle = "Chord Voicing/Inversion";
constexpr const char* kVoicingHeaderFormat =
    "format: name=<name>; inv=<inversion>.... where <inversion>: list of "
    "octave offsets for chord notes separated by ;";

// The first maxBytes bytes of text, cut at a character boundary.
void CutVoicingName(PString* text, int maxBytes)
{
    if (text->Length() <= maxBytes) return;
    // The text is longer than maxBytes, so the byte at cut exists. UTF-8 continuation bytes have
    // 10 as their top bits; stepping back over them keeps a character whole. With a limit of 4 and
    // a two-byte character at bytes 3 and 4, the cut moves to 3.
    int cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text->String()[cut]) & 0xC0) == 0x80)
        --cut;
    text->SetTo(text->String(), cut);
}

} // namespace

ChordVoicingDB* GetChordVoicingDB()
{
    return gChordVoicingDB.load(std::memory_order_acquire);
}

ChordVoicingDB::ChordVoicingDB(const char* folder) : Database2(kConstructionFlags)
{
    SetRoot(folder != nullptr ? folder : "", false);
    SetExtension(kExtension);
    if (folder != nullptr && *folder != 0) LoadFolder(folder, kFileMask, kLoadFlags);
    // Published last with release order, so a thread that gets the pointer from GetChordVoicingDB
    // also sees the loading done above.
    gChordVoicingDB.store(this, std::memory_order_release);
}

ChordVoicingDB::~ChordVoicingDB()
{
    ChordVoicingDB* self = this;
    // Clears the pointer only while it still names this object; a database constructed later stays
    // published.
    gChordVoicingDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Saving must come before the removal, while there are still records to write.
    Save();
    RemoveAllRecords();
}

const PString* ChordVoicingDB::PatternOf(const DatabaseRecord* record)
{
    // The payload carries no type of its own, so the cast below is valid only for a record owned
    // by a ChordVoicingDB. Other records, and those without an owner, give null.
    if (record == nullptr || dynamic_cast<ChordVoicingDB*>(record->owner) == nullptr) return nullptr;
    return static_cast<const PString*>(record->payload);
}

int8_t ChordVoicingDB::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    if (record == nullptr) return record_result::kSkip;
    record->tags.reset();
    const int8_t result = Database2::ParseRecord(record, line);
    if (result != record_result::kAccept) return result;

    PString name;
    // The name is required: a line without one is skipped before a payload is allocated.
    if (line->GetString("name", &name) != 0) return record_result::kSkip;
    // A longer name would pass the width the voicing menus and file names are made for.
    CutVoicingName(&name, kMaxNameLength);

    std::string pattern(name.View());
    pattern += '@';
    PString inversion;
    for (int index = 0; line->GetListString("inv", &inversion, index) == 0; ++index)
    {
        // The separator goes between inversions, not before the first. Name Open with inversions
        // 0;1;0 and 0;0;1 becomes Open@0;1;0$0;0;1, and a line without inversions is kept as
        // Open@.
        if (pattern.back() != '@') pattern += '$';
        pattern += inversion.View();
    }
    record->payload = new PString(pattern.c_str(), static_cast<int>(pattern.size()));
    record->name = name;
    return record_result::kAccept;
}

int8_t ChordVoicingDB::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    if (const auto* pattern = static_cast<const PString*>(record->payload))
    {
        writer->AddString("name", GetVoicingPatternName(*pattern).String());
        const TArray<PString> inversions = GetVoicingVariants(*pattern);
        for (const PString& inversion : inversions)
            writer->AddString("inv", inversion.String());
    }
    // Every "inv" item goes, not only the first: the inversions of further items are in the pattern already
    // and would otherwise be written twice, once more at every save.
    if (record->tags)
    {
        record->tags->EditExact("name", nullptr);
        record->tags->EditExact("inv", nullptr);
    }
    Database2::WriteRecord(record, writer);
    return record_result::kAccept;
}

void ChordVoicingDB::WriteFileHeader(PropertyList* writer)
{
    if (writer == nullptr) return;
    writer->AppendComment(kVoicingHeaderTitle);
    writer->AppendComment(kVoicingHeaderFormat);
}

void ChordVoicingDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<PString*>(record->payload);
    // Cleared so that a second call deletes null, which does nothing.
    record->payload = nullptr;
}

// Takes ownership of the pattern, which must come from new, since FreeRecordPayload deletes it;
// the caller must not free it. A null pattern returns 0 and adds nothing. The file is saved at
// once, not just at destruction.
int32_t ChordVoicingDB::AddVoicing(PString* pattern)
{
    if (pattern == nullptr) return 0;
    auto* record = new DatabaseRecord;
    record->position = -1;
    record->group = FindOrAddGroup("");
    record->SetFlag(record_flag::kChanged);
    record->payload = pattern;
    record->name = GetVoicingPatternName(*pattern);
    record->tags = std::make_unique<TagList>();
    const int32_t result = AddRecord(record, "", false, true);
    Save();
    return result;
}

// Appends the voicings that have a variant for exactly chordSize notes; a size of 0 or less lets
// all patterns through. The return value counts all records, not the items added: with 10 records
// of which 4 fit, it is 10. A null menu therefore just asks for that count.
int32_t ChordVoicingDB::PrepareVoicingMenu(std::vector<VoicingMenuItem>* menu, int32_t chordSize,
                                           const char* currentName)
{
    // Held for the whole walk, since the loop reads payloads that the records own.
    PAutoLock lock(GetLock());
    for (const DatabaseRecord* record : Records())
    {
        const auto* pattern = static_cast<const PString*>(record->payload);
        if (pattern == nullptr) continue;
        if (chordSize > 0 && GetVoicingVariant(*pattern, chordSize).IsEmpty()) continue;
        if (menu == nullptr) continue;
        VoicingMenuItem& item = menu->emplace_back();
        item.label = GetVoicingPatternName(*pattern);
        item.pattern = *pattern;
        item.marked = currentName != nullptr && item.label.View() == currentName;
    }
    return CountRecords();
}
