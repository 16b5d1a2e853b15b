#include "playback/VocalProcessorSettings.h"

#include "framework/PBuffer.h"

void VocalProcessorSettings::Flatten(PBuffer* out) const
{
    if (out == nullptr) return;
    out->AddInt32(kChunkTag);
    out->AddUInt8(kVersion);
    out->AddUInt8(polyphonic);
    out->AddFloat(noteOnThreshold);
    out->AddFloat(noteOffThreshold);
    out->AddFloat(restartThreshold);
    out->AddFloat(minimumNoteDuration);
    out->AddUInt8(lowestPitch);
    out->AddUInt8(highestPitch);
    out->AddUInt8(byteSettingA);
    out->AddUInt8(byteSettingB);
    out->AddUInt8(byteSettingC);
    out->AddUInt8(newNoteForFrequencyChange);
    out->AddFloat(normalizeLevel);
    out->AddUInt8(prefilter);
    out->AddFloat(volumeAnalyserLength);
    out->AddFloat(noteSegmentation);
    out->AddFloat(noteConfidence);
    out->AddFloat(polyphonicMinimumNoteDuration);
    out->AddUInt8(melodyTrick);
    out->AddUInt8(inferOnsets);
    out->AddInt32(targetTrack);
    out->AddUInt8(clearTargetTrack);
    out->AddUInt8(rightChannel);
}

int32_t VocalProcessorSettings::Unflatten(PBuffer* in)
{
    if (in == nullptr) return -1;
    int32_t tag = 0;
    uint8_t version = 0;
    if (!in->ReadInt32(&tag) || tag != kChunkTag || !in->ReadUInt8(&version) || version != kVersion)
        return -1;
    // The readers give 0 past the end of the data, which is what an older, shorter chunk means.
    in->ReadUInt8(&polyphonic);
    in->ReadFloat(&noteOnThreshold);
    in->ReadFloat(&noteOffThreshold);
    in->ReadFloat(&restartThreshold);
    in->ReadFloat(&minimumNoteDuration);
    in->ReadUInt8(&lowestPitch);
    in->ReadUInt8(&highestPitch);
    in->ReadUInt8(&byteSettingA);
    in->ReadUInt8(&byteSettingB);
    in->ReadUInt8(&byteSettingC);
    in->ReadUInt8(&newNoteForFrequencyChange);
    in->ReadFloat(&normalizeLevel);
    in->ReadUInt8(&prefilter);
    in->ReadFloat(&volumeAnalyserLength);
    in->ReadFloat(&noteSegmentation);
    in->ReadFloat(&noteConfidence);
    in->ReadFloat(&polyphonicMinimumNoteDuration);
    in->ReadUInt8(&melodyTrick);
    in->ReadUInt8(&inferOnsets);
    in->ReadInt32(&targetTrack);
    in->ReadUInt8(&clearTargetTrack);
    in->ReadUInt8(&rightChannel);
    return 0;
}
