#include "fileio/PhraseDetection.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/PhraseOrder.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"

#include <algorithm>
#include <atomic>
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
};

void MergeRegion(PhraseRegion& into, const PhraseRegion& from)
{
    into.end = from.end;
    into.lastNoteEnd = from.lastNoteEnd;
    into.noteCount += from.noteCount;
}

void CollectPhraseRegions(const PhraseInstance& phrase, PhraseRegionContext& context)
{
    const int32_t length = phrase.definition.length > 0 ? phrase.definition.length : phrase.length;
    if (phrase.start >= context.end || phrase.start + length <= context.start) return;
    const PhraseNoteList& list = phrase.definition.notes;
    const PhraseNoteEvent* items = list.events.begin();
    const size_t count = static_cast<size_t>(list.CountEvents());
    // A list in start order (as the import's are) is its own order.
    const bool inOrder =
        std::is_sorted(list.events.begin(), list.events.end(),
                       [](const PhraseNoteEvent& a, const PhraseNoteEvent& b) { return a.start < b.start; });
    std::vector<int32_t>& order = context.order;
    if (!inOrder)
    {
        order.resize(count);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return items[a].start < items[b].start; });
    }
    const auto indexAt = [&](size_t k) { return inOrder ? static_cast<int32_t>(k) : order[k]; };
    // The notes in start order with the latest end among each note and those before it: a beat line is
    // sounded through when a note starting before it ends after it. The least offset and length bound where
    // in that order a region's notes can be, so a region looks only there. Each region's beat lines and
    // bounds lie past the last one's, so one walk through the starts answers every search.
    std::vector<int64_t>& starts = context.starts;
    std::vector<int64_t>& latestEnd = context.latestEnd;
    starts.resize(count);
    latestEnd.resize(count);
    int64_t leastOffset = 0;
    int64_t leastLength = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const PhraseNoteEvent& note = items[indexAt(k)];
        starts[k] = note.start;
        const int64_t noteEnd = static_cast<int64_t>(note.start) + note.length;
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
        const PhraseNoteEvent& opener = items[indexAt(i)];
        const int32_t openerStart = std::max(opener.start, 0);
        const int32_t e = openerStart - openerStart % beat;
        int32_t f = e + beat;
        while (f < length && sounded(f))
            f += beat;
        PhraseRegion region{e, f, opener.start, f, 0};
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
            const PhraseNoteEvent& note = items[indexAt(at)];
            // A note that sounds past the instance's end belongs to its last region.
            if (note.start - note.start_offset < e || (note.start + note.length > f && f < length)) continue;
            if (region.noteCount == 0 || note.start + note.length > region.lastNoteEnd)
                region.lastNoteEnd = note.start + note.length;
            ++region.noteCount;
        }
        region.start += phrase.start;
        region.end += phrase.start;
        region.firstNoteStart += phrase.start;
        region.lastNoteEnd += phrase.start;
        context.regions.push_back(region);
        while (i < count && items[indexAt(i)].start < f)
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

int32_t DetectionLength(const PhraseInstance& phrase)
{
    return phrase.definition.length > 0 ? phrase.definition.length : phrase.length;
}

// What lets a range look only where its sources can be in a long list: whether the list stands in start order
// and a length no phrase of it exceeds.
struct SourceBounds
{
    bool byStart = false;
    int64_t longest = 0;

    void Measure(const std::vector<PhraseInstance*>& list)
    {
        byStart = std::is_sorted(list.begin(), list.end(),
                                 [](const PhraseInstance* a, const PhraseInstance* b)
                                 { return a->start < b->start; });
        longest = 0;
        Widen(list.begin(), list.end());
    }
    template <typename It> void Widen(It from, It to)
    {
        for (It at = from; at != to; ++at)
            longest = std::max<int64_t>(longest, DetectionLength(**at));
    }
};

// The instances of the track's list (in its order) that [start, end) overlaps, the regions' sources; number
// becomes the number of the first new phrase, which follows the instances before the range. With bounds of a
// list in start order, only the phrases that start from the longest length before start up to end can be
// sources, and the first one starting at or after start gives the number.
std::vector<PhraseInstance*> DetectionSources(const std::vector<PhraseInstance*>& list, int start, int end,
                                              int& number, const SourceBounds* bounds = nullptr)
{
    std::vector<PhraseInstance*> sources;
    const int count = static_cast<int>(list.size());
    number = count + 1;
    const auto overlaps = [&](const PhraseInstance& phrase)
    { return phrase.start < end && phrase.start + DetectionLength(phrase) > start; };
    if (bounds != nullptr && bounds->byStart)
    {
        const auto startsBefore = [](const PhraseInstance* phrase, int64_t tick)
        { return phrase->start < tick; };
        const auto first = std::lower_bound(list.begin(), list.end(), int64_t{start}, startsBefore);
        if (first != list.end()) number = static_cast<int>(first - list.begin()) + 1;
        for (auto at = std::lower_bound(list.begin(), first, int64_t{start} - bounds->longest, startsBefore);
             at != list.end() && (*at)->start < end; ++at)
            if (overlaps(**at)) sources.push_back(*at);
        return sources;
    }
    for (int p = 0; p < count; ++p)
    {
        PhraseInstance& phrase = *list[static_cast<size_t>(p)];
        if (phrase.start >= start && number == count + 1) number = p + 1;
        if (overlaps(phrase)) sources.push_back(&phrase);
    }
    return sources;
}

// The new phrases of [start, end), one per detected phrase, with every note of the sources moved into one of
// them; none (and the sources as they were) when the sources hold no note.
std::vector<std::unique_ptr<PhraseInstance>> DetectPhrases(const std::vector<PhraseInstance*>& sources,
                                                           Signature signature, int start, int end,
                                                           int number, const std::string& base)
{
    const int32_t beat = 1024 / signature.denominator;
    const int32_t bar = signature.numerator * beat;
    int32_t grid = bar * PreferredPhraseBars();
    if (grid <= 0) grid = 1024;

    PhraseRegionContext context;
    context.start = start;
    context.end = end;
    context.beatLength = beat;
    for (PhraseInstance* source : sources)
        CollectPhraseRegions(*source, context);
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
    for (const PhraseRegion& region : regions)
    {
        auto phrase = std::make_unique<PhraseInstance>();
        const int32_t length = region.end - region.start;
        phrase->SetPosition(region.start);
        phrase->length = length;
        phrase->definition.length = length;
        phrase->definition.notes.length = length;
        // The track's name and the phrase's number, kept to 299 characters.
        std::string name = base;
        name += ' ';
        name += std::to_string(number++);
        if (name.size() > kMaxPhraseNameLength) name.resize(kMaxPhraseNameLength);
        phrase->definition.name = name.c_str();
        made.push_back(std::move(phrase));
    }
    std::vector<std::pair<int64_t, size_t>> byStart;
    for (size_t r = 0; r < regions.size(); ++r)
        byStart.emplace_back(regions[r].start, r);
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The region of each note first, so that each new list is allocated once; then the notes move over (the
    // sources are deleted right after).
    std::vector<size_t> regionOf;
    std::vector<int> counts(regions.size(), 0);
    constexpr size_t kNoRegion = static_cast<size_t>(-1);
    for (PhraseInstance* source : sources)
    {
        const PhraseNoteList& notes = source->definition.notes;
        for (int n = 0; n < notes.CountEvents(); ++n)
        {
            const PhraseNoteEvent& note = notes.EventAt(n);
            if (note.IsDeleted())
            {
                regionOf.push_back(kNoRegion);
                continue;
            }
            const int64_t nominal =
                static_cast<int64_t>(source->start) + PhraseNoteList::NominalStartOf(note);
            auto after = std::upper_bound(byStart.begin(), byStart.end(), nominal,
                                          [](int64_t tick, const auto& entry) { return tick < entry.first; });
            if (after != byStart.begin()) --after;
            regionOf.push_back(after->second);
            ++counts[after->second];
        }
    }
    for (size_t r = 0; r < made.size(); ++r)
        made[r]->definition.notes.events.SetCapacity(counts[r]);
    size_t next = 0;
    for (PhraseInstance* source : sources)
    {
        PhraseNoteList& notes = source->definition.notes;
        for (int n = 0; n < notes.CountEvents(); ++n)
        {
            const size_t r = regionOf[next++];
            if (r == kNoRegion) continue;
            PhraseNoteEvent& note = notes.EventAt(n);
            const int64_t start = static_cast<int64_t>(source->start) + note.start - regions[r].start;
            TArray<PhraseNoteEvent>& into = made[r]->definition.notes.events;
            into.Add(std::move(note));
            (into.end() - 1)->start = static_cast<int32_t>(start);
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
} // namespace

void AnalysePhrases(Track* track, Signature signature, int start, int end)
{
    if (track == nullptr || end <= start) return;
    signature = DetectionSignature(*track, signature);
    // One look through the track, which holds the phrases of every part. The list stays as it is until the
    // new phrases replace the sources.
    const std::vector<PhraseInstance*> list(track->phrases.begin(), track->phrases.end());
    int number = 0;
    const std::vector<PhraseInstance*> sources = DetectionSources(list, start, end, number);
    std::vector<std::unique_ptr<PhraseInstance>> made =
        DetectPhrases(sources, signature, start, end, number, DetectionBaseName(*track));
    if (made.empty()) return;
    // The import links none of its phrases.
    for (PhraseInstance* source : sources)
        track->DeleteUnlinkedPhrase(source);
    track->AddNewPhrases(std::move(made));
    track->MarkAllDirty(true);
}

void AnalysePhrasesInParts(Track* track, const std::vector<PhraseDetectionRange>& ranges)
{
    if (track == nullptr) return;
    // The track's list as it would stand after each range, with the new phrases not placed yet and the
    // sources they replace not yet deleted: placing and validating after every range would sort and look
    // through the whole track once per range. A range whose sources include a phrase not placed yet (one
    // that reaches into it from the range before) first places all made so far, so that each phrase gets
    // the id, the number and the list position it gets range by range.
    std::vector<PhraseInstance*> list(track->phrases.begin(), track->phrases.end());
    SourceBounds bounds;
    bounds.Measure(list);
    std::vector<PhraseInstance*> replaced;
    // A phrase not placed yet has no track.
    std::vector<std::unique_ptr<PhraseInstance>> unplaced;
    const auto place = [&]
    {
        if (unplaced.empty()) return;
        // The import links none of its phrases.
        for (PhraseInstance* source : replaced)
            track->DeleteUnlinkedPhrase(source);
        replaced.clear();
        track->AddNewPhrases(std::move(unplaced));
        unplaced.clear();
        track->MarkAllDirty(true);
        list.assign(track->phrases.begin(), track->phrases.end());
        bounds.Measure(list);
    };
    const std::string base = DetectionBaseName(*track);
    for (const PhraseDetectionRange& range : ranges)
    {
        if (range.end <= range.start) continue;
        const Signature signature = DetectionSignature(*track, range.signature);
        int number = 0;
        std::vector<PhraseInstance*> sources =
            DetectionSources(list, range.start, range.end, number, &bounds);
        if (std::any_of(sources.begin(), sources.end(),
                        [](const PhraseInstance* source) { return source->track == nullptr; }))
        {
            place();
            sources = DetectionSources(list, range.start, range.end, number, &bounds);
        }
        std::vector<std::unique_ptr<PhraseInstance>> made =
            DetectPhrases(sources, signature, range.start, range.end, number, base);
        if (made.empty()) continue;
        // The sources stand in the list in its order: one pass takes them out.
        size_t nextSource = 0;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const PhraseInstance* phrase)
                                  {
                                      if (nextSource >= sources.size() || sources[nextSource] != phrase)
                                          return false;
                                      ++nextSource;
                                      return true;
                                  }),
                   list.end());
        replaced.insert(replaced.end(), sources.begin(), sources.end());
        const auto tail = static_cast<std::ptrdiff_t>(list.size());
        for (auto& phrase : made)
        {
            list.push_back(phrase.get());
            unplaced.push_back(std::move(phrase));
        }
        // Taking phrases out keeps the start order and the bound; the merge orders by start first.
        bounds.Widen(list.begin() + tail, list.end());
        std::sort(list.begin() + tail, list.end(), ComparePhraseInstances);
        std::inplace_merge(list.begin(), list.begin() + tail, list.end(), ComparePhraseInstances);
    }
    place();
}
