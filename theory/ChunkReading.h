#pragma once

#include "framework/PBuffer.h"

#include <algorithm>
#include <cstdint>

// Reads a stored count and then that many 16-bit values into list, keeping at most the list's room: the
// values beyond it are skipped, so the reader stays in step with the data. A negative count reads as 0.
template <typename List> void ReadClippedInt16List(PBuffer* in, List& list)
{
    int32_t count = 0;
    in->ReadInt32(&count);
    count = std::max(count, 0);
    const int kept = std::min<int32_t>(count, List::kCapacity);
    list.SetCount(kept);
    for (int i = 0; i < kept; ++i)
    {
        int16_t value = 0;
        in->ReadInt16(&value);
        list[i] = value;
    }
    const int64_t skipped = 2 * (static_cast<int64_t>(count) - kept);
    if (skipped > 0) in->Skip(static_cast<int32_t>(std::min<int64_t>(skipped, in->Remaining())));
}

template <typename List> void WriteInt16List(PBuffer* out, const List& list)
{
    out->AddInt32(list.Count());
    for (int16_t value : list)
        out->AddInt16(value);
}
