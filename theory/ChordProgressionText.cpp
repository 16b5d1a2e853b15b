#include "theory/ChordProgression.h"

#include "theory/TheorySettings.h"

#include <algorithm>
#include <string>

namespace
{
constexpr TheorySetting kChordListSeparator{"chord_list_separator", 0};
constexpr int kMaxListedChords = 64;
constexpr uint32_t kListDisplayStyle = 15;

const char* Separator()
{
    switch (ReadTheorySetting(kChordListSeparator))
    {
    case 0:
        return " - ";
    case 2:
        return ", ";
    default:
        return " ";
    }
}
} // namespace

PString ChordProgression::GetChordListText(const Scale* scale) const
{
    const int n = std::min(chords.CountItems(), kMaxListedChords);
    std::string text;
    if (n <= 0) return PString();
    const char* separator = Separator();
    for (int i = 0; i < n; ++i)
    {
        const PString chordName =
            chords.ItemAt(i)->GetDisplayNamePlain(kListDisplayStyle, scale, true, false);
        text += chordName.View();
        // Kept after an empty name too, so the positions of the chords stay readable.
        if (i < n - 1) text += separator;
    }
    return PString(text.c_str(), static_cast<int>(text.size()));
}

void ChordProgression::ResolveScaleDegrees(const Scale* scale)
{
    for (BasicChord* chord : chords)
        chord->ResolveScaleDegree(scale, false);
}
