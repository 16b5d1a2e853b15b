#include "model/curves/MIDICCCurve.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

#include <algorithm>

namespace
{
// tick, value, tension, shape
constexpr int32_t kStoredPointSize = 13;
} // namespace

void MIDICCCurve::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kCurve, chunk::VersionWidth::Int32, kChunkVersion);
    out->AddUInt8(fController);
    out->AddUInt8(fDensity);
    out->AddUInt8(fChannel);
    out->AddUInt8(fFlags);
    out->AddFloat(fValue);
    out->AddInt32(fStoredSetting);
    out->AddInt32(fPoints.CountItems());
    for (const MIDICCPoint& point : fPoints)
    {
        out->AddInt32(point.tick);
        out->AddFloat(point.value);
        out->AddFloat(point.tension);
        out->AddUInt8(point.shape);
    }
    out->AddUInt16(0);
}

int32_t MIDICCCurve::Unflatten(PBuffer* in, bool keepOrder)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kCurve, chunk::VersionWidth::Int32, &version)) return -1;
    if (version != kChunkVersion) return -1;

    fController = chunk::ReadUInt8(in);
    fDensity = chunk::ReadUInt8(in);
    fChannel = chunk::ReadUInt8(in);
    fFlags = chunk::ReadUInt8(in);
    fValue = chunk::ReadFloat(in);
    fStoredSetting = chunk::ReadInt32(in);
    const int32_t count = chunk::ReadInt32(in);
    if (count > kMaxStoredPoints) return -1;

    // Points that lie wholly beyond the data are not there at all; a point cut short reads its missing
    // fields as 0. So the count never makes more points than the data can begin.
    const int32_t present = (in->Remaining() + kStoredPointSize - 1) / kStoredPointSize;
    const int32_t n = std::clamp(count, 0, present);

    TArray<MIDICCPoint> points;
    points.SetCapacity(n);
    for (int32_t k = 0; k < n; ++k)
    {
        MIDICCPoint point;
        point.tick = chunk::ReadInt32(in);
        point.value = chunk::ReadFloat(in);
        point.tension = chunk::ReadFloat(in);
        point.shape = chunk::ReadUInt8(in);
        points.Add(point);
    }
    // Everything else assumes sorted points; a damaged file may not have them so. A stable sort keeps the
    // order of points that share a tick, so sorted data is read exactly as written.
    if (!keepOrder)
        std::stable_sort(points.begin(), points.end(),
                         [](const MIDICCPoint& a, const MIDICCPoint& b) { return a.tick < b.tick; });
    fPoints = std::move(points);
    fRenderCacheValid = false;

    // The terminator is zero; anything else is the start of whatever follows and stays unread.
    if (in->Remaining() >= 2 && in->Data()[in->Length()] == 0 && in->Data()[in->Length() + 1] == 0)
        chunk::ReadUInt16(in);
    return 0;
}
