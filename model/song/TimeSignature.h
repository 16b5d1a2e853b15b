#pragma once

#include <cstdint>

// A time signature as the song model keeps it: a signed numerator (valid 1 to 16) and a denominator (valid 1,
// 2, 4, 8 or 16). Packed into 16 bits the numerator is the low byte, so 4/4 is 0x0404. The pair 0/255 means
// "no signature of its own: use the external default"; 0/0 (a fresh value) means "inherit".
struct TimeSignature
{
    int8_t numerator = 0;
    uint8_t denominator = 0;

    constexpr TimeSignature() = default;
    constexpr TimeSignature(int8_t num, uint8_t den) : numerator(num), denominator(den) {}

    static constexpr TimeSignature FromPacked(uint16_t packed)
    {
        return TimeSignature(static_cast<int8_t>(packed & 0xFF), static_cast<uint8_t>(packed >> 8));
    }
    constexpr uint16_t Packed() const
    {
        return static_cast<uint16_t>(static_cast<uint8_t>(numerator) | denominator << 8);
    }

    static constexpr TimeSignature FourFour() { return TimeSignature(4, 4); }
    static constexpr TimeSignature ExternalMarker() { return TimeSignature(0, 255); }

    constexpr bool IsValid() const
    {
        return numerator >= 1 && numerator <= 16 && BeatTicksOf(denominator) != 0;
    }
    constexpr bool IsExternalMarker() const { return numerator == 0 && denominator == 255; }

    // 1024, 512, 256, 128 or 64 for a denominator of 1, 2, 4, 8 or 16; 256 when the signature is invalid.
    constexpr int32_t TicksPerBeat() const { return IsValid() ? BeatTicksOf(denominator) : 256; }
    // The numerator's beats; 256 (less than a bar of 4/4) when the signature is invalid.
    constexpr int32_t TicksPerBar() const { return IsValid() ? numerator * BeatTicksOf(denominator) : 256; }

    friend constexpr bool operator==(const TimeSignature&, const TimeSignature&) = default;

private:
    static constexpr int32_t BeatTicksOf(uint8_t den)
    {
        switch (den)
        {
        case 1:
            return 1024;
        case 2:
            return 512;
        case 4:
            return 256;
        case 8:
            return 128;
        case 16:
            return 64;
        default:
            return 0;
        }
    }
};

// The tempo and signature the host reports (the plug-in shell keeps them current); the song model falls back
// to them where a composition names no tempo or signature of its own. Safe to set and read from any thread.
namespace external_time
{
// Beats per minute; 120 at start.
float Tempo();
void SetTempo(float bpm);
// Numerator and denominator as the host gave them; 4 and 4 at start.
struct HostSignature
{
    int32_t numerator;
    int32_t denominator;
};
// Both halves of one setting, read together: what needs both reads this rather than Numerator and then
// Denominator, between which the host may send another signature.
HostSignature Signature();
int32_t Numerator();
int32_t Denominator();
void SetSignature(int32_t numerator, int32_t denominator);

// The external tempo when it is above 1, else 120: the tempo of a composition that names none.
float TempoOrDefault();
// 4/4 when the numerator is 0 or less; otherwise the numerator (as a signed byte, 4 when that is 0 or less)
// over the denominator (4 unless it is 1, 2, 4, 8 or 16).
TimeSignature DefaultSignature();
} // namespace external_time

// The default length of generated material in bars and beats ("genlenbar", "genlenbeat"); the editor loads
// them with its preferences. 1 bar and 0 beats at start.
namespace generation_length
{
int32_t Bars();
int32_t Beats();
void Set(int32_t bars, int32_t beats);
} // namespace generation_length

// Ticks of the default generation length in the given (packed) signature, at least one bar. A non-zero *cache
// is returned as it is; otherwise the result is stored there. Callers reset the cache to 0 to recompute.
int32_t GetGenerationLength(int32_t* cache, uint16_t packedSignature);
