#include "model/controller/LegacyCurveChunk.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "model/curves/MIDICCCurve.h"
#include "model/phrase/Chunk.h"

namespace
{
constexpr uint32_t kLegacyCurveTag = FourCC("mctr");
// The event placement the old curves had.
constexpr uint8_t kIndividualEvents = 128;
constexpr uint32_t kStatusChannelPressure = 0xD0;
constexpr uint32_t kStatusPitchBend = 0xE0;
constexpr uint32_t kStatusKeyPressure = 0xA0;
constexpr float kPitchBendScale = 16385.0f / 268435456.0f; // 16385 / 2^28
constexpr float kSevenBitScale = 0.007874016f;             // 1 / 127
// A value (4) and a tick (4) per point.
constexpr int32_t kPointSize = 8;

uint8_t ControllerForStatus(uint32_t status)
{
    switch (status)
    {
    case kStatusChannelPressure:
        return midicc::kChannelAftertouch;
    case kStatusPitchBend:
        return midicc::kPitchBend;
    case kStatusKeyPressure:
        return midicc::kKeyPressure;
    default:
        return midicc::kModulation;
    }
}
} // namespace

int32_t UnflattenLegacyCurve(MIDICCCurve& curve, PBuffer* in)
{
    int32_t version = 0;
    if (in == nullptr || !chunk::ReadHeader(in, kLegacyCurveTag, chunk::VersionWidth::Byte, &version))
        return -1;
    if (version != 1) return -1;

    const int32_t controller = chunk::ReadInt32(in);
    const uint32_t status = chunk::ReadUInt32(in);
    chunk::ReadUInt32(in);
    curve.SetController(controller > 127 || controller < 0 ? ControllerForStatus(status)
                                                           : static_cast<uint8_t>(controller));
    curve.SetDensity(kIndividualEvents);

    const uint32_t flags = chunk::ReadUInt32(in);
    curve.SetFlags(static_cast<uint8_t>(curve.Flags() | (flags & 3u)));
    curve.SetStoredSetting(chunk::ReadInt32(in));
    curve.SetValue(1.0f);

    const float scale = status == kStatusPitchBend ? kPitchBendScale : kSevenBitScale;
    const int32_t count = chunk::ReadInt32(in);
    if (count < 0 || count > in->Remaining() / kPointSize) return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        const float value = chunk::ReadFloat(in);
        const int32_t tick = chunk::ReadInt32(in);
        curve.AddNotePoint(tick, value * scale, false, nullptr, nullptr, 0);
    }
    if (in->Remaining() >= 2 && (chunk::ReadUInt16(in) & 1) != 0)
        curve.SetValue(chunk::ReadFloat(in) * scale);
    return 0;
}
