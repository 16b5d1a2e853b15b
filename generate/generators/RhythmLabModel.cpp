#include "generate/generators/RhythmLabModel.h"

#include "generate/generators/WeightWalk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <utility>
#include <vector>

namespace
{
constexpr std::array<std::string_view, SuperRhythm::kLayerCount> kDefaultPresets = {
    "1/4 and 1/8 accented in 4/4", "1/4T accented in 2/4", "4 in 3/4"};

// A result that leaves nothing to draw from still sounds: one plain quarter note.
constexpr int32_t kDefaultNoteLength = 256;
constexpr int kDefaultNotePitch = 60;
constexpr int kDefaultNoteLevel = 100;

constexpr float kMinimumWeight = 0.01f;

PhraseNoteEvent MakeHit(int64_t tick, float weight, int32_t level)
{
    PhraseNoteEvent hit;
    hit.start = static_cast<int32_t>(tick);
    hit.length = SuperRhythm::kHitLength;
    // Every pattern opens on a full accent, whatever its weight.
    hit.expr = tick == 0 ? 1.0f : weight;
    hit.level = static_cast<int8_t>(std::clamp(level, -128, 127));
    return hit;
}

// Appends the hits of one pattern cycle after another until a hit would start at or after end; only those
// from firstTick on are kept. hitAt(i) gives the i-th hit of a cycle at cycle offset 0.
//
// A hit that starts before firstTick is neither kept nor ends the layer (a hit at or after end starts at or
// after firstTick too, or nothing is kept at all), so each cycle walks only the hits that have reached
// firstTick, in pattern order, and the cycles before the first of them are passed over. Every cycle walked
// then keeps a hit or ends the layer: the work follows the hits kept, not the ticks before firstTick, however
// far a stored pattern's hits lie outside its cycle.
int64_t FloorDivide(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

template <typename HitAt>
void Tile(PhraseNoteList& layer, int count, int32_t cycleLength, int32_t firstTick, int32_t end, HitAt hitAt)
{
    if (count <= 0 || cycleLength <= 0) return;
    // What a kept hit takes of the pattern's, read once: every cycle walks the hits again.
    struct Seed
    {
        int32_t start;
        float weight;
        int32_t level;
    };
    std::vector<Seed> seeds;
    seeds.reserve(static_cast<size_t>(count));
    // (the first cycle in which the hit starts at or after firstTick, the hit's index)
    std::vector<std::pair<int64_t, int>> reaches;
    reaches.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const auto& hit = hitAt(i);
        seeds.push_back({hit.start, hit.expr, hit.level});
        const int64_t before = int64_t{firstTick} - hit.start;
        reaches.emplace_back(before > 0 ? (before + cycleLength - 1) / cycleLength : 0, i);
    }
    std::sort(reaches.begin(), reaches.end());
    // Room for every hit the cycles can keep before end (up to the layer's bound) at once: a damaged pattern
    // fills a layer with a hundred thousand hits, which growing by doublings moved again and again.
    int64_t room = layer.CountEvents();
    for (const auto& [reach, i] : reaches)
    {
        const int64_t last = FloorDivide(int64_t{end} - 1 - seeds[static_cast<size_t>(i)].start, cycleLength);
        room += std::max<int64_t>(last - reach + 1, 0);
        if (room >= SuperRhythm::kMaxLayerEvents) break;
    }
    layer.events.SetCapacity(static_cast<int>(std::min<int64_t>(room, SuperRhythm::kMaxLayerEvents)));
    // The hits walked so far, in pattern order: every cycle walks them all, and they join a few at a time.
    std::vector<int> walked;
    walked.reserve(reaches.size());
    size_t next = 0;
    for (int64_t cycle = reaches.front().first;; ++cycle)
    {
        if (next < reaches.size() && reaches[next].first <= cycle)
        {
            const auto joined = static_cast<std::ptrdiff_t>(walked.size());
            while (next < reaches.size() && reaches[next].first <= cycle)
                walked.push_back(reaches[next++].second);
            // Those joining now come in pattern order already (reaches is sorted by cycle, then index).
            std::inplace_merge(walked.begin(), walked.begin() + joined, walked.end());
        }
        for (int i : walked)
        {
            const Seed& hit = seeds[static_cast<size_t>(i)];
            const int64_t tick = int64_t{hit.start} + cycle * cycleLength;
            if (tick >= end || layer.CountEvents() >= SuperRhythm::kMaxLayerEvents) return;
            // Moved in, not copied: a layer takes up to a hundred thousand hits.
            layer.events.Add(MakeHit(tick, hit.weight, hit.level));
        }
    }
}

// The hits at indices 0 .. count - 1 of what hitAt(index) names, as the range a new array of events copies
// from: each event is copied straight into its slot, where one appended is made first and then moved.
template <typename HitAt> class HitsByIndex
{
public:
    // Random access, so that the array finds the count at once rather than by walking the range.
    using iterator_category = std::random_access_iterator_tag;
    using value_type = PhraseNoteEvent;
    using difference_type = std::ptrdiff_t;
    using pointer = const PhraseNoteEvent*;
    using reference = const PhraseNoteEvent&;

    HitsByIndex() = default;
    HitsByIndex(const HitAt* hitAt, int64_t index) : fHitAt(hitAt), fIndex(index) {}
    reference operator*() const { return (*fHitAt)(fIndex); }
    pointer operator->() const { return &(*fHitAt)(fIndex); }
    HitsByIndex& operator++()
    {
        ++fIndex;
        return *this;
    }
    HitsByIndex operator++(int)
    {
        HitsByIndex before = *this;
        ++fIndex;
        return before;
    }
    HitsByIndex& operator--()
    {
        --fIndex;
        return *this;
    }
    HitsByIndex operator--(int)
    {
        HitsByIndex before = *this;
        --fIndex;
        return before;
    }
    HitsByIndex& operator+=(difference_type n)
    {
        fIndex += n;
        return *this;
    }
    HitsByIndex& operator-=(difference_type n)
    {
        fIndex -= n;
        return *this;
    }
    HitsByIndex operator+(difference_type n) const { return HitsByIndex(fHitAt, fIndex + n); }
    friend HitsByIndex operator+(difference_type n, const HitsByIndex& at) { return at + n; }
    HitsByIndex operator-(difference_type n) const { return HitsByIndex(fHitAt, fIndex - n); }
    difference_type operator-(const HitsByIndex& other) const
    {
        return static_cast<difference_type>(fIndex - other.fIndex);
    }
    reference operator[](difference_type n) const { return (*fHitAt)(fIndex + n); }
    bool operator==(const HitsByIndex& other) const { return fIndex == other.fIndex; }
    auto operator<=>(const HitsByIndex& other) const { return fIndex <=> other.fIndex; }

private:
    const HitAt* fHitAt = nullptr;
    int64_t fIndex = 0;
};

template <typename HitAt> TArray<PhraseNoteEvent> CopiedHits(const HitAt& hitAt, int64_t count)
{
    return TArray<PhraseNoteEvent>(HitsByIndex<HitAt>(&hitAt, 0), HitsByIndex<HitAt>(&hitAt, count));
}

// A pattern shorter than its layer repeats every patternLength ticks; the first repeated hit that would
// start at or after the layer's end stops it, and a repeat reaching past the end is cut there.
void RepeatToLength(PhraseNoteList& layer, int32_t patternLength)
{
    const int count = layer.CountEvents();
    if (patternLength <= 0 || count == 0) return;
    // How many repeated hits there are, found first: then every slot is made at once and each hit copied
    // into its own, where a copy appended is made and then moved (a short cycle repeated over a long layer
    // makes a hundred thousand).
    int64_t repeated = 0;
    const auto ends = [&](int64_t start)
    { return start >= layer.length || count + repeated >= SuperRhythm::kMaxLayerEvents; };
    for (int64_t offset = patternLength; offset < layer.length; offset += patternLength)
    {
        const int64_t before = repeated;
        for (int i = 0; i < count && !ends(int64_t{layer.EventAt(i).start} + offset); ++i)
            ++repeated;
        if (repeated - before < count) break;
    }
    if (repeated == 0) return;
    const PhraseNoteEvent* const pattern = layer.events.begin();
    const auto hitAt = [&](int64_t i) -> const PhraseNoteEvent& { return pattern[i % count]; };
    TArray<PhraseNoteEvent> hits = CopiedHits(hitAt, count + repeated);
    PhraseNoteEvent* const copies = hits.begin() + count;
    for (int64_t k = 0; k < repeated; ++k)
    {
        PhraseNoteEvent& copy = copies[k];
        const int64_t start = int64_t{copy.start} + (k / count + 1) * patternLength;
        copy.start = static_cast<int32_t>(start);
        copy.length = static_cast<int32_t>(std::min<int64_t>(copy.length, layer.length - start));
    }
    layer.events = std::move(hits);
}

// Keeps the events for which keep() holds, in order.
template <typename Keep> void Filter(PhraseNoteList& list, Keep keep)
{
    // Most often every hit stays (a combined result within its length): then nothing moves.
    PhraseNoteEvent* const first = list.events.begin();
    PhraseNoteEvent* const end = list.events.end();
    PhraseNoteEvent* const dropped =
        std::find_if_not(first, end, [&](PhraseNoteEvent& event) { return keep(event); });
    if (dropped == end) return;
    TArray<PhraseNoteEvent> kept;
    kept.SetCapacity(list.CountEvents());
    for (PhraseNoteEvent* event = first; event != dropped; ++event)
        kept.Add(std::move(*event));
    for (PhraseNoteEvent* event = dropped + 1; event != end; ++event)
        if (keep(*event)) kept.Add(std::move(*event));
    list.events = std::move(kept);
}

// Sorts items stably by their start (key). A layer may hold a hundred thousand hits, ordered again at every
// join and render, so nothing is compared: starts within a span of a few times as many ticks as there are
// items (a phrase's hits) are counted out a tick at a time in one pass; others are sorted a byte a pass
// (a byte that every start shares takes no pass). Where a comparison sort compared each item some seventeen
// times, this reads it two to five times.
template <typename T, typename Key> void SortByStartKey(std::vector<T>& items, Key key)
{
    const size_t size = items.size();
    if (size < 2) return;
    // One pass finds whether they are in order already, their span, and which bits of the starts differ.
    bool inOrder = true;
    int32_t lowest = key(items[0]);
    int32_t highest = lowest;
    uint32_t differing = 0;
    const T* const from = items.data();
    {
        int32_t previous = lowest;
        const auto first = static_cast<uint32_t>(lowest);
        for (size_t i = 1; i < size; ++i)
        {
            const int32_t start = key(from[i]);
            inOrder = inOrder && previous <= start;
            lowest = std::min(lowest, start);
            highest = std::max(highest, start);
            differing |= static_cast<uint32_t>(start) ^ first;
            previous = start;
        }
    }
    if (inOrder) return;
    std::vector<T> moved(size);
    T* const to = moved.data();
    const int64_t span = int64_t{highest} - lowest + 1;
    if (span <= static_cast<int64_t>(4 * size) + 1024)
    {
        std::vector<size_t> at(static_cast<size_t>(span) + 1);
        size_t* const count = at.data();
        for (size_t i = 0; i < size; ++i)
            ++count[static_cast<size_t>(int64_t{key(from[i])} - lowest) + 1];
        std::partial_sum(at.begin(), at.end(), at.begin());
        for (size_t i = 0; i < size; ++i)
            to[count[static_cast<size_t>(int64_t{key(from[i])} - lowest)]++] = from[i];
        items.swap(moved);
        return;
    }
    // The sign bit flipped, so that the unsigned order of the keys is the signed order of the starts.
    const auto bits = [&](const T& item) { return static_cast<uint32_t>(key(item)) ^ 0x80000000u; };
    for (int shift = 0; shift < 32; shift += 8)
    {
        if (((differing >> shift) & 0xFF) == 0) continue;
        std::array<size_t, 257> counts{};
        size_t* const at = counts.data();
        const T* const source = items.data();
        T* const target = moved.data();
        for (size_t i = 0; i < size; ++i)
            ++at[((bits(source[i]) >> shift) & 0xFF) + 1];
        std::partial_sum(counts.begin(), counts.end(), counts.begin());
        for (size_t i = 0; i < size; ++i)
            target[at[(bits(source[i]) >> shift) & 0xFF]++] = source[i];
        items.swap(moved);
    }
}

// A stable sort by start. The events are large: their order is found on (start, place) pairs, and each
// event then moves once, where sorting the events themselves moved each of them at every merge.
void SortByStart(PhraseNoteList& list)
{
    std::vector<std::pair<int32_t, int>> order;
    order.reserve(static_cast<size_t>(list.CountEvents()));
    int place = 0;
    for (const PhraseNoteEvent& event : list.events)
        order.emplace_back(event.start, place++);
    if (std::is_sorted(order.begin(), order.end())) return;
    SortByStartKey(order, [](const std::pair<int32_t, int>& entry) { return entry.first; });
    TArray<PhraseNoteEvent> sorted;
    sorted.SetCapacity(list.CountEvents());
    for (const auto& [start, at] : order)
        sorted.Add(std::move(list.EventAt(at)));
    list.events = std::move(sorted);
}

// One hit of the result while the layers join: which layer hit it is, at which start, and the level the
// joins have left it. The events themselves are copied once, when the result is complete: a damaged pattern
// joins layers of a hundred thousand hits, and copying, reordering and filtering whole events at every step
// took most of a combination's time.
struct JoinedHit
{
    int32_t start;
    int32_t index;
    uint8_t layer;
    int8_t level;
};

int32_t StartOf(const JoinedHit& hit)
{
    return hit.start;
}

std::vector<JoinedHit> HitsOf(const PhraseNoteList& list, uint8_t layer)
{
    std::vector<JoinedHit> hits;
    hits.reserve(static_cast<size_t>(list.CountEvents()));
    int32_t index = 0;
    for (const PhraseNoteEvent& event : list.events)
        hits.push_back({event.start, index++, layer, event.level});
    return hits;
}

// Which starts a list of hits has: a table of the ticks of their span when it is no more than a few times
// as many as the hits (a phrase's), the starts in order otherwise. Each hit of the other side of a join
// asks it once.
class StartSet
{
public:
    template <typename Hits, typename Start> StartSet(const Hits& hits, Start start)
    {
        bool first = true;
        size_t count = 0;
        for (const auto& hit : hits)
        {
            const int32_t at = start(hit);
            fLowest = first ? at : std::min(fLowest, at);
            fHighest = first ? at : std::max(fHighest, at);
            first = false;
            ++count;
        }
        if (first) return;
        const int64_t span = int64_t{fHighest} - fLowest + 1;
        if (span <= static_cast<int64_t>(4 * count) + 1024)
        {
            fTable.resize(static_cast<size_t>(span));
            for (const auto& hit : hits)
                fTable[static_cast<size_t>(int64_t{start(hit)} - fLowest)] = 1;
            return;
        }
        fSorted.reserve(count);
        for (const auto& hit : hits)
            fSorted.push_back(start(hit));
        SortByStartKey(fSorted, [](int32_t value) { return value; });
    }

    bool Has(int32_t start) const
    {
        if (start < fLowest || start > fHighest) return false;
        if (!fTable.empty()) return fTable[static_cast<size_t>(int64_t{start} - fLowest)] != 0;
        return std::binary_search(fSorted.begin(), fSorted.end(), start);
    }

private:
    int32_t fLowest = 0;
    int32_t fHighest = -1;
    std::vector<uint8_t> fTable;
    std::vector<int32_t> fSorted;
};

StartSet StartsOf(const PhraseNoteList& list)
{
    return StartSet(list.events, [](const PhraseNoteEvent& event) { return event.start; });
}

int8_t CombineLevels(int8_t result, int8_t layer, uint8_t mode)
{
    switch (static_cast<RhythmLabLevelMode>(mode))
    {
    case RhythmLabLevelMode::Average:
        return static_cast<int8_t>((int{result} + int{layer}) / 2);
    case RhythmLabLevelMode::Minimum:
        return std::min(result, layer);
    case RhythmLabLevelMode::Maximum:
    default:
        return std::max(result, layer);
    }
}

// Adds the layer's hits at starts the result has none at, and lets each hit at a start the result has lend
// the result's hits there its level. The result ends in start order, the result's hits before the added ones
// at each start, each in the order it had (what a stable sort of the result with the added hits appended
// gives): both are put in start order, the layer's hits of one start in their order, and merged.
void AddLayer(std::vector<JoinedHit>& result, std::vector<JoinedHit> layer, uint8_t levelMode)
{
    SortByStartKey(result, StartOf);
    SortByStartKey(layer, StartOf);
    std::vector<JoinedHit> merged;
    merged.reserve(result.size() + layer.size());
    size_t own = 0;
    for (size_t next = 0; next < layer.size();)
    {
        const int32_t start = layer[next].start;
        for (; own < result.size() && result[own].start < start; ++own)
            merged.push_back(result[own]);
        size_t ownEnd = own;
        while (ownEnd < result.size() && result[ownEnd].start == start)
            ++ownEnd;
        size_t layerEnd = next;
        while (layerEnd < layer.size() && layer[layerEnd].start == start)
            ++layerEnd;
        if (ownEnd == own)
        {
            merged.insert(merged.end(), layer.begin() + static_cast<std::ptrdiff_t>(next),
                          layer.begin() + static_cast<std::ptrdiff_t>(layerEnd));
            next = layerEnd;
            continue;
        }
        // A coinciding hit lends the result its level, as the join's level mode says, each of the layer's
        // hits there in turn. Where many hits share a start on both sides, what the turns make of each of the
        // 256 levels is worked out once.
        constexpr size_t kLevelCount = 256;
        const auto lend = [&](int8_t level)
        {
            for (size_t i = next; i < layerEnd; ++i)
                level = CombineLevels(level, layer[i].level, levelMode);
            return level;
        };
        if (ownEnd - own > kLevelCount)
        {
            std::array<int8_t, kLevelCount> lent{};
            for (size_t level = 0; level < kLevelCount; ++level)
                lent[level] = lend(static_cast<int8_t>(static_cast<int>(level) - 128));
            for (size_t i = own; i < ownEnd; ++i)
                result[i].level = lent[static_cast<size_t>(int{result[i].level} + 128)];
        }
        else
        {
            for (size_t i = own; i < ownEnd; ++i)
                result[i].level = lend(result[i].level);
        }
        merged.insert(merged.end(), result.begin() + static_cast<std::ptrdiff_t>(own),
                      result.begin() + static_cast<std::ptrdiff_t>(ownEnd));
        own = ownEnd;
        next = layerEnd;
    }
    merged.insert(merged.end(), result.begin() + static_cast<std::ptrdiff_t>(own), result.end());
    result = std::move(merged);
}

// Joins the hits of layer (number index) into result by one operator; hits are the same when their starts
// are.
void Join(std::vector<JoinedHit>& result, const PhraseNoteList& layer, uint8_t index, uint8_t op,
          uint8_t levelMode)
{
    switch (static_cast<RhythmLabOperator>(op))
    {
    case RhythmLabOperator::Add:
        AddLayer(result, HitsOf(layer, index), levelMode);
        break;
    case RhythmLabOperator::Subtract:
    {
        const StartSet layerStarts = StartsOf(layer);
        std::erase_if(result, [&](const JoinedHit& own) { return layerStarts.Has(own.start); });
        break;
    }
    case RhythmLabOperator::KeepSame:
    {
        const StartSet layerStarts = StartsOf(layer);
        std::erase_if(result, [&](const JoinedHit& own) { return !layerStarts.Has(own.start); });
        break;
    }
    case RhythmLabOperator::AddNewRemoveSame:
    {
        // Either pattern's hits where the other has none.
        const StartSet resultStarts(result, StartOf);
        const StartSet layerStarts = StartsOf(layer);
        std::erase_if(result, [&](const JoinedHit& own) { return layerStarts.Has(own.start); });
        for (const JoinedHit& hit : HitsOf(layer, index))
            if (!resultStarts.Has(hit.start)) result.push_back(hit);
        SortByStartKey(result, StartOf);
        break;
    }
    case RhythmLabOperator::Ignore:
    default:
        break;
    }
}

float Reshape(float w, float m, float e)
{
    float shaped = w;
    if (e < 0.25f)
        shaped = w < m ? 1.0f - (1.0f - m) * 4.0f * e : 4.0f * e * m;
    else if (e < 0.5f)
        shaped = (w - m) * (e - 0.25f) * 4.0f + m;
    else if (e > 0.5f)
        shaped = w < m ? w * (1.0f - (2.0f * e - 1.0f)) : (1.0f - w) * 2.0f * (e - 0.5f) + w;
    return std::max(shaped, kMinimumWeight);
}

void ApplyExpectedness(PhraseNoteList& list, float e)
{
    const int count = list.CountEvents();
    if (count == 0 || e == SuperRhythm::kNeutralExpectedness) return;
    float sum = 0.0f;
    for (const PhraseNoteEvent& event : list.events)
        sum += event.expr;
    const float mean = sum / static_cast<float>(count);
    for (PhraseNoteEvent& event : list.events)
        event.expr = Reshape(event.expr, mean, e);
}

// Hits of 512 ticks or more ring to the pattern end; every hit stops at the pattern end and at the next hit.
void FitLengths(PhraseNoteList& out)
{
    SortByStart(out);
    const int count = out.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& hit = out.EventAt(i);
        int64_t end =
            hit.length >= SuperRhythm::kHitLength ? int64_t{out.length} : int64_t{hit.start} + hit.length;
        end = std::min<int64_t>(end, out.length);
        if (i + 1 < count) end = std::min<int64_t>(end, out.EventAt(i + 1).start);
        hit.length = static_cast<int32_t>(std::max<int64_t>(end - hit.start, 0));
    }
}
} // namespace

SuperRhythm::SuperRhythm()
{
    for (int layer = 0; layer < kLayerCount; ++layer)
        presets[static_cast<size_t>(layer)] =
            &FindRhythmLabPreset(kDefaultPresets[static_cast<size_t>(layer)]);
}

std::unique_ptr<ControllerCompanion> SuperRhythm::Clone() const
{
    return std::make_unique<SuperRhythm>(*this);
}

void SuperRhythm::Renew()
{
    RandomSeed(&random_state);
}

const RhythmLabPreset* SuperRhythm::LayerPreset(int layer) const
{
    if (layer < 0 || layer >= kLayerCount) return nullptr;
    return presets[static_cast<size_t>(layer)];
}

void SuperRhythm::SetLength(int32_t ticks)
{
    if (ticks == length) return;
    const int32_t old = length;
    length = ticks;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        layers[static_cast<size_t>(layer)].length = ticks;
        if (const RhythmLabPreset* preset = presets[static_cast<size_t>(layer)])
            SelectPreset(layer, *preset, old);
        else
            // The layer's own pattern, not a copy of it: SetCustomPattern keeps a pattern that is already its
            // own.
            SetCustomPattern(layer, custom_patterns[static_cast<size_t>(layer)], old);
    }
}

bool SuperRhythm::PrepareLayer(int layer, int32_t firstTick)
{
    PhraseNoteList& list = layers[static_cast<size_t>(layer)];
    if (firstTick <= 0)
    {
        list.Clear(std::max(length, 0));
        list.length = length;
        return true;
    }
    list.length = length;
    if (length >= firstTick) return true;
    Filter(list, [&](const PhraseNoteEvent& hit) { return hit.start < length; });
    return false;
}

void SuperRhythm::SelectPreset(int layer, const RhythmLabPreset& preset, int32_t firstTick)
{
    if (layer < 0 || layer >= kLayerCount) return;
    presets[static_cast<size_t>(layer)] = &preset;
    custom_patterns[static_cast<size_t>(layer)].Clear(0);
    if (!PrepareLayer(layer, firstTick)) return;
    const std::span<const RhythmLabStep> steps = preset.Steps();
    Tile(layers[static_cast<size_t>(layer)], static_cast<int>(steps.size()), preset.length, firstTick, length,
         [&](int i)
         {
             PhraseNoteEvent hit;
             hit.start = steps[static_cast<size_t>(i)].tick;
             hit.expr = static_cast<float>(steps[static_cast<size_t>(i)].weight) / 100.0f;
             hit.level = static_cast<int8_t>(steps[static_cast<size_t>(i)].level);
             return hit;
         });
}

void SuperRhythm::SetCustomPattern(int layer, const PhraseNoteList& pattern, int32_t firstTick)
{
    if (layer < 0 || layer >= kLayerCount) return;
    const auto index = static_cast<size_t>(layer);
    presets[index] = nullptr;
    if (&pattern != &custom_patterns[index]) custom_patterns[index] = pattern;
    const PhraseNoteList& source = custom_patterns[index];
    PhraseNoteList& target = layers[index];
    if (!PrepareLayer(layer, firstTick)) return;

    if (firstTick <= 0)
    {
        for (const PhraseNoteEvent& hit : source.events)
        {
            if (hit.start >= length || target.CountEvents() >= kMaxLayerEvents) continue;
            target.AddEvent(hit);
        }
        RepeatToLength(target, source.length);
        return;
    }
    Tile(target, source.CountEvents(), source.length, firstTick, length,
         [&](int i) -> const PhraseNoteEvent& { return source.EventAt(i); });
}

void SuperRhythm::SetSignatureRhythm(uint32_t signature)
{
    int numerator = static_cast<int8_t>(signature & 0xFF);
    const int denominator = static_cast<int>((signature >> 8) & 0xFF);
    int32_t beat = 256;
    if (numerator >= 1 && numerator <= 16 && signature < 0x1100)
    {
        switch (denominator)
        {
        case 1:
            beat = 1024;
            break;
        case 2:
            beat = 512;
            break;
        case 8:
            beat = 128;
            break;
        case 16:
            beat = 64;
            break;
        default:
            break;
        }
    }
    if (numerator >= 6)
    {
        for (int factor : {4, 3, 5, 7})
        {
            if (numerator % factor == 0)
            {
                numerator = factor;
                break;
            }
        }
    }

    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    if (numerator <= 0)
    {
        note_count = 0;
    }
    else
    {
        pattern.length = numerator * beat;
        for (int k = 0; k < numerator; ++k)
        {
            PhraseNoteEvent& hit = pattern.AddEvent();
            hit.start = k * beat;
            hit.length = kHitLength;
            hit.level = static_cast<int8_t>(k == 0 ? 120 : 100);
            hit.expr = k == 0 ? 1.0f : 0.5f;
            if (beat == 256)
            {
                PhraseNoteEvent& offbeat = pattern.AddEvent();
                offbeat.start = k * beat + 128;
                offbeat.length = kHitLength;
                offbeat.level = 90;
                offbeat.expr = 0.2f;
            }
        }
        note_count = numerator;
    }
    SetCustomPattern(0, pattern, 0);
}

void SuperRhythm::Combine(PhraseNoteList& out, bool applyExpectedness)
{
    for (PhraseNoteList& layer : layers)
    {
        int position = 0;
        for (PhraseNoteEvent& hit : layer.events)
            hit.label_number = static_cast<int8_t>(position++);
    }

    std::vector<JoinedHit> result = HitsOf(layers[0], 0);
    for (int join = 0; join < kLayerCount - 1; ++join)
        if (operators[static_cast<size_t>(join)] != 0)
            Join(result, layers[static_cast<size_t>(join) + 1], static_cast<uint8_t>(join + 1),
                 operators[static_cast<size_t>(join)], level_modes[static_cast<size_t>(join)]);

    const auto eventOf = [&](const JoinedHit& hit) -> const PhraseNoteEvent&
    { return layers[hit.layer].EventAt(hit.index); };
    for (JoinedHit& hit : result)
    {
        const int64_t moved = int64_t{hit.start} + eventOf(hit).start_offset;
        hit.start = static_cast<int32_t>(std::clamp<int64_t>(moved, 0, INT32_MAX));
    }
    SortByStartKey(result, StartOf);
    std::erase_if(result, [&](const JoinedHit& hit) { return hit.start >= length; });

    const auto hitAt = [&](int64_t i) -> const PhraseNoteEvent&
    { return eventOf(result[static_cast<size_t>(i)]); };
    TArray<PhraseNoteEvent> events = CopiedHits(hitAt, static_cast<int64_t>(result.size()));
    PhraseNoteEvent* slot = events.begin();
    for (const JoinedHit& hit : result)
    {
        slot->start = hit.start;
        slot->start_offset = 0;
        slot->level = hit.level;
        ++slot;
    }
    out.events = std::move(events);
    out.length = length;

    if (applyExpectedness) ApplyExpectedness(out, expectedness);
}

void SuperRhythm::Render(PhraseNoteList& out)
{
    if (random_state.s0 == 0 && random_state.s1 == 0) RandomSeed(&random_state);
    RandomState local = random_state;

    PhraseNoteList pattern(PhraseNoteList::kEmpty);
    Combine(pattern, true);
    out.Clear(std::max(length, 0));
    out.length = length;

    const int k = pattern.CountEvents();
    if (k == 0)
    {
        out.AddEvent(PhraseNoteEvent(0, kDefaultNoteLength, kDefaultNotePitch, kDefaultNoteLevel));
        FitLengths(out);
        return;
    }
    int draws = note_count > 0 ? std::min(note_count, k) : k;
    // Room for every hit drawn at once: a damaged pattern draws a hundred thousand.
    out.events.SetCapacity(draws + 1);

    std::vector<float> weights(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i)
        weights[static_cast<size_t>(i)] = pattern.EventAt(i).expr;
    float heavy = 0.0f;
    float light = 0.0f;
    if (weights[0] >= 1.0f)
    {
        out.AddEvent(pattern.EventAt(0));
        weights[0] = 0.0f;
        --draws;
    }
    for (const float weight : weights)
        (weight >= 1.0f ? heavy : light) += weight;

    // The heavy walk passes over the weights below 1 (one that is not a number is walked, as it is not
    // below 1); the light walk goes over every hit, a drawn one adding its weight of 0.
    WeightWalk heavyWalk(weights, [](float weight) { return !(weight < 1.0f); });
    WeightWalk lightWalk(std::move(weights), [](float) { return true; });
    while (draws > 0)
    {
        const float u = RandomDouble(&local);
        int chosen = -1;
        if (heavy > 0.0f)
        {
            chosen = heavyWalk.FirstAbove(u * heavy);
            if (chosen >= 0) heavy -= heavyWalk.Weight(chosen);
        }
        else
        {
            chosen = lightWalk.FirstAbove(u * light);
            if (chosen >= 0) light -= lightWalk.Weight(chosen);
        }
        if (chosen < 0) break;
        // Moved, not copied: a hit is drawn once, and the pattern goes after the draw.
        out.events.Add(std::move(pattern.EventAt(chosen)));
        out.EventAt(out.CountEvents() - 1).expr = lightWalk.Weight(chosen);
        heavyWalk.Clear(chosen);
        lightWalk.Clear(chosen);
        if (light < 0.0f || draws == 1) break;
        --draws;
    }
    FitLengths(out);
}

void SelectRhythmLabPreset(SuperRhythm& model, std::string_view name)
{
    model.SelectPreset(0, FindRhythmLabPreset(name), 0);
}

std::unique_ptr<ControllerCompanion> CreateSuperRhythm()
{
    return std::make_unique<SuperRhythm>();
}
