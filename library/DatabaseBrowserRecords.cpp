#include "library/DatabaseBrowserRecords.h"

#include "framework/PLock.h"
#include "framework/TextMarkup.h"
#include "library/ContainsNoCase.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"

#include <algorithm>
#include <string_view>

namespace
{
// The built-in generators first and their presets second, whatever the other group names.
struct BrowserLeadingGroup
{
    std::string_view prefix;
    char replacement[5];
};

constexpr BrowserLeadingGroup kBrowserLeadingGroups[] = {
    {"Generators\\", "0000"},
    {"Generators/", "0000"},
    {"Generator Presets\\", "0001"},
    {"Generator Presets/", "0001"},
};

// The flags a text through the template can depend on: a selection changes them at every click, so the
// selected flag counts only for a template that shows the flags.
uint8_t FlagsReadBy(const PString& templ)
{
    return templ.View().find("{flags}") != std::string_view::npos
               ? uint8_t(0xFF)
               : static_cast<uint8_t>(~record_flag::kSelected);
}

// The record's text as kept, made again by make when it is out of date. A text made again for an unchanged
// record (a setting or a template changed) that comes out as it was keeps its stamp, so that the row made
// from it still serves.
template <typename Make>
const std::string& KeptText(DatabaseRecord* record, browser_record_text& text, uint64_t key,
                            uint8_t flagsRead, Make make)
{
    if (text.key == key && text.revision == record->revision && text.flags == (record->flags & flagsRead))
        return text.text;
    // Made into a buffer that keeps its room from record to record: no allocation when the text stays.
    thread_local std::string remade;
    make(&remade);
    const bool same = text.made != 0 && text.revision == record->revision && remade == text.text;
    if (!same)
    {
        text.text.swap(remade);
        text.made = NewBrowserTextStamp();
    }
    text.key = key;
    // After the expansion: reading a stored payload for a computed field changes the record's flags.
    text.revision = record->revision;
    text.flags = record->flags & flagsRead;
    return text.text;
}

// How many records ahead a pass over all of them asks for their memory.
constexpr int kReadAhead = 8;

bool IsRewrittenOrdinalDigit(char c)
{
    return c == '5' || c == '6' || c == '7' || c == '9';
}
} // namespace

DatabaseBrowserRecords::DatabaseBrowserRecords(Database2* database) : fDatabase(database)
{
    fVisibleRecords.SetCapacity(4096);
    PAutoLock lock(fDatabase->GetLock());
    fPathsEpoch = fDatabase->PathsEpoch();
    fDisplayKey = ShareKey(BrowserTextKeys::text::display, fDisplayTemplate);
    fFilterKey = ShareKey(BrowserTextKeys::text::filter, fFilterExpression);
    fGroupKey = ShareKey(BrowserTextKeys::text::group, fGroupTemplate);
    fSortKey = ShareKey(BrowserTextKeys::text::sort, fSortTemplate);
}

BrowserTextKeys::Key DatabaseBrowserRecords::ShareKey(BrowserTextKeys::text which, const PString& templ) const
{
    return fDatabase->BrowserKeys().Share(which, templ.View(), fDatabase->PathsEpoch());
}

DatabaseBrowserRecords::~DatabaseBrowserRecords()
{
    // The next browser to use the tables lays out its own arrangement over this one's.
    PAutoLock lock(fDatabase->GetLock());
    if (fDatabase->BrowserArrangementOwner() == this) fDatabase->SetBrowserArrangementOwner(nullptr);
}

void DatabaseBrowserRecords::Claim() const
{
    PAutoLock lock(fDatabase->GetLock());
    const void* owner = fDatabase->BrowserArrangementOwner();
    if (owner == this) return;
    // The owner is alive: a browser gives the tables up under this lock as it goes.
    if (owner != nullptr) static_cast<const DatabaseBrowserRecords*>(owner)->PutAside(this);
    fDatabase->SetBrowserArrangementOwner(this);
    if (fKept.kept)
    {
        LayOutAgain();
        return;
    }
    if (owner == nullptr) return;
    // A browser new beside another starts from nothing of the other's: no selection, no open groups (its
    // own come from its saved state), the nodes made again by its first refresh.
    for (DatabaseRecord* record : fDatabase->Records())
        record->SetFlag(record_flag::kSelected, false);
    fDatabase->SetBrowserState(0);
    fDatabase->ReplaceExpandedGroups({});
}

void DatabaseBrowserRecords::PutAside(const DatabaseBrowserRecords* next) const
{
    fKept.kept = true;
    fKept.selected.clear();
    for (const DatabaseRecord* record : fDatabase->Records())
        if (record->HasFlag(record_flag::kSelected)) fKept.selected.insert(record);
    fKept.openNodes.clear();
    for (const DatabaseGroupNode* node : fDatabase->GroupNodes())
        if (node->expanded) fKept.openNodes.emplace_back(node->path.View());
    fKept.expandedGroups.clear();
    for (const PString* path : fDatabase->ExpandedGroups())
        fKept.expandedGroups.emplace_back(path->View());
    fKept.browserState = fDatabase->BrowserState();
    const TList<DatabaseRecord*>& records = fDatabase->Records();
    fKept.order.assign(records.begin(), records.end());
    fKept.appends = fDatabase->AppendCount();
    // Moved out rather than copied: the next browser would make its own over them anyway.
    const auto keep = [&](std::vector<browser_record_text>* kept,
                          browser_record_text browser_record_texts::*slot, bool shared)
    {
        kept->clear();
        if (shared) return;
        kept->resize(static_cast<size_t>(records.CountItems()));
        for (int i = 0; i < records.CountItems(); ++i)
            std::swap((*kept)[static_cast<size_t>(i)], records.ItemAt(i)->browserTexts.*slot);
    };
    keep(&fKept.sortTexts, &browser_record_texts::sort, next->fSortKey == fSortKey);
    keep(&fKept.groupTexts, &browser_record_texts::group, next->fGroupKey == fGroupKey);
}

void DatabaseBrowserRecords::LayOutAgain() const
{
    const std::vector<const DatabaseRecord*> present = KeptPresent();
    TakeBackTexts(present);
    // The nodes open exactly where they were: made as under state 0 from the open ones.
    fDatabase->SetBrowserState(0);
    fDatabase->ReplaceExpandedGroups(fKept.openNodes);
    // The nodes come out as they were, by path, and the records appended since get theirs as the nodes of
    // this browser would have given them: the arrangement stands.
    MakeGroupNodes();
    fDatabase->SetBrowserState(fKept.browserState);
    fDatabase->ReplaceExpandedGroups(fKept.expandedGroups);
    // Records removed since are not in the table: their addresses are only compared, and a record appended
    // since may have taken one.
    for (DatabaseRecord* record : fDatabase->Records())
        record->SetFlag(record_flag::kSelected,
                        record->appendNumber <= fKept.appends && fKept.selected.count(record) != 0);
    if (!RestoreOrder(present))
    {
        // Arranged anew: whatever was built from the old arrangement is out of date.
        fGroupedAt = Mark();
        SortNow();
    }
    fKept = KeptArrangement{};
}

std::vector<const DatabaseRecord*> DatabaseBrowserRecords::KeptPresent() const
{
    std::vector<const DatabaseRecord*> present;
    present.reserve(static_cast<size_t>(fDatabase->CountRecords()));
    for (const DatabaseRecord* record : fDatabase->Records())
        if (record->appendNumber <= fKept.appends) present.push_back(record);
    std::sort(present.begin(), present.end());
    return present;
}

void DatabaseBrowserRecords::TakeBackTexts(const std::vector<const DatabaseRecord*>& present) const
{
    if (fKept.sortTexts.empty() && fKept.groupTexts.empty()) return;
    // A kept address is read only once the table shows its record is still there.
    for (size_t i = 0; i < fKept.order.size(); ++i)
    {
        DatabaseRecord* record = fKept.order[i];
        if (!std::binary_search(present.begin(), present.end(), record)) continue;
        if (!fKept.sortTexts.empty()) record->browserTexts.sort = std::move(fKept.sortTexts[i]);
        if (!fKept.groupTexts.empty()) record->browserTexts.group = std::move(fKept.groupTexts[i]);
    }
}

bool DatabaseBrowserRecords::RestoreOrder(const std::vector<const DatabaseRecord*>& present) const
{
    // The keys are this browser's again (those put aside are back, the other one's stand elsewhere).
    const TList<DatabaseRecord*>& records = fDatabase->Records();
    for (int i = 0; i < records.CountItems(); ++i)
    {
        if (const DatabaseRecord* ahead = records.ItemAt(i + kReadAhead))
            __builtin_prefetch(&ahead->browserTexts.sort);
        CachedSortKey(records.ItemAt(i));
    }
    std::vector<DatabaseRecord*> joined;
    for (DatabaseRecord* record : records)
        if (record->appendNumber > fKept.appends) joined.push_back(record);
    std::vector<DatabaseRecord*> order;
    order.reserve(static_cast<size_t>(records.CountItems()));
    for (DatabaseRecord* record : fKept.order)
        if (std::binary_search(present.begin(), present.end(), record)) order.push_back(record);
    if (order.size() != present.size()) return false;
    // Those sorted at this browser's last sort must still be in its order; the ones after them wait for
    // their merge, as they would have.
    const DatabaseRecord* last = nullptr;
    for (const DatabaseRecord* record : order)
    {
        if (record->appendNumber > fSortedAt.appends) continue;
        if (last != nullptr && SortsBefore(record, last)) return false;
        last = record;
    }
    std::sort(joined.begin(), joined.end(),
              [](const DatabaseRecord* a, const DatabaseRecord* b)
              { return a->appendNumber < b->appendNumber; });
    order.insert(order.end(), joined.begin(), joined.end());
    fDatabase->ReorderRecords(order);
    return true;
}

void DatabaseBrowserRecords::AssignGroupNodes() const
{
    MakeGroupNodes();
    fGroupedAt = Mark();
    fArrangement = NewBrowserTextStamp();
}

void DatabaseBrowserRecords::MakeGroupNodes() const
{
    fDatabase->FreeGroupNodes();
    const TList<DatabaseRecord*>& records = fDatabase->Records();
    for (int i = 0; i < records.CountItems(); ++i)
    {
        // Kept texts make this a walk over records that lie apart in memory: the next few are asked for
        // early.
        if (const DatabaseRecord* ahead = records.ItemAt(i + kReadAhead))
            __builtin_prefetch(&ahead->browserTexts.group);
        AssignGroupNode(records.ItemAt(i));
    }
}

void DatabaseBrowserRecords::AssignGroupNode(DatabaseRecord* record) const
{
    std::string_view text =
        CachedText(record, &browser_record_texts::group, fGroupKey->key, fGroupTemplate, false);
    if (text.starts_with('\\')) text.remove_prefix(1);
    const bool closed = text.ends_with('\\');
    if (closed) text.remove_suffix(1);
    if (text.empty())
        record->browserNode = -1;
    else if (closed)
        record->browserNode = fDatabase->FindOrAddGroupNode(std::string(text).c_str());
    else
        // The kept text ends where the path does: read in place.
        record->browserNode = fDatabase->FindOrAddGroupNode(text.data());
}

DatabaseBrowserRecords::table_mark DatabaseBrowserRecords::Mark() const
{
    return table_mark{fDatabase->CountRecords(), fDatabase->RemovalCount(), fDatabase->AppendCount()};
}

std::string DatabaseBrowserRecords::SortKey(DatabaseRecord* record) const
{
    PString expanded;
    fDatabase->FormatRecordText(record, fSortTemplate.String(), &expanded, false);
    std::string key(expanded.View());
    for (const BrowserLeadingGroup& group : kBrowserLeadingGroups)
        if (std::string_view(key).starts_with(group.prefix))
        {
            key.replace(0, 4, group.replacement);
            break;
        }
    // "7th" reads "07h": single-digit ordinals then sort ahead of 11th and 13th. 8th is left as it is.
    for (size_t i = 1; i + 1 < key.size(); ++i)
        if (key[i] == 't' && key[i + 1] == 'h' && IsRewrittenOrdinalDigit(key[i - 1]))
        {
            key[i] = key[i - 1];
            key[i - 1] = '0';
        }
    for (char& c : key)
    {
        if (c == '\\')
            c = ' ';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

void DatabaseBrowserRecords::CheckPathsEpoch()
{
    const uint64_t epoch = fDatabase->PathsEpoch();
    if (epoch == fPathsEpoch) return;
    fPathsEpoch = epoch;
    // A browser sharing a key may have renewed it for these paths already.
    for (BrowserTextKeys::shared_key* key :
         {fDisplayKey.get(), fFilterKey.get(), fGroupKey.get(), fSortKey.get()})
        if (key->pathsEpoch != epoch)
        {
            key->key = NewBrowserTextStamp();
            key->pathsEpoch = epoch;
        }
}

void DatabaseBrowserRecords::ForgetTexts()
{
    PAutoLock lock(fDatabase->GetLock());
    for (BrowserTextKeys::shared_key* key :
         {fDisplayKey.get(), fFilterKey.get(), fGroupKey.get(), fSortKey.get()})
        key->key = NewBrowserTextStamp();
}

bool DatabaseBrowserRecords::ReadsOnlyTheRecord(const PString& templ) const
{
    // Every placeholder, at every level, then reads the record, its tags or its source file (which the paths
    // epoch covers), and the parentheses read nothing but the text.
    if (fDatabase->ComputedFieldsReadOnlyTheRecord()) return true;
    // Expanded in one step, group path and name as they stand.
    if (templ.View() == "{group}/{name}") return true;
    if (templ.View() != "{group}") return false;
    // A group path that holds a placeholder or a parenthesis is expanded further, and may read anything.
    for (const PString* path : fDatabase->GroupPaths())
        if (path->View().find_first_of("{(") != std::string_view::npos) return false;
    return true;
}

void DatabaseBrowserRecords::ForgetSettingTexts()
{
    PAutoLock lock(fDatabase->GetLock());
    CheckPathsEpoch();
    if (!ReadsOnlyTheRecord(fDisplayTemplate)) fDisplayKey->key = NewBrowserTextStamp();
    if (!ReadsOnlyTheRecord(fFilterExpression)) fFilterKey->key = NewBrowserTextStamp();
    if (!ReadsOnlyTheRecord(fGroupTemplate)) fGroupKey->key = NewBrowserTextStamp();
    if (!ReadsOnlyTheRecord(fSortTemplate)) fSortKey->key = NewBrowserTextStamp();
}

const std::string& DatabaseBrowserRecords::CachedText(DatabaseRecord* record,
                                                      browser_record_text browser_record_texts::*slot,
                                                      uint64_t key, const PString& templ, bool evaluate) const
{
    return KeptText(record, record->browserTexts.*slot, key, FlagsReadBy(templ),
                    [&](std::string* out)
                    {
                        PString expanded;
                        fDatabase->FormatRecordText(record, templ.String(), &expanded, evaluate);
                        out->assign(expanded.View());
                    });
}

const std::string& DatabaseBrowserRecords::CachedSortKey(DatabaseRecord* record) const
{
    return KeptText(record, record->browserTexts.sort, fSortKey->key, FlagsReadBy(fSortTemplate),
                    [&](std::string* out) { *out = SortKey(record); });
}

void DatabaseBrowserRecords::SetDisplayTemplate(const char* text)
{
    const std::string_view wanted = text != nullptr ? text : "";
    if (wanted == fDisplayTemplate.View()) return;
    PAutoLock lock(fDatabase->GetLock());
    fDisplayTemplate.SetTo(text != nullptr ? text : "");
    fDisplayKey = ShareKey(BrowserTextKeys::text::display, fDisplayTemplate);
}

const std::string& DatabaseBrowserRecords::DisplayText(DatabaseRecord* record)
{
    CheckPathsEpoch();
    return CachedText(record, &browser_record_texts::display, fDisplayKey->key, fDisplayTemplate, false);
}

bool DatabaseBrowserRecords::DisplayMayTakeMoreThanOneLine(DatabaseRecord* record)
{
    CheckPathsEpoch();
    const browser_record_text& made = record->browserTexts.display;
    if (made.key == fDisplayKey->key && made.revision == record->revision &&
        made.flags == (record->flags & FlagsReadBy(fDisplayTemplate)))
        return MayTakeMoreThanOneLine(made.text);
    if (MayTakeMoreThanOneLine(fDisplayTemplate.View()) || MayTakeMoreThanOneLine(record->name.View()))
        return true;
    const char* group = fDatabase->GetRecordGroup(record);
    return group != nullptr && fDisplayTemplate.View().find("{group}") != std::string_view::npos &&
           MayTakeMoreThanOneLine(group);
}

uint64_t DatabaseBrowserRecords::DisplayKey()
{
    CheckPathsEpoch();
    return fDisplayKey->key;
}

uint8_t DatabaseBrowserRecords::DisplayFlags(const DatabaseRecord* record) const
{
    return record->flags & FlagsReadBy(fDisplayTemplate);
}

void DatabaseBrowserRecords::SortNow() const
{
    // Each record's key is expanded once (and kept with it) rather than at every comparison.
    const TList<DatabaseRecord*>& records = fDatabase->Records();
    for (int i = 0; i < records.CountItems(); ++i)
    {
        if (const DatabaseRecord* ahead = records.ItemAt(i + kReadAhead))
            __builtin_prefetch(&ahead->browserTexts.sort);
        CachedSortKey(records.ItemAt(i));
    }
    fSortedAt = Mark();
    fArrangement = NewBrowserTextStamp();
    // A rebuild whose keys came out as they were finds the records in order: one pass tells.
    for (int i = 1; i < records.CountItems(); ++i)
    {
        if (const DatabaseRecord* ahead = records.ItemAt(i + kReadAhead))
            __builtin_prefetch(ahead->browserTexts.sort.text.data());
        if (SortsBefore(records.ItemAt(i), records.ItemAt(i - 1)))
        {
            fDatabase->SortRecords(SortsBefore);
            ++fSorts;
            return;
        }
    }
}

bool DatabaseBrowserRecords::SortsBefore(const DatabaseRecord* a, const DatabaseRecord* b)
{
    return a->browserTexts.sort.text < b->browserTexts.sort.text;
}

bool DatabaseBrowserRecords::ComesBefore(const DatabaseRecord* a, const DatabaseRecord* b) const
{
    if (a == nullptr || b == nullptr) return a != nullptr;
    if (SortsBefore(a, b)) return true;
    if (a == b || SortsBefore(b, a)) return false;
    // Records that sort alike lie together: their run tells which comes first.
    const TList<DatabaseRecord*>& records = fDatabase->Records();
    const DatabaseRecord* const* const begin = records.begin();
    const DatabaseRecord* const* const end = records.end();
    auto [from, to] = std::equal_range(begin, end, a, SortsBefore);
    for (; from != to; ++from)
    {
        if (*from == a) return true;
        if (*from == b) return false;
    }
    return false;
}

void DatabaseBrowserRecords::Refresh(const char* groupTemplate, bool resort)
{
    PAutoLock lock(fDatabase->GetLock());
    Claim();
    CheckPathsEpoch();
    if (fDatabase->Extension() != "lua") fDatabase->SaveBrowserState(nullptr);
    if (groupTemplate != nullptr && fGroupTemplate.View() != groupTemplate)
    {
        fGroupTemplate.SetTo(groupTemplate);
        fGroupKey = ShareKey(BrowserTextKeys::text::group, fGroupTemplate);
    }
    AssignGroupNodes();
    if (!resort) return;
    SortNow();
    Filter(nullptr, nullptr);
}

void DatabaseBrowserRecords::SetSortTemplate(const char* sortTemplate, bool rebuild)
{
    PAutoLock lock(fDatabase->GetLock());
    Claim();
    CheckPathsEpoch();
    const std::string_view wanted = sortTemplate != nullptr ? sortTemplate : "";
    if (wanted != fSortTemplate.View())
    {
        fSortTemplate.SetTo(sortTemplate != nullptr ? sortTemplate : "");
        fSortKey = ShareKey(BrowserTextKeys::text::sort, fSortTemplate);
    }
    SortNow();
    if (rebuild) Filter(nullptr, nullptr);
}

void DatabaseBrowserRecords::Filter(const char* searchText, const char* filterExpression)
{
    PAutoLock lock(fDatabase->GetLock());
    Claim();
    CheckPathsEpoch();
    fVisibleRecords.MakeEmpty();
    if (filterExpression != nullptr && fFilterExpression.View() != filterExpression)
    {
        fFilterExpression.SetTo(filterExpression);
        fFilterKey = ShareKey(BrowserTextKeys::text::filter, fFilterExpression);
    }
    if (searchText != nullptr) fSearchText.SetTo(searchText);
    const TList<DatabaseRecord*>& records = fDatabase->Records();
    for (int i = 0; i < records.CountItems(); ++i)
    {
        // The records lie apart in memory and a search reads each of them: the loads of the next few are
        // asked for early, so that they overlap (the name's text once its record is in).
        if (const DatabaseRecord* ahead = records.ItemAt(i + kReadAhead))
        {
            __builtin_prefetch(&ahead->flags);
            __builtin_prefetch(&ahead->browserTexts.filter);
        }
        if (const DatabaseRecord* near = records.ItemAt(i + kReadAhead / 2))
            __builtin_prefetch(near->name.String());
        DatabaseRecord* record = records.ItemAt(i);
        if (Shows(record)) fVisibleRecords.AddItem(record);
    }
    fFilteredAt = Mark();
    fSortsAtFilter = fSorts;
    fArrangement = NewBrowserTextStamp();
}

bool DatabaseBrowserRecords::Shows(DatabaseRecord* record)
{
    if (record->HasFlag(record_flag::kHidden)) return false;
    if (!fSearchText.IsEmpty() && ContainsNoCase(record->name.String(), fSearchText.String()) == nullptr)
    {
        record->SetFlag(record_flag::kSelected, false);
        return false;
    }
    if (!fFilterExpression.IsEmpty())
    {
        const std::string& result =
            CachedText(record, &browser_record_texts::filter, fFilterKey->key, fFilterExpression, true);
        if (result.starts_with('0'))
        {
            record->SetFlag(record_flag::kSelected, false);
            return false;
        }
    }
    return true;
}

bool DatabaseBrowserRecords::ArrangeAppended(std::vector<DatabaseRecord*>* added, bool* removedAny,
                                             std::vector<const DatabaseRecord*>* removedShown,
                                             bool* removedKnown)
{
    added->clear();
    *removedAny = false;
    bool knownHere = false;
    if (removedKnown == nullptr) removedKnown = &knownHere;
    *removedKnown = false;
    PAutoLock lock(fDatabase->GetLock());
    Claim();
    // The others stand where they were only when the nodes, the order and the filter last saw the same
    // table and no sort came after the filter.
    const table_mark arranged = fFilteredAt;
    const table_mark now = Mark();
    if (arranged.count < 0 || !(fGroupedAt == arranged) || !(fSortedAt == arranged) ||
        fSortsAtFilter != fSorts)
        return false;
    // Appending or removing changes nothing the others' texts read (their own fields, the settings, the
    // group paths and files they point at, which only grow), unless paths were rewritten under them.
    if (fDatabase->PathsEpoch() != fPathsEpoch) return false;
    const bool removed = now.removals != arranged.removals;
    const int32_t state = fDatabase->BrowserState();
    if (!removed && state == 0 && now.appends == arranged.appends) return true;

    // Records only leave the table or join its end: those that joined since follow every one that was
    // there, whatever address they took.
    const TList<DatabaseRecord*>& records = fDatabase->Records();
    int32_t firstAppended = now.count;
    while (firstAppended > 0 && records.ItemAt(firstAppended - 1)->appendNumber > arranged.appends)
        --firstAppended;
    // As Refresh: the open groups kept first, so that the new nodes open as a refresh would open them.
    // Under a browser state other than 0 a refresh makes every node anew, open or closed by that state.
    if (fDatabase->Extension() != "lua") fDatabase->SaveBrowserState(nullptr);
    if (state != 0)
        for (DatabaseGroupNode* node : fDatabase->GroupNodes())
            node->expanded = state == 2;
    for (int32_t i = firstAppended; i < now.count; ++i)
    {
        DatabaseRecord* record = records.ItemAt(i);
        AssignGroupNode(record);
        CachedSortKey(record);
    }
    // The visible records were a part of the table in its order, which removing and the merge keep. Those
    // removed since are told by the database or the table, never by reading them: a new record may have
    // taken the address.
    if (removedShown != nullptr) removedShown->clear();
    if (removed)
    {
        std::vector<const DatabaseRecord*> gone;
        bool told = fDatabase->RemovedSince(arranged.removals, &gone);
        if (!told) gone.assign(records.begin(), records.begin() + firstAppended);
        std::sort(gone.begin(), gone.end());
        // Told: the records in gone left. Otherwise gone holds those that stay.
        TList<DatabaseRecord*> staying;
        staying.SetCapacity(std::max(4096, fVisibleRecords.CountItems()));
        for (DatabaseRecord* record : fVisibleRecords)
        {
            if (std::binary_search(gone.begin(), gone.end(), record) != told)
                staying.AddItem(record);
            else if (removedShown != nullptr)
                removedShown->push_back(record);
        }
        fVisibleRecords = std::move(staying);
        if (!told && removedShown != nullptr) removedShown->clear();
        *removedKnown = told;
    }
    std::vector<int32_t> placed;
    placed.reserve(static_cast<size_t>(now.count - firstAppended));
    fDatabase->MergeAppendedRecords(firstAppended, SortsBefore, &placed);
    // Each added one that shows goes after the visible records it does not sort before, as the merge put it
    // in the table: a binary search each in the visible records, which keep the table's order.
    TList<DatabaseRecord*> visible;
    visible.SetCapacity(std::max(4096, fVisibleRecords.CountItems() + static_cast<int>(placed.size())));
    DatabaseRecord* const* from = fVisibleRecords.begin();
    DatabaseRecord* const* const end = fVisibleRecords.end();
    for (const int32_t at : placed)
    {
        DatabaseRecord* record = records.ItemAt(at);
        if (!Shows(record)) continue;
        DatabaseRecord* const* const upTo = std::upper_bound(from, end, record, SortsBefore);
        for (; from != upTo; ++from)
            visible.AddItem(*from);
        visible.AddItem(record);
        added->push_back(record);
    }
    for (; from != end; ++from)
        visible.AddItem(*from);
    fVisibleRecords = std::move(visible);
    fGroupedAt = fSortedAt = fFilteredAt = Mark();
    fArrangement = NewBrowserTextStamp();
    *removedAny = removed;
    return true;
}

DatabaseRecord* DatabaseBrowserRecords::GetSelectedRecord(int32_t n) const
{
    PAutoLock lock(fDatabase->GetLock());
    Claim();
    for (DatabaseRecord* record : fVisibleRecords)
        if (record->HasFlag(record_flag::kSelected) && n-- == 0) return record;
    return nullptr;
}
