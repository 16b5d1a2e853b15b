/*
 * Keeps process-wide tempo, time signature and generation length in atomics, and derives usable
 * values from them. Setters store what they are given unchecked; the checks sit on the reading
 * side, in TempoOrDefault, DefaultSignature and GetGenerationLength. Relaxed ordering is enough
 * because no other data is published through these values.
 */
#include "model/song/TimeSignature.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

namespace
{
// The plug-in shell writes these from the audio thread while the editor reads them.
std::atomic<float> gExternalTempo{120.0f};
// Numerator and denominator in one word: a reader never pairs a new numerator with the old denominator.
std::atomic<uint64_t> gExternalSignature{uint64_t{4} << 32 | 4u};

uint64_t PackSignature(int32_t numerator, int32_t denominator)
{
    // The casts to uint32_t stop a negative denominator from sign-extending over the numerator's
    // half.
    return uint64_t{static_cast<uint32_t>(numerator)} << 32 | static_cast<uint32_t>(denominator);
}

std::atomic<int32_t> gGenerationBars{1};
std::atomic<int32_t> gGenerationBeats{0};
} // namespace

namespace external_time
{
float Tempo()
{
    return gExternalTempo.load(std::memory_order_relaxed);
}

void SetTempo(float bpm)
{
    gExternalTempo.store(bpm, std::memory_order_relaxed);
}

HostSignature Signature()
{
    const uint64_t packed = gExternalSignature.load(std::memory_order_relaxed);
    return {static_cast<int32_t>(static_cast<uint32_t>(packed >> 32)),
            static_cast<int32_t>(static_cast<uint32_t>(packed))};
}

int32_t Numerator()
{
    // Loads the whole pair, so calling this and then Denominator() makes two loads that may see
    // different settings.
    return Signature().numerator;
}

int32_t Denominator()
{
    return Signature().denominator;
}

void SetSignature(int32_t numerator, int32_t denominator)
{
    gExternalSignature.store(PackSignature(numerator, denominator), std::memory_order_relaxed);
}

float TempoOrDefault()
{
    const float tempo = Tempo();
    // A NaN tempo fails the comparison too and gives 120.
    return tempo > 1.0f ? tempo : 120.0f;
}

TimeSignature DefaultSignature()
{
    const auto [numerator, denominator] = Signature();
    if (numerator <= 0) return TimeSignature::FourFour();
    // Keeps only the low byte: 200 turns into -56 and then 4, while 260 turns directly into 4.
    auto num = static_cast<int8_t>(numerator);
    if (num <= 0) num = 4;
    const bool plainDenominator =
        denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
    // An unsupported denominator is replaced while the numerator stays, so 3/6 becomes 3/4.
    return TimeSignature(num, static_cast<uint8_t>(plainDenominator ? denominator : 4));
}
} // namespace external_time

namespace generation_length
{
int32_t Bars()
{
    return gGenerationBars.load(std::memory_order_relaxed);
}

int32_t Beats()
{
    return gGenerationBeats.load(std::memory_order_relaxed);
}

void Set(int32_t bars, int32_t beats)
{
    gGenerationBars.store(bars, std::memory_order_relaxed);
    gGenerationBeats.store(beats, std::memory_order_relaxed);
}
} // namespace generation_length

int32_t GetGenerationLength(int32_t* cache, uint16_t packedSignature)
{
    // A hit ignores packedSignature, so a cache filled under another signature keeps its old
    // length until reset.
    if (cache != nullptr && *cache != 0) return *cache;
    const TimeSignature signature = TimeSignature::FromPacked(packedSignature);
    // 64-bit so that absurd preference values cannot overflow into a plausible length.
    const int64_t ticks = int64_t{generation_length::Bars()} * signature.TicksPerBar() +
                          int64_t{generation_length::Beats()} * signature.TicksPerBeat();
    // In 4/4, 2 bars and 1 beat give 2 * 1024 + 256 = 2304. The result is never 0, which leaves 0
    // free to mark an empty cache.
    const int32_t result =
        ticks <= 0 ? signature.TicksPerBar() : static_cast<int32_t>(std::min<int64_t>(ticks, INT32_MAX));
    if (cache != nullptr) *cache = result;
    return result;
}
