#include "theory/BasicChord.h"

#include "framework/PBuffer.h"
#include "theory/ChunkReading.h"
#include "theory/Voicing.h"

#include <algorithm>

namespace
{

constexpr uint8_t kChordChunkVersion = 1;
constexpr uint16_t kHasFingering = 0x0001;

void WriteVoicingTable(PBuffer* out, const VoicingTable& table)
{
    const int size = EncodedVoicingSize(table);
    out->AddInt32(size);
    const int stored = std::min(size, kVoicingTableSize);
    out->AddBytes(table.data(), stored);
    // A table that fills its 64 bytes has no terminator of its own: the chunk gets one.
    if (size > stored) out->AddUInt8(0);
}

void ReadVoicingTable(PBuffer* in, VoicingTable& table)
{
    int32_t size = 0;
    in->ReadInt32(&size);
    table.fill(0);
    if (size >= 1 && size <= kVoicingTableSize)
    {
        in->ReadBytes(table.data(), size);
        // A stored table without its terminator is cut at its last whole entry.
        TerminateVoicingTable(table);
        return;
    }
    // An unusable size leaves the table empty; the data it claims is passed over, never read backwards.
    if (size > 0)
        in->Skip(std::min(size, in->Remaining()));
    else if (size < 0)
        in->Skip(in->Remaining());
}

} // namespace

// The velocity pattern is not written: the layout has no field for it, so a chord made from a file carries
// none and its phrases keep their own velocities.
void BasicChord::Flatten(PBuffer* out) const
{
    if (out == nullptr) return;
    out->AddUInt32(kChordChunkTag);
    out->AddUInt8(kChordChunkVersion);
    out->AppendString(name);
    out->AppendString(shortNames);
    out->AddUInt8(kind);
    out->AddUInt8(degreeMode);
    out->AddInt16(bass);
    out->AddInt16(root);
    out->AddInt8(rootAlteration);
    out->AddInt8(bassAlteration);
    out->AddInt32(octave);
    out->AddInt32(start);
    out->AddInt32(length);
    out->AddUInt8(valid);
    out->AddUInt8(0);
    out->AppendString(voicingPattern);
    WriteInt16List(out, intervals);
    WriteVoicingTable(out, voicingTable);
    out->AddInt32(savedOctave);
    WriteVoicingTable(out, secondaryVoicingTable);
    out->AddUInt16(kHasFingering);
    FlattenFingering(fingering, out);
}

int BasicChord::Unflatten(PBuffer* in)
{
    if (in == nullptr) return -1;
    uint32_t tag = 0;
    uint8_t version = 0;
    if (!in->ReadUInt32(&tag) || tag != kChordChunkTag) return -1;
    if (!in->ReadUInt8(&version) || version != kChordChunkVersion) return -1;

    in->ReadString(name);
    in->ReadString(shortNames);
    in->ReadUInt8(&kind);
    in->ReadUInt8(&degreeMode);
    in->ReadInt16(&bass);
    in->ReadInt16(&root);
    in->ReadInt8(&rootAlteration);
    in->ReadInt8(&bassAlteration);
    in->ReadInt32(&octave);
    in->ReadInt32(&start);
    in->ReadInt32(&length);
    in->ReadUInt8(&valid);
    in->Skip(1);
    PString pattern;
    in->ReadString(pattern);
    // Decoded against the intervals the chord holds now; the stored table replaces the result below.
    SetVoicing(pattern);
    ReadClippedInt16List(in, intervals);
    ReadVoicingTable(in, voicingTable);
    in->ReadInt32(&savedOctave);
    ReadVoicingTable(in, secondaryVoicingTable);
    uint16_t flags = 0;
    in->ReadUInt16(&flags);
    if ((flags & kHasFingering) != 0) UnflattenFingering(fingering, in);
    return 0;
}
