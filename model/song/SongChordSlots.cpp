#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The default names ("A" to "Z", then "A1", "A2" …) the slots of each line take, counted once per line and
// kept up to date through a batch of insertions: a line's own search passes over all its slots for each name,
// and an imported file puts thousands of chords into one line. Gives what the line's GetNextChildName gives.
class SlotNameCounts
{
public:
    // The line's next free name, counted as taken: the slot it names goes into the line.
    PString Take(SongFragment* line)
    {
        Counts& counts = Of(line);
        for (int letter = 0; letter < 26; ++letter)
            if (counts.letters[static_cast<size_t>(letter)] == 0)
            {
                ++counts.letters[static_cast<size_t>(letter)];
                const char text[2] = {static_cast<char>('A' + letter), 0};
                PString name;
                name.SetTo(text);
                return name;
            }
        while (counts.firstFree < counts.numbers.size() && counts.numbers[counts.firstFree] > 0)
            ++counts.firstFree;
        const size_t n = counts.firstFree;
        if (n >= counts.numbers.size()) counts.numbers.resize(n + 1, 0);
        ++counts.numbers[n];
        return PString::Format("A%d", static_cast<int>(n));
    }

    // Before child leaves the line.
    void Leaving(SongFragment* line, const SongFragment* child)
    {
        const auto found = lines.find(line);
        if (found != lines.end()) Count(found->second, *child, -1);
    }

private:
    struct Counts
    {
        std::array<int, 26> letters{};
        std::vector<int> numbers{0}; // by number; 0 is never a name
        size_t firstFree = 1;
    };

    static void Count(Counts& counts, const SongFragment& child, int step)
    {
        // A line among the slots is named by its place, never by a slot's name.
        if (child.level == 2 && !SongFragment::LinesCanBeRenamed()) return;
        const std::string_view name = child.name.View();
        if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        {
            counts.letters[static_cast<size_t>(name[0] - 'A')] += step;
            return;
        }
        // Only the texts "A%d" writes: no sign, no leading zero; a number past the slots' count is never the
        // first free one.
        if (name.size() < 2 || name.size() > 11 || name[0] != 'A' || name[1] < '1' || name[1] > '9') return;
        size_t n = 0;
        for (const char c : name.substr(1))
        {
            if (c < '0' || c > '9') return;
            n = n * 10 + static_cast<size_t>(c - '0');
        }
        if (n > (size_t{1} << 24)) return;
        if (n >= counts.numbers.size()) counts.numbers.resize(n + 1, 0);
        counts.numbers[n] += step;
        if (counts.numbers[n] == 0 && n < counts.firstFree) counts.firstFree = n;
    }

    Counts& Of(SongFragment* line)
    {
        const auto [at, added] = lines.try_emplace(line);
        if (added)
            for (int i = 0; i < line->CountChildren(); ++i)
                Count(at->second, *line->ChildAt(i), 1);
        return at->second;
    }

    std::unordered_map<SongFragment*, Counts> lines;
};

namespace
{
constexpr int32_t kDefaultChordLength = 1024;

int64_t EndOf(const SongFragment& fragment)
{
    return static_cast<int64_t>(fragment.start) + fragment.length;
}

// The place of child among the line's slots, found by halving over their starts (in order while a batch
// inserts): a line may hold thousands of slots. Looked for one by one where the starts are not in order.
int IndexInLine(const SongFragment& line, const SongFragment* child)
{
    int low = 0, high = line.CountChildren();
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (line.ChildAt(middle)->start < child->start)
            low = middle + 1;
        else
            high = middle;
    }
    for (int i = low; i < line.CountChildren() && line.ChildAt(i)->start == child->start; ++i)
        if (line.ChildAt(i) == child) return i;
    return line.IndexOfChild(child);
}

void InsertAt(SongFragment* line, SongFragment* slot, int index)
{
    line->InsertChildAt(slot, index); // past the end: appended
}

// Puts slot at tick into the line holding the tick. True when the line took slot; then *spill is the part
// of slot that reached past the line's end, starting there (owned by the caller, to go into the next line),
// or null.
bool InsertIntoLine(SongFragment* root, int32_t tick, SongFragment* slot, SongFragment** spill,
                    SlotNameCounts& names)
{
    *spill = nullptr;
    SongFragment* found = SongFragment::FindFragmentAt(tick, root, -1, false);
    if (found == nullptr || (found->level != 2 && found->level != 3)) return false;
    SongFragment* line = found->level == 2 ? found : found->parent;
    if (line == nullptr || line->level != 2) return false;
    if (found == line)
    {
        // A line whose slots do not cover the tick cannot take one more; a line without slots first gets one
        // over its whole span, so that the insertion has something to cut.
        if (line->CountChildren() > 0) return false;
        auto* whole = new SongFragment;
        whole->name = names.Take(line);
        whole->level = line->level + 1;
        whole->start = line->start;
        whole->length = line->length;
        line->AddChild(whole);
        found = whole;
    }

    slot->start = tick;
    slot->name = names.Take(line);
    slot->level = line->level + 1; // found by the next insertion before the structure's walk
    slot->parent = line;
    const int64_t slotEnd = static_cast<int64_t>(tick) + slot->length;
    const int64_t lineEnd = EndOf(*line);
    const int32_t foundStart = found->start;
    const int64_t foundEnd = EndOf(*found);
    int index = IndexInLine(*line, found);

    if (foundStart < tick)
    {
        found->length = tick - foundStart;
        ++index;
    }

    if (slotEnd == foundEnd)
    {
        if (foundStart == tick)
        {
            names.Leaving(line, found);
            line->RemoveChild(found);
        }
        InsertAt(line, slot, index);
    }
    else if (slotEnd > foundEnd)
    {
        while (SongFragment* child = line->ChildAt(index))
        {
            const int64_t childEnd = EndOf(*child);
            if (childEnd <= slotEnd)
            {
                names.Leaving(line, child);
                line->RemoveChild(child);
                continue;
            }
            child->length = static_cast<int32_t>(childEnd - slotEnd);
            child->start = static_cast<int32_t>(slotEnd);
            break;
        }
        InsertAt(line, slot, index);
        if (slotEnd > lineEnd)
        {
            auto* rest = new SongFragment(*slot);
            rest->name = PString();
            rest->parent = nullptr;
            rest->start = static_cast<int32_t>(lineEnd);
            rest->length = static_cast<int32_t>(slotEnd - lineEnd);
            slot->length = static_cast<int32_t>(lineEnd - tick);
            *spill = rest;
        }
    }
    else
    {
        InsertAt(line, slot, index);
        if (foundStart == tick)
        {
            found->start = static_cast<int32_t>(slotEnd);
            found->length -= slot->length;
        }
        else
        {
            SongFragment* rest = found->Clone(nullptr);
            rest->name = names.Take(line);
            rest->start = static_cast<int32_t>(slotEnd);
            rest->length = static_cast<int32_t>(foundEnd - slotEnd);
            InsertAt(line, rest, index + 1); // behind slot
        }
    }
    // The colours a walk of the line would now give the slots this insertion made (all within one place of
    // slot), by the places they have now: a batch walks the structure only at its end.
    for (int i = std::max(index - 1, 0); i <= index + 1 && i < line->CountChildren(); ++i)
        if (line->ChildAt(i)->colour == 0) line->AssignColours(line->ChildAt(i), false, i);
    return true;
}
} // namespace

bool Song::InsertFragmentAt(int32_t tick, SongFragment* slot)
{
    if (slot == nullptr || slot->length <= 0 || slot->children) return false;
    PAutoLock lock(trackLock);
    if (!lock) return false;
    UpdateStructure();
    SlotNameCounts names;
    return InsertSlotIntoLines(tick, slot, names);
}

int32_t Song::InsertFragmentsAt(std::vector<std::pair<int32_t, SongFragment*>>& slots)
{
    PAutoLock lock(trackLock);
    int32_t taken = 0;
    if (lock)
    {
        UpdateStructure();
        SlotNameCounts names;
        for (auto& [tick, slot] : slots)
        {
            if (slot == nullptr || slot->length <= 0 || slot->children) continue;
            if (!InsertSlotIntoLines(tick, slot, names)) continue;
            slot = nullptr;
            ++taken;
            // The insertion set the start and length of every slot it cut, moved or added, and each line
            // keeps its length (what reaches past a line spills into the next): the positions stay in order,
            // so the next slot's search may halve. The walk that gives the new slots their colours and chord
            // spans waits for the one update at the end: walking even one line per slot costs slots x slots
            // when a file's chords all go into one line.
            positionsStale = 0;
        }
        if (taken > 0) positionsStale = 1;
    }
    for (auto& entry : slots)
        delete entry.second;
    slots.clear();
    return taken;
}

bool Song::InsertSlotIntoLines(int32_t tick, SongFragment* slot, SlotNameCounts& names)
{
    SongFragment* spill = nullptr;
    if (!InsertIntoLine(rootFragment, tick, slot, &spill, names)) return false;
    // What reached past a line's end goes on into the next line, and so on; past the last line it is dropped.
    while (spill != nullptr)
    {
        SongFragment* rest = spill;
        if (!InsertIntoLine(rootFragment, rest->start, rest, &spill, names))
        {
            delete rest;
            break;
        }
    }

    // Slots were cut, moved and deleted: drop everything that may point at them.
    currentFragment = nullptr;
    chordCache.MakeEmpty();
    chordCacheStale = 1;
    scaleCacheStale = 1;
    positionsStale = 1;
    return true;
}

int32_t Song::PlaceChordsAt(int32_t tick, const TList<BasicChord*>& chords, float value, const Scale* scale)
{
    if (chords.IsEmpty() || tick < 0 || rootFragment == nullptr) return 0;
    UpdateStructure();
    if (tick >= EndOf(*rootFragment) ||
        SongFragment::FindFragmentAt(tick, rootFragment, -1, false) == nullptr)
        return 0;

    int64_t at = tick;
    bool placed = false;
    for (const BasicChord* chord : chords)
    {
        if (chord == nullptr) continue;
        const int32_t length = chord->length > 0 ? chord->length : kDefaultChordLength;
        auto* slot = new SongFragment;
        slot->chord.Assign(*chord, false);
        slot->length = length;
        if (scale != nullptr) slot->scale = *scale;
        slot->tempo = value;
        if (at > INT32_MAX || !InsertFragmentAt(static_cast<int32_t>(at), slot))
        {
            delete slot;
            break;
        }
        placed = true;
        at += length;
    }
    if (!placed) return 0;
    InvalidateAll();
    UpdateStructure();
    return static_cast<int32_t>(std::min<int64_t>(at, INT32_MAX));
}
