#include "generate/variations/JoinNotes.h"

#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int kLineLevel = 2;
constexpr int kChordSlotLevel = 3;

// A parameter read as a switch: its integer part, with NaN off.
bool IsOn(float value)
{
    return !std::isnan(value) && std::trunc(value) != 0.0f;
}

int32_t ToleranceTicks(float percent)
{
    if (std::isnan(percent)) return 0;
    const float ticks = std::trunc(percent * kJoinToleranceTicksPerPercent);
    // Envelopes and files can hold anything; beyond the 32-bit range every gap is bridged anyway.
    return static_cast<int32_t>(std::clamp(ticks, -1.0e9f, 1.0e9f));
}

int64_t End(const PhraseNoteEvent& note)
{
    return PhraseNoteList::EndOf(note);
}

int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The length that takes note to end, or to the end of the tick range when end lies past it: a note joined
// with one of a phrase placed near that end would reach past it.
int32_t LengthUntil(const PhraseNoteEvent& note, int64_t end)
{
    return Saturate(std::min<int64_t>(end, std::numeric_limits<int32_t>::max()) - note.start);
}

void JoinInstance(const PhraseController& self, PhraseInstance& instance, RenderContext& context)
{
    const int32_t position = instance.GetPosition();
    const bool atChords = IsOn(self.ReadParameter(join_notes_param::kInhibitAtChords, position));
    const int32_t tolerance = ToleranceTicks(self.ReadParameter(join_notes_param::kTolerance, position));
    if (!atChords)
    {
        JoinTouching(instance.rendered_notes, false, tolerance);
        return;
    }
    // The chord changes inside the instance, relative to its start: a note beginning on one stays apart.
    const int64_t end = int64_t{position} + instance.GetLength();
    TArray<int> boundaries;
    for (const BasicChord* chord : context.ChordsInUse())
    {
        if (chord == nullptr) continue;
        if (chord->start >= position && chord->start < end) boundaries.Add(chord->start - position);
    }
    JoinTouchingExcept(instance.rendered_notes, boundaries, tolerance);
}

// Line and chord-slot boundaries of the song that owns the range's first instance.
class Boundaries
{
public:
    explicit Boundaries(const TrackRange& range)
    {
        const PhraseInstance* first = range.phrases.empty() ? nullptr : range.phrases.front().instance;
        if (first != nullptr && first->track != nullptr) fSong = first->track->GetSong();
        if (fSong != nullptr) fSong->UpdateStructure();
    }

    bool Stops(int64_t tick, bool atLines, bool atChords) const
    {
        return (atLines && StartsAt(tick, kLineLevel)) || (atChords && StartsAt(tick, kChordSlotLevel));
    }

private:
    bool StartsAt(int64_t tick, int level) const
    {
        if (fSong == nullptr || tick < std::numeric_limits<int32_t>::min() ||
            tick > std::numeric_limits<int32_t>::max())
            return false;
        const SongFragment* fragment = fSong->GetFragmentAt(static_cast<int32_t>(tick), level);
        return fragment != nullptr && fragment->start == tick;
    }

    Song* fSong = nullptr;
};

bool SamePitch(const PhraseNoteEvent& a, const PhraseNoteEvent& b)
{
    return a.note_rendered == b.note_rendered && a.note_rendered != PhraseNoteEvent::kSilentPitch;
}

void JoinRange(const PhraseController& self, const TrackRange& range)
{
    const Boundaries boundaries(range);
    const auto phrases = range.phrases;
    for (size_t r = 0; r < phrases.size(); ++r)
    {
        PhraseInstance* instance = phrases[r].instance;
        if (instance == nullptr) continue;
        const int32_t position = instance->GetPosition();
        const bool atLines = IsOn(self.ReadParameter(join_notes_param::kInhibitAtLines, position));
        const bool atChords = IsOn(self.ReadParameter(join_notes_param::kInhibitAtChords, position));
        PhraseNoteList& notes = instance->rendered_notes;
        for (int i = 0; i < notes.CountEvents(); ++i)
        {
            // Within the phrase: touching or overlapping notes of the same pitch.
            for (int j = i + 1; j < notes.CountEvents();)
            {
                PhraseNoteEvent& p = notes.EventAt(i);
                const PhraseNoteEvent& q = notes.EventAt(j);
                const int64_t pEnd = End(p);
                const bool joins = q.start <= pEnd && SamePitch(p, q) &&
                                   !boundaries.Stops(int64_t{position} + q.start, atLines, atChords);
                if (!joins)
                {
                    ++j;
                    continue;
                }
                if (End(q) >= pEnd) p.length = LengthUntil(p, End(q));
                notes.events.RemoveAt(j);
            }
            // Into the following phrases while the note reaches them.
            int64_t end = int64_t{position} + End(notes.EventAt(i));
            if (boundaries.Stops(end, atLines, atChords)) continue;
            bool stopped = false;
            for (size_t k = r + 1; k < phrases.size() && !stopped; ++k)
            {
                PhraseInstance* next = phrases[k].instance;
                if (next == nullptr) continue;
                const int64_t nextPosition = next->GetPosition();
                if (nextPosition > end) break;
                PhraseNoteList& nextNotes = next->rendered_notes;
                for (int m = 0; m < nextNotes.CountEvents();)
                {
                    const PhraseNoteEvent& candidate = nextNotes.EventAt(m);
                    const PhraseNoteEvent& p = notes.EventAt(i);
                    if (nextPosition + candidate.start > end || !SamePitch(p, candidate))
                    {
                        ++m;
                        continue;
                    }
                    const int64_t candidateEnd = nextPosition + End(candidate);
                    if (candidateEnd >= end)
                        notes.EventAt(i).length = LengthUntil(p, candidateEnd - position);
                    nextNotes.events.RemoveAt(m);
                    end = int64_t{position} + End(notes.EventAt(i));
                    if (boundaries.Stops(end, atLines, atChords))
                    {
                        stopped = true;
                        break;
                    }
                }
            }
        }
    }
}
} // namespace

void JoinNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    if (target.instance != nullptr)
        JoinInstance(self, *target.instance, context);
    else if (target.range != nullptr)
        JoinRange(self, *target.range);
}
