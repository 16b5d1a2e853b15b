#include "generate/generators/MelodyGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/MelodyHarmony.h"
#include "generate/generators/MelodySearch.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "model/phrase/PitchResolution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
namespace melody_parameter
{
enum : int
{
    kMode = 0,
    kOptions = 1,
    kMotion = 2,
    kFirst = 3,
    kLast = 4,
    kSecondLast = 5,
    kClimax = 6,
    kAfterLeap = 7,
    kStepLeap = 8,
    kRepetition = 9,
    kRange = 10,
    kExpected = 11,
};
} // namespace melody_parameter

constexpr uint32_t kMelodyLegacyPenultimate = 0x1;
constexpr uint32_t kMelodyConvertToChordSteps = 0x100;
constexpr uint32_t kMelodyAllowSecond = 0x2000;
constexpr uint32_t kMelodyAllowSeventh = 0x4000;
constexpr int16_t kMelodyClimaxIntervals[] = {3, 4, 5, 7, 8, 9, 12, 15, 16};
constexpr int32_t kMelodyBeatTolerance = 32;

struct MelodyBeats
{
    int32_t origin = 0;
    int32_t barLength = 1024;
    int numerator = 4;

    int32_t BarStart(int32_t tick) const
    {
        const int64_t offset = int64_t{tick} - origin;
        int64_t bars = offset / barLength;
        if (offset < 0 && offset % barLength != 0) --bars;
        return static_cast<int32_t>(origin + bars * barLength);
    }
    bool IsDownbeat(int32_t tick) const
    {
        const int64_t b = BarStart(tick);
        return (tick >= b && tick <= b + kMelodyBeatTolerance) ||
               tick >= b + barLength - kMelodyBeatTolerance;
    }
    bool IsOnBeat(int32_t tick) const
    {
        if (numerator != 4) return false;
        const int64_t middle = int64_t{BarStart(tick)} + barLength / 2;
        return tick >= middle - kMelodyBeatTolerance && tick <= middle + kMelodyBeatTolerance;
    }
};

// The event that carries the climax: the first strong event at or past the middle of the phrase, unless
// that is the last event (then the last strong one before the middle), else the event nearest the middle.
int FindMelodyClimaxIndex(const PhraseNoteList& notes, int32_t phraseStart, int32_t phraseLength,
                          bool everyStrong, const MelodyBeats& beats)
{
    const int64_t half = phraseLength / 2;
    int64_t bestDistance = 2'560'000;
    int nearest = 0;
    int lastStrongBefore = -1;
    const int count = notes.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        const int64_t s = notes.EventAt(i).start;
        const bool strong = everyStrong || beats.IsDownbeat(static_cast<int32_t>(phraseStart + s));
        if (s < half)
        {
            if (strong) lastStrongBefore = i;
            if (half - s < bestDistance)
            {
                bestDistance = half - s;
                nearest = i;
            }
            continue;
        }
        if (s - half < bestDistance)
        {
            bestDistance = s - half;
            nearest = i;
        }
        if (strong)
        {
            if (i != count - 1) return i;
            return lastStrongBefore >= 0 ? lastStrongBefore : nearest;
        }
    }
    return nearest;
}

} // namespace

void RunMelodyGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t at = instance->GetPosition();

    const int mode = ReadGeneratorInt(controller, melody_parameter::kMode, at, 0, 4);
    auto options =
        static_cast<uint32_t>(ReadGeneratorInt(controller, melody_parameter::kOptions, at, 0, 0x7FFFFFFF));
    const auto motion =
        static_cast<uint32_t>(ReadGeneratorInt(controller, melody_parameter::kMotion, at, 0, 0x7FFFFFFF));
    const int firstChoice = ReadGeneratorInt(controller, melody_parameter::kFirst, at, 0, 88);
    const int lastChoice = ReadGeneratorInt(controller, melody_parameter::kLast, at, 0, 88);
    int secondLastChoice = ReadGeneratorInt(controller, melody_parameter::kSecondLast, at, 0, 6);
    const int climaxChoice = ReadGeneratorInt(controller, melody_parameter::kClimax, at, 0, 10);
    const int afterLeap = ReadGeneratorInt(controller, melody_parameter::kAfterLeap, at, 0, 4);
    const float stepProbability = ReadGeneratorValue(controller, melody_parameter::kStepLeap, at) / 100.0f;
    const float repetition = ReadGeneratorValue(controller, melody_parameter::kRepetition, at) / 100.0f;
    const float expected = ReadGeneratorValue(controller, melody_parameter::kExpected, at) / 100.0f;
    auto [low, high] = MelodyNoteRange(controller, melody_parameter::kRange);
    if ((options & kMelodyLegacyPenultimate) != 0 &&
        controller.CountParameters() > melody_parameter::kOptions)
    {
        // An old stored option that now lives in the second-last note menu.
        options &= ~kMelodyLegacyPenultimate;
        PhraseParameter& stored = *controller.ParameterAt(melody_parameter::kOptions);
        // Held within the options' bits as they were read: a damaged file's value past them converts to
        // no integer.
        const float kept = std::trunc(stored.value);
        const uint32_t storedBits = !(kept >= 0.0f)         ? 0u
                                    : kept >= 2147483647.0f ? 0x7FFFFFFFu
                                                            : static_cast<uint32_t>(kept);
        stored.value = static_cast<float>(storedBits & ~kMelodyLegacyPenultimate);
        secondLastChoice = 4;
    }
    RandomState state = GeneratorDrawState(controller, melody_parameter::kOptions);

    def.notes = def.rhythm;
    ConvertToRhythm(def.notes);
    PhraseNoteList& notes = def.notes;
    const int count = notes.CountEvents();
    if (count == 0) return;
    const int32_t phraseLength = instance->GetLength();
    const MelodyBeats beats{context.signature_start, GeneratorTicksPerBar(&context),
                            context.signature.numerator};
    auto tickOf = [&](int i) { return static_cast<int32_t>(int64_t{at} + notes.EventAt(i).start); };

    const int climaxIndex =
        climaxChoice > 0 ? FindMelodyClimaxIndex(notes, at, phraseLength, mode == 0, beats) : -1;
    int climaxNote = 0;

    std::vector<MelodyNoteSlot> slots(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const int32_t t = tickOf(i);
        const BasicChord* chord = context.GetChordAt(t);
        const Scale* scale = context.GetScaleAt(t);
        MelodyNoteSlot& slot = slots[static_cast<size_t>(i)];
        if (i == 0)
        {
            const MelodyChordNotes start = ChordNotesOf(context.GetChordAt(at), context.GetScaleAt(at));
            int note = 60;
            if (firstChoice == 0)
                note = MoveIntoRange(start.Lowest(), low, high, 0);
            else if (firstChoice == 1)
                note = MoveIntoRange(start.PickVoiced(&state), low, high, 0);
            else if (firstChoice == 2)
                note = SnapToScale(low + PickIndex(high - low, RandomDouble(&state)), scale);
            else if (firstChoice == 3)
                note = SnapToScale((low + high) / 2, scale);
            else
                note = firstChoice + 9;
            slot = MelodyAbsoluteSlot(note);
            if (climaxChoice > 0)
            {
                int interval = 0;
                if (climaxChoice == 1)
                {
                    const float d = RandomDouble(&state);
                    interval = d > kPickCutoff ? 16 : kMelodyClimaxIntervals[PickIndex(9, d, 2.0f)];
                }
                else
                    interval = kMelodyClimaxIntervals[climaxChoice - 2];
                climaxNote = SnapToScale(note + interval, scale);
                if (climaxNote > high) high = climaxNote;
            }
        }
        else if (i == climaxIndex)
            slot = MelodyAbsoluteSlot(climaxNote);
        else if (i == count - 2 && secondLastChoice != 0)
        {
            const int32_t lastTick = tickOf(count - 1);
            const Scale* lastScale = context.GetScaleAt(lastTick);
            const MelodyChordNotes lastChord = ChordNotesOf(context.GetChordAt(lastTick), lastScale);
            const int lowest = lastChord.Lowest();
            if (secondLastChoice <= 3)
            {
                const int index = secondLastChoice == 1 ? 0 : (secondLastChoice == 2 ? 1 : 1000);
                slot = MelodyPitchClassSlot(ScalePitchClassAt(lastScale, index));
            }
            else if (secondLastChoice == 4)
                slot = MelodyAbsoluteSlot(MoveIntoRange(lowest, low, high, climaxNote));
            else
            {
                const int direction = secondLastChoice == 5 ? 1 : -1;
                int note = lowest;
                for (int d = 1; d <= 6; ++d)
                    if (scale->ContainsNote(lowest + direction * d))
                    {
                        note = lowest + direction * d;
                        break;
                    }
                slot = MelodyAbsoluteSlot(MoveIntoRange(note, low, high, climaxNote));
            }
        }
        else if (i == count - 1)
        {
            const MelodyChordNotes chordNotes = ChordNotesOf(chord, scale);
            if (lastChoice <= 2)
                slot = MelodyPitchClassSlot(
                    ScalePitchClassAt(scale, lastChoice == 0 ? 0 : (lastChoice == 1 ? 1 : 1000)));
            else if (lastChoice == 3)
                slot = MelodyAbsoluteSlot(MoveIntoRange(chordNotes.Lowest(), low, high, climaxNote));
            else if (lastChoice == 4)
                slot =
                    MelodyAbsoluteSlot(MoveIntoRange(chordNotes.PickVoiced(&state), low, high, climaxNote));
            else if (lastChoice == 5)
            {
                const int top = climaxIndex < 0 ? high : (climaxNote < high ? climaxNote : high - 1);
                slot =
                    MelodyAbsoluteSlot(SnapToScale(low + PickIndex(top - low, RandomDouble(&state)), scale));
            }
            else if (lastChoice == 6)
                slot = MelodyAbsoluteSlot(SnapToScale((low + high) / 2, scale));
            else
                slot = MelodyAbsoluteSlot(lastChoice + 6);
        }
        else
        {
            const bool chordSlot = mode == 3 || ((mode == 1 || mode == 2) && beats.IsDownbeat(t)) ||
                                   (mode == 2 && beats.IsOnBeat(t));
            const MelodyChordNotes chordNotes = ChordNotesOf(chord, scale);
            if (chordSlot)
            {
                for (const int note : chordNotes.resolved)
                    slot.candidates.push_back(static_cast<int16_t>(((note % 12) + 12) % 12));
                const std::vector<int>& r = chordNotes.resolved;
                if (r.size() > 2 && (r[1] - r[0] == 3 || r[1] - r[0] == 4) && r[2] - r[0] == 7)
                {
                    const int n = r[0];
                    if ((options & kMelodyAllowSeventh) != 0)
                    {
                        if (scale->ContainsNote(n + 10))
                            slot.candidates.push_back(static_cast<int16_t>((n + 10) % 12));
                        else if (scale->ContainsNote(n + 11))
                            slot.candidates.push_back(static_cast<int16_t>((n + 11) % 12));
                    }
                    if ((options & kMelodyAllowSecond) != 0 && scale->ContainsNote(n + 2))
                        slot.candidates.push_back(static_cast<int16_t>((n + 2) % 12));
                }
            }
            else
            {
                for (int k = 0; k < scale->intervals.Count(); ++k)
                    AddPitchClassOnce(slot.candidates, ScalePitchClassAt(scale, k));
                if (mode == 4)
                    for (const int note : chordNotes.resolved)
                        AddPitchClassOnce(slot.candidates, ((note % 12) + 12) % 12);
                std::sort(slot.candidates.begin(), slot.candidates.end());
            }
        }
        slot.time = t;
    }
    for (MelodyNoteSlot& slot : slots)
        slot.chordPitchClasses =
            ChordNotesOf(context.GetChordAt(slot.time), context.GetScaleAt(slot.time)).PitchClasses();

    std::vector<int16_t> up;
    std::vector<int16_t> down;
    MelodyIntervals(motion, up, down);
    MelodySearch::Rules rules;
    rules.afterLeap = afterLeap;
    rules.stepProbability = stepProbability;
    rules.up = up;
    rules.down = down;
    rules.repetitionProbability = repetition;
    rules.low = low;
    rules.high = high;
    rules.expectedProbability = expected;
    rules.scale = context.GetScaleAt(tickOf(count - 1));
    rules.modeFlag = mode != 0;
    MelodySearch search;
    std::span<MelodyNoteSlot> all(slots);
    if (climaxIndex < 0)
        search.FindPath(all, rules, &state);
    else
    {
        rules.ceiling = climaxNote;
        const auto split = static_cast<size_t>(climaxIndex);
        search.FindPath(all.subspan(0, split + 1), rules, &state);
        search.FindPath(all.subspan(split), rules, &state);
    }

    const bool chordSteps = (options & kMelodyConvertToChordSteps) != 0;
    WriteMelodyNotes(notes, slots, context, at,
                     [&](PhraseNoteEvent& event, int note, const BasicChord* chord, const Scale* scale)
                     {
                         if (chordSteps)
                             PhraseNoteEvent::EncodePitch(pitch_encoding::kChordRelativeAlt, note, scale,
                                                          chord, &event.flags, &event.note_index,
                                                          &event.steps, &event.semi, &event.oct);
                         else
                             EncodeScaleDegree(event, note, scale);
                     });
}
