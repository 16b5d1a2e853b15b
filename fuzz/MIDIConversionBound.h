// The bound of the MIDI conversion targets. Chords are detected over the import's longest stretch (2,000
// bars) from its start to the last note that starts in it, silence and all, and each conversion makes up to a
// chord slot a beat there: some 8,000 for a file of a few dozen bytes, over a millisecond each under the fuzz
// build's checks. The conversions are fuzzed on files whose notes in that stretch end within 32 bars of 4/4
// (two parts of lines at the page's settings); notes past the stretch are only counted by the detection, so
// a file with one far away (or a late time signature) is converted all the same.
#pragma once

#include "fileio/MIDINoteRecorder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace midi_fuzz
{
inline constexpr int64_t kMostConvertedTicks = 32LL * 4 * 256;

// The latest end (in ticks of the song, from shift on) of the notes that start within the import's stretch,
// or reach if later.
inline int64_t ReachInTheStretch(const std::vector<MIDIImportNote>& notes, int32_t division, int64_t shift,
                                 int64_t reach = 0)
{
    for (const MIDIImportNote& note : notes)
    {
        const int64_t start = MIDIFileTicksToTicks(note.start, division) - shift;
        if (start < 0 || start >= kMaxImportTicks) continue;
        const int64_t end = MIDIFileTicksToTicks(note.start + note.length, division) - shift;
        reach = std::max({reach, start + 256, std::min(end, kMaxImportTicks)});
    }
    return reach;
}
} // namespace midi_fuzz
