#include "theory/ScaleDB.h"

#include "framework/PLock.h"
#include "framework/TObjectList.h"
#include "library/PropertyList.h"
#include "library/TagList.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace
{
std::atomic<ScaleDB*> gScaleDB{nullptr};

constexpr const char* kScaleHeaderTitle = "Scale Database";
constexpr const char* kScaleHeaderFormat =
    "format: name=<scale name>; notes=<list of notes 0..11]; "
    "[additionalnotes=<list of additional notes dispayed "
    "as relative to notes degree>;] [nochordbase=<list of notes that won't "
    "be displayed as chord root notes>;]";

// Keys the scale writer owns; whatever else a line carried is written back after them.
constexpr const char* kScaleOwnKeys[] = {
    "name", "notes", "intervals", "additionalnotes", "nameaccordingto", "nochordbase", "group2", "group"};

// The seven-note kinds of the "scalekind" column, in bit order.
constexpr std::array<std::array<int, 7>, 6> kKindPitchClasses = {{
    {0, 2, 4, 5, 7, 9, 11}, // major
    {0, 2, 4, 5, 7, 8, 11}, // harmonic major
    {0, 2, 4, 5, 7, 8, 10}, // melodic major
    {0, 2, 3, 5, 7, 8, 10}, // natural minor
    {0, 2, 3, 5, 7, 8, 11}, // harmonic minor
    {0, 2, 3, 5, 7, 9, 11}, // melodic minor
}};

// The key's integers; null when the key is missing or its value is empty ("notes=;" reads as one 0).
PropertyList::Int32Info* ListOf(PropertyList* line, const char* key)
{
    PropertyList::Int32Info* list = line->GetInt32List(key);
    if (list == nullptr || list->values.CountItems() == 0) return nullptr;
    if (list->values.CountItems() == 1)
    {
        PString first;
        if (line->GetString(key, &first) != 0 || first.IsEmpty()) return nullptr;
    }
    return list;
}

// Notes and steps are kept in 16 bits; a value outside them is no scale's (a step that large would also run
// the note sum past any integer), so the record is refused and the key and value are named.
bool ListsFit(PropertyList* line, PString* problem)
{
    for (const char* key : {"notes", "intervals", "nameaccordingto", "nochordbase"})
        if (PropertyList::Int32Info* list = ListOf(line, key))
            for (int32_t value : list->values)
                if (value < INT16_MIN || value > INT16_MAX)
                {
                    *problem = PString::Format("\"%s\" holds %d, outside %d..%d", key,
                                               static_cast<int>(value), INT16_MIN, INT16_MAX);
                    return false;
                }
    return true;
}

// A scale list holds twelve notes: longer lists in a file keep their first twelve.
void ReadList(PropertyList* line, const char* key, ScaleNoteList* out)
{
    out->Clear();
    if (PropertyList::Int32Info* list = ListOf(line, key))
        for (int32_t value : list->values)
            if (!out->Add(static_cast<int16_t>(value))) break;
}

// Notes from the steps between successive notes, starting at 0 and ending below the octave. A step that does
// not ascend ends the list.
void NotesFromIntervals(PropertyList* line, ScaleNoteList* out)
{
    out->Clear();
    PropertyList::Int32Info* steps = ListOf(line, "intervals");
    if (steps == nullptr) return;
    int note = 0;
    out->Add(0);
    for (int32_t step : steps->values)
    {
        if (step <= 0 || step >= 12 - note) break;
        note += step;
        if (out->IsFull()) break;
        out->Add(static_cast<int16_t>(note));
    }
}

void WriteList(PropertyList* writer, const char* key, const ScaleNoteList& list)
{
    for (int16_t value : list)
        writer->AddInt32(key, value);
}

void Release(TList<Scale*>* list)
{
    for (Scale* scale : *list)
        delete scale;
    list->MakeEmpty();
}
} // namespace

ScaleDB::ScaleDB(const char* userFile, uint16_t constructionFlags) : Database2(constructionFlags)
{
    SetExtension(kExtension);
    if (userFile != nullptr && *userFile != 0) SetRoot(userFile, true);
    gScaleDB.store(this, std::memory_order_release);
    SetScaleLibrary(this);
}

ScaleDB::~ScaleDB()
{
    if (GetScaleLibrary() == this) SetScaleLibrary(nullptr);
    ScaleDB* self = this;
    gScaleDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    Save();
    RemoveAllRecords();
}

ScaleDB* GetScaleDB()
{
    return gScaleDB.load(std::memory_order_acquire);
}

int8_t ScaleDB::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    const int8_t result = Database2::ParseRecord(record, line);
    if (result != record_result::kAccept) return result;

    auto scale = std::make_unique<Scale>();
    if (line->GetString("name", &scale->name) != 0) return record_result::kSkip;
    if (PString problem; !ListsFit(line, &problem))
    {
        const char* source = GetSourceFile(record->file);
        ReportLoadProblem(
            PString(source != nullptr ? source : ""),
            PString::Format("scale \"%s\" is refused: %s", scale->name.String(), problem.String()).String());
        return record_result::kSkip;
    }
    ReadList(line, "notes", &scale->intervals);
    if (scale->intervals.IsEmpty()) NotesFromIntervals(line, &scale->intervals);
    if (scale->intervals.IsEmpty()) return record_result::kSkip;
    ReadList(line, "nameaccordingto", &scale->namingNotes);
    scale->UpdateDegreeTable();
    ReadList(line, "nochordbase", &scale->noChordBaseNotes);

    record->name = scale->name;
    record->payload = scale.release();
    return record_result::kAccept;
}

int8_t ScaleDB::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    if (const auto* scale = static_cast<const Scale*>(record->payload))
    {
        writer->AddString("name", scale->name.String());
        WriteList(writer, "notes", scale->intervals);
        WriteList(writer, "nameaccordingto", scale->namingNotes);
        WriteList(writer, "nochordbase", scale->noChordBaseNotes);
    }
    const char* group = GetRecordGroup(record);
    if (group != nullptr && *group != 0) writer->AddString("group2", group);
    if (record->tags)
        for (const char* key : kScaleOwnKeys)
            record->tags->Remove(key);
    Database2::WriteRecord(record, writer);
    return record_result::kAccept;
}

void ScaleDB::WriteFileHeader(PropertyList* writer)
{
    if (writer == nullptr) return;
    writer->AppendComment(kScaleHeaderTitle);
    writer->AppendComment(kScaleHeaderFormat);
}

void ScaleDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<Scale*>(record->payload);
    record->payload = nullptr;
}

int ScaleKindBits(const Scale& scale)
{
    int bits = 0;
    for (size_t kind = 0; kind < kKindPitchClasses.size(); ++kind)
    {
        bool all = true;
        for (int wanted : kKindPitchClasses[kind])
        {
            bool found = false;
            for (int16_t note : scale.intervals)
                found = found || PitchClassOf(note) == wanted;
            all = all && found;
        }
        if (all) bits |= 1 << kind;
    }
    return bits == 0 ? 64 : bits;
}

bool ScaleDB::GetComputedField(DatabaseRecord* record, const char* field, PString* out)
{
    if (record == nullptr || record->payload == nullptr || field == nullptr || out == nullptr) return false;
    const auto& scale = *static_cast<const Scale*>(record->payload);
    const std::string_view key(field);
    if (key == "scalekind")
        *out = PString::Format("%d", ScaleKindBits(scale));
    else if (key == "notecount")
        *out = PString::Format("%d", scale.intervals.Count());
    else
        return false;
    return true;
}

bool ScaleDB::FindScale(const char* name, Scale* out)
{
    if (name == nullptr || out == nullptr) return false;
    PAutoLock lock(GetLock());
    DatabaseRecord* record = FindRecord(name);
    if (record == nullptr || record->payload == nullptr) return false;
    *out = *static_cast<const Scale*>(record->payload);
    return true;
}

Scale* ScaleDB::FindScale(const char* name, bool wantFallback)
{
    static Scale fallback;
    DatabaseRecord* record = nullptr;
    if (name != nullptr)
    {
        PAutoLock lock(GetLock());
        record = FindRecord(name);
    }
    if (record != nullptr && record->payload != nullptr) return static_cast<Scale*>(record->payload);
    return wantFallback ? &fallback : nullptr;
}

Scale* GetScaleOfRecord(DatabaseRecord* record)
{
    static Scale empty;
    if (record == nullptr || record->payload == nullptr || dynamic_cast<ScaleDB*>(record->owner) == nullptr)
        return &empty;
    return static_cast<Scale*>(record->payload);
}

DatabaseRecord* ScaleDB::AddScale(Scale* scale, bool builtIn)
{
    if (scale == nullptr) return nullptr;
    auto* record = new DatabaseRecord;
    record->payload = scale;
    record->name = scale->name;
    record->tags = std::make_unique<TagList>();
    if (builtIn)
    {
        record->SetFlag(record_flag::kBuiltIn);
        PAutoLock lock(GetLock());
        AddToTable(record);
        return record;
    }
    record->SetFlag(record_flag::kChanged);
    AddRecord(record, nullptr, false, true);
    return record;
}

void ScaleDB::AddMissingBasicScales()
{
    for (const char* name : {"Major", "Minor"})
        if (FindScale(name, false) == nullptr) AddScale(new Scale(name, 0, nullptr), false);
}

template <typename Visit> void ScaleDB::ForEachScale(Visit&& visit)
{
    PAutoLock lock(GetLock());
    for (int32_t i = 0; i < CountRecords(); ++i)
    {
        DatabaseRecord* record = GetRecord(i);
        if (record == nullptr || record->payload == nullptr) return;
        if (visit(*static_cast<const Scale*>(record->payload))) return;
    }
}

void ScaleDB::AppendFittingRoots(const Scale& scale, const BasicChord& chord, TList<Scale*>* out)
{
    Scale onRoot(scale);
    for (int root = 0; root < 12; ++root)
    {
        onRoot.root = static_cast<int16_t>(root);
        onRoot.UpdateDegreeTable();
        if (onRoot.ContainsChord(chord)) out->AddItem(new Scale(onRoot));
    }
}

void ScaleDB::AppendNone(TList<Scale*>* out)
{
    Scale none;
    if (FindScale("None", &none)) out->AddItem(new Scale(none));
}

void ScaleDB::FindScalesForChord(const BasicChord* chord, TList<Scale*>* out, bool majorMinorOnly,
                                 bool noneWhenEmpty)
{
    if (chord == nullptr || out == nullptr) return;
    const int before = out->CountItems();
    if (majorMinorOnly)
    {
        for (const char* name : {"Major", "Minor"})
        {
            Scale scale;
            if (FindScale(name, &scale)) AppendFittingRoots(scale, *chord, out);
        }
    }
    else
    {
        ForEachScale(
            [&](const Scale& scale)
            {
                if (scale.name == "None" || scale.name == "Chromatic" || scale.GetSupersetKind() != 0)
                    return false;
                AppendFittingRoots(scale, *chord, out);
                return false;
            });
    }
    if (out->CountItems() == before && noneWhenEmpty) AppendNone(out);
}

void ScaleDB::FindScalesForChords(const TList<BasicChord*>* chords, TObjectList<Scale*>* out,
                                  bool majorMinorOnly, bool noneWhenEmpty)
{
    if (chords == nullptr || chords->IsEmpty() || out == nullptr) return;
    FindScalesForChord(chords->ItemAt(0), out, majorMinorOnly, false);
    TList<Scale*> fitting;
    for (int i = 1; i < chords->CountItems(); ++i)
    {
        const BasicChord* chord = chords->ItemAt(i);
        if (chord == nullptr) break;
        Release(&fitting);
        FindScalesForChord(chord, &fitting, majorMinorOnly, false);
        for (int k = out->CountItems() - 1; k >= 0; --k)
        {
            const Scale* kept = out->ItemAt(k);
            bool found = false;
            for (const Scale* scale : fitting)
                found = found || (scale->name == kept->name && scale->root == kept->root);
            if (!found) out->RemoveItemAt(k);
        }
    }
    Release(&fitting);
    if (out->IsEmpty() && noneWhenEmpty) AppendNone(out);
}

namespace
{
int64_t CostOn(const Scale& scale, int root, const std::array<int64_t, 12>& weights)
{
    bool inScale[12] = {};
    for (int16_t note : scale.intervals)
        inScale[PitchClassOf(note + root)] = true;
    int64_t cost = 0;
    for (int pc = 0; pc < 12; ++pc)
        if (!inScale[pc]) cost += weights[static_cast<size_t>(pc)];
    return cost;
}

constexpr int64_t kNoCost = int64_t{1} << 52;
} // namespace

void ScaleDB::FindScalesForNoteWeights(const std::array<int64_t, 12>& weights, TList<Scale*>* out,
                                       uint8_t filter)
{
    if (out == nullptr) return;
    Release(out);
    int64_t best = kNoCost;
    ForEachScale(
        [&](const Scale& scale)
        {
            if (!scale.MatchesFilter(filter)) return false;
            for (int root = 0; root < 12; ++root)
            {
                const int64_t cost = CostOn(scale, root, weights);
                if (cost > best) continue;
                if (cost < best)
                {
                    Release(out);
                    best = cost;
                }
                auto* copy = new Scale(scale);
                copy->root = static_cast<int16_t>(root);
                copy->UpdateDegreeTable();
                out->AddItem(copy);
            }
            return false;
        });
}

void ScaleDB::FindBestScaleForNoteWeights(const std::array<int64_t, 12>& weights, Scale* out, uint8_t filter,
                                          const std::array<int, 12>* rootPreference)
{
    if (out == nullptr) return;
    Scale best;
    bool found = false;
    int64_t bestCost = kNoCost;
    ForEachScale(
        [&](const Scale& scale)
        {
            if (!scale.MatchesFilter(filter)) return false;
            for (int root = 0; root < 12; ++root)
            {
                const int64_t cost = CostOn(scale, root, weights);
                bool better = cost < bestCost;
                if (cost == bestCost)
                    better =
                        rootPreference == nullptr || (*rootPreference)[static_cast<size_t>(root)] >
                                                         (*rootPreference)[static_cast<size_t>(best.root)];
                if (!better) continue;
                best = scale;
                best.root = static_cast<int16_t>(root);
                bestCost = cost;
                found = true;
            }
            return false;
        });
    *out = found ? best : Scale();
    out->UpdateDegreeTable();
}
