#include "library/ArticulationDB.h"

#include "framework/PLock.h"
#include "library/PropertyList.h"
#include "library/TagList.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace
{

std::atomic<ArticulationDB*> gArticulationDB{nullptr};

constexpr const char* kArticulationHeader = " Controller and articulation definitions";
constexpr const char* kUnknownSet = "<unknown>";

// Keys the articulation writer owns; everything else a line carried is written back after them.
constexpr const char* kArticulationKeys[] = {"group",       "group2", "articulation", "keyswitch",
                                             "keyvelocity", "ctrl",   "ctrlval",      "controllerset"};

std::mutex& ControllerSetLock()
{
    static std::mutex lock;
    return lock;
}

std::string& ControllerSetText()
{
    static std::string text;
    return text;
}

// A decimal number as strtol reads it, clamped instead of overflowing.
long long ReadKeySwitchNumber(const char* text)
{
    errno = 0;
    return std::strtoll(text, nullptr, 10);
}

// The key-switch note of a "keyswitch" value: a decimal number (its low byte) or a note name such as D#2,
// Bb0 or c4, where C4 is 60 and C-1 is 0.
uint8_t ParseKeySwitch(const PString& value)
{
    const char* text = value.String();
    if (std::isdigit(static_cast<unsigned char>(text[0])) != 0)
        return static_cast<uint8_t>(static_cast<unsigned long long>(ReadKeySwitchNumber(text)) & 0xFF);

    static constexpr int kLetterPitch[] = {9, 11, 0, 2, 4, 5, 7}; // a … g
    const int letter = std::tolower(static_cast<unsigned char>(text[0]));
    long long pitch = letter >= 'a' && letter <= 'g' ? kLetterPitch[letter - 'a'] : 0;
    const char* octave = text[0] != 0 ? text + 1 : text;
    if (*octave == '#')
    {
        ++pitch;
        ++octave;
    }
    else if (*octave == 'b')
    {
        --pitch;
        ++octave;
    }
    // Clamped well inside long long, so the sum cannot overflow; only the low byte is kept.
    long long number = ReadKeySwitchNumber(octave);
    if (number > (1LL << 40)) number = 1LL << 40;
    if (number < -(1LL << 40)) number = -(1LL << 40);
    return static_cast<uint8_t>(static_cast<unsigned long long>(pitch + 12 * number + 12) & 0xFF);
}

// Whether the value of key begins, after blanks and tabs, with '{'.
bool HasBracedValue(PropertyList* line, const char* key)
{
    const char* item = line->FindKey(key);
    if (item == nullptr) return false;
    const char* p = item + (*item == '_' ? 1 : 0) + std::strlen(key) + 1;
    const char* end = line->LineEnd();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return p < end && *p == '{';
}

ArticulationMenuItem& AddArticulationItem(std::vector<ArticulationMenuItem>& items, const char* label,
                                          const PMessage& message, bool marked)
{
    ArticulationMenuItem& item = items.emplace_back();
    item.label.SetTo(label);
    item.message = message;
    item.marked = marked;
    return item;
}

// The single disabled, marked item of a menu with nothing to offer.
void ReplaceByOnlyItem(std::vector<ArticulationMenuItem>& items, const char* label)
{
    items.clear();
    ArticulationMenuItem& item = items.emplace_back();
    item.label.SetTo(label);
    item.enabled = false;
    item.marked = true;
}

void MarkFirstItemUnlessMarked(std::vector<ArticulationMenuItem>& items)
{
    for (const ArticulationMenuItem& item : items)
        if (item.marked) return;
    if (!items.empty()) items.front().marked = true;
}

} // namespace

ArticulationDB* GetArticulationDB()
{
    return gArticulationDB.load(std::memory_order_acquire);
}

PString ArticulationDB::CurrentControllerSet()
{
    std::lock_guard<std::mutex> guard(ControllerSetLock());
    return PString(ControllerSetText().c_str(), static_cast<int>(ControllerSetText().size()));
}

void ArticulationDB::SetCurrentControllerSet(const char* name)
{
    std::string text(name != nullptr ? name : "");
    // The set keeps its first 255 bytes, cut at a character boundary, so that the name stays valid UTF-8.
    if (text.size() > static_cast<size_t>(kMaxControllerSetLength))
    {
        size_t cut = kMaxControllerSetLength;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    std::lock_guard<std::mutex> guard(ControllerSetLock());
    ControllerSetText() = std::move(text);
}

ArticulationDB::ArticulationDB(const char* folder) : Database2(kConstructionFlags)
{
    SetRoot(folder != nullptr ? folder : "", false);
    SetExtension(kExtension);
    if (folder != nullptr && *folder != 0) LoadFolder(folder, kFileMask, kLoadFlags);
    gArticulationDB.store(this, std::memory_order_release);
}

ArticulationDB::~ArticulationDB()
{
    ArticulationDB* self = this;
    gArticulationDB.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    Save();
    RemoveAllRecords();
    PAutoLock lock(GetLock());
    fControllerSets.MakeEmpty();
    fArticulationSets.MakeEmpty();
}

int32_t ArticulationDB::FindOrAddArticulationSet(const PString& name)
{
    const int index =
        fArticulationSets.FindIndexIf([&](const namehash* set) { return set->name.View() == name.View(); });
    if (index >= 0) return fArticulationSets.ItemAt(index)->hash;
    auto* set = new namehash{name, HashString(name.String())};
    fArticulationSets.AddItem(set);
    return set->hash;
}

int8_t ArticulationDB::ParseRecord(DatabaseRecord* record, PropertyList* line)
{
    const int8_t result = Database2::ParseRecord(record, line);
    if (result != record_result::kAccept) return result;

    PString value;
    if (line->GetString("controllerset", &value) == 0)
    {
        SetCurrentControllerSet(value.String());
        if (value.View() != kGeneralMIDISet)
        {
            const PString name = CurrentControllerSet();
            fControllerSets.AddItem(new namehash{name, HashString(name.String())});
        }
        return record_result::kNoRecord;
    }
    if (HasBracedValue(line, "controller")) return record_result::kNoRecord;
    if (line->GetString("group", &value) != 0) return record_result::kSkip;

    auto articulation = std::make_unique<ArticulationDef>();
    articulation->articulationSet = FindOrAddArticulationSet(value);
    articulation->controllerSet = HashString(CurrentControllerSet().String());
    if (line->GetString("articulation", &articulation->name) != 0) return record_result::kStop;

    if (line->GetString("keyswitch", &value) == 0) articulation->keySwitch = ParseKeySwitch(value);
    if (PropertyList::Int32Info* velocity = line->GetInt32List("keyvelocity");
        velocity != nullptr && velocity->values.CountItems() > 0)
    {
        const int32_t first = *velocity->values.ItemAt(0);
        if (first >= 0 && first <= 127) articulation->keyVelocity = static_cast<uint8_t>(first);
    }
    // Either half of the controller pair alone switches nothing.
    int32_t controllerNumber = 0, controllerValue = 0;
    if (line->GetInt32("ctrl", &controllerNumber, 0) == 0 &&
        line->GetInt32("ctrlval", &controllerValue, 0) == 0)
    {
        articulation->controllerNumber = static_cast<uint8_t>(controllerNumber);
        articulation->controllerValue = static_cast<uint8_t>(controllerValue);
    }

    record->name = articulation->name;
    record->payload = articulation.release();
    return record_result::kAccept;
}

const char* ArticulationDB::ControllerSetName(int32_t hash) const
{
    const int index = fControllerSets.FindIndexIf([&](const namehash* set) { return set->hash == hash; });
    if (index >= 0) return fControllerSets.ItemAt(index)->name.String();
    // The General MIDI set has no menu entry, but its records must keep their set when they are written.
    if (hash == HashString(kGeneralMIDISet)) return kGeneralMIDISet;
    return nullptr;
}

const char* ArticulationDB::ArticulationSetName(int32_t hash) const
{
    const int index = fArticulationSets.FindIndexIf([&](const namehash* set) { return set->hash == hash; });
    return index >= 0 ? fArticulationSets.ItemAt(index)->name.String() : nullptr;
}

int8_t ArticulationDB::WriteRecord(DatabaseRecord* record, PropertyList* writer)
{
    const auto* articulation = static_cast<const ArticulationDef*>(record->payload);
    if (articulation != nullptr)
    {
        if (!FileWritten())
        {
            const char* set = ControllerSetName(articulation->controllerSet);
            writer->AddString("controllerset", set != nullptr ? set : kUnknownSet);
            writer->EndLine();
            SetFileWritten(true);
        }
        const char* set = ArticulationSetName(articulation->articulationSet);
        writer->AddString("group", set != nullptr ? set : kUnknownSet);
        writer->AddString("articulation", articulation->name.String());
        if (articulation->keySwitch < 128)
        {
            writer->AddString("keyswitch", PString::Format("%u", articulation->keySwitch).String());
            writer->AddInt32("keyvelocity", articulation->keyVelocity);
        }
        if (articulation->controllerNumber < 128)
        {
            writer->AddInt32("ctrl", articulation->controllerNumber);
            writer->AddInt32("ctrlval", articulation->controllerValue);
        }
    }
    if (record->tags)
        for (const char* key : kArticulationKeys)
            record->tags->EditExact(key, nullptr);
    Database2::WriteRecord(record, writer);
    return record_result::kAccept;
}

void ArticulationDB::WriteFileHeader(PropertyList* writer)
{
    if (writer != nullptr) writer->AppendComment(kArticulationHeader);
}

void ArticulationDB::FreeRecordPayload(DatabaseRecord* record)
{
    if (record == nullptr) return;
    delete static_cast<ArticulationDef*>(record->payload);
    record->payload = nullptr;
}

const char* ArticulationDB::GetArticulationName(int32_t controllerSet, int32_t articulationSet,
                                                int32_t articulationHash)
{
    PAutoLock lock(GetLock());
    for (const DatabaseRecord* record : Records())
    {
        const auto* articulation = static_cast<const ArticulationDef*>(record->payload);
        if (articulation != nullptr && articulation->controllerSet == controllerSet &&
            articulation->articulationSet == articulationSet &&
            HashString(articulation->name.String()) == articulationHash)
            return articulation->name.String();
    }
    return nullptr;
}

std::vector<ArticulationMenuItem> ArticulationDB::PrepareControllerSetMenu(uint32_t code, int32_t current)
{
    std::vector<ArticulationMenuItem> items;
    PMessage message(code);
    message.SetInt32("controllerset", 0);
    AddArticulationItem(items, "None", message, current == 0 || current == -1);
    {
        PAutoLock lock(GetLock());
        for (const namehash* set : fControllerSets)
        {
            message.SetInt32("controllerset", set->hash);
            AddArticulationItem(items, set->name.String(), message, set->hash == current);
        }
    }
    if (items.size() == 1)
    {
        ArticulationMenuItem& none = items.emplace_back();
        none.label.SetTo("None found");
        none.enabled = false;
        none.marked = true;
    }
    else
    {
        MarkFirstItemUnlessMarked(items);
    }
    items.emplace_back().separator = true;
    ArticulationMenuItem& reload = items.emplace_back();
    reload.label.SetTo("Reload all articulations");
    reload.reload = true;
    return items;
}

std::vector<ArticulationMenuItem> ArticulationDB::PrepareArticulationSetMenu(int32_t controllerSet,
                                                                             int32_t current)
{
    std::vector<ArticulationMenuItem> items;
    PMessage message(kArticulationSetCode);
    message.SetInt32("controllerset", 0);
    message.SetInt32("articulationset", 0);
    AddArticulationItem(items, "None", message, current == 0 || current == -1);
    bool anyRun = false;
    {
        PAutoLock lock(GetLock());
        bool inRun = false;
        int32_t runSet = 0;
        for (const DatabaseRecord* record : Records())
        {
            const auto* articulation = static_cast<const ArticulationDef*>(record->payload);
            if (articulation == nullptr || articulation->controllerSet != controllerSet)
            {
                inRun = false;
                continue;
            }
            if (inRun && articulation->articulationSet == runSet) continue;
            inRun = true;
            anyRun = true;
            runSet = articulation->articulationSet;
            message.SetInt32("controllerset", controllerSet);
            message.SetInt32("articulationset", runSet);
            const char* name = ArticulationSetName(runSet);
            AddArticulationItem(items, name != nullptr ? name : "<not found>", message, runSet == current);
        }
    }
    if (!anyRun)
        ReplaceByOnlyItem(items, "N/A");
    else
        MarkFirstItemUnlessMarked(items);
    return items;
}

std::vector<ArticulationMenuItem> ArticulationDB::PrepareArticulationMenu(int32_t controllerSet,
                                                                          int32_t articulationSet,
                                                                          uint32_t code, int32_t current)
{
    std::vector<ArticulationMenuItem> items;
    PMessage message(code);
    message.SetInt32("controllerset", 0);
    message.SetInt32("articulationset", 0);
    message.SetInt32("articulation", -1);
    AddArticulationItem(items, "None", message, current == 0);
    bool anyMatch = false;
    {
        PAutoLock lock(GetLock());
        for (const DatabaseRecord* record : Records())
        {
            const auto* articulation = static_cast<const ArticulationDef*>(record->payload);
            if (articulation == nullptr || articulation->controllerSet != controllerSet ||
                articulation->articulationSet != articulationSet)
                continue;
            anyMatch = true;
            const int32_t hash = HashString(articulation->name.String());
            message.SetInt32("articulation", articulation->Value());
            message.SetInt32("artihash", hash);
            message.SetInt32("controllerset", controllerSet);
            message.SetInt32("articulationset", articulationSet);
            AddArticulationItem(items, articulation->name.String(), message, hash == current);
        }
    }
    if (!anyMatch)
        ReplaceByOnlyItem(items, "N/A");
    else
        MarkFirstItemUnlessMarked(items);
    return items;
}

void ArticulationDB::ReloadAll()
{
    PAutoLock lock(GetLock());
    RemoveAllRecords();
    fControllerSets.MakeEmpty();
    fArticulationSets.MakeEmpty();
    const PString root(Root().String(), Root().Length());
    if (!root.IsEmpty()) LoadFolder(root.String(), kFileMask, kLoadFlags);
}
