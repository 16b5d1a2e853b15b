/*
 * Writes a progression as a tagged binary chunk and reads it back. The fields are size, tag,
 * version, name, chord count and chords, and both methods must keep this order. While reading, the
 * buffer's Length is the read position and its Capacity the end of the data.
 */
#include "theory/ChordProgression.h"

#include "framework/PBuffer.h"

#include <cstring>

namespace
{
constexpr int32_t kChunkVersion = 1;

void WriteZerosToAlignment(PBuffer* out)
{
    while (out->Length() % 4 != 0)
        out->AddUInt8(0);
}
} // namespace

int ChordProgression::Flatten(PBuffer* out) const
{
    if (out == nullptr) return -1;
    WriteZerosToAlignment(out);
    const int32_t start = out->Length();
    // Holds the place of the chunk size, which is filled in once the end is known.
    out->AddUInt32(8);
    out->AddUInt32(kChordProgressionChunkTag);
    out->AddInt32(kChunkVersion);
    out->AppendString(name);
    out->AddInt32(chords.CountItems());
    for (const BasicChord* chord : chords)
        chord->Flatten(out);
    WriteZerosToAlignment(out);
    const uint32_t size = static_cast<uint32_t>(out->Length() - start);
    // The pointer is fetched after the last append, since growing the buffer may move its data.
    // The size goes in low byte first: 300 becomes 2C 01 00 00.
    uint8_t* at = out->MutableData() + start;
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(size >> (8 * i));
    return 0;
}

int ChordProgression::Unflatten(PBuffer* in)
{
    if (in == nullptr || in->Capacity() <= 0) return -1;
    // Rounds the position up to a multiple of 4, for example 13 to 16.
    const int32_t aligned = (in->Length() + 3) & ~3;
    if (aligned >= in->Capacity() || in->Capacity() - aligned < 8) return -1;
    // The tag is compared as bytes in file order.
    if (std::memcmp(in->Data() + aligned + 4, "cprg", 4) != 0) return -1;
    if (aligned + 8 >= in->Capacity()) return -1;
    in->SetLength(aligned + 8);
    int32_t version = 0;
    if (!in->ReadInt32(&version) || version != kChunkVersion)
    {
        // Moves back from the fields already read to the chunk's aligned start.
        in->SetLength(aligned);
        return -1;
    }

    in->ReadString(name);
    chords.MakeEmpty();
    if (!in->AtEnd())
    {
        int32_t count = 0;
        in->ReadInt32(&count);
        if (count > kChordProgressionMaxStoredChords) return -1;
        for (int32_t i = 0; i < count && !in->AtEnd(); ++i)
        {
            auto* chord = new BasicChord();
            chord->Unflatten(in);
            chords.AddItem(chord);
        }
    }
    in->SetLength((in->Length() + 3) & ~3);
    return 0;
}
