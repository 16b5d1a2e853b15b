#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>

namespace
{
// The tick moved into the composition's range; the composition's start when it has no length.
int32_t ClampIntoSong(const SongFragment& root, int32_t tick)
{
    if (root.length <= 0) return root.start;
    const int64_t last = static_cast<int64_t>(root.start) + root.length - 1;
    return static_cast<int32_t>(std::clamp<int64_t>(tick, root.start, last));
}
} // namespace

SongFragment* Song::GetFragmentAt(int32_t tick, int level)
{
    UpdateStructure();
    SongFragment* found = SongFragment::FindFragmentAt(tick, rootFragment, level, false);
    currentFragment = found;
    return found;
}

SongFragment* Song::GetDeepestFragmentNear(int32_t tick, SongFragment* near)
{
    // A merge or new positions may free or move the fragment near points at.
    if (mergePending != 0 || positionsStale != 0) near = nullptr;
    UpdateStructure();
    SongFragment* found = SongFragment::FindDeepestNear(tick, rootFragment, near);
    currentFragment = found;
    return found;
}

SongFragment* Song::GetFragmentAtClamped(int32_t tick, int level)
{
    UpdateStructure();
    if (rootFragment == nullptr)
    {
        currentFragment = nullptr;
        return nullptr;
    }
    SongFragment* found =
        SongFragment::FindFragmentAt(ClampIntoSong(*rootFragment, tick), rootFragment, level, false);
    currentFragment = found;
    return found;
}

bool Song::HoldsClampedTicks()
{
    UpdateStructure();
    // A tick clamped into a composition with a length lies in it, so the search finds at least the root.
    return rootFragment != nullptr && rootFragment->length > 0;
}

const Scale* Song::GetScaleAt(int32_t tick)
{
    const SongFragment* fragment = GetFragmentAtClamped(tick, -1);
    return fragment != nullptr ? fragment->GetScale(0) : nullptr;
}

const BasicChord* Song::GetChordAt(int32_t tick)
{
    const SongFragment* fragment = GetFragmentAtClamped(tick, -1);
    return fragment != nullptr ? fragment->GetChord() : nullptr;
}

SongFragment* Song::GetNextFragment(SongFragment* fragment, int n)
{
    for (int step = 0; step < n && fragment != nullptr; ++step)
    {
        const int64_t end = static_cast<int64_t>(fragment->start) + fragment->length;
        if (end > INT32_MAX) return nullptr;
        SongFragment* next = GetFragmentAt(static_cast<int32_t>(end), -1);
        // A fragment without length would be found again and again.
        if (next == fragment) return nullptr;
        fragment = next;
    }
    return fragment;
}

void Song::GetPreviousChord(const SongFragment* fragment, BasicChord& out)
{
    out.Clear();
    out.length = 0;
    if (fragment == nullptr || fragment->start <= 0) return;
    const SongFragment* before = GetFragmentAt(fragment->start - 1, -1);
    if (before != nullptr && !before->chord.name.IsEmpty()) out = before->chord;
}
