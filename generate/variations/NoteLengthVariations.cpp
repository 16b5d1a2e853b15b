#include "generate/variations/NoteLengthVariations.h"

#include "generate/variations/VariationReading.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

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

// What PhraseNoteEvent::IsSameNote compares of the note it is called on, as one key: its first kind (chord
// tone, scale degree, bass, absolute) and the offsets that kind compares. A note of no kind equals none.
bool EqualNoteKey(const PhraseNoteEvent& note, uint64_t& key)
{
    static constexpr uint32_t kKinds[] = {PhraseNoteEvent::kChordTone, PhraseNoteEvent::kScaleDegree,
                                          PhraseNoteEvent::kBass, PhraseNoteEvent::kAbsolute};
    for (uint64_t kind = 0; kind < std::size(kKinds); ++kind)
        if ((note.flags & kKinds[kind]) != 0)
        {
            key = kind << 32 | uint64_t{static_cast<uint8_t>(note.note_index)};
            if (kKinds[kind] != PhraseNoteEvent::kAbsolute)
                key |= uint64_t{static_cast<uint8_t>(note.steps)} << 24 |
                       uint64_t{static_cast<uint8_t>(note.semi)} << 16 |
                       uint64_t{static_cast<uint8_t>(note.oct)} << 8;
            return true;
        }
    return false;
}

// The keys of the notes that note equals when they are asked (other.IsSameNote(note)): one for each kind
// note holds, with note's offsets.
int MatchingKeys(const PhraseNoteEvent& note, std::array<uint64_t, 4>& keys)
{
    static constexpr uint32_t kKinds[] = {PhraseNoteEvent::kChordTone, PhraseNoteEvent::kScaleDegree,
                                          PhraseNoteEvent::kBass, PhraseNoteEvent::kAbsolute};
    int count = 0;
    for (uint32_t kind : kKinds)
    {
        if ((note.flags & kind) == 0) continue;
        PhraseNoteEvent probe = note;
        probe.flags = kind;
        EqualNoteKey(probe, keys[static_cast<size_t>(count++)]);
    }
    return count;
}

// The notes of a list by key and by a value of each (a start), with the least of a second value (a start, a
// place in the list) over the notes entered so far: a query gives the least over the entered notes of one key
// whose value lies at or above a bound, in logarithmic time. Searching every later note for each note made
// sustaining a list of n notes take n squared steps.
class EqualNoteTable
{
public:
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

    // value(i) orders the notes of one key; notes of no key are left out.
    template <typename Value> EqualNoteTable(const PhraseNoteList& notes, Value value)
    {
        const int count = notes.CountEvents();
        fPlaceOf.assign(static_cast<size_t>(count), -1);
        for (int i = 0; i < count; ++i)
        {
            uint64_t key = 0;
            if (EqualNoteKey(notes.EventAt(i), key)) fEntries.push_back({key, value(i), i});
        }
        std::sort(fEntries.begin(), fEntries.end());
        for (size_t at = 0; at < fEntries.size(); ++at)
            fPlaceOf[static_cast<size_t>(fEntries[at].index)] = static_cast<int>(at);
        fSize = 1;
        while (fSize < fEntries.size())
            fSize *= 2;
        fTree.assign(2 * fSize, kNone);
    }

    // Enters note index with its second value.
    void Enter(int index, int64_t least)
    {
        const int place = fPlaceOf[static_cast<size_t>(index)];
        if (place < 0) return;
        size_t node = static_cast<size_t>(place) + fSize;
        fTree[node] = std::min(fTree[node], least);
        for (node /= 2; node > 0; node /= 2)
            fTree[node] = std::min(fTree[2 * node], fTree[2 * node + 1]);
    }

    // The least second value of the entered notes of key whose value is at least from; kNone without one.
    int64_t Least(uint64_t key, int64_t from) const
    {
        const auto first = std::lower_bound(fEntries.begin(), fEntries.end(), Entry{key, from, INT32_MIN});
        const auto last = std::lower_bound(first, fEntries.end(), Entry{key + 1, INT64_MIN, INT32_MIN});
        size_t lo = static_cast<size_t>(first - fEntries.begin()) + fSize;
        size_t hi = static_cast<size_t>(last - fEntries.begin()) + fSize;
        int64_t least = kNone;
        for (; lo < hi; lo /= 2, hi /= 2)
        {
            if ((lo & 1) != 0) least = std::min(least, fTree[lo++]);
            if ((hi & 1) != 0) least = std::min(least, fTree[--hi]);
        }
        return least;
    }

private:
    struct Entry
    {
        uint64_t key;
        int64_t value;
        int index;
        bool operator<(const Entry& o) const
        {
            return std::tie(key, value, index) < std::tie(o.key, o.value, o.index);
        }
    };
    std::vector<Entry> fEntries;
    std::vector<int> fPlaceOf;
    size_t fSize = 1;
    std::vector<int64_t> fTree;
};

// The least of table's query over every key that note matches.
int64_t LeastEqual(const EqualNoteTable& table, const PhraseNoteEvent& note, int64_t from)
{
    std::array<uint64_t, 4> keys{};
    const int count = MatchingKeys(note, keys);
    int64_t least = EqualNoteTable::kNone;
    for (int k = 0; k < count; ++k)
        least = std::min(least, table.Least(keys[static_cast<size_t>(k)], from));
    return least;
}

// Every note lasts until the next equal note that starts at or after its end, else until the list's end.
void SustainInPhrase(PhraseNoteList& notes, int32_t mode)
{
    // The first later note in list order whose start is at or after the note's end: the least place among
    // the notes after it, entered from the last note back. The starts do not change on the way; only the
    // note itself gets its new length.
    const int count = notes.CountEvents();
    EqualNoteTable table(notes, [&](int i) { return int64_t{notes.EventAt(i).start}; });
    for (int i = count - 1; i >= 0; --i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        const int64_t place = LeastEqual(table, note, PhraseNoteList::EndOf(note));
        const int64_t until = place == EqualNoteTable::kNone
                                  ? int64_t{notes.length}
                                  : int64_t{notes.EventAt(static_cast<int>(place)).start};
        table.Enter(i, i);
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
// phrases that follow; without one, to its phrase's end. "Later" is by nominal start; in its own phrase the
// note looks only at the notes after it in the list, entered from the last note back.
void SustainOnTrack(const TrackRange& range, int32_t mode)
{
    const size_t count = range.phrases.size();
    // The following phrases' tables, each made when a note first looks into that phrase.
    std::vector<std::unique_ptr<EqualNoteTable>> following(count);
    const auto tableOf = [&](size_t q) -> const EqualNoteTable&
    {
        if (!following[q])
        {
            const PhraseNoteList& notes = range.phrases[q].instance->rendered_notes;
            following[q] = std::make_unique<EqualNoteTable>(
                notes, [&](int i) { return PhraseNoteList::NominalStartOf(notes.EventAt(i)); });
            for (int i = 0; i < notes.CountEvents(); ++i)
                following[q]->Enter(i, notes.EventAt(i).start);
        }
        return *following[q];
    };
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
        EqualNoteTable own(notes, [&](int i) { return PhraseNoteList::NominalStartOf(notes.EventAt(i)); });
        for (int i = notes.CountEvents() - 1; i >= 0; --i)
        {
            PhraseNoteEvent& note = notes.EventAt(i);
            const int64_t nominal = position + PhraseNoteList::NominalStartOf(note);
            // A nominal start past the note's, in the phrase's own ticks.
            const int64_t ownStart = LeastEqual(own, note, nominal - position + 1);
            bool found = ownStart != EqualNoteTable::kNone;
            int64_t until = found ? position + ownStart : 0;
            for (size_t q = p + 1; q < count; ++q)
            {
                const PhraseInstance* next = range.phrases[q].instance;
                if (next == nullptr) continue;
                if (found && next->start > until) break;
                const int64_t start = LeastEqual(tableOf(q), note, nominal - next->start + 1);
                if (start == EqualNoteTable::kNone) continue;
                const int64_t at = next->start + start;
                if (!found || at < until) until = at;
                found = true;
            }
            own.Enter(i, note.start);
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
