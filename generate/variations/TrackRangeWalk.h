#pragma once

#include "model/controller/TrackRange.h"

#include <algorithm>
#include <cstdint>

// The instances a processor that handles whole ranges treats itself, in list order and with the window
// PhraseController::Run uses for processors that do not: the walk stops at the first instance whose reach
// (its start, widened to the left by a negative start offset) lies at or after the range end, and passes over
// instances that end before the range start.
template <typename Visit> void ForEachRangeInstance(const TrackRange& range, Visit visit)
{
    for (const RangePhrase& phrase : range.phrases)
    {
        const int64_t reach = int64_t{phrase.start} + std::min(phrase.start_offset, 0);
        if (reach >= range.end) break;
        if (phrase.instance != nullptr && int64_t{phrase.start} + phrase.linked_length >= range.start)
            visit(*phrase.instance);
    }
}
