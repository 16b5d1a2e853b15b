#include "model/song/InnermostFragmentIndex.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <algorithm>

namespace
{
// Nothing pending that would move or merge fragments: the update a lookup starts with does nothing then.
bool Settled(const Song& song)
{
    return song.rootFragment != nullptr && song.mergePending == 0 && song.positionsStale == 0 &&
           song.tempoMapStale == 0;
}
} // namespace

SongFragment* InnermostFragmentIndex::Find(const Song& song, int32_t tick, size_t& cursor) const
{
    if (fLeaves.empty() || fRoot != song.rootFragment || !Settled(song)) return nullptr;
    // Walks read in start order: the leaf is usually the one at the cursor or just after it.
    if (cursor >= fLeaves.size() || fLeaves[cursor].start > tick)
    {
        const auto after = std::upper_bound(fLeaves.begin(), fLeaves.end(), int64_t{tick},
                                            [](int64_t at, const Leaf& leaf) { return at < leaf.start; });
        if (after == fLeaves.begin()) return nullptr;
        cursor = static_cast<size_t>(after - fLeaves.begin()) - 1;
    }
    else
        while (cursor + 1 < fLeaves.size() && fLeaves[cursor].end <= tick)
            ++cursor;
    const Leaf& leaf = fLeaves[cursor];
    return leaf.start <= tick && tick < leaf.end ? leaf.fragment : nullptr;
}

void InnermostFragmentIndex::Counted(const Song& song)
{
    if (!fLeaves.empty() || fRefused || !Settled(song)) return;
    if (++fLookups >= kLookupsBeforeIndex) Make(song);
}

void InnermostFragmentIndex::Clear()
{
    fLeaves.clear();
    fRoot = nullptr;
    fLookups = 0;
    fRefused = false;
}

void InnermostFragmentIndex::Make(const Song& song)
{
    fLeaves.clear();
    fRoot = song.rootFragment;
    // The search from the top passes only through fragments that hold the tick, and the children of a
    // settled structure hold ranges apart from each other: a fragment without children is the one found over
    // the ticks that it and all its ancestors hold.
    const auto collect = [this](const auto& self, SongFragment* node, int64_t from, int64_t to) -> void
    {
        from = std::max<int64_t>(from, node->start);
        to = std::min<int64_t>(to, int64_t{node->start} + node->length);
        if (from >= to) return;
        if (!node->children || node->children->CountItems() == 0)
        {
            fLeaves.push_back({from, to, node});
            return;
        }
        for (SongFragment* child : *node->children)
            if (child != nullptr) self(self, child, from, to);
    };
    collect(collect, song.rootFragment, INT64_MIN, INT64_MAX);
    // Out of order or overlapping (not a structure as the update leaves it): no index.
    for (size_t i = 1; i < fLeaves.size(); ++i)
        if (fLeaves[i].start < fLeaves[i - 1].end)
        {
            fLeaves.clear();
            fRefused = true;
            return;
        }
}
