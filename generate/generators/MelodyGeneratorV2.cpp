/*
 * Fills a phrase with a melody: the rhythm is copied into the note list, each event gets a slot of
 * candidate notes, the search picks one candidate path through the slots, and the choices are
 * encoded back into the events. Slots and events are paired by index from start to end. A single
 * random state serves the slot setup and then the search, so the order of draws is part of the
 * result. One flag, useMaster, decides both which scale supplies the candidates and how the chosen
 * notes are written, and the two must agree.
 */
#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/MelodyGenerator.h"
#include "generate/generators/MelodyHarmony.h"
#include "generate/generators/MelodySearch.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "model/phrase/PitchResolution.h"

#include <algorithm>
#include <vector>

namespace
{
namespace melody_v2_parameter
{
// These values are the indices under which the controller's parameters are read, so renumbering
// one makes its read return another parameter's value.
enum : int
{
    kScaleTones = 0,
    kMotion = 1,
    kFirst = 2,
    kLast = 3,
    kAfterLeap = 4,
    kStepLeap = 5,
    kRepetition = 6,
    kRange = 7,
    kExpected = 8,
};
} // namespace melody_v2_parameter

// Bits 0 to 6 each enable one scale degree; a set bit above them switches to the master track
// scale. 0x85, for example, enables degrees 0 and 2 and, through bit 7, selects the master scale.
constexpr uint32_t kMelodyV2DegreeBits = 0x7F;
// First-note choices from here up carry a MIDI note: 160 means note 60, and everything from 227 on
// ends at 127.
constexpr int kMelodyV2FixedFirstNote = 100;

// The working scale of an event: the master track scale, or the chord scale of the chord in force.
Scale MelodyV2Scale(const BasicChord* chord, const Scale* master, bool useMaster)
{
    if (useMaster) return *master;
    Scale scale;
    scale.SetFromChord(chord);
    return scale;
}
} // namespace

void RunMelodyGeneratorV2(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    namespace P = melody_v2_parameter;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    // Serves both as the tick at which parameters are read and as the offset from event starts to
    // the ticks the context is asked about.
    const int32_t at = instance->GetPosition();

    const auto scaleTones =
        static_cast<uint32_t>(ReadGeneratorInt(controller, P::kScaleTones, at, 0, 0x7FFFFFFF));
    const auto motion = static_cast<uint32_t>(ReadGeneratorInt(controller, P::kMotion, at, 0, 0x7FFFFFFF));
    const int firstChoice = ReadGeneratorInt(controller, P::kFirst, at, 0, 1000);
    const int lastChoice = ReadGeneratorInt(controller, P::kLast, at, 0, 1000);
    const int afterLeap = ReadGeneratorInt(controller, P::kAfterLeap, at, 0, 4);
    const float stepProbability = ReadGeneratorValue(controller, P::kStepLeap, at) / 100.0f;
    const float repetition = ReadGeneratorValue(controller, P::kRepetition, at) / 100.0f;
    const float expected = ReadGeneratorValue(controller, P::kExpected, at) / 100.0f;
    const auto [low, high] = MelodyNoteRange(controller, P::kRange);
    const bool useMaster = (scaleTones & ~kMelodyV2DegreeBits) != 0;
    // Drawn once and then advanced by the slot choices and the search, so an extra draw anywhere
    // changes all that follows it.
    RandomState state = GeneratorDrawState(controller, P::kMotion);

    // Earlier notes are discarded here, even when the phrase turns out to have no events and the
    // function returns below.
    def.notes = def.rhythm;
    ConvertToRhythm(def.notes);
    PhraseNoteList& notes = def.notes;
    const int count = notes.CountEvents();
    if (count == 0) return;
    auto tickOf = [&](int i) { return static_cast<int32_t>(int64_t{at} + notes.EventAt(i).start); };

    std::vector<MelodyNoteSlot> slots(static_cast<size_t>(count));
    // Declared outside the loop because rules.scale points to it during the search.
    Scale lastScale;
    for (int i = 0; i < count; ++i)
    {
        const int32_t t = tickOf(i);
        const BasicChord* chord = context.GetChordAt(t);
        const Scale scale = MelodyV2Scale(chord, context.GetScaleAt(t), useMaster);
        const MelodyChordNotes chordNotes = ChordNotesOf(chord, &scale);
        MelodyNoteSlot& slot = slots[static_cast<size_t>(i)];
        bool regular = true;
        // With a single event this branch wins over the last-event branch, so lastChoice has no
        // effect then.
        if (i == 0)
        {
            // Choices 4..99 name no rule: the first event is then an ordinary one.
            regular = false;
            // Choice 3 takes the middle of the range before snapping, so 48 and 71 start from 59.
            // Choice 2 uses a random draw, while 0 and 3 use none, so the choice also shifts the
            // draws left for later events.
            if (firstChoice == 0)
                slot = MelodyAbsoluteSlot(MoveIntoRange(chordNotes.Lowest(), low, high, 0));
            else if (firstChoice == 1)
                slot = MelodyAbsoluteSlot(MoveIntoRange(chordNotes.PickVoiced(&state), low, high, 0));
            else if (firstChoice == 2)
                slot = MelodyAbsoluteSlot(
                    SnapToScale(low + PickIndex(high - low, RandomDouble(&state)), &scale));
            else if (firstChoice == 3)
                slot = MelodyAbsoluteSlot(SnapToScale((low + high) / 2, &scale));
            else if (firstChoice >= kMelodyV2FixedFirstNote)
                slot = MelodyAbsoluteSlot(std::min(firstChoice - kMelodyV2FixedFirstNote, 127));
            else
                regular = true;
        }
        else if (i == count - 1)
        {
            // 7 ("Any note") and values past the menu leave the last event an ordinary one.
            regular = false;
            // Choices 0 to 2 fix only a pitch class, unlike the absolute notes below. Choice 2
            // passes index 1000, which ScalePitchClassAt clamps to the scale's last note, index 6
            // in a seven-note scale.
            if (lastChoice <= 2)
                slot = MelodyPitchClassSlot(
                    ScalePitchClassAt(&scale, lastChoice == 0 ? 0 : (lastChoice == 1 ? 1 : 1000)));
            else if (lastChoice == 3)
                slot = MelodyAbsoluteSlot(MoveIntoRange(chordNotes.Lowest(), low, high, 0));
            else if (lastChoice == 4)
                slot = MelodyAbsoluteSlot(MoveIntoRange(chordNotes.PickVoiced(&state), low, high, 0));
            else if (lastChoice == 5)
                slot = MelodyAbsoluteSlot(
                    SnapToScale(low + PickIndex(high - low, RandomDouble(&state)), &scale));
            else if (lastChoice == 6)
                slot = MelodyAbsoluteSlot(SnapToScale((low + high) / 2, &scale));
            else
                regular = true;
        }
        if (regular)
        {
            // A scale with fewer notes ignores the bits beyond its end, so a slot can stay without
            // candidates, as when only bit 6 is set and the scale has five notes.
            for (int k = 0; k < std::min(scale.intervals.Count(), 7); ++k)
                if ((scaleTones & (1u << k)) != 0)
                    AddPitchClassOnce(slot.candidates, ScalePitchClassAt(&scale, k));
            // Degree order is not pitch-class order once the scale wraps past 12: with root 7,
            // intervals 0 and 5 give 7 and 0, sorted to 0 and 7.
            std::sort(slot.candidates.begin(), slot.candidates.end());
        }
        // So that "Note repetition" can repeat a chord note, as its help text promises.
        slot.chordPitchClasses = chordNotes.PitchClasses();
        slot.time = t;
        if (i == count - 1) lastScale = scale;
    }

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
    rules.scale = &lastScale;
    rules.modeFlag = true;
    MelodySearch search;
    // The result comes back inside the slots, as their tried and current candidates, which
    // WriteMelodyNotes then reads.
    search.FindPath(slots, rules, &state);

    WriteMelodyNotes(notes, slots, context, at,
                     [&](PhraseNoteEvent& event, int note, const BasicChord* chord, const Scale* master)
                     {
                         if (useMaster)
                         {
                             EncodeScaleDegree(event, note, master);
                             return;
                         }
                         // The encoder is not handed the slot's scale, so it is rebuilt from the
                         // chord. The chord is looked up at the same tick as before, which keeps
                         // the written note in the scale its candidates came from.
                         Scale chordScale;
                         chordScale.SetFromChord(chord);
                         PhraseNoteEvent::EncodePitch(pitch_encoding::kChordToneSemitone, note, &chordScale,
                                                      chord, &event.flags, &event.note_index, &event.steps,
                                                      &event.semi, &event.oct);
                     });
}
