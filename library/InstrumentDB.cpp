#include "library/InstrumentDB.h"

#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "library/LibraryPaths.h"
#include "library/PropertyList.h"
#include "library/TagList.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <strings.h>

namespace
{

std::atomic<InstrumentDB*> gInstrumentDB{nullptr};

constexpr const char* kHeaderTitle = "Instrument Presets";
constexpr const char* kHeaderFormat =
    "format: _name=<name>; kind=<MIDI|VSTI|VST3|SF2>; _program=<prg>; category=<cat>; function=<fn>;";

// Every key the instrument owns, as RemoveInstrumentKeys takes them out of a record's items.
constexpr const char* kInstrumentKeys[] = {
    "name",         "kind",       "_program",     "category",     "function",   "_chord", "_lowestnote",
    "_highestnote", "_polyphony", "_bending",     "_wave",        "_envlength", "_file",  "_chunk",
    "_chunkchn",    "_bank",      "_midibankmsb", "_midibanklsb", "_note",
};
// The keys the writer writes. The other owned keys hold nothing the preset reads; they stay in the record's
// items and are written back with them, so an edited file keeps what a user wrote there.
constexpr const char* kWrittenKeys[] = {
    "name",   "kind",      "_program", "function",     "_file",
    "_chunk", "_chunkchn", "_bank",    "_midibankmsb", "_midibanklsb",
};

// The length of ".vqINST", which a preset file lying next to its sound font adds to the font's path.
constexpr int kSuffixLength = 7;
constexpr size_t kFileNameRoom = 128;
// The position of the 128th preset of a file: a file that full is taken for a complete General MIDI font.
constexpr int32_t kFullBankPosition = 127;
constexpr int32_t kPercussionBank = 128;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNoCaseN(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

// TagList looks keys up by prefix ("_chunk" would find "_chunkchn", "name" a user tag "@name"): these edits
// touch only items whose key is exactly the given one. A refused edit (the line would grow too long) leaves
// the items as they were.
void EditExactly(TagList* tags, const char* key, const char* value)
{
    if (tags != nullptr) tags->EditExact(key, value);
}

// The first integer of key's list; false when the key is missing or its first element is empty.
bool ReadFirstInt(PropertyList* line, const char* key, int32_t* out)
{
    PString text;
    if (line->GetListString(key, &text, 0) != 0) return false;
    const std::string_view view = text.View();
    if (view.find_first_not_of(" \t") == std::string_view::npos) return false;
    return line->GetInt32(key, out, 0) == 0;
}

const char* KindText(const Instrument& preset)
{
    switch (preset.kind)
    {
    case InstrumentKind::kVSTInstrument:
        return preset.stateFile.IsEmpty() ? "VSTI" : "VSTICHUNK";
    case InstrumentKind::kVST3Instrument:
        return preset.stateFile.IsEmpty() ? "VST3" : "VST3CHUNK";
    case InstrumentKind::kSoundFont:
        return "SF2";
    default:
        return "MIDI";
    }
}

bool IsPluginInstrumentKind(int32_t kind)
{
    return kind == InstrumentKind::kVSTInstrument || kind == InstrumentKind::kVST3Instrument;
}

// The bank select pair is kept for every preset that read one, not only for VST instruments: a MIDI preset
// would otherwise lose its bank on the first save.
bool WritesBankSelect(const Instrument& preset)
{
    return preset.bankGiven && preset.kind != InstrumentKind::kSoundFont;
}

// The part of path after its last '\', else after its last '/'; npos when it has neither.
size_t NameStart(std::string_view path)
{
    size_t at = path.rfind('\\');
    if (at == std::string_view::npos) at = path.rfind('/');
    return at == std::string_view::npos ? std::string_view::npos : at + 1;
}

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && EqualNoCase(text.substr(text.size() - end.size()), end);
}

// A bundle is a folder: a path written with its closing separator names the same module.
std::string_view WithoutClosingSeparator(std::string_view path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.remove_suffix(1);
    return path;
}

// The keys a stand-in's line keeps as they were read (see StandInKind).
constexpr const char* kStandInKeys[] = {"_file", "_chunk", "_chunkchn"};

} // namespace

InstrumentDB* GetInstrumentDB()
{
    return gInstrumentDB.load(std::memory_order_acquire);
}

void GetRecordFileName(const Database2& database, PString* out, const DatabaseRecord* record)
{
    if (out == nullptr) return;
    out->SetTo("");
    if (record == nullptr) return;
    const char* source = database.GetSourceFile(record->file);
    if (source == nullptr) return;
    std::string_view name = library_paths::FileNameOf(source);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    out->SetTo(name.data(), static_cast<int>(name.size()));
}

// ---- construction
// -------------------------------------------------------------------------------------------------

InstrumentDB::InstrumentDB(const char* folder) : Database2(0)
{
    if (folder != nullptr)
    {
        SetRoot(folder, false);
        SetExtension(kExtension);
    }

    auto* record = new DatabaseRecord;
    record->name.SetTo(kHostPresetName);
    record->SetFlag(record_flag::kBuiltIn);
    record->position = 0;
    record->group = -1;
    record->file = FindOrAddSourceFile(kHostSourceFile);
    auto* host = new Instrument;
    host->name.SetTo(kHostPresetName);
    host->record = record;
    record->payload = host;
    AddToTable(record);

    gInstrumentDB.store(this, std::memory_order_release);
}

InstrumentDB::~InstrumentDB()
{
    InstrumentDB* self = this;
    gInstrumentDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    Save();
    RemoveAllRecords();
}

// ---- reading and writing lines
// -------------------------------------------------------------------------------------------------

namespace
{
std::atomic<bool> gReadsHostedPresets{false};
} // namespace

void InstrumentDB::SetReadsHostedPresets(bool reads)
{
    gReadsHostedPresets.store(reads, std::memory_order_release);
}

bool InstrumentDB::ReadsHostedPresets()
{
    return gReadsHostedPresets.load(std::memory_order_acquire);
}

namespace
{
std::mutex gDefaultTrackPresetMutex;
std::string gDefaultTrackPresetFile; // guarded by gDefaultTrackPresetMutex
std::string gDefaultTrackPresetName;
} // namespace

void InstrumentDB::SetDefaultTrackPreset(const char* file, const char* name)
{
    std::lock_guard lock(gDefaultTrackPresetMutex);
    gDefaultTrackPresetFile = file != nullptr ? file : "";
    gDefaultTrackPresetName = name != nullptr ? name : "";
}

const Instrument* InstrumentDB::ChosenTrackPreset()
{
    std::string file;
    std::string name;
    {
        std::lock_guard lock(gDefaultTrackPresetMutex);
        file = gDefaultTrackPresetFile;
        name = gDefaultTrackPresetName;
    }
    if (file.empty() || name.empty()) return nullptr;
    return FindInstrument(file.c_str(), name.c_str());
}

const Instrument* InstrumentDB::DefaultTrackPreset()
{
    if (const Instrument* chosen = ChosenTrackPreset()) return chosen;
    if (const Instrument* host = FindInstrumentNext(kHostSourceFile, 0)) return host;
    return FindInstrument(nullptr, nullptr);
}

int8_t InstrumentDB::ParseDescriptor(DatabaseRecord* record, PropertyList* line)
{
    PString path;
    line->GetListString("vstiplugin", &path, 0);
    const char* sourceFile = GetSourceFile(record->file);
    fLastDescriptorPath = path;
    fLastDescriptorSource.SetTo(sourceFile != nullptr ? sourceFile : "");
    const std::string_view view = path.View();
    const size_t start = NameStart(view);
    const std::string_view name = start == std::string_view::npos ? view : view.substr(start);
    const bool known = std::any_of(fDescriptors.begin(), fDescriptors.end(),
                                   [&](const auto& d) { return EqualNoCase(d->fileName.View(), name); });
    if (known) return record_result::kSkip;

    auto descriptor = std::make_unique<PluginDescriptor>();
    descriptor->fileName.SetTo(name.data(), static_cast<int>(name.size()));
    descriptor->path = path;
    const char* source = GetSourceFile(record->file);
    descriptor->sourceFile.SetTo(source != nullptr ? source : "");
    descriptor->line = std::make_unique<PropertyList>();
    descriptor->line->SetToLine(line, true);
    descriptor->lineText = std::string(line->CurrentLine());
    fDescriptors.push_back(std::move(descriptor));
    return record_result::kSkip;
}

int8_t InstrumentDB::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    if (record == nullptr) return record_result::kSkip;
    record->payload = nullptr;
    if (line == nullptr || line->AtEnd()) return record_result::kSkip;
    if (line->FindKey("vstiplugin") != nullptr) return ParseDescriptor(record, line);

    const int8_t base = Database2::ParseRecord(record, line);
    if (base != record_result::kAccept) return base;

    auto preset = std::make_unique<Instrument>();
    // A line without a name is left out like any other line that is no preset. It used to end the file's
    // reading, and the next save of that file then wrote back only the presets before it.
    if (line->GetString("name", &preset->name) != 0) return record_result::kSkip;

    preset->fileName.SetTo("");
    preset->kind = InstrumentKind::kMIDI;
    PString kind;
    if (line->GetListString("kind", &kind, 0) == 0)
    {
        // Where no plug-in is hosted a "VSTI" line is a MIDI preset, as a "VST3" line is: the rest of its
        // file (presets of other kinds among them) is still read, and the writer keeps the line's own kind.
        if ((kind == "VSTI" || kind == "VSTICHUNK") && ReadsHostedPresets() &&
            !ReadHostedPreset(*preset, record, line, InstrumentKind::kVSTInstrument))
            return record_result::kSkip;
        // A "VST3" line is a MIDI preset for the instrument of the program that hosts us, unless this program
        // hosts plug-ins and the line names a VST3 module to play on.
        if ((kind == "VST3" || kind == "VST3CHUNK") && ReadsHostedPresets())
            ReadHostedPreset(*preset, record, line, InstrumentKind::kVST3Instrument);
        if (kind == "SF2") preset->kind = InstrumentKind::kSoundFont;
    }

    if (preset->kind == InstrumentKind::kSoundFont)
    {
        PString value;
        if (line->GetListString("file", &value, 0) != 0) return record_result::kSkip;
        const size_t start = NameStart(value.View());
        if (start != std::string_view::npos)
        {
            preset->file = value;
            preset->fileName.SetTo(value.String() + start);
        }
        else
        {
            // A bare name: the preset file lies next to its font and is named after it plus ".vqINST".
            const char* source = GetSourceFile(record->file);
            const std::string_view sourcePath(source != nullptr ? source : "");
            if (NameStart(sourcePath) == std::string_view::npos) return record_result::kSkip;
            const size_t keep = sourcePath.size() > static_cast<size_t>(kSuffixLength)
                                    ? sourcePath.size() - kSuffixLength
                                    : 0;
            preset->file.SetTo(sourcePath.data(), static_cast<int>(keep));
            preset->fileName = value;
        }
    }

    preset->bankGiven = false;
    int32_t value = 0;
    preset->program = ReadFirstInt(line, "program", &value) ? value : -1;
    preset->bankLSB = -1;
    if (ReadFirstInt(line, "midibanklsb", &value))
    {
        preset->bankLSB = value;
        preset->bankGiven = true;
    }
    preset->bankMSB = -1;
    if (ReadFirstInt(line, "midibankmsb", &value))
    {
        preset->bankMSB = value;
        preset->bankGiven = true;
    }
    if (ReadFirstInt(line, "bank", &value)) preset->bankMSB = value;

    if (ReadFirstInt(line, "function", &value) && value >= 0)
        preset->function = value;
    else
    {
        preset->function = 0;
        EditExactly(record->tags.get(), "function", "0");
    }

    preset->record = record;
    record->name = preset->name;
    record->payload = preset.release();
    return record_result::kAccept;
}

bool InstrumentDB::ReadHostedPreset(Instrument& preset, DatabaseRecord* record, PropertyList* line,
                                    int32_t kind)
{
    PString path;
    if (line->GetListString("file", &path, 0) != 0 || path.IsEmpty())
    {
        // The database writes a plug-in's presets after its "vstiplugin" line, without "_file".
        const char* source = GetSourceFile(record->file);
        if (fLastDescriptorPath.IsEmpty() ||
            fLastDescriptorSource != PString(source != nullptr ? source : ""))
            return false;
        path = fLastDescriptorPath;
    }
    if (kind == InstrumentKind::kVST3Instrument)
    {
        // A VST3 module is a bundle folder (or, in older installs, a single file) named "*.vst3".
        const std::string_view module = WithoutClosingSeparator(path.View());
        if (!EndsWithNoCase(module, ".vst3")) return false;
        path = PString(module.data(), static_cast<int>(module.size()));
    }
    preset.kind = kind;
    preset.file = path;
    const size_t start = NameStart(path.View());
    preset.fileName.SetTo(start == std::string_view::npos ? path.String() : path.String() + start);
    PString chunk;
    if (line->GetListString("chunk", &chunk, 0) == 0 && !chunk.IsEmpty())
    {
        preset.stateFile = chunk;
        int32_t channel = 0;
        preset.stateChannel = ReadFirstInt(line, "chunkchn", &channel) ? channel : 0;
    }
    return true;
}

PString InstrumentDB::StandInKind(const Instrument& preset, const DatabaseRecord& record)
{
    if (preset.kind != InstrumentKind::kMIDI || ReadsHostedPresets() || !record.tags) return PString();
    const PString kind = record.tags->Get("kind");
    for (const char* hosted : {"VSTI", "VSTICHUNK", "VST3", "VST3CHUNK"})
        if (kind == hosted) return kind;
    return PString();
}

int8_t InstrumentDB::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    if (record == nullptr || writer == nullptr) return record_result::kAccept;
    const auto* preset = static_cast<const Instrument*>(record->payload);
    // A plug-in preset read where nothing hosts plug-ins is a MIDI preset here, but its file belongs to the
    // program that hosts it: the line is written back with its own kind, plug-in and state.
    const PString standIn = preset != nullptr ? StandInKind(*preset, *record) : PString();
    if (!standIn.IsEmpty() && !FileWritten())
    {
        const char* source = GetSourceFile(record->file);
        const PString sourcePath(source != nullptr ? source : "");
        const auto found = std::find_if(fDescriptors.begin(), fDescriptors.end(),
                                        [&](const auto& d) { return d->sourceFile == sourcePath; });
        if (found != fDescriptors.end())
        {
            writer->AppendText((*found)->lineText);
            writer->EndLine();
            fWrittenDescriptor = (*found)->fileName;
        }
        SetFileWritten(true);
    }
    if (preset != nullptr)
    {
        if (IsPluginInstrumentKind(preset->kind) && !FileWritten())
        {
            const auto found = std::find_if(
                fDescriptors.begin(), fDescriptors.end(),
                [&](const auto& d) { return EqualNoCase(d->fileName.View(), preset->fileName.View()); });
            if (found != fDescriptors.end())
            {
                writer->AppendText((*found)->lineText);
                writer->EndLine();
                fWrittenDescriptor = (*found)->fileName;
            }
            SetFileWritten(true);
        }

        writer->AddString("name", preset->name.String());
        if (preset->kind == InstrumentKind::kSoundFont) writer->AddString("_file", preset->file.String());
        // A plug-in preset is read back onto the plug-in of the file's "vstiplugin" line. Without that line
        // for its plug-in (none was ever read, or the file's one names another plug-in) the preset names its
        // plug-in itself, as the scan's definition files do.
        if (IsPluginInstrumentKind(preset->kind) && !preset->file.IsEmpty() &&
            (fWrittenDescriptor.IsEmpty() ||
             !EqualNoCase(fWrittenDescriptor.View(), preset->fileName.View())))
            writer->AddString("_file", preset->file.String());
        writer->AddString("kind", standIn.IsEmpty() ? KindText(*preset) : standIn.String());
        if (IsPluginInstrumentKind(preset->kind) && !preset->stateFile.IsEmpty())
        {
            writer->AddString("_chunk", preset->stateFile.String());
            writer->AddInt32("_chunkchn", preset->stateChannel);
        }
        writer->AddInt32("_program", preset->program);
        if (WritesBankSelect(*preset))
        {
            writer->AddInt32("_midibankmsb", preset->bankMSB);
            writer->AddInt32("_midibanklsb", preset->bankLSB);
        }
        if (preset->kind == InstrumentKind::kSoundFont) writer->AddInt32("_bank", preset->bankMSB);
        writer->AddInt32("function", preset->function);
    }

    if (record->tags)
    {
        for (const char* key : kWrittenKeys)
            if (standIn.IsEmpty() || std::find_if(std::begin(kStandInKeys), std::end(kStandInKeys),
                                                  [key](const char* kept) {
                                                      return std::strcmp(kept, key) == 0;
                                                  }) == std::end(kStandInKeys))
                EditExactly(record->tags.get(), key, nullptr);
        EditExactly(record->tags.get(), "group2", nullptr);
    }
    const char* group = GetGroupPath(record->group);
    if (record->group >= 0 && group != nullptr && *group != 0) writer->AddString("group2", group);
    Database2::WriteRecord(record, writer);
    return record_result::kAccept;
}

void InstrumentDB::WriteFileHeader(PropertyList* writer)
{
    // Each file is written from its header on: no plug-in line is in it yet.
    fWrittenDescriptor.SetTo("");
    if (writer == nullptr) return;
    writer->AppendComment(kHeaderTitle);
    writer->AppendComment(kHeaderFormat);
}

void InstrumentDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<Instrument*>(record->payload);
    record->payload = nullptr;
}

bool InstrumentDB::GetComputedField(DatabaseRecord* record, const char* field, PString* out)
{
    if (record == nullptr || record->payload == nullptr || field == nullptr || out == nullptr) return false;
    if (std::strcmp(field, "instkind") != 0) return false;
    const auto* preset = static_cast<const Instrument*>(record->payload);
    switch (preset->kind)
    {
    case InstrumentKind::kMIDI:
        out->SetTo("1");
        break;
    case InstrumentKind::kSoundFont:
        out->SetTo("2");
        break;
    case InstrumentKind::kVSTInstrument:
        out->SetTo("4");
        break;
    case InstrumentKind::kAudio:
        out->SetTo("8");
        break;
    case InstrumentKind::kVST3Instrument:
        // The browser's VST3 bit exists where VST3 modules are hosted; elsewhere such a preset matches no
        // kind.
        out->SetTo(ReadsHostedPresets() ? "8" : "0");
        break;
    default:
        out->SetTo("0");
        break;
    }
    return true;
}

void InstrumentDB::RemoveInstrumentKeys(TagList* tags)
{
    for (const char* key : kInstrumentKeys)
        EditExactly(tags, key, nullptr);
}

void InstrumentDB::StoreInstrumentKeys(DatabaseRecord* record)
{
    if (record == nullptr || record->payload == nullptr) return;
    if (!record->tags) record->tags = std::make_unique<TagList>();
    const auto* preset = static_cast<const Instrument*>(record->payload);
    TagList* tags = record->tags.get();
    auto number = [](int32_t value) { return std::to_string(value); };

    EditExactly(tags, "name", preset->name.String());
    if (preset->kind == InstrumentKind::kSoundFont) EditExactly(tags, "_file", preset->file.String());
    EditExactly(tags, "kind", KindText(*preset));
    if (IsPluginInstrumentKind(preset->kind) && !preset->stateFile.IsEmpty())
    {
        EditExactly(tags, "_chunk", preset->stateFile.String());
        EditExactly(tags, "_chunkchn", number(preset->stateChannel).c_str());
    }
    EditExactly(tags, "_program", number(preset->program).c_str());
    if (WritesBankSelect(*preset))
    {
        EditExactly(tags, "_midibankmsb", number(preset->bankMSB).c_str());
        EditExactly(tags, "_midibanklsb", number(preset->bankLSB).c_str());
    }
    if (preset->kind == InstrumentKind::kSoundFont)
        EditExactly(tags, "_bank", number(preset->bankMSB).c_str());
    EditExactly(tags, "function", number(preset->function).c_str());
}

// ---- lookups
// -------------------------------------------------------------------------------------------------

const Instrument* InstrumentDB::GetInstrumentOfRecord(const DatabaseRecord* record)
{
    static const Instrument* const fallback = new Instrument;
    InstrumentDB* database = GetInstrumentDB();
    if (record == nullptr || database == nullptr || !database->HoldsRecord(record)) return fallback;
    const auto* preset = static_cast<const Instrument*>(record->payload);
    return preset != nullptr ? preset : fallback;
}

bool InstrumentDB::HoldsRecord(const DatabaseRecord* record)
{
    if (record == nullptr) return false;
    PAutoLock lock(GetLock());
    return Records().HasItem(const_cast<DatabaseRecord*>(record));
}

const PropertyList* InstrumentDB::FindPluginDescriptor(const char* fileName)
{
    if (fileName == nullptr) return nullptr;
    PAutoLock lock(GetLock());
    for (const auto& descriptor : fDescriptors)
        if (EqualNoCase(descriptor->fileName.View(), fileName)) return descriptor->line.get();
    return nullptr;
}

int32_t InstrumentDB::CountInstrumentFiles()
{
    PAutoLock lock(GetLock());
    if (fFileListRecordCount != CountRecords())
    {
        fFileList.clear();
        for (const DatabaseRecord* record : Records())
            if (std::find(fFileList.begin(), fFileList.end(), record->file) == fFileList.end())
                fFileList.push_back(record->file);
        fFileListRecordCount = CountRecords();
    }
    return static_cast<int32_t>(fFileList.size());
}

int32_t InstrumentDB::InstrumentFileAt(int32_t index)
{
    PAutoLock lock(GetLock());
    const int32_t count = CountInstrumentFiles();
    if (index < 0 || count == 0) return -1;
    return fFileList[static_cast<size_t>(std::min(index, count - 1))];
}

Instrument* InstrumentDB::FindInstrumentNext(const char* file, int32_t n, DatabaseRecord** recordOut)
{
    if (recordOut != nullptr) *recordOut = nullptr;
    if (file == nullptr) return nullptr;
    PAutoLock lock(GetLock());
    int32_t start = 0, counter = 0;
    // The cursor only goes on where it stopped while the table is the same.
    if (n == fLastN + 1 && fLastFile == file && fLastRecordCount == CountRecords())
    {
        start = fLastPosition + 1;
        counter = n;
    }
    fLastFile.SetTo(file);
    fLastN = n;
    fLastRecordCount = CountRecords();

    PString name;
    for (int32_t i = start; i < CountRecords(); ++i)
    {
        DatabaseRecord* record = GetRecord(i);
        GetRecordFileName(*this, &name, record);
        if (name != file) continue;
        if (counter == n)
        {
            fLastPosition = i;
            if (recordOut != nullptr) *recordOut = record;
            return static_cast<Instrument*>(record->payload);
        }
        ++counter;
    }
    fLastN = -2;
    return nullptr;
}

Instrument* InstrumentDB::FindInstrument(const char* file, const char* presetName)
{
    PAutoLock lock(GetLock());
    if (file != nullptr && presetName != nullptr)
        if (DatabaseRecord* record = FindRecord(presetName, file))
            return static_cast<Instrument*>(record->payload);

    Instrument* result = nullptr;
    PString name;
    for (DatabaseRecord* record : Records())
    {
        if (record == nullptr) break;
        auto* preset = static_cast<Instrument*>(record->payload);
        if (file != nullptr)
        {
            GetRecordFileName(*this, &name, record);
            if (name != file) continue;
            if (presetName == nullptr)
            {
                // The first preset that needs no saved plug-in state, else the file's last one.
                result = preset;
                if (preset != nullptr && preset->stateFile.IsEmpty()) break;
                continue;
            }
            if (record->name == presetName) return preset;
            continue;
        }
        if (presetName == nullptr) return preset;
        if (record->name == presetName) return preset;
    }
    return result;
}

// ---- process-wide lookups
// -------------------------------------------------------------------------------------------------

const char* GetInstrumentFileName(int32_t index)
{
    thread_local char buffer[kFileNameRoom];
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return nullptr;
    PAutoLock lock(database->GetLock());
    const int32_t file = database->InstrumentFileAt(index);
    if (file < 0) return nullptr;
    const char* source = database->GetSourceFile(file);
    std::string_view name = source != nullptr ? std::string_view(source) : std::string_view();
    const size_t start = NameStart(name);
    if (start != std::string_view::npos) name = name.substr(start);
    name = name.substr(0, std::min(name.size(), kFileNameRoom - 1));
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = 0;
    return buffer;
}

Instrument* GetGMInstrument(int32_t program)
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return nullptr;
    PAutoLock lock(database->GetLock());
    for (int32_t n = 0;; ++n)
    {
        Instrument* preset = database->FindInstrumentNext(kGeneralMIDIFile, n);
        if (preset == nullptr) break;
        if (preset->program == program) return preset;
    }
    if (Instrument* piano = database->FindInstrument(kGeneralMIDIFile, "Acoustic Piano")) return piano;
    return database->FindInstrument(nullptr, nullptr);
}

Instrument* GetPercussionInstrument(const char* file)
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return nullptr;
    PAutoLock lock(database->GetLock());
    for (int32_t n = 0; file != nullptr; ++n)
    {
        Instrument* preset = database->FindInstrumentNext(file, n);
        if (preset == nullptr) break;
        if (preset->bankMSB == kPercussionBank && preset->bankLSB <= 0) return preset;
    }
    if (Instrument* stick = database->FindInstrument(kGeneralMIDIPercussionFile, "Side Stick")) return stick;
    return database->FindInstrument(nullptr, nullptr);
}

void GetDefaultSoundFontName(PString* out)
{
    if (out == nullptr) return;
    out->SetTo("");
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return;
    PAutoLock lock(database->GetLock());
    if (database->FindInstrumentNext(kDefaultSoundFontName, 0) != nullptr)
    {
        out->SetTo(kDefaultSoundFontName);
        return;
    }
    for (const DatabaseRecord* record : database->Records())
    {
        const auto* preset = static_cast<const Instrument*>(record->payload);
        if (record->position == kFullBankPosition && preset != nullptr &&
            preset->kind == InstrumentKind::kSoundFont)
        {
            GetRecordFileName(*database, out, record);
            return;
        }
    }
}

int32_t CountInstrumentsInFile(const Instrument* preset)
{
    InstrumentDB* database = GetInstrumentDB();
    if (preset == nullptr || database == nullptr) return 1;
    PAutoLock lock(database->GetLock());
    // A copy may outlive the record it points at: only a record still in the table is looked at.
    const DatabaseRecord* record = preset->record;
    if (record == nullptr || !database->HoldsRecord(record) || record->position == -1) return 1;
    int32_t count = 0;
    for (const DatabaseRecord* other : database->Records())
        if (other->file == record->file) ++count;
    return count;
}

namespace
{
// A state file name the database wrote, or one a definition file brings: it must stay a plain name in the
// instruments folder.
bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace

std::string InstrumentFileFor(const std::string& pluginPath, const std::string& root)
{
    std::string beside = pluginPath + InstrumentDB::kFileSuffix;
    if (PFile::FileExists(beside.c_str())) return beside;
    if (root.empty()) return {};
    return root + "/" + GetFileNamePart(pluginPath.c_str()) + InstrumentDB::kFileSuffix;
}

Instrument* InstrumentDB::CreatePresetFromState(const char* pluginFile, const void* state, int32_t size,
                                                const char* name, int32_t channel)
{
    if (pluginFile == nullptr || *pluginFile == 0 || name == nullptr || *name == 0 || Root().IsEmpty() ||
        size < 0 || (size > 0 && state == nullptr))
        return nullptr;
    const std::string_view path = WithoutClosingSeparator(pluginFile);
    const bool vst3 = EndsWithNoCase(path, ".vst3");
    const std::string root(Root().String(), static_cast<size_t>(Root().Length()));
    const std::string fileName(GetFileNamePart(std::string(path).c_str()));
    if (!IsPlainFileName(fileName)) return nullptr;

    // The preset joins the plug-in's instrument file that the next start reads (the one beside the plug-in
    // when there is one). A file of it that lies there unread is read first: a save writes every preset of
    // the file, and it would otherwise hold only the new one.
    const std::string target(
        library_paths::Normalised(InstrumentFileFor(std::string(path), root).c_str()).View());
    {
        PAutoLock lock(GetLock());
        TList<DatabaseRecord*> held;
        CollectRecordsInFile(&held, target.c_str());
        if (held.IsEmpty() && PFile::FileExists(target.c_str()))
            LoadListFile(root.c_str(), target.c_str(), 0);
    }

    const char* suffix = vst3 ? "(VST3)" : "(VSTi)";
    std::string recordName = std::string(name) + " " + suffix;
    for (int32_t n = 2; FindRecord(recordName.c_str()) != nullptr; ++n)
        recordName = std::string(name) + " " + std::to_string(n) + " " + suffix;

    // The state file's name is ours, never the user's text: the plug-in's file name and a free number.
    std::string stateName;
    for (int32_t n = 1;; ++n)
    {
        stateName = fileName + "." + std::to_string(n) + ".vqSTATE";
        if (!PFile::FileExists((root + "/" + stateName).c_str())) break;
    }
    CreateDirectoryPath(root.c_str());
    {
        std::ofstream out(root + "/" + stateName, std::ios::binary | std::ios::trunc);
        if (size > 0) out.write(static_cast<const char*>(state), size);
        out.flush();
        if (!out)
        {
            out.close();
            std::remove((root + "/" + stateName).c_str());
            return nullptr;
        }
    }

    auto* preset = new Instrument;
    preset->name.SetTo(recordName.c_str());
    preset->kind = vst3 ? InstrumentKind::kVST3Instrument : InstrumentKind::kVSTInstrument;
    preset->file.SetTo(std::string(path).c_str());
    preset->fileName.SetTo(fileName.c_str());
    preset->stateFile.SetTo(stateName.c_str());
    preset->stateChannel = channel;
    auto* record = new DatabaseRecord;
    record->name.SetTo(recordName.c_str());
    record->group = -1;
    {
        PAutoLock lock(GetLock());
        record->file = FindOrAddSourceFile(target.c_str());
        int32_t position = 0;
        for (DatabaseRecord* other : Records())
            if (other->file == record->file) position = std::max(position, other->position + 1);
        record->position = position;
        preset->record = record;
        record->payload = preset;
        AddToTable(record);
    }
    StoreInstrumentKeys(record);
    MarkRecordChanged(record);
    TellBrowsers(BrowserRefresh::Change);
    return preset;
}

bool InstrumentDB::ReadPresetState(const Instrument& preset, std::vector<uint8_t>* out)
{
    if (out == nullptr) return false;
    out->clear();
    if (Root().IsEmpty() || !IsPlainFileName(preset.stateFile.View())) return false;
    const std::string path = std::string(Root().String()) + "/" + preset.stateFile.String();
    // Through the file layer's check: a pipe in the state file's place is refused, not waited on.
    PBuffer file;
    if (file.ReadFile(path.c_str(), false, kMaxLibraryFileSize) != 0) return false;
    out->assign(file.Data(), file.Data() + file.Capacity());
    return true;
}

bool LoadInstrumentFileFor(const char* path, bool refresh)
{
    InstrumentDB* database = GetInstrumentDB();
    if (path == nullptr || *path == 0 || database == nullptr) return false;
    if (!PFile::FileExists(path))
    {
        // A plug-in bundle is a folder.
        PFile folder(path);
        if (!folder.IsFolder()) return false;
    }
    const PString root(database->Root().String(), database->Root().Length());
    const std::string candidate = InstrumentFileFor(path, std::string(root.View()));
    if (candidate.empty() || !PFile::FileExists(candidate.c_str())) return false;
    database->LoadListFile(root.IsEmpty() ? nullptr : root.String(), candidate.c_str(), 0);
    if (refresh) database->TellBrowsers(BrowserRefresh::Change);
    return true;
}

void RemoveSoundFontInstruments(const char* path)
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return;
    PAutoLock lock(database->GetLock());
    const std::string_view wanted(path != nullptr ? path : "");
    for (int32_t i = database->CountRecords() - 1; i >= 0; --i)
    {
        DatabaseRecord* record = database->GetRecord(i);
        const auto* preset = static_cast<const Instrument*>(record->payload);
        if (preset != nullptr && preset->kind == InstrumentKind::kSoundFont && preset->file.View() == wanted)
            database->RemoveRecord(record);
    }
}

int32_t RemovePluginInstruments(const char* fileName)
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr || fileName == nullptr || *fileName == '\0') return 0;
    PAutoLock lock(database->GetLock());
    int32_t removed = 0;
    for (int32_t i = database->CountRecords() - 1; i >= 0; --i)
    {
        DatabaseRecord* record = database->GetRecord(i);
        const auto* preset = static_cast<const Instrument*>(record->payload);
        if (preset == nullptr || (preset->kind != InstrumentKind::kVSTInstrument &&
                                  preset->kind != InstrumentKind::kVST3Instrument))
            continue;
        const char* name = GetFileNamePart(preset->file.String());
        if (name == nullptr || strcasecmp(name, fileName) != 0) continue;
        database->RemoveRecord(record);
        ++removed;
    }
    return removed;
}

const char* GetFileNamePart(const char* path)
{
    if (path == nullptr) return nullptr;
    const char* name = GetFileNamePartOrNull(path);
    return name != nullptr ? name : path;
}

const char* GetFileNamePartOrNull(const char* path)
{
    if (path == nullptr) return nullptr;
    const size_t start = NameStart(path);
    return start == std::string_view::npos ? nullptr : path + start;
}
