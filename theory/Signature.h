#pragma once

#include <cstdint>
#include <optional>

// A time signature: beats per bar and the note value of a beat.
struct Signature
{
    int8_t numerator = 4;
    int8_t denominator = 4;

    // numerator 1 … 16 over 1, 2, 4, 8 or 16.
    bool IsValid() const;
    // Ticks of one bar (a quarter note is 256); 256 for an invalid signature.
    int32_t BarTicks() const;

    // The flat form: numerator | denominator << 8 | 0x01000000, the top byte marking a signature. The
    // numerator keeps its sign; a negative denominator is written as 0xFF.
    int32_t ToFlat() const;
    // The signature of a flat value; none when its top byte is not 1.
    static std::optional<Signature> FromFlat(int32_t flat);
};
