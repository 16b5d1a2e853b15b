#pragma once

#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Shared reading rules of the note variations: parameter values as integers, the walk over a track range and
// the bounds every result keeps.
namespace note_variation
{
// Values beyond this are held here before they become integers: envelopes and damaged files can hold
// anything, and no parameter means more than a few thousand.
inline constexpr float kParameterBound = 1.0e9f;

// The integer part (toward zero); NaN reads as 0.
inline int32_t Truncated(float value)
{
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::trunc(std::clamp(value, -kParameterBound, kParameterBound)));
}

// Rounded toward minus infinity; NaN reads as 0.
inline int32_t Floored(float value)
{
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::floor(std::clamp(value, -kParameterBound, kParameterBound)));
}

// A product of ticks and a factor, toward zero, held within 32 bits.
inline int32_t TruncatedTicks(double value)
{
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(std::clamp(value, lo, hi)));
}

inline int32_t SaturatedTicks(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A note moved later ends at the end of the tick range at the latest (one that lasted to it ends there
// still).
inline void EndInsideTickRange(PhraseNoteEvent& note)
{
    note.length = static_cast<int32_t>(
        std::min<int64_t>(note.length, int64_t{std::numeric_limits<int32_t>::max()} - note.start));
}

// The instances a range run reaches, in list order, with the window PhraseController::Run uses for
// processors that work per phrase. visit gets the instance and its index in range.phrases.
template <typename Visit> void ForEachInWindow(const TrackRange& range, Visit visit)
{
    for (size_t i = 0; i < range.phrases.size(); ++i)
    {
        const RangePhrase& phrase = range.phrases[i];
        const int64_t reach = int64_t{phrase.start} + std::min(phrase.start_offset, 0);
        if (reach >= range.end) break;
        if (phrase.instance != nullptr && int64_t{phrase.start} + phrase.linked_length >= range.start)
            visit(*phrase.instance, i);
    }
}

// The most events a variation that adds notes lets a list reach: what a stored list may hold.
inline constexpr int32_t kMaxEvents = PhraseNoteList::kMaxStoredEvents;
} // namespace note_variation
