#include "theory/GuitarFingering.h"

#include "framework/PBuffer.h"

namespace
{

constexpr uint8_t kFingeringChunkVersion = 1;

} // namespace

void FlattenFingering(const guitar_fingering& fingering, PBuffer* out)
{
    if (out == nullptr) return;
    const int used = fingering.Used();
    out->AddUInt32(kFingeringChunkTag);
    out->AddUInt8(kFingeringChunkVersion);
    out->AddInt8(static_cast<int8_t>(used));
    for (int i = 0; i < used; ++i)
    {
        const guitar_position& position = fingering.positions[i];
        out->AddInt8(position.string);
        out->AddInt8(position.fret);
        out->AddInt8(position.reserved);
        out->AddInt8(position.note);
    }
    out->AddInt8(fingering.fingers);
    out->AddFloat(0.0f);
}

int UnflattenFingering(guitar_fingering& fingering, PBuffer* in)
{
    if (in == nullptr) return -1;
    uint32_t tag = 0;
    if (!in->ReadUInt32(&tag) || tag != kFingeringChunkTag || in->AtEnd()) return -1;
    uint8_t version = 0;
    in->ReadUInt8(&version);
    if (version != kFingeringChunkVersion) return -1;

    // A count byte at the end of the data reads as 0, so a chunk cut after its version is an empty fingering.
    int8_t stored = 0;
    in->ReadInt8(&stored);
    const int count = stored < 0 ? 0 : stored;
    const int kept = count < kGuitarMaxStrings ? count : kGuitarMaxStrings;
    for (int i = 0; i < kept; ++i)
    {
        guitar_position& position = fingering.positions[i];
        in->ReadInt8(&position.string);
        in->ReadInt8(&position.fret);
        in->ReadInt8(&position.reserved);
        in->ReadInt8(&position.note);
    }
    // Positions beyond the twelve strings a fingering can hold are passed over, so what follows the chunk
    // is still found.
    if (count > kept) in->Skip(4 * (count - kept));
    fingering.count = static_cast<int8_t>(kept);
    in->ReadInt8(&fingering.fingers);
    if (!in->AtEnd()) in->Skip(4);
    return 0;
}
