#include "theory/Scale.h"

#include "theory/PitchClass.h"
#include "theory/ScaleKinds.h"
#include "theory/ScaleLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

constexpr std::array<const char*, 7> kModeScaleNames = {"Major",      "Dorian", "Phrygian", "Lydian",
                                                        "Mixolydian", "Minor",  "Locrian"};

void SetKnownIntervals(ScaleNoteList& list, std::span<const int16_t> intervals)
{
    list.Assign(intervals);
}

} // namespace

Scale::Scale()
{
    chord.valid = 0;
}

Scale::Scale(const char* scaleName, int count, const void* scaleIntervals)
{
    if (scaleName != nullptr) name.SetTo(scaleName);
    intervals.SetCount(count);
    if (scaleIntervals != nullptr)
    {
        // The caller's bytes may be unaligned: copy them value by value.
        const auto* bytes = static_cast<const unsigned char*>(scaleIntervals);
        for (int i = 0; i < intervals.Count(); ++i)
            std::memcpy(&intervals[i], bytes + 2 * i, sizeof(int16_t));
    }
    if (name == "Major")
        SetKnownIntervals(intervals, ScaleKindIntervals(kMajorKind));
    else if (name == "Minor")
        SetKnownIntervals(intervals, ScaleKindIntervals(kMinorKind));
    else if (name == "tmp" || name == "Chromatic")
        SetKnownIntervals(intervals, kChromaticIntervals);
    namingNotes.Clear();
    UpdateDegreeTable();
    chord.valid = 0;
}

Scale::Scale(int mode)
{
    mode = std::clamp(mode, 0, 6);
    ScaleLibrary* library = GetScaleLibrary();
    if (library == nullptr || !library->FindScale(kModeScaleNames[static_cast<size_t>(mode)], this))
    {
        name.SetTo("Major");
        SetKnownIntervals(intervals, ScaleKindIntervals(kMajorKind));
    }
    root = 0;
    UpdateDegreeTable();
    chord.valid = 0;
}

Scale::Scale(const Scale& other)
{
    CopyFrom(other);
}

Scale& Scale::operator=(const Scale& other)
{
    if (this == &other) return *this;
    CopyFrom(other);
    valid = other.valid;
    return *this;
}

void Scale::CopyFrom(const Scale& other)
{
    name = other.name;
    intervals = other.intervals;
    root = other.root;
    start = other.start;
    length = other.length;
    namingNotes = other.namingNotes;
    noChordBaseNotes = other.noChordBaseNotes;
    // Member by member, so that a chord the scale never took stays marked invalid in the copy.
    chord = other.chord;
    UpdateDegreeTable();
}

void Scale::SetMajor()
{
    SetMajorOrMinor(0, false);
}

void Scale::SetMajorOrMinor(int keyRoot, bool minor)
{
    name.SetTo(minor ? "Minor" : "Major");
    SetKnownIntervals(intervals, ScaleKindIntervals(minor ? kMinorKind : kMajorKind));
    root = static_cast<int16_t>(PitchClassOf(keyRoot));
    valid = 1;
    start = 0;
    length = 0;
    namingNotes.Clear();
    UpdateDegreeTable();
}

bool Scale::IsValid() const
{
    return !name.IsEmpty() && !intervals.IsEmpty() && valid != 0;
}

bool Scale::ContainsNote(int pitch) const
{
    const int pc = PitchClassOf(pitch);
    for (int16_t interval : intervals)
        if (PitchClassOf(root + interval) == pc) return true;
    return false;
}

bool Scale::ContainsChord(const BasicChord& chordToTest) const
{
    BasicChord copy(chordToTest);
    copy.CalculateNotes(this);
    for (int16_t pitch : copy.voicedNotes)
        if (!ContainsNote(pitch)) return false;
    return true;
}

bool Scale::IsSameAs(const Scale* other) const
{
    if (other == nullptr) return false;
    if (!IsValid() && !other->IsValid()) return true;
    return root == other->root && name == other->name && intervals == other->intervals;
}

int Scale::GetTonality() const
{
    if (ContainsNote(root) && ContainsNote(root + 4) && ContainsNote(root + 7)) return 0;
    if (ContainsNote(root) && ContainsNote(root + 3) && ContainsNote(root + 7)) return 1;
    return -1;
}

int Scale::GetSupersetKind() const
{
    const int n = intervals.Count();
    if (n == 12 || n <= 8) return 0;
    auto includesAll = [this](int kind)
    {
        for (int16_t wanted : ScaleKindIntervals(kind))
        {
            bool found = false;
            for (int16_t interval : intervals)
                found = found || PitchClassOf(interval) == wanted;
            if (!found) return false;
        }
        return true;
    };
    if (includesAll(kMajorKind)) return 1;
    if (includesAll(kMinorKind)) return 2;
    return 0;
}

int IdentifyScaleKind(int count, const int16_t* chordIntervals)
{
    for (size_t kind = 0; kind < kScaleKinds.size(); ++kind)
    {
        const auto& set = kScaleKinds[kind].intervals;
        bool all = true;
        for (int i = 0; i < count && all; ++i)
        {
            const int16_t interval = chordIntervals[i];
            all = interval >= 0 && interval <= 11 && std::find(set.begin(), set.end(), interval) != set.end();
        }
        if (all) return static_cast<int>(kind);
    }
    return 0;
}
