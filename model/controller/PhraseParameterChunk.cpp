#include "model/controller/PhraseParameter.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

namespace
{
constexpr uint32_t kParameterTag = FourCC("p_ct");
// Versions 1 and 2 kept the envelope as bare points: tick, value and four unused bytes each.
constexpr int32_t kLegacyPointSize = 12;

bool HoldsRhythmText(int32_t kind)
{
    return kind == parameter_kind::kRhythmDrop;
}

bool HoldsSelectionText(int32_t kind)
{
    return kind == parameter_kind::kNoteSelection || kind == parameter_kind::kNoteSelectionWide;
}
} // namespace

void PhraseParameter::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, kParameterTag, chunk::VersionWidth::Int32, kChunkVersion);
    out->AddUInt32(flags & kStoredFlags);
    out->AddUInt64(random_state.s0);
    out->AddUInt64(random_state.s1);
    out->AddFloat(range_lo);
    out->AddFloat(range_hi);
    out->AddFloat(range2_lo);
    out->AddFloat(range2_hi);
    out->AddInt32(int_value);
    out->AddFloat(value);
    out->AddFloat(value2);
    out->AddFloat(value3);
    out->AddInt32(kind);
    if (HoldsRhythmText(kind))
    {
        out->AddUInt8(1);
        out->AddString(text_min.String());
    }
    else
    {
        out->AddUInt8(0);
    }
    if (HoldsSelectionText(kind))
    {
        out->AddUInt8(1);
        out->AddString(format.String());
    }
    else
    {
        out->AddUInt8(0);
    }
    curve.Flatten(out);
    out->AddUInt16(0);
}

int32_t PhraseParameter::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    // A tag without the version word behind it is refused like a wrong tag.
    if (in == nullptr || in->Remaining() < 8) return -1;
    if (!chunk::ReadHeader(in, kParameterTag, chunk::VersionWidth::Int32, &version)) return -1;
    if (version < 1 || version > kChunkVersion) return -1;

    const uint32_t stored = chunk::ReadUInt32(in);
    uint32_t kept = stored & kSingleValue;
    if ((stored & kEnvelopeShown) != 0 && (envelope_flags & (kEditSwitchesToSingle | kOffersEnvelope)) != 0)
        kept |= kEnvelopeShown;
    flags = (flags & ~kStoredFlags) | kept;

    random_state.s0 = chunk::ReadUInt64(in);
    random_state.s1 = chunk::ReadUInt64(in);
    range_lo = chunk::ReadFloat(in);
    range_hi = chunk::ReadFloat(in);
    range2_lo = chunk::ReadFloat(in);
    range2_hi = chunk::ReadFloat(in);
    int_value = chunk::ReadInt32(in);
    value = chunk::ReadFloat(in);
    value2 = chunk::ReadFloat(in);
    value3 = chunk::ReadFloat(in);

    // Older files kept "lastnote" in another coding; value3 2 marks the converted form.
    if (key == "lastnote" && value3 == 0.0f)
    {
        value3 = 2.0f;
        value += 3.0f;
    }

    if (version == 1)
    {
        // No stored kind and no presence bytes: the template's kind says which text follows.
        if (HoldsRhythmText(kind)) chunk::ReadString(in, text_min);
        if (kind == parameter_kind::kNoteSelection) chunk::ReadString(in, format);
    }
    else
    {
        chunk::ReadInt32(in); // the stored kind; the template's holds
        if (chunk::ReadUInt8(in) != 0) chunk::ReadString(in, text_min);
        if (chunk::ReadUInt8(in) != 0) chunk::ReadString(in, format);
    }

    curve.RemoveAllPoints();
    curve.InvalidateRenderCache();
    // A strum pattern's steps and a slice formula's entries keep their order: their ticks are string words
    // and slice numbers, not times.
    const bool sequence = kind == parameter_kind::kStrumPattern || kind == parameter_kind::kSliceFormula;
    if (version == kChunkVersion)
    {
        if (curve.Unflatten(in, sequence) != 0) return -1;
    }
    else
    {
        const int32_t count = chunk::ReadInt32(in);
        if (count < 0 || count > in->Remaining() / kLegacyPointSize) return -1;
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t tick = chunk::ReadInt32(in);
            const float point = chunk::ReadFloat(in);
            chunk::ReadInt32(in);
            if (sequence)
            {
                MIDICCPoint entry;
                entry.tick = tick;
                entry.value = point;
                curve.AppendPoint(entry);
            }
            else
            {
                curve.AddPoint(tick, point, 1.0f, 0);
            }
        }
    }
    chunk::ReadUInt16(in);
    return 0;
}
