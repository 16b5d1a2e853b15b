#include "model/phrase/PhraseNoteEvent.h"

#include "model/phrase/PhraseSettings.h"
#include "theory/BasicChord.h"
#include "theory/IntervalLabel.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/ScaleNameLists.h"

#include <cstdlib>
#include <span>

namespace
{
bool IsUsableChord(const BasicChord* chord)
{
    return chord != nullptr && chord->valid != 0 && !chord->name.IsEmpty() && chord->notes.Count() > 0;
}

// The chord degree of a chord tone: "1" for the lowest tone, else the interval above it ("♭7", "9").
PString ChordDegreeHead(int index, uint32_t flags, const BasicChord& chord)
{
    const int n = chord.notes.Count();
    int i = index;
    if ((flags & PhraseNoteEvent::kFromTop) != 0 && i < 0) i = i == -1 ? n - 1 : (i + 200 * n) % n;
    if (i < 0) i = (i + 100 * n) % n;
    if (i == 0) return PString("1");

    // Past the chord's count this reads the extension slots the chord keeps for voicings.
    int distance = chord.notes[i] - chord.notes[0];
    if (distance > 21) distance %= 12;
    char accidental = 0;
    const int number = IntervalToDegree(distance, &accidental);
    PString head;
    if (accidental == -1)
        head = "\u266D";
    else if (accidental == 1)
        head = "\u266F";
    head += PString::Format("%d", number);
    return head;
}

PString ChordToneHead(int index, uint32_t flags, const BasicChord* chord, bool useChordDegree)
{
    if (useChordDegree && IsUsableChord(chord)) return ChordDegreeHead(index, flags, *chord);
    if ((flags & PhraseNoteEvent::kFromTop) != 0 && index < 0)
        return index == -1 ? PString("#TOP") : PString::Format("#TOP%d", index + 1);
    if (index >= 0 && index <= 11) return PString::Format("#%d", index + 1);
    return PString::Format("#%+d", index);
}

PString ScaleDegreeHead(int index, const Scale* scale)
{
    if (scale == nullptr || scale->intervals.Count() == 0) return PString("Error");
    const int n = scale->intervals.Count();
    int degree = index;
    int octaves = 0;
    while (degree < 0)
    {
        degree += n;
        --octaves;
    }
    while (degree >= n)
    {
        degree -= n;
        ++octaves;
    }
    const int pitchClass = PitchClassOf(octaves * 12 + scale->intervals[degree] + scale->root + 60 + 120);
    char name[kNoteNameBufferSize];
    PString head;
    head.SetTo(GetNoteNameText(pitchClass, name, scale, true));
    return head;
}

PString StepsSuffix(int steps)
{
    const int size = std::abs(steps);
    if (size > 23) return PString::Format("%+d Steps", steps);
    PString text(steps > 0 ? "+" : "-");
    text += kRomanNumerals[static_cast<size_t>(size - 1)];
    return text;
}
} // namespace

PhraseNoteEvent::LabelOptions PhraseNoteEvent::CurrentLabelOptions()
{
    LabelOptions options;
    options.useChordDegree = ReadPhraseSetting(phrase_settings::kUseChordDegreeForLabels) != 0;
    options.showOctaveOffset = ReadPhraseSetting(phrase_settings::kDisplayOctaveOffsetInLabels) != 0;
    return options;
}

PString PhraseNoteEvent::GetDescription(const Scale* scale, const BasicChord* chord) const
{
    return GetDescription(scale, chord, CurrentLabelOptions());
}

PString PhraseNoteEvent::GetDescription(const Scale* scale, const BasicChord* chord,
                                        const LabelOptions& options) const
{
    PString text;
    if ((flags & kChordTone) != 0)
        text = ChordToneHead(note_index, flags, chord, options.useChordDegree);
    else if ((flags & kSemitone) != 0)
        text = PString::Format("Semitone(%d)", note_index);
    else if ((flags & kScaleDegree) != 0)
        text = ScaleDegreeHead(note_index, scale);
    else if ((flags & kBass) != 0)
        text = "Bass";
    else if ((flags & kAbsolute) != 0)
    {
        char name[kNoteNameBufferSize];
        text.SetTo(GetNoteNameWithOctave(note_rendered, name, scale, true));
    }
    else
        text = "Error";

    if (steps != 0) text += StepsSuffix(steps);
    if (oct != 0 && options.showOctaveOffset) text += PString::Format("%+d Oct", oct);
    if (semi != 0)
    {
        text += PString::Format("%+d", semi);
        if (options.useChordDegree) text += " semi";
    }
    return text;
}

namespace
{
// Scale steps from a chord's root to a chord tone, by the semitones between them as chord symbols spell
// them: ♭9 and 9 one step, ♭3 and 3 two, 11 three, ♭5, 5 and ♯5 four, 13 five, ♭7 and 7 six.
constexpr int kHarmonicNameSteps[12] = {0, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6};

struct harmonic_spelling
{
    int degree = -1;
    int alteration = 0;
};

// The pitch class spelt on the degree: its offset from the scale's note there, kept within a tritone.
int HarmonicOffset(const Scale& scale, int pitchClass, int degree)
{
    int offset = PitchClassOf(pitchClass - scale.GetPitchClassOfDegree(degree, 0));
    return offset > 6 ? offset - 12 : offset;
}

// The pitch class as the chord spells it: the chord's root on the degree (one accidental at most) that
// leaves its tones with the fewest accidentals, each tone the chord-symbol steps above it; ties keep the
// scale's own spelling of the root. No degree when the pitch class is not one of the chord's tones.
harmonic_spelling SpellAsChordTone(const Scale& scale, int count, const BasicChord& chord, int pitchClass)
{
    BasicChord resolved = chord;
    resolved.ResolveScaleDegree(&scale);
    resolved.CalculateNotes(&scale);
    const int root = PitchClassOf(resolved.root);
    bool isTone = false;
    for (int i = 0; i < resolved.notes.Count(); ++i)
        isTone = isTone || PitchClassOf(resolved.notes[i]) == pitchClass;
    if (!isTone) return {};
    int8_t tableAlteration = 0;
    const int tableDegree = scale.GetDegreeOfNote(root, &tableAlteration);
    harmonic_spelling best;
    int bestCost = 0;
    for (int rootDegree = 0; rootDegree < count; ++rootDegree)
    {
        const int rootOffset = HarmonicOffset(scale, root, rootDegree);
        if (rootOffset < -1 || rootOffset > 1) continue;
        int cost = rootOffset != 0 ? 1 : 0;
        harmonic_spelling wanted;
        for (int i = 0; i < resolved.notes.Count(); ++i)
        {
            const int tone = PitchClassOf(resolved.notes[i]);
            const int degree = (rootDegree + kHarmonicNameSteps[PitchClassOf(tone - root)]) % count;
            const int offset = HarmonicOffset(scale, tone, degree);
            cost += offset < 0 ? -offset : offset;
            if (tone == pitchClass) wanted = {degree, offset};
        }
        const bool better =
            best.degree < 0 || cost < bestCost || (cost == bestCost && rootDegree == tableDegree);
        if (better && wanted.alteration >= -2 && wanted.alteration <= 2)
        {
            best = wanted;
            bestCost = cost;
        }
    }
    return best;
}
} // namespace

PString PhraseNoteEvent::GetHarmonicName(const Scale* scale, const BasicChord* chord) const
{
    if (scale == nullptr) return PString();
    const int count = static_cast<int>(scale->NumberingList().size());
    if (count == 0) return PString();
    const int pitchClass = PitchClassOf(note_rendered);
    int8_t alteration = 0;
    int degree = scale->GetDegreeOfNote(pitchClass, &alteration);
    if (degree < 0) return PString();
    if (alteration != 0 && IsUsableChord(chord))
    {
        const harmonic_spelling spelt = SpellAsChordTone(*scale, count, *chord, pitchClass);
        if (spelt.degree >= 0)
        {
            degree = spelt.degree;
            alteration = static_cast<int8_t>(spelt.alteration);
        }
    }
    return GetRomanNumeralText(degree, alteration);
}
