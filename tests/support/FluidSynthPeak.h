// A MIDI file heard through FluidSynth: rendered offline with the General MIDI font into a WAV file, and the
// loudest sample of what it plays.
#pragma once

#include "tests/support/RunProgram.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support
{

inline const char* const kGeneralMidiFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

inline bool FluidSynthAvailable()
{
    return access("/usr/bin/fluidsynth", X_OK) == 0 && access(kGeneralMidiFontPath, R_OK) == 0;
}

// The largest absolute 16-bit sample of the file's render at 44.1 kHz (reverb and chorus off); -1 when the
// render fails or gives no samples.
inline int FluidSynthPeak(const std::string& midi, const std::string& wav)
{
    if (RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r", "44100", "-O", "s16", "-T", "wav",
                    "-F", wav, kGeneralMidiFontPath, midi}) != 0)
        return -1;
    std::ifstream file(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() <= 44) return -1;
    int peak = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    {
        const auto sample =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

} // namespace test_support
