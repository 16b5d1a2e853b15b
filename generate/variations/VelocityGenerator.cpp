/*
 * Computes a loudness for each note from a wave function and writes it into the rendered notes.
 * The callback fixes the function kind for the run, redraws the display curve if a setting is
 * flagged as changed, then visits the notes. A track run evaluates the function at song ticks over
 * the song's length and writes expression; a phrase run evaluates it at phrase ticks over the
 * phrase's length and writes levels. Both paths and the display share ReadSettings and Loudness.
 */
#include "generate/variations/VelocityGenerator.h"

#include "generate/variations/WaveFunction.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace vg = velocity_generator_param;

constexpr float kTicksPerBeat = 256.0f;
constexpr float kDisplayStep = 0.125f; // beats between the display's points
constexpr float kMaxLevel = 127.0f;

// The settings as they stand at one tick. ReadSettings fills them by position, so the field order
// here must match its list.
struct WaveSettings
{
    int32_t kind = 0;
    float frequency = 0.0f;
    float amplitude = 0.0f;
    float phase = 0.0f;
    float offset = 0.0f;
    float linearity = 0.0f;
    float randomness = 0.0f;
};

WaveSettings ReadSettings(const PhraseController& self, int32_t kind, int32_t tick)
{
    return {kind,
            self.ReadParameter(vg::kFrequency, tick),
            self.ReadParameter(vg::kAmplitude, tick),
            self.ReadParameter(vg::kPhase, tick),
            self.ReadParameter(vg::kOffset, tick),
            self.ReadParameter(vg::kLinearity, tick),
            self.ReadParameter(vg::kRandomness, tick)};
}

// The loudness 0..1 at tick: the function, a random term drawn from the program-wide state when asked for,
// mapped to 0..1 and bent. What cannot be computed (a zero-length ramp at its start) is silent.
float Loudness(const WaveSettings& s, int32_t tick, int32_t length)
{
    float value = EvaluateWaveFunction(tick, s.kind, s.frequency, s.amplitude, s.phase, s.offset, length);
    // Subtracting half the randomness centres the term: a draw of 0.5 adds nothing. The draw comes
    // from shared state, so with randomness above zero repeated runs differ.
    if (s.randomness > 0.0f) value += RandomGlobalFraction15() * s.randomness - s.randomness * 0.5f;
    // Maps -1..1 to 0..1 before bending: -1 gives 0, 0 gives 0.5, 1 gives 1.
    const float bent = ApplyLinearity(value * 0.5f + 0.5f, s.linearity);
    // NaN is tested first because clamp would pass it through, and the callback later casts the
    // result to an integer.
    return std::isnan(bent) ? 0.0f : std::clamp(bent, 0.0f, 1.0f);
}

// Read at tick 0 only, so the kind cannot change during a run.
int32_t FunctionKind(const PhraseController& self)
{
    const float value = self.ReadParameter(vg::kFunction, 0);
    if (std::isnan(value)) return 0;
    // Clamped while still a float, since casting an out-of-range float to an integer is undefined.
    // Floor rounds downwards: 2.9 gives 2, -0.5 gives -1.
    return static_cast<int32_t>(std::clamp(std::floor(value), -1.0f, 100.0f));
}

// Only the first phrase is asked for its song; a missing link anywhere on the way to the root
// fragment gives the fallback length.
int32_t SongLength(const TrackRange& range)
{
    const PhraseInstance* first = range.phrases.empty() ? nullptr : range.phrases.front().instance;
    const Track* track = first != nullptr ? first->track : nullptr;
    const Song* song = track != nullptr ? track->GetSong() : nullptr;
    const SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    return root != nullptr ? root->length : kVelocityGeneratorFallbackLength;
}

bool IsFlaggedChanged(const PhraseController& self)
{
    for (const int32_t index : {vg::kFunction, vg::kFrequency, vg::kAmplitude, vg::kPhase, vg::kOffset,
                                vg::kLinearity, vg::kRandomness})
    {
        const PhraseParameter* parameter = self.ParameterAt(index);
        if (parameter != nullptr && (parameter->flags & PhraseParameter::kChanged) != 0) return true;
    }
    return false;
}

void SeedFirstState(PhraseController& self)
{
    // A zero s0 counts as not seeded, so an existing state is kept from run to run.
    if (PhraseParameter* first = self.ParameterAt(vg::kFunction);
        first != nullptr && first->random_state.s0 == 0)
        RandomSeed(&first->random_state);
}

// Draws the function over length ticks into the display parameter, every 32 ticks and one step past the end.
void RefreshDisplay(PhraseController& self, int32_t kind, int32_t length)
{
    self.PrepareForRun();
    SeedFirstState(self);
    // Without this the new points would be added to those of the previous drawing.
    self.ClearParamCurve(vg::kDisplay);
    PhraseParameter* display = self.ParameterAt(vg::kDisplay);
    // The extra step lets the strict comparison below include the end: length 1024 gives 4.125
    // beats, so points run from tick 0 to tick 1024, 33 in all.
    const float beats = static_cast<float>(length) / kTicksPerBeat + kDisplayStep;
    // A damaged length must not make the display endless.
    const float lastBeat = std::min(beats, 1.0e6f);
    // A step of 0.125 is exact in a float up to the limit above, so x neither drifts nor stalls.
    for (float x = 0.0f; x < lastBeat; x += kDisplayStep)
    {
        const auto tick = static_cast<int32_t>(x * kTicksPerBeat);
        const float loudness = Loudness(ReadSettings(self, kind, tick), tick, length);
        if (display != nullptr && self.CountParameters() > vg::kDisplay)
            display->curve.AddPoint(tick, loudness);
    }
    // Cleared only after drawing, so later runs keep the curve until a setting is flagged again.
    for (const int32_t index : {vg::kFunction, vg::kFrequency, vg::kAmplitude, vg::kPhase, vg::kOffset,
                                vg::kLinearity, vg::kRandomness})
        if (PhraseParameter* parameter = self.ParameterAt(index))
            parameter->flags &= ~PhraseParameter::kChanged;
}

void SetShownLength(PhraseController& self, int32_t length)
{
    // The length is stored in beats: 1024 ticks become 4.0.
    if (self.CountParameters() > vg::kDisplay)
        self.ParameterAt(vg::kDisplay)->range2_lo = static_cast<float>(length) / kTicksPerBeat;
}
} // namespace

void VelocityGeneratorCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    const int32_t kind = FunctionKind(self);
    // The range is tested first, so it wins if a target carries both a range and an instance.
    if (target.range != nullptr)
    {
        const TrackRange& range = *target.range;
        const int32_t length = SongLength(range);
        if (IsFlaggedChanged(self)) RefreshDisplay(self, kind, length);
        SeedFirstState(self);
        SetShownLength(self, length);
        for (const RangePhrase& phrase : range.phrases)
        {
            // The earliest tick the phrase can touch: start 1000 with offset -100 gives 900, while
            // a positive offset is ignored. Stopping here instead of skipping relies on the
            // phrases being in time order.
            const int64_t reach = int64_t{phrase.start} + std::min(phrase.start_offset, 0);
            if (reach >= range.end) break;
            // A phrase that ends exactly at the range start is still processed.
            if (phrase.instance == nullptr || int64_t{phrase.start} + phrase.linked_length < range.start)
                continue;
            PhraseInstance& instance = *phrase.instance;
            PhraseNoteList& notes = instance.rendered_notes;
            for (int i = 0; i < notes.CountEvents(); ++i)
            {
                PhraseNoteEvent& note = notes.EventAt(i);
                // Added as unsigned so that extreme positions wrap instead of overflowing a signed
                // integer.
                const auto tick = static_cast<int32_t>(static_cast<uint32_t>(instance.GetPosition()) +
                                                       static_cast<uint32_t>(note.start));
                // Settings are read again for each note at its song tick, so parameter curves
                // shape the track. The note's level is left as it is.
                note.expr = Loudness(ReadSettings(self, kind, tick), tick, length);
            }
        }
        return;
    }
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    const int32_t length = instance.GetLength();
    if (IsFlaggedChanged(self)) RefreshDisplay(self, kind, length);
    SeedFirstState(self);
    SetShownLength(self, length);
    // Read once at the phrase's position: here the settings stay fixed for the whole phrase and
    // only the function moves with note.start.
    const WaveSettings settings = ReadSettings(self, kind, instance.GetPosition());
    PhraseNoteList& notes = instance.rendered_notes;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        note.expr = 1.0f;
        // The cast truncates, so loudness 0.5 gives 63; the 0..1 bound keeps the result within
        // int8_t.
        note.level = static_cast<int8_t>(Loudness(settings, note.start, length) * kMaxLevel);
    }
}
