#include "theory/ChordSubstitutions.h"

#include "theory/BasicChord.h"
#include "theory/ChordSuggestionNames.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <string>

using namespace suggestion;

void GetPassingChords(const BasicChord* chord, const Scale* scale, TList<BorrowedChordInfo*>& out)
{
    if (chord == nullptr || scale == nullptr) return;
    const BasicChord degree = DegreeCopy(*chord, scale);
    const BasicChord absolute = AbsoluteCopy(*chord, scale);
    if (degree.rootAlteration != 0) return;

    if (degree.root >= 1 && degree.root <= 5)
    {
        // A dominant is major whatever the chord's own quality: Dm leads from A, not Am.
        const char* suffix = degree.HasDegree(7) ? "7" : "";
        const std::string text = std::string(SharpName(absolute.root + 7)) + suffix;
        out.AddItem(new BorrowedChordInfo(DegreeName(BasicChord(text.c_str()), scale).String(), 1.0f,
                                          "(Sec. Dominant)", "Secondary Dominant"));
    }
    if (degree.root == 1 || degree.root == 2 || degree.root == 5 || degree.root == 6)
    {
        const std::string below = SharpName(absolute.root + 11);
        out.AddItem(new BorrowedChordInfo(DegreeName(BasicChord((below + "dim").c_str()), scale).String(),
                                          1.0f, "(Chromatic)", "Chromatic Passing Chord (Diminished)"));
        out.AddItem(new BorrowedChordInfo(DegreeName(BasicChord((below + "dim7").c_str()), scale).String(),
                                          1.0f, "(Chromatic)", "Chromatic Passing Chord (Diminished 7th)"));
    }
}
