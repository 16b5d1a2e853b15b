/*
 * Turns lines of chord list files into BasicChord objects and back, and tracks the program's
 * current chord database. ParseRecord builds a chord and stores it as the record's payload, which
 * the record then owns; WriteRecord, GetComputedField and GetChordOfRecord cast that payload back,
 * and FreeRecordPayload deletes it. The constructor registers the object in gChordDB and as the
 * chord library, and the destructor withdraws both before it saves and frees the records.
 */
#include "theory/ChordDB.h"

#include "framework/PLock.h"
#include "library/PropertyList.h"
#include "library/TagList.h"
#include "theory/BasicChord.h"

#include <atomic>
#include <memory>

namespace
{
// Stored with release and loaded with acquire, so a thread that gets the pointer also sees
// everything written before it was published.
std::atomic<ChordDB*> gChordDB{nullptr};

constexpr const char* kHeaderTitle = "Chord Database";
constexpr const char* kHeaderFormat =
    "format: name=<name>; shortname=<short name>; [kind=0(keyboard chord, DEFAULT) "
    "or 1(guitar chord)]; notes=<list of notes, lowest is 0>}";

// Keys the chord writer owns; whatever else a line carried is written back after them.
constexpr const char* kOwnKeys[] = {"name", "shortname", "notes", "kind", "_harmony", "group2", "group"};

// "notes" and "notes1" fill one running position: "notes1" (1-based) continues where "notes" stopped and
// reads its own values from that same position on.
void ReadIntervals(PropertyList* line, BasicChord* chord)
{
    // Counts values taken from "notes". With notes 0, 4, 7 it ends at 3, so a "notes1" of 1, 5, 8,
    // 11 gives only its fourth value, added as interval 10.
    int position = 0;
    if (PropertyList::Int32Info* notes = line->GetInt32List("notes"))
        for (int32_t value : notes->values)
        {
            if (chord->intervals.Count() >= kChordMaxIntervals) break;
            chord->AddInterval(value);
            ++position;
        }
    if (PropertyList::Int32Info* notes1 = line->GetInt32List("notes1"))
        for (int i = position; i < notes1->values.CountItems(); ++i)
        {
            const int32_t value = *notes1->values.ItemAt(i);
            // The values are 1-based, so 1 means interval 0 and anything lower has no interval. A
            // skipped value still uses up its position.
            if (value <= 0) continue;
            if (chord->intervals.Count() >= kChordMaxIntervals) break;
            chord->AddInterval(value - 1);
        }
}

// Tested from the widest degree down, so only the highest one counts: a chord with both a 7th and
// a 9th gives "8", not a sum.
const char* ChordKindBits(const BasicChord& chord)
{
    if (chord.HasDegree(13)) return "32";
    if (chord.HasDegree(11)) return "16";
    if (chord.HasDegree(9)) return "8";
    if (chord.HasDegree(7)) return "4";
    if (chord.HasDegree(6)) return "2";
    return "1";
}
} // namespace

ChordDB::ChordDB(const char* userFile, int namingMode, uint16_t constructionFlags)
    : Database2(constructionFlags), fNamingMode(namingMode)
{
    SetExtension(kExtension);
    if (userFile != nullptr && *userFile != 0) SetRoot(userFile, true);
    gChordDB.store(this, std::memory_order_release);
    SetChordLibrary(this);
}

ChordDB::~ChordDB()
{
    // Withdraws only its own registration; a library registered later stays in place.
    if (GetChordLibrary() == this) SetChordLibrary(nullptr);
    ChordDB* self = this;
    // The exchange overwrites its expected value when it fails, hence the local copy of this.
    gChordDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Saving must precede removal, as WriteRecord reads the payloads. Both run here because
    // virtual calls still reach ChordDB's overrides, which they no longer do in the base
    // destructor.
    Save();
    RemoveAllRecords();
}

ChordDB* GetChordDB()
{
    return gChordDB.load(std::memory_order_acquire);
}

int8_t ChordDB::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    const int8_t result = Database2::ParseRecord(record, line);
    if (result != record_result::kAccept) return result;

    auto chord = std::make_unique<BasicChord>();
    // Both names are required. Until release() below, the unique_ptr frees the chord on this early
    // return.
    if (line->GetString("name", &chord->name) != 0 || line->GetString("shortname", &chord->shortNames) != 0)
        return record_result::kSkip;
    int32_t kind = 0;
    if (line->GetInt32("kind", &kind, 0) == 0) chord->kind = static_cast<uint8_t>(kind);
    ReadIntervals(line, chord.get());

    // Needs the complete intervals, and must come before the tag below, which stores the result
    // with three decimals.
    chord->CalculateConsonance();
    record->tags->Set("_harmony", PString::Format("%.3f", static_cast<double>(chord->consonance)).String());
    record->name = chord->name;
    record->payload = chord.release();
    return record_result::kAccept;
}

int8_t ChordDB::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    const auto* chord = static_cast<const BasicChord*>(record->payload);
    if (chord != nullptr)
    {
        writer->AddString("name", chord->name.String());
        writer->AddString("shortname", chord->shortNames.String());
        // Kind 0 is left out, since ParseRecord reads a missing kind as 0.
        if (chord->kind > 0) writer->AddInt32("kind", chord->kind);
        for (int16_t interval : chord->intervals)
            writer->AddInt32("notes", interval);
    }
    writer->AddString("group2", GetRecordGroup(record));
    if (record->tags)
    {
        // Removed from the record's own tags so that Database2::WriteRecord does not meet them
        // again. The "harmony" field is unaffected because GetComputedField reads the chord.
        for (const char* key : kOwnKeys)
            record->tags->Remove(key);
        // "notes1" is only ever read: the intervals are written as "notes".
        PString key;
        for (int index = record->tags->Find("notes1"); index >= 0; index = record->tags->Find("notes1"))
        {
            record->tags->GetItem(index, &key, nullptr);
            // Stops if Find returned an item of another name; removing "notes1" would not take
            // that item away and the loop could go on forever.
            if (CompareNoCase(key.String(), "notes1") != 0) break;
            record->tags->Remove("notes1");
        }
    }
    Database2::WriteRecord(record, writer);
    return record_result::kAccept;
}

void ChordDB::WriteFileHeader(PropertyList* writer)
{
    if (writer == nullptr) return;
    writer->AppendComment(kHeaderTitle);
    writer->AppendComment(kHeaderFormat);
}

void ChordDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<BasicChord*>(record->payload);
    record->payload = nullptr;
}

// Answers from the payload and returns false with out untouched for an unknown field or a null
// argument.
bool ChordDB::GetComputedField(DatabaseRecord* record, const char* field, PString* out)
{
    if (record == nullptr || record->payload == nullptr || field == nullptr || out == nullptr) return false;
    const auto& chord = *static_cast<const BasicChord*>(record->payload);
    const std::string_view key(field);
    if (key == "chordkind")
        out->SetTo(ChordKindBits(chord));
    else if (key == "notecount")
        *out = PString::Format("%d", chord.intervals.Count());
    else if (key == "aliases")
        *out = chord.shortNames;
    else if (key == "harmony")
        *out = PString::Format("%.3f", static_cast<double>(chord.consonance));
    else
        return false;
    return true;
}

// The record takes ownership of chord, which must therefore be heap-allocated and not deleted by
// the caller.
DatabaseRecord* ChordDB::AddChordRecord(BasicChord* chord, const char* group)
{
    if (chord == nullptr) return nullptr;
    auto* record = new DatabaseRecord;
    record->payload = chord;
    record->name = chord->name;
    record->tags = std::make_unique<TagList>();
    record->SetFlag(record_flag::kChanged);
    const bool grouped = group != nullptr && *group != 0;
    AddRecord(record, grouped ? group : nullptr, false, true);
    return record;
}

BasicChord* GetChordOfRecord(DatabaseRecord* record)
{
    static BasicChord empty;
    // The owner's type is what shows that the payload is a BasicChord, so it is checked before the
    // cast. Callers never get null, but must not delete or modify the shared empty chord.
    if (record == nullptr || record->payload == nullptr || dynamic_cast<ChordDB*>(record->owner) == nullptr)
        return &empty;
    return static_cast<BasicChord*>(record->payload);
}
