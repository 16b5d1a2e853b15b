#include "model/phrase/PhraseInstance.h"

#include "framework/TArray.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int kMagnetReach = 47;
constexpr int kOnsetTolerance = 16;
constexpr uint32_t kEnvelopeNoteFlags = PhraseNoteEvent::kAbsolute | PhraseNoteEvent::kGenerated;

bool InMidiRange(int pitch)
{
    return pitch >= 0 && pitch <= 127;
}

std::vector<int> Indices(const TArray<int>& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.CountItems(); ++i)
        out.push_back(*list.ItemAt(i));
    return out;
}

bool HasSong(const PhraseInstance& p)
{
    return p.track != nullptr && p.track->GetSong() != nullptr;
}

// The mean of the sounding pitches; false when none sounds.
bool AveragePitch(const PhraseNoteList& notes, float& average)
{
    float sum = 0.0f;
    int count = 0;
    for (const PhraseNoteEvent& note : notes.events)
    {
        if (note.IsDeleted() || !InMidiRange(note.note_rendered)) continue;
        sum += static_cast<float>(note.note_rendered);
        ++count;
    }
    if (count == 0) return false;
    average = sum / static_cast<float>(count);
    return true;
}
} // namespace

void PhraseInstance::AutoTransposeForMagnet_MinimizeNoteDifference(const PhraseInstance* reference,
                                                                   const BasicChord* chord,
                                                                   const Scale* scale)
{
    if (reference == nullptr) return;
    const int referenceLength = reference->source != nullptr ? reference->source->length : reference->length;
    TArray<int> found;
    reference->rendered_notes.FindEventsEndingNear(found, referenceLength, 0);
    std::vector<int> r = Indices(found);

    transpose_amount = 0;
    if (!HasSong(*this)) return;
    const int length = GetLength();
    CalculateNotePitches(0, length, chord, scale, true, false, false);
    if (rendered_notes.CountEvents() == 0) return;
    TArray<int> onset;
    rendered_notes.FindEventsStartingNear(onset, 0, 0);
    if (onset.IsEmpty()) rendered_notes.GetChordIndices(onset, 0);
    std::vector<int> m = Indices(onset);

    auto refPitch = [&](int i)
    { return static_cast<int>(reference->rendered_notes.EventAt(i).note_rendered); };
    auto ownPitch = [&](int i) { return static_cast<int>(rendered_notes.EventAt(i).note_rendered); };
    std::erase_if(r, [&](int i) { return !InMidiRange(refPitch(i)); });
    std::erase_if(m, [&](int i) { return !InMidiRange(ownPitch(i)); });
    std::stable_sort(r.begin(), r.end(), [&](int a, int b) { return refPitch(a) < refPitch(b); });
    std::stable_sort(m.begin(), m.end(), [&](int a, int b) { return ownPitch(a) < ownPitch(b); });
    // The highest notes are paired: the longer list loses its lowest entries.
    if (r.size() > m.size()) r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() - m.size()));
    if (m.size() > r.size()) m.erase(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(m.size() - r.size()));
    if (m.empty()) return;

    struct Score
    {
        int sum = 0;
        int distance = 0;
        int amount = 0;
    };
    auto measure = [&](int amount)
    {
        transpose_amount = amount;
        CalculateNotePitches(0, length, chord, scale, true, false, false);
        Score score{0, 0, amount};
        for (size_t k = 0; k < m.size(); ++k)
        {
            const int d = ownPitch(m[k]) - refPitch(r[k]);
            score.sum += d;
            score.distance += std::abs(d);
        }
        return score;
    };
    Score best = measure(0);
    for (int direction : {1, -1})
    {
        for (int step = 1; step <= kMagnetReach; ++step)
        {
            const Score score = measure(direction * step);
            if (score.distance > best.distance) break;
            if (std::abs(score.sum) < std::abs(best.sum)) best = score;
        }
    }
    transpose_amount = best.amount;
}

void PhraseInstance::ApproachPreviousAverageHeight(const PhraseInstance* previous, const BasicChord* chord,
                                                   const Scale* scale)
{
    float average = 0.0f;
    if (previous == nullptr || !AveragePitch(previous->rendered_notes, average)) return;
    TransposeToAverageHeight(average, chord, scale);
}

void PhraseInstance::TransposeToAverageHeight(float target, const BasicChord* chord, const Scale* scale)
{
    transpose_amount = 0;
    if (!HasSong(*this)) return;
    const int length = GetLength();
    auto average = [&](int amount, float& out)
    {
        transpose_amount = amount;
        CalculateNotePitches(0, length, chord, scale, true, false, false);
        return AveragePitch(rendered_notes, out);
    };
    float value = 0.0f;
    if (!average(0, value)) return;
    float best = std::fabs(value - target);
    int bestAmount = 0;
    for (int direction : {1, -1})
    {
        for (int step = 1; step <= kMagnetReach; ++step)
        {
            // Nothing sounds any more: the search ends where it stands.
            if (!average(direction * step, value)) return;
            const float d = std::fabs(value - target);
            if (d > best) break;
            if (d < best)
            {
                best = d;
                bestAmount = direction * step;
            }
        }
    }
    transpose_amount = bestAmount;
}

void PhraseInstance::FollowEnvelopeWithinKey(const PhraseController& envelope, const Scale* scale)
{
    PhraseNoteList merged(PhraseNoteList::kEmpty);
    CopyMergingChords(rendered_notes, merged, kOnsetTolerance, -1);
    for (PhraseNoteEvent& note : merged.events)
    {
        if (note.IsDeleted()) continue;
        const int64_t tick = int64_t{start} + note.start;
        const int32_t at = static_cast<int32_t>(std::clamp<int64_t>(tick, INT32_MIN, INT32_MAX));
        const int value = static_cast<int>(std::floor(envelope.ReadParameter(0, at)));
        const Scale* inForce = track != nullptr ? track->GetScaleAt(at) : scale;
        if (inForce == nullptr) inForce = scale;
        int8_t offset = 0;
        int8_t octave = 0;
        if (inForce != nullptr) inForce->FindNearestDegree(value, &offset, &octave);
        const int pitch = std::clamp(value - offset, 0, 127);
        note.note_index = static_cast<int8_t>(pitch);
        note.note_rendered = static_cast<int16_t>(pitch);
        note.steps = 0;
        note.semi = 0;
        note.oct = 0;
        note.flags = kEnvelopeNoteFlags;
    }
    rendered_notes = std::move(merged);
    transpose_amount = 0;
}
