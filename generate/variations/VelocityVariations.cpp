/*
 * Three callbacks that set note velocities: from one parameter, at random within limits chosen by
 * the note's place in the bar, or as accents added to the existing level. Each walks its target
 * through ForEachTargetInstance, works out a velocity per note from its song tick, and hands it to
 * WriteVelocity. That function alone decides between level and expression, so the callbacks just
 * pass on the onTrack flag.
 */
#include "generate/variations/VelocityVariations.h"

#include "framework/PRandom.h"
#include "generate/generators/GeneratorConventions.h"
#include "generate/variations/VariationReading.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMaxVelocity = 127.0f;
constexpr int64_t kDownbeatReach = 32;
// 32 ticks before the end of a bar of four 256-tick beats (1024 - 32). The on-beat window below is
// likewise 32 ticks either side of tick 512, the third beat.
constexpr int64_t kFourBeatBarEnd = 992;
constexpr int64_t kOnBeatFrom = 480;
constexpr int64_t kOnBeatTo = 544;

// Writes velocity (0..127) into note: the level on a phrase, the expression factor on a track.
void WriteVelocity(PhraseNoteEvent& note, float velocity, bool onTrack)
{
    // NaN must be caught before clamp, which would return it unchanged and leave the cast below
    // undefined.
    const float v = std::isnan(velocity) ? 0.0f : std::clamp(velocity, 0.0f, kMaxVelocity);
    if (onTrack)
    {
        note.expr = v * kVelocityToExpression;
        return;
    }
    // Truncates: 99.9 is stored as 99. Expression is then reset to 1 so that an earlier factor
    // does not scale the new level.
    note.level = static_cast<int8_t>(v);
    note.expr = 1.0f;
}

// Calls visit(instance) for the target's instance, or for every instance of its range in the walk of
// PhraseController::Run; onTrack tells which.
template <typename Visit> void ForEachTargetInstance(const RunTarget& target, Visit&& visit)
{
    // The instance wins if both are set; with neither, nothing is visited.
    if (target.instance != nullptr)
    {
        visit(*target.instance, false);
        return;
    }
    if (target.range != nullptr)
        ForEachRangePhrase(*target.range, [&](const RangePhrase& phrase) { visit(*phrase.instance, true); });
}

// Computed wide: values far outside the sliders' range, from an envelope or a damaged file, must not
// overflow.
int64_t AccentChange(const PhraseController& self, int32_t tick)
{
    // Position within the quarter. The mask also works for negative ticks: -1 gives 255, just
    // before a beat.
    const int32_t x = tick & 255;
    const int64_t quarter = ReadVariationInt(self, accents_param::kQuarter, tick);
    // Within 15 ticks of a beat, early or late. With quarter 10, eighth 4 and sixteenth 1, a note
    // here changes by 10, one near tick 128 by 4 - 10 = -6, and one elsewhere by 1 - 4 = -3.
    if (x <= 15 || x >= 241) return quarter;
    const int64_t eighth = ReadVariationInt(self, accents_param::kEighth, tick);
    if (x >= 113 && x <= 142) return eighth - quarter;
    return ReadVariationInt(self, accents_param::kSixteenth, tick) - eighth;
}
} // namespace

PositionClass ClassifyPosition(int64_t tick, int64_t barStart, int64_t barLength, int32_t numerator)
{
    PositionClass base = PositionClass::OffBeat;
    const int64_t inBar = tick - barStart;
    // Notes just ahead of the next bar count as its downbeat. In a 768-tick bar with numerator 3
    // this starts at tick 736.
    const int64_t lastDownbeat = numerator == 4 ? kFourBeatBarEnd : barLength - kDownbeatReach;
    if ((inBar >= 0 && inBar <= kDownbeatReach) || inBar >= lastDownbeat)
        base = PositionClass::Downbeat;
    else if (numerator == 4 && inBar >= kOnBeatFrom && inBar <= kOnBeatTo)
        base = PositionClass::OnBeat;
    // Tested last and overrides the bar class. With numerator 4 and a bar starting at 0, tick 512
    // has x = 0 and stays OnBeat, tick 256 stays OffBeat, tick 128 becomes Eighth, and tick 32,
    // though within the downbeat reach, becomes Sixteenth.
    const int64_t x = tick & 255;
    if (x >= 96 && x <= 159) return PositionClass::Eighth;
    if ((x >= 32 && x <= 95) || (x >= 160 && x <= 223)) return PositionClass::Sixteenth;
    return base;
}

void VelocityCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    ForEachTargetInstance(
        target,
        [&](PhraseInstance& instance, bool onTrack)
        {
            const int32_t position = instance.GetPosition();
            // The parameter is read at each note's own song tick, so a curve can move through the
            // phrase. The previous velocity plays no part.
            for (PhraseNoteEvent& note : instance.rendered_notes.events)
                WriteVelocity(note,
                              self.ReadParameter(velocity_param::kVelocity, SongTick(position, note.start)),
                              onTrack);
        });
}

void VelocityRangeCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    const uint8_t numerator = context.signature.numerator;
    const uint8_t denominator = context.signature.denominator;
    const int64_t bar = GeneratorTicksPerBar(&context);
    // One draw per note from a copy of the stored state: every run gives the same velocities until the
    // state is renewed.
    RandomState state = GeneratorDrawState(self, 0);
    ForEachTargetInstance(target,
                          [&](PhraseInstance& instance, bool onTrack)
                          {
                              const int32_t position = instance.GetPosition();
                              for (PhraseNoteEvent& note : instance.rendered_notes.events)
                              {
                                  const int32_t tick = SongTick(position, note.start);
                                  const int64_t barStart =
                                      BarStartTick(numerator, denominator, tick, context.signature_start);
                                  // The class number selects a parameter pair, minimum at 2c and
                                  // range at 2c + 1, so the order of PositionClass must match the
                                  // parameter order. Class 2 reads parameters 4 and 5.
                                  const auto c =
                                      static_cast<int32_t>(ClassifyPosition(tick, barStart, bar, numerator));
                                  const float minimum = ReadVariationValue(self, 2 * c, tick);
                                  const float range = ReadVariationValue(self, 2 * c + 1, tick);
                                  // One state runs through all the instances, so a note's draw
                                  // depends on how many notes were visited before it.
                                  const float u = RandomDouble(&state);
                                  // The range is a width above the minimum, not an upper limit:
                                  // minimum 60, range 20 and a draw of 0.5 give 70.
                                  WriteVelocity(note, u * range + minimum, onTrack);
                              }
                          });
}

void AccentsCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    ForEachTargetInstance(
        target,
        [&](PhraseInstance& instance, bool onTrack)
        {
            const int32_t position = instance.GetPosition();
            for (PhraseNoteEvent& note : instance.rendered_notes.events)
            {
                const int32_t tick = SongTick(position, note.start);
                // Starts from the note's current level. On a track that level is left untouched,
                // as the result goes to expression; on a phrase the result replaces it.
                const int64_t velocity =
                    int64_t{instance.GetAccentVelocity(static_cast<uint8_t>(note.level))} +
                    AccentChange(self, tick);
                // Clamped as an integer before the conversion to float: 120 with a change of 10
                // ends at 127.
                WriteVelocity(note, static_cast<float>(std::clamp<int64_t>(velocity, 0, 127)), onTrack);
            }
        });
}
