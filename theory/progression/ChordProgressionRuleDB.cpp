/*
 * Keeps chord-progression rule sets as database records, where the payload of a record is a
 * heap-allocated set the library owns. Text from a rule file passes through ParseRecord into a
 * set, and WriteRecord turns a set back into text when the database saves. Construction loads the
 * folder first and then fills in the built-in sets that no record replaces, so a user's file wins
 * over a built-in set of its name. Edits reach the disk by marking the holding record as changed.
 * Lookups walk the records under the database lock, and the registered instance is shared through
 * one atomic pointer.
 */
#include "theory/progression/ChordProgressionRuleDB.h"

#include "framework/PFile.h"
#include "library/LibraryPaths.h"
#include "library/PropertyList.h"
#include "library/TagList.h"
#include "theory/progression/BuiltInRuleSets.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleFile.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

// Does not own the library: the constructor stores itself here and the destructor takes itself out
// again.
std::atomic<ChordProgressionRuleDB*> gRuleDB{nullptr};

constexpr std::string_view kDottedExtension = ".vqCPRL";

// The modes whose rule set is named outright (exact, lower-case mode names).
constexpr std::pair<std::string_view, const char*> kDefaultRuleSets[] = {
    {"major", "Default Major Scale Rules"},
    {"minor", "Default Minor Scale Rules"},
};

// Gives null both for a null record and for a record without a payload, so callers need one test
// for the two cases.
ChordProgressionRule* RuleSetOf(const DatabaseRecord* record)
{
    return record != nullptr ? static_cast<ChordProgressionRule*>(record->payload) : nullptr;
}

constexpr const char* kBackslashLookAlike = "\xE2\xA7\xB9"; // U+29F9, as the other libraries write it

// A set's name as one file name in the folder: "/" becomes "^" as the file form says; control characters
// and a leading dot (a hidden file the loader skips, or a step up with "..") could not come back as the
// same set, so they become "_", and a backslash (which the file layer reads as a folder) its look-alike.
std::string FileNameOf(std::string_view name)
{
    // "A/B" gives "A^B.vqCPRL", ".x" gives "_.x.vqCPRL" and an empty name gives "_.vqCPRL".
    std::string file;
    for (const char c : name)
    {
        // The control-character test goes through unsigned char because bytes of UTF-8 text from
        // 0x80 up can be negative as plain char, and would then count as below 0x20 and turn into
        // "_".
        if (c == '/')
            file += '^';
        else if (c == '\\')
            file += kBackslashLookAlike;
        else
            file += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
    }
    // The empty test has to come first, since front() on an empty string is undefined.
    if (file.empty() || file.front() == '.') file.insert(file.begin(), '_');
    file += kDottedExtension;
    return file;
}

// A null group and an empty one both count as the top level. Sets inside a group neither replace a
// built-in set nor get overwritten by AddRuleSet.
bool IsTopGroup(const Database2& database, const DatabaseRecord* record)
{
    const char* group = database.GetRecordGroup(record);
    return group == nullptr || *group == 0;
}

} // namespace

ChordProgressionRuleDB::ChordProgressionRuleDB(const char* folder) : Database2(kConstructionFlags)
{
    SetExtension(kExtension);
    const bool hasFolder = folder != nullptr && *folder != 0;
    if (hasFolder)
    {
        // The root has to be set before the loop over the built-in sets, because RuleSetFilePath
        // builds its paths from it.
        SetRoot(folder, false);
        LoadFolder(folder, kFileMask, kLoadFlags);
    }
    // The release order pairs with the acquire load in GetChordProgressionRuleDB: a thread that
    // sees this pointer also sees the writes made before the store.
    gRuleDB.store(this, std::memory_order_release);

    for (const BuiltInRuleSet& builtIn : kBuiltInRuleSets)
    {
        bool replaced = false;
        for (const DatabaseRecord* record : Records())
            if (CompareNoCase(record->name.String(), builtIn.name) == 0 && IsTopGroup(*this, record))
                replaced = true;
        if (replaced) continue;
        // A file of the built-in set's name that gave no set is damaged, and the built-in set is saved in its
        // place: it goes aside first, so that the user's own rules in it can still be recovered.
        if (hasFolder)
        {
            // The same path AddRuleSet gives the built-in set further down, so a file found here
            // is the one a save would overwrite.
            const PString file = RuleSetFilePath(builtIn.name);
            if (PFile::IsRegularFile(file.String()))
            {
                const PString kept = KeepDamagedFile(file.String());
                const PString text =
                    kept.IsEmpty()
                        ? PString(
                              "could not be read and could not be kept aside: the built-in set replaces it")
                        : PString::Format("could not be read: the built-in set replaces it, and the damaged "
                                          "file is kept as \"%s\"",
                                          library_paths::FileNameOf(kept.View()).data());
                ReportLoadProblem(file, text.String());
            }
        }
        // No top-level record has this name at this point, so AddRuleSet takes the new set over
        // instead of copying from it.
        AddRuleSet(builtIn.build());
    }
    // Runs after both sources are in, so loaded and built-in sets alike get their rules sorted.
    for (const DatabaseRecord* record : Records())
        if (ChordProgressionRule* rules = RuleSetOf(record)) rules->SortRules();
    // AddRuleSet sorts as well, but it is not called when files replace every built-in set.
    SortRecordsByName();
}

ChordProgressionRuleDB::~ChordProgressionRuleDB()
{
    ChordProgressionRuleDB* self = this;
    // Clears the pointer only if it still names this object, so destroying an older library leaves
    // a newer one registered.
    gRuleDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Saving comes before the records go, as WriteRecord needs their sets. Both calls belong in
    // this destructor: once the base destructor runs, virtual calls no longer reach the overrides
    // of this class.
    Save();
    RemoveAllRecords();
}

ChordProgressionRuleDB* GetChordProgressionRuleDB()
{
    return gRuleDB.load(std::memory_order_acquire);
}

void ChordProgressionRuleDB::SortRecordsByName()
{
    // strcmp orders by byte, so "Zed" comes before "alpha", although name lookups elsewhere ignore
    // case. Sorting can move records, so an index taken earlier may name another set afterwards.
    PAutoLock lock(GetLock());
    SortRecords([](const DatabaseRecord* a, const DatabaseRecord* b)
                { return std::strcmp(a->name.String(), b->name.String()) < 0; });
}

int8_t ChordProgressionRuleDB::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    if (record == nullptr || line == nullptr || line->Text() == nullptr || line->TextEnd() == nullptr)
        return record_result::kSkip;
    const char* source = GetSourceFile(record->file);
    // The set is named after its file, not after the name line inside it: "Pop.vqCPRL" gives
    // "Pop". The view points into the source path, so the name is copied into the set below.
    std::string_view fileName = library_paths::FileNameOf(source != nullptr ? source : "");
    if (fileName.ends_with(kDottedExtension)) fileName.remove_suffix(kDottedExtension.size());

    // Held by a smart pointer so that the skip further down frees the half-built set.
    auto rules = std::make_unique<ChordProgressionRule>();
    rules->name = PString(fileName.data(), static_cast<int>(fileName.size()));
    std::vector<std::string> problems;
    rule_file::ReadRules(std::string_view(line->Text(), static_cast<size_t>(line->TextEnd() - line->Text())),
                         *rules, &problems);
    // Problems are reported before the set is judged, so a file that ends up skipped still has its
    // bad lines listed.
    for (const std::string& problem : problems)
        ReportLoadProblem(PString(source != nullptr ? source : ""), problem.c_str());
    // A set without rules is one only when the program wrote it so (an emptied set keeps its header line);
    // anything else that gives no rule, binary junk cut short at its first zero byte among it, is no rule
    // set.
    const bool noRules =
        rules->start_rules.IsEmpty() && rules->transition_rules.IsEmpty() && rules->end_rules.IsEmpty();
    // Gives "#Chord Progression Rules", the text a file must begin with to count as a deliberately
    // emptied set.
    const std::string header = std::string("#") + rule_file::kHeader;
    if (noRules && !std::string_view(line->Text(), static_cast<size_t>(line->TextEnd() - line->Text()))
                        .starts_with(header))
        return record_result::kSkip;
    rules->PrepareCounts(0.0f);

    // The old set is freed only once the new one is accepted; a skipped parse leaves the record as
    // it was.
    if (record->payload != nullptr) FreeRecordPayload(record);
    record->name = rules->name;
    // From here the record owns the set, and FreeRecordPayload deletes it.
    record->payload = rules.release();
    record->tags = std::make_unique<TagList>();
    return record_result::kAccept;
}

int8_t ChordProgressionRuleDB::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    const ChordProgressionRule* rules = RuleSetOf(record);
    if (rules == nullptr || writer == nullptr) return record_result::kSkip;
    writer->AppendText(rule_file::WriteRules(*rules));
    return record_result::kAccept;
}

void ChordProgressionRuleDB::WriteFileHeader(PropertyList* writer)
{
    if (writer != nullptr) writer->AppendComment(rule_file::kHeader);
}

void ChordProgressionRuleDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete RuleSetOf(record);
    // Resetting the pointer makes a second call harmless, because deleting null does nothing.
    record->payload = nullptr;
}

PString ChordProgressionRuleDB::RuleSetFilePath(const char* name) const
{
    // An empty root would give a path directly under "/", so callers here check for a folder
    // first.
    std::string path(Root().View());
    path += '/';
    path += FileNameOf(name != nullptr ? name : "");
    return PString(path.c_str(), static_cast<int>(path.size()));
}

PString ChordProgressionRuleDB::RuleSetFileName(const char* name)
{
    const std::string file = FileNameOf(name != nullptr ? name : "");
    return PString(file.c_str(), static_cast<int>(file.size()));
}

ChordProgressionRule* ChordProgressionRuleDB::SetInFileOf(const char* name)
{
    if (name == nullptr || Root().IsEmpty()) return nullptr;
    // Both sides of the comparison are normalised, so two spellings of one path still match.
    const PString path = library_paths::Normalised(RuleSetFilePath(name).String());
    PAutoLock lock(GetLock());
    for (const DatabaseRecord* record : Records())
    {
        // A record of the same name is the set itself, not another one competing for its file.
        if (CompareNoCase(record->name.String(), name) == 0) continue;
        const char* source = GetSourceFile(record->file);
        if (source != nullptr && library_paths::Normalised(source).View() == path.View())
            return RuleSetOf(record);
    }
    return nullptr;
}

ChordProgressionRule* ChordProgressionRuleDB::AddRuleSet(ChordProgressionRule* set)
{
    if (set == nullptr) return nullptr;
    DatabaseRecord* existing = nullptr;
    {
        PAutoLock lock(GetLock());
        for (DatabaseRecord* record : Records())
            if (CompareNoCase(record->name.String(), set->name.String()) == 0 && IsTopGroup(*this, record))
            {
                existing = record;
                break;
            }
        if (existing != nullptr)
        {
            ChordProgressionRule* held = RuleSetOf(existing);
            if (held == nullptr)
            {
                held = new ChordProgressionRule;
                existing->payload = held;
            }
            // The contents are copied into the object already held, so pointers to it stay valid.
            // The test covers a caller handing back the library's own set.
            if (held != set) *held = *set;
            // The lookup ignores case, so this takes over the new spelling: storing "pop" over
            // "Pop" renames the record to "pop".
            existing->name = set->name;
        }
    }
    if (existing != nullptr)
    {
        MarkRecordChanged(existing);
        return RuleSetOf(existing);
    }

    auto* record = new DatabaseRecord;
    record->name = set->name;
    record->payload = set;
    record->tags = std::make_unique<TagList>();
    AddRecord(record, nullptr, true);
    {
        PAutoLock lock(GetLock());
        // The file the rule-file form names, not the base's safe-name path.
        record->file =
            Root().IsEmpty() ? -1 : FindOrAddSourceFile(RuleSetFilePath(set->name.String()).String());
    }
    SortRecordsByName();
    return set;
}

ChordProgressionRule* ChordProgressionRuleDB::GetRuleSet(int index) const
{
    return RuleSetOf(GetRecord(index));
}

void ChordProgressionRuleDB::MarkRuleSetChanged(const ChordProgressionRule* set)
{
    if (set == nullptr) return;
    DatabaseRecord* holder = nullptr;
    {
        PAutoLock lock(GetLock());
        // Matches by address, not by name or content, so a caller's copy of a set finds no record.
        for (DatabaseRecord* record : Records())
            if (record->payload == set) holder = record;
    }
    if (holder != nullptr) MarkRecordChanged(holder);
}

void ChordProgressionRuleDB::MarkRuleChanged(const cprule* rule)
{
    if (rule == nullptr) return;
    DatabaseRecord* holder = nullptr;
    {
        PAutoLock lock(GetLock());
        // The record is only noted under the lock and marked after the block has released it, as
        // in MarkRuleSetChanged.
        for (DatabaseRecord* record : Records())
            if (const auto* set = static_cast<const ChordProgressionRule*>(record->payload);
                set != nullptr && set->HoldsRule(rule))
                holder = record;
    }
    if (holder != nullptr) MarkRecordChanged(holder);
}

PString& ChordProgressionRuleDB::FindRuleSetForScale(PString& out, const PString& mode)
{
    out = PString();
    ChordProgressionRuleDB* database = GetChordProgressionRuleDB();
    if (database == nullptr) return out;
    PAutoLock lock(database->GetLock());
    // This comparison is exact: "major" is looked up here, while "Major" goes straight to the
    // search by part of the name. So does "major" when its default set is absent.
    for (auto [modeName, setName] : kDefaultRuleSets)
    {
        if (mode.View() != modeName) continue;
        for (const DatabaseRecord* record : database->Records())
            if (record->name.View() == setName && RuleSetOf(record) != nullptr)
            {
                out = PString(setName);
                return out;
            }
    }
    // Records are kept in name order, so among several names containing the mode the
    // alphabetically first, by byte, is chosen.
    for (const DatabaseRecord* record : database->Records())
    {
        if (RuleSetOf(record) == nullptr) break;
        if (record->name.Contains(mode, false))
        {
            out = record->name;
            return out;
        }
    }
    return out;
}

bool ChordProgressionRuleDB::PrepareRuleSetMenu(std::vector<RuleSetMenuItem>* menu, const PString& selected,
                                                bool clear)
{
    if (menu == nullptr) return false;
    if (clear) menu->clear();
    bool marked = false;
    PAutoLock lock(GetLock());
    // Counts records rather than menu entries, so the index suits GetRuleSet even when items are
    // appended to a menu that already has some.
    int32_t index = 0;
    for (const DatabaseRecord* record : Records())
    {
        const ChordProgressionRule* rules = RuleSetOf(record);
        RuleSetMenuItem item;
        item.index = index++;
        item.name = rules != nullptr ? rules->name : record->name;
        // Start and end rules are not counted: a set with 3 start, 40 transition and 2 end rules
        // shows "(40 Rules)".
        item.label = PString::Format("%s (%d Rules)", item.name.String(),
                                     rules != nullptr ? rules->transition_rules.CountItems() : 0);
        item.marked = item.name.View() == selected.View();
        marked = marked || item.marked;
        menu->push_back(std::move(item));
    }
    return marked;
}
