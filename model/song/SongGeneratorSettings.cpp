#include "model/song/Song.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"

#include <bit>
#include <memory>

namespace
{
constexpr uint32_t kGeneratorSettingsTag = FourCC("sngi");
constexpr int32_t kGeneratorSettingsVersion = 1;
// The smallest stored progression: its size word, tag, version and an empty name.
constexpr int32_t kMinProgressionChunkSize = 13;

// Reads the signature's flat form; a value without the marker byte leaves signature as it was.
void ReadSignature(PBuffer* in, TimeSignature& signature)
{
    const uint32_t flat = chunk::ReadUInt32(in);
    if ((flat >> 24) != 1) return;
    signature = TimeSignature(static_cast<int8_t>(flat & 0xFF), static_cast<uint8_t>(flat >> 8));
}
} // namespace

int32_t Song::FlattenGeneratorSettings(PBuffer& out) const
{
    const CompositionGeneratorSettings& g = generatorSettings;
    chunk::WriteHeader(&out, kGeneratorSettingsTag, chunk::VersionWidth::Byte, kGeneratorSettingsVersion);
    out.AddInt32(g.workflow);
    out.AddInt32(g.melodyTrackId);
    out.AddInt32(g.lengthInBars);
    out.AddUInt8(static_cast<uint8_t>(g.signature.numerator));
    out.AddUInt8(g.signature.denominator);
    out.AddUInt8(0);
    out.AddUInt8(1);
    out.AddInt32(g.target);
    out.AddInt32(g.masterTrackGeneration);
    out.AddInt32(g.progressionSource);
    out.AddInt32(g.options);
    out.AddUInt32(std::bit_cast<uint32_t>(g.tempo));
    out.AppendString(g.chordRulesName);
    out.AddInt32(g.chordCount);
    out.AddUInt32(std::bit_cast<uint32_t>(g.diversity));
    out.AddInt32(g.keepHarmonicRhythm);
    out.AddInt32(g.allowReturning);
    out.AddUInt64(g.state1);
    out.AddUInt64(g.state2);
    out.AddInt32(g.repeatCount);
    g.scale.Flatten(&out);
    out.AddInt32(g.progressions.CountItems());
    for (const ChordProgression* progression : g.progressions)
        progression->Flatten(&out);
    out.AddInt16(0);
    return 0;
}

int32_t Song::UnflattenGeneratorSettings(PBuffer& in)
{
    if (in.AtEnd()) return -1;
    int32_t version = 0;
    if (!chunk::ReadHeader(&in, kGeneratorSettingsTag, chunk::VersionWidth::Byte, &version) ||
        version != kGeneratorSettingsVersion)
        return -1;

    // Read aside and taken as a whole, so a refused nested chunk leaves the song's settings as they were.
    // The signature and the scale keep their values when the data does not give new ones.
    CompositionGeneratorSettings g;
    g.signature = generatorSettings.signature;
    g.scale = generatorSettings.scale;

    g.workflow = chunk::ReadInt32(&in);
    g.melodyTrackId = chunk::ReadInt32(&in);
    g.lengthInBars = chunk::ReadInt32(&in);
    ReadSignature(&in, g.signature);
    g.target = chunk::ReadInt32(&in);
    g.masterTrackGeneration = chunk::ReadInt32(&in);
    g.progressionSource = chunk::ReadInt32(&in);
    g.options = chunk::ReadInt32(&in);
    g.tempo = std::bit_cast<float>(chunk::ReadUInt32(&in));
    char rulesName[CompositionGeneratorSettings::kMaxRulesNameLength + 1] = {};
    in.ReadString(rulesName, sizeof rulesName);
    g.chordRulesName.SetTo(rulesName);
    g.chordCount = chunk::ReadInt32(&in);
    g.diversity = std::bit_cast<float>(chunk::ReadUInt32(&in));
    g.keepHarmonicRhythm = chunk::ReadInt32(&in);
    g.allowReturning = chunk::ReadInt32(&in);
    g.state1 = chunk::ReadUInt64(&in);
    g.state2 = chunk::ReadUInt64(&in);
    g.repeatCount = chunk::ReadInt32(&in);

    if (!in.AtEnd() && g.scale.Unflatten(&in) != 0) return -1;

    int32_t count = 0;
    if (chunk::PeekInt32(&in, &count))
    {
        chunk::ReadInt32(&in);
        if (count < 0 || count > in.Remaining() / kMinProgressionChunkSize) return -1;
        for (int32_t i = 0; i < count; ++i)
        {
            auto progression = std::make_unique<ChordProgression>();
            if (progression->Unflatten(&in) != 0) return -1;
            g.progressions.AddItem(progression.release());
        }
    }
    if (in.Remaining() >= 2) in.Skip(2);

    generatorSettings = std::move(g);
    return 0;
}
