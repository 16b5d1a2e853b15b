#include "generate/recast/RecastStateChunk.h"

#include "framework/PBuffer.h"
#include "generate/recast/RecastEngine.h"
#include "theory/ChordProgression.h"
#include "theory/Signature.h"

#include <algorithm>

namespace
{

namespace recast_section
{
inline constexpr uint16_t kBeatTiming = 0x1;
inline constexpr uint16_t kMarkov = 0x2;
inline constexpr uint16_t kGroove = 0x4;
inline constexpr uint16_t kAll = kBeatTiming | kMarkov | kGroove;
} // namespace recast_section

// Bits of the first of the four words after the options, which every state written before had at 0 and
// which readers that do not know a bit pass over.
namespace recast_state_flag
{
// The Modern division is stored as chosen: its 0 is "1/32", not a field an older state lacks.
inline constexpr int32_t kModernDivisionAsChosen = 0x1;
inline constexpr int32_t kWritten = kModernDivisionAsChosen;
} // namespace recast_state_flag

// Reads in file order; a value the data does not reach reads as 0 and marks the reader short, so that the
// caller can tell the fields a state may lack from those it must hold.
class RecastFieldReader
{
public:
    explicit RecastFieldReader(PBuffer& in) : fIn(in) {}

    int16_t I16()
    {
        int16_t v = 0;
        fShort = !fIn.ReadInt16(&v) || fShort;
        return v;
    }
    int32_t I32()
    {
        int32_t v = 0;
        fShort = !fIn.ReadInt32(&v) || fShort;
        return v;
    }
    float F32()
    {
        float v = 0.0f;
        fShort = !fIn.ReadFloat(&v) || fShort;
        return v;
    }
    bool Short() const { return fShort; }

private:
    PBuffer& fIn;
    bool fShort = false;
};

// The straight timing of a signature: beat i at i beats.
TimingMap EvenRecastTiming(Signature signature)
{
    TimingMap map;
    const auto numerator =
        static_cast<uint8_t>(std::clamp<int>(signature.numerator, 1, TimingMap::kMaxBeats));
    const auto denominator = static_cast<uint8_t>(signature.denominator);
    map.SetSignature(static_cast<uint16_t>(numerator | (denominator << 8)));
    return map;
}

} // namespace

void FlattenRecastState(const RecastEngine& engine, PBuffer& out)
{
    const RecastOptions& o = engine.options;
    out.AddUInt32(kRecastStateTag);
    out.AddInt32(kRecastStateVersion);
    out.AddFloat(o.fTempo);
    for (const int16_t v :
         {o.fChordNoteLow, o.fChordNoteHigh, o.fAllowRepeatedChordNote, o.fMinChordNoteDistance})
        out.AddInt16(v);
    out.AddFloat(o.fVoicingDensity);
    out.AddFloat(o.fVoicingRange);
    out.AddInt16(o.fProgressionChordCount);
    for (const int16_t v : {o.fDisplaceDirection, o.fDisplaceScope, o.fDisplaceCount})
        out.AddInt16(v);
    out.AddInt32(o.fDisplaceOffset);
    for (const int16_t v : {o.fPitchRandomCount, o.fPitchChromatic, o.fPitchOffsetsUp, o.fPitchOffsetsDown})
        out.AddInt16(v);
    out.AddFloat(o.fRhythmRandomness);
    out.AddInt32(o.fSubdivisionMode);
    out.AddInt32(o.fEuclideanOffset);
    for (const int16_t v : {o.fRhythmRepetition, o.fEventLengthMode, o.fRhythmSkip})
        out.AddInt16(v);
    out.AddFloat(o.fAccentRandomAmount);
    out.AddFloat(o.fAccentSpare);
    for (const int16_t v :
         {int16_t{0}, o.fAccentRandomPerNote, o.fAccentEvery, o.fAccentUnit, o.fStrongAccent, o.fWeakAccent})
        out.AddInt16(v);
    out.AddFloat(engine.GetContourFactor());
    out.AddInt16(o.fConnectCount);
    out.AddInt16(o.fConnectPosition);
    out.AddInt32(o.fConnectLength);
    out.AddInt16(o.fSliceCount);
    out.AddInt32(o.fSliceBoundary);
    out.AddInt16(o.fSliceSteps);
    out.AddInt16(o.fSliceNoteMode);
    out.AddFloat(o.fSliceSpare[0]);
    out.AddFloat(o.fSliceSpare[1]);
    for (const int16_t v : {o.fModernDivision, o.fModernLengths, o.fModernEventLength, o.fOrderChange,
                            o.fOrderChangeCount, o.fPairNoteAndRest, o.fShortNoteThreshold, o.fNewChordCount})
        out.AddInt16(v);
    out.AddInt32(recast_state_flag::kWritten);
    for (int k = 1; k < 4; ++k)
        out.AddInt32(0);
    out.AddInt32(engine.GetSignature().ToFlat());

    ChordProgression chords;
    for (const BasicChord& chord : engine.GetChords())
        chords.InsertChord(chord, -1);
    chords.Flatten(&out);
    engine.GetScale().Flatten(&out);
    out.AddUInt8(1);
    engine.GetNotes().Flatten(out);
    out.AddUInt16(recast_section::kAll);
    engine.BeatTiming().Flatten(out);
    engine.Markov().Flatten(out);
    engine.Groove().Flatten(&out);
}

namespace
{
int32_t ReadRecastState(RecastEngine& engine, PBuffer& in, RecastRestoredState& restored)
{
    uint32_t tag = 0;
    int32_t version = 0;
    if (!in.ReadUInt32(&tag) || tag != kRecastStateTag) return -1;
    if (!in.ReadInt32(&version) || version != kRecastStateVersion) return -1;

    RecastOptions& o = engine.options;
    RecastFieldReader r(in);
    o.fTempo = r.F32();
    o.fChordNoteLow = r.I16();
    o.fChordNoteHigh = r.I16();
    o.fAllowRepeatedChordNote = r.I16();
    o.fMinChordNoteDistance = r.I16();
    o.fVoicingDensity = r.F32();
    o.fVoicingRange = r.F32();
    o.fProgressionChordCount = r.I16();
    o.fDisplaceDirection = r.I16();
    o.fDisplaceScope = r.I16();
    o.fDisplaceCount = r.I16();
    o.fDisplaceOffset = r.I32();
    o.fPitchRandomCount = r.I16();
    o.fPitchChromatic = r.I16();
    o.fPitchOffsetsUp = r.I16();
    o.fPitchOffsetsDown = r.I16();
    o.fRhythmRandomness = r.F32();
    o.fSubdivisionMode = r.I32();
    o.fEuclideanOffset = r.I32();
    o.fRhythmRepetition = r.I16();
    o.fEventLengthMode = r.I16();
    o.fRhythmSkip = r.I16();
    // Every stored state reaches the accent block: a chunk that does not is damaged.
    o.fAccentRandomAmount = r.F32();
    o.fAccentSpare = r.F32();
    r.I16(); // reserved
    if (r.Short()) return -1;
    o.fAccentRandomPerNote = r.I16();
    o.fAccentEvery = r.I16();
    o.fAccentUnit = r.I16();
    o.fStrongAccent = r.I16();
    o.fWeakAccent = r.I16();
    engine.SetContourFactor(r.F32());
    o.fConnectCount = r.I16();
    o.fConnectPosition = r.I16();
    o.fConnectLength = r.I32();
    o.fSliceCount = r.I16();
    o.fSliceBoundary = r.I32();
    o.fSliceSteps = r.I16();
    o.fSliceNoteMode = r.I16();
    o.fSliceSpare[0] = r.F32();
    o.fSliceSpare[1] = r.F32();
    // A zero here is no valid choice (older states lack the fields): the default stands in.
    auto nonZero = [](int16_t v, int16_t fallback) { return v == 0 ? fallback : v; };
    // Into the choices' range first, so that a negative division reads as the one the next save writes.
    const auto division = std::clamp<int16_t>(r.I16(), 0, 3);
    o.fModernLengths = nonZero(r.I16(), 30);
    o.fModernEventLength = nonZero(r.I16(), 2);
    o.fOrderChange = r.I16();
    o.fOrderChangeCount = nonZero(r.I16(), 1);
    o.fPairNoteAndRest = r.I16();
    o.fShortNoteThreshold = r.I16();
    o.fNewChordCount = nonZero(r.I16(), 1);
    const int32_t flags = r.I32();
    for (int k = 1; k < 4; ++k)
        r.I32();
    // The division's 0 is a choice ("1/32") only where the state says so; in a state written before, a 0
    // stands for a missing field and the default, "1/16", stands in, as it always did there.
    o.fModernDivision =
        (flags & recast_state_flag::kModernDivisionAsChosen) != 0 ? division : nonZero(division, 1);
    int32_t flatSignature = 0;
    if (!in.ReadInt32(&flatSignature)) return -1;
    const std::optional<Signature> signature = Signature::FromFlat(flatSignature);
    // Only a signature the program can use (and write back): a negative numerator would spoil the chunk's
    // next save, which no reader takes.
    if (!signature || !signature->IsValid()) return -1;
    engine.SetSignature(*signature);

    ChordProgression chords;
    if (chords.Unflatten(&in) != 0) return -1;
    restored.chords.clear();
    for (int k = 0; k < chords.CountChords(); ++k)
        if (const BasicChord* chord = chords.GetChord(k)) restored.chords.push_back(*chord);
    if (restored.scale.Unflatten(&in) != 0) return -1;

    restored.hasNotes = false;
    uint16_t sections = 0;
    uint8_t present = 0;
    if (in.ReadUInt8(&present) && present == 1)
    {
        restored.hasNotes = restored.notes.Unflatten(in) == 0;
        if (restored.hasNotes && !in.ReadUInt16(&sections)) sections = 0;
    }
    else if (present == 0 && !in.ReadUInt16(&sections))
        sections = 0;

    if ((sections & recast_section::kBeatTiming) != 0)
    {
        if (engine.BeatTiming().Unflatten(in) != 0) return -1;
    }
    else
        engine.BeatTiming() = EvenRecastTiming(*signature);
    if ((sections & recast_section::kMarkov) != 0)
    {
        if (engine.Markov().Unflatten(in) != 0) return -1;
    }
    else
        engine.Markov() = MarkovState();
    if ((sections & recast_section::kGroove) != 0)
    {
        if (engine.Groove().Unflatten(&in) != 0) return -1;
    }
    else
        engine.Groove() = GrooveSettings();
    return 0;
}
} // namespace

int32_t UnflattenRecastState(RecastEngine& engine, PBuffer& in, RecastRestoredState& restored)
{
    const int32_t result = ReadRecastState(engine, in, restored);
    // Whatever was read, the rhythm choices come into range here, on every road a stored state takes to
    // the page or a recast (a composition opened while the page is open, a saved state, the host's state):
    // a damaged count of thousands of displacements would otherwise run in full.
    engine.options.ClampRhythmChoices();
    return result;
}

void ApplyRecastState(RecastEngine& engine, const RecastRestoredState& restored)
{
    engine.SetChords(restored.chords);
    if (restored.scale.IsValid()) engine.SetScale(restored.scale);
    if (restored.hasNotes)
        engine.LoadFromNoteList(restored.notes);
    else
        engine.ResetToEmpty();
}
