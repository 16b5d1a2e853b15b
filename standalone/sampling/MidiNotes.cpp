#include "standalone/sampling/MidiNotes.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace
{

constexpr std::array<const char*, 12> kSampleNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};

} // namespace

float MidiNoteToFrequency(int note)
{
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) * 0.083333336f);
}

const char* MidiNoteName(int note)
{
    thread_local char text[16];
    const int pitchClass = ((note % 12) + 12) % 12;
    const int octave = (note - pitchClass) / 12 - 1;
    std::snprintf(text, sizeof text, "%s%d", kSampleNoteNames[static_cast<size_t>(pitchClass)], octave);
    return text;
}
