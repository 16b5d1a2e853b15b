#include "model/phrase/PhraseRhythmSections.h"

#include "model/melody/NoteList.h"
#include "model/melody/NoteListTicks.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/RhythmStrikes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

constexpr int kSectionTolerance = 16;
constexpr int kJoinTolerance = 32;

int32_t SnapSectionStart(int32_t start, int tolerance)
{
    for (const int grid : {256, 128, 64})
    {
        const int snapped = QuantizeTicksNearest(start, grid);
        if (std::llabs(int64_t{snapped} - start) < tolerance) return snapped;
    }
    return start;
}

// A random index below n by threshold: n - 1 above it, else the truncated product.
int SectionIndexBelow(int n, float x, float threshold)
{
    if (n <= 0) return 0;
    if (x > threshold) return n - 1;
    return std::clamp(static_cast<int>(static_cast<float>(n) * x), 0, n - 1);
}

// The lengths of sections first to last (all by default) from the starts that follow them.
void SetSectionLengths(TArray<PhraseRhythmSection>& sections, int32_t listLength, int first = 0,
                       int last = INT32_MAX)
{
    const int count = sections.CountItems();
    for (int k = first; k < count && k <= last; ++k)
    {
        PhraseRhythmSection& s = *sections.ItemAt(k);
        const int64_t next = k + 1 < count ? int64_t{sections.ItemAt(k + 1)->start} : int64_t{listLength};
        s.length = SaturateTicks(next - s.start);
    }
}

// Fits event index of list to the span [from, to): the part before from is cut off, the part after to becomes
// a hidden copy that a later melody note may take up.
void FitToSpan(PhraseNoteList& list, int index, int64_t from, int64_t to)
{
    Event& e = list.EventAt(index);
    if (e.start < from)
    {
        e.length = SaturateTicks(int64_t{e.length} - (from - e.start));
        e.start = SaturateTicks(from);
    }
    if (PhraseNoteList::EndOf(list.EventAt(index)) > to)
    {
        Event rest = list.EventAt(index);
        rest.start = SaturateTicks(to);
        rest.length = SaturateTicks(PhraseNoteList::EndOf(list.EventAt(index)) - to);
        rest.flags |= Event::kHidden;
        Event& cut = list.EventAt(index);
        cut.length = SaturateTicks(to - cut.start);
        list.AddEventCopy(rest);
    }
}
// The events of a list that may overlap a span, found through buckets of time instead of a pass over the
// whole list for every melody note. A note is filed under the buckets its span [start, end] touches when
// filed; fitting a note to a melody note only ever moves its start later and its end earlier, and the parts
// cut off are filed as new notes, so the buckets keep offering every note that can still meet a span. Notes
// that would fill many buckets are kept aside and offered for every span.
class MelodyOverlapIndex
{
public:
    explicit MelodyOverlapIndex(const PhraseNoteList& list)
    {
        int64_t lowest = 0;
        int64_t highest = 0;
        bool any = false;
        for (const Event& e : list.events)
        {
            const int64_t a = std::min<int64_t>(e.start, PhraseNoteList::EndOf(e));
            const int64_t b = std::max<int64_t>(e.start, PhraseNoteList::EndOf(e));
            lowest = any ? std::min(lowest, a) : a;
            highest = any ? std::max(highest, b) : b;
            any = true;
        }
        const int64_t count = std::max(list.CountEvents(), 1);
        fBase = lowest;
        fWidth = std::max<int64_t>(kMinimumBucketWidth, (highest - lowest) / count + 1);
        fBuckets.resize(static_cast<size_t>((highest - lowest) / fWidth + 1));
        for (int i = 0; i < list.CountEvents(); ++i)
            Add(list, i);
    }

    void Add(const PhraseNoteList& list, int index)
    {
        const Event& e = list.EventAt(index);
        const size_t first = Bucket(std::min<int64_t>(e.start, PhraseNoteList::EndOf(e)));
        const size_t last = Bucket(std::max<int64_t>(e.start, PhraseNoteList::EndOf(e)));
        if (last - first >= kLongNoteBuckets)
        {
            fLong.push_back(index);
            return;
        }
        for (size_t k = first; k <= last; ++k)
            fBuckets[k].push_back(index);
    }

    // Every note that can meet [from, to), and more, in ascending index order.
    void Candidates(int64_t from, int64_t to, std::vector<int>& out) const
    {
        out = fLong;
        const size_t first = Bucket(std::min(from, to - 1));
        const size_t last = Bucket(std::max(from, to - 1));
        for (size_t k = first; k <= last; ++k)
            out.insert(out.end(), fBuckets[k].begin(), fBuckets[k].end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    static constexpr int64_t kMinimumBucketWidth = 128;
    static constexpr size_t kLongNoteBuckets = 64;

    size_t Bucket(int64_t tick) const
    {
        const int64_t k = tick < fBase ? 0 : (tick - fBase) / fWidth;
        return static_cast<size_t>(std::min<int64_t>(k, static_cast<int64_t>(fBuckets.size()) - 1));
    }

    int64_t fBase = 0;
    int64_t fWidth = kMinimumBucketWidth;
    std::vector<std::vector<int>> fBuckets;
    std::vector<int> fLong;
};
} // namespace

void GetRhythmSections(const PhraseNoteList& list, TArray<PhraseRhythmSection>& sections, int tolerance,
                       bool snap)
{
    sections.MakeEmpty();
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const Event& e = list.EventAt(i);
        if (e.IsDeleted()) continue;
        if (sections.IsEmpty() ||
            std::llabs(int64_t{e.start} - sections.ItemAt(sections.CountItems() - 1)->start) >= tolerance)
        {
            PhraseRhythmSection section;
            section.start = snap ? SnapSectionStart(e.start, tolerance) : e.start;
            sections.Add(std::move(section));
        }
        sections.ItemAt(sections.CountItems() - 1)->events.Add(i);
    }
    if (sections.IsEmpty()) return;
    std::stable_sort(sections.begin(), sections.end(),
                     [](const PhraseRhythmSection& a, const PhraseRhythmSection& b)
                     { return a.start < b.start; });
    SetSectionLengths(sections, list.length);
}

void ConvertToRhythm(PhraseNoteList& list)
{
    int32_t previousStart = 0;
    bool havePrevious = false;
    for (Event& e : list.events)
    {
        if (e.IsDeleted()) continue;
        const bool repeat = havePrevious && e.start == previousStart;
        previousStart = e.start;
        havePrevious = true;
        if (repeat)
        {
            e.flags = Event::kDeletedSlot;
            continue;
        }
        e.note_index = 60;
        e.steps = 0;
        e.semi = 0;
        e.oct = 0;
        e.flags = Event::kAbsoluteNote;
    }
    list.PurgeDeletedEvents();
}

namespace
{
// Whether each note's copies (those from firsts[note] up to the next note's) come in strictly rising order of
// repeat and hit: then no two copies share a place's fields but for the start.
bool ByRepeatAndHit(const std::vector<RhythmStrikes::Copy>& collected, const std::vector<size_t>& firsts)
{
    for (size_t note = 0; note + 1 < firsts.size(); ++note)
        for (size_t i = firsts[note] + 1; i < firsts[note + 1]; ++i)
        {
            const RhythmStrikes::Copy& a = collected[i - 1];
            const RhythmStrikes::Copy& b = collected[i];
            if (a.repeat > b.repeat || (a.repeat == b.repeat && a.hit >= b.hit)) return false;
        }
    return true;
}

// The copies' places in start order, those of one start in collection order: a stable radix sort of the
// starts, a byte a pass (a byte that every start shares takes no pass), where a comparison sort compared
// each place many times.
std::vector<uint32_t> StableStartOrder(const std::vector<RhythmStrikes::Copy>& collected)
{
    const size_t size = collected.size();
    std::vector<std::pair<uint32_t, uint32_t>> order(size);
    std::pair<uint32_t, uint32_t>* const keyed = order.data();
    // The sign bit flipped, so that the unsigned order of the keys is the signed order of the starts.
    for (size_t i = 0; i < size; ++i)
        keyed[i] = {static_cast<uint32_t>(collected[i].event.start) ^ 0x80000000u, static_cast<uint32_t>(i)};
    std::vector<std::pair<uint32_t, uint32_t>> moved(size);
    for (int shift = 0; shift < 32; shift += 8)
    {
        std::array<size_t, 257> counts{};
        size_t* const at = counts.data();
        const std::pair<uint32_t, uint32_t>* const from = order.data();
        for (size_t i = 0; i < size; ++i)
            ++at[((from[i].first >> shift) & 0xFF) + 1];
        if (std::find(counts.begin() + 1, counts.end(), size) != counts.end()) continue;
        for (size_t b = 1; b < counts.size(); ++b)
            at[b] += at[b - 1];
        std::pair<uint32_t, uint32_t>* const to = moved.data();
        for (size_t i = 0; i < size; ++i)
            to[at[(from[i].first >> shift) & 0xFF]++] = from[i];
        order.swap(moved);
    }
    std::vector<uint32_t> places(size);
    for (size_t i = 0; i < size; ++i)
        places[i] = order[i].second;
    return places;
}
} // namespace

void ApplyRhythm(PhraseNoteList& list, const PhraseNoteList& rhythm, bool joinFirst, bool dropUnmatched,
                 bool keepAccents)
{
    if (rhythm.length <= 0) return;
    const PhraseNoteList pattern = rhythm; // may be the list itself
    if (joinFirst) JoinTouching(list, false, kJoinTolerance);

    // A long note on a short pattern makes a copy per hit: the copies stop at what a stored list may hold.
    const auto limit = static_cast<size_t>(PhraseNoteList::kMaxStoredEvents);
    const RhythmStrikes strikes(pattern, dropUnmatched, keepAccents);
    std::vector<RhythmStrikes::Copy> collected;
    // Where each note's copies begin, in the order of the notes.
    std::vector<size_t> firsts;
    size_t made = 0;
    for (const Event& n : list.events)
    {
        if (n.IsDeleted()) continue;
        if (made == limit) break;
        const int64_t end = PhraseNoteList::EndOf(n);
        // Hits past the list's end would make copies that never play: a note held to the end of the tick
        // range makes copies up to the list's end only, so the work follows the list and not the note's
        // length.
        const int64_t stop =
            list.length > 0 ? std::min(end, std::max<int64_t>(list.length, int64_t{n.start} + 1)) : end;
        firsts.push_back(collected.size());
        made += strikes.Strike(n, stop, limit - made, collected);
    }
    // Inserting each in start order behind the events of equal start, into an emptied list, is a stable sort
    // of the copies in the order the slicing makes them: by note, repeat and hit. The places are sorted
    // rather than the events, whose moves are costly; an ordered collection is not sorted.
    struct Place
    {
        int32_t start;
        int32_t note;
        int64_t repeat;
        int32_t hit;
        uint32_t at;
        // Field by field rather than through tuples, whose helpers stay calls of their own in the checking
        // builds: the sort compares each place many times.
        bool operator<(const Place& o) const
        {
            if (start != o.start) return start < o.start;
            if (note != o.note) return note < o.note;
            if (repeat != o.repeat) return repeat < o.repeat;
            return hit < o.hit;
        }
    };
    firsts.push_back(collected.size());
    const auto before = [](const RhythmStrikes::Copy& a, const RhythmStrikes::Copy& b)
    {
        if (a.event.start != b.event.start) return a.event.start < b.event.start;
        if (a.repeat != b.repeat) return a.repeat < b.repeat;
        return a.hit < b.hit;
    };
    bool ordered = true;
    for (size_t note = 0; note + 1 < firsts.size() && ordered; ++note)
        for (size_t i = std::max<size_t>(firsts[note], 1); i < firsts[note + 1] && ordered; ++i)
            ordered = i == firsts[note] ? collected[i - 1].event.start <= collected[i].event.start
                                        : before(collected[i - 1], collected[i]);
    list.events.MakeEmpty();
    list.events.SetCapacity(static_cast<int>(collected.size()));
    if (ordered)
    {
        for (RhythmStrikes::Copy& c : collected)
            list.events.Add(std::move(c.event));
    }
    else if (ByRepeatAndHit(collected, firsts))
    {
        // Each note's copies come once each by repeat and hit: the places' order is the collection's, put
        // in start order stably.
        for (const uint32_t at : StableStartOrder(collected))
            list.events.Add(std::move(collected[at].event));
    }
    else
    {
        std::vector<Place> places;
        places.reserve(collected.size());
        for (size_t note = 0; note + 1 < firsts.size(); ++note)
            for (size_t i = firsts[note]; i < firsts[note + 1]; ++i)
                places.push_back({collected[i].event.start, static_cast<int32_t>(note), collected[i].repeat,
                                  collected[i].hit, static_cast<uint32_t>(i)});
        std::sort(places.begin(), places.end());
        for (const Place& place : places)
            list.events.Add(std::move(collected[place.at].event));
    }
    RemoveDuplicates(list);
}

void ApplyMelody(PhraseNoteList& list, const PhraseNoteList& melody, bool allNotes, bool accentsFromMelody,
                 bool removeHigher)
{
    // melody may be the list itself: then it is read from a copy.
    PhraseNoteList copy(PhraseNoteList::kEmpty);
    if (&melody == &list) copy = melody;
    const PhraseNoteList& tune = &melody == &list ? copy : melody;
    MelodyOverlapIndex overlaps(list);
    std::vector<int> under;
    for (const Event& p : tune.events)
    {
        if (p.IsDeleted()) continue;
        const int64_t from = p.start;
        const int64_t to = PhraseNoteList::EndOf(p);
        overlaps.Candidates(from, to, under);
        std::erase_if(under,
                      [&](int i)
                      {
                          const Event& s = list.EventAt(i);
                          if (s.IsDeleted()) return true;
                          const bool meets = s.length == 0 ? s.start >= from && s.start < to
                                                           : s.start < to && PhraseNoteList::EndOf(s) > from;
                          return !meets;
                      });
        if (under.empty()) continue;
        int target = list.EventAt(under.front()).note_rendered;
        for (const int i : under)
            if (std::abs(list.EventAt(i).note_rendered - p.note_rendered) <
                std::abs(target - p.note_rendered))
                target = list.EventAt(i).note_rendered;

        const int countBefore = list.CountEvents();
        for (const int i : under)
        {
            const bool atTarget = list.EventAt(i).note_rendered == target;
            if (atTarget)
            {
                FitToSpan(list, i, from, to);
                Event& s = list.EventAt(i);
                s.flags = p.flags & ~Event::kHidden;
                s.note_index = p.note_index;
                s.steps = p.steps;
                s.semi = p.semi;
                s.oct = p.oct;
                s.note_rendered = p.note_rendered;
                s.level = p.level;
            }
            else if (allNotes)
            {
                FitToSpan(list, i, from, to);
                Event& s = list.EventAt(i);
                if (accentsFromMelody) s.level = p.level;
                s.flags &= ~Event::kHidden;
                if (removeHigher && s.note_rendered > p.note_rendered) s.flags |= Event::kHidden;
            }
            else if (removeHigher && list.EventAt(i).note_rendered > p.note_rendered)
            {
                list.EventAt(i).flags |= Event::kHidden;
            }
        }
        for (int i = countBefore; i < list.CountEvents(); ++i)
            overlaps.Add(list, i);
    }
    list.RemoveHiddenEvents();
    list.SortEvents();
}

void MergeRhythmAndMelody(PhraseNoteList& list, const PhraseNoteList& shape, const PhraseNoteList& rhythm)
{
    NoteList shapeNotes = shape.ToNoteList();
    const NoteList rhythmNotes = rhythm.ToNoteList();
    const NoteList fitted = shapeNotes.FitToRhythm(rhythmNotes, 0);
    // The shape may be the list itself: its events are taken before the list is refilled.
    PhraseNoteList taken(PhraseNoteList::kEmpty);
    if (&shape == &list) taken.events = std::move(list.events);
    const PhraseNoteList& source = &shape == &list ? taken : shape;
    list.events.MakeEmpty();
    list.events.SetCapacity(fitted.notes.CountItems());
    for (const BasicNote& note : fitted.notes)
    {
        if (note.source < 0 || note.source >= source.CountEvents()) continue;
        Event copy = source.EventAt(note.source);
        copy.flags &= ~Event::kHidden;
        copy.start = note.start;
        copy.length = note.length;
        list.events.Add(std::move(copy));
    }
    list.SortEvents();
}

namespace
{
// Whether the section holds a whole grid step between the grid points around its start and end.
bool SpansGridStep(const PhraseRhythmSection& s, int grid)
{
    const int end = SaturateTicks(int64_t{s.start} + s.length);
    return int64_t{QuantizeTicksUp(end, grid)} - grid >= int64_t{QuantizeTicksDown(s.start, grid)} + grid;
}

// Keeps the indices whose sections span a grid step (grid above 0); the sections stay as they are.
void KeepGridSpanning(TArray<int>& indices, const TArray<PhraseRhythmSection>& sections, int grid)
{
    TArray<int> kept;
    for (const int index : indices)
        if (index >= 0 && index < sections.CountItems() && SpansGridStep(*sections.ItemAt(index), grid))
            kept.Add(index);
    indices = kept;
}
} // namespace

void Rerhythmize(const PhraseNoteList& list, PhraseNoteList& result, int changes, RandomState* random)
{
    // result may be the list itself: then it is read from a copy.
    PhraseNoteList copyOfList(PhraseNoteList::kEmpty);
    if (&result == &list) copyOfList = list;
    const PhraseNoteList& source = &result == &list ? copyOfList : list;
    result.Clear();
    result.length = source.length;
    TArray<PhraseRhythmSection> original;
    GetRhythmSections(source, original, kSectionTolerance, false);
    const int k = original.CountItems();
    if (k == 0) return;

    RandomState copy = random ? *random : RandomState{};
    RandomState* state = random ? &copy : nullptr;

    const int64_t listLength = source.length;
    const float raw = static_cast<float>(listLength) / 256.0f / static_cast<float>(k) * 128.0f;
    const int64_t wanted =
        std::max<int64_t>(1, raw >= 1.0f ? static_cast<int64_t>(std::min(raw, 1.0e9f)) : 0);
    int grid = 1;
    while (int64_t{grid} * 2 <= wanted && grid < 4096)
        grid *= 2;
    grid = std::clamp(grid, 16, 4096);

    // The changes move sections: their events stay with the original sections.
    TArray<PhraseRhythmSection> working;
    working.SetCapacity(k);
    for (const PhraseRhythmSection& section : original)
        working.Add(PhraseRhythmSection{section.start, section.length, {}});
    for (int change = 0; change < changes; ++change)
    {
        // The longest sections, and the next longest while fewer than three are found: the three largest
        // lengths, and the sections of each in order, from one pass.
        std::array<int32_t, 3> top{};
        int distinct = 0;
        for (const PhraseRhythmSection& section : working)
        {
            const int32_t length = section.length;
            if (std::find(top.begin(), top.begin() + distinct, length) != top.begin() + distinct) continue;
            int at = distinct;
            while (at > 0 && top[static_cast<size_t>(at - 1)] < length)
                --at;
            if (at >= 3) continue;
            for (int m = std::min(distinct, 2); m > at; --m)
                top[static_cast<size_t>(m)] = top[static_cast<size_t>(m - 1)];
            top[static_cast<size_t>(at)] = length;
            distinct = std::min(distinct + 1, 3);
        }
        std::array<std::vector<int>, 3> ofLength;
        for (int j = 0; j < k; ++j)
            for (int r = 0; r < distinct; ++r)
                if (working.ItemAt(j)->length == top[static_cast<size_t>(r)])
                    ofLength[static_cast<size_t>(r)].push_back(j);
        TArray<int> candidates;
        for (int r = 0; r < distinct; ++r)
        {
            if (r == 1 && candidates.CountItems() > 2) break;
            if (r == 2 && candidates.CountItems() >= 3) break;
            for (const int j : ofLength[static_cast<size_t>(r)])
                candidates.Add(j);
        }
        KeepGridSpanning(candidates, working, grid);
        if (candidates.IsEmpty()) break;

        const int j =
            *candidates.ItemAt(SectionIndexBelow(candidates.CountItems(), RandomDouble(state), 0.999f));
        const PhraseRhythmSection& chosen = *working.ItemAt(j);
        const int64_t down = QuantizeTicksDown(chosen.start, grid);
        const int64_t up = QuantizeTicksUp(SaturateTicks(int64_t{chosen.start} + chosen.length), grid);
        const int64_t points = up - grid < down + grid ? 0 : (up - grid - (down + grid)) / grid + 1;
        int64_t t = down + grid;
        if (points > 1)
            t += int64_t{grid} * SectionIndexBelow(static_cast<int>(std::min<int64_t>(points, INT32_MAX)),
                                                   RandomDouble(state), 0.99f);

        bool forward = true;
        if (j == 0)
            forward = true;
        else if (j == k - 1)
            forward = false;
        else
            forward = RandomDouble(state) > 0.5f;
        auto clampIndex = [&](int index) { return std::clamp(index, 0, k - 1); };
        // The sections moved: a run of neighbours, each once (clamping may fold the run's ends together).
        int firstMoved = 0;
        int lastMoved = 0;
        int64_t delta = 0;
        if (forward)
        {
            const int r = SectionIndexBelow(k - j - 1, RandomDouble(state), 0.99f);
            delta = t - working.ItemAt(clampIndex(j + 1))->start;
            firstMoved = clampIndex(j + 1);
            lastMoved = clampIndex(j + 1 + r);
        }
        else
        {
            const int r = SectionIndexBelow(j + 1, RandomDouble(state), 0.99f);
            delta = t - working.ItemAt(j)->start;
            firstMoved = clampIndex(j - r);
            lastMoved = clampIndex(j);
        }
        for (int index = firstMoved; index <= lastMoved; ++index)
            working.ItemAt(index)->start = SaturateTicks(working.ItemAt(index)->start + delta);
        // Only the moved sections and the one before them change length.
        SetSectionLengths(working, source.length, std::max(firstMoved - 1, 0), lastMoved);
    }

    int total = 0;
    for (const PhraseRhythmSection& section : original)
        total += section.events.CountItems();
    result.events.SetCapacity(total);
    for (int j = 0; j < k; ++j)
    {
        const PhraseRhythmSection& from = *original.ItemAt(j);
        const PhraseRhythmSection& to = *working.ItemAt(j);
        const int64_t toEnd = int64_t{to.start} + to.length;
        for (const int index : from.events)
        {
            Event e = source.EventAt(index);
            const float ratio = from.length != 0 ? static_cast<float>(int64_t{e.start} - from.start) /
                                                       static_cast<float>(from.length)
                                                 : 0.0f;
            const float offset = ratio * static_cast<float>(to.length);
            e.start = SaturateTicks(
                int64_t{to.start} +
                (offset == offset ? static_cast<int64_t>(std::clamp(offset, -2.0e9f, 2.0e9f)) : 0));
            if (PhraseNoteList::EndOf(e) > toEnd) e.length = SaturateTicks(toEnd - e.start);
            result.events.Add(std::move(e));
        }
    }
}
