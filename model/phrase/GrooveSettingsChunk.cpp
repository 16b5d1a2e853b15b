#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"
#include "model/phrase/GrooveSettings.h"

#include <type_traits>

namespace
{
constexpr int32_t kGrooveVersion = 0;

// Reads the fields in order; once one does not wholly fit, it and every later field read as zero. The
// plain chunk rule would leave the cursor on the cut field and let the narrower fields after it pick up its
// stray bytes.
class FieldReader
{
public:
    explicit FieldReader(PBuffer* in) : fIn(in) {}

    template <typename T> T Read()
    {
        if (fShort || fIn->Remaining() < static_cast<int32_t>(sizeof(T)))
        {
            fShort = true;
            return T{};
        }
        if constexpr (sizeof(T) == 1)
            return static_cast<T>(chunk::ReadUInt8(fIn));
        else if constexpr (std::is_same_v<T, float>)
            return chunk::ReadFloat(fIn);
        else if constexpr (sizeof(T) == 2)
            return static_cast<T>(chunk::ReadUInt16(fIn));
        else if constexpr (sizeof(T) == 4)
            return static_cast<T>(chunk::ReadUInt32(fIn));
        else
            return static_cast<T>(chunk::ReadUInt64(fIn));
    }

    RandomState ReadRandom()
    {
        RandomState state;
        state.s0 = Read<uint64_t>();
        state.s1 = Read<uint64_t>();
        return state;
    }

private:
    PBuffer* fIn;
    bool fShort = false;
};

void WriteRandom(PBuffer* out, const RandomState& state)
{
    out->AddUInt64(state.s0);
    out->AddUInt64(state.s1);
}
} // namespace

void GrooveSettings::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kGroove, chunk::VersionWidth::Int32, kGrooveVersion);

    out->AddUInt8(shift_mode);
    out->AddUInt8(keep_pre_rest);
    out->AddUInt8(include_first);
    out->AddUInt8(aux_flag_a);

    out->AddFloat(offset_amount);
    WriteRandom(out, offset_random);
    out->AddInt32(offset_max);
    out->AddUInt8(offset_direction);
    out->AddInt32(offset_snap);

    out->AddFloat(pick_offset_amount);
    WriteRandom(out, pick_offset_random);
    out->AddUInt32(left_offsets);
    out->AddUInt32(right_offsets);
    out->AddUInt8(keep_rests);
    out->AddUInt8(aux_flag_b);

    out->AddFloat(length_amount);
    WriteRandom(out, length_random);
    out->AddInt32(length_value);
    out->AddInt32(length_snap);
    out->AddUInt8(length_mode);
    out->AddUInt8(adjust_following);
    out->AddUInt8(aux_flag_c);

    out->AddFloat(rest_amount);
    WriteRandom(out, rest_random);
    out->AddInt32(rest_value);
    out->AddInt32(rest_snap);
    out->AddUInt8(rest_mode);

    out->AddFloat(pick_rest_amount);
    WriteRandom(out, pick_rest_random);
    out->AddUInt32(rest_choices);

    out->AddFloat(split_amount);
    WriteRandom(out, split_random);
    out->AddInt32(split_division);
    out->AddUInt8(split_choice);

    out->AddFloat(join_amount);
    WriteRandom(out, join_random);
    out->AddUInt8(join_choice);

    out->AddFloat(swing);
    out->AddInt32(swing_division);
    out->AddFloat(accent_quarter);
    out->AddFloat(accent_eighth);
    out->AddFloat(accent_sixteenth);

    out->AddFloat(humanize_position);
    out->AddFloat(humanize_length);
    out->AddFloat(humanize_velocity);
    WriteRandom(out, humanize_random);

    out->AddUInt16(0);
}

int32_t GrooveSettings::Unflatten(PBuffer* in)
{
    if (in == nullptr || in->AtEnd()) return -1;
    // A chunk that ends right after its tag is the one kind that is still read: every field then reads as 0.
    if (in->Remaining() < 4 || !chunk::NextTagIs(in, chunk::kGroove)) return -1;
    in->SetLength(in->Length() + 4);
    FieldReader read(in);
    if (read.Read<int32_t>() != kGrooveVersion) return -1;

    // Read into a copy so that a refused chunk leaves these settings as they were; the copy keeps the one
    // field the chunk does not hold.
    GrooveSettings r = *this;

    r.shift_mode = read.Read<uint8_t>();
    r.keep_pre_rest = read.Read<uint8_t>();
    r.include_first = read.Read<uint8_t>();
    r.aux_flag_a = read.Read<uint8_t>();

    r.offset_amount = read.Read<float>();
    r.offset_random = read.ReadRandom();
    r.offset_max = read.Read<int32_t>();
    r.offset_direction = read.Read<uint8_t>();
    r.offset_snap = read.Read<int32_t>();

    r.pick_offset_amount = read.Read<float>();
    r.pick_offset_random = read.ReadRandom();
    r.left_offsets = read.Read<uint32_t>();
    r.right_offsets = read.Read<uint32_t>();
    r.keep_rests = read.Read<uint8_t>();
    r.aux_flag_b = read.Read<uint8_t>();

    r.length_amount = read.Read<float>();
    r.length_random = read.ReadRandom();
    r.length_value = read.Read<int32_t>();
    r.length_snap = read.Read<int32_t>();
    r.length_mode = read.Read<uint8_t>();
    r.adjust_following = read.Read<uint8_t>();
    r.aux_flag_c = read.Read<uint8_t>();

    r.rest_amount = read.Read<float>();
    r.rest_random = read.ReadRandom();
    r.rest_value = read.Read<int32_t>();
    r.rest_snap = read.Read<int32_t>();
    r.rest_mode = read.Read<uint8_t>();

    r.pick_rest_amount = read.Read<float>();
    r.pick_rest_random = read.ReadRandom();
    r.rest_choices = read.Read<uint32_t>();

    r.split_amount = read.Read<float>();
    r.split_random = read.ReadRandom();
    r.split_division = read.Read<int32_t>();
    r.split_choice = read.Read<uint8_t>();

    r.join_amount = read.Read<float>();
    r.join_random = read.ReadRandom();
    r.join_choice = read.Read<uint8_t>();

    r.swing = read.Read<float>();
    r.swing_division = read.Read<int32_t>();
    r.accent_quarter = read.Read<float>();
    r.accent_eighth = read.Read<float>();
    r.accent_sixteenth = read.Read<float>();

    r.humanize_position = read.Read<float>();
    r.humanize_length = read.Read<float>();
    r.humanize_velocity = read.Read<float>();
    r.humanize_random = read.ReadRandom();

    read.Read<uint16_t>(); // closing word, skipped when present

    *this = r;
    return 0;
}
