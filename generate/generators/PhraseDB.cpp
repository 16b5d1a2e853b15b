/*
 * Keeps the phrase library: generators registered at start and phrases read from files, each a
 * record whose payload is either a parsed definition or still the bytes it was read from. Reading
 * parses a chunk to learn its name and tags, then keeps the definition or a copy of the bytes;
 * GetPhraseDef later turns bytes into a definition for good, while the browser columns read just a
 * header and leave the record as it is. The flat and packed flags tell the payload's type, so
 * flags and payload must change together. Construction publishes the object for LookupGenerator,
 * registers the generators and only then fills in defaults that are looked up among them.
 */
#include "generate/generators/PhraseDB.h"

#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/GeneratorSettings.h"
#include "generate/generators/MarkovState.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/RhythmLabModel.h"
#include "library/LibraryFormat.h"
#include "library/LibraryPaths.h"
#include "library/TagList.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace
{
// Set by the constructor and cleared by the destructor; LookupGenerator and GetPhraseDB read it
// without the database lock, hence the atomic.
std::atomic<PhraseDB*> gPhraseDB{nullptr};

// In ticks, 256 to a quarter note: 1024 is four quarters, which FormatPhraseLength shows as "4/4".
constexpr int32_t kDefaultSampleLength = 1024;
constexpr int32_t kPercussionRhythmLength = 1024;

PString Copy(std::string_view text)
{
    return PString(text.data(), static_cast<int>(text.size()));
}

// A plain function, since PhraseDef holds it as its generator lookup and has no library object to
// call. Without a library it answers -1, the same as for an unknown name.
int32_t LookupGenerator(const char* name, PhraseDef* into)
{
    PhraseDB* database = gPhraseDB.load();
    return database != nullptr ? database->FindGenerator(name, into) : -1;
}

// AddPhraseDef asks this when it creates a built-in record. Three generators are hidden whatever
// the settings say, two more while their setting is 0.
bool IsHiddenGenerator(const PString& name)
{
    const std::string_view text = name.View();
    if (text == "Freehand" || text == "Line" || text == "Rhythm Mapper") return true;
    if (text == "Markov Melody Generator")
        return ReadPhraseSetting(generator_settings::kShowMarkovMelody) == 0;
    if (text == "Random Note Generator")
        return ReadPhraseSetting(generator_settings::kShowRandomNoteGenerator) == 0;
    return false;
}

// Parses the "PDef" chunk at the cursor; null when refused.
std::unique_ptr<PhraseDef> ParseDef(PBuffer* in)
{
    // Parsing moves the buffer's cursor past the chunk, which ReadBinaryRecord uses to find where
    // the chunk ends.
    auto def = std::make_unique<PhraseDef>();
    if (def->Unflatten(in) != 0) return nullptr;
    return def;
}

// The stored bytes of a flat or packed payload, ready to be read from the "PDef" chunk on.
bool StoredChunk(const DatabaseRecord* record, PBuffer* out)
{
    const auto* stored = static_cast<const PBuffer*>(record->payload);
    if (stored == nullptr) return false;
    // Flat bytes are borrowed, not copied, so out is valid only as long as the record keeps its
    // payload. They were stored from the chunk's first byte on and have no marker to skip.
    if (record->HasFlag(record_flag::kFlat))
    {
        *out = PBuffer::Borrow(stored->Data(), stored->Length());
        return true;
    }
    // Packed bytes are unpacked into out itself. The block may open with the four-byte marker of a
    // binary file, which has to be stepped over because the parser expects the chunk at the
    // cursor.
    PBuffer block = PBuffer::Borrow(stored->Data(), stored->Length());
    if (out->Decompress(block, true) != 0) return false;
    if (out->Remaining() >= 4 && library_format::IsBinaryMarker(out->Data())) out->Skip(4);
    return true;
}
} // namespace

PhraseDB* GetPhraseDB()
{
    return gPhraseDB.load();
}

// A quarter is 256 ticks, and the low byte decides the unit: 1024 gives "4/4", 384 (low byte 128)
// gives "3/8", 192 gives "3/16". Other lengths are rounded down to sixteenths, so 300 gives
// "4/16", and anything from 1 to 63 gives "0".
PString FormatPhraseLength(int32_t ticks)
{
    char text[32];
    if (ticks < 0) return PString("---");
    if (ticks == 0) return PString("0");
    const int32_t low = ticks & 0xFF;
    if (low == 0)
        std::snprintf(text, sizeof(text), "%d/4", ticks >> 8);
    else if (low == 128)
        std::snprintf(text, sizeof(text), "%d/8", ticks >> 7);
    else if (ticks >= 64)
        std::snprintf(text, sizeof(text), "%d/16", ticks >> 6);
    else
        return PString("0");
    return Copy(text);
}

PString PhraseDB::NormalisePhraseName(const PString& name)
{
    static constexpr const char* kFractions[][2] = {
        {"(1-2)", "(1/2)"},   {"1-2", "1/2"},     {"1~2", "1/2"},     {"(1-8)", "(1/8)"}, {"1-8", "1/8"},
        {"1~8", "1/8"},       {"(2-4)", "(2/4)"}, {"2-4", "2/4"},     {"2~4", "2/4"},     {"(3-4)", "(3/4)"},
        {"3-4", "3/4"},       {"3~4", "3/4"},     {"(3-8)", "(3/8)"}, {"3-8", "3/8"},     {"3~8", "3/8"},
        {"(3-16)", "(3/16)"}, {"3-16", "3/16"},   {"3~16", "3/16"},   {"(4-4)", "(4/4)"}, {"4-4", "4/4"},
        {"4~4", "4/4"},       {"(5-4)", "(5/4)"}, {"5-4", "5/4"},     {"5~4", "5/4"},     {"(6-8)", "(6/8)"},
        {"6-8", "6/8"},       {"6~8", "6/8"},
    };
    std::string text(name.View());
    for (const auto& pair : kFractions)
    {
        const std::string_view find = pair[0];
        const std::string_view with = pair[1];
        // Matches are plain substrings, also within a longer number: "12-4" becomes "12/4". The
        // search goes on behind the inserted text.
        for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + with.size()))
            text.replace(at, find.size(), with);
    }
    return Copy(text);
}

PhraseDB::PhraseDB(const char* folder) : Database2(kDatabaseBinaryRecords)
{
    fFolder = Copy(folder != nullptr ? std::string_view(folder) : std::string_view());
    SetRoot(fFolder.String(), false);
    SetExtension(kExtension);
    // Published before the lookup is installed, because LookupGenerator answers -1 for every name
    // while this pointer is null.
    gPhraseDB.store(this);
    PhraseDef::SetGeneratorLookup(&LookupGenerator);
    InstallPhraseDefCompanion();
    // The phrase container keeps the phrases it placed.
    InstallPhraseInstanceCompanion();
    // DUVO Duvazozuriz keeps its learned model.
    InstallMarkovStateCompanion();
    InstallMelodySettingsCompanion();

    // The registry has to run first: both default steps look up their generator by name and do
    // nothing when its record is not there.
    RegisterBuiltInGenerators(this);
    AddDefaultContainerPhrases();
    AddDefaultPercussionTracks();
}

// Records are saved and removed while the object is still a PhraseDB. Only this class knows the
// real type behind a payload, and a virtual call made from the base destructor would no longer
// reach FreeRecordPayload here.
PhraseDB::~PhraseDB()
{
    Save();
    RemoveAllRecords();
    PhraseDB* self = this;
    // The pointer and the lookup are cleared only if they still belong to this object; a library
    // constructed later has put itself in its place and stays installed.
    if (gPhraseDB.compare_exchange_strong(self, nullptr)) PhraseDef::SetGeneratorLookup(nullptr);
}

// Appends to the container's phrase list without clearing it, so a second call needs the clearing
// that RenewContainerSamples does first.
void PhraseDB::AddDefaultContainerPhrases()
{
    DatabaseRecord* record = FindRecord("Phrase Container", kGeneratorGroup);
    if (record == nullptr) return;
    PhraseDef* container = GetPhraseDef(record);
    if (!container->note_generator) return;
    static constexpr const char* kSamples[2][3] = {{"Sample1", "PianoBasic05", "Generic Generator"},
                                                   {"Sample2", "PianoBasic06", "Generic Generator"}};
    for (const auto& names : kSamples)
    {
        // The names of a row are tried in order and in any group. With only generators present,
        // both rows end at "Generic Generator"; once "Sample1" exists, the first row takes that
        // instead.
        DatabaseRecord* source = nullptr;
        for (const char* name : names)
            if ((source = FindRecord(name)) != nullptr) break;
        if (source == nullptr) return;
        auto sample = std::make_unique<PhraseDefCompanion>();
        sample->def.CopyFrom(*GetPhraseDef(source), true);
        // A source without a length of its own, as a generator may be, would give the container a
        // phrase of zero ticks.
        if (sample->def.length == 0) sample->def.length = kDefaultSampleLength;
        container->note_generator->phrase_defs.push_back(std::move(sample));
    }
}

void PhraseDB::RenewContainerSamples()
{
    // Held over clearing and refilling, so that FindGenerator, which copies under the same lock,
    // cannot copy a container without its phrases. The lock must be re-entrant, since GetPhraseDef
    // takes it again.
    PAutoLock lock(*GetLock());
    DatabaseRecord* record = FindRecord("Phrase Container", kGeneratorGroup);
    if (record == nullptr) return;
    PhraseDef* container = GetPhraseDef(record);
    if (!container->note_generator) return;
    container->note_generator->phrase_defs.clear();
    AddDefaultContainerPhrases();
}

void PhraseDB::AddDefaultPercussionTracks()
{
    DatabaseRecord* record = FindRecord("Percussion Generator", kGeneratorGroup);
    if (record == nullptr) return;
    PhraseDef* percussion = GetPhraseDef(record);
    if (!percussion->note_generator) return;

    // One row per track. A null preset selects the "mode" and "numsub" parameters below, and the
    // row's note count and expectedness are then not used. The offset is in ticks, so 128 is an
    // eighth note.
    struct DefaultTrack
    {
        int16_t note;
        int32_t offset;
        const char* generator;
        const char* preset;
        int32_t noteCount;
        float expectedness;
    };
    static constexpr DefaultTrack kTracks[] = {
        {42, 0, "Rhythm Lab", "1/4 and 1/8 and 1/16", 10, 0.8f},
        {38, 128, "Subdivision", nullptr, 0, 0.0f},
        {36, 0, "Rhythm Lab", "1/4 and 1/8", 4, 0.7f},
    };
    auto tracks = std::make_unique<PhraseController::PercussionTrackList>(true);
    for (const DefaultTrack& track : kTracks)
    {
        auto* info = new PhraseController::PercussionTrackInfo;
        info->note = track.note;
        info->offset = track.offset;
        info->controller = CreateRhythmController(track.generator);
        info->controller->rhythm_length = kPercussionRhythmLength;
        info->controller->stretch_to_length = 0;
        // The accent model's actual type decides how a track is set up: a SuperRhythm takes
        // preset, note count and expectedness, other models take parameters by key.
        if (auto* model = dynamic_cast<SuperRhythm*>(info->controller->accent_model.get()))
        {
            // The preset comes first so that the table's note count and expectedness win over
            // whatever it sets.
            SelectRhythmLabPreset(*model, track.preset);
            model->note_count = track.noteCount;
            model->expectedness = track.expectedness;
        }
        else if (track.preset == nullptr)
        {
            info->controller->SetParamValueByKey("mode", 1.0f);
            info->controller->SetParamValueByKey("numsub", 3.0f);
        }
        tracks->AddItem(info);
    }
    percussion->note_generator->percussion_tracks = std::move(tracks);
}

// Length() serves as the read position: its value before parsing marks the chunk's start, its
// value after parsing the end. A chunk that does not parse skips the record.
int32_t PhraseDB::ReadBinaryRecord(DatabaseRecord* record, PBuffer* data)
{
    const int32_t start = data->Length();
    std::unique_ptr<PhraseDef> def = ParseDef(data);
    if (!def) return record_result::kSkip;

    def->name = NormalisePhraseName(def->name);
    record->name = def->name;
    const std::string_view name = def->name.View();
    // "FingerPicking" has 13 letters, so this matches names with exactly two more characters, such
    // as "FingerPicking01".
    if (name.size() == 15 && name.starts_with("FingerPicking"))
        for (int i = 0; i < def->notes.CountEvents(); ++i)
            def->notes.EventAt(i).flags &= ~(PhraseNoteEvent::kNonExistent | PhraseNoteEvent::kGenerated);

    // The comment text of a definition holds the record's tags. WriteBinaryRecord goes the other
    // way and turns the tags of a parsed record back into the comment.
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
        auto* stored = new PBuffer;
        // The bytes are copied because data belongs to the caller. The definition parsed above is
        // dropped here and parsed again when GetPhraseDef first needs it.
        stored->AddBytes(data->Data() + start, data->Length() - start);
        record->payload = stored;
        record->SetFlag(record_flag::kFlat);
        return record_result::kAccept;
    }
    record->payload = def.release();
    return record_result::kAccept;
}

// A record still held as bytes is written out as those bytes without being parsed. One without
// payload writes nothing.
void PhraseDB::WriteBinaryRecord(DatabaseRecord* record, PBuffer* out)
{
    if (record->payload == nullptr) return;
    if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
    {
        PBuffer bytes;
        if (!StoredChunk(record, &bytes)) return;
        // Length() is the cursor, so this starts behind a skipped marker: with four bytes skipped,
        // copying begins at byte 4.
        out->AddBytes(bytes.Data() + bytes.Length(), bytes.Remaining());
        return;
    }
    auto* def = static_cast<PhraseDef*>(record->payload);
    if (record->tags) def->comment = record->tags->ToText();
    def->Flatten(out);
}

// The payload is a void pointer and must be deleted as its real type, which the two flags tell.
// They must therefore still describe the old payload at this call; a caller that stores a new one
// resets them afterwards.
void PhraseDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
        delete static_cast<PBuffer*>(record->payload);
    else
        delete static_cast<PhraseDef*>(record->payload);
    record->payload = nullptr;
}

// The pointer stays valid only while the record keeps this payload: AddPhraseDef frees it when it
// replaces the definition. Code that needs it for longer should copy it under the lock, as
// FindGenerator does.
PhraseDef* PhraseDB::GetPhraseDef(DatabaseRecord* record)
{
    static PhraseDef empty;
    if (record == nullptr || record->owner != this) return &empty;
    PAutoLock lock(*GetLock());
    if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
    {
        PBuffer bytes;
        std::unique_ptr<PhraseDef> def;
        if (StoredChunk(record, &bytes)) def = ParseDef(&bytes);
        // Deleted only after parsing, since flat bytes are read straight out of this buffer.
        delete static_cast<PBuffer*>(record->payload);
        record->SetFlag(record_flag::kFlat, false);
        record->SetFlag(record_flag::kPacked, false);
        // Bytes that no longer parse leave an empty definition rather than a record without payload.
        record->payload = def ? def.release() : new PhraseDef;
    }
    if (record->payload == nullptr) record->payload = new PhraseDef;
    return static_cast<PhraseDef*>(record->payload);
}

bool PhraseDB::GetComputedField(DatabaseRecord* record, const char* field, PString* out)
{
    if (record == nullptr || record->payload == nullptr || field == nullptr || out == nullptr) return false;
    // Browsers ask for every record at each rebuild: only a stored phrase needs a definition read here.
    std::optional<PhraseDef> header;
    const PhraseDef* def = static_cast<const PhraseDef*>(record->payload);
    if (record->HasFlag(record_flag::kFlat) || record->HasFlag(record_flag::kPacked))
    {
        PBuffer bytes;
        // Only the header goes into a local definition. The record keeps its bytes and flags, so
        // listing the library does not unpack it.
        header.emplace();
        if (!StoredChunk(record, &bytes) || header->ReadHeader(&bytes) != 0) return false;
        def = &*header;
    }

    const bool generated = def->IsGenerated();
    const std::string_view key = field;
    // "1" is a generated phrase, "2" one whose source path contains the factory file name, "4" any
    // other.
    if (key == "phrasekind")
    {
        const char* path = GetSourceFile(record->file);
        const bool factory = path != nullptr && std::strstr(path, "Phrases.vqPHRS") != nullptr;
        *out = PString(generated ? "1" : (factory ? "2" : "4"));
        return true;
    }
    if (key == "namewithlength")
    {
        std::string text(def->name.View());
        // A generated phrase without a length shows its bare name. A stored phrase "Riff" of 1024
        // ticks ends in "(4/4)".
        if (!(generated && def->length < 1))
            text +=
                std::string("  [c:00340000](") + std::string(FormatPhraseLength(def->length).View()) + ")";
        *out = Copy(text);
        return true;
    }
    // Generated phrases of length 0 leave both length columns blank, where a stored phrase of
    // length 0 shows "0".
    const bool noLength = generated && def->length == 0;
    if (key == "lengthbeats")
    {
        *out = noLength ? PString() : FormatPhraseLength(def->length);
        return true;
    }
    if (key == "length")
    {
        *out = noLength ? PString() : Copy(std::to_string(def->length >> 8));
        return true;
    }
    return false;
}

int32_t PhraseDB::FindGenerator(const char* name, PhraseDef* out)
{
    if (name == nullptr) return -1;
    const char* wanted = std::strcmp(name, "LineGen") == 0 ? "Line" : name;
    // Held until the copy is complete, as a replacement on another thread would free the
    // definition being copied.
    PAutoLock lock(*GetLock());
    DatabaseRecord* record = FindRecord(wanted, kGeneratorGroup);
    if (record == nullptr) return -1;
    if (out != nullptr)
    {
        const PhraseDef* def = GetPhraseDef(record);
        // The caller may pass the record's own definition, which must not be copied onto itself.
        if (def != out) out->CopyFrom(*def, true);
    }
    return 0;
}

DatabaseRecord* PhraseDB::AddPhraseDef(bool builtIn, std::unique_ptr<PhraseDef> def, const char* groupPath,
                                       bool save)
{
    if (!def) return nullptr;
    const char* group = groupPath != nullptr ? groupPath : "";
    while (*group == '\\')
        ++group;
    // The table changes under the library's lock; the browsers hear of them (and take their window's lock)
    // only after it is released, the order the drawing takes them in.
    DatabaseRecord* record = nullptr;
    bool replaced = false;
    {
        PAutoLock lock(*GetLock());
        // An existing record keeps its tags, group and file; only its definition is exchanged.
        if (DatabaseRecord* existing = FindRecord(def->name.String(), group))
        {
            existing->SetFlag(record_flag::kChanged);
            def->category = Copy(group);
            // The old payload goes before the flags are reset, because FreeRecordPayload reads
            // them to choose the type to delete.
            FreeRecordPayload(existing);
            existing->SetFlag(record_flag::kFlat, false);
            existing->SetFlag(record_flag::kPacked, false);
            existing->payload = def.release();
            record = existing;
            replaced = true;
        }
        else
        {
            record = new DatabaseRecord;
            record->name = def->name;
            record->position = -1;
            record->tags = std::make_unique<TagList>();
            record->SetFlag(record_flag::kChanged);
            def->category = Copy(group);
            record->payload = def.release();
            // Built-in records enter the table here, still under the lock, with file -1 for no
            // source file. User records leave the block and are grouped and filed by AddRecord.
            if (builtIn)
            {
                record->SetFlag(record_flag::kBuiltIn);
                record->SetFlag(record_flag::kHidden, IsHiddenGenerator(record->name));
                record->group = FindOrAddGroup(group);
                record->file = -1;
                AddToTable(record);
                return record;
            }
        }
    }
    if (replaced)
    {
        // A replaced built-in definition is neither reported as changed nor saved.
        if (!builtIn)
        {
            MarkRecordChanged(record);
            if (save) Save();
        }
        return record;
    }
    AddRecord(record, group, false, save);
    return record;
}

// When the group has no record oldName, the passed definition is simply destroyed.
void PhraseDB::ReplacePhrase(std::unique_ptr<PhraseDef> def, const char* groupPath, const char* oldName)
{
    if (!def || oldName == nullptr) return;
    const char* group = groupPath != nullptr ? groupPath : "";
    DatabaseRecord* record = nullptr;
    {
        // The browsers hear of the change once the library's lock is let go: they take their window's lock
        // before the library's.
        PAutoLock lock(*GetLock());
        record = FindRecord(oldName, group);
        if (record == nullptr) return;
        def->category = Copy(group);
        // Copied out first, because the call below gives the definition away by release().
        const PString name = def->name;
        ReplaceRecordLocked(record, def.release(), name, group);
    }
    MarkRecordChanged(record);
    Save();
}

// Moves the database root and the working folder but loads nothing. Null clears both names.
void PhraseDB::SetCustomFolder(const char* path)
{
    fCustomFolder = Copy(path != nullptr ? std::string_view(path) : std::string_view());
    fFolder = fCustomFolder;
    SetRoot(fFolder.String(), false);
}

void PhraseDB::LoadCustomFolder(const char* path)
{
    // Null or empty leaves the present folder in place, unlike SetCustomFolder.
    if (path == nullptr || *path == '\0') return;
    SetCustomFolder(path);
    LoadFolder(fFolder.String(), kFileMask, load_flag::kBinary);
}

void PhraseDB::UnloadCustomFolder()
{
    if (fCustomFolder.IsEmpty()) return;
    // Every record from a file below the folder: binary library files number their records like list
    // files, so the folder-of-record rule of the base would stop at each group folder.
    const std::string prefix = std::string(library_paths::Normalised(fCustomFolder.String()).View()) + "/";
    TList<DatabaseRecord*> records;
    {
        PAutoLock lock(*GetLock());
        for (DatabaseRecord* record : Records())
        {
            const char* file = GetSourceFile(record->file);
            if (file != nullptr && std::string_view(file).starts_with(prefix)) records.AddItem(record);
        }
    }
    // The records are collected first and removed after the loop, since removing them inside it
    // would change the list being walked.
    SaveAndRemoveRecords(records);
}
