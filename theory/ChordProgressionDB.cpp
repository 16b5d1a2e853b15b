#include "theory/ChordProgressionDB.h"

#include "framework/PLock.h"
#include "library/LibraryPaths.h"
#include "library/PropertyList.h"
#include "library/TagList.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace
{
std::atomic<ChordProgressionDB*> gProgressionDB{nullptr};

constexpr const char* kProgressionHeaderTitle = "Chord Progression Database";
constexpr const char* kProgressionHeaderFormat =
    "format: name=<name>; chords=<list of chords with short names>;";

// The name that asks to be replaced by the chord names when read.
constexpr std::string_view kNameFromChords = "*";
constexpr std::string_view kChordSeparator = " - ";
constexpr uint32_t kProgressionNameStyle = 15;
// A chord item is read into this many bytes, its terminator included.
constexpr size_t kChordTextSize = 256;

// Keys that are computed or written by this library; a line's other keys are written back as they came.
// "length" also takes a "lengths" item away: TagList::Remove matches by prefix.
constexpr const char* kReadKeys[] = {"chordcount", "complexity", "name", "chords", "length"};
constexpr const char* kWrittenKeys[] = {"name", "chords", "length"};

// Cut to the chord text buffer, without splitting a UTF-8 sequence.
std::string ChordText(std::string_view item)
{
    if (item.size() >= kChordTextSize)
    {
        size_t size = kChordTextSize - 1;
        while (size > 0 && (static_cast<unsigned char>(item[size]) & 0xC0) == 0x80)
            --size;
        item = item.substr(0, size);
    }
    return std::string(item);
}

// A chord of the text; what reads as no chord at all becomes C major, so the chord's place is kept.
void AppendChord(ChordProgression* progression, const std::string& text, int32_t length)
{
    auto* chord = new BasicChord;
    // The voicing pattern is taken off before the name is read: the name reader drops its blanks
    // ("1ST INV@…").
    const size_t bracket = text.find('[');
    chord->SetFromName(text.substr(0, bracket).c_str());
    if (chord->intervals.IsEmpty()) chord->SetMajor();
    if (bracket != std::string::npos)
    {
        size_t end = text.find(']', bracket + 1);
        if (end == std::string::npos) end = text.size();
        const std::string pattern = text.substr(bracket + 1, end - bracket - 1);
        chord->SetVoicing(PString(pattern.c_str(), static_cast<int>(pattern.size())));
    }
    chord->length = length;
    progression->chords.AddItem(chord);
}

template <size_t N> void RemoveKeys(DatabaseRecord* record, const char* const (&keys)[N])
{
    if (!record->tags) return;
    for (const char* key : keys)
        record->tags->Remove(key);
}

void ReadChords(PropertyList* line, ChordProgression* progression)
{
    PString item;
    if (line->GetListString("chords", &item, 0) != 0) return;
    const std::string first = ChordText(item.View());
    if (first.find(kChordSeparator) != std::string::npos)
    {
        // The whole list in one text: no lengths go with it.
        size_t from = 0;
        for (;;)
        {
            const size_t at = first.find(kChordSeparator, from);
            AppendChord(progression,
                        first.substr(from, at == std::string::npos ? std::string::npos : at - from), 0);
            if (at == std::string::npos) break;
            from = at + kChordSeparator.size();
        }
        return;
    }
    const PropertyList::Int32Info* lengths = line->GetInt32List("lengths");
    // Chords past the end of the lengths keep the last listed length.
    int32_t length = 0;
    for (int index = 0;; ++index)
    {
        if (index > 0 && line->GetListString("chords", &item, index) != 0) break;
        if (lengths != nullptr && index < lengths->values.CountItems())
            length = *lengths->values.ItemAt(index);
        AppendChord(progression, index == 0 ? first : ChordText(item.View()), length);
    }
}
} // namespace

ChordProgressionDB::ChordProgressionDB(const char* folder, uint16_t constructionFlags)
    : Database2(constructionFlags)
{
    SetExtension(kExtension);
    if (folder != nullptr && *folder != 0) SetRoot(folder, false);
    gProgressionDB.store(this, std::memory_order_release);
}

ChordProgressionDB::~ChordProgressionDB()
{
    ChordProgressionDB* self = this;
    gProgressionDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    Save();
    RemoveAllRecords();
}

ChordProgressionDB* GetChordProgressionDB()
{
    return gProgressionDB.load(std::memory_order_acquire);
}

int8_t ChordProgressionDB::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    if (record != nullptr) record->payload = nullptr;
    const int8_t result = Database2::ParseRecord(record, line);
    if (result != record_result::kAccept) return result;

    auto progression = std::make_unique<ChordProgression>();
    if (line->GetString("name", &progression->name) != 0) return record_result::kSkip;
    ReadChords(line, progression.get());

    if (progression->name.View() == kNameFromChords)
    {
        std::string name;
        for (BasicChord* chord : progression->chords)
        {
            if (!name.empty()) name += ' ';
            name += chord->GetDisplayNamePlain(kProgressionNameStyle, nullptr, false, false).View();
        }
        progression->name.SetTo(name.c_str(), static_cast<int>(name.size()));
    }

    record->name = progression->name;
    record->payload = progression.release();
    RemoveKeys(record, kReadKeys);
    return record_result::kAccept;
}

int8_t ChordProgressionDB::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    if (record == nullptr || writer == nullptr) return record_result::kAccept;
    if (auto* progression = static_cast<ChordProgression*>(record->payload))
    {
        writer->AddString("name", progression->name.String());
        for (BasicChord* chord : progression->chords)
        {
            PString text = chord->GetDisplayNamePlain(kProgressionNameStyle, nullptr, true, true);
            const PString& voicing = chord->GetVoicingName();
            if (!voicing.IsEmpty()) text += PString("[") + voicing + "]";
            writer->AddString("chords", text.String());
        }
        // Any positive length is written, not only a first one: a progression that starts without a
        // length would otherwise lose the lengths of the chords after it.
        bool timed = false;
        for (const BasicChord* chord : progression->chords)
            timed = timed || chord->length > 0;
        if (timed)
            for (const BasicChord* chord : progression->chords)
                writer->AddInt32("lengths", chord->length);
    }
    RemoveKeys(record, kWrittenKeys);
    Database2::WriteRecord(record, writer);
    return record_result::kAccept;
}

void ChordProgressionDB::WriteFileHeader(PropertyList* writer)
{
    if (writer == nullptr) return;
    writer->AppendComment(kProgressionHeaderTitle);
    writer->AppendComment(kProgressionHeaderFormat);
}

void ChordProgressionDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<ChordProgression*>(record->payload);
    record->payload = nullptr;
}

void ChordProgressionDB::LoadLibrary()
{
    if (Root().IsEmpty()) return;
    const PString root(Root().String(), Root().Length());
    LoadFolder(root.String(), kFileMask, 0);
    // A file of one line is read as a record file, whose group comes from its folder: the group the line
    // names wins, as it does in a list file.
    PAutoLock lock(GetLock());
    for (DatabaseRecord* record : Records())
        if (record->tags && record->position < 0 && record->tags->Find("group2") >= 0)
            record->group = FindOrAddGroup(record->tags->Get("group2").String());
}

ChordProgression* ChordProgressionDB::GetProgression(DatabaseRecord* record)
{
    static ChordProgression empty;
    ChordProgressionDB* db = GetChordProgressionDB();
    if (record != nullptr && db != nullptr)
    {
        PAutoLock lock(db->GetLock());
        if (record->payload != nullptr && db->Records().HasItem(record))
            return static_cast<ChordProgression*>(record->payload);
    }
    return &empty;
}

PString ChordProgressionDB::GroupFilePath(const char* group) const
{
    const bool grouped = group != nullptr && *group != 0;
    // One file name of the whole group path: it never leaves the library folder.
    const PString file =
        grouped ? library_paths::SafeNameComponent(group) + "." + kExtension : PString(kUserFileName);
    return Root() + "/" + file;
}

DatabaseRecord* ChordProgressionDB::AddProgression(ChordProgression* progression, const char* group)
{
    if (progression == nullptr) return nullptr;
    const bool grouped = group != nullptr && *group != 0;
    auto* record = new DatabaseRecord;
    record->payload = progression;
    record->name = progression->name;
    record->tags = std::make_unique<TagList>();
    // A file holding a single record is read without the group of its list: the line keeps it.
    if (grouped) record->tags->Set("group2", group);
    record->SetFlag(record_flag::kChanged);
    {
        PAutoLock lock(GetLock());
        AddRecord(record, grouped ? group : nullptr, false, false);
        if (!Root().IsEmpty())
        {
            record->file = FindOrAddSourceFile(GroupFilePath(group).String());
            record->position = 0;
            for (const DatabaseRecord* other : Records())
                if (other != record && other->file == record->file) ++record->position;
        }
    }
    Save();
    return record;
}

bool ChordProgressionDB::FindProgression(const char* name, ChordProgression* out, const char* group)
{
    if (name == nullptr || out == nullptr) return false;
    PAutoLock lock(GetLock());
    DatabaseRecord* record = FindRecord(name, group);
    if (record == nullptr || record->payload == nullptr) return false;
    out->CopyFrom(static_cast<const ChordProgression*>(record->payload), false);
    return true;
}

void ChordProgressionDB::ForEachProgression(
    const std::function<bool(DatabaseRecord&, ChordProgression&)>& visit)
{
    PAutoLock lock(GetLock());
    for (int32_t i = 0; i < CountRecords(); ++i)
    {
        DatabaseRecord* record = GetRecord(i);
        if (record == nullptr || record->payload == nullptr) continue;
        if (visit(*record, *static_cast<ChordProgression*>(record->payload))) return;
    }
}
