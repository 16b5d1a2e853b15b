#include "theory/Scale.h"

#include "framework/PBuffer.h"
#include "theory/ChunkReading.h"

namespace
{
constexpr uint8_t kScaleChunkVersion = 1;
constexpr int16_t kHasNamingNotes = 0x0001;
} // namespace

int Scale::Flatten(PBuffer* out) const
{
    if (out == nullptr) return -1;
    out->AddUInt32(kScaleChunkTag);
    out->AddUInt8(kScaleChunkVersion);
    out->AppendString(name);
    out->AddUInt8(valid);
    out->AddInt16(root);
    WriteInt16List(out, intervals);
    out->AddInt16(kHasNamingNotes);
    WriteInt16List(out, namingNotes);
    return 0;
}

int Scale::Unflatten(PBuffer* in)
{
    if (in == nullptr) return -1;
    uint32_t tag = 0;
    if (!in->ReadUInt32(&tag) || tag != kScaleChunkTag || in->AtEnd()) return -1;
    uint8_t version = 0;
    in->ReadUInt8(&version);
    if (version != kScaleChunkVersion) return -1;

    in->ReadString(name);
    in->ReadUInt8(&valid);
    in->ReadInt16(&root);
    ReadClippedInt16List(in, intervals);
    int16_t flags = 0;
    if (in->Remaining() >= 2 && in->ReadInt16(&flags) && (flags & kHasNamingNotes) != 0)
        ReadClippedInt16List(in, namingNotes);
    else
        namingNotes.Clear();
    UpdateDegreeTable();
    return 0;
}
