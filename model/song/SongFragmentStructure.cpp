#include "model/song/SongFragment.h"

#include "framework/UpperBoundNear.h"
#include "model/song/Song.h"

#include <algorithm>

namespace
{
SongFragment* TopOf(SongFragment* node)
{
    while (node->parent != nullptr)
        node = node->parent;
    return node;
}

bool Holds(const SongFragment& fragment, int32_t tick)
{
    // 64-bit end: a corrupt length near INT32_MAX must not wrap the range.
    return tick >= fragment.start &&
           static_cast<int64_t>(tick) < static_cast<int64_t>(fragment.start) + fragment.length;
}

// Whether a search that reaches fragment (holding its tick) ends there whatever level it looks for: a
// fragment without children, unless a secondary search would first give a line its secondary children.
bool EndsSearch(const SongFragment& fragment, bool secondary)
{
    return (!fragment.children || fragment.children->CountItems() == 0) &&
           !(fragment.level == 2 && secondary);
}

// Fewer children are passed one by one: halving pays only in long lists (a long part, a line of many chords).
constexpr int kHalvingFrom = 8;

// Whether the children of from stand where the song's structure last placed them: each starts where the one
// before it ends, so that the last child starting at or before a tick is the only one that can hold it.
bool PlacedInOrder(const SongFragment& from)
{
    return from.song != nullptr && from.song->positionsStale == 0 && from.song->mergePending == 0;
}

// Where this thread's last search of a long list of children ended, one per level of the list's parent:
// a render looks ticks up in song order, and a search that starts there reads the lines next to the last
// one found instead of lines all over a long part. Only a guess: any value finds the same child.
struct SearchStart
{
    const SongFragment::List* list = nullptr;
    size_t index = 0;
};
constexpr int kSearchStartLevels = 4;
thread_local SearchStart tSearchStarts[kSearchStartLevels];

// The child of an ordered list that holds tick, or null.
SongFragment* HolderByHalving(const SongFragment& parent, const SongFragment::List& children, int32_t tick)
{
    SearchStart& start = tSearchStarts[std::clamp(parent.level, 0, kSearchStartLevels - 1)];
    const auto before = [](int32_t at, const SongFragment* child)
    { return child != nullptr && at < child->start; };
    const auto after = start.list == &children
                           ? UpperBoundNear(children.begin(), children.end(), start.index, tick, before)
                           : std::upper_bound(children.begin(), children.end(), tick, before);
    start.list = &children;
    start.index = static_cast<size_t>(after - children.begin());
    if (after == children.begin()) return nullptr;
    SongFragment* candidate = *(after - 1);
    return candidate != nullptr && Holds(*candidate, tick) ? candidate : nullptr;
}
} // namespace

SongFragment* SongFragment::FindFragmentAt(int32_t tick, SongFragment* from, int level, bool secondary)
{
    if (from == nullptr || !Holds(*from, tick)) return nullptr;
    if (level >= 0 && level == from->level) return from;

    const List* search = from->children.get();
    if (from->level == 2 && secondary)
    {
        if (!from->secondaryChildren) TopOf(from)->CopyToSecondary(nullptr);
        search = from->secondaryChildren.get();
    }
    if (search != nullptr && search == from->children.get() && search->CountItems() >= kHalvingFrom &&
        PlacedInOrder(*from))
    {
        if (SongFragment* child = HolderByHalving(*from, *search, tick))
            return EndsSearch(*child, secondary) ? child : FindFragmentAt(tick, child, level, secondary);
        // None found: the one-by-one pass below still looks, as before (a structure edited without marking
        // its positions stale).
    }
    if (search != nullptr)
        for (SongFragment* child : *search)
            // The test the call would make first, made here: a long part has hundreds of lines to pass.
            if (child != nullptr && Holds(*child, tick))
            {
                if (EndsSearch(*child, secondary)) return child;
                if (SongFragment* hit = FindFragmentAt(tick, child, level, secondary)) return hit;
            }
    // No child holds the tick (a leaf, or children whose positions are not updated yet): this is the deepest.
    return from;
}

SongFragment* SongFragment::FindDeepestNear(int32_t tick, SongFragment* root, SongFragment* near)
{
    if (near == nullptr || root == nullptr || !PlacedInOrder(*root))
        return FindFragmentAt(tick, root, -1, false);
    // Placed in order, the children of a fragment hold ranges apart from each other: the search from the root
    // passes through every fragment that holds tick on near's path up, and may start at the lowest of them.
    SongFragment* from = near;
    while (from != nullptr && !Holds(*from, tick))
        from = from->parent;
    if (from == nullptr) return FindFragmentAt(tick, root, -1, false);
    SongFragment* top = from;
    for (; top->parent != nullptr; top = top->parent)
        if (!Holds(*top->parent, tick)) return FindFragmentAt(tick, root, -1, false);
    if (top != root) return FindFragmentAt(tick, root, -1, false);
    return FindFragmentAt(tick, from, -1, false);
}

int SongFragment::RefreshChords()
{
    ForEach(
        [](SongFragment* node)
        {
            if (!node->chord.name.IsEmpty()) node->chord.ResolveScaleDegree(node->GetScale(0), false);
        });
    return 0;
}

int SongFragment::ConvertChordsToDegrees(int* failCount)
{
    ForEach(
        [failCount](SongFragment* node)
        {
            if (node->chord.name.IsEmpty()) return;
            // The scale in force may be the shared default or a per-thread "Auto" slot: refresh a copy.
            Scale scaleInForce = *node->GetScale(0);
            scaleInForce.UpdateDegreeTable();
            if (!node->chord.ConvertToScaleDegree(&scaleInForce) && failCount != nullptr) ++*failCount;
        });
    return failCount != nullptr && *failCount > 0 ? -1 : 0;
}
