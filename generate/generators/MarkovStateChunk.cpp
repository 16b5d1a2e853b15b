// The "MARK" chunk of a MarkovState and the companion that keeps one inside a phrase controller.
#include "generate/generators/MarkovState.h"

#include "generate/generators/MarkovGenerators.h"

#include "framework/PBuffer.h"
#include "model/controller/ControllerCompanion.h"
#include "model/phrase/Chunk.h"

#include <algorithm>
#include <memory>

namespace
{
// The smallest stored sizes of a note and of an ornament: reserving by these keeps a huge stored count from
// allocating more than the bytes could hold.
constexpr int32_t kStoredNoteBytes = 30;
constexpr int32_t kStoredOrnamentBytes = 18;

void WriteMarkovNoteHead(PBuffer& out, const MarkovState::MarkovNote& note)
{
    out.AddInt32(note.step);
    out.AddUInt8(static_cast<uint8_t>(note.chroma));
    out.AddUInt8(static_cast<uint8_t>(note.velocity));
    out.AddInt32(note.length);
    out.AddInt32(note.ioi);
    out.AddInt32(note.pitch);
}

void ReadMarkovNoteHead(PBuffer& in, MarkovState::MarkovNote& note)
{
    note.step = static_cast<int16_t>(chunk::ReadInt32(&in));
    note.chroma = static_cast<int8_t>(chunk::ReadUInt8(&in));
    note.velocity = static_cast<int8_t>(chunk::ReadUInt8(&in));
    note.length = chunk::ReadInt32(&in);
    note.ioi = chunk::ReadInt32(&in);
    note.pitch = static_cast<int16_t>(chunk::ReadInt32(&in));
}

size_t ReserveFor(int32_t count, const PBuffer& in, int32_t bytesEach)
{
    if (count <= 0) return 0;
    return static_cast<size_t>(std::min(count, in.Remaining() / bytesEach));
}

class MarkovCompanion final : public ControllerCompanion
{
public:
    std::unique_ptr<ControllerCompanion> Clone() const override
    {
        return std::make_unique<MarkovCompanion>(*this);
    }
    void Flatten(PBuffer* out) const override { state.Flatten(*out); }
    int32_t Unflatten(PBuffer* in) override { return state.Unflatten(*in); }
    // Each regeneration walks on from where the last one left the generator; a renewal starts it afresh.
    void Renew() override { RandomSeed(&state.rng); }

    MarkovState state;
};

std::unique_ptr<ControllerCompanion> CreateMarkovCompanion()
{
    return std::make_unique<MarkovCompanion>();
}
} // namespace

MarkovState* MarkovStateOf(ControllerCompanion* companion)
{
    auto* markov = dynamic_cast<MarkovCompanion*>(companion);
    return markov != nullptr ? &markov->state : nullptr;
}

std::unique_ptr<ControllerCompanion> NewMarkovCompanion()
{
    return CreateMarkovCompanion();
}

void InstallMarkovStateCompanion()
{
    controller_companions::SetFactory(CompanionKind::Markov, &CreateMarkovCompanion);
}

void MarkovState::Flatten(PBuffer& out) const
{
    chunk::WriteHeader(&out, chunk::kMarkov, chunk::VersionWidth::Byte, kChunkVersion);
    out.AddInt32(longestChain);
    out.AddUInt8(scaleOption);
    out.AddUInt8(chordNotesOption);
    out.AddUInt8(dropOutOfScale);
    out.AddFloat(expectedness);
    out.AddInt32(graceThreshold);
    out.AddInt32(noteRangeLow);
    out.AddInt32(noteRangeHigh);
    out.AddUInt8(velocityEqualization);
    out.AddUInt8(static_cast<uint8_t>(velocityRise));
    out.AddUInt8(static_cast<uint8_t>(velocityFall));
    out.AddFloat(sameStepWeight);
    out.AddFloat(matchScale);
    out.AddFloat(matchRhythm);
    out.AddFloat(matchMelody);
    out.AddInt16(biggestLeap);
    out.AddInt16(allowedRepetitions);
    out.AddUInt8(1);
    out.AddString(structure.String());
    out.AddUInt8(1);
    out.AddInt32(firstChosen);
    out.AddUInt64(seedAtStart.s0);
    out.AddUInt64(seedAtStart.s1);
    out.AddString(sourceName.String());
    out.AddInt32(sourceTracks);
    out.AddInt32(analysisStatus);
    out.AddInt32(static_cast<int32_t>(notes.size()));
    for (const MarkovNote& note : notes)
    {
        WriteMarkovNoteHead(out, note);
        out.AddInt32(note.groupSpan);
        out.AddInt32(note.mainOffset);
        out.AddInt32(static_cast<int32_t>(note.ornaments.size()));
        for (const MarkovNote& ornament : note.ornaments)
            WriteMarkovNoteHead(out, ornament);
    }
    out.AddInt16(rootPitch);
    out.AddInt32(static_cast<int32_t>(scaleIntervals.size()));
    for (const int16_t interval : scaleIntervals)
        out.AddInt16(interval);
}

int32_t MarkovState::Unflatten(PBuffer& in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(&in, chunk::kMarkov, chunk::VersionWidth::Byte, &version)) return -1;
    if (version != 1 && version != 2) return -1;

    longestChain = chunk::ReadInt32(&in);
    scaleOption = chunk::ReadUInt8(&in);
    chordNotesOption = chunk::ReadUInt8(&in);
    dropOutOfScale = chunk::ReadUInt8(&in);
    expectedness = chunk::ReadFloat(&in);
    graceThreshold = chunk::ReadInt32(&in);
    noteRangeLow = static_cast<int16_t>(chunk::ReadInt32(&in));
    noteRangeHigh = static_cast<int16_t>(chunk::ReadInt32(&in));
    velocityEqualization = chunk::ReadUInt8(&in);
    velocityRise = chunk::ReadInt8(&in);
    velocityFall = chunk::ReadInt8(&in);
    sameStepWeight = chunk::ReadFloat(&in);
    matchScale = chunk::ReadFloat(&in);
    matchRhythm = chunk::ReadFloat(&in);
    matchMelody = chunk::ReadFloat(&in);
    if (version >= 2)
    {
        biggestLeap = chunk::ReadInt16(&in);
        allowedRepetitions = chunk::ReadInt16(&in);
    }
    else
    {
        biggestLeap = 12;
        allowedRepetitions = 0;
    }
    if (chunk::ReadUInt8(&in) != 0) chunk::ReadString(&in, structure);
    if (chunk::ReadUInt8(&in) != 0)
    {
        firstChosen = chunk::ReadInt32(&in);
        seedAtStart.s0 = chunk::ReadUInt64(&in);
        seedAtStart.s1 = chunk::ReadUInt64(&in);
        chunk::ReadString(&in, sourceName);
        sourceTracks = chunk::ReadInt32(&in);
        analysisStatus = chunk::ReadInt32(&in);
        // The generator itself is not stored: a state read back walks on from where its last walk began,
        // so every copy read from the same bytes regenerates the same notes.
        if (seedAtStart.s0 != 0 || seedAtStart.s1 != 0) rng = seedAtStart;
    }
    else
    {
        firstChosen = -1;
        RandomSeed(&seedAtStart);
        sourceName.SetTo("");
        sourceTracks = 0;
        analysisStatus = 0;
    }

    notes.clear();
    if (!in.AtEnd())
    {
        const int32_t count = chunk::ReadInt32(&in);
        notes.reserve(ReserveFor(count, in, kStoredNoteBytes));
        // Every note takes bytes, so the loop ends with the data whatever the count claims.
        for (int32_t i = 0; i < count && !in.AtEnd(); ++i)
        {
            MarkovNote& note = notes.emplace_back();
            ReadMarkovNoteHead(in, note);
            note.groupSpan = chunk::ReadInt32(&in);
            note.mainOffset = chunk::ReadInt32(&in);
            const int32_t ornaments = chunk::ReadInt32(&in);
            note.ornaments.reserve(ReserveFor(ornaments, in, kStoredOrnamentBytes));
            for (int32_t k = 0; k < ornaments && !in.AtEnd(); ++k)
                ReadMarkovNoteHead(in, note.ornaments.emplace_back());
        }
    }
    rootPitch = chunk::ReadInt16(&in);
    scaleIntervals.clear();
    if (!in.AtEnd())
    {
        const int32_t count = chunk::ReadInt32(&in);
        scaleIntervals.reserve(ReserveFor(count, in, 2));
        // A lone byte left over holds no interval (and would not move the cursor on).
        for (int32_t i = 0; i < count && in.Remaining() >= 2; ++i)
            scaleIntervals.push_back(chunk::ReadInt16(&in));
    }
    return 0;
}
