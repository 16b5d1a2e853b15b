#include "generate/variations/NoteLengthVariations.h"

#include "generate/variations/VariationReading.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
namespace lm = note_lengths_mode;
namespace v2 = note_lengths_v2_mode;

// The cap of each sustain mode (0: none) and the length of each fixed mode.
constexpr std::array<int64_t, lm::kLastSustain + 1> kSustainCaps = {0, 1024, 768, 512, 256};
constexpr std::array<int32_t, lm::kLastFixed - lm::kShortestDivision> kFixedLengths = {512, 384, 256, 128,
                                                                                       64,  32,  16};
// The shortest division over a track starts from here.
constexpr int32_t kTrackShortestStart = 4096;

int32_t ClampLength(double length)
{
    if (std::isnan(length)) return kShortestAdjustedLength;
    return static_cast<int32_t>(
        std::clamp(length, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// The new length of a note of length under mode at the slider value v; the length itself for a mode the
// menu does not have.
int32_t AdjustedLength(int32_t mode, int32_t length, float v)
{
    const double value = v;
    double result = length;
    switch (mode)
    {
    case v2::kSetEqual:
        result = value < 0.5 ? std::trunc(value * 1024.0) : 512.0 + std::trunc((value - 0.5) * 3072.0);
        break;
    case v2::kPercentage:
        result = value < 0.5 ? std::trunc(length * 2.0 * value)
                             : std::trunc(length * ((value - 0.5) * 14.0 + 1.0));
        break;
    case v2::kOffset:
        result = static_cast<double>(length) + std::trunc(value * 2048.0 - 1024.0);
        break;
    default:
        return length;
    }
    return std::max(ClampLength(result), kShortestAdjustedLength);
}

void AdjustV2(const PhraseController& self, int32_t mode, PhraseInstance& instance)
{
    const int32_t position = instance.GetPosition();
    for (PhraseNoteEvent& note : instance.rendered_notes.events)
    {
        const int32_t length = AdjustedLength(
            mode, note.length,
            ReadVariationValue(self, note_lengths_param::kAmount, SongTick(position, note.start)));
        // However long the value makes it, a note ends at the end of the tick range.
        note.length = static_cast<int32_t>(std::min<int64_t>(length, int64_t{INT32_MAX} - note.start));
    }
}

int32_t SustainCapped(int32_t mode, int64_t length)
{
    const int64_t cap = kSustainCaps[static_cast<size_t>(mode)];
    if (cap > 0) length = std::min(length, cap);
    // A note that starts past its phrase's end keeps no negative length.
    return static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
}

// Every note lasts until the next equal note that starts at or after its end, else until the list's end.
void SustainInPhrase(PhraseNoteList& notes, int32_t mode)
{
    const int count = notes.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        const int64_t end = PhraseNoteList::EndOf(note);
        int64_t until = notes.length;
        for (int j = i + 1; j < count; ++j)
        {
            const PhraseNoteEvent& later = notes.EventAt(j);
            if (later.start >= end && later.IsSameNote(note))
            {
                until = later.start;
                break;
            }
        }
        note.length = SustainCapped(mode, until - note.start);
    }
}

void SetFixed(PhraseNoteList& notes, int32_t length)
{
    for (PhraseNoteEvent& note : notes.events)
        note.length = length;
}

int32_t FixedLength(int32_t mode, int32_t shortest)
{
    if (mode == lm::kShortestDivision) return std::max(shortest, kShortestAdjustedLength);
    return kFixedLengths[static_cast<size_t>(mode - lm::kShortestDivision - 1)];
}

// On a track a note sustains to the earliest later equal note, searched in its own phrase and then in the
// phrases that follow; without one, to its phrase's end.
void SustainOnTrack(const TrackRange& range, int32_t mode)
{
    const size_t count = range.phrases.size();
    for (size_t p = 0; p < count; ++p)
    {
        const RangePhrase& phrase = range.phrases[p];
        const int64_t reach = int64_t{phrase.start} + std::min(phrase.start_offset, 0);
        if (reach >= range.end) break;
        if (phrase.instance == nullptr || int64_t{phrase.start} + phrase.linked_length < range.start)
            continue;
        PhraseInstance& instance = *phrase.instance;
        const int64_t position = instance.GetPosition();
        PhraseNoteList& notes = instance.rendered_notes;
        for (int i = 0; i < notes.CountEvents(); ++i)
        {
            PhraseNoteEvent& note = notes.EventAt(i);
            const int64_t nominal = position + PhraseNoteList::NominalStartOf(note);
            bool found = false;
            int64_t until = 0;
            auto consider = [&](const PhraseNoteEvent& other, int64_t otherPosition)
            {
                if (otherPosition + PhraseNoteList::NominalStartOf(other) <= nominal ||
                    !other.IsSameNote(note))
                    return;
                const int64_t at = otherPosition + other.start;
                if (!found || at < until) until = at;
                found = true;
            };
            for (int j = i + 1; j < notes.CountEvents(); ++j)
                consider(notes.EventAt(j), position);
            for (size_t q = p + 1; q < count; ++q)
            {
                const PhraseInstance* next = range.phrases[q].instance;
                if (next == nullptr) continue;
                if (found && next->start > until) break;
                for (const PhraseNoteEvent& other : next->rendered_notes.events)
                    consider(other, next->start);
            }
            if (!found) until = position + instance.GetLength();
            note.length = SustainCapped(mode, until - (position + note.start));
        }
    }
}
} // namespace

void AdjustNoteLengthsCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr)
    {
        PhraseInstance& instance = *target.instance;
        const int32_t mode = ReadVariationInt(self, note_lengths_param::kMode, instance.GetPosition());
        PhraseNoteList& notes = instance.rendered_notes;
        if (mode >= 0 && mode <= lm::kLastSustain)
            SustainInPhrase(notes, mode);
        else if (mode >= lm::kShortestDivision && mode <= lm::kLastFixed)
            SetFixed(notes, FixedLength(mode, notes.GetSmallestStartDistance()));
        return;
    }
    if (target.range == nullptr) return;
    const TrackRange& range = *target.range;
    const int32_t mode = ReadVariationInt(self, note_lengths_param::kMode, 0);
    if (mode >= 0 && mode <= lm::kLastSustain)
    {
        SustainOnTrack(range, mode);
        return;
    }
    if (mode < lm::kShortestDivision || mode > lm::kLastFixed) return;
    int32_t shortest = kTrackShortestStart;
    if (mode == lm::kShortestDivision)
        for (const RangePhrase& phrase : range.phrases)
            if (phrase.instance != nullptr)
                shortest = std::min(shortest, phrase.instance->rendered_notes.GetSmallestStartDistance());
    const int32_t length = FixedLength(mode, shortest);
    ForEachRangePhrase(range,
                       [&](const RangePhrase& phrase) { SetFixed(phrase.instance->rendered_notes, length); });
}

void AdjustNoteLengthsV2Callback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr)
    {
        AdjustV2(self, ReadVariationInt(self, note_lengths_param::kMode, target.instance->GetPosition()),
                 *target.instance);
        return;
    }
    if (target.range == nullptr) return;
    const int32_t mode = ReadVariationInt(self, note_lengths_param::kMode, 0);
    ForEachRangePhrase(*target.range,
                       [&](const RangePhrase& phrase) { AdjustV2(self, mode, *phrase.instance); });
}
