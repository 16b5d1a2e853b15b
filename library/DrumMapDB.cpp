/*
 * Loads a folder of drum map files into database records and serves lookups and menu items from
 * them. The constructor fills the table and then publishes the object through a global pointer,
 * which the destructor takes back. A loaded record's payload is a heap drummap that ParseRecord
 * creates and FreeRecordPayload deletes, so map pointers handed out must not be used after their
 * record is gone. The drum-sound menu and its label function need no database: they work from the
 * map passed in.
 */
#include "library/DrumMapDB.h"

#include "library/GeneralMIDI.h"
#include "library/PropertyList.h"

#include <atomic>
#include <memory>
#include <strings.h>

namespace
{

std::atomic<DrumMapDB*> gDrumMapDB{nullptr};

struct ChordCode
{
    int32_t code;
    const char* label;
};

constexpr ChordCode kChordCodes[] = {
    {-1, "Chord Root"},
    {-2, "Chord 3rd"},
    {-3, "Chord 5th"},
    {-4, "Chord 7th"},
    {-5, "Chord 9th"},
    {-6, "Chord 11th"},
    {-7, "Chord 13th"},
    {-10, "Bass Note -1 Octave"},
    {-11, "Bass Note -2 Octaves"},
    {-12, "Bass Note -3 Octaves"},
    {-13, "Bass Note -4 Octaves"},
};

constexpr const char* kSharpNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Note 60 gives index 0 and octave 60 / 12 - 1 = 4, so "C4". Adding 12 before the second modulo
// keeps the index within 0 to 11 even for a negative note, whose remainder is negative in C++.
PString PlainNoteName(int32_t note)
{
    return PString::Format("%s%d", kSharpNames[((note % 12) + 12) % 12], note / 12 - 1);
}

bool EqualsNoCase(const char* a, const char* b)
{
    return ::strcasecmp(a, b) == 0;
}

int32_t IntOrZero(PropertyList& line, const char* key)
{
    int32_t value = 0;
    return line.GetInt32(key, &value, 0) == 0 ? value : 0;
}

} // namespace

DrumMapDB* GetDrumMapDB()
{
    return gDrumMapDB.load(std::memory_order_acquire);
}

DrumMapDB::DrumMapDB(const char* folder) : Database2(kConstructionFlags)
{
    SetRoot(folder != nullptr ? folder : "", false);
    SetExtension(kExtension);
    // Called from the body, when the base is complete, so virtual calls made while loading reach
    // this class's ParseRecord.
    if (folder != nullptr && *folder != 0) LoadFolder(folder, kFileMask, kLoadFlags);
    // Published last: the release store pairs with the acquire load in GetDrumMapDB, so a thread
    // that sees the pointer also sees the loaded records.
    gDrumMapDB.store(this, std::memory_order_release);
}

DrumMapDB::~DrumMapDB()
{
    DrumMapDB* self = this;
    // Clears the global pointer if it still names this object; a database created later stays
    // registered.
    gDrumMapDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    Save();
    // Has to happen here: once this destructor has finished, a virtual call from the base no
    // longer reaches this class's FreeRecordPayload.
    RemoveAllRecords();
}

int8_t DrumMapDB::ParseRecord(DatabaseRecord* record, PropertyList*)
{
    if (record == nullptr) return record_result::kSkip;
    const char* source = GetSourceFile(record->file);
    if (source == nullptr) return record_result::kSkip;
    PropertyList reader(source, false, false);
    if (reader.Status() != 0) return record_result::kSkip;

    auto map = std::make_unique<drummap>();
    PString entryName;
    while (!reader.AtEnd())
    {
        const char c = *reader.Cursor();
        if (c != '#' && c != '\r' && c != '\n' && reader.GetString("name", &entryName) == 0)
        {
            const int32_t note = IntOrZero(reader, "note");
            const int32_t show = IntOrZero(reader, "show");
            map->AddEntry(entryName.View(), static_cast<int16_t>(note), static_cast<int16_t>(show));
        }
        if (reader.NextLine() < 0) break;
    }
    // Without a named entry there is no payload to keep, and the unique_ptr frees the empty map.
    if (map->entries.empty()) return record_result::kStop;
    map->SetName(record->name.View());
    // From here the record holds the map as a bare pointer, until FreeRecordPayload.
    record->payload = map.release();
    return record_result::kAccept;
}

// The cast restores the real type, without which drummap's vector would not be destroyed. Clearing
// the pointer makes a repeated call harmless.
void DrumMapDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<drummap*>(record->payload);
    record->payload = nullptr;
}

drummap* DrumMapDB::FindDrumMap(const char* name)
{
    if (name == nullptr) return nullptr;
    PAutoLock lock(GetLock());
    DatabaseRecord* record = FindRecord(name);
    if (record == nullptr)
    {
        // The name as given was tried first, so an exact record wins over the other spelling. With
        // no such record, "general midi" is looked up as "GeneralMIDI".
        const bool former = EqualsNoCase(name, kFormerGeneralMIDIDrumMap);
        if (former || EqualsNoCase(name, kGeneralMIDIDrumMap))
            record = FindRecord(former ? kGeneralMIDIDrumMap : kFormerGeneralMIDIDrumMap);
    }
    return record != nullptr ? static_cast<drummap*>(record->payload) : nullptr;
}

std::vector<DrumMenuItem> DrumMapDB::BuildDrumMapMenu(const char* currentName)
{
    std::vector<DrumMenuItem> items;
    const std::string_view current(currentName != nullptr ? currentName : "");
    {
        PAutoLock lock(GetLock());
        for (const DatabaseRecord* record : Records())
        {
            const auto* map = static_cast<const drummap*>(record->payload);
            if (map == nullptr) break;
            DrumMenuItem& item = items.emplace_back();
            item.label.SetTo(map->name);
            item.map = map;
            // Case counts here, unlike in FindDrumMap. The null test keeps a map with an empty
            // name unmarked when no current name is given, since current is empty then too.
            item.marked = currentName != nullptr && std::string_view(map->name) == current;
        }
    }
    if (items.empty())
    {
        DrumMenuItem& none = items.emplace_back();
        none.label.SetTo("None found");
        none.enabled = false;
        none.marked = true;
    }
    return items;
}

namespace
{
// The labels of the drum-sound menu, shared by the menu and the label of its marked item.
PString MapEntryLabel(const drumpreset& entry, const DrumMapDB::NoteNameFunction& noteName)
{
    // Without a naming function, note 36 with the name Kick reads "Note 36/C2 (Kick)". The
    // temporary behind String() lives until Format has returned.
    return PString::Format("Note %d/%s (%s)", entry.note,
                           (noteName ? noteName(entry.note) : PlainNoteName(entry.note)).String(),
                           entry.name);
}

PString PlainNoteLabel(int32_t note, const DrumMapDB::NoteNameFunction& noteName)
{
    PString label =
        PString::Format("Note %d/%s", note, (noteName ? noteName(note) : PlainNoteName(note)).String());
    // A note without a percussion name ends after the note name, with no parentheses.
    if (const char* drum = GetGMPercussionName(note)) label += PString::Format(" (%s)", drum);
    return label;
}
} // namespace

std::vector<DrumMenuItem>
DrumMapDB::PrepareDrumPresetMenuForPercussionGenerator(const drummap* map, int32_t currentNote,
                                                       const NoteNameFunction& noteName)
{
    std::vector<DrumMenuItem> items;
    if (map != nullptr && !map->entries.empty())
    {
        for (const drumpreset& entry : map->entries)
        {
            DrumMenuItem& item = items.emplace_back();
            item.label = MapEntryLabel(entry, noteName);
            item.note = entry.note;
            // Entries that share a note are all marked; DrumPresetLabelForPercussionGenerator
            // takes the first.
            item.marked = entry.note == currentNote;
        }
    }
    else
    {
        DrumMenuItem& hint = items.emplace_back();
        hint.label.SetTo("Please set a drum map in the track!");
        hint.enabled = false;
        for (int32_t note = 0; note < 128; ++note)
        {
            DrumMenuItem& item = items.emplace_back();
            item.label = PlainNoteLabel(note, noteName);
            item.note = note;
            item.marked = note == currentNote;
        }
    }

    items.emplace_back().separator = true;
    DrumMenuItem& heading = items.emplace_back();
    heading.label.SetTo("Chord Notes (Advanced Use):");
    heading.enabled = false;
    for (const ChordCode& chord : kChordCodes)
    {
        DrumMenuItem& item = items.emplace_back();
        item.label.SetTo(chord.label);
        item.note = chord.code;
        item.marked = chord.code == currentNote;
    }
    return items;
}

// Repeats the menu's choice without building it, so a change to the menu's items or their order
// has to be made here too.
PString DrumMapDB::DrumPresetLabelForPercussionGenerator(const drummap* map, int32_t currentNote,
                                                         const NoteNameFunction& noteName)
{
    // The first item the menu would mark, in the menu's order.
    if (map != nullptr && !map->entries.empty())
    {
        for (const drumpreset& entry : map->entries)
            if (entry.note == currentNote) return MapEntryLabel(entry, noteName);
    }
    else if (currentNote >= 0 && currentNote < 128)
        return PlainNoteLabel(currentNote, noteName);
    // Reached with a map as well, when no entry matched: code -1 then gives "Chord Root", while a
    // plain note the map lacks ends in the empty label.
    for (const ChordCode& chord : kChordCodes)
        if (chord.code == currentNote)
        {
            PString label;
            label.SetTo(chord.label);
            return label;
        }
    return PString();
}
