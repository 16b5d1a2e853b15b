// Any bytes as a typed or replied chord name (letter chords, roman numerals, degree numbers, slash basses,
// voicing annotations). Reading it in either pass must not crash or overflow, and whatever chord it gives
// must name itself, print and compute its notes in a key.
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Scale scale;
    scale.SetMajorOrMinor(size > 0 ? data[0] % 12 : 0, size > 1 && (data[1] & 1) != 0);

    BasicChord lenient;
    lenient.SetFromName(text.c_str());
    BasicChord strict;
    const bool read = strict.SetFromNameStrict(text.c_str());
    for (BasicChord* chord : {&lenient, &strict})
    {
        if (chord == &strict && !read) continue;
        chord->GetName(15, &scale);
        chord->GetDisplayNamePlain(0, &scale, true, true);
        chord->CalculateNotes(&scale);
        BasicChord again(*chord);
        again.ResolveScaleDegree(&scale);
        again.ConvertToScaleDegree(&scale);
    }
    return 0;
}
