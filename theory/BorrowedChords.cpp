/*
 * Offers, for a chord on a scale degree, related chords that the scale itself does not contain.
 * Seven constant tables hold the candidates, one table per degree. GetBorrowedChords picks a table
 * by the chord's degree root, drops the rows that InScale accepts and hands out the rest as new
 * objects. Scale::GetBorrowedDiatonicChords runs this for each of the scale's triads and renames
 * the triad to the first candidate left, so row order within a table decides its result.
 */
#include "theory/ChordSubstitutions.h"

#include "framework/TArray.h"
#include "theory/BasicChord.h"
#include "theory/ChordSuggestionNames.h"
#include "theory/Scale.h"

#include <array>
#include <span>

using namespace suggestion;

namespace
{

struct BorrowedRow
{
    const char* name;
    // Rows stand in falling score order (1.0, 0.5, 0.1). Keep this when adding one, because
    // GetBorrowedDiatonicChords takes the first surviving row and never compares scores.
    float score;
    // Usually the first source in the description, with +n for the further ones: "(Ionian +2)"
    // goes with Ionian, Lydian and Mixolydian.
    const char* label;
    const char* description;
};

// The array size must match the rows: a size larger than the list would compile and leave rows
// with a null name for the loop in GetBorrowedChords to read.
constexpr std::array<BorrowedRow, 8> kFromI = {{
    {"I", 1.0f, "(Ionian +2)", "from Ionian (Natural Major), Lydian, Mixolydian"},
    {"Im", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Dorian, Phrygian"},
    {"Imaj7", 1.0f, "(Ionian +1)", "from Ionian (Natural Major) and Lydian"},
    {"I7", 0.5f, "(Mixolydian)", "from Mixolydian"},
    {"Im7", 0.5f, "(Aeolian +2)", "from Aeolian (Natural Minor), Dorian, Phrygian"},
    {"Im6", 0.5f, "(Dorian +1)", "from Dorian, Melodic Minor"},
    {"Im7b5", 0.1f, "(Locrian)", "from Locrian"},
    {"Iminmaj7", 0.1f, "(Harm+Mel Minor)", "from Harmonic Minor, Melodic Minor"},
}};

// Rows with an altered root stay with their numeral, so bII is listed here and not in a table of
// its own.
constexpr std::array<BorrowedRow, 7> kFromII = {{
    {"II", 1.0f, "(Lydian)", "from Lydian"},
    {"IIm", 1.0f, "(Ionian +3)", "from Ionian (Natural Major), Dorian, Mixolydian, Melodic Minor"},
    {"bII", 1.0f, "(Locrian +1)", "from Locrian, Phrygian"},
    {"II7", 1.0f, "(Lydian)", "from Lydian"},
    {"IIm7", 1.0f, "(Ionian +3)", "from Ionian (Natural Major), Dorian, Mixolydian, Melodic Minor"},
    {"IIm7b5", 1.0f, "(Aeolian)", "from Aeolian (Natural Minor)"},
    {"bIImaj7", 1.0f, "(Phrygian +1)", "from Phrygian, Locrian"},
}};

constexpr std::array<BorrowedRow, 8> kFromIII = {{
    {"IIIm", 1.0f, "(Ionian +2)", "from Ionian (Natural Major), Lydian, Phrygian"},
    {"bIII", 1.0f, "(Dorian +2)", "from Dorian, Aeolian (Natural Minor), Phrygian"},
    {"IIIm7", 1.0f, "(Ionian +2)", "from Ionian (Natural Major), Lydian, Melodic Minor"},
    {"bIIImaj7", 1.0f, "(Dorian +1)", "from Dorian, Aeolian (Natural Minor)"},
    {"IIIm7b5", 0.5f, "(Mixolydian)", "from Mixolydian"},
    {"bIII7", 0.1f, "(Phrygian)", "from Phrygian"},
    {"bIIIm", 0.1f, "(Locrian)", "from Locrian"},
    {"bIIIm7", 0.1f, "(Locrian)", "from Locrian"},
}};

constexpr std::array<BorrowedRow, 7> kFromIV = {{
    {"IV", 1.0f, "(Ionian +2)", "from Ionian, Dorian, Mixolydian"},
    {"IVm", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Phrygian, Locrian"},
    {"IV7", 1.0f, "(Dorian)", "from Dorian"},
    {"IVmaj7", 1.0f, "(Ionian +1)", "from Ionian, Mixolydian"},
    {"IVm7", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Phrygian, Locrian"},
    {"IVm6", 1.0f, "(Aeolian)", "from Aeolian (Natural Minor)"},
    {"#IVm7b5", 1.0f, "(Lydian)", "from Lydian"},
}};

constexpr std::array<BorrowedRow, 8> kFromV = {{
    {"V", 1.0f, "(Ionian +1)", "from Ionian, Lydian"},
    {"Vm", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Dorian, Mixolydian"},
    {"bV", 1.0f, "(Locrian)", "from Locrian"},
    {"V7", 1.0f, "(Ionian)", "from Ionian"},
    {"Vm7", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Dorian, Mixolydian"},
    {"bVmaj7", 1.0f, "(Locrian)", "from Locrian"},
    {"Vmaj7", 0.1f, "(Lydian)", "from Lydian"},
    {"Vm7b5", 0.1f, "(Phrygian)", "from Phrygian"},
}};

constexpr std::array<BorrowedRow, 6> kFromVI = {{
    {"VIm", 1.0f, "(Ionian +2)", "from Ionian, Lydian, Mixolydian"},
    {"bVI", 1.0f, "(Aeolian +2)", "from Aeolian (Natural Minor), Phrygian, Locrian"},
    {"VIm7", 1.0f, "(Ionian +2)", "from Ionian, Lydian, Mixolydian"},
    {"bVImaj7", 1.0f, "(Aeolian +1)", "from Aeolian (Natural Minor), Phrygian"},
    {"VIm7b5", 0.5f, "(Dorian)", "from Dorian"},
    {"bVI7", 0.1f, "(Locrian)", "from Locrian"},
}};

constexpr std::array<BorrowedRow, 6> kFromVII = {{
    {"VIIm7b5", 1.0f, "(Ionian)", "from Ionian"},
    {"bVIImaj7", 1.0f, "(Mixolydian +1)", "from Mixolydian, Dorian"},
    {"VIIm", 0.1f, "(Lydian)", "from Lydian"},
    {"VIIm7", 0.1f, "(Lydian)", "from Lydian"},
    {"bVII7", 0.1f, "(Aeolian)", "from Aeolian (Natural Minor)"},
    {"bVIIm7", 0.1f, "(Phrygian +1)", "from Phrygian, Locrian"},
}};

constexpr std::array<std::span<const BorrowedRow>, 7> kRowsByDegree = {kFromI, kFromII, kFromIII, kFromIV,
                                                                       kFromV, kFromVI, kFromVII};

} // namespace

// Appends to out without clearing it; the caller owns the new entries. A null chord or scale adds
// nothing.
void GetBorrowedChords(const BasicChord* chord, const Scale* scale, TList<BorrowedChordInfo*>& out)
{
    if (chord == nullptr || scale == nullptr) return;
    const BasicChord degree = DegreeCopy(*chord, scale);
    // The range is tested while root is still signed: -1 cast to size_t would become a huge index.
    if (degree.root < 0 || degree.root >= static_cast<int>(kRowsByDegree.size())) return;
    for (const BorrowedRow& row : kRowsByDegree[static_cast<size_t>(degree.root)])
        if (!InScale(row.name, scale))
            out.AddItem(new BorrowedChordInfo(row.name, row.score, row.label, row.description));
}

void Scale::GetBorrowedDiatonicChords(TArray<BasicChord>& out) const
{
    GetDiatonicTriads(out);
    for (int i = 0; i < out.CountItems(); ++i)
    {
        BasicChord* triad = out.ItemAt(i);
        TList<BorrowedChordInfo*> borrowed;
        GetBorrowedChords(triad, this, borrowed);
        // If InScale accepts "I" but not "Im", the triad on the first degree becomes "Im". With no
        // candidate left the triad keeps its diatonic form. The name is read here, before the loop
        // below deletes the entry that holds it.
        if (borrowed.CountItems() > 0) triad->SetFromName(borrowed.ItemAt(0)->name.String());
        for (int k = 0; k < borrowed.CountItems(); ++k)
            delete borrowed.ItemAt(k);
        // Runs for renamed and unchanged triads alike, after the name is final.
        triad->ResolveScaleDegree(this, false);
    }
}
