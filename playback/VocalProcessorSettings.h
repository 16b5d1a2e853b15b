#pragma once

#include "framework/Object.h"

#include <cstdint>

class PBuffer;

// The settings of audio-to-MIDI in both modes, stored as the chunk "VoSe".
class VocalProcessorSettings : public Object
{
public:
    static constexpr int32_t kChunkTag = 0x566F5365; // "eSoV" in the file
    static constexpr uint8_t kVersion = 1;

    void Flatten(PBuffer* out) const override;
    // 0, or -1 for a missing or wrong tag or another version; fields past the end of the data read as 0.
    int32_t Unflatten(PBuffer* in) override;

    uint8_t polyphonic = 1;
    float noteOnThreshold = -28.0f;  // dB
    float noteOffThreshold = -46.0f; // dB
    float restartThreshold = 7.0f;   // dB
    uint8_t newNoteForFrequencyChange = 0;
    float minimumNoteDuration = 150.0f; // ms
    uint8_t lowestPitch = 45;
    uint8_t highestPitch = 81;
    uint8_t byteSettingB = 40;
    uint8_t byteSettingC = 127;
    uint8_t byteSettingA = 100;
    float normalizeLevel = -5.0f; // dB
    uint8_t prefilter = 0;
    float volumeAnalyserLength = 18.0f; // ms
    float noteSegmentation = 0.55f;
    float noteConfidence = 0.2f;
    float polyphonicMinimumNoteDuration = 150.0f; // ms
    int32_t targetTrack = -1;
    uint8_t clearTargetTrack = 0;
    uint8_t rightChannel = 0;
    uint8_t melodyTrick = 1;
    uint8_t inferOnsets = 1;
};
