// Any bytes go to the colour-block reader, in both modes, over the toolkit's registered entries. The reader
// must stay inside the bytes, keep the entry list bounded, and leave a manager whose every token resolves
// (link cycles included); what it applied must survive writing the block and reading it into a like manager.
#include "ui/toolkit/UIColorManager.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    for (bool existingOnly : {false, true})
    {
        UIColorManager manager;
        manager.RegisterDefaultColors();
        manager.ApplyColorData(data, int(size), existingOnly);
        if (manager.CountEntries() > UIColorManager::kMaxEntries + 67) std::abort();
        if (existingOnly && manager.CountEntries() != 67) std::abort();
        for (uint32_t number = 0; number < 256; ++number)
            for (uint32_t modifier : {0u, 0x134u, 0x24Eu, 0x382u, 0x87Bu, 0xD28u})
                (void)manager.GetColor(number << 16 | modifier);

        const std::vector<uint8_t> block = manager.ColorData();
        UIColorManager copy;
        copy.RegisterDefaultColors();
        copy.ApplyColorData(block.data(), int(block.size()), false);
        // Pairs of entry number 0 end a block, so a manager holding such an entry reads back shorter.
        bool hasNumberZero = false;
        for (int i = 0; i < manager.CountEntries(); ++i)
        {
            color_entry entry;
            manager.EntryAt(i, &entry);
            hasNumberZero |= (entry.id & 0xFF0000) == 0;
        }
        if (!hasNumberZero && copy.ColorData() != block) std::abort();
    }
    return 0;
}
