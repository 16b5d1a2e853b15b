#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>
#include <limits>

namespace
{
int32_t SaturateStructure(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The default name of the child at index of parent: "Part n" and "Line n" by position; a chord slot takes
// its line's name with the last character moved on by index ("Verse", "Versf", "Versg").
PString DefaultChildName(const SongFragment& parent, int index)
{
    switch (parent.level)
    {
    case 0:
        return PString::Format("Part %d", index + 1);
    case 1:
        return PString::Format("Line %d", index + 1);
    case 2:
        break;
    default:
        return PString();
    }
    const int length = parent.name.Length();
    if (length == 0) return PString();
    const auto last = static_cast<unsigned char>(parent.name.String()[length - 1]);
    const int moved = last + index;
    if (last < 0x80 && moved >= 0x20 && moved < 0x7F)
    {
        PString result(parent.name.String(), length - 1);
        result += static_cast<char>(moved);
        return result;
    }
    // Moving a byte of a multi-byte character (or past plain ASCII) would make the name invalid UTF-8:
    // number the slot instead.
    return PString::Format("%s %d", parent.name.String(), index + 1);
}

bool SameContent(const SongFragment& a, const SongFragment& b)
{
    return a.level == b.level && a.tempo == b.tempo && a.signature == b.signature &&
           a.chord.IsIdentical(b.chord) && a.scale.IsSameAs(&b.scale);
}

// The walk of UpdateFragmentPositions; returns the fragment's new length. place is the fragment's index
// among its parent's children (-1 at the walk's start).
int32_t PositionWalk(Song* song, SongFragment* fragment, int place = -1)
{
    if (fragment->colour == 0) fragment->AssignColours(fragment, false, place);
    if (!fragment->children)
    {
        fragment->chord.start = fragment->start;
        fragment->chord.length = fragment->length;
        return fragment->length;
    }

    int64_t tick = fragment->start;
    int64_t sum = 0;
    const int count = fragment->CountChildren();
    for (int i = 0; i < count; ++i)
    {
        SongFragment* child = fragment->ChildAt(i);
        if (child->name.IsEmpty()) child->name = DefaultChildName(*fragment, i);
        child->song = song;
        child->start = SaturateStructure(tick);
        child->level = fragment->level + 1;
        PositionWalk(song, child, i);
        tick += child->length;
        sum += child->length;
    }

    if (fragment->secondaryChildren)
    {
        int64_t secondaryTick = fragment->start;
        for (SongFragment* slot : *fragment->secondaryChildren)
        {
            if (slot->name.IsEmpty()) slot->name = DefaultChildName(*fragment, count);
            slot->song = song;
            slot->start = SaturateStructure(secondaryTick);
            slot->level = fragment->level + 1;
            PositionWalk(song, slot);
            secondaryTick += slot->length;
        }
    }

    fragment->length = SaturateStructure(sum);
    return fragment->length;
}

int64_t PruneWalk(SongFragment* fragment)
{
    if (!fragment->children) return fragment->length;
    int64_t sum = 0;
    for (int i = 0; i < fragment->CountChildren();)
    {
        SongFragment* child = fragment->ChildAt(i);
        const int64_t total = PruneWalk(child);
        if (total == 0)
        {
            fragment->RemoveChild(child);
            continue;
        }
        sum += total;
        ++i;
    }
    return sum;
}

void MergeWalk(SongFragment* fragment)
{
    for (int i = 0; i < fragment->CountChildren(); ++i)
    {
        SongFragment* candidate = fragment->ChildAt(i);
        SongFragment* next = fragment->ChildAt(i + 1);
        if (candidate->mergeCandidate && next != nullptr && SameContent(*candidate, *next))
        {
            candidate->length = SaturateStructure(static_cast<int64_t>(candidate->length) + next->length);
            fragment->RemoveChild(next);
        }
        if (candidate->level <= 2) MergeWalk(candidate);
    }
}
} // namespace

void Song::UpdateStructure()
{
    const bool merge = mergePending != 0;
    const bool positions = positionsStale != 0;
    if (merge)
    {
        // Merging and pruning delete fragments: nothing may keep pointing at them.
        currentFragment = nullptr;
        chordCache.MakeEmpty();
        MergeEqualFragments(nullptr);
        PruneEmptyFragments(nullptr);
        mergePending = 0;
        chordCacheStale = 1;
        scaleCacheStale = 1;
    }
    if (positions)
    {
        UpdateFragmentPositions(nullptr);
        positionsStale = 0;
        chordCacheStale = 1;
        scaleCacheStale = 1;
    }
    if (merge || positions || tempoMapStale != 0)
    {
        UpdateTempoMap();
        tempoMapStale = 0;
    }
    if ((merge || positions) && rootFragment != nullptr)
    {
        // Nodes dropped by master-track copies and reads were kept alive while the cached current fragment
        // and the markers could still point at them; both are renewed here, so they can go.
        currentFragment = nullptr;
        UpdateChangeMarkers();
        rootFragment->ReleaseRetired();
    }
}

void Song::UpdateFragmentPositions(SongFragment* fragment)
{
    if (fragment == nullptr) fragment = rootFragment;
    if (fragment != nullptr) PositionWalk(this, fragment);
}

int32_t Song::PruneEmptyFragments(SongFragment* fragment)
{
    if (fragment == nullptr) fragment = rootFragment;
    if (fragment == nullptr) return 0;
    currentFragment = nullptr;
    return SaturateStructure(PruneWalk(fragment));
}

void Song::MergeEqualFragments(SongFragment* fragment)
{
    if (fragment == nullptr) fragment = rootFragment;
    if (fragment == nullptr) return;
    currentFragment = nullptr;
    MergeWalk(fragment);
}

void Song::SetName(const char* text)
{
    name.SetTo(text);
    if (rootFragment != nullptr) rootFragment->name = name;
}
