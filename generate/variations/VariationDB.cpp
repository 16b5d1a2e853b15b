/*
 * Fills a record table with one owned controller template per built-in variation, adds the files
 * of a folder when one is given, and answers lookups from that table. Templates come in through
 * AddVariation, which puts each one in a record's untyped payload; the lookups all go through
 * TemplateOf, which tells a variation from a listed file. Names from stored data pass through the
 * alias table first. Lookups are linear scans, and of these only FindVariation makes copies; the
 * others lend what the records own.
 */
#include "generate/variations/VariationDB.h"

#include "generate/variations/VariationTemplates.h"
#include "library/PropertyList.h"
#include "library/TagList.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{
// The name stored data of an older release used for a variation that was renamed since.
std::string_view CurrentName(std::string_view name)
{
    // Compared byte for byte: "Rhythm Mapper From Track" gives "Follow Track Rhythm", while a name
    // that is no alias comes back as a view of the caller's own text.
    for (const VariationAlias& alias : VariationAliases())
        if (name == alias.old_name) return alias.name;
    return name;
}
} // namespace

const PhraseController& EmptyVariation()
{
    static const PhraseController empty;
    return empty;
}

VariationDB::VariationDB(const char* folder) : Database2(kDatabaseFlags)
{
    RegisterBuiltInVariations();
    const bool hasFolder = folder != nullptr && *folder != 0;
    if (hasFolder) LoadFolder(folder, kFileMask, kLoadMode);
    SetRoot(hasFolder ? folder : "", false);
    SetExtension(kExtension);
    SetModified(false);
}

void VariationDB::RegisterBuiltInVariations()
{
    RegisterVariationTemplates();
    // The records are sorted as they are added: the base has no way to reorder its table afterwards.
    std::vector<std::unique_ptr<PhraseController>> templates = BuildBuiltInVariations();
    // Ignoring case puts "Make Monophonic" before "MIDI Echo"; plain byte order would reverse
    // them.
    std::stable_sort(templates.begin(), templates.end(),
                     [](const auto& a, const auto& b)
                     { return CompareNoCase(a->name.String(), b->name.String()) < 0; });
    for (auto& controller : templates)
        AddVariation(std::move(controller));
}

VariationDB::~VariationDB()
{
    // Has to happen here: once the base destructor runs, virtual calls no longer reach
    // FreeRecordPayload of this class, and the templates would stay allocated.
    RemoveAllRecords();
}

int8_t VariationDB::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    const int8_t result = Database2::ParseRecord(record, line);
    if (result != record_result::kAccept) return result;
    PString name;
    // A line without a "name" item leaves the record's name as it was.
    if (line->GetString("name", &name) == 0) record->name = name;
    return record_result::kAccept;
}

int8_t VariationDB::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    if (record == nullptr || record->payload != nullptr || !record->tags) return record_result::kNoTextForm;
    Database2::WriteRecord(record, writer);
    return record_result::kAccept;
}

void VariationDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<PhraseController*>(record->payload);
    // Cleared so that a second call deletes null, which does nothing.
    record->payload = nullptr;
}

DatabaseRecord* VariationDB::AddVariation(std::unique_ptr<PhraseController> controller)
{
    if (!controller) return nullptr;
    auto* record = new DatabaseRecord;
    // Read before release(), which leaves controller null.
    record->name = controller->name;
    record->payload = controller.release();
    record->group = -1;
    record->file = -1;
    record->tags = std::make_unique<TagList>();
    AddToTable(record);
    record->SetFlag(record_flag::kBuiltIn);
    record->SetFlag(record_flag::kChanged, false);
    return record;
}

const PhraseController* VariationDB::TemplateOf(const DatabaseRecord* record) const
{
    // Only records added by AddVariation carry a payload; listed files never do.
    if (record == nullptr || record->payload == nullptr || !record->HasFlag(record_flag::kBuiltIn))
        return nullptr;
    return static_cast<const PhraseController*>(record->payload);
}

const PhraseController& VariationDB::GetVariation(const DatabaseRecord* record) const
{
    // Compares addresses only, so a record of another database is never dereferenced.
    for (const DatabaseRecord* own : Records())
        if (own == record)
        {
            const PhraseController* found = TemplateOf(own);
            return found != nullptr ? *found : EmptyVariation();
        }
    return EmptyVariation();
}

int32_t VariationDB::FindVariation(const char* name, std::unique_ptr<PhraseController>* out) const
{
    // Must come first, since a string_view cannot be made from a null pointer.
    if (name == nullptr || out == nullptr) return -1;
    const std::string_view wanted = CurrentName(name);
    for (const DatabaseRecord* record : Records())
    {
        const PhraseController* found = TemplateOf(record);
        if (found != nullptr && found->name.View() == wanted)
        {
            *out = std::make_unique<PhraseController>(*found);
            return 0;
        }
    }
    return -1;
}

std::unique_ptr<PhraseController> VariationDB::FindVariation(const char* name) const
{
    std::unique_ptr<PhraseController> found;
    // The result code can be dropped: found stays null on failure, also for a null name.
    FindVariation(name, &found);
    return found;
}

TArray<const PhraseController*> VariationDB::CollectByCategory(VariationCategory category, bool,
                                                               uint32_t exclude) const
{
    std::vector<const PhraseController*> kept;
    for (const DatabaseRecord* record : Records())
    {
        const PhraseController* found = TemplateOf(record);
        // One shared bit is enough to drop a template: flags 0x20001 with exclude 0x20000 is left
        // out, and an exclude of 0 keeps the whole category.
        if (found != nullptr && found->category == category && (found->flags & exclude) == 0)
            kept.push_back(found);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const PhraseController* a, const PhraseController* b)
                     { return std::strcmp(a->name.String(), b->name.String()) < 0; });
    return TArray<const PhraseController*>(kept);
}

int32_t VariationDB::CountVariations() const
{
    int32_t count = 0;
    for (const DatabaseRecord* record : Records())
        if (TemplateOf(record) != nullptr) ++count;
    return count;
}
