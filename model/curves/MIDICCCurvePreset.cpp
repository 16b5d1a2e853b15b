#include "model/curves/MIDICCCurvePreset.h"

#include "framework/PBuffer.h"
#include "library/Database2.h"

MIDICCCurvePreset::MIDICCCurvePreset() = default;

MIDICCCurvePresetDB* GetMIDICCCurvePresetDB()
{
    return MIDICCCurvePresetDB::Current();
}

int32_t MIDICCCurvePreset::Unflatten(PBuffer* in)
{
    if (in == nullptr || in->AtEnd()) return record_result::kSkip;
    int32_t tag = 0;
    if (!in->ReadInt32(&tag) || tag != kChunkTag || in->AtEnd()) return record_result::kSkip;
    uint8_t version = 0;
    if (!in->ReadUInt8(&version) || version != kVersion) return record_result::kSkip;

    in->ReadString(name);
    in->ReadString(group);
    in->ReadString(tags);
    in->ReadFloat(&rangeLow);
    in->ReadFloat(&rangeHigh);
    workingLow = rangeLow;
    workingHigh = rangeHigh;
    // The readers take zeros for missing data: a chunk cut short is not the preset.
    if (curve.Unflatten(in) != 0 || in->RanShort()) return record_result::kSkip;
    // The editor drags from the saved positions: a fresh preset starts from where its points are.
    for (int i = 0; i < curve.CountPoints(); ++i)
    {
        MIDICCPoint* point = curve.MutablePointAt(i);
        point->savedTick = point->tick;
        point->savedValue = point->value;
    }
    return 0;
}

void MIDICCCurvePreset::Flatten(PBuffer* out) const
{
    if (out == nullptr) return;
    out->AddInt32(kChunkTag);
    out->AddUInt8(kVersion);
    out->AddString(name.String());
    out->AddString(group.String());
    out->AddString(tags.String());
    out->AddFloat(rangeLow);
    out->AddFloat(rangeHigh);
    curve.Flatten(out);
}
