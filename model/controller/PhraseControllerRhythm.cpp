#include "model/controller/PhraseController.h"
#include "model/controller/RhythmFitterHook.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace
{
// Notes starting this close together are one hit of the rhythm.
constexpr int kRhythmChordTolerance = 16;
// No rhythm is shorter than this.
constexpr int32_t kShortestRhythm = 64;
constexpr int16_t kStoredHitPitch = 60;
constexpr int64_t kRhythmQuarter = 256;
constexpr int32_t kSmallestFitLength = 256;
// A repetition never appends more hits than a stored list may hold, whatever length a damaged phrase asks
// for.
constexpr int32_t kMaxRhythmHits = PhraseNoteList::kMaxStoredEvents;

std::atomic<rhythm_fitter::Fitter> gRhythmFitter{nullptr};

PhraseNoteEvent StoredRhythmHit(const PhraseNoteEvent& source, int64_t start)
{
    PhraseNoteEvent hit;
    hit.start = static_cast<int32_t>(start);
    hit.length = source.length;
    hit.level = source.level;
    hit.start_offset = 0;
    hit.expr = 1.0f;
    hit.flags = PhraseNoteEvent::kAbsoluteNote;
    hit.note_index = kStoredHitPitch;
    hit.steps = 0;
    hit.semi = 0;
    hit.oct = 0;
    hit.note_rendered = kStoredHitPitch;
    hit.note_fixed = kStoredHitPitch;
    hit.colour = PhraseNoteEvent::kDefaultColour;
    return hit;
}

// The merged hits of list (only those of pitch when it is 0 or more), never empty and never ending before
// kShortestRhythm.
PhraseNoteList MergedRhythmHits(PhraseNoteList& list, int16_t pitch)
{
    if (list.length == 0) list.length = kShortestRhythm;
    PhraseNoteList merged(PhraseNoteList::kEmpty);
    CopyMergingChords(list, merged, kRhythmChordTolerance, pitch);
    merged.length = std::max(merged.length, kShortestRhythm);
    if (merged.CountEvents() == 0)
    {
        PhraseNoteEvent& hit = merged.AddEvent();
        hit.start = 0;
        hit.length = kShortestRhythm;
        hit.expr = 1.0f;
        hit.flags = PhraseNoteEvent::kScaleDegree;
        hit.note_index = 0;
        hit.level = PhraseNoteEvent::kStrongAccent;
    }
    int latest = 0;
    for (int i = 1; i < merged.CountEvents(); ++i)
        if (PhraseNoteList::EndOf(merged.EventAt(i)) > PhraseNoteList::EndOf(merged.EventAt(latest)))
            latest = i;
    PhraseNoteEvent& last = merged.EventAt(latest);
    if (PhraseNoteList::EndOf(last) < kShortestRhythm)
    {
        last.start = 0;
        last.length = kShortestRhythm;
    }
    return merged;
}

void AttachRhythm(PhraseController& controller, PhraseNoteList& list, int32_t repeatLength, int16_t pitch)
{
    const PhraseNoteList merged = MergedRhythmHits(list, pitch);
    controller.note_list = std::make_unique<PhraseNoteList>(PhraseNoteList::kEmpty);
    PhraseNoteList& rhythm = *controller.note_list;
    rhythm.length = list.length;
    controller.rhythm_length = repeatLength != 0 ? repeatLength : merged.length;

    const int64_t period = merged.length;
    int64_t previousStart = std::numeric_limits<int64_t>::min();
    for (const PhraseNoteEvent& hit : merged.events)
    {
        const int64_t start = hit.start;
        if (start == previousStart) continue;
        previousStart = start;
        if (repeatLength == 0)
        {
            rhythm.AddEvent(StoredRhythmHit(hit, start));
            continue;
        }
        for (int64_t tick = start; tick < repeatLength && rhythm.CountEvents() < kMaxRhythmHits;
             tick += period)
            rhythm.AddEvent(StoredRhythmHit(hit, tick));
    }
}
} // namespace

void rhythm_fitter::Install(Fitter fitter)
{
    gRhythmFitter.store(fitter, std::memory_order_release);
}

rhythm_fitter::Fitter rhythm_fitter::Installed()
{
    return gRhythmFitter.load(std::memory_order_acquire);
}

void PhraseController::SetRhythm(PhraseNoteList& list, int32_t repeatLength)
{
    AttachRhythm(*this, list, repeatLength, -1);
}

void PhraseController::SetRhythmFromPitch(PhraseNoteList& list, int16_t pitch)
{
    AttachRhythm(*this, list, 0, pitch);
}

void PhraseController::GetRhythm(PhraseNoteList& out) const
{
    out.Clear(-1);
    out.length = rhythm_length_fixed;
    if (out.length == 0 && rhythm_length > 0) out.length = rhythm_length;
    int64_t latestEnd = 0;
    // A controller without an attached list gives no hits rather than failing its caller.
    if (note_list)
        for (const PhraseNoteEvent& source : note_list->events)
        {
            PhraseNoteEvent hit = source;
            hit.start_offset = 0;
            hit.flags = PhraseNoteEvent::kAbsoluteNote;
            hit.note_index = 0;
            hit.steps = 0;
            hit.semi = 0;
            hit.oct = 0;
            hit.expr = 1.0f;
            latestEnd = std::max(latestEnd, PhraseNoteList::EndOf(hit));
            out.AddEvent(hit);
        }
    if (out.length == 0)
    {
        const int64_t rounded = (latestEnd + kRhythmQuarter - 1) / kRhythmQuarter * kRhythmQuarter;
        out.length = static_cast<int32_t>(std::min<int64_t>(rounded, std::numeric_limits<int32_t>::max()));
    }
}

void PhraseController::FitRhythm(int32_t length, int32_t count, int32_t patternLength)
{
    const rhythm_fitter::Fitter fitter = rhythm_fitter::Installed();
    length = std::max(length, kSmallestFitLength);
    if (patternLength == 0 || length < patternLength)
    {
        if (fitter != nullptr) fitter(this, length, count);
        return;
    }
    const float scaled =
        std::ceil(static_cast<float>(patternLength) / static_cast<float>(length) * static_cast<float>(count));
    // A count so large that the scaled one leaves the integers is held at the largest one.
    int32_t patternCount = std::isfinite(scaled) && std::fabs(scaled) < 2.0e9f
                               ? static_cast<int32_t>(scaled)
                               : std::numeric_limits<int32_t>::max();
    if (patternCount == 0) patternCount = 1;
    if (fitter != nullptr) fitter(this, patternLength, patternCount);
    rhythm_length = patternLength;
}
