#include "editor/timeline/ControllerValueScale.h"

#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCNames.h"

#include <algorithm>
#include <cmath>

float ControllerValueScale::ValueAtY(float y) const
{
    return (bottom - y) / (bottom - top) * (valueMax - valueMin) + valueMin;
}

float ControllerValueScale::ClampedValueAtY(float y) const
{
    return Clamp(ValueAtY(y));
}

float ControllerValueScale::HeightOf(float value) const
{
    return (bottom - top) * (value - valueMin) / (valueMax - valueMin);
}

float ControllerValueScale::YForValue(float value) const
{
    return std::floor(bottom - HeightOf(value) + 0.5f);
}

float ControllerValueScale::Clamp(float value) const
{
    const float low = std::min(valueMin, valueMax), high = std::max(valueMin, valueMax);
    if (std::isnan(value)) return low;
    return std::clamp(value, low, high);
}

namespace controller_value
{
namespace
{
constexpr float kOne127th = 1.0f / 127.0f;
constexpr float kOne16383th = 1.0f / 16383.0f;

// value x maximum, truncated. A stored value is n x (1 / maximum) in float, whose product with maximum can
// land a hair below n: the small allowance lets a typed number read back as itself.
uint32_t Truncated(float value, uint32_t maximum)
{
    const double raw = static_cast<double>(value) * maximum + 1e-3;
    if (!(raw > 0.0)) return 0;
    if (raw >= maximum) return maximum;
    return static_cast<uint32_t>(raw);
}
} // namespace

bool Is14Bit(int controller)
{
    return IsMIDICC14Bit(controller);
}

uint32_t RawMaximum(int controller)
{
    return Is14Bit(controller) ? 16383u : 127u;
}

uint32_t RawValue(int controller, float value)
{
    return Truncated(value, RawMaximum(controller));
}

float Percent(int controller, float value)
{
    return controller == midicc::kPitchBend ? value * 200.0f - 100.0f : value * 100.0f;
}

float ValueFromPercent(int controller, float percent, bool* clamped)
{
    const bool bipolar = controller == midicc::kPitchBend;
    const float low = bipolar ? -100.0f : 0.0f;
    float held = std::isnan(percent) ? 0.0f : std::clamp(percent, low, 100.0f);
    if (clamped != nullptr) *clamped = held != percent;
    return bipolar ? held * 0.005f + 0.5f : held * 0.01f;
}

int32_t PitchBendAmount(float value)
{
    const float p = (value - 0.5f) * 16384.0f;
    if (std::isnan(p) || p < -8192.0f) return -8192;
    if (p > 8191.0f) return 8191;
    return static_cast<int32_t>(p + 8192.0f) - 8192;
}

float ValueFromPitchBend(int32_t amount)
{
    return static_cast<float>(std::clamp(amount, -8192, 8191)) / 16384.0f + 0.5f;
}

uint32_t MSBOf(float value)
{
    return Truncated(value, 127);
}

uint32_t LSBOf(float value)
{
    return Truncated(value, 16383) & 0x7F;
}

float WithMSB(float value, uint32_t msb, bool fourteenBit)
{
    msb = std::min<uint32_t>(msb, 127);
    if (!fourteenBit) return static_cast<float>(msb) * kOne127th;
    return static_cast<float>((Truncated(value, 16383) & 0x7F) | msb * 128) * kOne16383th;
}

float WithLSB(float value, uint32_t lsb)
{
    lsb = std::min<uint32_t>(lsb, 127);
    return static_cast<float>(lsb | (Truncated(value, 16383) & 0x3F80)) * kOne16383th;
}

float From14Bit(uint32_t raw)
{
    return static_cast<float>(std::min<uint32_t>(raw, 16383)) * kOne16383th;
}
} // namespace controller_value
