#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kDefaultChordLength = 1024;

int64_t EndOf(const SongFragment& fragment)
{
    return static_cast<int64_t>(fragment.start) + fragment.length;
}

void InsertAt(SongFragment* line, SongFragment* slot, int index)
{
    line->InsertChildBefore(slot, line->ChildAt(index)); // past the end: appended
}

// Puts slot at tick into the line holding the tick. True when the line took slot; then *spill is the part
// of slot that reached past the line's end, starting there (owned by the caller, to go into the next line),
// or null.
bool InsertIntoLine(SongFragment* root, int32_t tick, SongFragment* slot, SongFragment** spill)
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
        whole->name = line->GetNextChildName();
        whole->start = line->start;
        whole->length = line->length;
        line->AddChild(whole);
        found = whole;
    }

    slot->start = tick;
    slot->name = line->GetNextChildName();
    slot->parent = line;
    const int64_t slotEnd = static_cast<int64_t>(tick) + slot->length;
    const int64_t lineEnd = EndOf(*line);
    const int32_t foundStart = found->start;
    const int64_t foundEnd = EndOf(*found);
    int index = line->IndexOfChild(found);

    if (foundStart < tick)
    {
        found->length = tick - foundStart;
        ++index;
    }

    if (slotEnd == foundEnd)
    {
        if (foundStart == tick) line->RemoveChild(found);
        InsertAt(line, slot, index);
    }
    else if (slotEnd > foundEnd)
    {
        while (SongFragment* child = line->ChildAt(index))
        {
            const int64_t childEnd = EndOf(*child);
            if (childEnd <= slotEnd)
            {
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
            rest->name = line->GetNextChildName();
            rest->start = static_cast<int32_t>(slotEnd);
            rest->length = static_cast<int32_t>(foundEnd - slotEnd);
            line->InsertChildAfter(rest, slot);
        }
    }
    return true;
}
} // namespace

bool Song::InsertFragmentAt(int32_t tick, SongFragment* slot)
{
    if (slot == nullptr || slot->length <= 0 || slot->children) return false;
    PAutoLock lock(trackLock);
    if (!lock) return false;
    UpdateStructure();
    return InsertSlotIntoLines(tick, slot);
}

int32_t Song::InsertFragmentsAt(std::vector<std::pair<int32_t, SongFragment*>>& slots)
{
    PAutoLock lock(trackLock);
    int32_t taken = 0;
    if (lock)
    {
        UpdateStructure();
        for (auto& [tick, slot] : slots)
        {
            if (slot == nullptr || slot->length <= 0 || slot->children) continue;
            const int64_t slotEnd = static_cast<int64_t>(tick) + slot->length;
            if (!InsertSlotIntoLines(tick, slot)) continue;
            slot = nullptr;
            ++taken;
            // The search for the next slot's line needs the positions this insertion changed. They changed
            // only in the lines the slot went into, each keeping its length (what reaches past a line spills
            // into the next), so only those lines are walked: walking the whole song per slot would cost
            // slots x fragments. The song's walk, the tempo map and the change markers wait for the one
            // update at the end.
            for (int64_t at = tick; at < slotEnd;)
            {
                SongFragment* line =
                    SongFragment::FindFragmentAt(static_cast<int32_t>(at), rootFragment, 2, false);
                if (line == nullptr || line->level != 2) break;
                UpdateFragmentPositions(line);
                const int64_t lineEnd = EndOf(*line);
                if (lineEnd <= at) break;
                at = lineEnd;
            }
        }
        if (taken > 0) positionsStale = 1;
    }
    for (auto& entry : slots)
        delete entry.second;
    slots.clear();
    return taken;
}

bool Song::InsertSlotIntoLines(int32_t tick, SongFragment* slot)
{
    SongFragment* spill = nullptr;
    if (!InsertIntoLine(rootFragment, tick, slot, &spill)) return false;
    // What reached past a line's end goes on into the next line, and so on; past the last line it is dropped.
    while (spill != nullptr)
    {
        SongFragment* rest = spill;
        if (!InsertIntoLine(rootFragment, rest->start, rest, &spill))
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
