#include "model/phrase/PhraseNoteEvent.h"

#include "framework/PBuffer.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/Chunk.h"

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
    out->AddInt32(start);
    out->AddInt32(start_offset);
    out->AddInt32(length);
    out->AddInt32(note_index);
    out->AddUInt32(flags);
    out->AddInt32(level);
    out->AddFloat(expr);
    out->AddInt32(oct);
    out->AddInt32(steps);
    out->AddInt32(semi);
    out->AddInt32(note_fixed);
    out->AddInt32(note_rendered);
    out->AddInt32(controller_set);
    out->AddInt32(articulation_set);
    out->AddInt32(articulation_hash);
    out->AddInt32(articulation);
    out->AddInt32(articulation2_hash);
    out->AddInt32(articulation2);
    const bool withCurves = HasCurvePoints();
    out->AddUInt16(withCurves ? kHasCurves : 0);
    if (withCurves) curves->Flatten(out);
}

int32_t PhraseNoteEvent::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kPhraseNote, chunk::VersionWidth::Int32, &version)) return -1;
    if (version != kChunkVersion) return -1;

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

    curves.reset();
    if ((chunk::ReadUInt16(in) & kHasCurves) != 0)
    {
        // A note keeps whatever its curve list managed to read: the note itself is intact either way.
        curves = std::make_unique<MIDICCCurveList>();
        curves->Unflatten(in);
    }
    return 0;
}
