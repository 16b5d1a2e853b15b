// The tempo and signature in force at a fragment, and those it inherits.
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"

#include "model/song/SongFragment.h"
#include "playback/AudioRenderer.h"

#include <algorithm>

namespace
{
constexpr float kHostTempoLimit = 400;

bool HostTempoUsable(float tempo)
{
    return tempo > 0 && tempo <= kHostTempoLimit;
}

float HostTempo()
{
    // Read once, so that the value tested is the value returned. 90 gives 90, while 0 and 450 both
    // give 120.
    const float tempo = external_time::Tempo();
    return HostTempoUsable(tempo) ? tempo : 120.0f;
}

// The host's signature as a fragment following it reads it.
TimeSignature HostSignatureInForce()
{
    const external_time::HostSignature host = external_time::Signature();
    if (host.numerator <= 0) return TimeSignature::FourFour();
    const int32_t numerator = std::clamp(host.numerator, 1, 16);
    const TimeSignature probe(static_cast<int8_t>(numerator), static_cast<uint8_t>(host.denominator));
    // The numerator is held to 1..16; a denominator that makes no valid signature is replaced by
    // 4, so 20/8 becomes 16/8 and 5/0 can still become 5/4.
    return probe.IsValid() ? probe : TimeSignature(static_cast<int8_t>(numerator), 4);
}

float TempoFrom(const SongFragment* from)
{
    for (const SongFragment* at = from; at != nullptr; at = at->parent)
    {
        // The nearest fragment that settles the tempo wins: a value above 0 is its own, -2 asks
        // for the host's, and anything else passes the question to the parent.
        if (at->tempo > 0) return at->tempo;
        if (at->tempo == -2.0f) return HostTempo();
    }
    const float host = external_time::Tempo();
    return host > 1 ? host : 120.0f;
}

TimeSignature SignatureFrom(const SongFragment* from)
{
    for (const SongFragment* at = from; at != nullptr; at = at->parent)
    {
        if (at->signature.IsValid()) return at->signature;
        // The marker ends the walk, so a valid signature further up is not used.
        if (at->signature.IsExternalMarker()) break;
    }
    return HostSignatureInForce();
}
} // namespace

float InheritedTempo(const SongFragment* fragment)
{
    // Starts one level up, so the fragment's own tempo has no say; a root or null goes straight to
    // the fallback.
    return TempoFrom(fragment != nullptr ? fragment->parent : nullptr);
}

TimeSignature InheritedSignature(const SongFragment* fragment)
{
    return SignatureFrom(fragment != nullptr ? fragment->parent : nullptr);
}

float TempoInForce(const SongFragment* fragment)
{
    return TempoFrom(fragment);
}

TimeSignature SignatureInForce(const SongFragment* fragment)
{
    return SignatureFrom(fragment);
}
