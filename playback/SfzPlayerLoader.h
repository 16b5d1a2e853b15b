#pragma once

#include "playback/SfzInstrument.h"

// Loads ".sfz" instruments into our own SFZ player; the roster uses it unless another loader is installed.
class SfzPlayerLoader : public SfzInstrumentLoader
{
public:
    Result Load(const std::string& path, int32_t sampleRate, float gain,
                const std::function<void(float)>& progress) override;

    // The loader every roster starts with; it keeps no state, so one serves them all.
    static SfzPlayerLoader* Shared();
};
