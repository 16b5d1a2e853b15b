#pragma once

#include "framework/PString.h"
#include "library/GenericDBT.h"
#include "model/curves/MIDICCCurve.h"

#include <cstdint>

class PBuffer;

// A named controller-curve shape that the user inserts into a controller lane: the curve, the value range
// it was made for and its record's items. Stored as a 'cccp' chunk in the "vqCC" files of the
// "CCEnvelopePresets" library folder.
class MIDICCCurvePreset
{
public:
    MIDICCCurvePreset();

    // 0, or record_result::kSkip for a missing or wrong tag, nothing after the tag, a version other than 1,
    // a curve that does not read, or data that ends before the chunk does.
    int32_t Unflatten(PBuffer* in);
    void Flatten(PBuffer* out) const;

    PString name;
    PString group;
    PString tags; // the record's items as text, filled just before the record is written
    float rangeLow = 0.0f;
    float rangeHigh = 1.0f;
    // Copies of the stored range, set whenever the preset is made or read; not stored.
    float workingLow = 0.0f;
    float workingHigh = 1.0f;
    MIDICCCurve curve{midicc::kNone};

    static constexpr int32_t kChunkTag = 0x63636370; // "pccc" in the file
    static constexpr uint8_t kVersion = 1;
    static constexpr const char* kExtension = "vqCC";
    static constexpr const char* kFolderName = "CCEnvelopePresets";
    // The group of the pitch-bend presets, which the library loader rebuilds when they are missing.
    static constexpr const char* kPresetGroup = "Pitch Bend";
};

using MIDICCCurvePresetDB = GenericDBT<MIDICCCurvePreset>;

// The program's controller-curve preset library; null when there is none.
MIDICCCurvePresetDB* GetMIDICCCurvePresetDB();
