#include "generate/variations/EchoVariation.h"

#include "generate/variations/TrackRangeWalk.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

constexpr std::array<int32_t, kDelayFromSlider> kEchoDelays{512, 384, 256, 192, 170, 128,
                                                            85,  64,  51,  42,  32,  16};

// An echo closer than this to the start of an equal note that still sounds would only stutter it.
constexpr int64_t kMinimumEchoDistance = 32;

int32_t EchoTicks(int64_t ticks)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(ticks, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A parameter's value; NaN reads as 0.
float EchoValue(const PhraseController& self, int32_t index, int32_t tick)
{
    const float value = self.ReadParameter(index, tick);
    return std::isnan(value) ? 0.0f : value;
}

// Integer parts held within bounds that keep the tick arithmetic in 64 bits.
int64_t EchoInteger(float value, float lo, float hi)
{
    return static_cast<int64_t>(std::clamp(std::trunc(value), lo, hi));
}

int64_t SliderDelay(const PhraseController& self, int32_t tick)
{
    // Negative delays would put echoes before their notes.
    return EchoInteger(EchoValue(self, midi_echo_param::kSliderDelay, tick) * 256.0f, 0.0f, 1.0e9f);
}

// The control offers 0 to 16 repetitions; a stored or enveloped value beyond is held there, so that a
// damaged file cannot make a phrase of a million echoes.
constexpr float kMaxRepetitions = 16.0f;

int64_t Repetitions(const PhraseController& self, int32_t tick)
{
    return EchoInteger(EchoValue(self, midi_echo_param::kRepetitions, tick), 0.0f, kMaxRepetitions);
}

// The gain factor per echo. The control offers 0 to 200 %: a value beyond (a damaged file) would give
// gains of no number or below nothing.
double Decay(const PhraseController& self, int32_t tick)
{
    return std::clamp(static_cast<double>(EchoValue(self, midi_echo_param::kDecay, tick)), 0.0, 200.0) /
           100.0;
}

// The swing in percent of the delay, 0 to 100 as the control offers: a negative one would move echoes before
// the notes they repeat.
double Swing(const PhraseController& self, int32_t tick)
{
    return std::clamp(static_cast<double>(EchoValue(self, midi_echo_param::kSwing, tick)), 0.0, 100.0);
}

// What IsSameNote compares, as one key: notes are only ever equal within one key.
bool EchoNoteKey(const Event& note, uint64_t& key)
{
    const auto bytes = [&](uint64_t kind)
    {
        return kind << 32 | uint64_t{static_cast<uint8_t>(note.note_index)} << 24 |
               uint64_t{static_cast<uint8_t>(note.steps)} << 16 |
               uint64_t{static_cast<uint8_t>(note.semi)} << 8 | uint64_t{static_cast<uint8_t>(note.oct)};
    };
    if ((note.flags & Event::kChordTone) != 0)
        key = bytes(1);
    else if ((note.flags & Event::kScaleDegree) != 0)
        key = bytes(2);
    else if ((note.flags & Event::kBass) != 0)
        key = bytes(3);
    else if ((note.flags & Event::kAbsolute) != 0)
        key = uint64_t{4} << 32 | uint64_t{static_cast<uint8_t>(note.note_index)};
    else
        return false;
    return true;
}

// The notes that echoes may meet, sorted by key, then start, then place in the list (the order the equal
// notes of one key are met in), each holding its end once it is in the list and nothing before; a tree of the
// greatest end over each span finds the first note of a span that sounds past a tick in logarithmic time.
class EqualNoteIndex
{
public:
    static constexpr int64_t kAbsent = std::numeric_limits<int64_t>::min();

    struct Entry
    {
        uint64_t key;
        int32_t start;
        int index;
    };

    // entries come in place order.
    explicit EqualNoteIndex(std::vector<Entry> entries) : fEntries(std::move(entries))
    {
        SortByKeyAndStart();
        fSize = 1;
        while (fSize < fEntries.size())
            fSize *= 2;
        fTree.assign(2 * fSize, kAbsent);
    }

    const std::vector<Entry>& Entries() const { return fEntries; }

    void Set(size_t at, int64_t end)
    {
        size_t node = at + fSize;
        fTree[node] = end;
        for (node /= 2; node >= 1; node /= 2)
            fTree[node] = std::max(fTree[2 * node], fTree[2 * node + 1]);
    }

    // The first place in [from, to) whose end lies past tick, or to. The span's nodes are met from its two
    // ends upwards, without a descent from the root for every span: the left end's in order, the right
    // end's in reverse, so the first node past tick holds the first place past it.
    size_t FirstPast(size_t from, size_t to, int64_t tick) const
    {
        std::array<size_t, 64> rightNodes; // deeper than any tree of 32-bit places
        size_t rightCount = 0;
        for (size_t l = from + fSize, r = to + fSize; l < r; l /= 2, r /= 2)
        {
            if ((l & 1) != 0)
            {
                if (fTree[l] > tick) return Descend(l, tick);
                ++l;
            }
            if ((r & 1) != 0) rightNodes[rightCount++] = --r;
        }
        while (rightCount > 0)
        {
            const size_t node = rightNodes[--rightCount];
            if (fTree[node] > tick) return Descend(node, tick);
        }
        return to;
    }

private:
    // In order of key, start and place. Sixteen echoes of a thousand notes make some seventeen thousand
    // entries, which a comparison sort compared some fourteen times each: a stable radix sort, a byte a pass
    // from the start's lowest to the key's highest (a byte that every entry shares takes no pass), compares
    // none, and keeps the place order of entries of one key and start.
    void SortByKeyAndStart()
    {
        constexpr size_t kFewForRadix = 64;
        if (fEntries.size() < kFewForRadix)
        {
            std::sort(fEntries.begin(), fEntries.end(),
                      [](const Entry& a, const Entry& b)
                      {
                          if (a.key != b.key) return a.key < b.key;
                          if (a.start != b.start) return a.start < b.start;
                          return a.index < b.index;
                      });
            return;
        }
        std::vector<Entry> moved(fEntries.size());
        const auto pass = [&](auto byteOf)
        {
            std::array<size_t, 257> at{};
            for (const Entry& entry : fEntries)
                ++at[byteOf(entry) + 1];
            if (std::find(at.begin() + 1, at.end(), fEntries.size()) != at.end()) return;
            for (size_t b = 1; b < at.size(); ++b)
                at[b] += at[b - 1];
            for (const Entry& entry : fEntries)
                moved[at[byteOf(entry)]++] = entry;
            fEntries.swap(moved);
        };
        // The sign bit flipped, so that the unsigned order of the starts is their signed order.
        for (int shift = 0; shift < 32; shift += 8)
            pass([shift](const Entry& e)
                 { return ((static_cast<uint32_t>(e.start) ^ 0x80000000u) >> shift) & 0xFFu; });
        for (int shift = 0; shift < 64; shift += 8)
            pass([shift](const Entry& e) { return static_cast<uint32_t>(e.key >> shift) & 0xFFu; });
    }

    // The first place under node whose end lies past tick; node holds one.
    size_t Descend(size_t node, int64_t tick) const
    {
        while (node < fSize)
        {
            node *= 2;
            if (fTree[node] <= tick) ++node;
        }
        return node - fSize;
    }

    std::vector<Entry> fEntries;
    size_t fSize = 1;
    std::vector<int64_t> fTree;
};

struct EchoSet
{
    int64_t repetitions = 0;
    int64_t delay = 0;
    int64_t swing = 0;
};

// Echo k of note: a full copy, moved, with its gain and (but for the last) its length cut to the delay.
Event MakeEcho(const Event& note, int64_t k, const EchoSet& set, float gain)
{
    Event echo(note);
    echo.start = EchoTicks(int64_t{note.start} + (k + 1) * set.delay + (k % 2 == 0 ? set.swing : 0));
    echo.expr = gain;
    if (k + 1 < set.repetitions && echo.length > set.delay) echo.length = EchoTicks(set.delay);
    // An echo moved to the end of the tick range ends there.
    echo.length = static_cast<int32_t>(std::min<int64_t>(echo.length, int64_t{INT32_MAX} - echo.start));
    return echo;
}

// Appends the echoes of note number index (while the list has room for them) and cuts the note to the delay.
template <typename Gain> void AppendEchoes(PhraseNoteList& list, int index, const EchoSet& set, Gain gainOf)
{
    // A delay of nothing (the slider at "None", or the entry after "Use Slider:" on a track) would stack
    // every echo on its note and leave the note with no length: such a note is left as it is.
    if (set.repetitions <= 0 || set.delay <= 0) return;
    for (int64_t k = 0; k < set.repetitions && list.CountEvents() < PhraseNoteList::kMaxStoredEvents; ++k)
        list.events.Add(MakeEcho(list.EventAt(index), k, set, gainOf(k)));
    Event& note = list.EventAt(index);
    if (note.length > set.delay) note.length = EchoTicks(set.delay);
}

// Room for the echoes to come, so that appending them moves the notes once at most.
void ReserveEchoes(PhraseNoteList& list, int64_t repetitions)
{
    const int64_t wanted = int64_t{list.CountEvents()} * (1 + std::max<int64_t>(repetitions, 0));
    list.events.SetCapacity(static_cast<int>(std::min<int64_t>(wanted, PhraseNoteList::kMaxStoredEvents)));
}

void EchoPhrase(const PhraseController& self, PhraseInstance& instance, int32_t menu)
{
    const int32_t at = instance.GetPosition();
    EchoSet set;
    set.delay = menu < kDelayFromSlider ? EchoMenuDelay(menu) : SliderDelay(self, at);
    set.repetitions = Repetitions(self, at);
    const double decay = Decay(self, at);
    set.swing = EchoInteger(static_cast<float>(static_cast<double>(set.delay) * 0.01 * Swing(self, at)),
                            -1.0e9f, 1.0e9f);
    PhraseNoteList& notes = instance.rendered_notes;
    notes.PurgeDeletedEvents();
    const int originals = notes.CountEvents();
    if (set.delay > 0) ReserveEchoes(notes, set.repetitions);
    for (int i = 0; i < originals; ++i)
        AppendEchoes(notes, i, set,
                     [&](int64_t k)
                     { return static_cast<float>(std::pow(decay, static_cast<double>(k + 1))); });
    InsertEchoesWithoutOverlap(notes, originals);
}

void EchoRange(const PhraseController& self, const TrackRange& range, int32_t menu)
{
    EchoSet set;
    set.delay = menu >= 0 && menu < kDelayFromSlider ? EchoMenuDelay(menu) : 0;
    ForEachRangeInstance(
        range,
        [&](PhraseInstance& instance)
        {
            PhraseNoteList& notes = instance.rendered_notes;
            notes.PurgeDeletedEvents();
            const int originals = notes.CountEvents();
            for (int i = 0; i < originals; ++i)
            {
                const int64_t songTick = int64_t{instance.start} + notes.EventAt(i).start;
                if (songTick < range.start) continue;
                if (songTick >= range.end) break;
                const int32_t o = EchoTicks(songTick);
                if (menu == kDelayFromSlider) set.delay = SliderDelay(self, o);
                set.repetitions = Repetitions(self, o);
                const double decay = Decay(self, o);
                set.swing =
                    EchoInteger(static_cast<float>(static_cast<double>(set.delay) * 0.01 * Swing(self, o)),
                                -1.0e9f, 1.0e9f);
                const double own = notes.EventAt(i).expr;
                AppendEchoes(notes, i, set,
                             [&](int64_t k) {
                                 return static_cast<float>(
                                     std::min(1.0, own * std::pow(decay, static_cast<double>(k + 1))));
                             });
            }
            // The phrase grows to hold the tail of its last echoes.
            notes.length = EchoTicks(int64_t{notes.length} + set.delay * set.repetitions);
            InsertEchoesWithoutOverlap(notes, originals);
        });
}
} // namespace

int32_t EchoMenuDelay(int32_t entry)
{
    return kEchoDelays[static_cast<size_t>(std::clamp<int32_t>(entry, 0, kDelayFromSlider - 1))];
}

void InsertEchoesWithoutOverlap(PhraseNoteList& list, int firstEcho)
{
    const int count = list.CountEvents();
    if (firstEcho < 0 || firstEcho >= count) return;
    std::vector<EqualNoteIndex::Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const Event& note = list.EventAt(i);
        uint64_t key = 0;
        if ((i < firstEcho && note.IsDeleted()) || !EchoNoteKey(note, key)) continue;
        entries.push_back({key, note.start, i});
    }
    EqualNoteIndex index(std::move(entries));
    const std::vector<EqualNoteIndex::Entry>& sorted = index.Entries();
    // Each note's place, and the span of places its key holds.
    std::vector<size_t> place(static_cast<size_t>(count), 0);
    std::vector<std::pair<size_t, size_t>> span(sorted.size());
    for (size_t lo = 0; lo < sorted.size();)
    {
        size_t hi = lo;
        while (hi < sorted.size() && sorted[hi].key == sorted[lo].key)
            ++hi;
        for (size_t k = lo; k < hi; ++k)
        {
            span[k] = {lo, hi};
            place[static_cast<size_t>(sorted[k].index)] = k;
            if (sorted[k].index < firstEcho)
                index.Set(k, PhraseNoteList::EndOf(list.EventAt(sorted[k].index)));
        }
        lo = hi;
    }
    bool dropped = false;
    for (int e = firstEcho; e < count; ++e)
    {
        Event& echo = list.EventAt(e);
        uint64_t key = 0;
        if (!EchoNoteKey(echo, key)) continue;
        const size_t self = place[static_cast<size_t>(e)];
        const auto [lo, hi] = span[self];
        const int64_t at = echo.start;
        // The places of the notes starting up to the echo's start.
        const size_t upTo = static_cast<size_t>(
            std::partition_point(sorted.begin() + static_cast<std::ptrdiff_t>(lo),
                                 sorted.begin() + static_cast<std::ptrdiff_t>(hi),
                                 [at](const EqualNoteIndex::Entry& entry) { return entry.start <= at; }) -
            sorted.begin());
        // The earliest equal note that still sounds at the echo's start.
        const size_t covering = index.FirstPast(lo, upTo, at);
        if (covering != upTo)
        {
            const int otherIndex = sorted[covering].index;
            Event& other = list.EventAt(otherIndex);
            if (at - other.start < kMinimumEchoDistance)
            {
                echo.flags = Event::kDeletedSlot;
                dropped = true;
                continue;
            }
            other.length = EchoTicks(at - other.start);
            index.Set(covering, PhraseNoteList::EndOf(other));
        }
        // The echo ends where the next equal note begins inside it.
        const size_t next = index.FirstPast(upTo, hi, EqualNoteIndex::kAbsent);
        if (next != hi && sorted[next].start < PhraseNoteList::EndOf(echo))
            echo.length = EchoTicks(int64_t{sorted[next].start} - echo.start);
        index.Set(self, PhraseNoteList::EndOf(echo));
    }
    if (dropped) list.PurgeDeletedEvents();
    list.SortEvents();
}

void MidiEchoCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    const float menuValue = EchoValue(self, midi_echo_param::kDelay, 0);
    const int32_t menu = static_cast<int32_t>(std::clamp(std::floor(menuValue), -1.0f, 100.0f));
    if (target.instance != nullptr)
        EchoPhrase(self, *target.instance, menu);
    else if (target.range != nullptr)
        EchoRange(self, *target.range, menu);
}
