#include "model/phrase/PhraseNoteEvent.h"

#include "framework/PBuffer.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/Chunk.h"

#include <cstring>
#include <memory>

namespace
{
// Narrow fields travel widened to 32 bits; reading cuts them back to their width.
template <typename Narrow> Narrow CutTo(int32_t value)
{
    return static_cast<Narrow>(value);
}

constexpr uint16_t kHasCurves = 0x1;
} // namespace

void PhraseNoteEvent::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kPhraseNote, chunk::VersionWidth::Int32, kChunkVersion);
    // A song holds tens of thousands of notes: their fixed fields go out as one block of bytes, in the
    // order and width the single values would have.
    const bool withCurves = HasCurvePoints();
    uint32_t expressionBits = 0;
    std::memcpy(&expressionBits, &expr, sizeof expressionBits);
    const uint32_t words[] = {
        uint32_t(start),
        uint32_t(start_offset),
        uint32_t(length),
        uint32_t(int32_t(note_index)),
        flags,
        uint32_t(int32_t(level)),
        expressionBits,
        uint32_t(int32_t(oct)),
        uint32_t(int32_t(steps)),
        uint32_t(int32_t(semi)),
        uint32_t(int32_t(note_fixed)),
        uint32_t(int32_t(note_rendered)),
        uint32_t(controller_set),
        uint32_t(articulation_set),
        uint32_t(articulation_hash),
        uint32_t(articulation),
        uint32_t(articulation2_hash),
        uint32_t(articulation2),
    };
    constexpr size_t kWords = sizeof words / sizeof words[0];
    uint8_t bytes[kWords * 4 + 2];
    for (size_t i = 0; i < kWords; ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    const uint16_t curveFlag = withCurves ? kHasCurves : 0;
    bytes[kWords * 4] = static_cast<uint8_t>(curveFlag);
    bytes[kWords * 4 + 1] = static_cast<uint8_t>(curveFlag >> 8);
    out->AddBytes(bytes, static_cast<int32_t>(sizeof bytes));
    if (withCurves) curves->Flatten(out);
}

int32_t PhraseNoteEvent::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kPhraseNote, chunk::VersionWidth::Int32, &version)) return -1;
    if (version != kChunkVersion) return -1;

    // The fixed fields in one step when they are all there; field by field otherwise, so a note cut short
    // reads as before (zeros for what is missing, the short read noted).
    constexpr int32_t kFixedBytes = 18 * 4;
    if (in->Remaining() >= kFixedBytes)
    {
        const uint8_t* bytes = in->Data() + in->Length();
        auto word = [&bytes]
        {
            const uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                   uint32_t(bytes[3]) << 24;
            bytes += 4;
            return value;
        };
        auto number = [&word] { return static_cast<int32_t>(word()); };
        start = number();
        start_offset = number();
        length = number();
        note_index = CutTo<int8_t>(number());
        flags = word();
        level = CutTo<int8_t>(number());
        const uint32_t expressionBits = word();
        std::memcpy(&expr, &expressionBits, sizeof expr);
        oct = CutTo<int8_t>(number());
        steps = CutTo<int8_t>(number());
        semi = CutTo<int8_t>(number());
        note_fixed = CutTo<int16_t>(number());
        note_rendered = CutTo<int16_t>(number());
        controller_set = number();
        articulation_set = number();
        articulation_hash = number();
        articulation = number();
        articulation2_hash = number();
        articulation2 = number();
        in->SetLength(in->Length() + kFixedBytes);
    }
    else
    {
        start = chunk::ReadInt32(in);
        start_offset = chunk::ReadInt32(in);
        length = chunk::ReadInt32(in);
        note_index = CutTo<int8_t>(chunk::ReadInt32(in));
        flags = chunk::ReadUInt32(in);
        level = CutTo<int8_t>(chunk::ReadInt32(in));
        expr = chunk::ReadFloat(in);
        oct = CutTo<int8_t>(chunk::ReadInt32(in));
        steps = CutTo<int8_t>(chunk::ReadInt32(in));
        semi = CutTo<int8_t>(chunk::ReadInt32(in));
        note_fixed = CutTo<int16_t>(chunk::ReadInt32(in));
        note_rendered = CutTo<int16_t>(chunk::ReadInt32(in));
        controller_set = chunk::ReadInt32(in);
        articulation_set = chunk::ReadInt32(in);
        articulation_hash = chunk::ReadInt32(in);
        articulation = chunk::ReadInt32(in);
        articulation2_hash = chunk::ReadInt32(in);
        articulation2 = chunk::ReadInt32(in);
    }

    curves.reset();
    if ((chunk::ReadUInt16(in) & kHasCurves) != 0)
    {
        // A note keeps whatever its curve list managed to read: the note itself is intact either way.
        curves = std::make_unique<MIDICCCurveList>();
        curves->Unflatten(in);
    }
    return 0;
}
