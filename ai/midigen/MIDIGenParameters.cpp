/*
 * Writes a request's musical settings, seed and program list as a tagged, versioned chunk, reads
 * such a chunk back, and keeps the last seed in one atomic for the process. The chunk holds no
 * field names or offsets, so Write and Read must go through the same fields in the same order and
 * widths, and a change of layout needs a new kChunkVersion. Read does not touch the last seed;
 * that is left to its caller.
 */
#include "ai/midigen/MIDIGenParameters.h"

#include "framework/PBuffer.h"

#include <algorithm>
#include <string_view>

namespace
{
constexpr uint8_t kChunkVersion = 1;
constexpr char kChunkTag[4] = {'O', 'M', 'I', 'M'};
std::atomic<int32_t> gLastSeed{0};
} // namespace

int32_t LastMIDIGenSeed()
{
    return gLastSeed.load();
}

void SetLastMIDIGenSeed(int32_t seed)
{
    gLastSeed.store(seed);
}

void MIDIGenParameters::Write(PBuffer& out) const
{
    out.AddBytes(kChunkTag, 4);
    out.AddUInt8(kChunkVersion);
    out.AddInt32(length);
    out.AddUInt8(key);
    out.AddUInt8(minor);
    out.AddUInt8(numerator);
    out.AddUInt8(denominator_exp);
    out.AddInt16(tempo);
    out.AddUInt8(reuse_seed);
    out.AddInt32(seed);
    out.AddFloat(temperature);
    out.AddFloat(top_p);
    out.AddInt32(top_k);
    // Keeps the count within int16_t: of 40000 programs the first 32767 are written, and the
    // stored count agrees with them.
    const int count = std::min(programs.CountItems(), 0x7FFF);
    out.AddInt16(static_cast<int16_t>(count));
    for (int i = 0; i < count; ++i)
        out.AddUInt8(*programs.ItemAt(i));
    out.AddUInt8(0);
}

int32_t MIDIGenParameters::Read(PBuffer& in)
{
    if (in.AtEnd()) return -1;
    const int32_t start = in.Length();
    char tag[4];
    uint8_t version = 0;
    // The views carry an explicit length of 4 because neither tag array ends in a zero.
    if (!in.ReadBytes(tag, 4) || std::string_view(tag, 4) != std::string_view(kChunkTag, 4) ||
        !in.ReadUInt8(&version) || version != kChunkVersion)
    {
        in.SetLength(start);
        return -1;
    }
    // Fields cut off by the end of the data read as 0, as the reader gives them.
    MIDIGenParameters read;
    in.ReadInt32(&read.length);
    in.ReadUInt8(&read.key);
    in.ReadUInt8(&read.minor);
    in.ReadUInt8(&read.numerator);
    in.ReadUInt8(&read.denominator_exp);
    in.ReadInt16(&read.tempo);
    in.ReadUInt8(&read.reuse_seed);
    in.ReadInt32(&read.seed);
    in.ReadFloat(&read.temperature);
    in.ReadFloat(&read.top_p);
    in.ReadInt32(&read.top_k);
    int16_t count = 0;
    const bool hasCount = in.ReadInt16(&count);
    // Data that ends before the count still succeeds, with an empty program list.
    if (hasCount)
    {
        // A count the chunk cannot hold is a broken chunk, not a short list.
        if (count < 0 || count > in.Remaining())
        {
            in.SetLength(start);
            return -1;
        }
        // A program takes one byte, so the count could be compared with the remaining bytes
        // directly: 5 programs with 3 bytes left were refused above.
        for (int16_t i = 0; i < count; ++i)
        {
            uint8_t program = 0;
            in.ReadUInt8(&program);
            read.programs.Add(program);
        }
        uint8_t closing = 0;
        // The closing byte may be absent, and its value is not looked at.
        if (!in.AtEnd()) in.ReadUInt8(&closing);
    }
    // Copied field by field so that what the chunk does not hold, such as the prompt, model paths
    // and callbacks, keeps its value in this record.
    length = read.length;
    key = read.key;
    minor = read.minor;
    numerator = read.numerator;
    denominator_exp = read.denominator_exp;
    tempo = read.tempo;
    reuse_seed = read.reuse_seed;
    seed = read.seed;
    temperature = read.temperature;
    top_p = read.top_p;
    top_k = read.top_k;
    programs = std::move(read.programs);
    return 0;
}
