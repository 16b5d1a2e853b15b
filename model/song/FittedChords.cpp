#include "model/song/FittedChords.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/GuitarVoicing.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cstdint>

FittedChords::Fitted& FittedChords::Resolve(const SongFragment* fragment, const BasicChord& inForce,
                                            const Scale* scale, bool guitar)
{
    std::unique_ptr<Fitted>& fitted = fChords[Key{fragment, scale, guitar}];
    if (!fitted)
    {
        fitted = std::make_unique<Fitted>(inForce);
        if (guitar)
        {
            BasicChord plain(fitted->chord);
            ApplyGuitarVoicing(plain, &fitted->chord);
        }
        fitted->chord.CalculateNotes(scale);
        // All a note's fitting reads of the chord: its root, bass and octave, its intervals and the notes
        // worked out from them.
        const BasicChord& c = fitted->chord;
        const auto address = reinterpret_cast<uintptr_t>(scale);
        std::vector<int32_t> reads = {static_cast<int32_t>(address & 0xFFFFFFFFu),
                                      static_cast<int32_t>(static_cast<uint64_t>(address) >> 32),
                                      c.root,
                                      c.bass,
                                      c.rootAlteration,
                                      c.bassAlteration,
                                      c.degreeMode,
                                      c.kind,
                                      c.octave};
        for (const auto* list : {&c.intervals, &c.notes})
        {
            reads.push_back(list->Count());
            reads.insert(reads.end(), list->begin(), list->end());
        }
        reads.push_back(c.voicedNotes.Count());
        reads.insert(reads.end(), c.voicedNotes.begin(), c.voicedNotes.end());
        auto& notes = fNotesByChord[std::move(reads)];
        if (!notes) notes = std::make_unique<std::array<FittedNote, 128>>();
        fitted->notes = notes.get();
    }
    return *fitted;
}

const FittedChords::AtFragment& FittedChords::At(const SongFragment& fragment, bool guitar)
{
    const Key key{&fragment, nullptr, guitar};
    if (const auto known = fAt.find(key); known != fAt.end()) return known->second;
    fLookedUp.inForce = fragment.GetChord();
    SongFragment* supplier = nullptr;
    fLookedUp.scale = fragment.GetScale(0, &supplier);
    fLookedUp.fitted = fLookedUp.inForce != nullptr && fLookedUp.scale != nullptr
                           ? &Resolve(&fragment, *fLookedUp.inForce, fLookedUp.scale, guitar)
                           : nullptr;
    if (supplier == nullptr || &supplier->scale == fLookedUp.scale) return fAt[key] = fLookedUp;
    return fLookedUp;
}

namespace
{
// Whether a lookup may be answered without the structure: nothing pending that would move or merge
// fragments (the update a lookup starts with then does nothing).
bool Settled(const Song& song)
{
    return song.rootFragment != nullptr && song.mergePending == 0 && song.positionsStale == 0 &&
           song.tempoMapStale == 0;
}
} // namespace

void FittedChords::IndexLeaves(Song& song)
{
    fLeaves.clear();
    fIndexedRoot = song.rootFragment;
    // The search from the top passes only through fragments that hold the tick, and the children of a
    // settled structure hold ranges apart from each other: a fragment without children is the one found
    // over the ticks that it and all its ancestors hold.
    const auto collect = [this](const auto& self, SongFragment* node, int64_t from, int64_t to) -> void
    {
        from = std::max<int64_t>(from, node->start);
        to = std::min<int64_t>(to, int64_t{node->start} + node->length);
        if (from >= to) return;
        if (!node->children || node->children->CountItems() == 0)
        {
            fLeaves.push_back({from, to, node, {nullptr, nullptr}});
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
            fIndexRefused = true;
            return;
        }
}

FittedChords::Innermost FittedChords::InnermostAt(Song& song, int32_t tick, SongFragment* near, bool guitar,
                                                  size_t& cursor)
{
    const bool settled = Settled(song);
    if (settled && !fLeaves.empty() && fIndexedRoot == song.rootFragment)
    {
        // Fittings read in start order: the next leaf is usually the one at the cursor or just after it.
        if (cursor >= fLeaves.size() || fLeaves[cursor].start > tick)
            cursor = static_cast<size_t>(std::upper_bound(fLeaves.begin(), fLeaves.end(), int64_t{tick},
                                                          [](int64_t at, const Leaf& leaf)
                                                          { return at < leaf.start; }) -
                                         fLeaves.begin());
        else
            while (cursor < fLeaves.size() && fLeaves[cursor].end <= tick)
                ++cursor;
        // upper_bound gives the leaf after the one starting at or before tick.
        if (cursor > 0 && (cursor >= fLeaves.size() || fLeaves[cursor].start > tick)) --cursor;
        if (cursor < fLeaves.size())
        {
            Leaf& leaf = fLeaves[cursor];
            if (leaf.start <= tick && tick < leaf.end)
            {
                song.currentFragment = leaf.fragment;
                const AtFragment*& kept = leaf.at[guitar ? 1 : 0];
                if (kept != nullptr) return {leaf.fragment, kept};
                const AtFragment& at = At(*leaf.fragment, guitar);
                if (&at != &fLookedUp) kept = &at;
                return {leaf.fragment, &at};
            }
        }
    }
    SongFragment* found = song.GetDeepestFragmentNear(tick, near);
    if (found == nullptr) return {};
    if (settled && fLeaves.empty() && !fIndexRefused && ++fLookups >= kLookupsBeforeIndex) IndexLeaves(song);
    return {found, &At(*found, guitar)};
}
