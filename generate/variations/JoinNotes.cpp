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
#include <memory>
#include <unordered_map>
#include <vector>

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

// A phrase's notes as chains of the same sounding pitch in list order, so that a note meets only the notes
// it can join and a joined note leaves its chain at once; the list itself is compacted once at the end.
class PitchChains
{
public:
    explicit PitchChains(PhraseNoteList& list) : fList(list)
    {
        const int count = list.CountEvents();
        fNext.assign(static_cast<size_t>(count), -1);
        fPrevious.assign(static_cast<size_t>(count), -1);
        fRemoved.assign(static_cast<size_t>(count), 0);
        std::unordered_map<int, int> last;
        for (int i = 0; i < count; ++i)
        {
            const PhraseNoteEvent& note = list.EventAt(i);
            if (i > 0 && note.start < list.EventAt(i - 1).start) fAscending = false;
            if (note.note_rendered == PhraseNoteEvent::kSilentPitch) continue; // joins nothing
            const auto [at, fresh] = last.try_emplace(note.note_rendered, i);
            if (fresh)
            {
                fHeads.emplace(note.note_rendered, i);
                continue;
            }
            fNext[static_cast<size_t>(at->second)] = i;
            fPrevious[static_cast<size_t>(i)] = at->second;
            at->second = i;
        }
    }

    PhraseNoteList& List() const { return fList; }
    // In start order a chain's later notes start no earlier, so a search may stop at the first one too late.
    bool Ascending() const { return fAscending; }
    bool Removed(int index) const { return fRemoved[static_cast<size_t>(index)] != 0; }
    int Next(int index) const { return fNext[static_cast<size_t>(index)]; }
    int First(int pitch) const
    {
        const auto at = fHeads.find(pitch);
        return at == fHeads.end() ? -1 : at->second;
    }

    // Takes the note out of its chain; returns the chain's next note.
    int Remove(int index)
    {
        const auto i = static_cast<size_t>(index);
        const int previous = fPrevious[i];
        const int next = fNext[i];
        if (previous >= 0)
            fNext[static_cast<size_t>(previous)] = next;
        else
            fHeads[fList.EventAt(index).note_rendered] = next;
        if (next >= 0) fPrevious[static_cast<size_t>(next)] = previous;
        fRemoved[i] = 1;
        return next;
    }

    void Compact()
    {
        const int count = fList.CountEvents();
        PhraseNoteEvent* items = fList.events.begin();
        int kept = 0;
        for (int i = 0; i < count; ++i)
        {
            if (fRemoved[static_cast<size_t>(i)] != 0) continue;
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        }
        for (int i = kept; i < count; ++i)
            items[i] = PhraseNoteEvent(); // let go of what the vacated slots still own
        fList.events.SetCount(kept);
    }

private:
    PhraseNoteList& fList;
    std::vector<int> fNext;
    std::vector<int> fPrevious;
    std::vector<char> fRemoved;
    std::unordered_map<int, int> fHeads;
    bool fAscending = true;
};

void JoinRange(const PhraseController& self, const TrackRange& range)
{
    const Boundaries boundaries(range);
    const auto phrases = range.phrases;
    // One set of chains a phrase instance, however often the range names it.
    std::unordered_map<const PhraseInstance*, std::unique_ptr<PitchChains>> byInstance;
    std::vector<PitchChains*> chains(phrases.size(), nullptr);
    for (size_t r = 0; r < phrases.size(); ++r)
    {
        PhraseInstance* instance = phrases[r].instance;
        if (instance == nullptr) continue;
        auto& own = byInstance[instance];
        if (!own) own = std::make_unique<PitchChains>(instance->rendered_notes);
        chains[r] = own.get();
    }
    for (size_t r = 0; r < phrases.size(); ++r)
    {
        PhraseInstance* instance = phrases[r].instance;
        if (instance == nullptr) continue;
        const int32_t position = instance->GetPosition();
        const bool atLines = IsOn(self.ReadParameter(join_notes_param::kInhibitAtLines, position));
        const bool atChords = IsOn(self.ReadParameter(join_notes_param::kInhibitAtChords, position));
        PitchChains& own = *chains[r];
        PhraseNoteList& notes = own.List();
        for (int i = 0; i < notes.CountEvents(); ++i)
        {
            if (own.Removed(i)) continue;
            // Within the phrase: touching or overlapping notes of the same pitch.
            PhraseNoteEvent& p = notes.EventAt(i);
            for (int j = own.Next(i); j >= 0;)
            {
                const PhraseNoteEvent& q = notes.EventAt(j);
                const int64_t pEnd = End(p);
                if (q.start > pEnd && own.Ascending()) break;
                const bool joins =
                    q.start <= pEnd && !boundaries.Stops(int64_t{position} + q.start, atLines, atChords);
                if (!joins)
                {
                    j = own.Next(j);
                    continue;
                }
                if (End(q) >= pEnd) p.length = LengthUntil(p, End(q));
                j = own.Remove(j);
            }
            // Into the following phrases while the note reaches them.
            int64_t end = int64_t{position} + End(p);
            if (p.note_rendered == PhraseNoteEvent::kSilentPitch || boundaries.Stops(end, atLines, atChords))
                continue;
            bool stopped = false;
            for (size_t k = r + 1; k < phrases.size() && !stopped; ++k)
            {
                PhraseInstance* next = phrases[k].instance;
                if (next == nullptr) continue;
                const int64_t nextPosition = next->GetPosition();
                if (nextPosition > end) break;
                PitchChains& theirs = *chains[k];
                const PhraseNoteList& nextNotes = theirs.List();
                for (int m = theirs.First(p.note_rendered); m >= 0;)
                {
                    if (&theirs == &own && m == i)
                    {
                        m = theirs.Next(m);
                        continue;
                    }
                    const PhraseNoteEvent& candidate = nextNotes.EventAt(m);
                    if (nextPosition + candidate.start > end)
                    {
                        if (theirs.Ascending()) break;
                        m = theirs.Next(m);
                        continue;
                    }
                    const int64_t candidateEnd = nextPosition + End(candidate);
                    if (candidateEnd >= end) p.length = LengthUntil(p, candidateEnd - position);
                    m = theirs.Remove(m);
                    end = int64_t{position} + End(p);
                    if (boundaries.Stops(end, atLines, atChords))
                    {
                        stopped = true;
                        break;
                    }
                }
            }
        }
    }
    for (auto& [instance, own] : byInstance)
        own->Compact();
}
} // namespace

void JoinNotesCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    if (target.instance != nullptr)
        JoinInstance(self, *target.instance, context);
    else if (target.range != nullptr)
        JoinRange(self, *target.range);
}
