/*
 * Lets a position wander over the scale and writes it into a copy of the rhythm, one scale degree
 * per event. For each event the position may first jump to a chord note, is then written, and only
 * afterwards steps on, so the first event sounds the starting place unless the chord pulls it
 * away. All chance comes from one RandomState used in sequence, so adding, removing or reordering
 * a draw changes every choice after it.
 */
#include "generate/generators/RandomMelodyGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/generators/MelodyHarmony.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>

namespace
{
namespace random_melody_parameter
{
enum : int
{
    kOptions = 0,
    kHarmony = 1,
    kRange = 2,
    kRepetition = 3,
};
} // namespace random_melody_parameter

constexpr uint32_t kRandomMelodyWide = 0x1;
constexpr uint32_t kRandomMelodyEndOnTonic = 0x2;
constexpr uint32_t kRandomMelodyLongOnChord = 0x4;
// Compared with greater-than, so notes of 512 ticks or more count as long.
constexpr int32_t kRandomMelodyLongNote = 511;
constexpr uint32_t kRandomMelodyDegreeFlags = 0x802;

// A place on the scale: a degree index and an octave around the tonic at root + 60.
struct WalkPosition
{
    // Must stay within 0 and the interval count minus one, since Pitch uses it as an index; Move
    // restores this after each step.
    int degree = 0;
    int octave = 0;

    int Pitch(const Scale& scale) const { return octave * 12 + 60 + scale.intervals[degree] + scale.root; }
    // Shifts by whole octaves, so the degree survives. It cannot swing back and forth, as 0..127
    // is much wider than 12.
    void KeepPlayable(const Scale& scale)
    {
        while (Pitch(scale) > 127)
            --octave;
        while (Pitch(scale) < 0)
            ++octave;
    }
    // Carries degrees over into octaves: with n = 7, degree 6 moved by 2 becomes degree 1 an
    // octave higher. n must be above zero, or the first loop would not end.
    void Move(int steps, int n)
    {
        degree += steps;
        while (degree >= n)
        {
            degree -= n;
            ++octave;
        }
        while (degree < 0)
        {
            degree += n;
            --octave;
        }
    }
};
} // namespace

void RunRandomMelodyGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    namespace P = random_melody_parameter;
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    PhraseDef& def = instance->definition;
    const int32_t at = instance->GetPosition();

    const auto options = static_cast<uint32_t>(ReadGeneratorInt(controller, P::kOptions, at, 0, 7));
    const float harmony = ReadGeneratorValue(controller, P::kHarmony, at);
    const float repetition = ReadGeneratorValue(controller, P::kRepetition, at);
    const auto [low, high] = MelodyNoteRange(controller, P::kRange);
    RandomState state = GeneratorDrawState(controller, P::kOptions);

    instance->GetLength();
    // A copy, so that adding an interval below leaves the context's scale alone.
    Scale scale = *context.GetScaleAt(at);
    // A scale without notes walks on its root alone.
    if (scale.intervals.IsEmpty()) scale.intervals.Add(0);
    const int n = scale.intervals.Count();

    WalkPosition position;
    // Brings the starting tonic near the range: down until it is not above high, then up until it
    // is not below low. With root 0 and a range of 40 to 55, 60 drops to 48. In a range narrower
    // than an octave the second loop has the last word, and the guards bound both.
    for (int guard = 0; guard < 20 && scale.root + 60 + 12 * position.octave > high; ++guard)
        --position.octave;
    for (int guard = 0; guard < 20 && scale.root + 60 + 12 * position.octave < low; ++guard)
        ++position.octave;

    // Timing and level come from the rhythm; the loop below rewrites only the pitch fields.
    def.notes = def.rhythm;
    PhraseNoteList& notes = def.notes;
    const int count = notes.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& event = notes.EventAt(i);
        // Drawn for every event, even when the long-note option alone would decide, so that option
        // does not alter the number of draws here.
        const float pull = RandomDouble(&state);
        if (pull < harmony ||
            ((options & kRandomMelodyLongOnChord) != 0 && event.length > kRandomMelodyLongNote))
        {
            const auto tick = static_cast<int32_t>(int64_t{at} + event.start);
            const int chordNote = context.GetChordAt(tick)->GetNearestChordPitch(position.Pitch(scale),
                                                                                 context.GetScaleAt(tick));
            // No chord note within reach: the walk goes on where it is.
            if (chordNote >= 0)
            {
                int8_t offset = 0;
                int8_t octave = 0;
                // Only degree and octave are taken over, so the walk continues from a scale degree
                // even after aiming at a chord note.
                const int degree = scale.FindNearestDegree(chordNote, &offset, &octave);
                if (degree >= 0)
                {
                    position.degree = degree;
                    position.octave = octave;
                }
            }
        }
        // The walk is not held inside the note range, but a note must stay a MIDI note.
        position.KeepPlayable(scale);
        event.flags = kRandomMelodyDegreeFlags;
        event.note_index = static_cast<int8_t>(position.degree);
        event.steps = 0;
        event.semi = 0;
        event.oct = static_cast<int8_t>(std::clamp(position.octave, -10, 10));

        const float d2 = RandomDouble(&state);
        int step = 0;
        if ((options & kRandomMelodyWide) == 0)
        {
            // Neither step table holds 0; a zero step comes from the repetition test below.
            static constexpr int kSteps[] = {-2, -1, 1, 2};
            step = kSteps[PickIndex(4, d2)];
        }
        else
        {
            static constexpr int kWideSteps[] = {-3, -2, -1, 1, 2, 3};
            step = kWideSteps[PickIndex(6, d2)];
        }
        if (RandomDouble(&state) < repetition) step = 0;
        position.Move(step, n);
        // One push of 0 to 5 degrees back towards the range. It may fall short or overshoot, which
        // is why the range is approached rather than enforced. The extra draw happens only when
        // the walk is outside.
        const int pitch = position.Pitch(scale);
        if (pitch < low)
            position.Move(PickIndex(6, RandomDouble(&state)), n);
        else if (pitch > high)
            position.Move(-PickIndex(6, RandomDouble(&state)), n);
    }

    if ((options & kRandomMelodyEndOnTonic) != 0 && count > 0)
    {
        int octave = position.octave;
        // Keeps the tonic at 115 or lower, leaving room for the octave that may be added below.
        while (octave * 12 + 60 + scale.root > 127 - 12)
            --octave;
        while (octave * 12 + 60 + scale.root < 0)
            ++octave;
        // Chooses the nearer tonic: degrees 5 to 11 give (degree + 2) / 7 = 1 octave up, degree 4
        // goes up or down by a coin toss, and lower degrees fall to the tonic beneath.
        if (position.degree >= 5)
            octave += (position.degree + 2) / 7;
        else if (position.degree == 4 && RandomDouble(&state) < 0.5f)
            octave += 1;
        PhraseNoteEvent& last = notes.EventAt(count - 1);
        last.flags = kRandomMelodyDegreeFlags;
        last.note_index = 0;
        last.steps = 0;
        last.semi = 0;
        last.oct = static_cast<int8_t>(std::clamp(octave, -10, 10));
    }
}
