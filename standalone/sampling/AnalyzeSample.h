#pragma once

#include "framework/TObjectList.h"
#include "standalone/sampling/SamplingStrategy.h"

#include <cstdint>

class PeakList;
class SampleWaveform;

// Analyses one channel of a recording frame by frame, from its start until it ends or falls below the
// silence threshold (dBFS; -120 or lower never stops early), and appends one PeakList per frame to frames:
// the peaks between 30 Hz and 2 kHz no weaker than peakThreshold dB below the frame's strongest bin, their
// frequencies divided by frequencyDivisor. The window is 4 / resolution seconds long (Blackman-Harris);
// hopSeconds above 0 replaces the default hop of half a resolution period, which strategy 0 steps by.
void AnalyzeSample(const SampleWaveform& waveform, TObjectList<PeakList*>& frames, int32_t channel,
                   float hopSeconds, float resolution, SamplingStrategy strategy, float frequencyDivisor,
                   float peakThreshold, float silenceThreshold);

// The seconds strategy steps forward from position (in samples) at rate; 0 for the hop-size strategy and
// for values that name no strategy.
float StrategyStepSeconds(SamplingStrategy strategy, float position, float rate);
