/*
 * Writes the accent model to a byte buffer and reads it back in one fixed order: header, scalars,
 * random state, join settings, layers, preset names, custom patterns. The two methods must change
 * together, and a new layout needs a new kChunkVersion so that older chunks are refused rather
 * than misread. Presets travel by name and become table pointers again through
 * FindRhythmLabPreset.
 */
#include "generate/generators/RhythmLabModel.h"

#include "framework/PBuffer.h"
#include "framework/PString.h"
#include "model/phrase/Chunk.h"

namespace
{
constexpr uint32_t kTag = FourCC("SupR");
} // namespace

void SuperRhythm::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, kTag, chunk::VersionWidth::Byte, kChunkVersion);
    out->AddInt32(length);
    out->AddInt32(note_count);
    out->AddFloat(expectedness);
    out->AddUInt64(random_state.s0);
    out->AddUInt64(random_state.s1);
    out->AddUInt8(kLayerCount);
    for (int join = 0; join < kLayerCount - 1; ++join)
    {
        out->AddUInt8(operators[static_cast<size_t>(join)]);
        out->AddUInt8(level_modes[static_cast<size_t>(join)]);
    }
    for (const PhraseNoteList& layer : layers)
        layer.Flatten(*out);
    for (const RhythmLabPreset* preset : presets)
    {
        // Null is stored as an empty string, which Unflatten turns back into null. The size is
        // passed because a string_view does not promise a terminator.
        const PString name = preset != nullptr
                                 ? PString(preset->name.data(), static_cast<int>(preset->name.size()))
                                 : PString();
        out->AddString(name.String());
    }
    for (const PhraseNoteList& pattern : custom_patterns)
        pattern.Flatten(*out);
}

int32_t SuperRhythm::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, kTag, chunk::VersionWidth::Byte, &version)) return -1;
    if (version != kChunkVersion) return -1;

    // Read into a scratch model: a chunk that is refused half-way leaves this one as it was.
    SuperRhythm read;
    read.length = chunk::ReadInt32(in);
    read.note_count = chunk::ReadInt32(in);
    read.expectedness = chunk::ReadFloat(in);
    read.random_state.s0 = chunk::ReadUInt64(in);
    read.random_state.s1 = chunk::ReadUInt64(in);
    const int layerCount = chunk::ReadUInt8(in);
    if (layerCount > kLayerCount) return -1;
    // A count of 3 reads two pairs; 1 or 0 reads none and keeps the constructor's values.
    for (int join = 0; join < layerCount - 1; ++join)
    {
        read.operators[static_cast<size_t>(join)] = chunk::ReadUInt8(in);
        read.level_modes[static_cast<size_t>(join)] = chunk::ReadUInt8(in);
    }
    for (PhraseNoteList& layer : read.layers)
        if (layer.Unflatten(*in) != 0) return -1;
    for (const RhythmLabPreset*& preset : read.presets)
    {
        PString name;
        chunk::ReadString(in, name);
        // An unknown name does not fail the load but yields the first preset, so renaming a table
        // entry redirects models stored under the old name.
        preset = name.IsEmpty() ? nullptr : &FindRhythmLabPreset(name.View());
    }
    for (PhraseNoteList& pattern : read.custom_patterns)
        if (pattern.Unflatten(*in) != 0) return -1;

    *this = std::move(read);
    return 0;
}
