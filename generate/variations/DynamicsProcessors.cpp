/*
 * Computes a 0 to 1 loudness factor for each rendered note from its level and the processor's
 * percentages. The callback picks one instance or the phrases of a range and hands each note list,
 * with its start in the song, to the function that does the arithmetic. Parameters are read anew
 * at each note's own tick, so values that vary over the song are followed. Only expr is written
 * and it is never read here, so a second run replaces the factor instead of compounding it.
 */
#include "generate/variations/DynamicsProcessors.h"

#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kBar = 1024;
constexpr int32_t kSecondBeat = 256;
constexpr int32_t kFourthBeat = 768;
constexpr float kLevelSteps = 127.0f;
constexpr float kPercent = 0.01f;

float AccentShare(const PhraseController& expression, int8_t level, int32_t tick)
{
    switch (level)
    {
    case PhraseNoteEvent::kStrongAccent:
        return expression.ReadParameter(expression_param::kStrong, tick) * kPercent;
    case PhraseNoteEvent::kMediumAccent:
        return expression.ReadParameter(expression_param::kMiddle, tick) * kPercent;
    case PhraseNoteEvent::kWeakAccent:
        return expression.ReadParameter(expression_param::kWeak, tick) * kPercent;
    default:
        // Divided, not multiplied by 1/127: at 100 % the factor then gives the level back as the velocity
        // (the product lands just below many whole velocities, and playback truncates).
        return static_cast<float>(level) / kLevelSteps;
    }
}
} // namespace

void ApplyExpression(const PhraseController& expression, PhraseNoteList& notes, int32_t instanceStart)
{
    // The fifth parameter is optional: with only four, its index must not be read and the beat
    // adjustment is skipped.
    const bool hasBackbeat = expression.CountParameters() >= 5;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        // Song ticks wrap as the 32-bit positions of the stored data do.
        const auto tick =
            static_cast<int32_t>(static_cast<uint32_t>(instanceStart) + static_cast<uint32_t>(note.start));
        const float overall = expression.ReadParameter(expression_param::kExpression, tick);
        float share = AccentShare(expression, note.level, tick);
        if (hasBackbeat)
        {
            const float emphasis = expression.ReadParameter(expression_param::kOffbeat, tick) * kPercent;
            if (emphasis > 0.0f)
            {
                // Taking start_offset out again keeps a note that was shifted off its beat counted
                // on that beat.
                const auto grid = static_cast<int32_t>(static_cast<uint32_t>(tick) -
                                                       static_cast<uint32_t>(note.start_offset));
                const int32_t inBar = grid % kBar;
                // With emphasis 0.2, a share of 0.9 becomes 1.0 at tick 256 and 0.7 at tick 0; an
                // overall 80 % then makes the latter 0.56.
                share = (inBar == kSecondBeat || inBar == kFourthBeat) ? std::min(share + emphasis, 1.0f)
                                                                       : std::max(share - emphasis, 0.0f);
            }
        }
        const float factor = overall * kPercent * share;
        // NaN passes through std::clamp unchanged, so it is caught first and silences the note.
        note.expr = std::isnan(factor) ? 0.0f : std::clamp(factor, 0.0f, 1.0f);
    }
}

void ExpressionCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr)
    {
        ApplyExpression(self, target.instance->rendered_notes, target.instance->GetPosition());
        return;
    }
    if (target.range == nullptr) return;
    const TrackRange& range = *target.range;
    // The walk of PhraseController::Run: stop at the first phrase that begins at or after the end, skip
    // those that end before the start.
    for (const RangePhrase& phrase : range.phrases)
    {
        // Only a negative offset moves the reach: start 1000 with offset -50 counts from 950,
        // while +50 leaves 1000.
        const int64_t reach = int64_t{phrase.start} + std::min(phrase.start_offset, 0);
        if (reach >= range.end) break;
        if (phrase.instance != nullptr && int64_t{phrase.start} + phrase.linked_length >= range.start)
            ApplyExpression(self, phrase.instance->rendered_notes, phrase.start);
    }
}

void AudioGainCallback(PhraseController&, const RunTarget&, RenderContext&) {}
