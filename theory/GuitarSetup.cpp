#include "theory/GuitarSetup.h"

#include "framework/PBuffer.h"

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
