#include "generate/generators/MotiveOptions.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

#include <algorithm>
#include <cmath>

namespace
{
float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// A value moved by up to h either way.
float Nudge(float value, float h, RandomState* rng)
{
    return Clamp01(value - h + RandomDouble(rng) * 2.0f * h);
}

// Version 1 stores a seed as two int32, the high half first; both words of the seed are that value.
RandomState ReadVersion1Seed(PBuffer* in)
{
    const uint64_t high = chunk::ReadUInt32(in);
    const uint64_t low = chunk::ReadUInt32(in);
    const uint64_t word = (high << 32) | low;
    return {word, word};
}

bool ReadWordPresent(PBuffer* in, int32_t* value)
{
    if (in->Remaining() < 4) return false;
    *value = chunk::ReadInt32(in);
    return true;
}
} // namespace

// ---- MelodyOptions

void MelodyOptions::Randomize(float amount)
{
    if (amount >= 1.0f)
    {
        steps = RandomDouble(&rng);
        repetition = RandomDouble(&rng) * 0.7f;
        returning = RandomDouble(&rng) * 0.7f;
        if (repetition + returning < 1.0f)
        {
            if (repetition > returning)
                repetition = 1.0f - returning;
            else
                returning = 1.0f - repetition;
        }
        after_leap = static_cast<int32_t>(RandomDouble(&rng) * 4.99f);
        for (int i = 0; i < 6; ++i)
            leap_up_weights[static_cast<size_t>(i)] = RandomDouble(&rng);
        for (int i = 0; i < 6; ++i)
            leap_down_weights[static_cast<size_t>(i)] = RandomDouble(&rng);
        const int up = static_cast<int>(RandomDouble(&rng) * 4.99f + 3.0f);
        for (int i = up - 2; i < kLeapCount; ++i)
            leap_up_weights[static_cast<size_t>(i)] = 0.0f;
        const int down = static_cast<int>(RandomDouble(&rng) * 4.99f + 3.0f);
        for (int i = down - 2; i < kLeapCount; ++i)
            leap_down_weights[static_cast<size_t>(i)] = 0.0f;
        return;
    }
    const float h = amount * 0.5f;
    steps = Nudge(steps, h, &rng);
    repetition = Nudge(repetition, h, &rng);
    returning = Nudge(returning, h, &rng);
    const float leap = static_cast<float>(after_leap) - 2.0f * amount + RandomDouble(&rng) * 4.0f * amount;
    after_leap = static_cast<int32_t>(std::clamp(std::isnan(leap) ? 0.0f : leap, 0.0f, 4.0f));
    for (float& weight : leap_up_weights)
        weight = Nudge(weight, h, &rng);
    for (float& weight : leap_down_weights)
        weight = Nudge(weight, h, &rng);
}

void MelodyOptions::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kMelodyOptions, chunk::VersionWidth::Int32, kChunkVersion);
    out->AddFloat(steps);
    out->AddFloat(repetition);
    out->AddFloat(returning);
    out->AddInt32(reserved);
    out->AddInt32(after_leap);
    out->AddUInt64(seed.s0);
    out->AddUInt64(seed.s1);
    out->AddInt32(scale_size);
    out->AddInt32(static_cast<int32_t>(start_notes));
    out->AddInt32(chord_options);
    for (int i = 0; i < 3; ++i)
        out->AddInt32(0);
    out->AddInt32(kLeapCount);
    for (const float weight : leap_up_weights)
        out->AddFloat(weight);
    for (const float weight : leap_down_weights)
        out->AddFloat(weight);
    for (const float weight : scale_note_weights)
        out->AddFloat(weight);
}

int32_t MelodyOptions::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kMelodyOptions, chunk::VersionWidth::Int32, &version)) return -1;
    if (version != 1 && version != 2) return -1;

    // Read into a copy: a refused chunk leaves these options as they were.
    MelodyOptions read = *this;
    read.steps = chunk::ReadFloat(in);
    read.repetition = chunk::ReadFloat(in);
    read.returning = chunk::ReadFloat(in);
    read.reserved = chunk::ReadInt32(in);
    read.after_leap = chunk::ReadInt32(in);
    if (version == 1)
    {
        read.seed = ReadVersion1Seed(in);
    }
    else
    {
        read.seed.s0 = chunk::ReadUInt64(in);
        read.seed.s1 = chunk::ReadUInt64(in);
    }
    read.scale_size = chunk::ReadInt32(in);
    read.start_notes = chunk::ReadUInt32(in);
    read.chord_options = chunk::ReadInt32(in);
    if (read.chord_options == 0) read.chord_options = kDefaultChordOptions;
    for (int i = 0; i < 3; ++i)
    {
        int32_t zero = 0;
        if (!ReadWordPresent(in, &zero)) return -1;
    }
    int32_t count = 0;
    if (!ReadWordPresent(in, &count) || count <= 0) return -1;
    auto readWeights = [&](float* weights, int32_t size)
    {
        // Values beyond the table are skipped; the data's end stops the loop whatever the count claims.
        for (int32_t i = 0; i < count && in->Remaining() >= 4; ++i)
        {
            const float value = chunk::ReadFloat(in);
            if (i < size) weights[i] = value;
        }
    };
    readWeights(read.leap_up_weights.data(), kLeapCount);
    readWeights(read.leap_down_weights.data(), kLeapCount);
    for (float& weight : read.scale_note_weights)
        weight = chunk::ReadFloat(in);
    *this = std::move(read);
    return 0;
}

// ---- RhythmOptions

void RhythmOptions::Randomize(float amount)
{
    if (amount >= 1.0f)
    {
        density = RandomDouble(&rng);
        method = RandomIndex(2, nullptr) == 0 ? kSubdivision : kWeightedRandom;
        randomness = RandomDouble(&rng);
        return;
    }
    const float h = amount * 0.5f;
    density = Nudge(density, h, &rng);
    randomness = Nudge(randomness, h, &rng);
}

void RhythmOptions::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kRhythmOptions, chunk::VersionWidth::Int32, kChunkVersion);
    out->AddFloat(density);
    out->AddInt32(method);
    out->AddFloat(randomness);
    out->AddUInt64(seed.s0);
    out->AddUInt64(seed.s1);
    out->AddInt32(sixteenths);
    for (int i = 0; i < 3; ++i)
        out->AddInt32(0);
}

int32_t RhythmOptions::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kRhythmOptions, chunk::VersionWidth::Int32, &version)) return -1;
    if (version != 1 && version != 2) return -1;
    density = chunk::ReadFloat(in);
    method = chunk::ReadInt32(in);
    randomness = chunk::ReadFloat(in);
    if (version == 1)
    {
        seed = ReadVersion1Seed(in);
    }
    else
    {
        seed.s0 = chunk::ReadUInt64(in);
        seed.s1 = chunk::ReadUInt64(in);
    }
    sixteenths = chunk::ReadInt32(in);
    for (int i = 0; i < 3; ++i)
        chunk::ReadInt32(in);
    return 0;
}

// ---- motives

NoteListWithOptions::NoteListWithOptions(std::unique_ptr<NoteList> list) : notes(std::move(list))
{
    if (!notes) notes = std::make_unique<NoteList>();
}

NoteListWithOptions::NoteListWithOptions(const NoteListWithOptions& other)
    : notes(std::make_unique<NoteList>(other.notes ? *other.notes : NoteList())), melody(other.melody),
      rhythm(other.rhythm), generated(other.generated)
{
}

void FlattenMotives(const std::vector<std::unique_ptr<NoteListWithOptions>>& motives, PBuffer* out)
{
    for (const auto& motive : motives)
    {
        motive->notes->Flatten(out);
        motive->rhythm.Flatten(out);
        motive->melody.Flatten(out);
    }
}

int32_t UnflattenMotives(std::vector<std::unique_ptr<NoteListWithOptions>>& motives, int32_t count,
                         PBuffer* in)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // Each motive's chunks take bytes: a count beyond the data ends at a refused chunk.
        auto motive = std::make_unique<NoteListWithOptions>(nullptr);
        if (motive->notes->Unflatten(in) != 0) return -1;
        if (motive->rhythm.Unflatten(in) != 0) return -1;
        if (motive->melody.Unflatten(in) != 0) return -1;
        motives.push_back(std::move(motive));
    }
    return 0;
}
