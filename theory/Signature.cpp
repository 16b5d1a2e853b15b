#include "theory/Signature.h"

namespace
{
constexpr uint32_t kFlatMarker = 0x01000000;
}

bool Signature::IsValid() const
{
    const auto den = static_cast<uint8_t>(denominator);
    return numerator >= 1 && numerator <= 16 && (den == 1 || den == 2 || den == 4 || den == 8 || den == 16);
}

int32_t Signature::BarTicks() const
{
    if (!IsValid()) return 256;
    return numerator * (1024 / static_cast<uint8_t>(denominator));
}

int32_t Signature::ToFlat() const
{
    const uint32_t den = denominator < 0 ? 0xFFu : static_cast<uint32_t>(denominator);
    // Sign-extending the numerator is deliberate: a negative one spoils the marker and readers refuse it.
    const auto num = static_cast<uint32_t>(static_cast<int32_t>(numerator));
    return static_cast<int32_t>(num | (den << 8) | kFlatMarker);
}

std::optional<Signature> Signature::FromFlat(int32_t flat)
{
    const auto bits = static_cast<uint32_t>(flat);
    if ((bits >> 24) != 1) return std::nullopt;
    return Signature{static_cast<int8_t>(bits & 0xFF), static_cast<int8_t>((bits >> 8) & 0xFF)};
}
