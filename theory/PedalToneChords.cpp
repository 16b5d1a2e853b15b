#include "theory/PedalToneChords.h"

#include "framework/PLock.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <vector>

namespace
{

constexpr std::array<const char*, 6> kInversionTexts = {"No inversion",  "1st inversion", "2nd inversion",
                                                        "3rd inversion", "4th inversion", "5th inversion"};

constexpr std::array<const char*, 5> kInversionPatterns = {
    "1ST INV@1;0;0$1;0;0;0$1;0;0;0;0$1;0;0;0;0;0$1;0;0;0;0;0;0",
    "2ND INV@1;1;0$1;1;0;0$1;1;0;0;0$1;1;0;0;0;0$1;1;0;0;0;0;0",
    "3RD INV@1;1;1$1;1;1;0$1;1;1;0;0$1;1;1;0;0;0$1;1;1;0;0;0;0",
    "4TH INV@1;1;1$1;1;1;1$1;1;1;1;0$1;1;1;1;0;0$1;1;1;1;0;0;0",
    "5TH INV@1;1;1$1;1;1;1$1;1;1;1;1$1;1;1;1;1;0$1;1;1;1;1;0;0",
};

void ResetVoicing(BasicChord& chord)
{
    chord.ClearVoicing();
    chord.voicingTable = {};
    chord.voicingPattern = PString();
    chord.extraPlacements = {};
    chord.octave = -1;
}

void SetInversion(BasicChord& chord, int inversion, const Scale* scale)
{
    ResetVoicing(chord);
    if (inversion > 0) chord.SetVoicing(kInversionPatterns[static_cast<size_t>(inversion - 1)]);
    chord.CalculateNotes(scale);
}

int LowestPitchClass(const BasicChord& chord)
{
    return chord.voicedNotes.Count() > 0 ? PitchClassOf(chord.voicedNotes[0]) : -1;
}

// Every library chord on every root that the scale holds, in record order.
std::vector<BasicChord> Candidates(const Scale* scale)
{
    std::vector<BasicChord> candidates;
    ChordDB* db = GetChordDB();
    if (db == nullptr) return candidates;
    PAutoLock lock(db->GetLock());
    for (int32_t i = 0; i < db->CountRecords(); ++i)
    {
        DatabaseRecord* record = db->GetRecord(i);
        if (record == nullptr || record->payload == nullptr) break;
        const BasicChord& type = *static_cast<const BasicChord*>(record->payload);
        for (int root = 0; root < 12; ++root)
        {
            BasicChord candidate(type);
            candidate.root = static_cast<int16_t>(root);
            if (scale->ContainsChord(candidate)) candidates.push_back(candidate);
        }
    }
    return candidates;
}

void AddInversions(BasicChord& candidate, int pedal, const Scale* scale, TList<FullChordInfo*>& out)
{
    const int inversions = std::min(6, candidate.intervals.Count());
    for (int i = 0; i < inversions; ++i)
    {
        SetInversion(candidate, i, scale);
        if (LowestPitchClass(candidate) != pedal) continue;
        candidate.UpdateSlashBassFromVoicing(scale);
        const char* text = kInversionTexts[static_cast<size_t>(i)];
        out.AddItem(new FullChordInfo(candidate, 1.0f, text, text));
    }
}

void SortBySimplicity(TList<FullChordInfo*>& out)
{
    out.Sort([](const FullChordInfo* a, const FullChordInfo* b)
             { return a->chord.GetComplexity() < b->chord.GetComplexity(); });
}

} // namespace

FullChordInfo::FullChordInfo(const BasicChord& proposed, float proposedScore, const char* proposedLabel,
                             const char* proposedDescription)
    : chord(proposed), score(proposedScore)
{
    label.SetTo(proposedLabel != nullptr ? proposedLabel : "");
    description.SetTo(proposedDescription != nullptr ? proposedDescription : "");
}

void GetBassPedalChords(const BasicChord* chord, const Scale* scale, TList<FullChordInfo*>& out)
{
    if (chord == nullptr || scale == nullptr) return;
    const int pedal = LowestPitchClass(*chord);
    if (pedal < 0) return; // the chord's notes were never calculated
    for (BasicChord& candidate : Candidates(scale))
    {
        if (candidate.IsIdentical(*chord) || candidate.intervals.Count() < 3) continue;
        AddInversions(candidate, pedal, scale, out);
    }
    SortBySimplicity(out);
}

void GetPedalChords(int16_t note, int8_t skipRootPositionPedal, const Scale* scale,
                    TList<FullChordInfo*>& out)
{
    if (scale == nullptr) return;
    const int pedal = PitchClassOf(note);
    for (BasicChord& candidate : Candidates(scale))
    {
        if (skipRootPositionPedal != 0)
        {
            SetInversion(candidate, 0, scale);
            if (LowestPitchClass(candidate) == pedal) continue;
        }
        if (candidate.intervals.Count() < 3) continue;
        AddInversions(candidate, pedal, scale, out);
    }
    SortBySimplicity(out);
}
