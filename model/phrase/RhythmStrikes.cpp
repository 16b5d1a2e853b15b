#include "model/phrase/RhythmStrikes.h"

#include "model/melody/NoteListTicks.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace rhythm_strikes
{
// Divisions rounding down and up, for a divisor above 0.
inline int64_t FloorDiv(int64_t value, int64_t divisor)
{
    const int64_t q = value / divisor;
    return q * divisor > value ? q - 1 : q;
}

inline int64_t CeilDiv(int64_t value, int64_t divisor)
{
    return -FloorDiv(-value, divisor);
}

inline int64_t FloorMod(int64_t value, int64_t divisor)
{
    return value - FloorDiv(value, divisor) * divisor;
}

// A note over this many repeats or fewer meets few hits in each: striking every hit is as quick, and makes
// hardly more copies.
constexpr int64_t kFewRepeats = 4;
} // namespace rhythm_strikes

using rhythm_strikes::CeilDiv;
using rhythm_strikes::FloorDiv;
using rhythm_strikes::FloorMod;
using rhythm_strikes::kFewRepeats;

RhythmStrikes::RhythmStrikes(const PhraseNoteList& pattern, bool dropUnmatched, bool keepAccents)
    : fPeriod(pattern.length), fDropUnmatched(dropUnmatched), fKeepAccents(keepAccents)
{
    for (int i = 0; i < pattern.CountEvents(); ++i)
    {
        if (pattern.EventAt(i).IsDeleted()) continue;
        const PhraseNoteEvent& r = pattern.EventAt(i);
        fHits.push_back({r.start, r.length, r.level});
        fHitIndex.push_back(i);
    }
    fAscending = true;
    for (size_t i = 0; i < fHits.size(); ++i)
    {
        if (i > 0 && fHits[i].start < fHits[i - 1].start) fAscending = false;
        fLongestHit = std::max<int64_t>(fLongestHit, fHits[i].length);
    }
    // Counting a repeat's copies by the hits' starts and ends needs hits in start order that last.
    fByKinds = fPeriod > 0 && fAscending &&
               std::all_of(fHits.begin(), fHits.end(), [](const Hit& r) { return r.length > 0; });
}

// Made on the first note that strikes by kinds: most notes meet a few repeats only.
void RhythmStrikes::MakeKinds() const
{
    fKindsMade = true;
    for (const Hit& r : fHits)
    {
        fStarts.push_back(r.start);
        fEnds.push_back(int64_t{r.start} + r.length);
    }
    std::sort(fEnds.begin(), fEnds.end());

    struct Place
    {
        int64_t phase;
        int32_t length;
        int8_t level;
        int32_t start;
        size_t hit;
        bool operator<(const Place& o) const
        {
            return std::tie(phase, length, level, start, hit) <
                   std::tie(o.phase, o.length, o.level, o.start, o.hit);
        }
    };
    std::vector<Place> places;
    places.reserve(fHits.size());
    for (size_t i = 0; i < fHits.size(); ++i)
        places.push_back({FloorMod(fHits[i].start, fPeriod), fHits[i].length,
                          fKeepAccents ? int8_t{0} : fHits[i].level, fHits[i].start, i});
    std::sort(places.begin(), places.end());
    for (const Place& p : places)
    {
        if (fKinds.empty() || fKinds.back().phase != p.phase || fKinds.back().length != p.length ||
            fKinds.back().level != p.level)
            fKinds.push_back(Kind{p.phase, p.length, p.level, {}, {}});
        Kind& kind = fKinds.back();
        if (!kind.starts.empty() && kind.starts.back() == p.start)
        {
            kind.hits.back() = static_cast<int32_t>(p.hit);
            continue;
        }
        kind.starts.push_back(p.start);
        kind.hits.push_back(static_cast<int32_t>(p.hit));
    }
}

void RhythmStrikes::Add(const PhraseNoteEvent& note, int64_t end, int64_t hitStart, int64_t hitEnd,
                        int8_t level, int64_t base, int32_t hit, std::vector<Copy>& out) const
{
    Copy& copy = out.emplace_back(note, base, hit);
    if (hitStart >= note.start)
    {
        copy.event.start = SaturateTicks(hitStart);
        copy.event.length = SaturateTicks(std::min(end, hitEnd) - hitStart);
    }
    if (!fKeepAccents) copy.event.level = level;
}

void RhythmStrikes::StrikeHits(const PhraseNoteEvent& note, int64_t end, int64_t stop, int64_t base,
                               size_t count, std::vector<Copy>& out) const
{
    // In a pattern in start order only the hits from the longest hit's reach before the note up to its stop
    // can meet it; any other pattern is searched whole.
    const auto firstStartingAtOrAfter = [&](int64_t tick)
    {
        return static_cast<size_t>(std::partition_point(fHits.begin(), fHits.end(),
                                                        [tick](const Hit& r) { return r.start < tick; }) -
                                   fHits.begin());
    };
    const size_t from = fAscending ? firstStartingAtOrAfter(note.start - base - fLongestHit) : 0;
    const size_t to = fAscending ? firstStartingAtOrAfter(stop - base) : fHits.size();
    size_t made = 0;
    for (size_t h = from; h < to && made < count; ++h)
    {
        const Hit& r = fHits[h];
        const int64_t hitStart = base + r.start;
        const int64_t hitEnd = hitStart + r.length;
        if (hitEnd <= note.start || hitStart >= stop) continue;
        if (hitStart < note.start && fDropUnmatched) continue;
        Add(note, end, hitStart, hitEnd, r.level, base, fHitIndex[h], out);
        ++made;
    }
}

size_t RhythmStrikes::StrikeEveryHit(const PhraseNoteEvent& note, int64_t stop, size_t budget,
                                     std::vector<Copy>& out) const
{
    const int64_t end = PhraseNoteList::EndOf(note);
    const size_t before = out.size();
    for (int64_t base = note.start - FloorMod(note.start, fPeriod);
         base < stop && out.size() - before < budget; base += fPeriod)
        StrikeHits(note, end, stop, base, budget - (out.size() - before), out);
    return out.size() - before;
}

size_t RhythmStrikes::CopiesInRepeat(int64_t base, int64_t noteStart, int64_t stop) const
{
    const int64_t untilStop = stop - base;
    const int64_t fromNote = noteStart - base;
    const auto startingBelow = [&](int64_t tick)
    { return static_cast<size_t>(std::lower_bound(fStarts.begin(), fStarts.end(), tick) - fStarts.begin()); };
    // Every hit lasts, so one that ends by the note's start also starts before its stop.
    if (fDropUnmatched) return startingBelow(untilStop) - startingBelow(fromNote);
    const auto endingBy =
        static_cast<size_t>(std::upper_bound(fEnds.begin(), fEnds.end(), fromNote) - fEnds.begin());
    return startingBelow(untilStop) - endingBy;
}

size_t RhythmStrikes::Strike(const PhraseNoteEvent& note, int64_t stop, size_t budget,
                             std::vector<Copy>& out) const
{
    const int64_t start = note.start;
    if (budget == 0 || fPeriod <= 0) return 0;
    if (!fByKinds || stop <= start) return StrikeEveryHit(note, stop, budget, out);
    if (fHits.empty()) return 0;

    const int64_t end = PhraseNoteList::EndOf(note);
    const int64_t firstBase = start - FloorMod(start, fPeriod);
    const int64_t repeats = CeilDiv(stop - firstBase, fPeriod);
    if (repeats <= kFewRepeats) return StrikeEveryHit(note, stop, budget, out);
    if (!fKindsMade) MakeKinds();
    const auto hitCount = static_cast<int64_t>(fHits.size());
    // The repeats from whole to partOfTail strike the note with every hit; the few before and after them
    // are counted one by one.
    const int64_t whole =
        std::clamp<int64_t>(fDropUnmatched ? CeilDiv(start - firstBase - fStarts.front(), fPeriod)
                                           : FloorDiv(start - firstBase - fEnds.front(), fPeriod) + 1,
                            0, repeats);
    const int64_t partOfTail =
        std::clamp<int64_t>(CeilDiv(stop - fStarts.back() - firstBase, fPeriod), whole, repeats);

    // The copies counted as every hit makes them, up to the budget: the repeats struck whole, then the part
    // of the one the budget ends in.
    auto made = int64_t{0};
    const auto limit = static_cast<int64_t>(budget);
    int64_t wholeRepeats = repeats;
    int64_t partial = 0;
    const auto countOne = [&](int64_t k)
    {
        const auto count = static_cast<int64_t>(CopiesInRepeat(firstBase + k * fPeriod, start, stop));
        if (made + count < limit)
        {
            made += count;
            return false;
        }
        wholeRepeats = k;
        partial = limit - made;
        made = limit;
        return true;
    };
    bool full = false;
    for (int64_t k = 0; k < whole && !full; ++k)
        full = countOne(k);
    if (!full && partOfTail > whole)
    {
        const int64_t wanted = CeilDiv(limit - made, hitCount) - 1;
        if (whole + wanted < partOfTail)
        {
            wholeRepeats = whole + wanted;
            partial = limit - made - wanted * hitCount;
            made = limit;
            full = true;
        }
        else
        {
            made += (partOfTail - whole) * hitCount;
        }
    }
    for (int64_t k = partOfTail; k < repeats && !full; ++k)
        full = countOne(k);

    if (wholeRepeats > 0)
    {
        const int64_t lastBase = firstBase + (wholeRepeats - 1) * fPeriod;
        for (const Kind& kind : fKinds)
        {
            // The places this kind strikes that meet the note, each by the latest repeat that strikes there.
            const int64_t lowest = fDropUnmatched ? start : start - kind.length + 1;
            int64_t t = firstBase + kind.starts.front();
            if (t < lowest) t += CeilDiv(lowest - t, fPeriod) * fPeriod;
            const int64_t highest = std::min(lastBase + kind.starts.back(), stop - 1);
            size_t g = 0;
            while (t <= highest)
            {
                while (g < kind.starts.size() && kind.starts[g] < t - lastBase)
                    ++g;
                if (g == kind.starts.size()) break;
                const int64_t s = kind.starts[g];
                // No repeat strikes between t and the first one that this start reaches.
                if (firstBase + s > t)
                {
                    t = firstBase + s;
                    continue;
                }
                const auto h = static_cast<size_t>(kind.hits[g]);
                Add(note, end, t, t + kind.length, fHits[h].level, t - s, fHitIndex[h], out);
                t += fPeriod;
            }
        }
    }
    if (partial > 0)
        StrikeHits(note, end, stop, firstBase + wholeRepeats * fPeriod, static_cast<size_t>(partial), out);
    return static_cast<size_t>(made);
}
