// Any bytes go to the instrument menus' use counts as a stored block, then picks follow. The reader must stay
// inside the bytes and keep its lists bounded; after reading, and after every pick, no listed name has a
// weight of 0 or below and no name is listed twice in one kind; the block written back must read back alike.
#include "editor/MenuUsage.h"

#include "library/Instrument.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void CheckUsageLists(const MenuUsage& usage)
{
    for (const auto& items : usage.Record().lists)
    {
        if (items.size() > InstrumentMenuUsage::kMaxEntriesPerList + 1) std::abort();
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (!(items[i].weight > 0.0f)) std::abort();
            for (size_t j = i + 1; j < items.size(); ++j)
                if (items[i].name.Length() == items[j].name.Length() &&
                    std::memcmp(items[i].name.String(), items[j].name.String(),
                                size_t(items[i].name.Length())) == 0)
                    std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    MenuUsage usage;
    if (usage.Read(data, size) != 0) return 0;
    CheckUsageLists(usage);
    for (size_t i = 0; i < size && i < 64; ++i)
    {
        const char name[2] = {char('A' + data[i] % 8), 0};
        usage.AddUse(name, int32_t(data[i] % 6));
        CheckUsageLists(usage);
    }
    const std::vector<uint8_t> block = usage.Write();
    MenuUsage copy;
    if (copy.Read(block.data(), block.size()) != 0 || copy.Write() != block) std::abort();
    return 0;
}
