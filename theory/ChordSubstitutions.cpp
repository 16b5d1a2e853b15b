/*
 * Proposes chords that can stand in for a given one and appends an entry for each to the caller's
 * list. GetSubstitutedChords first makes two copies, one rooted on a scale degree and one on a
 * pitch class. The degree copy decides which rules apply, by its root and short name, while the
 * absolute copy supplies the root that semitone offsets are added to. The order of the helper
 * calls is the order of the entries, and the input chord stays unchanged.
 */
#include "theory/ChordSubstitutions.h"

#include "theory/BasicChord.h"
#include "theory/ChordLibrary.h"
#include "theory/ChordSuggestionNames.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace suggestion;

// A null text becomes an empty string.
BorrowedChordInfo::BorrowedChordInfo(const char* chordName, float chordScore, const char* chordLabel,
                                     const char* chordDescription)
    : score(chordScore)
{
    // Copies: the texts often come from temporaries.
    name.SetTo(chordName != nullptr ? chordName : "");
    label.SetTo(chordLabel != nullptr ? chordLabel : "");
    description.SetTo(chordDescription != nullptr ? chordDescription : "");
}

namespace
{

struct FamilyRow
{
    std::array<const char*, 6> triads;
    std::array<const char*, 8> fourNote;
    const char* description;
};

constexpr const char* kTonic = "from same tonic family (Tonic)";
constexpr const char* kSubdominant = "from same tonic family (Sub-dominant)";
constexpr const char* kDominant = "from same tonic family (Dominant)";

constexpr std::array<FamilyRow, 7> kFamily = {{
    {{"III", "IIIm", "IIIdim", "VI", "VIm", "VIdim"},
     {"IIIm7", "VIm7", "IIImaj7", "III7", "IIIm7b5", "VImaj7", "VIm7b5", "VI7"},
     kTonic},
    {{"IV", "IVm", "IVdim"}, {"IVmaj7", "IVm7", "IV7", "IVm7b5"}, kSubdominant},
    {{"I", "Im", "Idim", "VI", "VIm", "VIdim"},
     {"Imaj7", "VIm7", "I7", "Imin7", "Im7b5", "VImaj7", "VIm7b5", "VI7"},
     kTonic},
    {{"II", "IIm", "IIdim"}, {"IIm7", "II7", "IImaj7", "IIm7b5"}, kSubdominant},
    {{"VII", "VIIm", "VIIdim"}, {"VIIm7b5", "VIIm7", "VIImaj7", "VII7"}, kDominant},
    {{"I", "Im", "Idim", "III", "IIIm", "IIIdim"},
     {"Imaj7", "IIIm7", "I7", "Imin7", "Im7b5", "IIImaj7", "III7", "IIIm7b5"},
     kTonic},
    {{"V", "Vm", "Vdim"}, {"V7", "Vm7", "Vmaj7", "Vm7b5"}, kDominant},
}};

void Add(TList<BorrowedChordInfo*>& out, const PString& name, const char* label, const char* description)
{
    out.AddItem(new BorrowedChordInfo(name.String(), 1.0f, label, description));
}

// The fixed axis between E and Eb: C <-> G, whatever the key.
void AddNegativeHarmony(const BasicChord& chord, const Scale* scale, TList<BorrowedChordInfo*>& out)
{
    BasicChord absolute = AbsoluteCopy(chord, scale);
    absolute.CalculateNotes(scale);
    std::vector<unsigned char> mapped;
    for (int i = 0; i < absolute.notes.Count() && i < absolute.intervals.Count(); ++i)
        mapped.push_back(static_cast<unsigned char>(PitchClassOf(7 - PitchClassOf(absolute.notes[i]))));
    // Mirroring turns the note order round, so the pitch classes are sorted again: C major 0, 4, 7
    // maps to 7, 3, 0 and is looked up as 0, 3, 7, which is C minor.
    std::sort(mapped.begin(), mapped.end());
    if (ChordLibrary* library = GetChordLibrary(); library != nullptr && !mapped.empty())
        library->FindChord(mapped.data(), static_cast<int>(mapped.size()), &absolute, true, false);
    Add(out, DegreeName(absolute, scale), "(Negative)", "Negative harmony substitution");
}

void AddFamily(const BasicChord& degree, const Scale* scale, TList<BorrowedChordInfo*>& out)
{
    // The root indexes kFamily, so anything outside 0 to 6 must leave here.
    if (degree.root < 0 || degree.root > 6) return;
    const FamilyRow& row = kFamily[static_cast<size_t>(degree.root)];
    const bool fourNote = degree.HasDegree(6) || degree.HasDegree(7);
    auto addAll = [&](const auto& candidates)
    {
        // InScale is false without a scale, so the family rule then adds nothing.
        for (const char* candidate : candidates)
            if (candidate != nullptr && InScale(candidate, scale))
                out.AddItem(new BorrowedChordInfo(candidate, 1.0f, "(Family)", row.description));
    };
    if (fourNote)
        addAll(row.fourNote);
    else
        addAll(row.triads);
}

PString RelatedName(int root, const char* suffix, const Scale* scale)
{
    // SharpName wraps the root, so callers may pass a plain sum: 9 + 3 is read as 0.
    const std::string text = std::string(SharpName(root)) + suffix;
    return DegreeName(BasicChord(text.c_str()), scale);
}

void AddRelated(const BasicChord& degree, const BasicChord& absolute, const Scale* scale,
                TList<BorrowedChordInfo*>& out)
{
    struct Row
    {
        const char* shortName;
        int offset;
        const char* suffix;
    };
    // Each pair holds the same notes under another root: C6 (C E G A) is Am7, nine semitones up,
    // and Am7 leads back to C6, three up.
    static constexpr std::array<Row, 4> kRows = {
        {{"6", 9, "m7"}, {"m7", 3, "6"}, {"m6", 9, "m7b5"}, {"m7b5", 3, "m6"}}};
    for (const Row& row : kRows)
        if (degree.MatchesShortName(row.shortName))
            Add(out, RelatedName(absolute.root + row.offset, row.suffix, scale), "(Inversion)",
                "inversion of current chord");
    // A diminished seventh divides the octave into equal steps of three semitones, so moving the
    // root by 3, 6 or 9 keeps the same four notes.
    if (degree.MatchesShortName("dim7"))
        for (int offset : {3, 6, 9})
        {
            BasicChord moved(absolute);
            moved.root = static_cast<int16_t>(PitchClassOf(absolute.root + offset));
            Add(out, Symbol(moved, 1, scale), "(Inversion)", "inversion of current chord");
        }
}

} // namespace

void GetSubstitutedChords(const BasicChord* chord, const Scale* scale, TList<BorrowedChordInfo*>& out)
{
    if (chord == nullptr) return;
    const BasicChord degree = DegreeCopy(*chord, scale);
    const BasicChord absolute = AbsoluteCopy(*chord, scale);

    AddNegativeHarmony(*chord, scale, out);
    AddFamily(degree, scale, out);
    AddRelated(degree, absolute, scale, out);
    if (degree.MatchesShortName("7"))
    {
        BasicChord tritone(absolute);
        // Six semitones away the third and seventh swap roles: G7 (root 7) gives 13, wrapped to 1,
        // so Db7, with B and F in both chords.
        tritone.root = static_cast<int16_t>(PitchClassOf(absolute.root + 6));
        Add(out, DegreeName(tritone, scale), "(Tritone)",
            "Tritone (flat-five) substitution used in pop and jazz");
    }
}
