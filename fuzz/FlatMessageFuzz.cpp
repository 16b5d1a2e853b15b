// Any bytes go to the flat-message reader. Whatever it accepts must flatten, read back and flatten again
// to the same bytes; whatever it refuses must leave the message empty.
#include "framework/PMessage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (PointerEntries pointers : {PointerEntries::Drop, PointerEntries::Keep})
    {
        PMessage message;
        if (message.Unflatten(data, size, pointers) != 0)
        {
            if (message.CountEntries() != 0) std::abort();
            continue;
        }
        const std::vector<uint8_t> flat = message.Flattened(pointers);
        if (flat.empty() || flat.size() != message.FlattenedSize(pointers)) std::abort();

        PMessage again;
        if (again.Unflatten(flat.data(), flat.size(), pointers) != 0) std::abort();
        if (again.what != message.what || again.CountEntries() != message.CountEntries()) std::abort();
        if (again.Flattened(pointers) != flat) std::abort();

        const PMessage copy = again;
        if (copy.Flattened(pointers) != flat) std::abort();
    }
    return 0;
}
