#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Slot k of slots takes the element at from[k] (a permutation of 0 … from.size() - 1), each element moving
// once: every cycle is followed with one element in hand. from is used up (its entries become -1).
template <typename T> void RearrangeInPlace(T* slots, std::vector<int>& from)
{
    const int count = static_cast<int>(from.size());
    for (int k = 0; k < count; ++k)
    {
        if (from[static_cast<size_t>(k)] == k || from[static_cast<size_t>(k)] < 0) continue;
        T held = std::move(slots[k]);
        int at = k;
        while (true)
        {
            const int source = from[static_cast<size_t>(at)];
            from[static_cast<size_t>(at)] = -1;
            if (source == k)
            {
                slots[at] = std::move(held);
                break;
            }
            slots[at] = std::move(slots[source]);
            at = source;
        }
    }
}
