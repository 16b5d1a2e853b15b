#include "model/curves/MIDICCCurveList.h"

#include "framework/PBuffer.h"
#include "model/curves/MIDICCCurve.h"
#include "model/phrase/Chunk.h"

#include <memory>

namespace
{
// The least a curve chunk that is accepted can occupy: its tag and version (the rest may read as zeros).
constexpr int32_t kMinCurveChunkSize = 8;
} // namespace

void MIDICCCurveList::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kCurveList, chunk::VersionWidth::Int32, kChunkVersion);
    PAutoLock lock(fLock);
    const int count = fCurves.CountItems();
    out->AddInt32(count);
    for (int i = 0; i < count; ++i)
        fCurves.ItemAt(i)->Flatten(out);
}

int32_t MIDICCCurveList::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kCurveList, chunk::VersionWidth::Int32, &version)) return -1;
    if (version != kChunkVersion) return -1;
    const int32_t count = chunk::ReadInt32(in);
    // A count the remaining data cannot hold is damage, not a list: refuse it before touching the list.
    if (count > in->Remaining() / kMinCurveChunkSize) return -1;

    PAutoLock lock(fLock);
    ReleaseAll();
    for (int32_t i = 0; i < count; ++i)
    {
        // A curve read from data starts as "no controller" with the plain defaults; the chunk fills it in.
        auto curve = std::make_unique<MIDICCCurve>(midicc::kNone);
        if (curve->Unflatten(in) != 0) return -1;
        fCurves.AddItem(curve.release());
    }
    return 0;
}
