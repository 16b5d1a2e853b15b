#include "model/song/SongFragment.h"

#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <array>
#include <initializer_list>

namespace
{
int PitchClassOfValue(int value)
{
    return ((value % 12) + 12) % 12;
}

// The first interval of the list whose pitch above root lies in the scale; -1 when none does.
int FirstInScale(const Scale& s, int root, std::initializer_list<int> candidates)
{
    for (int t : candidates)
        if (t >= 0 && s.ContainsNote(root + t)) return t;
    return -1;
}

// The root as a MIDI pitch the degree tests are made from.
int RootPitchOf(const BasicChord& chord, const Scale* s)
{
    if (chord.intervals.Count() == 0) return 0;
    if (chord.degreeMode != 0)
    {
        if (s == nullptr) return chord.root;
        return ChordOctaveBase(chord.octave) + s->GetPitchClassOfDegree(chord.root, chord.rootAlteration);
    }
    return ChordOctaveBase(chord.octave) + chord.root;
}

// A pitch class as a degree of s and its alteration.
void AsDegree(const Scale& s, int pitchClass, int16_t& degree, int8_t& alteration)
{
    int8_t altered = 0;
    const int found = s.GetDegreeOfNote(pitchClass, &altered);
    degree = static_cast<int16_t>(found < 0 ? 0 : found);
    alteration = altered;
}

BasicChord AdaptedChord(const BasicChord& chord, const Scale* s)
{
    const int root = RootPitchOf(chord, s);
    std::vector<int16_t> list = {0};
    auto add = [&](int t)
    {
        if (t >= 0) list.push_back(static_cast<int16_t>(t));
    };
    const bool hasThird = chord.HasDegree(3);
    if (s != nullptr)
    {
        if (chord.HasDegree(2))
        {
            int t = FirstInScale(*s, root, {2});
            if (t < 0 && !hasThird) t = FirstInScale(*s, root, {3});
            add(t);
        }
        if (hasThird) add(FirstInScale(*s, root, {3, 4}));
        if (chord.HasDegree(4))
        {
            int t = FirstInScale(*s, root, {5});
            if (t < 0 && !hasThird) t = FirstInScale(*s, root, {4});
            add(t);
        }
        int own = -1;
        if (chord.HasDegree(5, &own)) add(FirstInScale(*s, root, {own, 6, 7, 8}));
        if (chord.HasDegree(6)) add(FirstInScale(*s, root, {9}));
        own = -1;
        if (chord.HasDegree(7, &own)) add(FirstInScale(*s, root, {own, 10, 11}));
        own = -1;
        if (chord.HasDegree(9, &own)) add(FirstInScale(*s, root, {own, 13, 14, 15}));
        own = -1;
        if (chord.HasDegree(11, &own)) add(FirstInScale(*s, root, {own, 16, 17, 18}));
        own = -1;
        if (chord.HasDegree(13, &own)) add(FirstInScale(*s, root, {own, 19, 20, 21}));
    }

    BasicChord built("", static_cast<int>(list.size()), list.data());
    BasicChord named;
    IdentifyChord(built, &named, false);
    if (named.root == 0 && named.intervals == built.intervals)
    {
        named.octave = -1;
        named.bass = -1;
        built = named;
    }
    built.degreeMode = 1;
    built.octave = -1;
    if (chord.degreeMode != 0 || s == nullptr)
    {
        built.root = static_cast<int16_t>(chord.root > 11 ? chord.root % 12 : chord.root);
        built.rootAlteration = chord.rootAlteration;
        built.bass = chord.bass >= 0 ? static_cast<int16_t>(chord.bass % 12) : int16_t{-1};
        built.bassAlteration = chord.bassAlteration;
    }
    else
    {
        // An absolute root (and bass) would read as a degree: name them as degrees of the scale.
        AsDegree(*s, PitchClassOfValue(chord.root), built.root, built.rootAlteration);
        built.bass = -1;
        if (chord.bass >= 0) AsDegree(*s, PitchClassOfValue(chord.bass), built.bass, built.bassAlteration);
    }
    return built;
}
} // namespace

int SongFragment::AdaptChordToScale(const Scale* s)
{
    ForEach(
        [s](SongFragment* node)
        {
            if (node->chord.name.IsEmpty()) return;
            const BasicChord adapted = AdaptedChord(node->chord, s);
            if (s != nullptr && node->GetScale(0) == s) node->chord.Assign(adapted, false);
        });
    return 0;
}

int SongFragment::Transpose(int semitones, bool alsoScales)
{
    ForEach(
        [semitones, alsoScales](SongFragment* node)
        {
            BasicChord& c = node->chord;
            if (!c.name.IsEmpty() && c.intervals.Count() > 0 && c.degreeMode == 0)
            {
                if (c.octave == -1)
                {
                    c.root = static_cast<int16_t>(PitchClassOfValue(c.root + semitones));
                }
                else
                {
                    int root = c.root + semitones;
                    if (root < 0)
                    {
                        root += 12;
                        --c.octave;
                    }
                    else if (root > 11)
                    {
                        root -= 12;
                        ++c.octave;
                    }
                    c.root = static_cast<int16_t>(root);
                }
                if (c.bass >= 0) c.bass = static_cast<int16_t>(PitchClassOfValue(c.bass + semitones));
            }
            if (alsoScales && !node->scale.name.IsEmpty())
            {
                node->scale.root = static_cast<int16_t>(PitchClassOfValue(node->scale.root + semitones));
                node->scale.UpdateDegreeTable();
            }
        });
    return 0;
}
