#include "model/melody/OnsetRestrike.h"

#include "model/melody/NoteListTicks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// A note a clearing step took out: it stays in place as this mark until the next compaction.
constexpr int32_t kRestrikeRemoved = -1;

struct RestrikeStep
{
    bool split = false;
    int32_t from = 0; // the tick split at, or where the cleared range begins
    int32_t amount = 0;
};

// The steps that change something, in the order the onsets give them: a clearing of no ticks does nothing at
// all (not even its purge), so it is left out.
std::vector<RestrikeStep> RestrikeSteps(const NoteList& list, const NoteList& onsets)
{
    std::vector<RestrikeStep> steps;
    const auto clear = [&steps](int32_t from, int32_t amount)
    {
        if (amount > 0) steps.push_back({false, from, amount});
    };
    const int count = onsets.notes.CountItems();
    for (int j = 0; j < count; ++j)
    {
        const BasicNote& beat = *onsets.notes.ItemAt(j);
        if (j == 0)
        {
            clear(0, beat.start);
            continue;
        }
        const int64_t end = onsets.notes.ItemAt(j - 1)->End();
        if (end == beat.start)
            steps.push_back({true, beat.start, 0});
        else
            clear(SaturateTicks(end), SaturateTicks(beat.start - end));
    }
    if (count > 0)
    {
        const int64_t lastEnd = onsets.notes.ItemAt(count - 1)->End();
        if (lastEnd < list.length) clear(SaturateTicks(lastEnd), SaturateTicks(list.length - lastEnd));
    }
    return steps;
}

// Notes of one start, as far as the order of a sort goes: while every start's notes are alike, any sort by
// start gives the same list, and a split can sort only the part of the list it upset.
class RestrikeTies
{
public:
    void Clear()
    {
        fGroups.clear();
        fMixed = 0;
    }

    void Add(const BasicNote& note)
    {
        Group& group = fGroups[note.start];
        if (group.count++ == 0)
        {
            group.sample = note;
            return;
        }
        if (!group.mixed && !Alike(note, group.sample))
        {
            group.mixed = true;
            ++fMixed;
        }
    }

    // A start stays counted as mixed until its last note goes: which of its notes remain is not kept.
    void Remove(const BasicNote& note)
    {
        const auto at = fGroups.find(note.start);
        if (at == fGroups.end()) return;
        if (--at->second.count > 0) return;
        if (at->second.mixed) --fMixed;
        fGroups.erase(at);
    }

    bool AnyMixed() const { return fMixed > 0; }

private:
    // Alike down to the bits: notes that compare equal yet differ (a velocity of -0 and one of 0) would show
    // which of them a sort put first.
    static bool Alike(const BasicNote& a, const BasicNote& b)
    {
        static_assert(sizeof(BasicNote) == 8 * sizeof(int32_t), "every field of a note is compared here");
        return a.start == b.start && a.length == b.length && a.note == b.note && a.semi == b.semi &&
               a.oct == b.oct && std::bit_cast<uint32_t>(a.velocity) == std::bit_cast<uint32_t>(b.velocity) &&
               a.source == b.source && a.flags == b.flags;
    }

    struct Group
    {
        BasicNote sample;
        int count = 0;
        bool mixed = false;
    };
    std::unordered_map<int32_t, Group> fGroups;
    int fMixed = 0;
};

// The notes reachable by the steps still to come. A step reaches no note that ends before its first tick, nor
// one that ends there having started earlier; the first ticks of later steps can lie before this step's (a
// rhythm note may end before it starts), so a note is done once it lies before the earliest first tick of all
// the steps left.
class RestrikeSweep
{
public:
    RestrikeSweep(NoteList& list, std::vector<RestrikeStep> steps) : fList(list), fSteps(std::move(steps))
    {
        fEarliest.assign(fSteps.size() + 1, std::numeric_limits<int64_t>::max());
        for (size_t k = fSteps.size(); k-- > 0;)
            fEarliest[k] = std::min<int64_t>(fEarliest[k + 1], fSteps[k].from);
    }

    void Run()
    {
        Restart(0);
        for (size_t k = 0; k < fSteps.size(); ++k)
        {
            Drop(k);
            if (fSteps[k].split)
            {
                Split(k);
                continue;
            }
            Clear(fSteps[k]);
            if (!fPurged)
            {
                // The first clearing also purges what no step makes: rests, and notes of negative length.
                fList.PurgeRemoved();
                fPurged = true;
                Restart(k + 1);
            }
        }
        Compact();
    }

private:
    bool IsDone(const BasicNote& note, size_t step) const
    {
        const int64_t bound = fEarliest[step];
        if (note.length < 0) return fPurged; // a removal mark once purged; before, left to the first purge
        return note.End() < bound || (note.End() == bound && note.start < bound);
    }

    bool IsRemoved(const BasicNote& note) const { return fPurged && note.length < 0; }

    // Everything kept about the list, made anew from it.
    void Restart(size_t step)
    {
        fActive.clear();
        fTies.Clear();
        const int count = fList.notes.CountItems();
        fSortedEnd = count;
        for (int i = 0; i < count; ++i)
        {
            const BasicNote& note = *fList.notes.ItemAt(i);
            if (fSortedEnd == count && i > 0 && note.start < fList.notes.ItemAt(i - 1)->start) fSortedEnd = i;
            if (IsRemoved(note)) continue;
            fTies.Add(note);
            if (!IsDone(note, step)) fActive.push_back(i);
        }
    }

    void Drop(size_t step)
    {
        fActive.erase(std::remove_if(fActive.begin(), fActive.end(),
                                     [&](int i) { return IsDone(*fList.notes.ItemAt(i), step); }),
                      fActive.end());
    }

    void Change(BasicNote& note, int32_t start, int32_t length)
    {
        fTies.Remove(note);
        note.start = start;
        note.length = length;
        if (!IsRemoved(note)) fTies.Add(note);
    }

    void Append(const BasicNote& tail)
    {
        fActive.push_back(fList.notes.CountItems());
        fList.notes.Add(tail);
        fTies.Add(tail);
    }

    // Silences the step's span on the reachable notes, in list order, keeping the parts outside it; the tails
    // go to the end of the list in that order.
    void Clear(const RestrikeStep& step)
    {
        const int64_t from = step.from;
        const int64_t rangeEnd = from + step.amount;
        fTails.clear();
        for (const int i : fActive)
        {
            BasicNote& note = *fList.notes.ItemAt(i);
            const int64_t end = note.End();
            if (note.start >= rangeEnd) continue;
            if (note.start >= from)
            {
                if (end > rangeEnd)
                    Change(note, SaturateTicks(rangeEnd), SaturateTicks(end - rangeEnd));
                else
                    Change(note, note.start, kRestrikeRemoved);
                continue;
            }
            if (end > rangeEnd)
            {
                BasicNote tail = note;
                tail.start = SaturateTicks(rangeEnd);
                tail.length = SaturateTicks(end - rangeEnd);
                fTails.push_back(tail);
            }
            if (end > from) Change(note, note.start, SaturateTicks(from - note.start));
        }
        for (const BasicNote& tail : fTails)
            Append(tail);
    }

    // SplitAt. While the notes of every start are alike, the split's sort gives the list that sorting only
    // what came after the sorted part does (from the first sorted note past the earliest later one on); a
    // start with unlike notes leaves the order of its notes to the sort over the whole list, as it always
    // was.
    void Split(size_t k)
    {
        const int32_t tick = fSteps[k].from;
        fTails.clear();
        for (const int i : fActive)
        {
            BasicNote& note = *fList.notes.ItemAt(i);
            if (note.start >= tick || note.End() <= tick) continue;
            BasicNote tail = note;
            tail.start = tick;
            tail.length = SaturateTicks(note.End() - tick);
            fTails.push_back(tail);
            Change(note, note.start, SaturateTicks(int64_t{tick} - note.start));
        }
        for (const BasicNote& tail : fTails)
            Append(tail);
        if (fTies.AnyMixed())
        {
            Compact();
            // Nothing is left to split: the split's own sort of the whole list.
            fList.SplitAt(tick);
            Restart(k + 1);
            return;
        }
        BasicNote* notes = fList.notes.begin();
        const int count = fList.notes.CountItems();
        if (fSortedEnd >= count) return;
        int32_t earliest = notes[fSortedEnd].start;
        for (int i = fSortedEnd + 1; i < count; ++i)
            earliest = std::min(earliest, notes[i].start);
        BasicNote* from = std::upper_bound(notes, notes + fSortedEnd, earliest,
                                           [](int32_t tick, const BasicNote& n) { return tick < n.start; });
        std::sort(from, notes + count,
                  [](const BasicNote& a, const BasicNote& b) { return a.start < b.start; });
        fSortedEnd = count;
        // The sort moved the notes after from: their places are looked up again.
        const int moved = static_cast<int>(from - notes);
        fActive.erase(std::remove_if(fActive.begin(), fActive.end(), [moved](int i) { return i >= moved; }),
                      fActive.end());
        for (int i = moved; i < count; ++i)
            if (!IsRemoved(notes[i]) && !IsDone(notes[i], k + 1)) fActive.push_back(i);
    }

    // Takes the removal marks out. Once purged, the list holds no other note of negative length and no rest,
    // so the purge removes exactly the marks.
    void Compact()
    {
        if (fPurged) fList.PurgeRemoved();
    }

    NoteList& fList;
    std::vector<RestrikeStep> fSteps;
    std::vector<int64_t> fEarliest; // per step, the earliest first tick of it and every later step
    std::vector<int> fActive;       // indices of the notes steps can still reach, ascending
    std::vector<BasicNote> fTails;
    RestrikeTies fTies;
    int fSortedEnd = 0; // the notes before it are in start order (removal marks included)
    bool fPurged = false;
};
} // namespace

void RestrikeAtOnsets(NoteList& list, const NoteList& onsets)
{
    RestrikeSweep sweep(list, RestrikeSteps(list, onsets));
    sweep.Run();
}
