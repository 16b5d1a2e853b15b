#pragma once

#include "model/controller/PhraseController.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Helpers of the variation callbacks: parameter values as the callbacks read them, and the walk over a track
// range that PhraseController::Run makes for a processor that runs phrase by phrase.

// The value at index and tick; a missing parameter and a value that is not a number (only envelopes and
// damaged files hold one) read as 0.
inline float ReadVariationValue(const PhraseController& self, int32_t index, int32_t tick)
{
    const float value = self.ReadParameter(index, tick);
    return std::isnan(value) ? 0.0f : value;
}

// The same truncated toward zero and held within the 32-bit range, for menu choices and bit sets.
inline int32_t ReadVariationInt(const PhraseController& self, int32_t index, int32_t tick)
{
    const double value = std::trunc(static_cast<double>(ReadVariationValue(self, index, tick)));
    return static_cast<int32_t>(
        std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// A check box: on when the truncated value is not 0.
inline bool ReadVariationSwitch(const PhraseController& self, int32_t index, int32_t tick)
{
    return ReadVariationInt(self, index, tick) != 0;
}

// A song tick, wrapping as the 32-bit positions of the stored data do.
inline int32_t SongTick(int32_t instanceStart, int32_t noteStart)
{
    return static_cast<int32_t>(static_cast<uint32_t>(instanceStart) + static_cast<uint32_t>(noteStart));
}

// Calls visit(phrase) for every phrase of range that PhraseController::Run would hand a per-phrase
// processor: in list order, stopping at the first that begins at or after the range's end and skipping those
// that end before its start.
template <typename Visit> void ForEachRangePhrase(const TrackRange& range, Visit&& visit)
{
    for (const RangePhrase& phrase : range.phrases)
    {
        const int64_t reach = int64_t{phrase.start} + std::min(phrase.start_offset, 0);
        if (reach >= range.end) break;
        if (phrase.instance != nullptr && int64_t{phrase.start} + phrase.linked_length >= range.start)
            visit(phrase);
    }
}

// The start of the bar that holds tick, bars of the signature counted from origin (toward zero for ticks
// before it); origin itself for a signature without bars.
inline int64_t BarStartTick(uint8_t numerator, uint8_t denominator, int64_t tick, int64_t origin)
{
    const bool validDenominator =
        denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
    if (numerator < 1 || numerator > 16 || !validDenominator) return origin;
    const int64_t bar = int64_t{numerator} * 1024 / denominator;
    return origin + bar * ((tick - origin) / bar);
}
