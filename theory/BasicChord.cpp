#include "theory/BasicChord.h"

#include "theory/PitchClass.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

void SetCMajor(BasicChord& chord)
{
    chord.name.SetTo("Major");
    chord.shortNames.SetTo(",M,Maj");
    chord.intervals.Clear();
    for (int16_t interval : {0, 4, 7})
        chord.intervals.Add(interval);
    chord.kind = 0;
    chord.bass = -1;
}

} // namespace

BasicChord::BasicChord()
{
    extraPlacements[0] = 127;
    ResetFingering();
}

BasicChord::BasicChord(const char* chordName, int count, const short* chordIntervals, bool firstIsAbsolute)
    : BasicChord()
{
    if (chordName != nullptr) name.SetTo(chordName);
    if (chordIntervals != nullptr && count > 0)
    {
        intervals.Assign(std::span<const short>(chordIntervals, static_cast<size_t>(count)));
        if (firstIsAbsolute)
        {
            const int first = chordIntervals[0];
            octave = first / 12;
            root = static_cast<int16_t>(first % 12);
            for (int16_t& interval : intervals.Items())
                interval = static_cast<int16_t>(interval - first);
        }
    }
    if (name == "tmp") SetCMajor(*this);
    ResetFingering();
    CalculateConsonance();
}

BasicChord::BasicChord(const char* text) : BasicChord()
{
    if (text != nullptr && std::strcmp(text, "tmp") == 0)
        SetCMajor(*this);
    else
        SetFromName(text);
    ResetFingering();
    CalculateConsonance();
}

BasicChord::BasicChord(const BasicChord& other)
    : name(other.name), shortNames(other.shortNames), root(other.root), bass(other.bass),
      rootAlteration(other.rootAlteration), bassAlteration(other.bassAlteration),
      degreeMode(other.degreeMode), kind(other.kind), octave(other.octave), start(other.start),
      length(other.length), voicingTable(other.voicingTable), extraPlacements(other.extraPlacements),
      voicingPattern(other.voicingPattern), savedOctave(other.savedOctave),
      secondaryVoicingTable(other.secondaryVoicingTable), intervals(other.intervals), notes(other.notes),
      voicedNotes(other.voicedNotes), status(other.status), fingering(other.fingering),
      velocity(other.velocity), toneVelocities(other.toneVelocities)
{
    CalculateConsonance();
}

BasicChord& BasicChord::operator=(const BasicChord& other)
{
    if (this == &other) return *this;
    CopyContentFrom(other);
    start = other.start;
    length = other.length;
    consonance = other.consonance;
    voicingTable = other.voicingTable;
    extraPlacements = other.extraPlacements;
    voicedEntries = other.voicedEntries;
    voicingPattern = other.voicingPattern;
    savedVoicingPattern = other.savedVoicingPattern;
    savedOctave = other.savedOctave;
    secondaryVoicingTable = other.secondaryVoicingTable;
    voicedNotes = other.voicedNotes;
    fingering = other.fingering;
    fingeringNotes = other.fingeringNotes;
    velocity = other.velocity;
    toneVelocities = other.toneVelocities;
    return *this;
}

BasicChord& BasicChord::operator=(BasicChord&& other) noexcept
{
    if (this == &other) return *this;
    std::swap(name, other.name);
    std::swap(shortNames, other.shortNames);
    std::swap(voicingPattern, other.voicingPattern);
    std::swap(savedVoicingPattern, other.savedVoicingPattern);
    intervals = other.intervals;
    kind = other.kind;
    bass = other.bass;
    root = other.root;
    rootAlteration = other.rootAlteration;
    bassAlteration = other.bassAlteration;
    degreeMode = other.degreeMode;
    notes = other.notes;
    octave = other.octave;
    status = other.status;
    valid = other.valid;
    start = other.start;
    length = other.length;
    consonance = other.consonance;
    voicingTable = other.voicingTable;
    extraPlacements = other.extraPlacements;
    voicedEntries = other.voicedEntries;
    savedOctave = other.savedOctave;
    secondaryVoicingTable = other.secondaryVoicingTable;
    voicedNotes = other.voicedNotes;
    fingering = other.fingering;
    fingeringNotes = other.fingeringNotes;
    velocity = other.velocity;
    toneVelocities = other.toneVelocities;
    return *this;
}

void BasicChord::CopyContentFrom(const BasicChord& other)
{
    name = other.name;
    shortNames = other.shortNames;
    intervals = other.intervals;
    kind = other.kind;
    bass = other.bass;
    root = other.root;
    rootAlteration = other.rootAlteration;
    bassAlteration = other.bassAlteration;
    degreeMode = other.degreeMode;
    notes = other.notes;
    octave = other.octave;
    status = other.status;
    valid = other.valid;
}

void BasicChord::Assign(const BasicChord& other, bool keepOwnVoicing)
{
    if (this != &other) CopyContentFrom(other);
    savedOctave = kNoSavedOctave;
    // A copy of the text: SetVoicing replaces the very string it would read from.
    const PString voicing = keepOwnVoicing
                                ? PString(voicingPattern.String(), voicingPattern.Length())
                                : PString(other.voicingPattern.String(), other.voicingPattern.Length());
    SetVoicing(voicing);
    if (!keepOwnVoicing && this != &other)
    {
        velocity = other.velocity;
        toneVelocities = other.toneVelocities;
    }
    fingering = other.fingering;
    CalculateConsonance();
}

void BasicChord::Clear()
{
    name.SetTo("");
    shortNames.SetTo("");
    bass = -1;
    intervals.Clear();
    kind = 0;
    consonance = 0.0f;
    ClearVoicing();
    root = 0;
    octave = -1;
    rootAlteration = 0;
    bassAlteration = 0;
    degreeMode = 0;
    notes.Clear();
    voicedNotes.Clear();
    status = 0;
    start = 0;
    valid = 1;
    velocity = kNoChordVelocity;
    toneVelocities = FullToneVelocities();
    ResetFingering();
}

void BasicChord::SetVelocityPattern(uint8_t chordVelocity, std::span<const uint8_t> shares)
{
    velocity = std::min<uint8_t>(chordVelocity, 127);
    toneVelocities = FullToneVelocities();
    const size_t count = std::min(shares.size(), toneVelocities.size());
    for (size_t i = 0; i < count; ++i)
        toneVelocities[i] = std::min<uint8_t>(shares[i], 127);
}

int BasicChord::ToneVelocity(int tone) const
{
    const int count = notes.Count();
    if (count <= 0) return velocity;
    tone %= count;
    if (tone < 0) tone += count;
    // Divided, not multiplied by 1/127, so that a whole share gives the chord's velocity back exactly.
    return velocity * toneVelocities[static_cast<size_t>(tone)] / 127;
}

void BasicChord::SetMajor()
{
    Clear();
    SetCMajor(*this);
}

void BasicChord::SetTriad(int triadRoot, bool minor)
{
    SetMajor();
    if (minor)
    {
        name.SetTo("Minor");
        shortNames.SetTo("m");
        intervals[1] = 3;
    }
    root = static_cast<int16_t>(triadRoot);
}

void BasicChord::SetNoChord()
{
    name.SetTo("-");
    intervals.Clear();
    ResetFingering();
    kind = 0;
    CalculateConsonance();
}

void BasicChord::SetRoot(int note)
{
    root = static_cast<int16_t>(note);
    if (note >= 12)
    {
        root = static_cast<int16_t>(note % 12);
        if (note > 23) octave = note / 12;
    }
}

void BasicChord::AddInterval(int semitones)
{
    const auto value = static_cast<int16_t>(semitones);
    if (intervals.Contains(value)) return;
    int at = 0;
    while (at < intervals.Count() && intervals[at] < value)
        ++at;
    intervals.Insert(at, value);
}

void BasicChord::ClearVoicing()
{
    voicingTable.fill(0);
    extraPlacements.fill(0);
    extraPlacements[0] = 127;
    voicedEntries.fill(0);
    voicingPattern.SetTo("");
    savedVoicingPattern.SetTo("");
    savedOctave = kNoSavedOctave;
    secondaryVoicingTable.fill(0);
}

void BasicChord::ResetFingering()
{
    fingering = guitar_fingering{};
    for (int i = 0; i < 6; ++i)
        fingering.positions[i] = {-1, -1, -1, -1};
}
