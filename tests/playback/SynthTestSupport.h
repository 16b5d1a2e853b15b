#pragma once

#include "playback/SF2Roster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

inline const std::string kGeneralMidiFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// One line of an instrument library file: a preset of the General MIDI font on the program.
inline std::string GeneralMidiPresetLine(const char* name, int program)
{
    return "name=\"" + std::string(name) + "\"; kind=\"SF2\"; file=\"" + kGeneralMidiFont +
           "\"; _program=" + std::to_string(program) + "; \r\n";
}

struct SynthOutput
{
    std::vector<float> left;
    std::vector<float> right;
};

// Renders frames in blocks of the given size, as an audio callback would.
inline SynthOutput RenderFrames(SF2Roster& roster, int32_t frames, int32_t block)
{
    SynthOutput audio;
    audio.left.resize(static_cast<size_t>(frames));
    audio.right.resize(static_cast<size_t>(frames));
    for (int32_t done = 0; done < frames; done += block)
    {
        const int32_t count = std::min(block, frames - done);
        roster.RenderBlock(audio.left.data() + done, audio.right.data() + done, count);
    }
    return audio;
}

// The first frame at or after from where either side rises above the threshold; -1 when none does.
inline int64_t FirstOnset(const SynthOutput& audio, size_t from = 0, float threshold = 1e-4f)
{
    for (size_t i = from; i < audio.left.size(); ++i)
        if (std::fabs(audio.left[i]) > threshold || std::fabs(audio.right[i]) > threshold)
            return static_cast<int64_t>(i);
    return -1;
}

inline float PeakOf(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}
