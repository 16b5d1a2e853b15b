#include "theory/GuitarSetup.h"

#include "framework/PBuffer.h"

#include <mutex>

namespace
{

constexpr uint8_t kGuitarSetupChunkVersion = 1;

} // namespace

bool guitar_setup::operator==(const guitar_setup& other) const
{
    if (tuning.stringCount != other.tuning.stringCount) return false;
    for (int s = 0; s < tuning.Strings(); ++s)
        if (tuning.notes[s] != other.tuning.notes[s]) return false;
    return fromFret == other.fromFret && toFret == other.toFret && maxSpread == other.maxSpread &&
           maxFingers == other.maxFingers && sorting == other.sorting && minNotes == other.minNotes &&
           minInterval == other.minInterval;
}

guitar_setup& GetGlobalGuitarSetup()
{
    static guitar_setup setup;
    return setup;
}

namespace
{
std::mutex& GlobalGuitarSetupGuard()
{
    static std::mutex guard;
    return guard;
}

bool TuningUsable(const guitar_tuning& tuning)
{
    if (tuning.stringCount < 1 || tuning.stringCount > kGuitarMaxStrings) return false;
    for (int s = 0; s < tuning.stringCount; ++s)
        if (tuning.notes[s] < 0) return false; // int8_t: 0 … 127 is every non-negative value
    return true;
}

bool Within(int value, int low, int high)
{
    return value >= low && value <= high;
}
} // namespace

guitar_setup CopyGlobalGuitarSetup()
{
    std::lock_guard<std::mutex> lock(GlobalGuitarSetupGuard());
    return GetGlobalGuitarSetup();
}

void SetGlobalGuitarSetup(const guitar_setup& setup)
{
    std::lock_guard<std::mutex> lock(GlobalGuitarSetupGuard());
    guitar_setup& global = GetGlobalGuitarSetup();
    global = SanitiseGuitarSetup(setup, global);
}

bool IsSearchableGuitarSetup(const guitar_setup& setup)
{
    return TuningUsable(setup.tuning) && Within(setup.fromFret, 0, 24) && Within(setup.toFret, 0, 24) &&
           setup.fromFret <= setup.toFret && Within(setup.tuning.capo, 0, 24) &&
           setup.tuning.capo < setup.toFret && Within(setup.maxSpread, 0, 12) &&
           Within(setup.maxFingers, 0, 5) && Within(setup.minNotes, 3, 6) && Within(setup.minInterval, 0, 12);
}

guitar_setup SanitiseGuitarSetup(const guitar_setup& candidate, const guitar_setup& fallback)
{
    guitar_setup out = candidate;
    if (!TuningUsable(out.tuning))
    {
        const int8_t capo = out.tuning.capo;
        out.tuning = fallback.tuning;
        out.tuning.capo = capo;
    }
    if (!Within(out.maxSpread, 0, 12)) out.maxSpread = fallback.maxSpread;
    if (!Within(out.maxFingers, 0, 5)) out.maxFingers = fallback.maxFingers;
    if (!Within(out.minNotes, 3, 6)) out.minNotes = fallback.minNotes;
    if (!Within(out.minInterval, 0, 12)) out.minInterval = fallback.minInterval;
    if (!Within(out.fromFret, 0, 24) || !Within(out.toFret, 0, 24) || out.fromFret > out.toFret)
    {
        out.fromFret = fallback.fromFret;
        out.toFret = fallback.toFret;
    }
    if (!Within(out.tuning.capo, 0, 24) || out.tuning.capo >= out.toFret)
        out.tuning.capo = fallback.tuning.capo < out.toFret ? fallback.tuning.capo : 0;
    return out;
}

void FlattenGuitarSetup(const guitar_setup& setup, PBuffer* out)
{
    if (out == nullptr) return;
    const int strings = setup.tuning.Strings();
    out->AddUInt32(kGuitarSetupChunkTag);
    out->AddUInt8(kGuitarSetupChunkVersion);
    out->AddInt8(static_cast<int8_t>(strings));
    for (int s = 0; s < strings; ++s)
        out->AddInt8(setup.tuning.notes[s]);
    out->AddInt8(setup.tuning.capo);
    out->AddInt8(setup.fromFret);
    out->AddInt8(setup.toFret);
    out->AddInt8(setup.maxSpread);
    out->AddInt8(setup.maxFingers);
    out->AddInt8(setup.minNotes);
    out->AddInt8(setup.minInterval);
    out->AddUInt8(setup.updateAllChords ? 1 : 0);
    out->AddInt32(0);
    out->AddInt16(0);
}

int UnflattenGuitarSetup(guitar_setup& setup, PBuffer* in)
{
    if (in == nullptr) return -1;
    uint32_t tag = 0;
    if (!in->ReadUInt32(&tag) || tag != kGuitarSetupChunkTag || in->AtEnd()) return -1;
    uint8_t version = 0;
    in->ReadUInt8(&version);
    if (version != kGuitarSetupChunkVersion) return -1;

    // Reads at the end of the data give 0 and leave the cursor, so a cut chunk fills its missing fields
    // with zeros.
    int8_t stored = 0;
    in->ReadInt8(&stored);
    const int count = stored < 0 ? 0 : stored;
    const int kept = count < kGuitarMaxStrings ? count : kGuitarMaxStrings;
    guitar_tuning& tuning = setup.tuning;
    for (int s = 0; s < kGuitarMaxStrings; ++s)
    {
        tuning.notes[s] = 0;
        if (s < kept) in->ReadInt8(&tuning.notes[s]);
    }
    if (count > kept) in->Skip(count - kept);
    tuning.stringCount = static_cast<int8_t>(kept);
    in->ReadInt8(&tuning.capo);
    in->ReadInt8(&setup.fromFret);
    in->ReadInt8(&setup.toFret);
    in->ReadInt8(&setup.maxSpread);
    in->ReadInt8(&setup.maxFingers);
    in->ReadInt8(&setup.minNotes);
    in->ReadInt8(&setup.minInterval);
    uint8_t update = 0;
    in->ReadUInt8(&update);
    setup.updateAllChords = update != 0;
    in->Skip(6);
    return 0;
}
