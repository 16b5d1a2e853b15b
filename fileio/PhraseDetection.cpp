#include "fileio/PhraseDetection.h"

#include "fileio/PhraseCuts.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/PhraseOrder.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::atomic<int32_t> gPreferredPhraseBars{1};

bool IsValidDetectionSignature(int numerator, int denominator)
{
    return numerator >= 1 && numerator <= 16 &&
           (denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 ||
            denominator == 16);
}

// The first valid signature of the song's fragments, from the composition down.
std::optional<Signature> FirstSongSignature(SongFragment* node)
{
    if (node == nullptr) return std::nullopt;
    if (IsValidDetectionSignature(node->signature.numerator, node->signature.denominator))
        return Signature{node->signature.numerator, static_cast<int8_t>(node->signature.denominator)};
    if (node->children)
        for (int i = 0; i < node->children->CountItems(); ++i)
            if (auto found = FirstSongSignature(node->children->ItemAt(i))) return found;
    return std::nullopt;
}

constexpr size_t kMaxPhraseNameLength = 299;

// A candidate phrase of the detection: beat lines around a stretch of notes no beat line cuts through, and
// how many notes it holds.
struct PhraseRegion
{
    int32_t start = 0;
    int32_t end = 0;
    int32_t firstNoteStart = 0;
    int32_t lastNoteEnd = 0;
    int32_t noteCount = 0;
};

// What the collection of the regions of a range works with, and the lists it reuses from source to source.
struct PhraseRegionContext
{
    int32_t end = 0;
    int32_t start = 0;
    int32_t beatLength = 256;
    std::vector<PhraseRegion> regions;
    std::vector<int32_t> order;
    std::vector<int64_t> starts;
    std::vector<int64_t> latestEnd;
    std::vector<std::pair<int64_t, size_t>> byStart;
    std::vector<size_t> regionOf;
    std::vector<int> counts;
};

void MergeRegion(PhraseRegion& into, const PhraseRegion& from)
{
    into.end = from.end;
    into.lastNoteEnd = from.lastNoteEnd;
    into.noteCount += from.noteCount;
}

int32_t DetectionLength(const PhraseInstance& phrase)
{
    return phrase.definition.length > 0 ? phrase.definition.length : phrase.length;
}

// A stretch of one phrase between two range starts, which the detection takes as a phrase of its own, as if
// the phrase had been cut there first: the notes whose nominal start it holds (the first piece also those
// before it, the last those after it), in the order such a cut piece keeps them.
struct PhrasePiece
{
    int32_t start = 0;
    int32_t length = 0;
    std::vector<PhraseNoteEvent*> notes;
    bool replaced = false;
};

// What the detection takes notes from: a whole phrase of the track (or one it made), or a piece of one.
struct DetectionSource
{
    PhraseInstance* phrase = nullptr;
    PhrasePiece* piece = nullptr;

    int32_t Start() const { return piece != nullptr ? piece->start : phrase->start; }
    int32_t Length() const { return piece != nullptr ? piece->length : DetectionLength(*phrase); }
    int CountNotes() const
    {
        return piece != nullptr ? static_cast<int>(piece->notes.size())
                                : phrase->definition.notes.CountEvents();
    }
    PhraseNoteEvent& NoteAt(int n) const
    {
        return piece != nullptr ? *piece->notes[static_cast<size_t>(n)]
                                : phrase->definition.notes.events.begin()[n];
    }
    // A note's start from the source's start.
    int32_t StartOf(const PhraseNoteEvent& note) const
    {
        return piece != nullptr
                   ? static_cast<int32_t>(static_cast<int64_t>(phrase->start) + note.start - piece->start)
                   : note.start;
    }
    bool operator==(const DetectionSource& other) const
    {
        return phrase == other.phrase && piece == other.piece;
    }
};

void CollectPhraseRegions(const DetectionSource& source, PhraseRegionContext& context)
{
    const int32_t length = source.Length();
    const int32_t sourceStart = source.Start();
    if (sourceStart >= context.end || sourceStart + length <= context.start) return;
    const size_t count = static_cast<size_t>(source.CountNotes());
    std::vector<int64_t>& starts = context.starts;
    starts.resize(count);
    for (size_t n = 0; n < count; ++n)
        starts[n] = source.StartOf(source.NoteAt(static_cast<int>(n)));
    // A list in start order (as the import's are) is its own order.
    const bool inOrder = std::is_sorted(starts.begin(), starts.end());
    std::vector<int32_t>& order = context.order;
    if (!inOrder)
    {
        order.resize(count);
        std::iota(order.begin(), order.end(), 0);
        const std::vector<int64_t> listStarts = starts;
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b)
                         { return listStarts[static_cast<size_t>(a)] < listStarts[static_cast<size_t>(b)]; });
        for (size_t k = 0; k < count; ++k)
            starts[k] = listStarts[static_cast<size_t>(order[k])];
    }
    const auto indexAt = [&](size_t k) { return inOrder ? static_cast<int>(k) : order[k]; };
    // The notes in start order with the latest end among each note and those before it: a beat line is
    // sounded through when a note starting before it ends after it. The least offset and length bound where
    // in that order a region's notes can be, so a region looks only there. Each region's beat lines and
    // bounds lie past the last one's, so one walk through the starts answers every search.
    std::vector<int64_t>& latestEnd = context.latestEnd;
    latestEnd.resize(count);
    int64_t leastOffset = 0;
    int64_t leastLength = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const PhraseNoteEvent& note = source.NoteAt(indexAt(k));
        const int64_t noteEnd = starts[k] + note.length;
        latestEnd[k] = k == 0 ? noteEnd : std::max(latestEnd[k - 1], noteEnd);
        leastOffset = k == 0 ? note.start_offset : std::min<int64_t>(leastOffset, note.start_offset);
        leastLength = k == 0 ? note.length : std::min<int64_t>(leastLength, note.length);
    }
    // The number of starts below a line (sounded), below a region's first bound (from) and at or below its
    // last (to), each only ever asked for a larger value than before.
    size_t below = 0, fromAt = 0, toAt = 0;
    const auto sounded = [&](int32_t line)
    {
        while (below < count && starts[below] < line)
            ++below;
        return below > 0 && latestEnd[below - 1] > line;
    };
    const int32_t beat = context.beatLength;
    size_t i = 0;
    while (i < count)
    {
        const int32_t openerFrom = static_cast<int32_t>(starts[i]);
        const int32_t openerStart = std::max(openerFrom, 0);
        const int32_t e = openerStart - openerStart % beat;
        int32_t f = e + beat;
        while (f < length && sounded(f))
            f += beat;
        PhraseRegion region{e, f, openerFrom, f, 0};
        // A note's nominal start (start less its offset) must not lie before e, and a note ending after f
        // stays out unless f is the instance's end: so the notes to look at start between e plus the least
        // offset and f less the least length.
        const int64_t first = static_cast<int64_t>(e) + leastOffset;
        while (fromAt < count && starts[fromAt] < first)
            ++fromAt;
        size_t to = count;
        if (f < length)
        {
            const int64_t last = static_cast<int64_t>(f) - leastLength;
            while (toAt < count && starts[toAt] <= last)
                ++toAt;
            to = std::max(toAt, fromAt);
        }
        for (size_t at = fromAt; at < to; ++at)
        {
            const PhraseNoteEvent& note = source.NoteAt(indexAt(at));
            const int32_t noteStart = static_cast<int32_t>(starts[at]);
            // A note that sounds past the instance's end belongs to its last region.
            if (noteStart - note.start_offset < e || (noteStart + note.length > f && f < length)) continue;
            if (region.noteCount == 0 || noteStart + note.length > region.lastNoteEnd)
                region.lastNoteEnd = noteStart + note.length;
            ++region.noteCount;
        }
        region.start += sourceStart;
        region.end += sourceStart;
        region.firstNoteStart += sourceStart;
        region.lastNoteEnd += sourceStart;
        context.regions.push_back(region);
        while (i < count && starts[i] < f)
            ++i;
    }
}
} // namespace

int32_t PreferredPhraseBars()
{
    return gPreferredPhraseBars.load();
}

void SetPreferredPhraseBars(int32_t bars)
{
    gPreferredPhraseBars.store(bars);
}

namespace
{
// The signature the detection cuts by: the part's own when it is one of ours, else the song's first, else
// the default one.
Signature DetectionSignature(const Track& track, Signature signature)
{
    if (IsValidDetectionSignature(signature.numerator, signature.denominator)) return signature;
    std::optional<Signature> found =
        track.song != nullptr ? FirstSongSignature(track.song->rootFragment) : std::nullopt;
    if (!found)
    {
        const TimeSignature fallback = external_time::DefaultSignature();
        found = Signature{fallback.numerator, static_cast<int8_t>(fallback.denominator)};
    }
    if (!IsValidDetectionSignature(found->numerator, found->denominator)) return Signature{4, 4};
    return *found;
}

// What lets a range look only where its sources can be in a long list: whether the list stands in start order
// and a length no phrase of it exceeds.
struct SourceBounds
{
    bool byStart = false;
    int64_t longest = 0;

    void Measure(const std::vector<DetectionSource>& list)
    {
        byStart = std::is_sorted(list.begin(), list.end(),
                                 [](const DetectionSource& a, const DetectionSource& b)
                                 { return a.Start() < b.Start(); });
        longest = 0;
        Widen(list.begin(), list.end());
    }
    template <typename It> void Widen(It from, It to)
    {
        for (It at = from; at != to; ++at)
            longest = std::max<int64_t>(longest, at->Length());
    }
};

// The first position of [from, to) where holds (true on a first stretch, false after it) is false, found by
// halving as std::lower_bound halves.
template <typename Holds> size_t FirstWhereNot(size_t from, size_t to, Holds holds)
{
    size_t length = to - from;
    while (length > 0)
    {
        const size_t half = length / 2;
        const size_t middle = from + half;
        if (holds(middle))
        {
            from = middle + 1;
            length -= half + 1;
        }
        else
            length = half;
    }
    return from;
}

// The track's list while the ranges replace its phrases, held as two stacks around a gap: the part before the
// gap in order, the part after it reversed. Taking sources out and putting new phrases in where the last
// range did moves only the phrases between, not every one after them (a track of many parts would move each
// later phrase once per part).
class SourceList
{
public:
    void Assign(std::vector<DetectionSource> list)
    {
        fFront = std::move(list);
        fBack.clear();
    }
    size_t size() const { return fFront.size() + fBack.size(); }
    const DetectionSource& operator[](size_t i) const
    {
        return i < fFront.size() ? fFront[i] : fBack[fBack.size() - 1 - (i - fFront.size())];
    }
    std::vector<DetectionSource> Whole() const
    {
        std::vector<DetectionSource> list = fFront;
        list.insert(list.end(), fBack.rbegin(), fBack.rend());
        return list;
    }
    // Takes out the sources, which stand in the list in their order at or after position from.
    void Remove(size_t from, const std::vector<DetectionSource>& sources)
    {
        MoveGapTo(from);
        for (size_t next = 0; next < sources.size() && !fBack.empty(); fBack.pop_back())
            if (fBack.back() == sources[next])
                ++next;
            else
                fFront.push_back(fBack.back());
    }
    // Puts the phrases in at position at, in their order.
    void InsertAt(size_t at, const std::vector<DetectionSource>& phrases)
    {
        MoveGapTo(at);
        fFront.insert(fFront.end(), phrases.begin(), phrases.end());
    }

private:
    void MoveGapTo(size_t at)
    {
        for (; fFront.size() > at; fFront.pop_back())
            fBack.push_back(fFront.back());
        for (; fFront.size() < at && !fBack.empty(); fBack.pop_back())
            fFront.push_back(fBack.back());
    }

    std::vector<DetectionSource> fFront;
    std::vector<DetectionSource> fBack;
};

// Where the sources of a range starting at start can begin in a list in start order: no phrase before it
// reaches start.
template <typename List>
size_t FirstPossibleSource(const List& list, int64_t start, const SourceBounds& bounds)
{
    return FirstWhereNot(0, list.size(), [&](size_t i) { return list[i].Start() < start - bounds.longest; });
}

// The instances of the track's list (in its order) that [start, end) overlaps, the regions' sources; number
// becomes the number of the first new phrase, which follows the instances before the range. With bounds of a
// list in start order, only the phrases that start from the longest length before start up to end can be
// sources, and the first one starting at or after start gives the number.
template <typename List>
std::vector<DetectionSource> DetectionSources(const List& list, int start, int end, int& number,
                                              const SourceBounds* bounds = nullptr)
{
    std::vector<DetectionSource> sources;
    const int count = static_cast<int>(list.size());
    number = count + 1;
    const auto overlaps = [&](const DetectionSource& source)
    { return source.Start() < end && source.Start() + source.Length() > start; };
    if (bounds != nullptr && bounds->byStart)
    {
        const size_t size = list.size();
        const size_t first =
            FirstWhereNot(0, size, [&](size_t i) { return list[i].Start() < int64_t{start}; });
        if (first != size) number = static_cast<int>(first) + 1;
        for (size_t at = FirstWhereNot(
                 0, first, [&](size_t i) { return list[i].Start() < int64_t{start} - bounds->longest; });
             at != size && list[at].Start() < end; ++at)
            if (overlaps(list[at])) sources.push_back(list[at]);
        return sources;
    }
    for (int p = 0; p < count; ++p)
    {
        const DetectionSource& source = list[static_cast<size_t>(p)];
        if (source.Start() >= start && number == count + 1) number = p + 1;
        if (overlaps(source)) sources.push_back(source);
    }
    return sources;
}

// The new phrases of [start, end), one per detected phrase, with every note of the sources moved into one of
// them; none (and the sources as they were) when the sources hold no note.
std::vector<std::unique_ptr<PhraseInstance>> DetectPhrases(const std::vector<DetectionSource>& sources,
                                                           Signature signature, int start, int end,
                                                           int number, const std::string& base,
                                                           PhraseRegionContext& context)
{
    const int32_t beat = 1024 / signature.denominator;
    const int32_t bar = signature.numerator * beat;
    int32_t grid = bar * PreferredPhraseBars();
    if (grid <= 0) grid = 1024;

    context.regions.clear();
    context.start = start;
    context.end = end;
    context.beatLength = beat;
    for (const DetectionSource& source : sources)
        CollectPhraseRegions(source, context);
    std::vector<PhraseRegion>& regions = context.regions;

    // Regions that start before the next grid line join the region that opens that grid cell. The regions
    // that stay are gathered at the front as they are made, each merge read from further on.
    size_t kept = 0;
    for (size_t next = 0; next < regions.size();)
    {
        PhraseRegion region = regions[next++];
        const int32_t v = (region.start - start) / grid * grid + grid + start;
        if (kept > 0 || (region.start < v && region.end < v))
            while (next < regions.size() && regions[next].start < v)
                MergeRegion(region, regions[next++]);
        regions[kept++] = region;
    }
    regions.resize(kept);

    // A lone note or a stretch of two beats or less joins the neighbour it lies closer to: the previous one
    // stays open to it (the last gathered), the next one is merged in and passed over.
    kept = 0;
    for (size_t next = 0; next < regions.size();)
    {
        PhraseRegion region = regions[next++];
        if (region.noteCount == 0) continue;
        if (region.noteCount != 1 && region.end - region.start > 512)
        {
            regions[kept++] = region;
            continue;
        }
        std::optional<int32_t> previousGap, nextGap;
        if (kept > 0 && regions[kept - 1].end - regions[kept - 1].start < 2 * bar)
            previousGap = region.firstNoteStart - regions[kept - 1].lastNoteEnd;
        if (next < regions.size()) nextGap = regions[next].firstNoteStart - region.lastNoteEnd;
        if (previousGap && (!nextGap || *previousGap <= *nextGap))
        {
            MergeRegion(regions[kept - 1], region);
            continue;
        }
        if (nextGap) MergeRegion(region, regions[next++]);
        regions[kept++] = region;
    }
    regions.resize(kept);

    // Every note of the instances the regions came from goes to exactly one new phrase: the region that
    // holds its nominal start (the beat a note played a little early leads into), else the last region that
    // starts before it, else the first. So no note is lost between regions nor taken twice.
    std::vector<std::unique_ptr<PhraseInstance>> made;
    if (regions.empty()) return made;
    made.reserve(regions.size());
    std::string name = base;
    name += ' ';
    for (const PhraseRegion& region : regions)
    {
        auto phrase = std::make_unique<PhraseInstance>();
        const int32_t length = region.end - region.start;
        phrase->SetPosition(region.start);
        phrase->length = length;
        phrase->definition.length = length;
        phrase->definition.notes.length = length;
        // The track's name and the phrase's number, kept to 299 characters.
        name.resize(base.size() + 1);
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof(digits), number++);
        name.append(digits, written.ptr);
        if (name.size() > kMaxPhraseNameLength) name.resize(kMaxPhraseNameLength);
        phrase->definition.name = name.c_str();
        made.push_back(std::move(phrase));
    }
    std::vector<std::pair<int64_t, size_t>>& byStart = context.byStart;
    byStart.clear();
    for (size_t r = 0; r < regions.size(); ++r)
        byStart.emplace_back(regions[r].start, r);
    const auto earlier = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(byStart.begin(), byStart.end(), earlier))
        std::stable_sort(byStart.begin(), byStart.end(), earlier);
    // The region of each note first, so that each new list is allocated once; then the notes move over (the
    // sources are deleted right after).
    std::vector<size_t>& regionOf = context.regionOf;
    regionOf.clear();
    std::vector<int>& counts = context.counts;
    counts.assign(regions.size(), 0);
    constexpr size_t kNoRegion = static_cast<size_t>(-1);
    size_t last = 0;
    for (const DetectionSource& source : sources)
    {
        const int count = source.CountNotes();
        for (int n = 0; n < count; ++n)
        {
            const PhraseNoteEvent& note = source.NoteAt(n);
            if (note.IsDeleted())
            {
                regionOf.push_back(kNoRegion);
                continue;
            }
            const int64_t nominal =
                static_cast<int64_t>(source.Start()) + (int64_t{source.StartOf(note)} - note.start_offset);
            // The notes stand about in start order: the last note's region is tried before a search.
            if (!((last == 0 || byStart[last].first <= nominal) &&
                  (last + 1 == byStart.size() || nominal < byStart[last + 1].first)))
            {
                auto after =
                    std::upper_bound(byStart.begin(), byStart.end(), nominal,
                                     [](int64_t tick, const auto& entry) { return tick < entry.first; });
                if (after != byStart.begin()) --after;
                last = static_cast<size_t>(after - byStart.begin());
            }
            regionOf.push_back(byStart[last].second);
            ++counts[byStart[last].second];
        }
    }
    // Each new list has room for its notes, which then move in, in their order, each made where it lands.
    for (size_t r = 0; r < made.size(); ++r)
        made[r]->definition.notes.events.SetCapacity(counts[r]);
    size_t next = 0;
    for (const DetectionSource& source : sources)
    {
        const int count = source.CountNotes();
        for (int n = 0; n < count; ++n)
        {
            const size_t r = regionOf[next++];
            if (r == kNoRegion) continue;
            PhraseNoteEvent& note = source.NoteAt(n);
            const int64_t start =
                static_cast<int64_t>(source.Start()) + source.StartOf(note) - regions[r].start;
            TArray<PhraseNoteEvent>& into = made[r]->definition.notes.events;
            into.Add(std::move(note));
            into.end()[-1].start = static_cast<int32_t>(start);
        }
    }
    for (auto& phrase : made)
        phrase->definition.notes.SortEvents();
    return made;
}

std::string DetectionBaseName(Track& track)
{
    const PString& display = track.GetDisplayName();
    return display.Length() > 0 ? display.String() : "MIDI";
}

// The track's phrases as sources, in the list's order.
std::vector<DetectionSource> WholeSources(const Track& track)
{
    std::vector<DetectionSource> list;
    list.reserve(static_cast<size_t>(track.phrases.CountItems()));
    for (PhraseInstance* phrase : track.phrases)
        list.push_back({phrase, nullptr});
    return list;
}

// Made phrases in the list's order among the sources: by start, then as the track orders its phrases.
bool ComparePlacedSources(const DetectionSource& a, const DetectionSource& b)
{
    if (a.Start() != b.Start()) return a.Start() < b.Start();
    if (a.piece == nullptr && b.piece == nullptr) return ComparePhraseInstances(a.phrase, b.phrase);
    return std::less<const PhrasePiece*>()(a.piece, b.piece);
}

// A track's only phrase taken as the pieces the ranges' starts cut it into, without cutting it: each note in
// the piece that holds its nominal start, pieces without notes left out, each piece's notes in the order a
// cut piece sorts them into.
struct VirtualCut
{
    PhraseInstance* whole = nullptr;
    std::vector<PhrasePiece> pieces;

    // Whether the ranges cut the track's only phrase; with none kept, the phrase (then without a note) is
    // deleted as a cut would.
    bool Make(Track& track, const std::vector<PhraseDetectionRange>& ranges)
    {
        if (track.phrases.CountItems() != 1) return false;
        PhraseInstance* phrase = track.phrases.ItemAt(0);
        const int64_t from = phrase->start;
        const int64_t to = from + phrase->GetLength();
        std::vector<int64_t> bounds{from};
        for (const PhraseDetectionRange& range : ranges)
            if (range.start > 0 && range.start > from && range.start < to) bounds.push_back(range.start);
        if (bounds.size() == 1) return false;
        bounds.push_back(to);
        std::vector<PhrasePiece> all(bounds.size() - 1);
        for (size_t k = 0; k < all.size(); ++k)
        {
            all[k].start = static_cast<int32_t>(bounds[k]);
            all[k].length = static_cast<int32_t>(bounds[k + 1] - bounds[k]);
        }
        // Each note's piece first, so that each piece's list is allocated once.
        TArray<PhraseNoteEvent>& events = phrase->definition.notes.events;
        std::vector<int32_t> pieceOf(static_cast<size_t>(events.CountItems()), -1);
        std::vector<size_t> counts(all.size(), 0);
        // The notes stand about in start order: the last note's piece is tried before a search.
        size_t last = 0;
        for (int n = 0; n < events.CountItems(); ++n)
        {
            const PhraseNoteEvent& note = events.begin()[n];
            if (note.IsDeleted()) continue;
            const int64_t nominal = from + PhraseNoteList::NominalStartOf(note);
            if (!((last == 0 || bounds[last] <= nominal) &&
                  (last + 1 == all.size() || nominal < bounds[last + 1])))
                last = static_cast<size_t>(std::upper_bound(bounds.begin() + 1, bounds.end() - 1, nominal) -
                                           (bounds.begin() + 1));
            pieceOf[static_cast<size_t>(n)] = static_cast<int32_t>(last);
            ++counts[last];
        }
        for (size_t k = 0; k < all.size(); ++k)
            all[k].notes.reserve(counts[k]);
        for (int n = 0; n < events.CountItems(); ++n)
            if (pieceOf[static_cast<size_t>(n)] >= 0)
                all[static_cast<size_t>(pieceOf[static_cast<size_t>(n)])].notes.push_back(&events.begin()[n]);
        whole = phrase;
        for (PhrasePiece& piece : all)
        {
            if (piece.notes.empty()) continue;
            const DetectionSource source{phrase, &piece};
            bool ascending = true;
            for (size_t n = 1; n < piece.notes.size() && ascending; ++n)
                ascending = source.StartOf(*piece.notes[n]) >= source.StartOf(*piece.notes[n - 1]);
            if (!ascending)
            {
                std::vector<uint64_t> keys;
                keys.reserve(piece.notes.size());
                for (const PhraseNoteEvent* note : piece.notes)
                    keys.push_back(PhraseNoteList::StartOrderKey(source.StartOf(*note), *note));
                const std::vector<int> order = PhraseNoteList::StartOrder(keys);
                if (!order.empty())
                {
                    std::vector<PhraseNoteEvent*> sorted;
                    sorted.reserve(order.size());
                    for (int index : order)
                        sorted.push_back(piece.notes[static_cast<size_t>(index)]);
                    piece.notes = std::move(sorted);
                }
            }
            pieces.push_back(std::move(piece));
        }
        if (pieces.empty())
        {
            track.DeleteUnlinkedPhrase(phrase);
            whole = nullptr;
        }
        track.MarkAllDirty(true);
        return true;
    }

    std::vector<DetectionSource> Sources()
    {
        std::vector<DetectionSource> list;
        for (PhrasePiece& piece : pieces)
            list.push_back({whole, &piece});
        return list;
    }

    // Done with the pieces: the phrase goes, and the pieces no new phrase replaced become phrases of their
    // own, as a cut would have left them.
    void Settle(Track& track)
    {
        if (whole == nullptr) return;
        PhraseInstance* phrase = whole;
        whole = nullptr;
        // The pieces start as copies of the phrase without its notes.
        PhraseNoteList notes = std::move(phrase->definition.notes);
        phrase->rendered_notes = PhraseNoteList();
        std::vector<std::unique_ptr<PhraseInstance>> kept;
        for (PhrasePiece& piece : pieces)
        {
            if (piece.replaced) continue;
            auto made = std::make_unique<PhraseInstance>(*phrase, false);
            made->definition.notes.Clear(piece.length);
            made->length = made->definition.length = piece.length;
            made->start = piece.start;
            TArray<PhraseNoteEvent>& into = made->definition.notes.events;
            into.SetCapacity(static_cast<int>(piece.notes.size()));
            for (PhraseNoteEvent* note : piece.notes)
            {
                const int64_t start = static_cast<int64_t>(phrase->start) + note->start - piece.start;
                into.Add(std::move(*note));
                (into.end() - 1)->start = static_cast<int32_t>(start);
            }
            made->definition.notes.SortEvents();
            kept.push_back(std::move(made));
        }
        phrase->definition.notes = std::move(notes);
        track.DeleteUnlinkedPhrase(phrase);
        if (!kept.empty()) track.AddNewPhrases(std::move(kept));
        track.MarkAllDirty(true);
    }
};
} // namespace

void AnalysePhrases(Track* track, Signature signature, int start, int end)
{
    if (track == nullptr || end <= start) return;
    signature = DetectionSignature(*track, signature);
    // One look through the track, which holds the phrases of every part. The list stays as it is until the
    // new phrases replace the sources.
    const std::vector<DetectionSource> list = WholeSources(*track);
    int number = 0;
    const std::vector<DetectionSource> sources = DetectionSources(list, start, end, number);
    PhraseRegionContext context;
    std::vector<std::unique_ptr<PhraseInstance>> made =
        DetectPhrases(sources, signature, start, end, number, DetectionBaseName(*track), context);
    if (made.empty()) return;
    // The import links none of its phrases.
    for (const DetectionSource& source : sources)
        track->DeleteUnlinkedPhrase(source.phrase);
    track->AddNewPhrases(std::move(made));
    track->MarkAllDirty(true);
}

void AnalysePhrasesInParts(Track* track, const std::vector<PhraseDetectionRange>& ranges)
{
    if (track == nullptr) return;
    // A phrase reaching over a range's start is detected as the pieces the starts cut it into. A track's only
    // phrase (as each of an import holds) is not cut first: its pieces are read where its notes stand.
    VirtualCut cut;
    std::vector<DetectionSource> whole;
    if (cut.Make(*track, ranges))
        whole = cut.Sources();
    else
    {
        std::vector<int64_t> cuts;
        for (const PhraseDetectionRange& range : ranges)
            if (range.start > 0) cuts.push_back(range.start);
        if (track->phrases.CountItems() > 1 && !cuts.empty())
            CutPhrasesKeepingNotes(*track, cuts);
        else if (!cuts.empty())
            track->MarkAllDirty(true);
        whole = WholeSources(*track);
    }
    // The track's list as it would stand after each range, with the new phrases not placed yet and the
    // sources they replace not yet deleted: placing and validating after every range would sort and look
    // through the whole track once per range. A range whose sources include a phrase not placed yet (one
    // that reaches into it from the range before) first places all made so far, so that each phrase gets
    // the number and the list position it gets range by range.
    SourceBounds bounds;
    bounds.Measure(whole);
    SourceList list;
    list.Assign(std::move(whole));
    std::vector<DetectionSource> replaced;
    // A phrase not placed yet has no track.
    std::vector<std::unique_ptr<PhraseInstance>> unplaced;
    const auto place = [&]
    {
        if (unplaced.empty()) return;
        // The import links none of its phrases.
        for (const DetectionSource& source : replaced)
            if (source.piece != nullptr)
                source.piece->replaced = true;
            else
                track->DeleteUnlinkedPhrase(source.phrase);
        replaced.clear();
        cut.Settle(*track);
        track->AddNewPhrases(std::move(unplaced));
        unplaced.clear();
        track->MarkAllDirty(true);
        std::vector<DetectionSource> placed = WholeSources(*track);
        bounds.Measure(placed);
        list.Assign(std::move(placed));
    };
    const std::string base = DetectionBaseName(*track);
    PhraseRegionContext context;
    for (const PhraseDetectionRange& range : ranges)
    {
        if (range.end <= range.start) continue;
        const Signature signature = DetectionSignature(*track, range.signature);
        int number = 0;
        std::vector<DetectionSource> sources =
            DetectionSources(list, range.start, range.end, number, &bounds);
        if (std::any_of(sources.begin(), sources.end(),
                        [](const DetectionSource& source) { return source.phrase->track == nullptr; }))
        {
            place();
            sources = DetectionSources(list, range.start, range.end, number, &bounds);
        }
        std::vector<std::unique_ptr<PhraseInstance>> made =
            DetectPhrases(sources, signature, range.start, range.end, number, base, context);
        if (made.empty()) continue;
        // The sources stand in the list in its order: one pass takes them out. In a list in start order none
        // stands before where DetectionSources began to look (a phrase stands in the list once).
        list.Remove(bounds.byStart ? FirstPossibleSource(list, range.start, bounds) : 0, sources);
        replaced.insert(replaced.end(), sources.begin(), sources.end());
        std::vector<DetectionSource> added;
        added.reserve(made.size());
        for (auto& phrase : made)
        {
            added.push_back({phrase.get(), nullptr});
            unplaced.push_back(std::move(phrase));
        }
        // Taking phrases out keeps the start order and the bound; the merge orders by start first.
        bounds.Widen(added.begin(), added.end());
        std::sort(added.begin(), added.end(), ComparePlacedSources);
        // The new phrases mostly fall between two of the list's: then they only go in there as a block.
        const size_t size = list.size();
        const size_t at =
            FirstWhereNot(0, size, [&](size_t i) { return !ComparePlacedSources(added.front(), list[i]); });
        if (at == size || ComparePlacedSources(added.back(), list[at]))
            list.InsertAt(at, added);
        else
        {
            std::vector<DetectionSource> merged = list.Whole();
            merged.insert(merged.end(), added.begin(), added.end());
            std::inplace_merge(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(size),
                               merged.end(), ComparePlacedSources);
            list.Assign(std::move(merged));
        }
    }
    place();
    cut.Settle(*track);
}
