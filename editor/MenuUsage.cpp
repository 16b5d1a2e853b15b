#include "editor/MenuUsage.h"

#include "library/Instrument.h"

#include <algorithm>
#include <cstring>

namespace
{
bool SameUsageName(const PString& a, const PString& b)
{
    return a.Length() == b.Length() && std::memcmp(a.String(), b.String(), size_t(a.Length())) == 0;
}

void DropSpentItems(std::vector<InstrumentUsageEntry>& items)
{
    items.erase(std::remove_if(items.begin(), items.end(),
                               // A stored weight that is not a number counts as spent: it would
                               // break the ordering of the most-used lists.
                               [](const InstrumentUsageEntry& item) { return !(item.weight > 0.0f); }),
                items.end());
}
} // namespace

MenuUsage& MenuUsage::Process()
{
    static MenuUsage instance;
    return instance;
}

int32_t MenuUsage::SlotOfKind(int32_t kind)
{
    switch (kind)
    {
    case InstrumentKind::kVST3Instrument:
        return 0;
    case InstrumentKind::kVSTInstrument:
        return 1;
    case InstrumentKind::kSoundFont:
        return 2;
    case InstrumentKind::kMIDI:
        return 3;
    default:
        return -1;
    }
}

const std::vector<InstrumentUsageEntry>* MenuUsage::Items(int32_t kind) const
{
    const int32_t slot = SlotOfKind(kind);
    return slot < 0 ? nullptr : &fRecord.lists[size_t(slot)];
}

void MenuUsage::AddUse(const char* name, int32_t kind)
{
    const int32_t slot = SlotOfKind(kind);
    if (slot < 0) return;
    for (int32_t i = 0; i < 4; ++i)
    {
        float& counter = fRecord.values[size_t(i)];
        counter = i == slot ? counter + 1.0f : std::max(0.0f, counter - kKindDecay);
    }
    std::vector<InstrumentUsageEntry>& items = fRecord.lists[size_t(slot)];
    // The fade comes before the gain, so a name picked twice in a row ends just under 2.
    for (InstrumentUsageEntry& item : items)
        item.weight -= kItemDecay;
    DropSpentItems(items);
    const PString picked(name != nullptr ? name : "");
    for (InstrumentUsageEntry& item : items)
        if (SameUsageName(item.name, picked))
        {
            item.weight += 1.0f;
            return;
        }
    InstrumentUsageEntry added;
    added.name = picked;
    added.weight = 1.0f;
    items.push_back(std::move(added));
}

bool MenuUsage::HasItems(int32_t kind) const
{
    const std::vector<InstrumentUsageEntry>* items = Items(kind);
    return items != nullptr && !items->empty();
}

void MenuUsage::GetMostUsedItems(int32_t kind, TList<PString*>* out)
{
    const int32_t slot = SlotOfKind(kind);
    if (slot < 0 || out == nullptr) return;
    std::vector<InstrumentUsageEntry>& items = fRecord.lists[size_t(slot)];
    std::sort(items.begin(), items.end(),
              [](const InstrumentUsageEntry& a, const InstrumentUsageEntry& b)
              { return a.weight < b.weight; });
    for (const InstrumentUsageEntry& item : items)
        out->AddItem(new PString(item.name));
}

std::vector<uint8_t> MenuUsage::Write() const
{
    return fRecord.Encode();
}

int32_t MenuUsage::Read(const void* data, size_t size)
{
    InstrumentMenuUsage block;
    if (size < 5 || !InstrumentMenuUsage::Decode(data, size, &block)) return -1;
    fRecord.values = block.values;
    for (size_t i = 0; i < fRecord.lists.size(); ++i)
        for (InstrumentUsageEntry& item : block.lists[i])
            fRecord.lists[i].push_back(std::move(item));
    RemoveDuplicates();
    return 0;
}

void MenuUsage::RemoveDuplicates()
{
    for (std::vector<InstrumentUsageEntry>& items : fRecord.lists)
    {
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (items[i].weight == 0.0f) continue;
            for (size_t j = i + 1; j < items.size(); ++j)
                if (SameUsageName(items[i].name, items[j].name)) items[j].weight = 0.0f;
        }
        DropSpentItems(items);
        items.shrink_to_fit();
    }
}
